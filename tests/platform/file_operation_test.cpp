// Deleting with the shell's file operation, on real files in a fresh folder:
// whole trees, links removed as links, a folder swapped for a link by
// another process while the delete runs, and a delete that stops part-way.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_operation.h"
#include "platform/files.h"
#include "platform/wstring.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

class FileOperation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    fs::path path(const std::string& relative) const { return fs::path(folder_.path().toStdString()) / relative; }

    void writeFile(const std::string& relative, const std::string& content) const
    {
        fs::create_directories(path(relative).parent_path());
        std::ofstream(path(relative), std::ios::binary) << content;
    }

    std::string content(const std::string& relative) const
    {
        std::ifstream file(path(relative), std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The program's form of the paths: backslashes, a NUL after each and
    // one more at the end.
    std::u16string names(const std::vector<std::string>& relatives) const
    {
        std::u16string list;
        for (const std::string& relative : relatives) {
            list += Utf8ToUtf16(folder_.path().toStdString()) + u"\\" + Utf8ToUtf16(relative) + u'\0';
        }
        return list;
    }

    int deleteNames(const std::vector<std::string>& relatives) const
    {
        const std::u16string from = names(relatives);
        SHFILEOPSTRUCTW operation;
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.c_str();
        operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
        return SHFileOperationW(&operation);
    }

    std::vector<std::string> entriesBelow(const std::string& relative) const
    {
        std::vector<std::string> entries;
        const fs::path top = path(relative);
        for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it)
            entries.push_back((it->is_symlink() ? "link " : it->is_directory() ? "folder " : "file ") +
                              it->path().lexically_relative(top).string());
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    QTemporaryDir folder_;
};

}  // namespace

TEST_F(FileOperation, DeletesFilesAndFoldersWithEverythingBelowThem)
{
    writeFile("notes/a/b/c/deep.txt", "d");
    writeFile("notes/a/n.txt", "n");
    writeFile("notes/a/empty/.hidden", "h");
    writeFile("notes/single.txt", "s");
    writeFile("notes/keep.txt", "k");
    EXPECT_EQ(deleteNames({"notes\\a\\", "notes\\\\single.txt"}), 0);
    EXPECT_EQ(entriesBelow("notes"), (std::vector<std::string>{"file keep.txt"}));
}

TEST_F(FileOperation, LinksGoAsLinksAndWhatTheyLeadToStays)
{
    writeFile("outside/keep.txt", "keep");
    writeFile("notes/a/n.txt", "n");
    fs::create_directory_symlink(path("outside"), path("notes/a/folder-link"));
    fs::create_symlink(path("outside/keep.txt"), path("notes/a/file-link"));
    fs::create_directory_symlink(path("outside"), path("notes/top-link"));
    EXPECT_EQ(deleteNames({"notes\\a", "notes\\top-link"}), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("notes/a"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("notes/top-link"))));
    EXPECT_EQ(content("outside/keep.txt"), "keep");
}

TEST_F(FileOperation, ANameThatIsNotThereFailsAndTheOthersAreStillDeleted)
{
    writeFile("notes/b.txt", "b");
    EXPECT_EQ(deleteNames({"notes\\missing", "notes\\b.txt"}), static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(fs::exists(path("notes/b.txt")));
    EXPECT_EQ(deleteNames({"missing-folder\\x"}), static_cast<int>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileOperation, OnlyDeletingIsOffered)
{
    writeFile("notes/b.txt", "b");
    const std::u16string from = names({"notes\\b.txt"});
    SHFILEOPSTRUCTW operation;
    operation.wFunc = 0x0001;  // a move
    operation.pFrom = from.c_str();
    EXPECT_NE(SHFileOperationW(&operation), 0);
    EXPECT_NE(SHFileOperationW(nullptr), 0);
    EXPECT_EQ(content("notes/b.txt"), "b");
}

// A name with a backslash is left where it is, as no path could name it;
// everything else goes, and the folders that hold it stay, so the delete
// reports that it stopped part-way. This holds for every user, root too.
TEST_F(FileOperation, ADeleteThatStopsPartWaySaysSoAndRemovesTheRest)
{
    writeFile("notes/a/b/stuck\\name", "stays");
    writeFile("notes/a/b/gone.txt", "g");
    writeFile("notes/a/c/gone.txt", "g");
    writeFile("notes/a/gone.txt", "g");
    EXPECT_EQ(deleteNames({"notes\\a"}), static_cast<int>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(entriesBelow("notes"), (std::vector<std::string>{"file a/b/stuck\\name", "folder a", "folder a/b"}));
}

// Another process moves each folder out and leaves a link to a folder
// outside in its place while the delete runs. The delete removes the links
// as links; the folder outside keeps every file.
TEST_F(FileOperation, AFolderSwappedForALinkDuringTheDeleteNeverLeadsOutside)
{
    constexpr int kFolders = 64;
    constexpr int kFilesPerFolder = 30;
    constexpr int kOutsideFiles = 20;
    for (int i = 0; i < kOutsideFiles; ++i)
        writeFile("outside/" + std::to_string(i) + ".txt", "keep");
    std::vector<std::string> folders;
    for (int i = 0; i < kFolders; ++i) {
        folders.push_back("notes/s" + std::to_string(i));
        for (int f = 0; f < kFilesPerFolder; ++f)
            writeFile(folders.back() + "/" + std::to_string(f) + ".txt", "x");
    }
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    ChildProcess swapper([&] {
        char go = 0;
        close(start[1]);
        if (read(start[0], &go, 1) != 1)
            return 2;
        for (int i = kFolders - 1; i >= 0; --i) {
            const std::string folder = path(folders[static_cast<std::size_t>(i)]).string();
            const std::string moved = path("moved" + std::to_string(i)).string();
            if (rename(folder.c_str(), moved.c_str()) == 0)
                symlink(path("outside").c_str(), folder.c_str());
        }
        return 0;
    });
    ASSERT_TRUE(swapper.started());
    close(start[0]);
    ASSERT_EQ(write(start[1], "g", 1), 1);
    close(start[1]);
    deleteNames({"notes"});
    const ChildOutcome swapped = swapper.finish();
    ASSERT_TRUE(swapped.exitedWith(0)) << swapped.describe();
    std::vector<std::string> expected;
    for (int i = 0; i < kOutsideFiles; ++i)
        expected.push_back("file " + std::to_string(i) + ".txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entriesBelow("outside"), expected);
    for (int i = 0; i < kOutsideFiles; ++i)
        EXPECT_EQ(content("outside/" + std::to_string(i) + ".txt"), "keep");
    // What stands in the root now is at most links left by the swapper.
    if (fs::exists(path("notes"))) {
        for (const fs::directory_entry& entry : fs::directory_iterator(path("notes")))
            EXPECT_TRUE(entry.is_symlink()) << entry.path();
    }
}
