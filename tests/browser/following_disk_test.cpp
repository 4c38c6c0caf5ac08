// The browser following changes that other programs make on disk, with the
// whole program running on real folders: the tree, the list and the preview
// after creations, deletions and renames outside the program, floods of
// changes from another thread, links, the watch limit and stale names.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/modes.h"
#include "browser/note_names.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"
#include "tests/browser/browser_fixture.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

// What the loop hears of the disk's changes, heard now.
void settle()
{
    // Delivery comes before the idle run, so that work queued by the delivered changes is finished
    // too when the caller starts checking.
    deliverChanges();
    runUntilIdle();
}

// Replaces a file that exists and makes one that does not, but its folder must be there already:
// an open that fails writes nothing and reports nothing. The stream is a temporary, so the bytes
// are flushed and the file closed before the call returns.
void write(const ProgramRun& program, const std::string& relative, const std::string& content = "text\n")
{
    std::ofstream(program.folder() / fs::u8path(relative), std::ios::binary) << content;
}

std::string selectedListName()
{
    // Starting from -1 searches from the first item on. A negative answer means that nothing is
    // selected, which callers see as an empty name.
    const LRESULT index = SendMessageW(browserMode.list.window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    if (index < 0)
        return {};
    // The index counts the control's items, so listNames() has to give them in that same order;
    // at() throws if the two ever disagree in length.
    return listNames().at(static_cast<std::size_t>(index));
}

// The notes of a folder on disk, in the list's order.
std::vector<std::string> notesOnDisk(const fs::path& folder)
{
    std::vector<std::u16string> names;
    // The iterator promises no order, so the names are collected first and sorted below.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::u16string name = Utf8ToUtf16(entry.path().filename().string());
        // A folder may be named like a note, as b.txt is in a later test, so the name alone does
        // not decide.
        if (!entry.is_directory() && isNoteFile(name.c_str()))
            names.push_back(name);
    }
    // Sorted while still UTF-16, because lstrcmpW compares by the collation and a plain comparison
    // of the bytes could order the names differently.
    std::sort(names.begin(), names.end(),
              [](const std::u16string& a, const std::u16string& b) { return lstrcmpW(a.c_str(), b.c_str()) < 0; });
    std::vector<std::string> notes;
    for (const std::u16string& name : names)
        notes.push_back(utf8(name));
    return notes;
}

TEST(FollowingDisk, TreeAndListShowWhatOtherProgramsMadeKeepingCaretAndSelection)
{
    ProgramRun program(browserSettings("all"));
    makeFolder(program, "notes/a");
    makeFolder(program, "notes/m");
    program.writeFile("notes/m/x.txt", "x\n");
    program.writeFile("notes/m/k.txt", "k\n");
    program.run({[&] { tapTreeItem(u"ROOT/m"); },
                 [&] { tapListItem(u"x.txt"); },
                 [&] {
                     // The changes up to settle() are made in one step, so the program has to sort
                     // out a nested creation, a rename, a deletion and new files together.
                     makeFolder(program, "notes/b");
                     makeFolder(program, "notes/a/sub/deeper");
                     fs::rename(program.folder() / "notes/m/x.txt", program.folder() / "notes/m/w.txt");
                     fs::remove(program.folder() / "notes/m/k.txt");
                     write(program, "notes/m/n.txt");
                     // A temporary file of the kind a syncing program leaves: it is created like
                     // n.txt, yet the list expected below does not have it.
                     write(program, "notes/m/.syncthing.n.txt.tmp");
                     settle();
                     EXPECT_EQ(treeLines(), (std::vector<std::string>{
                                                "folder \"ROOT\"", "  folder \"a\"", "    folder \"sub\"",
                                                "      folder \"deeper\"", "  folder \"b\"",
                                                "  folder \"m\" selected"}));
                     EXPECT_EQ(listNames(), (std::vector<std::string>{"n.txt", "w.txt"}));
                     // The selection was on x.txt and follows the rename. The control's selected
                     // item and the list's own currentName are kept separately, so both are
                     // checked.
                     EXPECT_EQ(selectedListName(), "w.txt");
                     EXPECT_EQ(utf8(browserMode.list.currentName), "w.txt");
                 },
                 [&] {
                     // The new name also moves the folder: b stood before m, z belongs after it,
                     // while the selection stays on m.
                     fs::rename(program.folder() / "notes/b", program.folder() / "notes/z");
                     fs::remove_all(program.folder() / "notes/a");
                     settle();
                     EXPECT_EQ(treeLines(), (std::vector<std::string>{"folder \"ROOT\"", "  folder \"m\" selected",
                                                                      "  folder \"z\""}));
                     // Changes from outside are taken in silently; a message would interrupt a
                     // user who did nothing.
                     EXPECT_TRUE(shownMessageBoxes().empty());
                 }});
}

