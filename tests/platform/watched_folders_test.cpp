// The change watch's tables: each folder found by its path and by its
// descriptor, a folder's whole tree dropped with it and nothing beside it,
// room reused after removals, and many folders held at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/watched_folders.h"

namespace {

using platform::WatchedFolders;
using Added = WatchedFolders::Added;

// One expected pair: a path relative to the root, which is the empty string, and the descriptor it
// is watched under.
struct Held {
    std::string folder;
    int watch;
};

// Names that share beginnings with "a", and sort around its tree's "/".
const std::vector<Held> kNeighbours = {
    {"", 1},      {"a", 2},  {"a/b", 3}, {"a/b/c", 4}, {"a/x", 5}, {"a b", 6},
    {"ab", 7},    {"a.", 8}, {"b", 9},   {"b/a", 10},  {"폴더", 11}, {"폴더/노트 모음", 12},
};

// Parents must come before their children in the list, since a folder whose parent is not held is
// refused. A failed ASSERT leaves just this helper, and the calling test goes on.
void addAll(WatchedFolders& tables, const std::vector<Held>& folders)
{
    for (const Held& held : folders)
        ASSERT_EQ(tables.add(held.folder, held.watch), Added::New) << held.folder;
}

// Sorted so that the comparisons do not depend on the order in which the tables list their
// folders.
std::vector<std::string> sortedFolders(const WatchedFolders& tables)
{
    std::vector<std::string> folders = tables.folders();
    std::sort(folders.begin(), folders.end());
    return folders;
}

// Gathers the descriptors handed to the callback and sorts them, so expected lists are written in
// ascending order whatever order the tree is walked in. A descriptor reported twice would show up
// as an extra element.
std::vector<int> removedTree(WatchedFolders& tables, const std::string& folder)
{
    std::vector<int> dropped;
    tables.removeTree(folder, [&](int watch) { dropped.push_back(watch); });
    std::sort(dropped.begin(), dropped.end());
    return dropped;
}

// Checks both directions, as one lookup could still be right after the other had gone wrong.
void expectHeld(const WatchedFolders& tables, const Held& held)
{
    EXPECT_EQ(tables.watchOf(held.folder), held.watch) << held.folder;
    EXPECT_EQ(tables.folderOf(held.watch), held.folder) << held.watch;
}

// Fits only while the descriptor has not been given to another folder, because the lookup by
// descriptor must come back empty as well.
void expectNotHeld(const WatchedFolders& tables, const Held& held)
{
    EXPECT_EQ(tables.watchOf(held.folder), std::nullopt) << held.folder;
    EXPECT_EQ(tables.folderOf(held.watch), std::nullopt) << held.watch;
}

TEST(WatchedFolders, EveryFolderIsFoundByPathAndByDescriptor)
{
    WatchedFolders tables;
    addAll(tables, kNeighbours);
    for (const Held& held : kNeighbours)
        expectHeld(tables, held);
    EXPECT_EQ(tables.size(), kNeighbours.size());
    // Paths are matched exactly: a trailing "/" is not trimmed, a missing child does not fall back
    // to its held parent, and case counts.
    EXPECT_EQ(tables.watchOf("a/"), std::nullopt);
    EXPECT_EQ(tables.watchOf("a/b/c/d"), std::nullopt);
    EXPECT_EQ(tables.watchOf("A"), std::nullopt);
    EXPECT_EQ(tables.folderOf(13), std::nullopt);
    std::vector<std::string> expected;
    for (const Held& held : kNeighbours)
        expected.push_back(held.folder);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedFolders(tables), expected);
}

TEST(WatchedFolders, AnEmptyTableHoldsNothing)
{
    WatchedFolders tables;
    EXPECT_EQ(tables.size(), 0u);
    EXPECT_EQ(tables.watchOf(""), std::nullopt);
    EXPECT_EQ(tables.folderOf(1), std::nullopt);
    EXPECT_TRUE(tables.folders().empty());
    // Removing the root of an empty table must not call the callback at all.
    EXPECT_TRUE(removedTree(tables, "").empty());
}

