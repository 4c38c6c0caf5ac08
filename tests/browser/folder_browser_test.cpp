// The folder tree on real folders: the fill and its order, the default
// names of new folders and notes, the selection reports, deleting and
// renaming on disk, and opening notes.

#include <gtest/gtest.h>

#include <algorithm>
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

// A layout name for the settings and the exact lines treeLines() must then give. The layout is
// also the suffix of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct FillCase {
    std::string layout;
    Lines tree;
};

// gtest prints a failing parameter through this operator, which it finds by argument-dependent
// lookup; it must therefore stay in the namespace of FillCase. Without it the message would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const FillCase& c)
{
    return out << c.layout;
}

// ROOT is selected in both lists although no step taps it: the program starts with the top item
// selected.
const Lines kFoldersOnly = {
    "folder \"ROOT\" selected",
    "  folder \"m\"",
    "  folder \"z\"",
};

// Each level is indented by two more spaces, and a folder's notes come right below it, so "k.txt"
// stands before "z". "Ca.txt" comes last because the collation sets letter before case; plain byte
// order would put the capital first.
const Lines kFoldersThenNotes = {
    "folder \"ROOT\" selected",
    "  folder \"m\"",
    "    note \"k.txt\"",
    "  folder \"z\"",
    "  note \"a.pk\"",
    "  note \"b.txt\"",
    "  note \"Ca.txt\"",
};

class TreeFill : public ::testing::TestWithParam<FillCase> {};

}  // namespace

TEST_P(TreeFill, ListsSubfoldersThenNotesInCollationOrder)
{
    ProgramRun program(browserSettings(GetParam().layout));
    // "z" is made before "m", which comes into being only with its note, so an unsorted fill could
    // not pass by following the order of creation.
    makeFolder(program, "notes/z");
    // "d.doc" and "x.TXT" are in neither expected list: another extension, or the right one in
    // capitals, does not make a file a note in the tree.
    for (const char* name : {"notes/b.txt", "notes/a.pk", "notes/Ca.txt", "notes/d.doc", "notes/x.TXT",
                             "notes/m/k.txt"})
        program.writeFile(name, "text");
    Lines lines;
    program.run({[&] { lines = treeLines(); }});
    EXPECT_EQ(lines, GetParam().tree);
}

// Notes go into the tree in layouts 1 and 3 only.
INSTANTIATE_TEST_SUITE_P(Layout, TreeFill,
                         ::testing::Values(FillCase{"TreeOnly", kFoldersThenNotes},
                                           FillCase{"treePreview", kFoldersThenNotes},
                                           FillCase{"treeFile", kFoldersOnly}, FillCase{"all", kFoldersOnly},
                                           FillCase{"fileOnlyNormal", kFoldersOnly},
                                           FillCase{"fileOnlyDaily", kFoldersOnly}),
                         [](const auto& info) { return info.param.layout; });

// The parameter says whether the notes folder exists: true makes an empty one, false makes none.
// Both must give the same tree.
class MissingOrEmptyRoot : public ::testing::TestWithParam<bool> {};

TEST_P(MissingOrEmptyRoot, LeavesOnlyTheTopItem)
{
    ProgramRun program(browserSettings("TreeOnly"));
    if (GetParam())
        makeFolder(program, "notes");
    Lines lines;
    program.run({[&] { lines = treeLines(); }});
    EXPECT_EQ(lines, (Lines{"folder \"ROOT\" selected"}));
}

