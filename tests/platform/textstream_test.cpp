// Text streams over real files in a fresh folder: every form a note file
// can have is read as CR LF text and written back to the same bytes.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "platform/textstream.h"
#include "platform/wstring.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Checks reading and writing through text streams against the bytes that really lie on disk.
// `writeBytes` and `bytesOf` go around the streams with the standard library, while `readText` and
// `writeText` go through them, so a mistake in the streams cannot hide itself by being made twice.
// Most tests put a file in place, save or read it by its wide path, then compare bytes, text or
// the names in the folder. Saving depends on what is already there, since an existing file decides
// the encoding and line breaks of the new one. Tests that need limits or another user run the
// stream in a child process.
class TextStreamTest : public ::testing::Test {
protected:
    std::string native(const std::string& relative) const { return root_ + "/" + relative; }
    // Joins with a backslash where `native` joins with a slash. Both must lead to the same file,
    // so every test that uses the two also relies on the streams translating separators.
    std::u16string wide(const std::string& relative) const { return Utf8ToUtf16(root_ + "\\" + relative); }

    void writeBytes(const std::string& relative, const std::string& bytes) const
    {
        std::ofstream(native(relative), std::ios::binary) << bytes;
    }

    // A missing file gives nullopt and an empty one gives "", so a comparison with expected bytes
    // also fails when the file is not there.
    std::optional<std::string> bytesOf(const std::string& relative) const
    {
        std::ifstream file(native(relative), std::ios::binary);
        if (!file)
            return std::nullopt;
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    std::vector<std::string> namesInFolder(const std::string& relative) const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(native(relative)))
            names.push_back(entry.path().filename().string());
        // The order of a directory iterator is unspecified; sorted names can be compared with a
        // fixed list, which must itself be in byte order.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The file as the editor reads it: pieces of at most count - 1
    // characters, joined.
    std::optional<std::u16string> readText(const std::string& relative) const
    {
        TextStream* stream = _wfopen(wide(relative).c_str(), u"r");
        if (stream == nullptr)
            return std::nullopt;
        std::u16string text;
        // With a count of 16384, a piece has at most 16383 characters and its terminating NUL.
        // Joining goes by that terminator, so a NUL inside the text would cut the piece short; the
        // streams have to deliver something else for NUL bytes.
        std::vector<char16_t> line(16385);
        while (fgetws(line.data(), 16384, stream) != nullptr)
            text += line.data();
        EXPECT_EQ(fclose(stream), 0);
        return text;
    }

    // The text saved as the editor saves it: fclose's result, or -2 when
    // the file could not be opened for writing.
    int writeText(const std::string& relative, const std::u16string& text) const
    {
        TextStream* stream = _wfopen(wide(relative).c_str(), u"w");
        if (stream == nullptr)
            return -2;
        // The call must accept the text, but whether the save worked is known only from `fclose`,
        // whose result is handed back for the caller to judge.
        EXPECT_GE(fputws(text.c_str(), stream), 0);
        return fclose(stream);
    }

    const TempFolder folder_{"pagelark-text"};
    // Initialised from `folder_`, so it has to stay declared after it.
    const std::string root_ = folder_.path().string();
};

// One file in both shapes: `bytes` as it lies on disk and `text` as the stream reads it. The test
// uses the pair in both directions, so a form belongs here only if its bytes can be restored from
// the text and the file being replaced.
struct FormCase {
    const char* name;
    std::string bytes;
    std::u16string text;
};

// GoogleTest finds this by the argument's type and shows the name in its messages instead of
// dumping the raw bytes of the case.
void PrintTo(const FormCase& form, std::ostream* out)
{
    *out << form.name;
}

class TextFormTest : public TextStreamTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(TextFormTest, ReadsAsCrLfTextAndWritesBackTheSameBytes)
{
    const FormCase& form = GetParam();
    writeBytes("note.txt", form.bytes);

    const std::optional<std::u16string> text = readText("note.txt");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, form.text);

    // Saved over the file just read, which is what lets the form survive. The text alone does not
    // tell it: "one\ntwo" and "one\r\ntwo" both read as the same CR LF text, yet each must come
    // back as it was.
    ASSERT_EQ(writeText("note.txt", *text), 0);
    EXPECT_EQ(bytesOf("note.txt"), form.bytes);
}

