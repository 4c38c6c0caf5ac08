// The note list on real folders: what it lists, previewing and opening a
// note by its path, renaming and deleting on disk, new notes and their
// default names, and the note the list acts on.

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

std::u16string editorText()
{
    std::u16string text(16385, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(editorMode.editWindow, text.data(), 16385)));
    return text;
}

}  // namespace

TEST(NoteList, StartsWithTheRootFolderAndListsOnlyNoteFiles)
{
    ProgramRun program(testSettings());
    for (const char* name : {"notes/b.pk", "notes/a.txt", "notes/c.doc", "notes/d.TXT", "notes/e.txt/inner.txt"})
        program.writeFile(name, "x");
    Lines names;
    program.run({[&] { names = listNames(); }});
    EXPECT_EQ(names, (Lines{"a.txt", "b.pk"}));
}

TEST(NoteList, SelectingPreviewsAndActivatingOpensTheNoteByItsPath)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a.txt", "first");
    program.writeFile("notes/b.pk", "= Second =");
    program.run({
        [] { tapListItem(u"b.pk"); },
        [] {
            EXPECT_EQ(browserMode.filePath, u"notes\\\\b.pk");
            EXPECT_EQ(browserMode.list.currentName, u"b.pk");
            EXPECT_EQ(previewText(), "= Second =");
            doubleTapListItem(u"b.pk");
        },
        [] {
            EXPECT_EQ(currentMode, &editorMode);
            EXPECT_EQ(editorMode.filePath, u"notes\\\\b.pk");
            EXPECT_EQ(editorText(), u"= Second =");
        },
    });
}

// A failed rename changes nothing: the current note is still the one
// selected, and Delete and Rename act on it, never on the taken name.
TEST(NoteList, RenameOntoATakenNameFailsAndChangesNothing)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a.txt", "A");
    program.writeFile("notes/b.pk", "B");
    program.run({
        [] { tapListItem(u"a.txt"); },
        [] {
            chooseCommand(IDM_BROWSER_RENAME);
            typeLabel(u"b.pk");
        },
        [] {
            EXPECT_EQ(messageTexts(), (Lines{"Error|Can not change file name"}));
            EXPECT_EQ(listNames(), (Lines{"a.txt", "b.pk"}));
            EXPECT_EQ(browserMode.list.currentName, u"a.txt");
            chooseCommand(IDM_BROWSER_RENAME);
            typeLabel(u"c.pk");
        },
        [] {
            EXPECT_EQ(listNames(), (Lines{"b.pk", "c.pk"}));
            EXPECT_EQ(browserMode.list.currentName, u"c.pk");
            EXPECT_EQ(previewText(), "A");
            chooseCommand(IDM_BROWSER_RENAME);
            typeLabel(u"b.pk");
        },
        [] { deleteAnswering(IDOK); },
    });
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (Lines{"file \"b.pk\""}));
    EXPECT_EQ(fileContent(program.folder() / "notes/b.pk"), "B");
    EXPECT_EQ(messageTexts(), (Lines{"Error|Can not change file name", "Error|Can not change file name",
                                     "확인|정말 삭제하시겠습니까?\nc.pk"}));
}

// New file, named at once with a taken name: the new note stays as it was
// made, and Delete removes it, not the note whose name was typed.
TEST(NoteList, NewFileGivenATakenNameThenDeleteRemovesTheNewNote)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/김치찌개.txt", "K");
    program.run({
        [] {
            chooseCommand(IDM_BROWSER_NEW_FILE);
            typeLabel(u"김치찌개.txt");
        },
        [] {
            EXPECT_EQ(listNames(), (Lines{"김치찌개.txt", "새 파일.txt"}));
            deleteAnswering(IDOK);
        },
    });
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (Lines{"file \"김치찌개.txt\""}));
    EXPECT_EQ(messageTexts(), (Lines{"Error|Can not change file name", "확인|정말 삭제하시겠습니까?\n새 파일.txt"}));
}