INSTANTIATE_TEST_SUITE_P(Root, MissingOrEmptyRoot, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Empty" : "Missing"; });

TEST(FolderTree, ListsEveryNoteOfALargeFolderInOrderAndLongNamesWhole)
{
    ProgramRun program(browserSettings("TreeOnly"));
    // "L" collates before "n".
    const std::string longName = std::string(196, 'L') + ".txt";
    program.writeFile("notes/" + longName, "");
    // The long name is 196 letters plus ".txt", 200 characters in all, and must come back uncut.
    // It goes in ahead of the loop because the expected lines are built in collation order.
    Lines expected = {"folder \"ROOT\" selected", "  note \"" + longName + "\""};
    for (int i = 0; i < 300; ++i) {
        // Padding to three digits makes the collation order equal the counting order: 7 gives
        // "n007.txt", 42 gives "n042.txt". Unpadded, "n10" would sort before "n2" and the expected
        // list would be wrong.
        const std::string name = "n" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + ".txt";
        program.writeFile("notes/" + name, "");
        expected.push_back("  note \"" + name + "\"");
    }
    Lines lines;
    program.run({[&] { lines = treeLines(); }});
    EXPECT_EQ(lines, expected);
}

TEST(FolderTree, NewFolderTakesTheFirstFreeNameAndOpensItsLabel)
{
    ProgramRun program(testSettings());
    // The plain default name and its first numbered form are both taken, so the search for a free
    // name has to go on to "(2)".
    makeFolder(program, "notes/새 폴더");
    makeFolder(program, "notes/새 폴더 (1)");
    Lines afterCreation;
    program.run({
        [] { chooseCommand(IDM_BROWSER_NEW_FOLDER); },
        [&] {
            // The disk is read before the label is typed, since typing renames the folder. This
            // shows that the folder exists under its default name while the label editor is still
            // open.
            afterCreation = entriesBelow(program.folder() / "notes");
            EXPECT_EQ(utf8(selectedTreeLabel()), "새 폴더 (2)");
            EXPECT_NE(treeItem(u"ROOT/새 폴더 (2)"), nullptr);
            EXPECT_TRUE(labelEditorOpenIn(browserMode.tree.window));
            typeLabel(u"Ideas");
        },
    });
    EXPECT_EQ(afterCreation, (Lines{"folder \"새 폴더\"", "folder \"새 폴더 (1)\"", "folder \"새 폴더 (2)\""}));
    EXPECT_EQ(entriesBelow(program.folder() / "notes"),
              (Lines{"folder \"Ideas\"", "folder \"새 폴더\"", "folder \"새 폴더 (1)\""}));
}

// A note cannot hold a folder, so the new one is made beside it, in "a", and not in the root.
TEST(FolderTree, NewFolderWithANoteSelectedGoesIntoTheNotesFolder)
{
    ProgramRun program(browserSettings("TreeOnly"));
    program.writeFile("notes/a/n.txt", "n");
    program.run({
        [] { tapTreeItem(u"ROOT/a/n.txt"); },
        [] { chooseCommand(IDM_BROWSER_NEW_FOLDER); },
        [] {
            EXPECT_NE(treeItem(u"ROOT/a/새 폴더"), nullptr);
            EXPECT_EQ(utf8(selectedTreeLabel()), "새 폴더");
            // Escape ends the label editing without a new name. The folder itself was already made
            // and stays under its default name, as the check on disk shows.
            pressKey(VK_ESCAPE);
        },
    });
    EXPECT_EQ(entriesBelow(program.folder() / "notes"),
              (Lines{"folder \"a\"", "file \"a/n.txt\"", "folder \"a/새 폴더\""}));
}

TEST(FolderTree, NewFileInTheTreeLayoutsGoesIntoTheSelectedFolder)
{
    ProgramRun program(browserSettings("treePreview"));
    makeFolder(program, "notes/a");
    // The default name is taken in "a" only, so the "(1)" below also shows that the free name is
    // sought in the selected folder.
    program.writeFile("notes/a/새 파일.txt", "taken");
    program.run({
        [] { tapTreeItem(u"ROOT/a"); },
        [] { chooseCommand(IDM_BROWSER_NEW_FILE); },
        [] {
            EXPECT_EQ(utf8(selectedTreeLabel()), "새 파일 (1).txt");
            typeLabel(u"plan.txt");
        },
        [] { EXPECT_NE(treeItem(u"ROOT/a/plan.txt"), nullptr); },
    });
    EXPECT_EQ(entriesBelow(program.folder() / "notes"),
              (Lines{"folder \"a\"", "file \"a/plan.txt\"", "file \"a/새 파일.txt\""}));
    // The note that held the default name must keep its text: neither making the new one nor
    // renaming it may write over it.
    EXPECT_EQ(fileContent(program.folder() / "notes/a/새 파일.txt"), "taken");
}

TEST(FolderTree, SelectionTellsTheOwnerTheFolderOrTheNote)
{
    ProgramRun program(browserSettings("TreeOnly"));
    makeFolder(program, "notes/a/b");
    program.writeFile("notes/a/n.txt", "a note");
    std::u16string folderOfB;
    std::u16string folderOfRoot;
    program.run({
        [] { tapTreeItem(u"ROOT/a/b"); },
        [&] {
            // The path is copied before the next tap, because each selection replaces it. The
            // result of a tap is looked at one step later, once the program has handled it.
            folderOfB = browserMode.relativeFolder;
            tapTreeItem(u"ROOT");
        },
        [&] {
            folderOfRoot = browserMode.relativeFolder;
            tapTreeItem(u"ROOT/a/n.txt");
        },
        [] {
            // A note's path starts with the notes folder and ends with a backslash, like a
            // folder's. relativeFolder, checked below, leaves the notes folder out and starts with
            // a backslash, so the root is a single one.
            EXPECT_EQ(browserMode.filePath, u"notes\\a\\n.txt\\");
            EXPECT_EQ(previewText(), "a note");
        },
    });
    EXPECT_EQ(folderOfB, u"\\a\\b\\");
    EXPECT_EQ(folderOfRoot, u"\\");
}

// "p" holds "a" and "b". Deleting "b" selects "a", its previous sibling; deleting "a", which then
// has none, selects "p".
TEST(FolderTree, DeletingSelectsThePreviousSiblingElseTheParent)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/p/a/one.txt", "1");
    program.writeFile("notes/p/b/two.txt", "2");
    program.run({
        [] { tapTreeItem(u"ROOT/p/b"); },
        [] {
            browserMode.tree.focus();
            deleteAnswering(IDOK);
        },
        [] {
            EXPECT_EQ(utf8(selectedTreeLabel()), "a");
            EXPECT_EQ(browserMode.relativeFolder, u"\\p\\a\\");
            EXPECT_EQ(listNames(), (Lines{"one.txt"}));
            // No tap and no new focus here: the second delete acts on the item that the first one
            // left selected.
            deleteAnswering(IDOK);
        },
        [] {
            EXPECT_EQ(utf8(selectedTreeLabel()), "p");
            EXPECT_EQ(browserMode.relativeFolder, u"\\p\\");
        },
    });
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (Lines{"folder \"p\""}));
}

