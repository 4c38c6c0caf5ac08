/*
 * Works out the user's folders from environment variables, falling back on the account record and
 * the temporary folder. The work is done on byte strings, where an empty one means that no answer
 * was found, and the public functions give the result as UTF-16. Configuration and state paths are
 * put together without checking that they exist, while a run-time folder must pass a check of
 * owner and mode first.
 */
#include "platform/user_folders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/wstring.h"

namespace {

constexpr const char* kProgramFolder = "/pagelark";

// stat follows links, so a link to a folder counts as one here.
bool isFolder(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// An environment variable's value when it is an absolute path; else empty.
std::string absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    // An empty value fails this test too, as its first character is the terminator.
    if (value == nullptr || value[0] != '/')
        return {};
    return value;
}

std::string nativeHomeFolder()
{
    std::string home = absoluteVariable("HOME");
    if (!home.empty() && isFolder(home))
        return home;
    const passwd* account = getpwuid(getuid());
    if (account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/' && isFolder(account->pw_dir))
        return account->pw_dir;
    return {};
}

std::u16string programFolderIn(const char* variable, const char* belowHome)
{
    std::string base = absoluteVariable(variable);
    if (base.empty()) {
        const std::string home = nativeHomeFolder();
        if (home.empty())
            return {};
        // With home /home/a and no usable XDG_CONFIG_HOME, the result is /home/a/.config/pagelark.
        base = home + belowHome;
    }
    return Utf8ToUtf16(base + kProgramFolder);
}

// A folder, not a link, that belongs to this user and that no one else may
// enter or change.
bool isPrivateFolder(const std::string& path)
{
    struct stat status;
    // lstat looks at a link itself, which then fails S_ISDIR. Mode 0700 passes, 0750 does not.
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == getuid() &&
           (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// TMPDIR is no XDG variable: a relative one names a folder below the
// current one.
std::string temporaryFolder()
{
    const char* value = std::getenv("TMPDIR");
    if (value == nullptr || value[0] == '\0')
        return "/tmp";
    if (value[0] == '/')
        return value;
    char current[4096];
    return getcwd(current, sizeof current) != nullptr ? std::string(current) + "/" + value : std::string();
}

std::string ownTemporaryFolder()
{
    const std::string temporary = temporaryFolder();
    if (temporary.empty())
        return {};
    const std::string folder = temporary + "/pagelark-" + std::to_string(getuid());
    // A folder left by an earlier run gives EEXIST, which is no failure yet: the check below
    // decides, since the name may be taken by a link or another user's folder.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(folder) ? folder : std::string();
}

}  // namespace

namespace platform {

std::u16string homeFolder()
{
    return Utf8ToUtf16(nativeHomeFolder());
}

std::u16string configFolder()
{
    return programFolderIn("XDG_CONFIG_HOME", "/.config");
}

std::u16string stateFolder()
{
    return programFolderIn("XDG_STATE_HOME", "/.local/state");
}

std::u16string runtimeFolder()
{
    const std::string runtime = absoluteVariable("XDG_RUNTIME_DIR");
    if (!runtime.empty() && isPrivateFolder(runtime))
        return Utf8ToUtf16(runtime);
    return Utf8ToUtf16(ownTemporaryFolder());
}

}  // namespace platform
