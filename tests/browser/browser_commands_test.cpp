// The browser's commands and its window: the question before Delete, the
// pane Delete and Rename act on, the commands it consumes or leaves to the
// main window, what it does with no folder selected, and the names and
// links it must not be led astray by.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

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

// The pane that holds the focus when Delete is chosen. It is the parameter of both Delete suites
// below.
enum class FocusedPane { Tree, List };

// GoogleTest finds this by argument-dependent lookup, and the suites build their test name
// suffixes from it through PrintToString. The text must therefore stay plain letters, digits or
// underscores.
void PrintTo(FocusedPane pane, std::ostream* out)
{
    *out << (pane == FocusedPane::Tree ? "Tree" : "List");
}

// The parameter picks the focused pane, and with it the item the question should name: the folder
// in the tree or the note in the list.
class DeleteCancelled : public ::testing::TestWithParam<FocusedPane> {};

// What the user can see of the browser and the disk.
struct Snapshot {
    Lines files;
    // These lines mark the caret item with " selected", so a moved tree selection makes two
    // snapshots differ even when the same items are present.
    Lines tree;
    // Item texts only: a change of the selected row in the list does not show up in a comparison.
    Lines list;
    bool operator==(const Snapshot&) const = default;
};

// Lets a failed EXPECT_EQ print both snapshots readably. Each line stands in brackets because
// names may contain spaces.
std::ostream& operator<<(std::ostream& out, const Snapshot& s)
{
    out << "files:";
    for (const std::string& line : s.files)
        out << " [" << line << "]";
    out << " tree:";
    for (const std::string& line : s.tree)
        out << " [" << line << "]";
    out << " list:";
    for (const std::string& line : s.list)
        out << " [" << line << "]";
    return out;
}

// Reads the live controls, so it has to be called from a step inside program.run. The initialisers
// follow the field order files, tree, list. Only the disk below "notes" is covered.
Snapshot snapshot(const ProgramRun& program)
{
    return {entriesBelow(program.folder() / "notes"), treeLines(), listNames()};
}

// Reports a finished label edit straight to the browser window, with no editor open, so a test can
// hand the handler any name at all. The id decides which notification is built: the tree's id
// gives the tree view form, and any other id gives the list view form.
void sendEndOfLabelEdit(HWND control, int id, const std::u16string& text)
{
    // pszText is a non-const pointer, so the name is copied into a writable buffer. SendMessageW
    // returns only after the handler has run, so this local copy lives long enough.
    std::u16string edited = text;
    if (id == FolderBrowser::kWindowId) {
        NMTVDISPINFOW edit;
        edit.hdr = {control, static_cast<UINT_PTR>(id), TVN_ENDLABELEDITW};
        edit.item.mask = TVIF_TEXT;
        // The edit is reported for whatever item is selected in the tree, so the caller has to
        // select the item it means first.
        edit.item.hItem = browserMode.tree.selectedItem();
        edit.item.pszText = edited.data();
        SendMessageW(browserMode.window, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&edit));
        return;
    }
    NMLVDISPINFOW edit;
    edit.hdr = {control, static_cast<UINT_PTR>(id), LVN_ENDLABELEDITW};
    edit.item.mask = LVIF_TEXT;
    // Always the first row. The list test that uses this keeps a single note in the folder, so row
    // 0 is that note.
    edit.item.iItem = 0;
    edit.item.pszText = edited.data();
    SendMessageW(browserMode.window, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&edit));
}

// Names that would reach outside the folder or name no entry of it: both kinds of separator, with
// and without a parent step, the two dot names, and the empty name. The tests expect one error box
// per entry, so adding a name here raises their expected count by itself.
const std::vector<std::u16string> kUnsafeNames = {u"x/y", u"x\\y", u"..\\a.txt", u"../a.txt", u".", u"..", u""};

}  // namespace