TEST(FollowingDisk, TheCaretGoesToTheParentOfItsFolderAndFollowsARename)
{
    ProgramRun program(browserSettings("all"));
    makeFolder(program, "notes/a/b");
    makeFolder(program, "notes/c");
    program.writeFile("notes/a/b/n.txt", "n\n");
    program.run({[&] { tapTreeItem(u"ROOT/a/b"); },
                 [&] {
                     fs::rename(program.folder() / "notes/a", program.folder() / "notes/r");
                     settle();
                     EXPECT_EQ(selectedTreeLabel(), u"b");
                     EXPECT_EQ(utf8(browserMode.relativeFolder), "\\r\\b\\");
                     EXPECT_EQ(listNames(), (std::vector<std::string>{"n.txt"}));
                 },
                 [&] {
                     // Now the caret's own folder goes while its parent stays, so the caret moves
                     // up one level to r. The list is empty because r holds no notes of its own.
                     fs::remove_all(program.folder() / "notes/r/b");
                     settle();
                     EXPECT_EQ(selectedTreeLabel(), u"r");
                     EXPECT_TRUE(listNames().empty());
                     EXPECT_EQ(treeLines(), (std::vector<std::string>{"folder \"ROOT\"", "  folder \"c\"",
                                                                      "  folder \"r\" selected"}));
                 }});
}

TEST(FollowingDisk, ThePreviewReadsItsNoteAgainKeepingItsPlaceAndEmptiesWhenItGoes)
{
    // Two hundred lines make the text tall enough for a scroll position of 300; in a short note
    // the position would be clamped and the comparison at the end would mean nothing.
    std::string longNote;
    for (int i = 0; i < 200; ++i)
        longNote += "line " + std::to_string(i) + "\n";
    ProgramRun program(browserSettings("all"));
    program.writeFile("notes/n.txt", longNote);
    program.run({[&] { tapListItem(u"n.txt"); },
                 [&] {
                     // UpdateWindow paints at once instead of waiting for the loop, so the viewer
                     // has drawn the note before its scroll position is set, and again before it
                     // is read back.
                     UpdateWindow(browserMode.viewer.window);
                     SCROLLINFO position;
                     position.fMask = SIF_POS;
                     position.nPos = 300;
                     SetScrollInfo(browserMode.viewer.window, SB_VERT, &position, TRUE);
                     // The new line goes in front, so the start of the preview shows whether the
                     // note was read again. The file's "\n" appears as "\r\n" in the preview.
                     write(program, "notes/n.txt", "changed\n" + longNote);
                     settle();
                     EXPECT_TRUE(previewText().starts_with("changed\r\nline 0\r\n"));
                     UpdateWindow(browserMode.viewer.window);
                     SCROLLINFO after;
                     after.fMask = SIF_POS;
                     GetScrollInfo(browserMode.viewer.window, SB_VERT, &after);
                     // What is kept is the scroll position as a number, not the line at the top:
                     // one more line stands above, and the position is still 300.
                     EXPECT_EQ(after.nPos, 300);
                 },
                 [&] {
                     fs::remove(program.folder() / "notes/n.txt");
                     settle();
                     EXPECT_EQ(previewText(), "");
                     EXPECT_TRUE(listNames().empty());
                 }});
}

TEST(FollowingDisk, NotesInTheTreeTakeTheirSortedPlaceAndANoteReplacedByAFolderBecomesOne)
{
    ProgramRun program(browserSettings("TreeOnly"));
    makeFolder(program, "notes/f");
    program.writeFile("notes/b.txt", "b\n");
    program.writeFile("notes/d.txt", "d\n");
    program.run({[&] { tapTreeItem(u"ROOT/d.txt"); },
                 [&] {
                     write(program, "notes/a.txt");
                     write(program, "notes/c.txt");
                     // Deleting the note and making a folder of the same name both happen before
                     // settle(), so the name is there before and after and just its kind differs.
                     // The item has to move from the notes up to the folders, which are sorted
                     // first.
                     fs::remove(program.folder() / "notes/b.txt");
                     fs::create_directory(program.folder() / "notes/b.txt");
                     settle();
                     EXPECT_EQ(treeLines(), (std::vector<std::string>{"folder \"ROOT\"", "  folder \"b.txt\"",
                                                                      "  folder \"f\"", "  note \"a.txt\"",
                                                                      "  note \"c.txt\"", "  note \"d.txt\" selected"}));
                     EXPECT_EQ(previewText(), "d\r\n") << "the chosen note stays chosen";
                 }});
}

