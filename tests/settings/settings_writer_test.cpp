// Writing changed settings back: only the lines of the changed keys change,
// every other byte stays, and the file is replaced whole or not at all.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wstring.h"
#include "settings/settings_writer.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// One call of withSettingChanges: the whole text before, the changes in the order given, and the
// whole text expected after. Comparing whole texts also catches a byte changed outside the named
// lines.
struct WriterCase {
    const char* name;
    std::string before;
    std::vector<SettingChange> changes;
    std::string after;
};

TEST(SettingsWriter, ChangesOnlyTheLinesOfTheKeys)
{
    // Some rules lie in the details. In "old ; folder" the semicolon is within quotes and part of
    // the old value, while the comment after it stays; the new value has no need of quotes and is
    // written without them. "/notes #1" gets quotes, as its end would otherwise read as a comment.
    // A missing key goes before the blank line that parts its section from the next. After a
    // backslash, "h1.size = 5" still belongs to facename, so the later line is changed. New lines
    // take the file's own line end.
    const std::vector<WriterCase> cases = {
        {"a value in place, its spacing and comment kept",
         "# layout\n[BrowserMode]\n  browser.mode   =   all   ; the layout\n[Font]\nh1.size=20\n",
         {{u"BrowserMode:browser.mode", u"treeFile"}},
         "# layout\n[BrowserMode]\n  browser.mode   =   treeFile   ; the layout\n[Font]\nh1.size=20\n"},
        {"CR LF and a byte-order mark kept",
         "\xEF\xBB\xBF[Font]\r\nh1.size = 20\r\nh2.size = 18\r\n",
         {{u"Font:h2.size", u"30"}},
         "\xEF\xBB\xBF[Font]\r\nh1.size = 20\r\nh2.size = 30\r\n"},
        {"keys and sections in another case are found, their case kept",
         "[BROWSERMODE]\nBrowser.Mode = all\n",
         {{u"BrowserMode:browser.mode", u"fileOnlyDaily"}},
         "[BROWSERMODE]\nBrowser.Mode = fileOnlyDaily\n"},
        {"a quoted value stays one",
         "[Directory]\ndirectory.defaultfile = \"old ; folder\" # where\n",
         {{u"Directory:directory.defaultfile", u"/home/u/new"}},
         "[Directory]\ndirectory.defaultfile = /home/u/new # where\n"},
        {"a value that needs quotes gets them",
         "[Directory]\ndirectory.defaultfile = old\n",
         {{u"Directory:directory.defaultfile", u"/notes #1"}},
         "[Directory]\ndirectory.defaultfile = \"/notes #1\"\n"},
        {"a missing key goes after the last line of its section",
         "[Font]\nh1.size = 20\n\n[Init]\ninit.mode = browser\n",
         {{u"Font:normal.size", u"12"}},
         "[Font]\nh1.size = 20\nnormal.size = 12\n\n[Init]\ninit.mode = browser\n"},
        {"a missing section goes at the end, after a last line without its end",
         "[Font]\r\nh1.size = 20",
         {{u"Init:init.mode", u"editor"}, {u"Init:other", u"x"}},
         "[Font]\r\nh1.size = 20\r\n[Init]\r\ninit.mode = editor\r\nother = x\r\n"},
        {"the later of a key given twice is the one changed",
         "[Font]\nh1.size = 10\nh1.size = 20\n",
         {{u"Font:h1.size", u"30"}},
         "[Font]\nh1.size = 10\nh1.size = 30\n"},
        {"a continued line is no key line",
         "[Font]\nfacename = a \\\nh1.size = 5\nh1.size = 20\n",
         {{u"Font:h1.size", u"30"}},
         "[Font]\nfacename = a \\\nh1.size = 5\nh1.size = 30\n"},
        {"an empty file gets the section",
         "",
         {{u"Font:h1.size", u"30"}},
         "[Font]\nh1.size = 30\n"},
        {"Korean text and a commented-out key",
         "[Directory]\n# directory.defaultfile = 옛 폴더\ndirectory.defaultfile = 메모\n",
         {{u"Directory:directory.defaultfile", u"새 메모"}},
         "[Directory]\n# directory.defaultfile = 옛 폴더\ndirectory.defaultfile = 새 메모\n"},
    };
    for (const WriterCase& c : cases)
        EXPECT_EQ(withSettingChanges(c.before, c.changes), c.after) << c.name;
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string folder = (fs::temp_directory_path() / "pagelark-writer-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer, and the name is stored only once the folder exists.
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        root_ = folder;
    }
    void TearDown() override { fs::remove_all(root_); }

    static std::string bytesOf(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }

    fs::path root_;
};