// A note keeps a note's name: without ".txt" or ".pk" it gets ".txt"; with
// either it is used as typed. The editor opens on the whole name.
struct RenameCase {
    const char* name;
    std::u16string typed;
    std::string file;
};

void PrintTo(const RenameCase& c, std::ostream* out)
{
    *out << c.name;
}

class RenamedNote : public ::testing::TestWithParam<RenameCase> {};

TEST_P(RenamedNote, KeepsANotesName)
{
    const RenameCase& c = GetParam();
    ProgramRun program(testSettings());
    program.writeFile("notes/a.txt", "A");
    std::u16string editorText;
    program.run({
        [] { tapListItem(u"a.txt"); },
        [&] {
            chooseCommand(IDM_BROWSER_RENAME);
            editorText = labelEditorText();
            typeLabel(c.typed);
        },
        [&] {
            EXPECT_EQ(listNames(), Lines{c.file});
            EXPECT_EQ(utf8(browserMode.list.currentName), c.file);
        },
    });
    EXPECT_EQ(editorText, u"a.txt");
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (Lines{"file \"" + c.file + "\""}));
}

INSTANTIATE_TEST_SUITE_P(NoteList, RenamedNote,
                         ::testing::Values(RenameCase{"NoExtension", u"Meeting", "Meeting.txt"},
                                           RenameCase{"Pk", u"b.pk", "b.pk"}, RenameCase{"Txt", u"c.txt", "c.txt"},
                                           RenameCase{"OtherExtension", u"d.doc", "d.doc.txt"},
                                           RenameCase{"UpperCaseTxt", u"e.TXT", "e.TXT.txt"}),
                         [](const ::testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.name); });

// The preview empties with its note: it never shows what is not on disk.
TEST(NoteList, DeleteRemovesTheCurrentNoteOnceAndEmptiesThePreview)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a.txt", "old text");
    program.writeFile("notes/b.pk", "B");
    program.run({
        [] { tapListItem(u"a.txt"); },
        [] {
            browserMode.list.focus();
            deleteAnswering(IDOK);
        },
        [] {
            EXPECT_EQ(listNames(), (Lines{"b.pk"}));
            EXPECT_EQ(previewText(), "");
            EXPECT_EQ(browserMode.filePath, u"");
            deleteAnswering(IDOK);
        },
        [] { EXPECT_EQ(listNames(), (Lines{"b.pk"})); },
    });
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (Lines{"file \"b.pk\""}));
}

TEST(NoteList, NewFileInLayoutAllTakesTheNextNumberFocusesTheListAndOpensItsLabel)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/새 파일.txt", "taken");
    program.run({
        [] {
            browserMode.tree.focus();
            chooseCommand(IDM_BROWSER_NEW_FILE);
        },
        [&] {
            EXPECT_TRUE(fs::exists(program.folder() / fs::u8path("notes/새 파일 (1).txt")));
            EXPECT_EQ(listNames(), (Lines{"새 파일 (1).txt", "새 파일.txt"}));
            EXPECT_TRUE(labelEditorOpenIn(browserMode.list.window));
            typeLabel(u"plan.txt");
        },
        [] {
            EXPECT_EQ(listNames(), (Lines{"plan.txt", "새 파일.txt"}));
            EXPECT_EQ(GetFocus(), browserMode.list.window);
        },
    });
    EXPECT_EQ(fileContent(program.folder() / fs::u8path("notes/새 파일.txt")), "taken");
    EXPECT_EQ(fileContent(program.folder() / "notes/plan.txt"), "");
}

class NewFileInListLayouts : public ::testing::TestWithParam<std::string> {};

