// The fill's readers on real folders: they hand every folder over once,
// depth first in collation order, however many they are and however little
// they may run ahead, and they stop at once when they go, also while they
// wait for room or for work.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "browser/folder_reader.h"
#include "browser/note_names.h"
#include "platform/platform.h"
#include "tests/support/process_threads.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// A folder as handed over: "subfolders | notes".
std::string described(const FolderEntries& entries)
{
    std::string text;
    for (std::size_t i = 0; i < entries.subfolderCount(); ++i)
        text += Utf16ToUtf8(entries.subfolder(i)) + " ";
    text += "|";
    for (std::size_t i = 0; i < entries.noteCount(); ++i)
        text += " " + Utf16ToUtf8(entries.note(i));
    return text;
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

namespace {

// root: a/ (three folders), big/ (300 folders of two folders and a note
// each), chain/ (a chain of folders 40 deep, a note at its end), d/, wide/
// (500 empty folders), z.txt. The units the readers cut from it are uneven:
// one subtree holds most of the tree, one is deeper than the bound.
class UnevenTree : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = std::make_unique<TempFolder>("pagelark-uneven");
        const fs::path& at = root->path();
        for (const char* folder : {"a/1", "a/2", "a/3", "d"})
            fs::create_directories(at / folder);
        for (int i = 0; i < 300; ++i) {
            const fs::path folder = at / "big" / ("p" + std::to_string(i));
            fs::create_directories(folder / "x");
            fs::create_directories(folder / "y");
            std::ofstream(folder / "n.txt") << "text";
        }
        fs::path chain = at / "chain";
        for (int level = 0; level < 40; ++level)
            chain /= "c" + std::to_string(level);
        fs::create_directories(chain);
        std::ofstream(chain / "end.txt") << "text";
        for (int i = 0; i < 500; ++i)
            fs::create_directories(at / "wide" / ("w" + std::to_string(i)));
        std::ofstream(at / "z.txt") << "text";
    }

    static void TearDownTestSuite() { root.reset(); }

    static std::u16string rootPath() { return Utf8ToUtf16(root->path().string()); }

    // The folders as the fill at once on one thread lists them.
    static Names listedInOrder(const std::u16string& top)
    {
        Names listed;
        std::vector<std::u16string> pending{top};
        while (!pending.empty()) {
            const std::u16string path = std::move(pending.back());
            pending.pop_back();
            const FolderEntries entries = entriesOf(path, true);
            listed.push_back(described(entries));
            for (std::size_t i = entries.subfolderCount(); i-- > 0;)
                pending.push_back(joinedPath(path, entries.subfolder(i)));
        }
        return listed;
    }

    static std::unique_ptr<TempFolder> root;
};

std::unique_ptr<TempFolder> UnevenTree::root;

struct ReadersCase {
    const char* name;
    ReadAhead bound;
    unsigned readers;
};

class ReadersAndBounds : public UnevenTree, public ::testing::WithParamInterface<ReadersCase> {};

constexpr std::size_t kMiB = std::size_t{1} << 20;

}  // namespace

// The loop stops now and then, so that the readers meet their bound in
// the middle of a unit, the first one or one further on.
TEST_P(ReadersAndBounds, HandTheFoldersOverInTheOrderOfOneReader)
{
    const Names expected = listedInOrder(rootPath());
    ASSERT_GT(expected.size(), 1400u);
    FolderReader reader({rootPath()}, true, GetParam().bound, GetParam().readers);
    Names handed;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i % 97 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        handed.push_back(described(reader.nextWaited()));
    }
    EXPECT_EQ(handed, expected);
    EXPECT_FALSE(reader.next(std::chrono::milliseconds(20))) << "a folder was handed over twice";
}

INSTANTIATE_TEST_SUITE_P(Readers, ReadersAndBounds,
                         ::testing::Values(ReadersCase{"OneReader", {}, 1},
                                           ReadersCase{"TwoReadersOneFolder", {1, kMiB}, 2},
                                           ReadersCase{"ThreeReadersOneFolder", {1, kMiB}, 3},
                                           ReadersCase{"ThreeReadersFourFolders", {4, kMiB}, 3},
                                           ReadersCase{"FourReadersSeventeenFolders", {17, kMiB}, 4},
                                           ReadersCase{"ThreeReadersOneByte", {4096, 1}, 3},
                                           ReadersCase{"EightReadersAKilobyte", {4096, 1024}, 8},
                                           ReadersCase{"ThreeReadersDefault", {}, 3},
                                           ReadersCase{"EightReadersDefault", {}, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// The readers start from every folder given, the first to read last, as
// the fill hands them the root's subfolders.
TEST_F(UnevenTree, SeveralReadersStartFromEveryFolderGiven)
{
    const std::u16string path = rootPath();
    Names expected = listedInOrder(joinedPath(path, u"chain"));
    const Names wide = listedInOrder(joinedPath(path, u"wide"));
    expected.insert(expected.end(), wide.begin(), wide.end());
    FolderReader reader({joinedPath(path, u"wide"), joinedPath(path, u"chain")}, true, {8, kMiB}, 3);
    Names handed;
    for (std::size_t i = 0; i < expected.size(); ++i)
        handed.push_back(described(reader.nextWaited()));
    EXPECT_EQ(handed, expected);
}

struct StopCase {
    const char* name;
    ReadAhead bound;
    unsigned readers;
    std::size_t taken;  // before the loop goes
    int pauseMs;        // after taking them
};

class ReadersStop : public UnevenTree, public ::testing::WithParamInterface<StopCase> {};

// Each reader is in the middle of a listing, or waits for room, or for
// work that another may yet find, when the reader goes: no thread is left.
TEST_P(ReadersStop, GoingLeavesNoThread)
{
    const std::set<std::string> before = threadsNow();
    {
        FolderReader reader({rootPath()}, true, GetParam().bound, GetParam().readers);
        for (std::size_t i = 0; i < GetParam().taken; ++i)
            reader.nextWaited();
        EXPECT_GT(threadsNow().size(), before.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().pauseMs));
    }
    EXPECT_TRUE(onlyThreadsOf(before));
}

INSTANTIATE_TEST_SUITE_P(Stops, ReadersStop,
                         ::testing::Values(StopCase{"AtOnceWhileListing", {}, 4, 0, 0},
                                           StopCase{"EveryReaderWaitsForRoom", {1, kMiB}, 4, 0, 30},
                                           StopCase{"InTheMiddleWaitingForRoom", {8, kMiB}, 3, 700, 30},
                                           StopCase{"InTheMiddleWhileListing", {}, 3, 700, 0},
                                           StopCase{"InTheChain", {2, kMiB}, 3, 920, 20}),
                         [](const auto& info) { return std::string(info.param.name); });
