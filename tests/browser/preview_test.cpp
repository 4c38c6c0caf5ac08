// The browser's preview never shows what is not on disk: back from the
// editor it shows the note as saved, a new note saved there, and nothing
// once its note is deleted.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/modes.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"
#include "tests/browser/browser_fixture.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;
using namespace platform::testing;
using Lines = std::vector<std::string>;

namespace {

// Opens the listed note in the editor and types at the start of its text.
void editListedNote(const std::u16string& name, const std::u16string& typed)
{
    doubleTapListItem(name);
    chooseCommand(IDM_EDITOR_SMART);
    typeText(typed);
    // Lets the typed text reach the editor before the caller sends Save or Close.
    runUntilIdle();
}

// The program starts in the editor with no note opened from the list. The "all" layout makes the
// preview visible on return, and filename.syncfirstline lets the note take its name from its first
// line.
const std::string kEditorStart =
    "[Directory]\ndirectory.defaultfile = notes\n"
    "[Init]\ninit.mode = editor\n"
    "[BrowserMode]\nbrowser.mode = all\n"
    "[BrowserSize]\nbrowser.verRatio = 40\nbrowser.horRatio = 50\n"
    "[Filename]\nfilename.syncfirstline = 1\n";

}  // namespace

TEST(Preview, AfterSaveThenCloseShowsTheSavedText)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a.txt", "old text");
    std::string before;
    program.run({
        [] { tapListItem(u"a.txt"); },
        [&] {
            // Read before the edit, to show that the preview did hold the old text and had to
            // change.
            before = previewText();
            editListedNote(u"a.txt", u"new ");
            chooseCommand(IDM_EDITOR_SAVE);
            chooseCommand(IDM_EDITOR_CLOSE);
        },
        [] {
            EXPECT_EQ(currentMode, &browserMode);
            EXPECT_EQ(previewText(), "new old text");
        },
    });
    EXPECT_EQ(before, "old text");
    EXPECT_EQ(fileContent(program.folder() / "notes/a.txt"), "new old text");
}

TEST(Preview, AfterCloseWithoutSavingShowsTheFileAsItIs)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a.txt", "old text");
    program.run({
        [] { tapListItem(u"a.txt"); },
        [] {
            editListedNote(u"a.txt", u"lost ");
            // The answer must be waiting before Close is chosen, because the question about
            // unsaved text comes up while that command runs.
            queueAnswer(IDNO);
            chooseCommand(IDM_EDITOR_CLOSE);
        },
        [] {
            EXPECT_EQ(currentMode, &browserMode);
            // "lost old text" here would mean that the preview had kept the editor's text instead
            // of the file's.
            EXPECT_EQ(previewText(), "old text");
        },
    });
    EXPECT_EQ(fileContent(program.folder() / "notes/a.txt"), "old text");
}

TEST(Preview, AfterSaveCloseOfANewNoteShowsThatNote)
{
    ProgramRun program(kEditorStart);
    // No note is written beforehand, so the folder has to be made here.
    fs::create_directories(program.folder() / "notes");
    program.run({
        [] {
            ASSERT_EQ(currentMode, &editorMode);
            SetWindowTextW(editorMode.editWindow, u"Shopping");
            chooseCommand(IDM_EDITOR_SAVE_CLOSE);
        },
        [] {
            EXPECT_EQ(currentMode, &browserMode);
            EXPECT_EQ(previewText(), "Shopping");
            // The program holds the path relative and with a backslash, while the check on disk
            // below uses a slash.
            EXPECT_EQ(browserMode.filePath, u"notes\\Shopping.txt");
        },
    });
    EXPECT_EQ(fileContent(program.folder() / "notes/Shopping.txt"), "Shopping");
}

// The tree's note and the folder that holds the list's note, deleted: the
// preview empties either way.
TEST(Preview, EmptiesWhenItsNoteGoesWithItsFolder)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a/n.txt", "n");
    program.writeFile("notes/b/m.txt", "m");
    program.run({
        [] { tapTreeItem(u"ROOT/a"); },
        [] { tapListItem(u"n.txt"); },
        [] {
            // Makes sure that there was something to empty; otherwise the checks in the next step
            // would prove nothing.
            EXPECT_EQ(previewText(), "n");
            // With the focus in the tree, the deletion takes folder a, and n.txt goes only as part
            // of it.
            browserMode.tree.focus();
            deleteAnswering(IDOK);
        },
        [] {
            EXPECT_EQ(previewText(), "");
            // The path must be cleared along with the text, so that the browser no longer names a
            // note that is gone.
            EXPECT_EQ(browserMode.filePath, u"");
        },
    });
    // Folder b and its note stay, and the empty preview above shows that m.txt was not put in the
    // deleted note's place.
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (Lines{"folder \"b\"", "file \"b/m.txt\""}));
}
