// The platform's POSIX file layer: real files, links, pipes and devices in a
// fresh folder per test.

#include "platform/posix_io.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using posix_io::ReadResult;

// gtest builds a new fixture object for each test, so the folder member gives every test an empty
// directory, which QTemporaryDir removes with its contents when the fixture is destroyed.
class PosixFiles : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so at() is not used to build
    // paths under a folder that was not made.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    fs::path at(const char* name) const { return fs::path(folder.path().toStdString()) / name; }
    // The stream is a temporary, flushed and closed at the end of its statement, so the bytes are
    // on disk before the path is returned. Opening truncates, which lets the table tests reuse the
    // name "f" for each row.
    fs::path write(const char* name, const std::string& bytes) const
    {
        std::ofstream(at(name), std::ios::binary) << bytes;
        return at(name);
    }

    QTemporaryDir folder;
};

TEST_F(PosixFiles, ReadsARegularFileOfAtMostTheCap)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t cap;
        ReadResult result;
    };
    // The cap is inclusive: four bytes pass a cap of 4, five do not. The last row's cap is the
    // largest size_t, where a reader that computed cap + 1 would wrap to 0 and refuse everything.
    const Case cases[] = {
        {"empty", "", 0, ReadResult::Read},
        {"under the cap", "abc", 4, ReadResult::Read},
        {"at the cap", "abcd", 4, ReadResult::Read},
        {"one byte over", "abcde", 4, ReadResult::TooLarge},
        {"larger than a read's chunk", std::string(200000, 'x'), 200000, ReadResult::Read},
        {"a chunk over", std::string(200000, 'x'), 100000, ReadResult::TooLarge},
        {"no cap", std::string(70000, '\0'), static_cast<std::size_t>(-1), ReadResult::Read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Text left in the buffer shows that a successful read replaces it instead of appending,
        // and that a refused file leaves it empty.
        std::string bytes = "left from before";

        EXPECT_EQ(posix_io::readRegularFile(write("f", c.bytes).string(), c.cap, &bytes), c.result);
        EXPECT_EQ(bytes, c.result == ReadResult::Read ? c.bytes : std::string());
    }
}