// Another program writes ten thousand notes as fast as it can while the
// program runs its loop; in the end the list shows exactly what is there.
TEST(FollowingDisk, AFloodOfTenThousandNotesEndsInTheRightList)
{
    ProgramRun program(browserSettings("all"));
    makeFolder(program, "notes/flood");
    program.run({[&] { tapTreeItem(u"ROOT/flood"); },
                 [&] {
                     // Shared by the writer thread and the loop below, hence atomic. The writer
                     // touches just the disk and this flag; windows and expectations stay on the
                     // main thread.
                     std::atomic<bool> done = false;
                     const fs::path folder = program.folder() / "notes/flood";
                     std::thread writer([&] {
                         for (int i = 0; i < 10000; ++i)
                             std::ofstream(folder / ("note " + std::to_string(i) + ".txt")) << i << "\n";
                         done = true;
                     });
                     // Each turn handles events for up to about 20 milliseconds and then runs
                     // until idle, so changes are taken in while more are still being written.
                     while (!done)
                         QApplication::processEvents(QEventLoop::AllEvents, 20), runUntilIdle();
                     // Joined before settling, so the last note is written and closed when the
                     // final changes are delivered. A thread still joinable at its destruction
                     // would end the process.
                     writer.join();
                     settle();
                     // The fixed count guards the comparison after it: two lists that both lacked
                     // a note would still be equal.
                     EXPECT_EQ(listNames().size(), 10000u);
                     EXPECT_EQ(listNames(), notesOnDisk(folder));
                 }});
}

TEST(FollowingDisk, AFolderRenamedWhileItsNotesAreCreatedEndsAsTheDiskIs)
{
    ProgramRun program(browserSettings("all"));
    makeFolder(program, "notes/a");
    program.run({[&] { tapTreeItem(u"ROOT"); },
                 [&] {
                     const fs::path notes = program.folder() / "notes";
                     std::atomic<int> written = 0;
                     std::thread writer([&] {
                         // Each round tries both folders, and an open in a folder that does not
                         // exist simply fails. Before the rename the note lands in a and is
                         // carried along; after it, the note lands in b. Whenever the rename
                         // comes, b ends with all 2000 names.
                         for (int i = 0; i < 2000; ++i) {
                             std::ofstream(notes / "a" / (std::to_string(i) + ".txt")) << i;
                             std::ofstream(notes / "b" / (std::to_string(i) + ".txt")) << i;
                             ++written;
                         }
                     });
                     // Waiting for 500 of the 2000 rounds makes sure that a already holds notes
                     // when it is renamed. The counter counts rounds, not files.
                     while (written < 500)
                         QApplication::processEvents(QEventLoop::AllEvents, 5), runUntilIdle();
                     fs::rename(notes / "a", notes / "b");
                     writer.join();
                     settle();
                     EXPECT_EQ(treeLines(), (std::vector<std::string>{"folder \"ROOT\" selected", "  folder \"b\""}));
                 },
                 [&] { tapTreeItem(u"ROOT/b"); },
                 [&] { EXPECT_EQ(listNames(), notesOnDisk(program.folder() / "notes/b")); }});
}

TEST(FollowingDisk, ALinkLoopMadeWhileRunningIsNeverWalked)
{
    ProgramRun program(browserSettings("TreeOnly"));
    makeFolder(program, "notes/a");
    program.run({[&] {
        // This link leads back to the folder above a, so following it would give a/loop/a/loop
        // without end. Its name is not a note's, and the tree leaves it out; the link b.txt leads
        // to a folder too, but shows as a note.
        fs::create_directory_symlink(program.folder() / "notes", program.folder() / "notes/a/loop");
        fs::create_directory_symlink(program.folder() / "notes/a", program.folder() / "notes/a/b.txt");
        settle();
        // Written after the links are in place: a is still followed, and c.txt appears once
        // instead of again below a link.
        write(program, "notes/a/c.txt");
        settle();
        EXPECT_EQ(treeLines(), (std::vector<std::string>{"folder \"ROOT\" selected", "  folder \"a\"",
                                                         "    note \"b.txt\"", "    note \"c.txt\""}));
    }});
}