TEST_P(DeleteCancelled, ChangesNothing)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a/n.txt", "n");
    program.writeFile("notes/r.txt", "r");
    // Both snapshots are filled inside the run, while the controls can be read, and compared after
    // it.
    Snapshot before;
    Snapshot after;
    program.run({
        [] { tapListItem(u"r.txt"); },
        [] { tapTreeItem(u"ROOT/a"); },
        [] { tapListItem(u"n.txt"); },
        [&] {
            // The list case needs no such call, because tapping n.txt in the previous step already
            // gave the list the focus.
            if (GetParam() == FocusedPane::Tree)
                browserMode.tree.focus();
            // Taken after the focus has been moved, so a difference between the two snapshots can
            // only come from the cancelled Delete.
            before = snapshot(program);
            deleteAnswering(IDCANCEL);
            after = snapshot(program);
        },
    });
    EXPECT_EQ(after, before);
    const std::string named = GetParam() == FocusedPane::Tree ? "a" : "n.txt";
    EXPECT_EQ(messageTexts(), (Lines{"확인|정말 삭제하시겠습니까?\n" + named}));
    ASSERT_EQ(shownMessageBoxes().size(), 1u);
    EXPECT_EQ(shownMessageBoxes()[0].type, MB_OKCANCEL);
}

INSTANTIATE_TEST_SUITE_P(Focus, DeleteCancelled, ::testing::Values(FocusedPane::Tree, FocusedPane::List),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// Whatever is selected while the question is open, the delete acts on the
// item the question named. The box is a real one here, answered by its OK
// button from inside its own loop.
class DeleteWhileAsked : public ::testing::TestWithParam<FocusedPane> {};

TEST_P(DeleteWhileAsked, ActsOnTheNamedItem)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a/n.txt", "n");
    program.writeFile("notes/b/m.txt", "m");
    program.writeFile("notes/Pancakes.txt", "p");
    program.writeFile("notes/김치찌개.txt", "k");
    // Worked out once and captured by value in the posted function, which runs later from the
    // box's own loop.
    const bool inTree = GetParam() == FocusedPane::Tree;
    program.run({
        [&] {
            if (inTree)
                tapTreeItem(u"ROOT/a");
            else
                tapListItem(u"Pancakes.txt");
        },
        [&] {
            // With this off the question opens as a real box instead of being answered at once. It
            // is turned on again after the command so that later boxes do not wait for a user.
            setAnswerUnqueuedBoxes(false);
            // Has to be posted before the command is chosen: chooseCommand does not return while
            // the box is open, so only work already in the queue can run inside the box's loop.
            post([inTree] {
                if (inTree) {
                    browserMode.tree.selectItem(treeItem(u"ROOT/b"));
                } else {
                    browserMode.list.selectNote(u"김치찌개.txt");
                }
                // Posted separately so that the click comes in a later turn of the loop, after the
                // selection has moved away from the named item.
                post([] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    ASSERT_NE(box, nullptr);
                    box->button(QMessageBox::Ok)->click();
                    // A message that wakes the box's loop to see its answer.
                    PostMessageW(mainWindow(), WM_NULL, 0, 0);
                });
            });
            chooseCommand(IDM_BROWSER_DELETE);
            setAnswerUnqueuedBoxes(true);
        },
    });
    if (inTree) {
        EXPECT_EQ(messageTexts(), (Lines{"확인|정말 삭제하시겠습니까?\na"}));
        // The folder "a" is gone together with its note, while "b", selected when OK was clicked,
        // is untouched. The order is by UTF-8 bytes: capital "P" comes before "b", and the Korean
        // name comes last.
        EXPECT_EQ(entriesBelow(program.folder() / "notes"),
                  (Lines{"file \"Pancakes.txt\"", "folder \"b\"", "file \"b/m.txt\"", "file \"김치찌개.txt\""}));
    } else {
        EXPECT_EQ(messageTexts(), (Lines{"확인|정말 삭제하시겠습니까?\nPancakes.txt"}));
        EXPECT_EQ(entriesBelow(program.folder() / "notes"),
                  (Lines{"folder \"a\"", "file \"a/n.txt\"", "folder \"b\"", "file \"b/m.txt\"",
                         "file \"김치찌개.txt\""}));
    }
}

