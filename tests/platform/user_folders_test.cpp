// The user's folders by the XDG rules: relative values are ignored, and the
// runtime folder is used only when it is private to the user.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sys/stat.h>

#include "platform/user_folders.h"
#include "platform/wstring.h"

namespace fs = std::filesystem;

namespace {

// An absent value removes the variable, while an empty string sets it to empty; the "unset" and
// "empty" cases below depend on that difference.
void setOrUnset(const char* variable, const std::optional<std::string>& value)
{
    if (value)
        setenv(variable, value->c_str(), 1);
    else
        unsetenv(variable);
}

std::string native(const std::u16string& path)
{
    return Utf16ToUtf8(path);
}

}  // namespace

struct FolderCase {
    const char* name;
    std::optional<std::string> config;  // XDG_CONFIG_HOME, below the test folder when relative to it
    std::optional<std::string> state;
    // Appended to the home path as it stands, so it begins with "/".
    std::string expectedConfig;  // below the test folder
    std::string expectedState;
};

// ctest names each case by it.
void PrintTo(const FolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class XdgFolders : public testing::TestWithParam<FolderCase> {};

TEST_P(XdgFolders, FollowTheVariablesOrTheHomeFolder)
{
    const FolderCase& c = GetParam();
    // HOME must be set, since a std::string cannot be built from a null pointer.
    const std::string home = std::getenv("HOME");
    // Moves absolute values below the home folder: "/c" becomes the home path plus "/c", while "c"
    // stays relative. An empty string is passed on as it is, because its [0] reads the terminating
    // null character.
    const auto below = [&](const std::optional<std::string>& v) -> std::optional<std::string> {
        if (!v)
            return v;
        return (*v)[0] == '/' ? home + *v : *v;
    };
    setOrUnset("XDG_CONFIG_HOME", below(c.config));
    setOrUnset("XDG_STATE_HOME", below(c.state));
    EXPECT_EQ(native(platform::configFolder()), home + c.expectedConfig);
    EXPECT_EQ(native(platform::stateFolder()), home + c.expectedState);
    EXPECT_EQ(native(platform::homeFolder()), home);
}

INSTANTIATE_TEST_SUITE_P(
    UserFolders, XdgFolders,
    testing::Values(FolderCase{"unset", std::nullopt, std::nullopt, "/.config/pagelark", "/.local/state/pagelark"},
                    FolderCase{"absolute", "/c", "/s", "/c/pagelark", "/s/pagelark"},
                    FolderCase{"relativeIsIgnored", "c", "s", "/.config/pagelark", "/.local/state/pagelark"},
                    FolderCase{"empty", "", "", "/.config/pagelark", "/.local/state/pagelark"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserFolders, TheRuntimeFolderIsUsedOnlyWhenItIsPrivate)
{
    const fs::path runtime = std::getenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(native(platform::runtimeFolder()), runtime.string());
    // Mode 0750 lets the group in, so the same folder that was accepted above must now be passed
    // over.
    fs::permissions(runtime, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const std::string own = std::string(std::getenv("TMPDIR")) + "/pagelark-" + std::to_string(getuid());
    EXPECT_EQ(native(platform::runtimeFolder()), own);
    struct stat status {};
    // lstat describes the entry itself rather than a link's target, and the ASSERT keeps an
    // unfilled status from being compared.
    ASSERT_EQ(lstat(own.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    fs::permissions(runtime, fs::perms::owner_all);
}

TEST(UserFolders, AnOwnTemporaryFolderThatIsNotPrivateIsNotUsed)
{
    unsetenv("XDG_RUNTIME_DIR");
    const std::string own = std::string(std::getenv("TMPDIR")) + "/pagelark-" + std::to_string(getuid());
    // The name must still be free here, as the call throws when something already exists there.
    fs::create_directory_symlink(std::getenv("HOME"), own);
    EXPECT_EQ(platform::runtimeFolder(), u"") << "a link in the temporary folder";
    // Takes away the link itself, not the home folder it points to.
    fs::remove(own);
    fs::create_directory(own);
    // Set explicitly, because the umask may have narrowed the mode that create_directory gave.
    fs::permissions(own, fs::perms::all);
    EXPECT_EQ(platform::runtimeFolder(), u"") << "a folder others may enter";
}
