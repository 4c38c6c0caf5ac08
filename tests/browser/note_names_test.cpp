// The name rules shared by the browser's panes and the editor: which names
// are notes, what a typed name becomes, and the free names counted up.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "browser/note_names.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;

namespace {

// One row feeds both checks, so a name that already is a note must come back from asNoteName
// unchanged.
struct NameCase {
    std::u16string name;
    bool isNote;
    std::u16string asNote;
};

}  // namespace

TEST(NoteNames, NotesEndInTxtOrPkExactly)
{
    // Endings are matched to the letter: "x.TXT" and "a.txt " with its trailing space are no notes
    // and get a second ending. A bare ".txt" counts as a note, and an empty name becomes one.
    const NameCase cases[] = {
        {u"a.txt", true, u"a.txt"},
        {u"b.pk", true, u"b.pk"},
        {u".txt", true, u".txt"},
        {u".pk", true, u".pk"},
        {u"Meeting", false, u"Meeting.txt"},
        {u"x.TXT", false, u"x.TXT.txt"},
        {u"a.doc", false, u"a.doc.txt"},
        {u"txt", false, u"txt.txt"},
        {u"pk", false, u"pk.txt"},
        {u"a.txt ", false, u"a.txt .txt"},
        {u"", false, u".txt"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(isNoteFile(c.name), c.isNote) << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(asNoteName(c.name), c.asNote);
    }
}

TEST(NoteNames, UniqueNamesSkipEveryTakenNameLinksIncluded)
{
    ProgramRun program("");
    program.writeFile("notes/Welcome.txt", "w");
    program.writeFile("notes/Welcome (1).txt", "w");
    // The link's target does not exist, so a check that follows links would call this name free.
    // The folder below takes a name just as a file would, which leaves (4) as the first free
    // number.
    fs::create_symlink("missing-target", program.folder() / "notes/Welcome (2).txt");
    fs::create_directory(program.folder() / "notes/Welcome (3).txt");
    EXPECT_EQ(uniqueNoteName(u"notes\\", u"Welcome"), u"Welcome (4).txt");
    EXPECT_EQ(uniqueNoteName(u"notes", u"Other"), u"Other.txt");
}

TEST(NoteNames, DefaultNamesCountFromTheBareStem)
{
    // Count 0 leaves the number out; any other count goes between the stem and the ending.
    EXPECT_EQ(defaultName(u"새 파일", 0, u".txt"), u"새 파일.txt");
    EXPECT_EQ(defaultName(u"새 파일", 12, u".txt"), u"새 파일 (12).txt");
    EXPECT_EQ(defaultName(u"새 폴더", 1, u""), u"새 폴더 (1)");
}