// Literals with NUL bytes need the `s` suffix, or the string would end at the first NUL. Some are
// split in two because a hex escape takes in every hex digit after it, so "\x00" "a" is not
// "\x00a". A byte that decodes as nothing reads as 0xDC00 plus its value: 0x80 becomes 0xDC80, and
// a NUL becomes 0xDC00. That unit can also be the second half of a real surrogate pair, as in
// 0xD800 0xDC00, and must then be written as it stands, not as a NUL.
const FormCase forms[] = {
    {"Utf8Lf", "첫 줄\n둘째 줄 😀\n", u"첫 줄\r\n둘째 줄 😀\r\n"},
    {"Utf8MarkCrLf", "\xEF\xBB\xBF" "a\r\nb\r\n", u"a\r\nb\r\n"},
    {"Utf8MarkOnly", "\xEF\xBB\xBF", u""},
    {"Utf16LeMark", "\xFF\xFE" "\x00\xAC" "\r\x00\n\x00" "b\x00"s, u"가\r\nb"},
    {"Utf16BeMark", "\xFE\xFF" "\x00" "a\x00\n" "\xD8\x3D\xDE\x00" "\x00\n"s, u"a\r\n😀\r\n"},
    {"Cp949Korean", "\xBE\xC8\xB3\xE7 \x8C\x63\r\n\xC7\xCF\xBC\xBC\xBF\xE4", u"안녕 똠\r\n하세요"},
    {"BytesThatDecodeAsNothing", "a\x80\xFF b\r\n\xC3", u"a\xDC80\xDCFF b\r\n\xDCC3"},
    {"Utf16LeWithoutMark", "M\0i\0l\0k\0\r\0\n\0\xB0\xC6\x20\xC7\r\0\n\0"s, u"Milk\r\n우유\r\n"},
    {"Utf16BeWithoutMark", "\0M\0i\0l\0k\0\r\0\n\xC6\xB0\xC7\x20\0\r\0\n"s, u"Milk\r\n우유\r\n"},
    {"Utf16WithoutMarkOneCharacter", "a\0"s, u"a"},
    {"Utf8WithNuls", "name\0value\nkey\0x\n"s, u"name\xDC00value\r\nkey\xDC00x\r\n"},
    {"Utf16MarkWithNul", "\xFF\xFE" "a\0\0\0b\0"s, u"a\xDC00" "b"},
    {"Utf16PairEndingLikeTheNulStandIn", "\xFF\xFE" "\x00\xD8\x00\xDC"s, u"\xD800\xDC00"},
    {"LoneCr", "one\rtwo\r", u"one\r\ntwo\r\n"},
    {"NoFinalLineBreak", "one\ntwo", u"one\r\ntwo"},
    {"CrLfNoFinalLineBreak", "one\r\ntwo", u"one\r\ntwo"},
    {"NoLineBreak", "one", u"one"},
    {"Empty", "", u""},
};

// The names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Forms, TextFormTest, ::testing::ValuesIn(forms),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// NUL bytes in what is neither UTF-16 nor UTF-8 text with a few NULs mark
// the file as binary; it still reads, with stand-ins for what is no text.
struct BinaryCase {
    const char* label;
    std::string bytes;
    bool binary;
};

TEST_F(TextStreamTest, TellsBinaryFilesByTheirNulBytes)
{
    const BinaryCase cases[] = {
        {"executable header", "\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0"s, true},
        {"image header", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0\x1F\xF3\xFF" "a"s, true},
        {"zeros", std::string(4096, '\0'), true},
        {"16-bit numbers", "\x01\0\x02\0\x03\0\x04\0\x05\0\x06\0"s, true},
        {"UTF-8 mostly NULs", "a\0\0\0b\0\0\0c"s, true},
        {"UTF-8 with a few NULs", "name\0value\n"s, false},
        {"UTF-16 without a mark", "h\0i\0\n\0"s, false},
        {"plain text", "text\n", false},
        {"no NULs but bytes that decode as nothing", "a\x80\xFF", false},
    };
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(c.label);
        writeBytes("note.bin", c.bytes);
        TextStream* stream = _wfopen(wide("note.bin").c_str(), u"r");
        ASSERT_NE(stream, nullptr);
        // Asked before anything has been read, so the answer has to be ready once the file is
        // open.
        EXPECT_EQ(isBinaryStream(stream), c.binary);
        std::vector<char16_t> line(16385);
        ASSERT_NE(fgetws(line.data(), 16384, stream), nullptr);
        // Even the file of zeros must not begin with a NUL character, which would make the piece
        // look like an empty string.
        EXPECT_NE(line[0], u'\0');
        fclose(stream);
    }
}