INSTANTIATE_TEST_SUITE_P(Focus, DeleteWhileAsked, ::testing::Values(FocusedPane::Tree, FocusedPane::List),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// With the focus in the viewer, both commands fall to the note selected in the list, and the focus
// ends up in the list afterwards.
TEST(BrowserCommands, DeleteAndRenameFromThePreviewActOnTheListsNote)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a.txt", "A");
    program.writeFile("notes/b.pk", "B");
    program.run({
        [] { tapListItem(u"a.txt"); },
        [] {
            browserMode.viewer.focus();
            deleteAnswering(IDOK);
            EXPECT_EQ(GetFocus(), browserMode.list.window);
        },
        [] { tapListItem(u"b.pk"); },
        [] {
            browserMode.viewer.focus();
            chooseCommand(IDM_BROWSER_RENAME);
            typeLabel(u"c.pk");
        },
        [] { EXPECT_EQ(GetFocus(), browserMode.list.window); },
    });
    // One entry left shows both results: a.txt was deleted, and b.pk became "c.pk", so the typed
    // text replaced the old name rather than being added to it.
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (Lines{"file \"c.pk\""}));
}

TEST(BrowserCommands, TakesItsMenusCommandsAndLeavesTheRestToTheMainWindow)
{
    // Each command with the result expected from onCommand, where -1 means that the browser did
    // not consume it.
    const std::vector<std::pair<WORD, LRESULT>> cases = {
        {IDM_EXIT, -1},
        {IDM_ABOUT_KEY, -1},
        {IDM_HELP, -1},
        {IDM_EDITOR_SMART, -1},
    };
    ProgramRun program(testSettings());
    program.writeFile("notes/a/n.txt", "n");
    Snapshot before;
    Snapshot after;
    std::vector<LRESULT> results;
    program.run({
        [] { tapTreeItem(u"ROOT/a"); },
        [] { tapListItem(u"n.txt"); },
        [&] {
            before = snapshot(program);
            // Calls onCommand directly instead of sending a message to the main window, so the raw
            // result is seen and the main window gets no chance to carry the command out.
            for (const auto& [command, expected] : cases)
                results.push_back(browserMode.onCommand(WM_COMMAND, command, 0));
            // Lets anything the commands may have posted take effect before the second snapshot,
            // so a delayed change is caught too.
            runUntilIdle();
            after = snapshot(program);
            EXPECT_EQ(currentMode, &browserMode);
            EXPECT_EQ(openDialog(), nullptr);
        },
    });
    // Stops the test here if the step did not run to its end, since the loop below indexes results
    // by the positions in cases.
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(results[i], cases[i].second) << "command " << cases[i].first;
    EXPECT_EQ(after, before);
    EXPECT_EQ(messageTexts(), Lines{});
}

TEST(BrowserCommands, TheTreesIdAsACommandShowsTheFolderBrowserBox)
{
    ProgramRun program(testSettings());
    // Starts at -1 so that the 0 expected below must have come from the window.
    LRESULT result = -1;
    program.run({[&] { result = SendMessageW(browserMode.window, WM_COMMAND, FolderBrowser::kWindowId, 0); }});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(messageTexts(), (Lines{"FolderBrowser|FolderBrowser"}));
    ASSERT_EQ(shownMessageBoxes().size(), 1u);
    EXPECT_EQ(shownMessageBoxes()[0].type, MB_OK);
}

