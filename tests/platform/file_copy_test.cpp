// Copying and moving notes and folders on real files in a fresh folder:
// bytes, modes and links kept, nothing overwritten, nothing followed, and a
// failed copy leaving the source whole and no half-made copy behind.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/file_copy.h"
#include "platform/files.h"
#include "platform/wstring.h"

namespace {

namespace fs = std::filesystem;

// Every entry below a folder, by relative path: a file's mode and bytes, a
// link's text (never followed), a folder's mode.
using Tree = std::map<std::string, std::string>;

std::string modeOf(const fs::path& path)
{
    struct stat status {};
    lstat(path.c_str(), &status);
    std::ostringstream mode;
    mode << std::oct << (status.st_mode & 07777);
    return mode.str();
}

std::string bytesOf(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

Tree treeBelow(const fs::path& root)
{
    Tree tree;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
        const std::string relative = entry->path().lexically_relative(root).string();
        const fs::file_status status = entry->symlink_status();
        if (fs::is_symlink(status))
            tree[relative] = "link " + fs::read_symlink(entry->path()).string();
        else if (fs::is_directory(status))
            tree[relative] = "folder " + modeOf(entry->path());
        else
            tree[relative] = "file " + modeOf(entry->path()) + " " + bytesOf(entry->path());
    }
    return tree;
}

class FileCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string folder = (fs::temp_directory_path() / "pagelark-copy-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        root_ = folder;
    }

    void TearDown() override { fs::remove_all(root_); }

    fs::path at(const std::string& relative) const { return root_ / relative; }
    // The program's form of a path below the folder: backslashes.
    std::u16string wide(const std::string& relative) const
    {
        std::u16string path = Utf8ToUtf16(root_.string() + "/" + relative);
        std::replace(path.begin(), path.end(), u'/', u'\\');
        return path;
    }

    void writeFile(const std::string& relative, const std::string& content, fs::perms mode = fs::perms(0644)) const
    {
        fs::create_directories(at(relative).parent_path());
        std::ofstream(at(relative), std::ios::binary) << content;
        fs::permissions(at(relative), mode);
    }

    // A folder with a bit of everything: notes of several modes, a binary
    // file, a subfolder, links to a note, to nowhere and to the folder above.
    void writeSampleFolder(const std::string& relative) const
    {
        writeFile(relative + "/a.txt", "첫 줄\r\nsecond\n");
        writeFile(relative + "/ro.txt", "read only", fs::perms(0444));
        writeFile(relative + "/run.sh", "#!/bin/sh\n", fs::perms(0755));
        writeFile(relative + "/sub/bin.pk", std::string("\0\x01\xFF\xFE zero", 10));
        fs::create_directories(at(relative + "/empty"));
        fs::permissions(at(relative + "/sub"), fs::perms(0750));
        fs::create_symlink("a.txt", at(relative + "/link.txt"));
        fs::create_symlink("/nowhere/at/all", at(relative + "/dangling"));
        fs::create_symlink("..", at(relative + "/sub/up"));
    }

    fs::path root_;
};

TEST_F(FileCopyTest, ANoteIsCopiedByteForByteWithItsMode)
{
    const std::string bytes = std::string("\xEF\xBB\xBF= 제목 =\r\n", 15) + std::string(200000, 'x');
    writeFile("a.txt", bytes, fs::perms(0640));
    ASSERT_TRUE(CopyFileW(wide("a.txt").c_str(), wide("b.txt").c_str(), TRUE));
    EXPECT_EQ(bytesOf(at("b.txt")), bytes);
    EXPECT_EQ(modeOf(at("b.txt")), "640");
    EXPECT_EQ(bytesOf(at("a.txt")), bytes);
}

TEST_F(FileCopyTest, AFolderIsCopiedWholeWithItsLinksAsLinks)
{
    writeSampleFolder("from/f");
    fs::create_directories(at("to"));
    ASSERT_TRUE(CopyFileW(wide("from/f").c_str(), wide("to/g").c_str(), TRUE)) << GetLastError();
    EXPECT_EQ(treeBelow(at("to/g")), treeBelow(at("from/f")));
    EXPECT_EQ(modeOf(at("to/g/sub")), "750");
}

TEST_F(FileCopyTest, ALinkIsCopiedAsALinkNeverFollowed)
{
    writeFile("target/secret.txt", "not to be copied");
    fs::create_symlink(at("target"), at("folder-link"));
    fs::create_symlink(at("target/secret.txt"), at("note-link.txt"));
    ASSERT_TRUE(CopyFileW(wide("folder-link").c_str(), wide("copied-folder-link").c_str(), TRUE));
    ASSERT_TRUE(CopyFileW(wide("note-link.txt").c_str(), wide("copied-note-link.txt").c_str(), TRUE));
    EXPECT_TRUE(fs::is_symlink(at("copied-folder-link")));
    EXPECT_EQ(fs::read_symlink(at("copied-folder-link")), at("target"));
    EXPECT_TRUE(fs::is_symlink(at("copied-note-link.txt")));
    EXPECT_EQ(fs::read_symlink(at("copied-note-link.txt")), at("target/secret.txt"));
}