// Reading stops at the start of a long file, which holds more than a note:
// a character cut in two there is left out, and the encoding is found in
// what was read.
struct LongFileCase {
    // `unit` is the text that one copy of `repeated` reads as.
    const char* label;
    std::string repeated;
    std::u16string unit;
};

TEST_F(TextStreamTest, ALongFileReadsAsTheWholeCharactersOfItsStart)
{
    const LongFileCase cases[] = {
        {"UTF-8 Korean", "가", u"가"},
        {"UTF-8 after one byte", "a가", u"a가"},
        {"CP949", "\xBE\xC8\xB3\xE7 ", u"안녕 "},
        {"UTF-16 without a mark", "a\0\xB0\xC6"s, u"a우"},
    };
    for (const LongFileCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes;
        while (bytes.size() < 200000)
            bytes += c.repeated;
        writeBytes("long.txt", bytes);
        const std::optional<std::u16string> text = readText("long.txt");
        ASSERT_TRUE(text);
        ASSERT_GT(text->size(), 16384u);
        // Shows that reading stopped early where a file has two bytes for each character: "a가"
        // takes four bytes for two characters, so 200000 bytes would give 100000 characters in
        // full, which is not below the limit.
        ASSERT_LT(text->size(), bytes.size() / 2);
        std::u16string expected;
        // The text may end between the characters of a unit, so whole units are joined until they
        // are long enough and then cut to its length. Half a character left at the end of the text
        // would show up as a difference here.
        while (expected.size() < text->size())
            expected += c.unit;
        EXPECT_EQ(*text, expected.substr(0, text->size()));
    }
}

// A file far larger than the memory the process may still take reads as
// its start, in a child process with a limit on its address space.
TEST_F(TextStreamTest, AHugeFileIsReadWithinAFewMegabytes)
{
    std::string start;
    for (int line = 0; start.size() < 70000; ++line)
        start += "line " + std::to_string(line) + "\n";
    writeBytes("huge.txt", start);
    // Growing the file fills the rest with zeros, up to 209715200 bytes, more than three times the
    // 64 MiB by which the child may grow. Taking in the whole file would therefore fail, while the
    // 70000 bytes of lines at the start are enough for the text the child checks.
    fs::resize_file(native("huge.txt"), 200u << 20);

    const ChildOutcome outcome = runInChild(
        [&] {
            const std::optional<std::u16string> text = readText("huge.txt");
            return text && text->starts_with(u"line 0\r\nline 1\r\n") && text->size() > 16384 ? 0 : 1;
        },
        ChildOptions().limitingAddressSpaceGrowth(64u << 20));
    ASSERT_TRUE(outcome.ended && WIFEXITED(outcome.status)) << "the reading process " << outcome.describe();
    EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
}

// A file holding `before` is saved over with `text` and must then hold `after`.
struct NewTextCase {
    const char* label;
    std::string before;
    std::u16string text;
    std::string after;
};