// In the layouts with a list the new note goes into the folder the list
// shows, whether or not the tree is visible.
TEST_P(NewFileInListLayouts, CreatesTheNoteInTheListsFolder)
{
    ProgramRun program(browserSettings(GetParam()));
    program.writeFile("notes/a/old.txt", "old");
    program.run({
        [] { browserMode.tree.selectItem(treeItem(u"ROOT/a")); },
        [] {
            browserMode.list.focus();
            chooseCommand(IDM_BROWSER_NEW_FILE);
        },
        [] {
            EXPECT_EQ(listNames(), (Lines{"old.txt", "새 파일.txt"}));
            typeLabel(u"fresh.txt");
        },
    });
    EXPECT_EQ(entriesBelow(program.folder() / "notes"),
              (Lines{"folder \"a\"", "file \"a/fresh.txt\"", "file \"a/old.txt\""}));
}

INSTANTIATE_TEST_SUITE_P(Layout, NewFileInListLayouts,
                         ::testing::Values("treeFile", "fileOnlyNormal", "fileOnlyDaily", "fileOnlyCategory",
                                           "filePrevNormal", "filePrevDaily", "filePrevCategory"),
                         [](const auto& info) { return info.param; });

TEST(NoteList, NewFileWithoutALayoutCreatesNothing)
{
    ProgramRun program(browserSettings("none"));
    makeFolder(program, "notes");
    LRESULT result = -1;
    program.run({[&] { result = browserMode.onCommand(WM_COMMAND, IDM_BROWSER_NEW_FILE, 0); }});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), Lines{});
}

TEST(NoteList, DefaultNamesGoOnCountingPast999)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/새 파일.txt", "");
    for (int n = 1; n <= 999; ++n)
        program.writeFile("notes/새 파일 (" + std::to_string(n) + ").txt", "");
    program.run({[] {
        browserMode.list.focus();
        chooseCommand(IDM_BROWSER_NEW_FILE);
        pressKey(VK_ESCAPE);
    }});
    EXPECT_TRUE(fs::exists(program.folder() / fs::u8path("notes/새 파일 (1000).txt")));
    EXPECT_EQ(entriesBelow(program.folder() / "notes").size(), 1001u);
}

// The folder has gone since it was listed: the first attempt fails for
// another reason than a taken name and nothing more is tried.
TEST(NoteList, CreationInAFolderThatHasGoneStopsWithAMessage)
{
    ProgramRun program(testSettings());
    makeFolder(program, "notes/a");
    program.run({
        [] { tapTreeItem(u"ROOT/a"); },
        [&] {
            fs::remove(program.folder() / "notes/a");
            browserMode.list.focus();
            chooseCommand(IDM_BROWSER_NEW_FILE);
            browserMode.tree.focus();
            chooseCommand(IDM_BROWSER_NEW_FOLDER);
        },
    });
    EXPECT_EQ(messageTexts(), (Lines{"Error|Can not create file", "Error|Can not create folder"}));
    ASSERT_EQ(shownMessageBoxes().size(), 2u);
    EXPECT_EQ(shownMessageBoxes()[0].type, MB_ICONERROR);
    EXPECT_EQ(shownMessageBoxes()[1].type, MB_ICONERROR);
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), Lines{});
}

class LongNames : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LongNames, AreReadBackWholeForPreviewAndRename)
{
    ProgramRun program(testSettings());
    const std::string name = std::string(GetParam() - 4, 'n') + ".txt";
    program.writeFile("notes/" + name, "long");
    program.run({
        [&] { tapListItem(Utf8ToUtf16(name)); },
        [&] {
            EXPECT_EQ(browserMode.list.currentName, Utf8ToUtf16(name));
            EXPECT_EQ(previewText(), "long");
            chooseCommand(IDM_BROWSER_RENAME);
            typeLabel(u"short.txt");
        },
    });
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (Lines{"file \"short.txt\""}));
}

