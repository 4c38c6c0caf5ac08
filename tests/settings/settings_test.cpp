// The settings record: real settings files in a fresh folder per test,
// loaded into the record, and the live look-ups.

#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/testing.h"
#include "platform/wstring.h"
#include "tests/support/child_process.h"

namespace {

// A settings file giving one key, named as the program names it
// ("Section:key"), the value as written after the equals sign.
std::string fileWith(std::u16string_view key, std::string_view value)
{
    // The name is split at its first colon: u"Font:h1.size" with "200" becomes a [Font] line and
    // then "h1.size = 200". The key must hold a colon. Results can be joined to set several keys,
    // which may repeat a section's heading.
    const std::string name = Utf16ToUtf8(key);
    const std::size_t colon = name.find(':');
    return "[" + name.substr(0, colon) + "]\n" + name.substr(colon + 1) + " = " + std::string(value) + "\n";
}

// Keeps a key without a value (nullopt) apart from a key whose value is empty, and copies the text
// so that comparisons are by content, not by pointer.
std::optional<std::u16string> stringAt(const Settings& settings, LPCWSTR key)
{
    const LPCWSTR text = settings.getString(key);
    return text ? std::optional<std::u16string>(text) : std::nullopt;
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Replaces an earlier file of the same name, so a test can load one text after another. The
    // file is closed on return, so its bytes are written out before the caller loads the path.
    std::u16string write(const std::string& bytes, const QString& name = QStringLiteral("Pagelark.ini"))
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), static_cast<qsizetype>(bytes.size()));
        return path.toStdU16String();
    }

    // The first form fills a record of the caller's, for tests that want a fresh one per case; the
    // second reuses the fixture's record, for tests of what a later load does to an earlier one.
    bool load(Settings& target, const std::string& bytes) { return target.load(write(bytes).c_str()); }
    bool load(const std::string& bytes) { return load(settings, bytes); }

    QTemporaryDir folder;
    Settings settings;
};

TEST_F(SettingsFile, SectionAndKeyMatchWhateverTheirCase)
{
    ASSERT_TRUE(load("[browsersize]\nBROWSER.VERRATIO = 40\n"));

    EXPECT_EQ(settings.getInt(u"BrowserSize:browser.verRatio"), 40);
    EXPECT_EQ(settings.getInt(u"BROWSERSIZE:Browser.VerRatio"), 40);
    EXPECT_EQ(settings.verRatio, 40);
}

// Two answers for one value: the field is narrowed, the look-up is not. 300 leaves 44 (300 - 256)
// in verRatio, and 261 leaves 5 in timeMillies. 40000 becomes -25536 (40000 - 65536) in a signed
// 16-bit border, while -1 becomes 65535 in an unsigned one. 70000 leaves 4464 in h1Weight.
TEST_F(SettingsFile, IntegerFieldsKeepTheLowBitsWhileGetIntKeepsTheValue)
{
    struct Case {
        LPCWSTR key;
        const char* value;
        // A function rather than a pointer to member, because the fields differ in type; widening
        // each to long lets one comparison serve them all with the sign kept.
        std::function<long(const Settings&)> field;
        long fieldValue;
        int lookedUp;
    };
    const Case cases[] = {
        {u"BrowserSize:browser.verRatio", "300", [](const Settings& s) { return s.verRatio; }, 44, 300},
        {u"BrowserSize:browser.tree.border.left", "-1", [](const Settings& s) { return s.treeBorderLeft; }, 65535, -1},
        {u"BrowserSize:browser.preview.border.top", "40000", [](const Settings& s) { return s.previewBorderTop; },
         -25536, 40000},
        {u"EditorSize:editor.edit.viewer.border.bottom", "65537",
         [](const Settings& s) { return s.editViewerBorderBottom; }, 1, 65537},
        {u"Scroll:time.millies", "261", [](const Settings& s) { return s.timeMillies; }, 5, 261},
        {u"Font:h1.size", "200", [](const Settings& s) { return s.h1Size; }, -56, 200},
        {u"Font:h1.weight", "70000", [](const Settings& s) { return s.h1Weight; }, 4464, 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.key));
        Settings loaded;
        ASSERT_TRUE(load(loaded, fileWith(c.key, c.value)));
        EXPECT_EQ(c.field(loaded), c.fieldValue);
        EXPECT_EQ(loaded.getInt(c.key), c.lookedUp);
    }
}