TEST_F(TextStreamTest, NewTextTakesTheFormOfTheFileItReplaces)
{
    // Encoding and line breaks are taken from the old bytes as long as the encoding can hold the
    // new text. If CP949 cannot, the file turns into UTF-8 with LF, even though it had CR LF.
    // Where the file uses LF, only CR LF pairs are turned into LF: "a\rb\nc\r\n" becomes
    // "a\rb\nc\n", with the lone CR untouched. A file without a line break counts as one with LF.
    const NewTextCase cases[] = {
        {"UTF-16 big-endian, CR LF", "\xFE\xFF\x00x\x00\r\x00\n"s, u"가\r\nb", "\xFE\xFF\xAC\x00\x00\r\x00\n\x00" "b"s},
        {"CP949", "\xBE\xC8\r\n", u"녕\r\n", "\xB3\xE7\r\n"},
        {"CP949 that cannot hold the text", "\xBE\xC8\r\n", u"안😀\r\n", "안😀\n"},
        {"CP949 that cannot hold a stand-in", "\xBE\xC8\r\n", u"\xDC80\r\n", "\x80\n"},
        {"no line break yet", "abc", u"x\r\ny", "x\ny"},
        {"lone CR and LF kept", "\xEF\xBB\xBF" "a\n", u"a\rb\nc\r\n", "\xEF\xBB\xBF" "a\rb\nc\n"},
        {"stand-in in UTF-16", "\xFF\xFE" "a\x00"s, u"\xDC80", "\xFF\xFE\x80\xDC"},
    };
    for (const NewTextCase& c : cases) {
        SCOPED_TRACE(c.label);
        writeBytes("note.txt", c.before);
        ASSERT_EQ(writeText("note.txt", c.text), 0);
        EXPECT_EQ(bytesOf("note.txt"), c.after);
    }
}

struct PieceCase {
    int count;
    std::vector<std::u16string> pieces;
};

TEST_F(TextStreamTest, FgetwsEndsAPieceAfterALineBreakOrAtTheCount)
{
    writeBytes("note.txt", "abcdef\nxy");
    // The file reads as "abcdef\r\nxy", and a piece has at most count - 1 characters. The first
    // line has eight, so 9 is the smallest count that takes it whole; 8 leaves the LF for a piece
    // of its own, and 7 leaves both CR and LF. With 2, each character comes alone.
    const PieceCase cases[] = {
        {100, {u"abcdef\r\n", u"xy"}},
        {9, {u"abcdef\r\n", u"xy"}},
        {8, {u"abcdef\r", u"\n", u"xy"}},
        {7, {u"abcdef", u"\r\n", u"xy"}},
        {4, {u"abc", u"def", u"\r\n", u"xy"}},
        {2, {u"a", u"b", u"c", u"d", u"e", u"f", u"\r", u"\n", u"x", u"y"}},
    };
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.count);
        TextStream* stream = _wfopen(wide("note.txt").c_str(), u"r");
        ASSERT_NE(stream, nullptr);
        std::vector<std::u16string> pieces;
        // Four marked characters follow the `count` that the call may fill; if one of them
        // changes, a piece was written past its limit.
        std::vector<char16_t> buffer(c.count + 4, u'#');
        while (fgetws(buffer.data(), c.count, stream) != nullptr) {
            pieces.emplace_back(buffer.data());
            EXPECT_EQ(std::u16string(buffer.begin() + c.count, buffer.end()), u"####");
        }
        EXPECT_EQ(pieces, c.pieces);
        // Reading again after the end still gives nullptr.
        EXPECT_EQ(fgetws(buffer.data(), c.count, stream), nullptr);
        fclose(stream);
    }
}