// 63 characters fit the old item buffers exactly; 200 and 255 do not.
INSTANTIATE_TEST_SUITE_P(Length, LongNames, ::testing::Values(63, 200, 255),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(NoteList, ListsEveryNoteOfALargeFolderInOrder)
{
    ProgramRun program(testSettings());
    Lines expected;
    for (int i = 299; i >= 0; --i) {
        const std::string name = "n" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + ".txt";
        program.writeFile("notes/" + name, "");
    }
    for (int i = 0; i < 300; ++i)
        expected.push_back("n" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + ".txt");
    Lines names;
    program.run({[&] { names = listNames(); }});
    EXPECT_EQ(names, expected);
}

// A note chosen in one folder is no note of another: once the list shows
// another folder, Delete, Rename and activation have nothing to act on.
TEST(NoteList, TheCurrentNoteIsForgottenWhenTheListShowsAnotherFolder)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/x.txt", "root x");
    program.writeFile("notes/a/x.txt", "a x");
    program.run({
        [] { tapListItem(u"x.txt"); },
        [] { tapTreeItem(u"ROOT/a"); },
        [] {
            EXPECT_EQ(browserMode.list.currentName, u"");
            browserMode.list.focus();
            deleteAnswering(IDOK);
            chooseCommand(IDM_BROWSER_RENAME);
            EXPECT_EQ(GetFocus(), browserMode.list.window);
            NMITEMACTIVATE activation;
            activation.hdr = {browserMode.list.window, FileBrowser::kWindowId, LVN_ITEMACTIVATE};
            activation.iItem = 0;
            SendMessageW(browserMode.window, WM_NOTIFY, FileBrowser::kWindowId,
                         reinterpret_cast<LPARAM>(&activation));
            EXPECT_EQ(currentMode, &browserMode);
        },
    });
    EXPECT_EQ(fileContent(program.folder() / "notes/x.txt"), "root x");
    EXPECT_EQ(fileContent(program.folder() / "notes/a/x.txt"), "a x");
}

// In the layouts without a list the list control is there at zero size and
// lists nothing: the folders the tree reports are read only once the list
// is given room, or when an operation looks for one of its items.
class HiddenList : public ::testing::TestWithParam<const char*> {};

TEST_P(HiddenList, ReadsNoNotesUntilItIsShown)
{
    ProgramRun program(browserSettings(GetParam()));
    program.writeFile("notes/a.txt", "root a");
    program.writeFile("notes/f/b.txt", "f b");
    program.writeFile("notes/f/c.pk", "f c");
    Lines atStart{"not read"};
    Lines afterTap{"not read"};
    Lines shown;
    program.run({
        [&] {
            atStart = listNames();
            browserMode.tree.selectItem(treeItem(u"ROOT/f"));
        },
        [&] {
            afterTap = listNames();
            browserMode.list.moveTo(0, 0, 100, 100);
            browserMode.list.listNotesWhenShown();
            shown = listNames();
        },
    });
    EXPECT_EQ(atStart, Lines{});
    EXPECT_EQ(afterTap, Lines{});
    EXPECT_EQ(shown, (Lines{"b.txt", "c.pk"}));
}

INSTANTIATE_TEST_SUITE_P(Layouts, HiddenList, ::testing::Values("treePreview", "TreeOnly", "noneOfTheTen"),
                         [](const auto& info) { return std::string(info.param); });

// Delete through the menu acts on the hidden list's current note as before,
// and the list, still without room, reads the folder no more.
TEST(NoteList, AHiddenListStillDeletesItsCurrentNote)
{
    ProgramRun program(browserSettings("treePreview"));
    program.writeFile("notes/a.txt", "root a");
    program.writeFile("notes/b.txt", "root b");
    Lines afterDelete{"not read"};
    program.run({
        [] {
            browserMode.list.selectNote(u"b.txt");
            EXPECT_EQ(browserMode.list.currentName, u"b.txt");
            EXPECT_EQ(previewText(), "root b");
            browserMode.list.focus();
            deleteAnswering(IDOK);
        },
        [&] { afterDelete = listNames(); },
    });
    EXPECT_EQ(afterDelete, Lines{});
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (Lines{"file \"a.txt\""}));
}