TEST(WatchedFolders, AddingTellsHowTheFolderStood)
{
    struct Case {
        const char* name;
        std::string folder;
        int watch;
        Added expected;
    };
    // In the "Elsewhere" cases the parent is held, so the descriptor alone decides; in the
    // "ParentUnheld" cases descriptor 20 is free, so the missing parent alone decides.
    const std::vector<Case> cases = {
        {"the same folder and descriptor again", "a/b", 3, Added::Known},
        {"the descriptor of another folder", "a/y", 3, Added::Elsewhere},
        {"the root's descriptor for a folder", "c", 1, Added::Elsewhere},
        {"a folder whose parent is not held", "c/d", 20, Added::ParentUnheld},
        {"below a folder not held, though its grandparent is", "a/y/z", 20, Added::ParentUnheld},
        {"a new folder below one held", "a/b/c/d", 20, Added::New},
        {"a new folder at the top", "c", 20, Added::New},
    };
    for (const Case& test : cases) {
        // Fresh tables for each case, since "c" added by one would otherwise be a held parent for
        // "c/d" in another.
        WatchedFolders tables;
        addAll(tables, kNeighbours);
        EXPECT_EQ(tables.add(test.folder, test.watch), test.expected) << test.name;
        const bool added = test.expected == Added::New;
        EXPECT_EQ(tables.size(), kNeighbours.size() + (added ? 1 : 0)) << test.name;
        if (added)
            expectHeld(tables, {test.folder, test.watch});
        // Whatever the answer was, the folders already held must keep their paths and descriptors.
        for (const Held& held : kNeighbours)
            expectHeld(tables, held);
    }
}

// The path now names another folder than the one first watched there.
TEST(WatchedFolders, AFolderAddedUnderANewDescriptorKeepsItsTree)
{
    WatchedFolders tables;
    addAll(tables, kNeighbours);
    // The path is held already, yet the answer is New because the descriptor differs. The entry is
    // replaced rather than doubled: the size stays at 12 and descriptor 2 no longer leads
    // anywhere.
    EXPECT_EQ(tables.add("a", 40), Added::New);
    EXPECT_EQ(tables.size(), kNeighbours.size());
    expectHeld(tables, {"a", 40});
    EXPECT_EQ(tables.folderOf(2), std::nullopt);
    // The children 3, 4 and 5 were added under the old descriptor and must still hang below "a".
    EXPECT_EQ(removedTree(tables, "a"), (std::vector<int>{3, 4, 5, 40}));
}

TEST(WatchedFolders, RemovingAFolderDropsItsTreeAndNothingBesideIt)
{
    struct Case {
        std::string folder;
        std::vector<int> dropped;
    };
    // Removing "a" must spare "a b", "a." and "ab", which share its first letter but are not below
    // "a/". The last two cases name folders that are not held, so nothing is dropped.
    const std::vector<Case> cases = {
        {"a", {2, 3, 4, 5}},
        {"a/b", {3, 4}},
        {"a/b/c", {4}},
        {"a b", {6}},
        {"b", {9, 10}},
        {"폴더", {11, 12}},
        {"", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"c", {}},
        {"a/", {}},
    };
    for (const Case& test : cases) {
        WatchedFolders tables;
        addAll(tables, kNeighbours);
        EXPECT_EQ(removedTree(tables, test.folder), test.dropped) << test.folder;
        EXPECT_EQ(tables.size(), kNeighbours.size() - test.dropped.size()) << test.folder;
        for (const Held& held : kNeighbours) {
            // Folders missing from the dropped list must be untouched, which catches a removal
            // that reports the right descriptors but damages a neighbour.
            if (std::find(test.dropped.begin(), test.dropped.end(), held.watch) == test.dropped.end())
                expectHeld(tables, held);
            else
                expectNotHeld(tables, held);
        }
    }
}

// Each of the folders in one folder removed, then that folder: the links
// between the remaining ones still reach all of them.
TEST(WatchedFolders, AFolderRemovedFromAmongOthersLeavesTheRestInItsTree)
{
    const std::vector<Held> folders = {{"", 1}, {"p", 2}, {"p/1", 3}, {"p/2", 4}, {"p/3", 5}, {"p/3/x", 6}};
    // Starts after the root and "p", so each round removes one folder from inside "p".
    for (const Held& removed : std::vector<Held>(folders.begin() + 2, folders.end())) {
        WatchedFolders tables;
        addAll(tables, folders);
        removedTree(tables, removed.folder);
        // Descriptor 7 is unused, so the refusal can come only from the parent being gone.
        EXPECT_EQ(tables.add(removed.folder + "/again", 7), Added::ParentUnheld) << removed.folder;
        std::vector<int> rest;
        for (const Held& held : std::vector<Held>(folders.begin() + 1, folders.end())) {
            // The plain prefix is enough for these names: "p/3" also matches its child "p/3/x" and
            // nothing else. Removing "p/3" drops 5 and 6, leaving 2, 3 and 4 for the removal of
            // "p".
            if (!held.folder.starts_with(removed.folder))
                rest.push_back(held.watch);
        }
        EXPECT_EQ(removedTree(tables, "p"), rest) << removed.folder;
        EXPECT_EQ(sortedFolders(tables), std::vector<std::string>{""}) << removed.folder;
    }
}