TEST_F(PosixFiles, RefusesWhatIsNoRegularFileWithoutWaiting)
{
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a reader
    // that waited would hang the test. /dev/zero has no end either, so it has to be refused by its
    // kind, not by its size.
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", at("zero"));
    fs::create_directory(at("folder"));
    fs::create_symlink(write("real", "text"), at("link"));
    struct Case {
        const char* name;
        ReadResult result;
    };
    // "link" is read through to its target, so "zero" is refused for the device it leads to and
    // not for being a link.
    const Case cases[] = {
        {"pipe", ReadResult::NotRegularFile},   {"zero", ReadResult::NotRegularFile},
        {"folder", ReadResult::NotRegularFile}, {"missing", ReadResult::CannotOpen},
        {"link", ReadResult::Read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        EXPECT_EQ(posix_io::readRegularFile(at(c.name).string(), 1 << 20, &bytes), c.result);
    }
}

TEST_F(PosixFiles, ReadsTheStartOfARegularFileAndTellsWhetherItGoesOn)
{
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t cap;
        std::string start;
        bool cut;
    };
    // With a cap of 4, "abcd" is not cut and "abcde" is, so filling the cap is not enough to tell:
    // the reader has to find out whether another byte follows.
    const Case cases[] = {
        {"empty", "", 4, "", false},
        {"under the cap", "abc", 4, "abc", false},
        {"at the cap", "abcd", 4, "abcd", false},
        {"one byte over", "abcde", 4, "abcd", true},
        {"a chunk over", std::string(200000, 'x'), 100000, std::string(100000, 'x'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = "left from before";
        // Starting from the opposite of the expected answer makes a call that leaves the flag
        // unwritten fail.
        bool cut = !c.cut;

        EXPECT_EQ(posix_io::readStartOfRegularFile(write("f", c.bytes).string(), c.cap, &bytes, &cut),
                  ReadResult::Read);
        EXPECT_EQ(bytes, c.start);
        EXPECT_EQ(cut, c.cut);
    }
    std::string bytes;
    bool cut = true;
    EXPECT_EQ(posix_io::readStartOfRegularFile(at("pipe").string(), 4, &bytes, &cut), ReadResult::NotRegularFile);
    EXPECT_EQ(posix_io::readStartOfRegularFile(at("missing").string(), 4, &bytes, &cut), ReadResult::CannotOpen);
}

TEST_F(PosixFiles, ProgramPathsUseEitherSeparator)
{
    // Takes the wide-string overload, with each '/' turned round, so "/a/f" is passed as "\a\f"
    // and must still reach the file just written.
    std::u16string path = write("f", "text").u16string();
    for (char16_t& c : path) {
        if (c == u'/')
            c = u'\\';
    }
    std::string bytes;

    EXPECT_EQ(posix_io::readRegularFile(std::u16string_view(path), 100, &bytes), ReadResult::Read);
    EXPECT_EQ(bytes, "text");
}

TEST(PosixPaths, FolderOfAPath)
{
    struct Case {
        const char* path;
        const char* folder;
    };
    // A bare name gives "." and a name in the root gives "/", so the folder is not an empty string
    // in either case.
    const Case cases[] = {
        {"name", "."}, {"/name", "/"}, {"a/b/name", "a/b"}, {"/a/name", "/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(posix_io::folderOf(c.path), c.folder) << c.path;
}

bool isOpenDescriptor(int descriptor)
{
    // F_GETFD only looks up the number and fails once it is closed. The number may be reused by a
    // later open, so the tests open nothing between the expected close and this check.
    return fcntl(descriptor, F_GETFD) != -1;
}

TEST(PosixFileDescriptor, ClosesOnceWhereverItIsMoved)
{
    int descriptor = -1;
    {
        // The inner scope destroys all three objects before the last check. By then only the third
        // still owns the descriptor.
        posix_io::FileDescriptor first(open("/dev/null", O_RDONLY | O_CLOEXEC));
        descriptor = first.get();
        ASSERT_TRUE(first.isOpen());
        posix_io::FileDescriptor second(std::move(first));
        EXPECT_FALSE(first.isOpen());
        EXPECT_EQ(second.get(), descriptor);
        posix_io::FileDescriptor third;
        third = std::move(second);
        EXPECT_TRUE(isOpenDescriptor(descriptor));
    }
    EXPECT_FALSE(isOpenDescriptor(descriptor));
}

TEST(PosixFileDescriptor, MovingOverAnOpenOneClosesIt)
{
    posix_io::FileDescriptor kept(open("/dev/null", O_RDONLY | O_CLOEXEC));
    posix_io::FileDescriptor replaced(open("/dev/null", O_RDONLY | O_CLOEXEC));
    // Taken before the move, because afterwards replaced.get() gives the number that came from
    // kept.
    const int old = replaced.get();

    replaced = std::move(kept);

    EXPECT_FALSE(isOpenDescriptor(old));
    EXPECT_TRUE(isOpenDescriptor(replaced.get()));
}

TEST(PosixMemoryFile, ReadsBackByItsPath)
{
    // The length is given because the text has a zero byte inside: built from the literal alone,
    // the string would stop after 27 bytes and lose the last four.
    const std::string text("[Init]\ninit.mode = browser\n\0end", 31);
    const posix_io::FileDescriptor memory = posix_io::memoryFileHolding(text);
    ASSERT_TRUE(memory.isOpen());
    std::string bytes;

    EXPECT_EQ(posix_io::readRegularFile(posix_io::pathOf(memory), text.size(), &bytes), ReadResult::Read);
    EXPECT_EQ(bytes, text);
}

}  // namespace