TEST_F(SettingsFileTest, TheFileIsReplacedWithItsModeAndALinkIsWrittenThrough)
{
    std::ofstream(root_ / "real.ini") << "[Font]\nh1.size = 20\n";
    fs::permissions(root_ / "real.ini", fs::perms(0640));
    // The target is relative and so is resolved from the link's own folder, not from the current
    // one.
    fs::create_symlink("real.ini", root_ / "Pagelark.ini");
    const std::vector<SettingChange> changes = {{u"Font:h1.size", u"25"}};
    ASSERT_TRUE(writeSettingChanges(Utf8ToUtf16((root_ / "Pagelark.ini").string()), changes));
    // Replacing the file at the given path itself would put a plain file where the link was and
    // leave real.ini with the old size. The link has to stay and its target change, with the mode
    // 0640 carried over to the new file.
    EXPECT_TRUE(fs::is_symlink(root_ / "Pagelark.ini"));
    EXPECT_EQ(bytesOf(root_ / "real.ini"), "[Font]\nh1.size = 25\n");
    EXPECT_EQ(fs::status(root_ / "real.ini").permissions() & fs::perms::all, fs::perms(0640));
    // The two entries are real.ini and the link; anything else would be left over from the
    // writing.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2) << "no temporary file left";
}

// Neither config nor pagelark exists yet, so both are made on the way. The result is the same as
// for an empty file: the section, then the key.
TEST_F(SettingsFileTest, AMissingFileIsMadeWithItsFolders)
{
    const fs::path file = root_ / "config/pagelark/Pagelark.ini";
    const std::vector<SettingChange> changes = {{u"BrowserMode:browser.mode", u"all"}};
    ASSERT_TRUE(writeSettingChanges(Utf8ToUtf16(file.string()), changes));
    EXPECT_EQ(bytesOf(file), "[BrowserMode]\nbrowser.mode = all\n");
}

TEST_F(SettingsFileTest, WhatIsNoRegularFileIsLeftAlone)
{
    fs::create_directories(root_ / "Pagelark.ini");
    const std::vector<SettingChange> changes = {{u"Font:h1.size", u"25"}};
    EXPECT_FALSE(writeSettingChanges(Utf8ToUtf16((root_ / "Pagelark.ini").string()), changes));
    EXPECT_TRUE(fs::is_directory(root_ / "Pagelark.ini"));
    // Nothing may be left inside the folder either, such as a new file meant to take its place.
    EXPECT_TRUE(fs::is_empty(root_ / "Pagelark.ini"));
}

// Sets a variable for the test's time; the old value comes back at its end.
class ScopedVariable {
public:
    explicit ScopedVariable(const char* name) : name_(name)
    {
        // The value is copied, because a later setenv may make the pointer from getenv invalid. An
        // unset variable leaves saved_ empty, which is different from a variable set to an empty
        // text.
        if (const char* value = getenv(name))
            saved_ = value;
    }
    ~ScopedVariable()
    {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly after someone else had set it.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

    // A null value unsets the variable. The method is const because it changes the environment,
    // not the object, so the tests can hold their variables as const.
    void set(const char* value) const
    {
        if (value)
            setenv(name_, value, 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept and it is used again in the destructor, so the name must outlive
    // the object, as a string literal does.
    const char* name_;
    std::optional<std::string> saved_;
};

// The settings file lies in the configuration folder that the rest of the
// program uses: $XDG_CONFIG_HOME when absolute, else below a $HOME that is a
// folder.
TEST(UserSettingsFile, FollowsXdgConfigHomeAndIgnoresARelativeOne)
{
    const TempFolder folder("pagelark-user-settings");
    const fs::path home = folder / "home";
    // The home folder has to exist, since a $HOME that is no folder is not used.
    fs::create_directories(home);
    // Both variables are saved before either is changed, and they are restored before the
    // temporary folder goes, as locals are destroyed in reverse order.
    const ScopedVariable homeVariable("HOME");
    const ScopedVariable configVariable("XDG_CONFIG_HOME");
    const struct {
        const char* config;  // XDG_CONFIG_HOME; null: unset
        fs::path expected;
    } cases[] = {
        {"/elsewhere/config", "/elsewhere/config/pagelark/Pagelark.ini"},
        {"relative/config", home / ".config/pagelark/Pagelark.ini"},
        {nullptr, home / ".config/pagelark/Pagelark.ini"},
    };
    homeVariable.set(home.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config ? c.config : "unset");
        configVariable.set(c.config);
        EXPECT_EQ(userSettingsFile(), Utf8ToUtf16(c.expected.string()));
    }
}

// A $HOME that names no folder is no home: the file is not placed below it.
TEST(UserSettingsFile, IsNeverPlacedBelowAHomeThatIsNoFolder)
{
    const TempFolder folder("pagelark-user-settings");
    const fs::path notAFolder = folder / "home";
    std::ofstream(notAFolder) << "a file where the home folder should be";
    const ScopedVariable homeVariable("HOME");
    const ScopedVariable configVariable("XDG_CONFIG_HOME");
    homeVariable.set(notAFolder.c_str());
    // With XDG_CONFIG_HOME unset, only $HOME is left to choose the place, so the answer cannot
    // come from the machine's own configuration folder.
    configVariable.set(nullptr);
    const std::string file = Utf16ToUtf8(userSettingsFile());
    // Only the place that is ruled out is checked; the test leaves open which path is given
    // instead.
    EXPECT_FALSE(file.starts_with(notAFolder.string())) << file;
}

}  // namespace
