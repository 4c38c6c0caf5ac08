// The macros file in a configuration folder of its own: what each kind of
// content gives, and that saving one macro keeps the rest of the file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "editor/macros.h"
#include "tests/editor/editor_support.h"
#include "tests/support/temp_folder.h"

using editor_test::bytesOf;
namespace fs = std::filesystem;

namespace {

// Points XDG_CONFIG_HOME at a fresh folder before each test, so a MacroStore built in the test
// body works on macros.ini there and not on the user's own file.
class MacrosFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
        fs::create_directories(folder());
    }

    // The variable is removed, not put back to an earlier value, so later tests in this process
    // see it unset.
    void TearDown() override
    {
        unsetenv("XDG_CONFIG_HOME");
    }

    fs::path folder() const { return root_ / "pagelark"; }
    fs::path file() const { return folder() / "macros.ini"; }
    void write(const std::string& bytes) const { std::ofstream(file(), std::ios::binary) << bytes; }

    // Reads through a new store each time, so the result shows what the file holds and not what
    // another store keeps in memory. The path comes from the environment at the moment of the
    // call.
    static std::array<std::u16string, 5> loaded()
    {
        MacroStore store;
        store.load();
        std::array<std::u16string, 5> texts;
        // Macros count from 1 and the array from 0: macro 5 lands at index 4.
        for (int number = 1; number <= 5; ++number)
            texts[static_cast<std::size_t>(number - 1)] = store.text(number);
        return texts;
    }

    // Must stay declared before root_, which is initialised from its path; members are initialised
    // in the order of their declaration.
    const TempFolder folder_{"pagelark-macros"};
    const fs::path root_ = folder_.path();
};

}  // namespace