TEST_F(TextStreamTest, ReadingRecordsThePathAndFailsOnWhatIsNoFile)
{
    fs::create_directory(native("folder"));
    for (const char* name : {"folder", "missing.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(_wfopen(wide(name).c_str(), u"r"), nullptr);
        // The path is recorded even though opening failed, and in the form the caller gave,
        // backslash included.
        EXPECT_EQ(platform::testing::openedPaths().back(), wide(name));
    }
}

TEST_F(TextStreamTest, NewFileIsUtf8WithLf)
{
    ASSERT_EQ(writeText("new.txt", u"첫 줄\r\nline\r\n"), 0);

    EXPECT_EQ(bytesOf("new.txt"), "첫 줄\nline\n");
    // The new file is alone in the folder, so the save left no temporary file.
    EXPECT_EQ(namesInFolder(""), std::vector<std::string>{"new.txt"});
}

TEST_F(TextStreamTest, TargetKeepsItsContentUntilClose)
{
    writeBytes("note.txt", "old\n");
    TextStream* stream = _wfopen(wide("note.txt").c_str(), u"w");
    ASSERT_NE(stream, nullptr);
    fputws(u"new\r\n", stream);

    // Text already handed to the stream must not show under the note's name before `fclose`, which
    // puts it in place.
    EXPECT_EQ(bytesOf("note.txt"), "old\n");
    ASSERT_EQ(fclose(stream), 0);
    EXPECT_EQ(bytesOf("note.txt"), "new\n");
}

TEST_F(TextStreamTest, WritingThroughALinkReplacesTheFileItPointsTo)
{
    fs::create_directory(native("real"));
    writeBytes("real/note.txt", "old\r\n");
    // A relative link target is resolved from the folder of the link, so these work whatever the
    // working folder is. The save has to follow two links in a row to reach "real/note.txt", and
    // has to create "real/later.txt", to which "dangling.txt" points although it does not exist
    // yet.
    fs::create_symlink("real/note.txt", native("link.txt"));
    fs::create_symlink("link.txt", native("link to link.txt"));
    fs::create_symlink("real/later.txt", native("dangling.txt"));

    ASSERT_EQ(writeText("link to link.txt", u"new\r\n"), 0);
    ASSERT_EQ(writeText("dangling.txt", u"later\r\n"), 0);

    EXPECT_TRUE(fs::is_symlink(native("link.txt")));
    EXPECT_TRUE(fs::is_symlink(native("link to link.txt")));
    EXPECT_TRUE(fs::is_symlink(native("dangling.txt")));
    // The existing file keeps its CR LF, while the one created through the dangling link gets the
    // LF of a new file.
    EXPECT_EQ(bytesOf("real/note.txt"), "new\r\n");
    EXPECT_EQ(bytesOf("real/later.txt"), "later\n");
}

TEST_F(TextStreamTest, ReplacedFileKeepsItsPermissionBits)
{
    writeBytes("note.txt", "old\n");
    fs::permissions(native("note.txt"), fs::perms(0640));

    ASSERT_EQ(writeText("note.txt", u"new\r\n"), 0);

    struct stat status {};
    ASSERT_EQ(stat(native("note.txt").c_str(), &status), 0);
    // The mask drops the file type and keeps the permission bits together with set-user-ID,
    // set-group-ID and sticky, so a save that added one of these would fail too.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// A save keeps who owns the note, when root saves another user's note.
TEST_F(TextStreamTest, ReplacedFileKeepsItsOwnerAndGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    writeBytes("note.txt", "old\n");
    ASSERT_EQ(chown(native("note.txt").c_str(), 65534, 65534), 0);
    fs::permissions(native("note.txt"), fs::perms(0604));

    ASSERT_EQ(writeText("note.txt", u"new\r\n"), 0);

    struct stat status {};
    ASSERT_EQ(stat(native("note.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    EXPECT_EQ(bytesOf("note.txt"), "new\n");
}

// A user who may not give the new file the old one's group still saves.
TEST_F(TextStreamTest, AGroupTheUserMayNotSetDoesNotStopTheSave)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to set up a file in a group its owner is not in";
    writeBytes("note.txt", "old\n");
    // Owning the folder lets that user create files in it and rename them there, which a save
    // needs. The note belongs to the same user but to group 0, a group that only root or its
    // members may give to a file.
    ASSERT_EQ(chown(root_.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(native("note.txt").c_str(), 65534, 0), 0);

    // In by the working folder: the folders above are root's alone.
    const ChildOutcome outcome = runInChild(
        [] {
            TextStream* stream = _wfopen(u"note.txt", u"w");
            return stream != nullptr && fputws(u"new\r\n", stream) == 0 && fclose(stream) == 0 ? 0 : 1;
        },
        ChildOptions().entering(root_).asUnprivilegedUser());
    ASSERT_TRUE(outcome.ended && WIFEXITED(outcome.status)) << outcome.describe();
    EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
    EXPECT_EQ(bytesOf("note.txt"), "new\n");
}

// "wx" makes a new file only: a name taken by a file or a link, before the
// stream opens or while it is open, is left as it is.
TEST_F(TextStreamTest, CreatingNeverReplacesNorWritesThroughALink)
{
    writeBytes("taken.txt", "old\n");
    fs::create_symlink("taken.txt", native("link.txt"));
    fs::create_symlink("later.txt", native("dangling.txt"));
    for (const char* name : {"taken.txt", "link.txt", "dangling.txt"}) {
        SCOPED_TRACE(name);
        // Cleared first, so that EEXIST can only come from this call and not from the name before
        // it.
        errno = 0;
        EXPECT_EQ(_wfopen(wide(name).c_str(), u"wx"), nullptr);
        EXPECT_EQ(errno, EEXIST);
    }

    // The name is still free here, so opening succeeds. The other file appears while the stream is
    // open, and only `fclose` can notice it: it must fail with EEXIST instead of replacing
    // "theirs".
    TextStream* racing = _wfopen(wide("new.txt").c_str(), u"wx");
    ASSERT_NE(racing, nullptr);
    fputws(u"mine\r\n", racing);
    writeBytes("new.txt", "theirs\n");
    errno = 0;
    EXPECT_EQ(fclose(racing), kTextStreamFailed);
    EXPECT_EQ(errno, EEXIST);

    TextStream* fresh = _wfopen(wide("fresh.txt").c_str(), u"wx");
    ASSERT_NE(fresh, nullptr);
    fputws(u"첫 줄\r\n", fresh);
    EXPECT_EQ(fclose(fresh), 0);

    EXPECT_EQ(bytesOf("taken.txt"), "old\n");
    EXPECT_EQ(bytesOf("new.txt"), "theirs\n");
    EXPECT_EQ(bytesOf("fresh.txt"), "첫 줄\n");
    // Writing through "dangling.txt" would have created this file.
    EXPECT_FALSE(fs::exists(native("later.txt")));
    EXPECT_EQ(namesInFolder(""),
              (std::vector<std::string>{"dangling.txt", "fresh.txt", "link.txt", "new.txt", "taken.txt"}));
}

TEST_F(TextStreamTest, OpeningForWritingFailsWhereNoFileCanBeWritten)
{
    fs::create_directory(native("folder"));
    fs::create_directory_symlink("folder", native("folder link"));
    // The two links point to each other, so following them never arrives at a file, and opening
    // has to give up instead of going round forever.
    fs::create_symlink("loop b", native("loop a"));
    fs::create_symlink("loop a", native("loop b"));

    for (const char* name : {"folder", "folder link", "missing\\note.txt", "loop a"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(_wfopen(wide(name).c_str(), u"w"), nullptr);
    }
    // A failed opening leaves nothing behind, neither beside the links nor inside the folder that
    // one of them points to.
    EXPECT_EQ(namesInFolder(""), (std::vector<std::string>{"folder", "folder link", "loop a", "loop b"}));
    EXPECT_TRUE(fs::is_empty(native("folder")));
}

TEST_F(TextStreamTest, WriteBeyondTheFileSizeLimitFailsAndLeavesTheOldFile)
{
    writeBytes("note.txt", "old\n");
    // Each character takes one byte in the form of the old file, so the save needs 100000 bytes
    // where the child may write only 4096 to a file.
    const std::u16string text(100000, u'x');

    const ChildOutcome outcome =
        runInChild([&] { return writeText("note.txt", text) == kTextStreamFailed ? 0 : 1; }, ChildOptions().limitingFileSize(4096));

    // Writing past the limit raises SIGXFSZ, which by default ends the process. The child must
    // have exited by itself, so the failure has to arrive as a result of `fclose` and not as a
    // signal.
    ASSERT_TRUE(outcome.ended && WIFEXITED(outcome.status)) << "the writing process " << outcome.describe();
    EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
    EXPECT_EQ(bytesOf("note.txt"), "old\n");
    EXPECT_EQ(namesInFolder(""), std::vector<std::string>{"note.txt"});
}

TEST_F(TextStreamTest, WriteFailsWhenTheFolderIsGoneBeforeClose)
{
    fs::create_directory(native("folder"));
    writeBytes("folder/note.txt", "old\n");
    TextStream* stream = _wfopen(wide("folder\\note.txt").c_str(), u"w");
    ASSERT_NE(stream, nullptr);
    fputws(u"new\r\n", stream);
    // The folder still exists under another name, but the path given at opening no longer leads to
    // it when the stream is closed.
    fs::rename(native("folder"), native("moved"));

    EXPECT_EQ(fclose(stream), kTextStreamFailed);

    // The failed save must not create the folder again, and in the moved one it leaves the old
    // note and no temporary file.
    EXPECT_FALSE(fs::exists(native("folder")));
    EXPECT_EQ(bytesOf("moved/note.txt"), "old\n");
    EXPECT_EQ(namesInFolder("moved"), std::vector<std::string>{"note.txt"});
}

}  // namespace