// What the watch does when a folder is renamed: its old tree goes, and its
// new path is watched afresh.
TEST(WatchedFolders, ARenamedTreeIsFoundUnderItsNewPathOnly)
{
    WatchedFolders tables;
    addAll(tables, kNeighbours);
    EXPECT_EQ(removedTree(tables, "a"), (std::vector<int>{2, 3, 4, 5}));
    // The new tree gets descriptors of its own, so a leftover of the old one cannot pass for it.
    addAll(tables, {{"b/moved", 20}, {"b/moved/b", 21}, {"b/moved/b/c", 22}, {"b/moved/x", 23}});
    for (const Held& held : {Held{"a", 2}, Held{"a/b", 3}, Held{"a/b/c", 4}, Held{"a/x", 5}})
        expectNotHeld(tables, held);
    for (const Held& held : {Held{"b/moved", 20}, Held{"b/moved/b/c", 22}, Held{"a b", 6}, Held{"b/a", 10}})
        expectHeld(tables, held);
    EXPECT_EQ(removedTree(tables, "b"), (std::vector<int>{9, 10, 20, 21, 22, 23}));
    // Twelve folders, less four for "a", plus four moved, less the six just dropped, leaves six.
    EXPECT_EQ(tables.size(), kNeighbours.size() - 6);
}

// As many folders as the smallest indexes take: they share places and
// wrap around the indexes' ends, and each removal leaves the others found.
TEST(WatchedFolders, InFullIndexesEachRemovalLeavesTheOthersFound)
{
    constexpr int kFolders = 50;
    std::vector<Held> folders;
    // Descriptors run from 3 to 346 in steps of 7, so they are distinct and do not meet the root's
    // 1.
    for (int n = 0; n < kFolders; ++n)
        folders.push_back({"folder " + std::to_string(n), 3 + n * 7});
    for (const Held& removed : folders) {
        WatchedFolders tables;
        ASSERT_EQ(tables.add("", 1), Added::New);
        addAll(tables, folders);
        EXPECT_EQ(removedTree(tables, removed.folder), std::vector<int>{removed.watch});
        for (const Held& held : folders) {
            if (held.watch == removed.watch)
                expectNotHeld(tables, held);
            else
                expectHeld(tables, held);
        }
    }
}

// Folders come and go many times over, with long paths, beside others
// that stay: what is held is always what was last added, also once the
// room of the dropped ones is used again.
TEST(WatchedFolders, FoldersAddedAgainAndAgainAfterRemovalsAreAllFound)
{
    WatchedFolders tables;
    ASSERT_EQ(tables.add("", 1), Added::New);
    // Makes each path longer than 300 bytes, so the text of 500 dropped folders takes up real room
    // in every round.
    const std::string longName(300, 'n');
    std::vector<Held> kept{{"", 1}};
    // Counts up through all rounds without reusing a number, so an entry left from an earlier
    // round cannot be mistaken for a new one.
    int watch = 2;
    for (int round = 0; round < 20; ++round) {
        const std::string top = "round " + std::to_string(round);
        ASSERT_EQ(tables.add(top, watch++), Added::New);
        std::vector<Held> below;
        for (int n = 0; n < 500; ++n) {
            below.push_back({top + "/" + longName + std::to_string(n), watch++});
            ASSERT_EQ(tables.add(below.back().folder, below.back().watch), Added::New);
        }
        // Added while the round's tree is still held, so it has to survive that tree's removal and
        // the later rounds that reuse the room.
        kept.push_back({"kept " + std::to_string(round) + longName, watch++});
        ASSERT_EQ(tables.add(kept.back().folder, kept.back().watch), Added::New);
        for (const Held& held : below)
            expectHeld(tables, held);
        // The top folder itself and the 500 below it.
        EXPECT_EQ(removedTree(tables, top).size(), 501u);
        EXPECT_EQ(tables.size(), kept.size());
        for (const Held& held : kept)
            expectHeld(tables, held);
    }
}