TEST(FolderTree, DeletingANoteRemovesItsFileAndItem)
{
    ProgramRun program(browserSettings("TreeOnly"));
    program.writeFile("notes/a/m.txt", "m");
    program.writeFile("notes/a/n.txt", "n");
    program.run({
        [] { tapTreeItem(u"ROOT/a/n.txt"); },
        [] {
            browserMode.tree.focus();
            deleteAnswering(IDOK);
        },
        [] {
            EXPECT_EQ(treeItem(u"ROOT/a/n.txt"), nullptr);
            // The rule of the previous sibling holds for notes as well as folders.
            EXPECT_EQ(utf8(selectedTreeLabel()), "m.txt");
        },
    });
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (Lines{"folder \"a\"", "file \"a/m.txt\""}));
}

TEST(FolderTree, DeletingRootEmptiesAndRemovesTheRootFolder)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a/b/deep.txt", "deep");
    program.writeFile("notes/top.txt", "top");
    // This file is no note, yet it has to go too, or the root folder would not be empty and could
    // not be removed.
    program.writeFile("notes/other.doc", "doc");
    program.run({[] {
        browserMode.tree.focus();
        deleteAnswering(IDOK);
        EXPECT_EQ(browserMode.tree.topItem(), nullptr);
    }});
    EXPECT_FALSE(fs::exists(program.folder() / "notes"));
    // Each message box reads as "caption|text", and the question ends with the label of the item
    // to be deleted.
    EXPECT_EQ(messageTexts(), (Lines{"확인|정말 삭제하시겠습니까?\nROOT"}));
}

// A name with a backslash cannot be reached through the program's paths, so
// its file stays and the root folder cannot be removed.
TEST(FolderTree, RootThatCannotBeRemovedIsReportedAndKept)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a/n.txt", "n");
    // On this file system a backslash is an ordinary character, so this is one file directly in
    // "notes", not a file in a folder "stuck".
    program.writeFile("notes/stuck\\name", "stays");
    program.run({[] {
        browserMode.tree.focus();
        deleteAnswering(IDOK);
        EXPECT_EQ(utf8(selectedTreeLabel()), "ROOT");
    }});
    // A failed delete is not undone: "a" and its note are gone, and just the file that could not
    // be reached is left.
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (Lines{"file \"stuck\\name\""}));
    EXPECT_EQ(messageTexts(), (Lines{"확인|정말 삭제하시겠습니까?\nROOT", "Error|Can not delete folder"}));
    // ASSERT ends the test here if the count is wrong, so the index below cannot run past the end.
    ASSERT_EQ(shownMessageBoxes().size(), 2u);
    EXPECT_EQ(shownMessageBoxes()[1].type, MB_ICONERROR);
}

