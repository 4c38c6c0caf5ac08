// The notes in memory while they are being read: the progress they report,
// and the program's own changes made meanwhile, which a read planned
// earlier never undoes. And the notes as kept: names that share their
// start, names beyond ASCII, a folder too large to share a chunk, and
// enough rewrites that the notes move into new chunks.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/note_index.h"
#include "platform/testing.h"

namespace fs = std::filesystem;
using namespace platform::testing;

namespace {

void write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::u16string> namesFound(NoteIndex& index, std::u16string_view query)
{
    std::vector<std::u16string> names;
    for (NoteIndex::NoteId note : index.find(query).notes)
        names.push_back(index.nameOf(note));
    return names;
}

std::vector<std::u16string> pathsFound(NoteIndex& index, std::u16string_view query)
{
    std::vector<std::u16string> paths;
    for (NoteIndex::NoteId note : index.find(query).notes)
        paths.push_back(index.relativePathOf(note, u'/'));
    return paths;
}

void readAll(NoteIndex& index, const std::u16string& root)
{
    index.startReading(root.c_str());
    while (workItemsPending() > 0)
        runUntilIdle();
}

}  // namespace

TEST(NoteIndex, ReportsItsProgressAndKeepsTheChangesMadeWhileReading)
{
    const fs::path root = fs::path(std::getenv("TMPDIR")) / "index-root";
    constexpr int kNotes = 3000;
    for (int i = 0; i < kNotes; ++i)
        write(root / ("f" + std::to_string(i % 30)) / ("n" + std::to_string(i) + ".txt"), "common");
    write(root / "x.txt", "old words");
    write(root / "y.txt", "doomed words");
    const std::u16string rootText = Utf8ToUtf16(root.string());

    NoteIndex index;
    std::vector<NoteIndex::Progress> seen;
    index.setChangeHandler([&] { seen.push_back(index.progress()); });
    index.startReading(rootText.c_str());
    EXPECT_TRUE(index.progress().reading);
    EXPECT_EQ(index.progress().read, 0u);

    write(root / "x.txt", "new words");
    index.noteWritten(rootText + u"\\x.txt");
    fs::remove(root / "y.txt");
    index.pathRemoved(rootText + u"\\y.txt");
    while (workItemsPending() > 0)
        runUntilIdle();

    const NoteIndex::Progress done = index.progress();
    EXPECT_FALSE(done.reading);
    // The walk may have met y.txt before it went.
    EXPECT_GE(done.found, static_cast<std::size_t>(kNotes + 1));
    EXPECT_LE(done.found, static_cast<std::size_t>(kNotes + 2));
    EXPECT_EQ(done.read, done.found);
    EXPECT_EQ(namesFound(index, u"new"), std::vector<std::u16string>{u"x.txt"});
    EXPECT_TRUE(namesFound(index, u"old").empty());
    EXPECT_TRUE(namesFound(index, u"doomed").empty());
    EXPECT_EQ(index.find(u"common").notes.size(), static_cast<std::size_t>(kNotes));

    ASSERT_GT(seen.size(), 2u);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i].read, seen[i - 1].read);
    EXPECT_TRUE(seen.front().reading);
    EXPECT_FALSE(seen.back().reading);
    fs::remove_all(root);
}