TEST(BrowserCommands, WithNoFolderSelectedNothingIsCreatedDeletedOrRenamed)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a.txt", "A");
    program.run({
        [] {
            // The root is still selected at this point, so this Delete removes the whole "notes"
            // folder and leaves the tree with no selection, which the next step relies on.
            browserMode.tree.focus();
            deleteAnswering(IDOK);
        },
        [&] {
            ASSERT_EQ(browserMode.tree.selectedItem(), nullptr);
            EXPECT_EQ(listNames(), Lines{});
            // The folder is put back on disk behind the browser's back. A wrongly accepted command
            // would then have a place to create in and a file, b.txt, to delete or rename.
            fs::create_directories(program.folder() / "notes");
            program.writeFile("notes/b.txt", "B");
            // Drops the question asked when the root was deleted, so the check at the end sees
            // only boxes shown by the commands below.
            clearShownMessageBoxes();
            for (WORD command : {IDM_BROWSER_NEW_FOLDER, IDM_BROWSER_NEW_FILE, IDM_BROWSER_RENAME})
                chooseCommand(command);
            browserMode.list.focus();
            for (WORD command : {IDM_BROWSER_NEW_FILE, IDM_BROWSER_DELETE, IDM_BROWSER_RENAME})
                chooseCommand(command);
        },
    });
    EXPECT_EQ(messageTexts(), Lines{});
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (Lines{"file \"b.txt\""}));
}

// The top item stands for the root folder named in the settings: its label
// editor never opens, by the Rename command or by F2, and an edit reported
// for it changes nothing. A folder below named "ROOT" is a folder like any.
TEST(BrowserCommands, TheTopItemCannotBeRenamedAndAFolderNamedRootIsAFolder)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a/n.txt", "n");
    program.writeFile("notes/ROOT/r.txt", "r");
    program.run({
        [] {
            browserMode.tree.focus();
            chooseCommand(IDM_BROWSER_RENAME);
            EXPECT_FALSE(labelEditorOpenIn(browserMode.tree.window));
            pressKey(VK_F2);
            runUntilIdle();
            EXPECT_FALSE(labelEditorOpenIn(browserMode.tree.window));
            // Skips the editor, which does not open for this item, and reports an edit anyway. The
            // label must still read "ROOT" afterwards.
            sendEndOfLabelEdit(browserMode.tree.window, FolderBrowser::kWindowId, u"Top");
            EXPECT_EQ(browserMode.tree.itemText(browserMode.tree.topItem()).text, u"ROOT");
            tapTreeItem(u"ROOT/ROOT");
        },
        [] {
            // The folder's path below the root, with a backslash at both ends. The top item's own
            // label is not part of it, so only the lower "ROOT" appears.
            EXPECT_EQ(browserMode.relativeFolder, u"\\ROOT\\");
            EXPECT_EQ(listNames(), (Lines{"r.txt"}));
            browserMode.tree.focus();
            chooseCommand(IDM_BROWSER_NEW_FOLDER);
            // Escape ends only the naming. The folder is already on disk, so it stays under its
            // default name and is listed below.
            pressKey(VK_ESCAPE);
        },
    });
    EXPECT_EQ(messageTexts(), Lines{});
    EXPECT_EQ(entriesBelow(program.folder() / "notes"),
              (Lines{"folder \"ROOT\"", "file \"ROOT/r.txt\"", "folder \"ROOT/새 폴더\"", "folder \"a\"",
                     "file \"a/n.txt\""}));
}

