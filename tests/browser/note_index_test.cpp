// The notes in memory while they are being read: the progress they report,
// and the program's own changes made meanwhile, which a read planned
// earlier never undoes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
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