// A delete that stops part-way (a name with a backslash stays, and so do
// the folders that hold it) says so, and the tree and the list then show
// what is left, not what was there before.
TEST(FolderTree, ADeleteThatStopsPartWayShowsWhatIsLeft)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a/b/stuck\\name", "stays");
    program.writeFile("notes/a/b/gone.txt", "g");
    // "c" can be emptied and removed, while "b" must stay for its stuck file and "a" must stay for
    // "b". One delete thus meets both outcomes.
    program.writeFile("notes/a/c/gone.txt", "g");
    program.writeFile("notes/a/n.txt", "n");
    Lines treeBefore;
    Lines tree;
    Lines list;
    program.run({
        [] { tapTreeItem(u"ROOT/a"); },
        [&] {
            treeBefore = treeLines();
            browserMode.tree.focus();
            deleteAnswering(IDOK);
            // The tree and the list are read in the same step as the delete, so they must be up to
            // date when it returns, without another round of messages.
            tree = treeLines();
            list = listNames();
        },
    });
    EXPECT_EQ(treeBefore, (Lines{"folder \"ROOT\"", "  folder \"a\" selected", "    folder \"b\"", "    folder \"c\""}));
    EXPECT_EQ(tree, (Lines{"folder \"ROOT\"", "  folder \"a\" selected", "    folder \"b\""}));
    // The list shows "a" itself, whose one note is gone; the stuck file lies a level deeper, in
    // "b".
    EXPECT_EQ(list, Lines{});
    EXPECT_EQ(entriesBelow(program.folder() / "notes"),
              (Lines{"folder \"a\"", "folder \"a/b\"", "file \"a/b/stuck\\name\""}));
    EXPECT_EQ(messageTexts(), (Lines{"확인|정말 삭제하시겠습니까?\na", "Error|Can not delete folder"}));
}

// In the tree too a note keeps a note's name, and a folder is named as typed.
TEST(FolderTree, ARenamedNoteGetsTxtAndAFolderIsNamedAsTyped)
{
    ProgramRun program(browserSettings("TreeOnly"));
    program.writeFile("notes/a.txt", "A");
    program.writeFile("notes/f/b.pk", "B");
    program.run({
        [] { tapTreeItem(u"ROOT/a.txt"); },
        [] {
            chooseCommand(IDM_BROWSER_RENAME);
            typeLabel(u"Meeting");
        },
        [] { tapTreeItem(u"ROOT/f"); },
        [] {
            chooseCommand(IDM_BROWSER_RENAME);
            typeLabel(u"folder.doc");
        },
    });
    // "Meeting" gains ".txt", while "folder.doc" keeps its ending because it names a folder. The
    // note inside moves along with its own name unchanged.
    EXPECT_EQ(entriesBelow(program.folder() / "notes"),
              (Lines{"file \"Meeting.txt\"", "folder \"folder.doc\"", "file \"folder.doc/b.pk\""}));
    EXPECT_EQ(messageTexts(), Lines{});
}

TEST(FolderTree, RenamingMovesTheFolderAndTheListFollows)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a/n.txt", "n");
    program.run({
        [] { tapTreeItem(u"ROOT/a"); },
        [] {
            browserMode.tree.focus();
            chooseCommand(IDM_BROWSER_RENAME);
            typeLabel(u"c");
        },
        [] {
            EXPECT_EQ(utf8(selectedTreeLabel()), "c");
            // The path must already hold the new name, or the list would read a folder that no
            // longer exists.
            EXPECT_EQ(browserMode.folderPath, u"notes\\c\\");
            EXPECT_EQ(listNames(), (Lines{"n.txt"}));
        },
    });
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (Lines{"folder \"c\"", "file \"c/n.txt\""}));
}

// The two folders are not merged: each keeps its own note, and the label goes back from the typed
// "b" to "a".
TEST(FolderTree, RenamingOntoAnExistingFolderFailsAndKeepsTheLabel)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a/n.txt", "n");
    program.writeFile("notes/b/m.txt", "m");
    program.run({
        [] { tapTreeItem(u"ROOT/a"); },
        [] {
            browserMode.tree.focus();
            chooseCommand(IDM_BROWSER_RENAME);
            typeLabel(u"b");
        },
        [] { EXPECT_EQ(utf8(selectedTreeLabel()), "a"); },
    });
    EXPECT_EQ(messageTexts(), (Lines{"Error|Can not change folder name"}));
    EXPECT_EQ(entriesBelow(program.folder() / "notes"),
              (Lines{"folder \"a\"", "file \"a/n.txt\"", "folder \"b\"", "file \"b/m.txt\""}));
}