TEST_F(MacrosFile, EachContentGivesWhatItCanAndNothingElse)
{
    struct Case {
        const char* what;
        std::string bytes;
        // Elements a case leaves out are empty strings, so {u"one"} also demands that macros 2 to
        // 5 are empty.
        std::array<std::u16string, 5> macros;
    };
    const std::u16string fourK(MacroStore::kMaxLength, u'a');
    // The emoji is four bytes in UTF-8 but two units in UTF-16, and the limit falls between the
    // two. A plain cut would leave half a pair, so the expected text is one unit shorter than the
    // limit, and the b behind it is dropped too.
    const std::string pairAtTheLimit = std::string(MacroStore::kMaxLength - 1, 'a') + "\xF0\x9F\x98\x80" + "b";
    const Case cases[] = {
        {"empty file", "", {}},
        {"byte-order mark", "\xEF\xBB\xBFmacro1=one\n", {u"one"}},
        {"CR LF lines", "[Macros]\r\nmacro1=one\r\nmacro2=two\\nlines\r\n", {u"one", u"two\r\nlines"}},
        {"keys in any case, spaces around", " MACRO3 =three\n", {u"", u"", u"three"}},
        {"missing keys", "[Macros]\nmacro5=five\n", {u"", u"", u"", u"", u"five"}},
        {"doubled key: the first counts", "macro1=first\nmacro1=second\n", {u"first"}},
        {"escapes", "macro1=a\\\\n\\x\\\n", {u"a\\n\\x\\"}},
        {"Korean", "macro1=한글 매크로\n", {u"한글 매크로"}},
        {"over 4,096 characters is cut", "macro1=" + std::string(5000, 'a') + "\n", {fourK}},
        {"a cut never splits a character", "macro1=" + pairAtTheLimit + "\n",
         {std::u16string(MacroStore::kMaxLength - 1, u'a')}},
        {"invalid UTF-8 empties that macro only", "macro1=ok\nmacro2=bad\xFF\xFE\nmacro3=\xC3\n", {u"ok"}},
        {"no line end at the end", "macro4=last", {u"", u"", u"", u"last"}},
        {"lines without a key", "garbage\n=x\nmacro2\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.bytes);
        EXPECT_EQ(loaded(), c.macros);
        EXPECT_EQ(bytesOf(file()), c.bytes) << "reading writes nothing";
    }
}

TEST_F(MacrosFile, SavingRewritesOnlyThatMacrosLine)
{
    // Holds what a careless rewrite would lose: the byte-order mark, a comment, a doubled key, a
    // line of invalid UTF-8 and a last line without a line end.
    const std::string before = "\xEF\xBB\xBF; note\r\n[Macros]\r\nmacro2=old\r\nmacro2=twin\r\nbad=\xFF\r\nmacro1=one";
    write(before);
    MacroStore store;
    store.load();
    // Only the first macro2 line changes, as that is the one reading counts. Its CR LF stays, and
    // the line break inside the macro is written as the two characters \n.
    ASSERT_TRUE(store.save(2, u"new\r\nline"));
    // There is no macro3 line yet, so one is added at the end, after a line end for the unfinished
    // macro1 line.
    ASSERT_TRUE(store.save(3, u"셋"));
    EXPECT_EQ(bytesOf(file()), "\xEF\xBB\xBF; note\r\n[Macros]\r\nmacro2=new\\nline\r\nmacro2=twin\r\nbad=\xFF\r\n"
                               "macro1=one\nmacro3=셋\n");
    EXPECT_EQ(loaded(), (std::array<std::u16string, 5>{u"one", u"new\r\nline", u"셋"}));
}

TEST_F(MacrosFile, AMissingFileAndFolderAreMadeOnTheFirstSave)
{
    // Takes away what SetUp made, so the save has to create both folder levels itself.
    fs::remove_all(root_);
    MacroStore store;
    store.load();
    EXPECT_FALSE(fs::exists(root_)) << "reading makes nothing";
    // Saving cuts at the same limit as loading does.
    ASSERT_TRUE(store.save(1, std::u16string(5000, u'z')));
    EXPECT_EQ(bytesOf(file()), "[Macros]\nmacro1=" + std::string(MacroStore::kMaxLength, 'z') + "\n");
}

// A folder or a pipe where the file should be: reading neither blocks nor
// fails loudly, and saving leaves it alone.
TEST_F(MacrosFile, SomethingOtherThanAFileInItsPlaceIsNeverReadOrReplaced)
{
    const std::vector<std::pair<const char*, std::function<void()>>> places = {
        {"folder", [&] { fs::create_directory(file()); }},
        {"pipe", [&] { ASSERT_EQ(mkfifo(file().c_str(), 0600), 0); }},
    };
    for (const auto& [what, make] : places) {
        SCOPED_TRACE(what);
        // Clears the folder or pipe of the round before, as neither can be made over an existing
        // name.
        fs::remove_all(file());
        make();
        MacroStore store;
        store.load();
        EXPECT_EQ(store.text(1), u"");
        EXPECT_FALSE(store.save(1, u"text"));
        EXPECT_EQ(store.text(1), u"");
        EXPECT_FALSE(fs::is_regular_file(file()));
    }
}

TEST_F(MacrosFile, AFailedSaveKeepsTheOldMacro)
{
    write("macro1=old\n");
    MacroStore store;
    store.load();
    fs::remove_all(root_);
    // With a plain file in the folder's place no path below it can be created, even by root, whom
    // permission bits would not stop.
    std::ofstream(root_, std::ios::binary) << "a file where the folder was";
    EXPECT_FALSE(store.save(1, u"new"));
    // The store takes the new text only when the file was written, so memory and disk still agree.
    EXPECT_EQ(store.text(1), u"old");
    EXPECT_EQ(bytesOf(root_), "a file where the folder was");
}

// A relative path in XDG_CONFIG_HOME does not count, so the store falls back to .config below
// HOME.
TEST_F(MacrosFile, ARelativeConfigurationFolderIsIgnored)
{
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    const char* home = std::getenv("HOME");
    // Copied before HOME is set, as the pointer from getenv may not outlive the change.
    const std::string previousHome = home ? home : "";
    setenv("HOME", root_.c_str(), 1);
    fs::create_directories(root_ / ".config/pagelark");
    std::ofstream(root_ / ".config/pagelark/macros.ini", std::ios::binary) << "macro1=from home\n";
    EXPECT_EQ(loaded()[0], u"from home");
    setenv("HOME", previousHome.c_str(), 1);
}