// The four sides get different values, so two swapped sides would show. The bottom border is
// written as -1 and must arrive as 65535: its 16 bits are widened with zeros, where widening with
// the sign would give -1.
TEST_F(SettingsFile, EachGroupsRectangleHoldsItsBordersWidenedWithoutSign)
{
    struct Case {
        std::u16string prefix;
        RECT Settings::*rectangle;
    };
    const Case cases[] = {
        {u"EditorSize:editor.wysiwyg.viewer.border.", &Settings::wysiwygViewerBorders},
        {u"EditorSize:editor.edit.viewer.border.", &Settings::editViewerBorders},
        {u"BrowserSize:browser.tree.border.", &Settings::treeBorders},
        {u"BrowserSize:browser.filelist.border.", &Settings::fileListBorders},
        {u"BrowserSize:browser.preview.border.", &Settings::previewBorders},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.prefix));
        Settings loaded;
        // Four joined pieces repeat the same section heading four times, so this also needs a
        // section that is opened again to add to its keys.
        ASSERT_TRUE(load(loaded, fileWith(c.prefix + u"top", "1") + fileWith(c.prefix + u"left", "2") +
                                     fileWith(c.prefix + u"right", "3") + fileWith(c.prefix + u"bottom", "-1")));
        const RECT& rectangle = loaded.*c.rectangle;
        EXPECT_EQ(rectangle.left, 2);
        EXPECT_EQ(rectangle.top, 1);
        EXPECT_EQ(rectangle.right, 3);
        EXPECT_EQ(rectangle.bottom, 65535);
    }
}