// The program's own changes are heard too, and find everything in place.
TEST(FollowingDisk, TheProgramsOwnChangesAreNotAppliedTwice)
{
    ProgramRun program(browserSettings("all"));
    program.writeFile("notes/a.txt", "a\n");
    program.run({[&] { tapTreeItem(u"ROOT"); },
                 [&] { chooseCommand(IDM_BROWSER_NEW_FOLDER); },
                 [&] { typeLabel(u"made"); },
                 [&] { tapTreeItem(u"ROOT"); },
                 [&] { tapListItem(u"a.txt"); },
                 [&] { deleteAnswering(IDOK); },
                 [&] {
                     // The new folder and the deletion were already shown when the commands ran.
                     // Delivering their changes now must not add "made" a second time or disturb
                     // the selection.
                     settle();
                     EXPECT_EQ(treeLines(), (std::vector<std::string>{"folder \"ROOT\" selected", "  folder \"made\""}));
                     EXPECT_EQ(entriesBelow(program.folder() / "notes"), (std::vector<std::string>{"folder \"made\""}));
                 }});
}

TEST(FollowingDisk, RenamingOrDeletingWhatAnotherProgramRemovedSaysSoAndRefreshes)
{
    ProgramRun program(browserSettings("all"));
    makeFolder(program, "notes/gone");
    makeFolder(program, "notes/kept");
    program.writeFile("notes/n.txt", "n\n");
    program.writeFile("notes/o.txt", "o\n");
    program.run({[&] { tapListItem(u"n.txt"); },
                 [&] {
                     // No settle() follows, so the list still offers n.txt when the delete command
                     // runs and the command itself has to find the note missing.
                     fs::remove(program.folder() / "notes/n.txt");
                     // The focus decides what the command deletes: with the list focused it is the
                     // chosen note, not the folder selected in the tree.
                     SetFocus(browserMode.list.window);
                     deleteAnswering(IDOK);
                     EXPECT_EQ(messageTexts().back(),
                               "Error|The note is no longer there: another program has renamed or deleted it");
                     EXPECT_EQ(listNames(), (std::vector<std::string>{"o.txt"}));
                     // Once the list is refreshed, o.txt is its one item, and the deletion must
                     // not fall on it in place of n.txt.
                     EXPECT_TRUE(fs::exists(program.folder() / "notes/o.txt"));
                 },
                 [&] { tapTreeItem(u"ROOT/gone"); },
                 [&] {
                     // One folder goes and another comes, which is not a rename: the label edit
                     // must not carry over to gone-elsewhere. Again nothing is settled, so the
                     // edit starts on a stale item.
                     fs::remove(program.folder() / "notes/gone");
                     fs::create_directory(program.folder() / "notes/gone-elsewhere");
                     chooseCommand(IDM_BROWSER_RENAME);
                 },
                 [&] { typeLabel(u"kept"); },
                 [&] {
                     // The typed name belongs to an existing folder, so two things are wrong at
                     // once. The missing folder is what gets reported, and kept stays untouched.
                     EXPECT_EQ(messageTexts().back(),
                               "Error|The folder is no longer there: another program has renamed or deleted it");
                     EXPECT_EQ(treeLines(), (std::vector<std::string>{"folder \"ROOT\" selected", "  folder \"gone-elsewhere\"",
                                                                      "  folder \"kept\""}));
                     EXPECT_TRUE(fs::is_directory(program.folder() / "notes/kept"));
                 }});
}

TEST(FollowingDisk, AtTheWatchLimitActivationReadsTheShownFolderAgain)
{
    ProgramRun program(browserSettings("all"));
    makeFolder(program, "notes/a");
    // Set before the program starts, so that it already applies when the first watches are made.
    limitChangeWatches(1);
    program.run({[&] { tapTreeItem(u"ROOT/a"); },
                 [&] {
                     write(program, "notes/a/n.txt");
                     settle();
                     EXPECT_TRUE(listNames().empty()) << "the folder is beyond the limit";
                     QEvent activation(QEvent::WindowActivate);
                     QApplication::sendEvent(QApplication::topLevelWidgets().value(0), &activation);
                     // Not settle(): no changes are delivered here, so n.txt can appear just
                     // because the activation made the program read the folder again.
                     runUntilIdle();
                     EXPECT_EQ(listNames(), (std::vector<std::string>{"n.txt"}));
                 }});
    // The limit lies outside the program object and would outlast this test, so -1 lifts it for
    // the tests that follow.
    limitChangeWatches(-1);
}

// Every folder below the notes folder, as the tree labels it from "ROOT".
std::vector<std::u16string> folderLabelsOnDisk(const fs::path& notes)
{
    // For notes/f0/s0 the label is "ROOT/f0/s0". The notes folder itself is not included, so
    // callers add one for it, and the order is whatever the iterator gives.
    std::vector<std::u16string> labels;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(notes)) {
        if (entry.is_directory())
            labels.push_back(u"ROOT/" + Utf8ToUtf16(fs::relative(entry.path(), notes).string()));
    }
    return labels;
}