TEST(NoteIndex, KeepsEveryNoteRightThroughManyRewrites)
{
    const fs::path root = fs::path(std::getenv("TMPDIR")) / "kept-root";
    std::vector<std::u16string> names = {u"note.txt", u"note 1.txt",  u"note 10.txt", u"note 2.txt",
                                         u"Nötiz.txt", u"ÄRGER.txt", u"note.pk"};
    for (std::size_t i = 0; i < names.size(); ++i)
        write(root / "a" / fs::path(names[i]), "of item " + std::to_string(i));
    std::string big;
    for (int line = 0; line < 4000; ++line)
        big += "line " + std::to_string(line) + (line == 1500 ? " needle" : "") + " of the large note\r\n";
    write(root / "a" / "big.txt", big);
    const std::string filler(1000, 'f');
    for (int n = 0; n < 10; ++n)
        write(root / "b" / "c" / ("n" + std::to_string(n) + ".txt"), "filler " + filler);
    const std::u16string rootText = Utf8ToUtf16(root.string());
    NoteIndex index;
    readAll(index, rootText);

    // Each save rewrites the folder's notes; the large one keeps a chunk of its own.
    constexpr int kSaves = 400;
    for (int save = 0; save < kSaves; ++save) {
        write(root / "b" / "c" / "n0.txt", "version " + std::to_string(save) + " " + filler);
        index.noteWritten(rootText + u"\\b\\c\\n0.txt");
        if (save % 100 == 0) {
            write(root / "a" / "big.txt", big + "saved " + std::to_string(save));
            index.noteWritten(rootText + u"\\a\\big.txt");
        }
    }

    names.push_back(u"big.txt");
    std::sort(names.begin(), names.end(), [](const std::u16string& x, const std::u16string& y) {
        return lstrcmpW(x.c_str(), y.c_str()) < 0;
    });
    std::vector<std::u16string> inA;
    for (const std::u16string& name : names)
        inA.push_back(u"a/" + name);
    EXPECT_EQ(pathsFound(index, u"of"), inA);
    EXPECT_EQ(pathsFound(index, u"ärger"), std::vector<std::u16string>{u"a/ÄRGER.txt"});
    EXPECT_EQ(pathsFound(index, u"NÖTIZ"), std::vector<std::u16string>{u"a/Nötiz.txt"});
    EXPECT_EQ(pathsFound(index, u"note 1"), (std::vector<std::u16string>{u"a/note 1.txt", u"a/note 10.txt"}));
    EXPECT_EQ(pathsFound(index, u"note.pk"), std::vector<std::u16string>{u"a/note.pk"});
    EXPECT_TRUE(pathsFound(index, u"txt").empty()) << "a note's name is matched without its \".txt\"";
    EXPECT_EQ(pathsFound(index, u"version " + Utf8ToUtf16(std::to_string(kSaves - 1))),
              std::vector<std::u16string>{u"b/c/n0.txt"});
    EXPECT_TRUE(pathsFound(index, u"version " + Utf8ToUtf16(std::to_string(kSaves - 2))).empty());
    EXPECT_EQ(pathsFound(index, u"filler").size(), 9u);
    EXPECT_EQ(pathsFound(index, u"saved 300"), std::vector<std::u16string>{u"a/big.txt"});

    const NoteIndex::Found needle = index.find(u"needle");
    ASSERT_EQ(needle.notes.size(), 1u);
    EXPECT_EQ(index.firstLineHolding(needle.notes[0], u"needle"), 1500u);
    EXPECT_EQ(index.fullPathOf(needle.notes[0]), rootText + u"\\a\\big.txt");
    fs::remove_all(root);
}

// A folder renamed after the root was listed, before that listing came
// back to the loop: its notes are found where it went. The reading thread
// lists the root within the pause; the loop does not take the listing
// until the rename has been told.
TEST(NoteIndex, AFolderRenamedBeforeItsParentsListingIsTakenIsReadWhereItWent)
{
    const fs::path root = fs::path(std::getenv("TMPDIR")) / "renamed-early-root";
    write(root / "old" / "inner" / "kept.txt", "moved words");
    const std::u16string rootText = Utf8ToUtf16(root.string());

    NoteIndex index;
    index.startReading(rootText.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    fs::rename(root / "old", root / "new");
    index.pathMoved(rootText + u"\\old", rootText + u"\\new");
    while (workItemsPending() > 0)
        runUntilIdle();

    EXPECT_EQ(pathsFound(index, u"moved"), std::vector<std::u16string>{u"new/inner/kept.txt"});
    fs::remove_all(root);
}

// A folder renamed and another deleted while the notes are read in: the
// notes are found where they went, and nothing of the deleted one.
TEST(NoteIndex, FoldersMovedOrDeletedWhileReading)
{
    const fs::path root = fs::path(std::getenv("TMPDIR")) / "moving-root";
    for (int i = 0; i < 200; ++i)
        write(root / ("f" + std::to_string(i % 20)) / ("n" + std::to_string(i) + ".txt"), "common");
    write(root / "old" / "inner" / "kept.txt", "moved words");
    write(root / "gone" / "lost.txt", "lost words");
    const std::u16string rootText = Utf8ToUtf16(root.string());

    NoteIndex index;
    index.startReading(rootText.c_str());
    fs::rename(root / "old", root / "new");
    index.pathMoved(rootText + u"\\old", rootText + u"\\new");
    fs::remove_all(root / "gone");
    index.pathRemoved(rootText + u"\\gone");
    while (workItemsPending() > 0)
        runUntilIdle();

    EXPECT_EQ(pathsFound(index, u"moved"), std::vector<std::u16string>{u"new/inner/kept.txt"});
    EXPECT_TRUE(pathsFound(index, u"lost").empty());
    EXPECT_EQ(index.find(u"common").notes.size(), 200u);
    EXPECT_EQ(index.progress().read, index.progress().found);
    fs::remove_all(root);
}
