// Text streams over real files in a fresh folder: every form a note file
// can have is read as CR LF text and written back to the same bytes.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class TextStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string folder = (fs::temp_directory_path() / "pagelark-text-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        root_ = folder;
    }

    void TearDown() override { fs::remove_all(root_); }

    std::string native(const std::string& relative) const { return root_ + "/" + relative; }
    std::u16string wide(const std::string& relative) const { return Utf8ToUtf16(root_ + "\\" + relative); }

    void writeBytes(const std::string& relative, const std::string& bytes) const
    {
        std::ofstream(native(relative), std::ios::binary) << bytes;
    }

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
        EXPECT_GE(fputws(text.c_str(), stream), 0);
        return fclose(stream);
    }

    std::string root_;
};

struct FormCase {
    const char* name;
    std::string bytes;
    std::u16string text;
};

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

    ASSERT_EQ(writeText("note.txt", *text), 0);
    EXPECT_EQ(bytesOf("note.txt"), form.bytes);
}

const FormCase forms[] = {
    {"Utf8Lf", "첫 줄\n둘째 줄 😀\n", u"첫 줄\r\n둘째 줄 😀\r\n"},
    {"Utf8MarkCrLf", "\xEF\xBB\xBF" "a\r\nb\r\n", u"a\r\nb\r\n"},
    {"Utf8MarkOnly", "\xEF\xBB\xBF", u""},
    {"Utf16LeMark", "\xFF\xFE" "\x00\xAC" "\r\x00\n\x00" "b\x00"s, u"가\r\nb"},
    {"Utf16BeMark", "\xFE\xFF" "\x00" "a\x00\n" "\xD8\x3D\xDE\x00" "\x00\n"s, u"a\r\n😀\r\n"},
    {"Cp949Korean", "\xBE\xC8\xB3\xE7 \x8C\x63\r\n\xC7\xCF\xBC\xBC\xBF\xE4", u"안녕 똠\r\n하세요"},
    {"BytesThatDecodeAsNothing", "a\x80\xFF b\r\n\xC3", u"a\xDC80\xDCFF b\r\n\xDCC3"},
    {"LoneCr", "one\rtwo\r", u"one\r\ntwo\r\n"},
    {"NoFinalLineBreak", "one\ntwo", u"one\r\ntwo"},
    {"CrLfNoFinalLineBreak", "one\r\ntwo", u"one\r\ntwo"},
    {"NoLineBreak", "one", u"one"},
    {"Empty", "", u""},
};

INSTANTIATE_TEST_SUITE_P(Forms, TextFormTest, ::testing::ValuesIn(forms),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

struct NewTextCase {
    const char* label;
    std::string before;
    std::u16string text;
    std::string after;
};

TEST_F(TextStreamTest, NewTextTakesTheFormOfTheFileItReplaces)
{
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
        std::vector<char16_t> buffer(c.count + 4, u'#');
        while (fgetws(buffer.data(), c.count, stream) != nullptr) {
            pieces.emplace_back(buffer.data());
            EXPECT_EQ(std::u16string(buffer.begin() + c.count, buffer.end()), u"####");
        }
        EXPECT_EQ(pieces, c.pieces);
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
        EXPECT_EQ(platform::testing::openedPaths().back(), wide(name));
    }
}

TEST_F(TextStreamTest, NewFileIsUtf8WithLf)
{
    ASSERT_EQ(writeText("new.txt", u"첫 줄\r\nline\r\n"), 0);

    EXPECT_EQ(bytesOf("new.txt"), "첫 줄\nline\n");
    EXPECT_EQ(namesInFolder(""), std::vector<std::string>{"new.txt"});
}

TEST_F(TextStreamTest, TargetKeepsItsContentUntilClose)
{
    writeBytes("note.txt", "old\n");
    TextStream* stream = _wfopen(wide("note.txt").c_str(), u"w");
    ASSERT_NE(stream, nullptr);
    fputws(u"new\r\n", stream);

    EXPECT_EQ(bytesOf("note.txt"), "old\n");
    ASSERT_EQ(fclose(stream), 0);
    EXPECT_EQ(bytesOf("note.txt"), "new\n");
}

TEST_F(TextStreamTest, WritingThroughALinkReplacesTheFileItPointsTo)
{
    fs::create_directory(native("real"));
    writeBytes("real/note.txt", "old\r\n");
    fs::create_symlink("real/note.txt", native("link.txt"));
    fs::create_symlink("link.txt", native("link to link.txt"));
    fs::create_symlink("real/later.txt", native("dangling.txt"));

    ASSERT_EQ(writeText("link to link.txt", u"new\r\n"), 0);
    ASSERT_EQ(writeText("dangling.txt", u"later\r\n"), 0);

    EXPECT_TRUE(fs::is_symlink(native("link.txt")));
    EXPECT_TRUE(fs::is_symlink(native("link to link.txt")));
    EXPECT_TRUE(fs::is_symlink(native("dangling.txt")));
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
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(TextStreamTest, OpeningForWritingFailsWhereNoFileCanBeWritten)
{
    fs::create_directory(native("folder"));
    fs::create_directory_symlink("folder", native("folder link"));
    fs::create_symlink("loop b", native("loop a"));
    fs::create_symlink("loop a", native("loop b"));

    for (const char* name : {"folder", "folder link", "missing\\note.txt", "loop a"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(_wfopen(wide(name).c_str(), u"w"), nullptr);
    }
    EXPECT_EQ(namesInFolder(""), (std::vector<std::string>{"folder", "folder link", "loop a", "loop b"}));
    EXPECT_TRUE(fs::is_empty(native("folder")));
}

TEST_F(TextStreamTest, WriteBeyondTheFileSizeLimitFailsAndLeavesTheOldFile)
{
    writeBytes("note.txt", "old\n");
    const std::u16string text(100000, u'x');

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(writeText("note.txt", text) == WEOF_RESULT ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    ASSERT_TRUE(WIFEXITED(status)) << "the writing process ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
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
    fs::rename(native("folder"), native("moved"));

    EXPECT_EQ(fclose(stream), WEOF_RESULT);

    EXPECT_FALSE(fs::exists(native("folder")));
    EXPECT_EQ(bytesOf("moved/note.txt"), "old\n");
    EXPECT_EQ(namesInFolder("moved"), std::vector<std::string>{"note.txt"});
}

}  // namespace