// 100,000 folders as a large tree of notes holds them; half the top
// folders removed, the rest still found.
TEST(WatchedFolders, ManyFoldersAreFoundAndRemovedByTree)
{
    WatchedFolders tables;
    ASSERT_EQ(tables.add("", 1), Added::New);
    constexpr int kTops = 100;
    constexpr int kParts = 999;
    // Gives each top folder a block of 1000 descriptors, with part -1 standing for the top itself:
    // top 0 has 2, its parts 3 to 1001, and top 1 starts at 1002. No two folders share a number.
    const auto watchOfPart = [](int top, int part) { return 2 + top * (kParts + 1) + part + 1; };
    const auto topName = [](int top) { return "folder " + std::to_string(top); };
    const auto partName = [&](int top, int part) { return topName(top) + "/part " + std::to_string(part); };
    for (int top = 0; top < kTops; ++top) {
        ASSERT_EQ(tables.add(topName(top), watchOfPart(top, -1)), Added::New);
        for (int part = 0; part < kParts; ++part)
            ASSERT_EQ(tables.add(partName(top, part), watchOfPart(top, part)), Added::New);
    }
    // The root and 100 blocks of 1000 folders.
    EXPECT_EQ(tables.size(), 100001u);
    EXPECT_EQ(tables.folders().size(), 100001u);
    for (int top = 0; top < kTops; top += 2)
        EXPECT_EQ(removedTree(tables, topName(top)).size(), kParts + 1u);
    // Fifty even-numbered tops went with 1000 folders each, leaving 50,000 and the root.
    EXPECT_EQ(tables.size(), 50001u);
    for (int top = 0; top < kTops; ++top) {
        // Samples the top itself and then every 97th part, 96, 193 and so on up to 969, instead of
        // looking up all of them.
        for (int part = -1; part < kParts; part += 97) {
            const Held held{part < 0 ? topName(top) : partName(top, part), watchOfPart(top, part)};
            if (top % 2 == 0)
                expectNotHeld(tables, held);
            else
                expectHeld(tables, held);
        }
    }
}

// Random adds and removals, against a plain ordered map of the same
// folders: the tables agree with it throughout.
TEST(WatchedFolders, RandomChangesAgreeWithAnOrderedMap)
{
    // The fixed seed gives the same sequence of numbers on each run, so a failing step can be
    // repeated.
    std::mt19937 random(16);
    WatchedFolders tables;
    std::map<std::string, int> expected;
    ASSERT_EQ(tables.add("", 1), Added::New);
    expected[""] = 1;
    int nextWatch = 2;
    // Picks a held folder at random. The map always keeps the root, so size() - 1 cannot wrap
    // below zero. The path is returned by value, which lets the caller go on using it after its
    // entry is erased.
    const auto anyHeld = [&] {
        auto it = expected.begin();
        std::advance(it, std::uniform_int_distribution<std::size_t>(0, expected.size() - 1)(random));
        return it->first;
    };
    for (int step = 0; step < 20000; ++step) {
        const std::string parent = anyHeld();
        // About a quarter of the steps try a removal. The root is spared, and such a step adds a
        // folder instead, so there is always a parent to add below.
        if (random() % 4 == 0 && !parent.empty()) {
            std::vector<int> dropped;
            for (auto it = expected.begin(); it != expected.end();) {
                // The "/" matters: removing "1" takes "1/2" along but must leave its neighbour "1
                // x".
                const bool inside = it->first == parent || it->first.starts_with(parent + "/");
                if (inside)
                    dropped.push_back(it->second);
                it = inside ? expected.erase(it) : std::next(it);
            }
            std::sort(dropped.begin(), dropped.end());
            ASSERT_EQ(removedTree(tables, parent), dropped) << parent;
            continue;
        }
        // Twelve possible names below each parent, few enough that paths come up again, both while
        // still held and after removal.
        const std::string name = std::to_string(random() % 6) + (random() % 2 ? " x" : "");
        const std::string folder = parent.empty() ? name : parent + "/" + name;
        // The parent is held and the descriptor is fresh, so the answer is New even for a path
        // already held; the map then overwrites its old descriptor in the same way.
        const Added added = tables.add(folder, nextWatch);
        ASSERT_EQ(added, Added::New) << folder;
        expected[folder] = nextWatch++;
    }
    ASSERT_EQ(tables.size(), expected.size());
    std::vector<std::string> folders;
    for (const auto& [folder, watch] : expected) {
        expectHeld(tables, {folder, watch});
        folders.push_back(folder);
    }
    // The map yields its keys in the same order that std::sort gives strings, so the two lists can
    // be compared directly.
    EXPECT_EQ(sortedFolders(tables), folders);
}

}  // namespace