TEST(UnsafeInput, TreeRenamesToNamesThatLeaveTheFolderAreRefused)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a/n.txt", "n");
    program.run({
        [] { tapTreeItem(u"ROOT/a"); },
        [] {
            browserMode.tree.focus();
            chooseCommand(IDM_BROWSER_RENAME);
            // One refusal goes through the real editor. The next step reports the remaining names
            // directly.
            typeLabel(u"../b");
        },
        [] {
            for (const std::u16string& name : kUnsafeNames)
                sendEndOfLabelEdit(browserMode.tree.window, FolderBrowser::kWindowId, name);
            EXPECT_EQ(utf8(selectedTreeLabel()), "a");
        },
    });
    // One box for each of the seven names plus one for the name typed in the editor: eight in all.
    EXPECT_EQ(messageTexts(), Lines(kUnsafeNames.size() + 1, "Error|Can not change folder name"));
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (Lines{"folder \"a\"", "file \"a/n.txt\""}));
    // Where "../b" would have put the folder, seen from "notes". The a.txt check below does the
    // same for the "..\\a.txt" and "../a.txt" entries.
    EXPECT_FALSE(fs::exists(program.folder() / "b"));
    EXPECT_FALSE(fs::exists(program.folder() / "n.txt"));
    EXPECT_FALSE(fs::exists(program.folder() / "a.txt"));
}

TEST(UnsafeInput, ListRenamesToNamesThatLeaveTheFolderAreRefused)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/a/n.txt", "n");
    program.run({
        [] { tapTreeItem(u"ROOT/a"); },
        [] { tapListItem(u"n.txt"); },
        [] {
            chooseCommand(IDM_BROWSER_RENAME);
            typeLabel(u"../n.txt");
        },
        [] {
            for (const std::u16string& name : kUnsafeNames)
                sendEndOfLabelEdit(browserMode.list.window, FileBrowser::kWindowId, name);
            EXPECT_EQ(listNames(), (Lines{"n.txt"}));
        },
    });
    EXPECT_EQ(messageTexts(), Lines(kUnsafeNames.size() + 1, "Error|Can not change file name"));
    // The note lies in notes/a, so the typed "../n.txt" would land in "notes" itself. This listing
    // would show it there.
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (Lines{"folder \"a\"", "file \"a/n.txt\""}));
    EXPECT_FALSE(fs::exists(program.folder() / "b"));
    EXPECT_FALSE(fs::exists(program.folder() / "n.txt"));
    EXPECT_FALSE(fs::exists(program.folder() / "a.txt"));
}

// Links are walked as files: the tree does not descend through one, and
// deleting removes the link, never what it points to.
TEST(UnsafeInput, DeletingFoldersAndRootLeavesWhatLinksPointTo)
{
    ProgramRun program(browserSettings("TreeOnly"));
    program.writeFile("outside/keep.txt", "keep");
    program.writeFile("notes/a/n.txt", "n");
    // A link to a folder but with a note's extension, so the tree lists it as a note and shows no
    // keep.txt beneath it. The link without an extension, made next, does not appear in the tree
    // at all.
    fs::create_directory_symlink(program.folder() / "outside", program.folder() / "notes/a/inner.txt");
    fs::create_directory_symlink(program.folder() / "outside", program.folder() / "notes/link");
    Lines lines;
    program.run({
        [&] {
            // Read before the first tap, while the top item is still the selected one.
            lines = treeLines();
            tapTreeItem(u"ROOT/a");
        },
        [] {
            browserMode.tree.focus();
            deleteAnswering(IDOK);
        },
        [&] {
            // Folder "a" went with its inner link, while the other link stays for the root's
            // deletion to deal with.
            EXPECT_EQ(entriesBelow(program.folder() / "notes"), (Lines{"link \"link\""}));
            tapTreeItem(u"ROOT");
        },
        [] {
            browserMode.tree.focus();
            deleteAnswering(IDOK);
        },
    });
    EXPECT_EQ(lines, (Lines{"folder \"ROOT\" selected", "  folder \"a\"", "    note \"inner.txt\"",
                            "    note \"n.txt\""}));
    // symlink_status looks at the entry itself, so a link left under this name would count as
    // existing even if its target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(program.folder() / "notes")));
    // fileContent returns an empty string for a file it cannot read, so this checks both that the
    // file survived and that its content did.
    EXPECT_EQ(fileContent(program.folder() / "outside/keep.txt"), "keep");
}
