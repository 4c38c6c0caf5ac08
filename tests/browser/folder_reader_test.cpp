// The fill's reader on real folders: it hands every folder over once, depth
// first in collation order, however little it may run ahead, and it stops
// at once when it goes, also while it waits for room.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "browser/folder_reader.h"
#include "browser/note_names.h"
#include "platform/platform.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// A folder as handed over: "subfolders | notes".
std::string described(const FolderEntries& entries)
{
    std::string text;
    for (const std::u16string& name : entries.subfolders)
        text += Utf16ToUtf8(name) + " ";
    text += "|";
    for (const std::u16string& name : entries.notes)
        text += " " + Utf16ToUtf8(name);
    return text;
}

// The threads of the process, by id.
std::set<std::string> threadsNow()
{
    std::set<std::string> threads;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/task"))
        threads.insert(entry.path().filename().string());
    return threads;
}

// Waits until none of `threads` is left that was not there `before`;
// answers whether that happened within a few seconds.
bool onlyThreadsOf(const std::set<std::string>& before)
{
    for (int attempt = 0; attempt < 5000; ++attempt) {
        if (std::ranges::includes(before, threadsNow()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// root: A/, b/ (y/ (z/ (deep.pk)), n.txt), c/, m.txt, o.doc. The collation
// puts "A" among the small letters, before "b".
class ReaderTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"b/y/z", "A", "c"})
            fs::create_directories(root / folder);
        for (const char* file : {"b/n.txt", "m.txt", "o.doc", "b/y/z/deep.pk"})
            std::ofstream(root / file) << "text";
    }

    std::u16string rootPath() const { return Utf8ToUtf16(root.path().string()); }

    TempFolder root{"pagelark-reader"};
};

const Names kWithNotes = {
    "A b c | m.txt",  // the root
    "|",              // A
    "y | n.txt",      // b
    "z |",            // b/y
    "| deep.pk",      // b/y/z
    "|",              // c
};

struct BoundCase {
    const char* name;
    ReadAhead bound;
};

class ReaderBound : public ReaderTree, public ::testing::WithParamInterface<BoundCase> {};

}  // namespace

// The loop takes the folders slowly, so the reader keeps meeting its bound.
TEST_P(ReaderBound, HandsEveryFolderOverDepthFirstInCollationOrder)
{
    FolderReader reader({rootPath()}, true, GetParam().bound);
    Names handed;
    for (std::size_t i = 0; i < kWithNotes.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        handed.push_back(described(reader.nextWaited()));
    }
    EXPECT_EQ(handed, kWithNotes);
    EXPECT_FALSE(reader.next(std::chrono::milliseconds(20))) << "a folder was handed over twice";
}

INSTANTIATE_TEST_SUITE_P(Bounds, ReaderBound,
                         ::testing::Values(BoundCase{"OneFolder", {1, std::size_t{1} << 20}},
                                           BoundCase{"TwoFolders", {2, std::size_t{1} << 20}},
                                           BoundCase{"OneByte", {4096, 1}}, BoundCase{"Default", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderTree, LeavesNotesOutWhenAskedAndStartsFromEveryFolderGiven)
{
    const std::u16string path = rootPath();
    FolderReader reader({joinedPath(path, u"c"), joinedPath(path, u"b")}, false);
    Names handed;
    for (int i = 0; i < 4; ++i)
        handed.push_back(described(reader.nextWaited()));
    EXPECT_EQ(handed, (Names{"y |", "z |", "|", "|"}));
}

TEST_F(ReaderTree, AFolderThatCannotBeReadIsHandedOverEmpty)
{
    FolderReader reader({joinedPath(rootPath(), u"gone")}, true);
    EXPECT_EQ(described(reader.nextWaited()), "|");
}

// The reader has met its bound and waits for the loop to take something;
// the loop goes without taking it.
TEST_F(ReaderTree, GoingStopsTheReaderWhileItWaitsForRoom)
{
    const std::set<std::string> before = threadsNow();
    {
        FolderReader reader({rootPath()}, true, {1, std::size_t{1} << 20});
        EXPECT_EQ(described(reader.nextWaited()), kWithNotes[0]);
        EXPECT_GT(threadsNow().size(), before.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(onlyThreadsOf(before));
}