namespace {

enum class Gesture { DoubleTap, Enter };

// The text serves failure messages and, through PrintToString, the names of the tests below, so it
// must stay a valid part of a test name.
void PrintTo(Gesture gesture, std::ostream* out)
{
    *out << (gesture == Gesture::DoubleTap ? "DoubleTap" : "Enter");
}

class TreeActivation : public ::testing::TestWithParam<Gesture> {
protected:
    // Being static, it can be called from the steps that capture nothing; GetParam() is static too
    // and needs no object.
    static void activate(const std::u16string& labels)
    {
        if (GetParam() == Gesture::DoubleTap) {
            doubleTapTreeItem(labels);
            return;
        }
        // Enter acts on the selected item of the focused window, so the item is tapped and the
        // tree focused before the key is pressed.
        tapTreeItem(labels);
        browserMode.tree.focus();
        pressKey(VK_RETURN);
        runUntilIdle();
    }
};

}  // namespace

TEST_P(TreeActivation, OpensANoteInTheEditorAndIgnoresFolders)
{
    ProgramRun program(browserSettings("TreeOnly"));
    program.writeFile("notes/a/n.txt", "the note");
    bool browserAfterFolder = false;
    program.run({
        [] { activate(u"ROOT/a"); },
        [&] {
            // The mode is noted before the note is activated, since that switches to the editor.
            // The flag starts as false, so a step that never ran would fail the test.
            browserAfterFolder = currentMode == &browserMode;
            activate(u"ROOT/a/n.txt");
        },
        [] {
            EXPECT_EQ(currentMode, &editorMode);
            EXPECT_EQ(editorMode.filePath, u"notes\\a\\n.txt\\");
        },
    });
    EXPECT_TRUE(browserAfterFolder);
}

INSTANTIATE_TEST_SUITE_P(Gestures, TreeActivation, ::testing::Values(Gesture::DoubleTap, Gesture::Enter),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// With no notes folder named, every path would start at the top of the file
// system: nothing there is listed, and nothing can be created or deleted.
TEST(FolderTree, WithoutANotesFolderNothingOutsideIsTouched)
{
    ProgramRun program("[BrowserMode]\nbrowser.mode = all\n[Filename]\nfilename.syncfirstline = 1\n");
    const std::filesystem::path top("/");
    // Takes the names directly under "/", not what lies deeper. They are sorted because
    // directory_iterator gives no fixed order, and the two snapshots are compared element by
    // element.
    const auto entriesAtTop = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(top))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = entriesAtTop();
    Lines lines;
    // -1 is no possible item count, so the check for 0 cannot pass unless the step has run.
    int listed = -1;
    program.run({[&] {
        lines = treeLines();
        listed = static_cast<int>(SendMessageW(browserMode.list.window, LVM_GETITEMCOUNT, 0, 0));
        browserMode.tree.focus();
        for (WORD id : {IDM_BROWSER_NEW_FOLDER, IDM_BROWSER_NEW_FILE, IDM_BROWSER_DELETE})
            browserMode.onCommand(WM_COMMAND, id, 0);
    }});
    EXPECT_EQ(lines, (Lines{"folder \"ROOT\" selected"}));
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(entriesAtTop(), before);
}

// Names that hold a backslash would be read back as other paths: a folder
// "..\.." inside "a" would make deleting "a" empty the folder above the
// root. They are left alone, and so is everything outside the root.
TEST(FolderTree, NamesWithABackslashNeverLeadOutOfTheRoot)
{
    ProgramRun program(testSettings());
    program.writeFile("outside.txt", "keep");
    program.writeFile("notes/keep.txt", "keep");
    program.writeFile("notes/a/n.txt", "n");
    // One file in "a" whose name holds backslashes. Read as a path it would climb from "a" past
    // "notes" and name "inner.txt" beside "outside.txt".
    program.writeFile("notes/a/..\\..\\inner.txt", "x");
    program.writeFile("notes/a/..\\x.txt", "x");
    // Here the folder itself is named by a single backslash; the tree must not list it, so "a"
    // shows no subfolder below.
    program.writeFile("notes/a/\\/deep.txt", "x");
    Lines lines;
    program.run({
        [] { tapTreeItem(u"ROOT/a"); },
        [&] {
            lines = treeLines();
            browserMode.tree.focus();
            deleteAnswering(IDOK);
        },
    });
    EXPECT_EQ(lines, (Lines{"folder \"ROOT\"", "  folder \"a\" selected"}));
    EXPECT_TRUE(std::filesystem::exists(program.folder() / "outside.txt"));
    EXPECT_TRUE(std::filesystem::exists(program.folder() / "notes" / "keep.txt"));
    // The ordinary note is gone, which proves that the delete really ran and that the files around
    // it were not spared merely because nothing happened.
    EXPECT_FALSE(std::filesystem::exists(program.folder() / "notes" / "a" / "n.txt"));
    EXPECT_TRUE(std::filesystem::exists(program.folder() / "notes" / "a" / "..\\x.txt"));
}