// The walks below registered folders wait at a hold while it lasts.
struct HeldWatchWalks {
    explicit HeldWatchWalks(int folders) { holdWatchWalks(folders); }
    // The test also lifts the hold in the middle of a step. A failed ASSERT leaves that step
    // early, and then this call keeps later tests from being held.
    ~HeldWatchWalks() { holdWatchWalks(-1); }
    HeldWatchWalks(const HeldWatchWalks&) = delete;
    HeldWatchWalks& operator=(const HeldWatchWalks&) = delete;
};

// Folders made, renamed and deleted by another program before the walk of
// the notes folder's watch has reached them, while the tree's fill and
// Find's index read them: each reading watches its folder first, so the
// tree ends as the disk is, every folder watched once, and changes made
// there afterwards are followed, before the walk and after it.
TEST(FollowingDisk, FoldersChangedWhileTheWatchIsWalkedAreShownAndFollowed)
{
    ProgramRun program(browserSettings("all"));
    // Makes 40 folders with 60 inside each, 2440 in all. The poll below adds 3 and removes 61 with
    // f37 and 1 with s5, which leaves 2381; with the root, the first check expects 2382 items and
    // as many watches.
    for (int top = 0; top < 40; ++top) {
        for (int inner = 0; inner < 60; ++inner)
            makeFolder(program, "notes/f" + std::to_string(top) + "/s" + std::to_string(inner));
    }
    const fs::path notes = program.folder() / "notes";
    // Taken before the program runs, because the walk begins during its start.
    const HeldWatchWalks held(0);
    bool changedDuringWalk = false;
    // A std::function, because the callback has to name itself to be queued again: it tries on
    // each turn of the loop until the browser window exists, then makes its changes once.
    std::function<void()> poll = [&] {
        if (browserMode.window == nullptr) {
            QTimer::singleShot(0, poll);
            return;
        }
        // Recorded here and asserted in the first step; without it the test could pass with the
        // walk already over.
        changedDuringWalk = watchWalkHeld(browserMode.window);
        makeFolder(program, "notes/f0/s0/new/deeper");
        makeFolder(program, "notes/made");
        fs::rename(notes / "f39", notes / "g39");
        fs::rename(notes / "f38/s7", notes / "f38/t7");
        fs::remove_all(notes / "f37");
        fs::remove_all(notes / "f36/s5");
    };
    QTimer::singleShot(0, poll);
    const auto shownAsOnDisk = [&] {
        const std::vector<std::u16string> onDisk = folderLabelsOnDisk(notes);
        // A folder watched twice would make this count too high, a missed one too low.
        EXPECT_EQ(watchedFolders(browserMode.window).size(), onDisk.size() + 1);
        for (const std::u16string& labels : onDisk)
            EXPECT_NE(treeItem(labels), nullptr) << utf8(labels);
        // Each folder on disk was found above, so an equal count also rules out leftover items,
        // such as the old names f39 and f38/s7.
        EXPECT_EQ(SendMessageW(browserMode.tree.window, TVM_GETCOUNT, 0, 0), static_cast<LRESULT>(onDisk.size() + 1));
    };
    program.run({[&] {
                     settle();
                     ASSERT_TRUE(changedDuringWalk) << "the walk was not held";
                     // Still held, so the tree and the watches checked next come from the
                     // program's own readings and not from the walk.
                     ASSERT_TRUE(watchWalkHeld(browserMode.window));
                     shownAsOnDisk();
                     // One place was created during the hold and the other renamed, so following
                     // them depends on the watches set by those readings.
                     makeFolder(program, "notes/f0/s0/new/deeper/added");
                     makeFolder(program, "notes/g39/s0/added");
                     settle();
                     EXPECT_NE(treeItem(u"ROOT/f0/s0/new/deeper/added"), nullptr);
                     EXPECT_NE(treeItem(u"ROOT/g39/s0/added"), nullptr);
                     holdWatchWalks(-1);
                     shownAsOnDisk();
                 },
                 [&] {
                     // After the release, one change goes to a folder renamed during the hold and
                     // one to a folder untouched so far. The last check then shows that the walk
                     // added no second watch.
                     makeFolder(program, "notes/f38/t7/added");
                     makeFolder(program, "notes/f1/s1/added");
                     settle();
                     EXPECT_NE(treeItem(u"ROOT/f38/t7/added"), nullptr);
                     EXPECT_NE(treeItem(u"ROOT/f1/s1/added"), nullptr);
                     shownAsOnDisk();
                 }});
}

}  // namespace