// A link that points back up makes a loop for anything that follows links;
// copied as a link it is one entry like any other.
TEST_F(FileCopyTest, ALinkLoopIsCopiedAsTheLinksItHolds)
{
    fs::create_directories(at("loop/inner"));
    fs::create_symlink("..", at("loop/inner/back"));
    fs::create_symlink("self", at("loop/self"));
    ASSERT_TRUE(CopyFileW(wide("loop").c_str(), wide("copy").c_str(), TRUE));
    EXPECT_EQ(treeBelow(at("copy")), treeBelow(at("loop")));
}

TEST_F(FileCopyTest, NamesThatAreNoUtf8AreCopiedAsTheyAre)
{
    const std::string name = "caf\xE9-\xFF.txt";
    writeFile("from/" + name, "latin-1 name");
    ASSERT_TRUE(CopyFileW(wide("from").c_str(), wide("to").c_str(), TRUE));
    EXPECT_EQ(bytesOf(at("to/" + name)), "latin-1 name");
    ASSERT_TRUE(CopyFileW(wide("from/" + name).c_str(), wide("copy-" + name).c_str(), TRUE));
    EXPECT_EQ(bytesOf(at("copy-" + name)), "latin-1 name");
}

// Whatever is at the target, a note, a folder or a link (even a dangling
// one), stays as it was.
TEST_F(FileCopyTest, ATakenNameIsNeverOverwritten)
{
    writeFile("a.txt", "new");
    writeSampleFolder("f");
    writeFile("taken.txt", "old");
    fs::create_directories(at("taken-folder"));
    fs::create_symlink("/nowhere", at("taken-link"));
    const Tree before = treeBelow(root_);
    for (const char* target : {"taken.txt", "taken-folder", "taken-link"}) {
        for (const char* source : {"a.txt", "f"}) {
            EXPECT_FALSE(CopyFileW(wide(source).c_str(), wide(target).c_str(), TRUE)) << source << " " << target;
            EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS) << source << " " << target;
            EXPECT_FALSE(MoveFileExW(wide(source).c_str(), wide(target).c_str(), MOVEFILE_COPY_ALLOWED));
            EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << source << " " << target;
        }
    }
    EXPECT_FALSE(CopyFileW(wide("a.txt").c_str(), wide("b.txt").c_str(), FALSE)) << "the platform never overwrites";
    EXPECT_EQ(treeBelow(root_), before);
}

TEST_F(FileCopyTest, AFolderIsNeverCopiedOrMovedIntoItself)
{
    writeSampleFolder("f");
    const Tree before = treeBelow(root_);
    for (const char* target : {"f/f", "f/sub/f", "f/empty/x"}) {
        EXPECT_FALSE(CopyFileW(wide("f").c_str(), wide(target).c_str(), TRUE)) << target;
        EXPECT_EQ(GetLastError(), DE_DESTSUBTREE) << target;
        EXPECT_FALSE(MoveFileExW(wide("f").c_str(), wide(target).c_str(), MOVEFILE_COPY_ALLOWED)) << target;
        EXPECT_EQ(GetLastError(), DE_DESTSUBTREE) << target;
    }
    // Reached through a link, the target still lies inside.
    fs::create_symlink(at("f/sub"), at("into-sub"));
    EXPECT_FALSE(CopyFileW(wide("f").c_str(), wide("into-sub/f").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), DE_DESTSUBTREE);
    fs::remove(at("into-sub"));
    EXPECT_EQ(treeBelow(root_), before);
}