// Base zero lets the prefix choose the base: "0x10" is 16 and "010" is octal 8. Conversion stops
// at the first character that does not fit, so "08" gives 0 and "12abc" gives 12; with no digits
// at all the answer is 0. Numbers too large for 32 bits stop at the nearest limit.
TEST_F(SettingsFile, IntegersConvertAsWcstolWithBaseZero)
{
    struct Case {
        const char* value;
        int expected;
    };
    const Case cases[] = {
        {"0x10", 16},  {"0X1f", 31}, {"010", 8}, {"08", 0},
        {"12abc", 12}, {"abc", 0},   {"", 0},    {"-12", -12},
        {"+7", 7},     {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Settings loaded;
        ASSERT_TRUE(load(loaded, fileWith(u"Font:h1.weight", c.value)));
        EXPECT_EQ(loaded.getInt(u"Font:h1.weight"), c.expected);
        // The field keeps only the low 16 bits of the limited number: INT32_MAX leaves -1 in
        // h1Weight, and INT32_MIN leaves 0.
        EXPECT_EQ(loaded.h1Weight, static_cast<std::int16_t>(c.expected));
    }
}

TEST_F(SettingsFile, BooleanIsTrueOnlyForItsTrueFirstCharacters)
{
    struct Case {
        // The whole file rather than just the value, because the last case leaves the key out:
        // loading such a file must set the field back to 0, not keep the 1 from the load before.
        const char* file;
        int expected;
    };
    const Case cases[] = {
        {"[Filename]\nfilename.syncfirstline = Yes\n", 1}, {"[Filename]\nfilename.syncfirstline = t\n", 1},
        {"[Filename]\nfilename.syncfirstline = 1\n", 1},   {"[Filename]\nfilename.syncfirstline = 2\n", 0},
        {"[Filename]\nfilename.syncfirstline = N\n", 0},   {"[Filename]\nfilename.syncfirstline = \n", 0},
        {"[Filename]\nother = 1\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Starting from true, a false answer is the case's own.
        Settings loaded;
        ASSERT_TRUE(load(loaded, "[Filename]\nfilename.syncfirstline = y\n"));
        ASSERT_EQ(loaded.syncFirstLine, 1);
        ASSERT_TRUE(load(loaded, c.file));
        EXPECT_EQ(loaded.syncFirstLine, c.expected);
    }
}

// Without quotes, the value stops at # or ; and loses the blanks before it. Within single or
// double quotes those characters and the closing blank belong to the value.
TEST_F(SettingsFile, UnquotedValueEndsBeforeCommentWhileQuotedComesWhole)
{
    struct Case {
        const char* written;
        std::u16string expected;
    };
    const Case cases[] = {
        {"\\Notes   # old", u"\\Notes"},
        {"\\Notes ; old", u"\\Notes"},
        {"\"\\My # Notes \"", u"\\My # Notes "},
        {"'\\My ; Notes'", u"\\My ; Notes"},
        {"\"\"", u""},
        {"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        Settings loaded;
        ASSERT_TRUE(load(loaded, fileWith(u"Directory:directory.defaultfile", c.written)));
        EXPECT_EQ(std::u16string(loaded.defaultFile), c.expected);
        // An empty value must be found as an empty text: a null answer would become nullopt here
        // and differ from the expected u"".
        EXPECT_EQ(stringAt(loaded, u"Directory:directory.defaultfile"), c.expected);
    }
}

// The [Init] section that follows must not take in the key above it, and asking for the bare name
// does not reach it either.
TEST_F(SettingsFile, KeyBeforeAnySectionIsFoundByNoLookUp)
{
    ASSERT_TRUE(load("init.mode = browser\n[Init]\nother = 1\n"));

    EXPECT_EQ(settings.getString(u"Init:init.mode"), nullptr);
    EXPECT_EQ(settings.getString(u"init.mode"), nullptr);
    EXPECT_EQ(std::u16string(settings.initMode), u"");
}

// The second line spells the key in capitals, so names are matched without regard to case before
// the later value replaces the earlier one.
TEST_F(SettingsFile, KeyGivenTwiceKeepsTheLaterValue)
{
    ASSERT_TRUE(load("[Init]\ninit.mode = editor\nINIT.MODE = browser\n"));

    EXPECT_EQ(stringAt(settings, u"Init:init.mode"), u"browser");
    EXPECT_EQ(std::u16string(settings.initMode), u"browser");
}

// iniparser keeps a section as an entry without a value under the section's name, in the same
// dictionary as the keys. A heading spelled like a full key is therefore found by the look-up but
// has no text, which must read as null, 0 or empty.
TEST_F(SettingsFile, KeyNamingASectionHasNoValue)
{
    ASSERT_TRUE(load("[Filename:filename.syncfirstline]\n[BrowserSize:browser.verRatio]\n[Init:init.mode]\n"));

    EXPECT_EQ(settings.getInt(u"BrowserSize:browser.verRatio"), 0);
    EXPECT_EQ(settings.getString(u"Init:init.mode"), nullptr);
    EXPECT_EQ(settings.syncFirstLine, 0);
    EXPECT_EQ(std::u16string(settings.initMode), u"");
}

TEST_F(SettingsFile, RejectedFileLeavesTheFields)
{
    struct Case {
        const char* name;
        std::string file;
    };
    // The long line has 1023 characters, 11 for "facename = " and 1012 for the value, one more
    // than a line may hold. The text with a zero byte gets its length, 21, explicitly, as it would
    // otherwise end at that byte.
    const Case cases[] = {
        {"line too long", "[Font]\nfacename = " + std::string(1012, 'a') + "\n"},
        {"syntax error", "[Font]\nfacename\n"},
        {"zero byte", std::string("[Font]\nface\0name = x\n", 21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings loaded;
        ASSERT_TRUE(load(loaded, "[BrowserSize]\nbrowser.verRatio = 40\n[Init]\ninit.mode = browser\n"));

        EXPECT_FALSE(load(loaded, c.file));
        // After a rejected file the two sources part: the dictionary is gone, so nothing is left
        // to look up, while the fields still hold the values of the last file that loaded.
        EXPECT_EQ(loaded.dictionary, nullptr);
        EXPECT_EQ(loaded.verRatio, 40);
        EXPECT_EQ(std::u16string(loaded.initMode), u"browser");
    }
}

// The limit counts the characters before the line end, so CR LF takes nothing from it. The section
// after the long line shows that reading goes on at the right place, and its last line has no line
// end at all.
TEST_F(SettingsFile, LineHoldsAtMost1022CharactersWhateverItsLineEnd)
{
    struct Case {
        std::size_t length;
        std::string lineEnd;
        bool loads;
    };
    const Case cases[] = {
        {1022, "\n", true}, {1022, "\r\n", true}, {1022, "\r", true}, {1023, "\n", false}, {1023, "\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.lineEnd == "\n" ? " LF" : c.lineEnd == "\r" ? " CR" : " CR LF"));
        // The two characters taken off are "k=", so that the whole line, not the value, has the
        // wanted length.
        const std::string value(c.length - 2, 'a');
        Settings loaded;
        EXPECT_EQ(load(loaded, "[s]" + c.lineEnd + "k=" + value + c.lineEnd + "[t]" + c.lineEnd + "x = 1"), c.loads);
        if (c.loads) {
            EXPECT_EQ(stringAt(loaded, u"s:k"), Utf8ToUtf16(value));
            EXPECT_EQ(loaded.getInt(u"t:x"), 1);
        }
    }
}

// The backslash and the whole line end after it vanish, and the two parts join with nothing
// between: "Nanum" and "Gothic" give "NanumGothic". With CR LF both characters must go.
TEST_F(SettingsFile, EveryLineEndEndsALineAndBackslashContinuesIt)
{
    for (const std::string lineEnd : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(lineEnd == "\n" ? "LF" : lineEnd == "\r" ? "CR" : "CR LF");
        Settings loaded;
        ASSERT_TRUE(load(loaded, "[Font]" + lineEnd + "facename = Nanum\\" + lineEnd + "Gothic" + lineEnd +
                                     "[Init]" + lineEnd + "init.mode = browser" + lineEnd));
        EXPECT_EQ(std::u16string(loaded.faceName), u"NanumGothic");
        EXPECT_EQ(std::u16string(loaded.initMode), u"browser");
    }
}

// The three bytes of the mark stand right before the bracket; unless they are skipped, the first
// line does not begin as a section heading and its keys would not be found under BrowserSize.
TEST_F(SettingsFile, ByteOrderMarkDoesNotHideTheFirstSection)
{
    ASSERT_TRUE(load("\xEF\xBB\xBF[BrowserSize]\nbrowser.verRatio = 40\n"));

    EXPECT_EQ(settings.verRatio, 40);
    EXPECT_EQ(settings.getInt(u"BrowserSize:browser.verRatio"), 40);
}

TEST_F(SettingsFile, KoreanValuesAndTheCaseOfValuesComeThrough)
{
    ASSERT_TRUE(load("[Font]\nfacename = 나눔고딕\n[Directory]\ndirectory.defaultfile = \\메모\n"
                     "[Init]\ninit.mode = Browser\n"));

    EXPECT_EQ(std::u16string(settings.faceName), u"나눔고딕");
    EXPECT_EQ(stringAt(settings, u"Font:facename"), u"나눔고딕");
    EXPECT_EQ(std::u16string(settings.defaultFile), u"\\메모");
    EXPECT_EQ(std::u16string(settings.initMode), u"Browser");
    EXPECT_EQ(stringAt(settings, u"Init:init.mode"), u"Browser");
}

// The size counts the closing zero, so a field of 8 keeps seven characters, "0123456". The value
// has 100 characters, more than the largest field holds, and the look-up still gives all of it.
TEST_F(SettingsFile, TextLongerThanItsFieldIsCutToFit)
{
    struct Case {
        LPCWSTR key;
        std::function<const WCHAR*(const Settings&)> field;
        std::size_t size;
    };
    const Case cases[] = {
        {u"Font:facename", [](const Settings& s) { return s.faceName; }, 32},
        {u"Init:init.mode", [](const Settings& s) { return s.initMode; }, 8},
        {u"Directory:directory.defaultfile", [](const Settings& s) { return s.defaultFile; }, 64},
        {u"EditorMode:editor.editor.wysiwyg", [](const Settings& s) { return s.editorWysiwyg; }, 16},
        {u"BrowserMode:browser.mode", [](const Settings& s) { return s.browserMode; }, 32},
        {u"EditorSize:editor.edit.title.font", [](const Settings& s) { return s.editTitleFont; }, 32},
    };
    std::string value;
    for (int i = 0; i < 10; ++i)
        value += "0123456789";
    const std::u16string text = Utf8ToUtf16(value);
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.key));
        Settings loaded;
        ASSERT_TRUE(load(loaded, fileWith(c.key, value)));
        EXPECT_EQ(std::u16string(c.field(loaded)), text.substr(0, c.size - 1));
        EXPECT_EQ(stringAt(loaded, c.key), text);
    }
}

// Twenty faces make 40 units, and the field has room for 31 before its closing zero. Cutting at 31
// would leave half of the sixteenth pair, so the text ends at 30 units, after fifteen whole faces.
TEST_F(SettingsFile, CutTextKeepsSurrogatePairsWhole)
{
    std::string faces;
    for (int i = 0; i < 20; ++i)
        faces += "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
    ASSERT_TRUE(load(fileWith(u"Font:facename", faces)));

    EXPECT_EQ(std::u16string(settings.faceName), Utf8ToUtf16(faces).substr(0, 30));
}

// The second load must clear the name left by the first. The field can only show an empty text,
// while getString tells an absent key by null.
TEST_F(SettingsFile, AbsentTextKeyLeavesAnEmptyText)
{
    ASSERT_TRUE(load("[Font]\nfacename = Nanum\n"));
    ASSERT_TRUE(load("[Font]\nother = 1\n"));

    EXPECT_EQ(std::u16string(settings.faceName), u"");
    EXPECT_EQ(settings.getString(u"Font:facename"), nullptr);
}

// Callers may hold on to a returned pointer across a later load, even when the new file gives the
// key another value or, as with facename, leaves it out.
TEST_F(SettingsFile, GetStringAnswersStayValid)
{
    ASSERT_TRUE(load("[Init]\ninit.mode = browser\n[Font]\nfacename = Nanum\n"));
    const LPCWSTR mode = settings.getString(u"Init:init.mode");
    const LPCWSTR face = settings.getString(u"Font:facename");
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(face, nullptr);

    ASSERT_TRUE(load("[Init]\ninit.mode = editor\n"));

    EXPECT_EQ(std::u16string(mode), u"browser");
    EXPECT_EQ(std::u16string(face), u"Nanum");
    EXPECT_EQ(stringAt(settings, u"Init:init.mode"), u"editor");
}

TEST_F(SettingsFile, WithNoFileLoadedEveryLookUpIsEmpty)
{
    const std::u16string missing = folder.filePath(QStringLiteral("absent.ini")).toStdU16String();
    const bool loadedBefore = settings.load(missing.c_str());

    EXPECT_FALSE(loadedBefore);
    // The opened paths show that the load really tried this name and did not give up earlier. The
    // list is checked first because back() on an empty one is undefined.
    ASSERT_FALSE(platform::testing::openedPaths().empty());
    EXPECT_EQ(platform::testing::openedPaths().back(), missing);
    EXPECT_EQ(settings.dictionary, nullptr);
    EXPECT_EQ(settings.getInt(u"BrowserSize:browser.verRatio"), 0);
    EXPECT_EQ(settings.getString(u"Init:init.mode"), nullptr);
    EXPECT_EQ(settings.getString(u"Font:facename"), nullptr);
    EXPECT_EQ(settings.verRatio, 0);
    EXPECT_EQ(std::u16string(settings.defaultFile), u"");
}

// Restores the current folder when it goes.
class CurrentFolderGuard {
public:
    // The current folder belongs to the whole process, so a change left behind would reach later
    // tests. The guard has to be made before the change, as it saves the folder it finds; it also
    // goes before the fixture removes the temporary folder.
    CurrentFolderGuard() : saved(QDir::currentPath()) {}
    ~CurrentFolderGuard() { QDir::setCurrent(saved); }

private:
    QString saved;
};

TEST_F(SettingsFile, RelativeNameIsFoundInTheCurrentFolder)
{
    write("[BrowserSize]\nbrowser.verRatio = 40\n");
    const CurrentFolderGuard guard;
    ASSERT_TRUE(QDir::setCurrent(folder.path()));

    ASSERT_TRUE(settings.load(u"Pagelark.ini"));
    EXPECT_EQ(settings.verRatio, 40);
}

// Every separator in the path is turned into a backslash, so the load has to translate them back
// to find the file. The .txt name shows that the ending does not matter.
TEST_F(SettingsFile, BackslashPathNamesTheFile)
{
    std::u16string path = write("[BrowserSize]\nbrowser.verRatio = 40\n", QStringLiteral("Pagelark.txt"));
    for (char16_t& c : path) {
        if (c == u'/')
            c = u'\\';
    }

    ASSERT_TRUE(settings.load(path.c_str()));
    EXPECT_EQ(settings.verRatio, 40);
}

// A settings file of `size` bytes that sets one key, the rest comment lines.
std::string fileOfSize(std::size_t size)
{
    std::string text = "[BrowserSize]\nbrowser.verRatio = 40\n";
    // Each turn adds a comment line of at most 81 bytes with its newline, well below the longest
    // line allowed. With 80 bytes or fewer left, the line comes out one byte too long.
    while (text.size() < size)
        text += "#" + std::string(std::min<std::size_t>(size - text.size(), 80) - 1, '-') + "\n";
    // Cuts that extra byte, the last newline, to reach the exact size. A size below the 36 bytes
    // of the opening two lines would cut into the setting itself.
    text.resize(size, '\n');
    return text;
}

constexpr std::size_t kMiB = 1 << 20;

// The limit is inclusive: exactly 1048576 bytes load, while one byte more is refused in
// OnlyARegularFileOfAtMostOneMebibyteIsRead.
TEST_F(SettingsFile, FileUpToOneMebibyteLoads)
{
    ASSERT_TRUE(load(fileOfSize(kMiB)));
    EXPECT_EQ(settings.verRatio, 40);
}

TEST_F(SettingsFile, LinkToASettingsFileLoads)
{
    const std::u16string target = write("[BrowserSize]\nbrowser.verRatio = 40\n", QStringLiteral("real.ini"));
    const std::filesystem::path link = folder.filePath(QStringLiteral("Pagelark.ini")).toStdString();
    std::filesystem::create_symlink(std::filesystem::path(target), link);

    ASSERT_TRUE(settings.load(link.u16string().c_str()));
    EXPECT_EQ(settings.verRatio, 40);
}

// What a load in a child process did: whether it ended in time, whether it
// loaded, and what it wrote to the standard error stream.
struct ChildLoad {
    bool ended = false;
    bool loaded = false;
    std::string errors;
};

// Loads the path in a child, so that a load that never ends, or one that
// takes all memory, ends with the child rather than the tests.
ChildLoad loadInChild(const std::u16string& path)
{
    const ChildOutcome ran = runInChild(
        [&] {
            Settings settings;
            const bool loaded = settings.load(path.c_str());
            // Flushed before the child ends, so that the message is in the captured output.
            std::fflush(stderr);
            return loaded ? 0 : 1;
        },
        ChildOptions().capturingOutput(), std::chrono::seconds(10));
    ChildLoad outcome;
    // A child stopped by a signal counts as not ended, so a crash in the load is not taken for a
    // plain refusal.
    outcome.ended = ran.ended && WIFEXITED(ran.status);
    outcome.loaded = ran.exitedWith(0);
    outcome.errors = ran.errors;
    return outcome;
}

TEST_F(SettingsFile, OnlyARegularFileOfAtMostOneMebibyteIsRead)
{
    namespace fs = std::filesystem;
    const fs::path path = folder.filePath(QStringLiteral("Pagelark.ini")).toStdString();
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };
    // Opening a pipe for reading normally waits for a writer, and /dev/zero has no end, so a load
    // that did not check the kind of file first could hang or fill the memory. The link shows that
    // the check is made on what a link leads to.
    const Case cases[] = {
        {"a pipe without a writer", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "is not a regular file"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path); }, "is not a regular file"},
        {"a folder", [&] { fs::create_directory(path); }, "is not a regular file"},
        {"a file one byte over", [&] { std::ofstream(path, std::ios::binary) << fileOfSize(kMiB + 1); },
         "is larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same path, so what the last one made has to go first. For the link
        // this removes the link, not the device.
        fs::remove_all(path);
        c.make();

        const ChildLoad outcome = loadInChild(path.u16string());

        ASSERT_TRUE(outcome.ended) << "the load did not end";
        EXPECT_FALSE(outcome.loaded);
        // The whole error output is compared, so the load must give its reason in one line and
        // print nothing else.
        EXPECT_EQ(outcome.errors, "iniparser: " + path.string() + " " + c.reason + ", not loaded\n");
    }
}

}  // namespace