TEST_F(FileCopyTest, PipesDevicesAndSocketsAreNeitherCopiedNorMoved)
{
    ASSERT_EQ(mkfifo(at("pipe.txt").c_str(), 0644), 0);
    EXPECT_FALSE(CopyFileW(wide("pipe.txt").c_str(), wide("copy.txt").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(MoveFileExW(wide("pipe.txt").c_str(), wide("moved.txt").c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(fs::is_fifo(at("pipe.txt")));
    EXPECT_FALSE(CopyFileW(u"/dev/null", wide("null.txt").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // Inside a folder, it stops the copy, and what was made goes.
    writeFile("f/a.txt", "a");
    ASSERT_EQ(mkfifo(at("f/z-pipe").c_str(), 0644), 0);
    EXPECT_FALSE(CopyFileW(wide("f").c_str(), wide("g").c_str(), TRUE));
    EXPECT_FALSE(fs::exists(fs::symlink_status(at("copy.txt"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(at("null.txt"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(at("g"))));
}

TEST_F(FileCopyTest, AMissingSourceFailsAndMakesNothing)
{
    EXPECT_FALSE(CopyFileW(wide("gone.txt").c_str(), wide("b.txt").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(MoveFileExW(wide("gone.txt").c_str(), wide("b.txt").c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(FileCopyTest, AFolderTooDeepIsRefusedAndNothingIsLeft)
{
    std::string deep = "deep";
    for (int level = 0; level < 500; ++level)
        deep += "/d";
    writeFile(deep + "/n.txt", "bottom");
    fs::create_directories(at("to"));
    EXPECT_FALSE(CopyFileW(wide("deep").c_str(), wide("to/deep").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_TRUE(fs::is_empty(at("to")));
    EXPECT_EQ(bytesOf(at(deep + "/n.txt")), "bottom");
    // A move within the file system is a rename, whatever the depth.
    EXPECT_TRUE(MoveFileExW(wide("deep").c_str(), wide("to/deep").c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(bytesOf(at("to/" + deep + "/n.txt")), "bottom");
}

// The clean-up after a failed copy takes everything the copy made, also the
// names with a backslash that the shell's delete leaves alone.
TEST_F(FileCopyTest, AFailedCopyRemovesEvenTheNamesNoPathCanName)
{
    std::string deep = "deep/a\\b";
    for (int level = 0; level < 300; ++level)
        deep += "/d";
    writeFile(deep + "/n.txt", "bottom");
    writeFile("deep/x\\y.txt", "beside");
    fs::create_directories(at("to"));
    EXPECT_FALSE(CopyFileW(wide("deep").c_str(), wide("to/deep").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_TRUE(fs::is_empty(at("to")));
}

TEST_F(FileCopyTest, AMoveWithinTheFileSystemRenamesIt)
{
    writeSampleFolder("f");
    const Tree before = treeBelow(at("f"));
    struct stat original {};
    lstat(at("f").c_str(), &original);
    fs::create_directories(at("to"));
    ASSERT_TRUE(MoveFileExW(wide("f").c_str(), wide("to/f").c_str(), MOVEFILE_COPY_ALLOWED));
    struct stat moved {};
    lstat(at("to/f").c_str(), &moved);
    EXPECT_EQ(moved.st_ino, original.st_ino) << "a rename, not a copy";
    EXPECT_EQ(treeBelow(at("to/f")), before);
    EXPECT_FALSE(fs::exists(fs::symlink_status(at("f"))));
}

// Another file system, when the machine has one to write to (/dev/shm is
// memory on most): the move copies, then removes the source.
TEST_F(FileCopyTest, AMoveToAnotherFileSystemCopiesThenRemovesTheSource)
{
    struct stat here {};
    struct stat there {};
    std::string other = "/dev/shm/pagelark-copy-XXXXXX";
    if (stat(root_.c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev ||
        mkdtemp(other.data()) == nullptr)
        GTEST_SKIP() << "no second file system to write to";
    writeSampleFolder("f");
    const Tree before = treeBelow(at("f"));
    const std::u16string target = Utf8ToUtf16(other) + u"/f";
    const bool moved = MoveFileExW(wide("f").c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED);
    const Tree after = moved ? treeBelow(other + "/f") : Tree();
    const bool sourceGone = !fs::exists(fs::symlink_status(at("f")));
    fs::remove_all(other);
    ASSERT_TRUE(moved) << GetLastError();
    EXPECT_EQ(after, before);
    EXPECT_TRUE(sourceGone);
    EXPECT_FALSE(MoveFileExW(wide("none").c_str(), target.c_str(), 0));
}

// The disk fills up part-way: in a child process whose file size limit the
// second note does not fit. The copy fails, what it made is gone, and the
// source is as it was.
TEST_F(FileCopyTest, AFailedCopyLeavesTheSourceWholeAndNoHalfCopy)
{
    writeFile("f/a.txt", std::string(1000, 'a'));
    writeFile("f/b.txt", std::string(100000, 'b'));
    writeFile("f/c/d.txt", "d");
    writeFile("big.txt", std::string(100000, 'x'));
    const Tree before = treeBelow(root_);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool folderRefused = !CopyFileW(wide("f").c_str(), wide("g").c_str(), TRUE) &&
                                   GetLastError() == ERROR_DISK_FULL;
        const bool noteRefused = !CopyFileW(wide("big.txt").c_str(), wide("big copy.txt").c_str(), TRUE) &&
                                 GetLastError() == ERROR_DISK_FULL;
        _exit(folderRefused && noteRefused ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the copying process ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the copies did not fail as a full disk";
    EXPECT_EQ(treeBelow(root_), before);
}

}  // namespace
