// Copy, Cut and Paste of notes and folders through the whole program, on
// real files: byte for byte, under free names, never into itself, and with
// the system clipboard holding a file list that file managers understand.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <csignal>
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

// Starting from -1 makes the search begin at the first row, and a negative result means that no
// row is selected. The index is then looked up in listNames(), so both must count the rows alike;
// at() throws if they do not.
std::string selectedListName()
{
    const LRESULT index = SendMessageW(browserMode.list.window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    if (index < 0)
        return "(none)";
    return listNames().at(static_cast<std::size_t>(index));
}

// The clipboard keeps ownership of the data. An absent type and an empty one both come back as an
// empty array, so isEmpty() cannot tell them apart.
QByteArray clipboardData(const char* type)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->data(QString::fromLatin1(type)) : QByteArray();
}

// An absolute path starts with a slash, so the result has three after "file:". Slashes stay as
// they are while a space, for example, becomes %20; links in the path are not resolved.
QByteArray urlOf(const fs::path& path)
{
    return "file://" + QByteArray::fromStdString(fs::absolute(path).lexically_normal().string()).toPercentEncoding("/");
}

// What a file manager puts on the clipboard when the user copies or cuts.
void putFileManagerList(const std::vector<fs::path>& paths, bool cut)
{
    // The two formats end their lines differently: here the verb comes first and a newline stands
    // before each URL, with none at the end, while the URI list closes every URL with CR LF. Only
    // this format carries the cut flag.
    QByteArray gnome = cut ? "cut" : "copy";
    QByteArray uris;
    for (const fs::path& path : paths) {
        gnome += "\n" + urlOf(path);
        uris += urlOf(path) + "\r\n";
    }
    auto* data = new QMimeData;
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    data->setData(QStringLiteral("text/uri-list"), uris);
    // The clipboard takes ownership of the object, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

// Each test gets a fresh program in the "all" layout. It is built before the test body, so the
// body can lay out files in its folder before calling run().
class NoteTransfer : public ::testing::Test {
protected:
    NoteTransfer() : program(browserSettings("all")) {}

    // Without an argument this names the notes folder itself.
    fs::path notes(const std::string& relative = {}) const { return program.folder() / "notes" / relative; }

    ProgramRun program;
};

TEST_F(NoteTransfer, ANoteCopiedIntoItsOwnFolderGetsNumberedNamesAndTheSameBytes)
{
    // A byte order mark, Hangul and CR LF line ends: text that was decoded and written again could
    // lose one of them, so the copies are compared byte for byte.
    const std::string bytes = "\xEF\xBB\xBF= 제목 =\r\nbody\r\n";
    program.writeFile("notes/a/n.txt", bytes);
    // With (1) taken, the first paste must go to (2) and the second to (3), and this file must
    // keep its own text.
    program.writeFile("notes/a/n (1).txt", "taken");
    Lines list;
    std::string selected;
    program.run({
        [] { tapTreeItem(u"ROOT/a"); },
        [] { tapListItem(u"n.txt"); },
        [&] {
            chooseCommand(IDM_BROWSER_COPY);
            chooseCommand(IDM_BROWSER_PASTE);
            chooseCommand(IDM_BROWSER_PASTE);
            // The panes are read inside the step, while the program is running; the files are
            // checked after it.
            list = listNames();
            selected = selectedListName();
        },
    });
    EXPECT_EQ(fileContent(notes("a/n (2).txt")), bytes);
    EXPECT_EQ(fileContent(notes("a/n (3).txt")), bytes);
    EXPECT_EQ(fileContent(notes("a/n (1).txt")), "taken");
    EXPECT_EQ(fileContent(notes("a/n.txt")), bytes);
    EXPECT_EQ(list, (Lines{"n (1).txt", "n (2).txt", "n (3).txt", "n.txt"}));
    // Each paste moves the selection to its new note, so the last one made is selected.
    EXPECT_EQ(selected, "n (3).txt");
    EXPECT_EQ(messageTexts(), Lines{});
}

TEST_F(NoteTransfer, CopyPutsAFileListOnTheSystemClipboardAndCutMarksItCut)
{
    program.writeFile("notes/a/n.txt", "n");
    QByteArray copiedUris, copiedGnome, cutGnome, cutKde;
    program.run({
        [] { tapTreeItem(u"ROOT/a"); },
        [] { tapListItem(u"n.txt"); },
        [&] {
            chooseCommand(IDM_BROWSER_COPY);
            copiedUris = clipboardData("text/uri-list");
            copiedGnome = clipboardData("x-special/gnome-copied-files");
            // Folder a is still the tree's selected item, and focus decides which pane a command
            // acts on: Copy above took the list's note, Cut below takes the folder.
            browserMode.tree.focus();
            chooseCommand(IDM_BROWSER_CUT);
            cutGnome = clipboardData("x-special/gnome-copied-files");
            cutKde = clipboardData("application/x-kde-cutselection");
        },
    });
    EXPECT_EQ(copiedUris, urlOf(notes("a/n.txt")) + "\r\n");
    EXPECT_EQ(copiedGnome, "copy\n" + urlOf(notes("a/n.txt")));
    EXPECT_EQ(cutGnome, "cut\n" + urlOf(notes("a")));
    // A plain URI list cannot say whether its files were cut, so KDE's own type carries that as
    // "1".
    EXPECT_EQ(cutKde, "1");
}

TEST_F(NoteTransfer, AFolderIsCopiedWholeIntoAnotherFolderItsLinksStillLinks)
{
    program.writeFile("notes/a/n.txt", "n");
    // The length is given because the text starts with a NUL; without it the string would be
    // empty.
    program.writeFile("notes/a/sub/m.pk", std::string("\0\xFF", 2));
    // The target is relative, so the copied link points at the n.txt copied beside it. Had the
    // link been followed, entriesBelow would show a file in its place.
    fs::create_symlink("n.txt", notes("a/link.txt"));
    makeFolder(program, "notes/b");
    Lines tree;
    program.run({
        [] {
            tapTreeItem(u"ROOT/a");
            browserMode.tree.focus();
            chooseCommand(IDM_BROWSER_COPY);
        },
        [] { tapTreeItem(u"ROOT/b"); },
        [&] {
            chooseCommand(IDM_BROWSER_PASTE);
            tree = treeLines();
        },
    });
    EXPECT_EQ(entriesBelow(notes("b/a")), (Lines{"link \"link.txt\"", "file \"n.txt\"", "folder \"sub\"",
                                                 "file \"sub/m.pk\""}));
    EXPECT_EQ(fs::read_symlink(notes("b/a/link.txt")), "n.txt");
    EXPECT_EQ(fileContent(notes("b/a/sub/m.pk")), std::string("\0\xFF", 2));
    // The original a stays, and the tree opens b to select the copy inside it.
    EXPECT_EQ(tree, (Lines{"folder \"ROOT\"", "  folder \"a\"", "    folder \"sub\"", "  folder \"b\"",
                           "    folder \"a\" selected", "      folder \"sub\""}));
}

TEST_F(NoteTransfer, CutAndPasteMovesOnceAndASecondPasteDoesNothing)
{
    program.writeFile("notes/a/n.txt", "moved note");
    makeFolder(program, "notes/b");
    Lines afterFirst;
    Lines afterSecond;
    program.run({
        [] { tapTreeItem(u"ROOT/a"); },
        [] { tapListItem(u"n.txt"); },
        [] { chooseCommand(IDM_BROWSER_CUT); },
        [] { tapTreeItem(u"ROOT/b"); },
        [&] {
            chooseCommand(IDM_BROWSER_PASTE);
            afterFirst = entriesBelow(notes());
            // The first paste has used up the cut. A second one must neither look for the note at
            // its old place nor make "n (1).txt", and it must show no message.
            chooseCommand(IDM_BROWSER_PASTE);
            afterSecond = entriesBelow(notes());
            EXPECT_EQ(listNames(), Lines{"n.txt"});
            EXPECT_EQ(selectedListName(), "n.txt");
        },
    });
    // Folder a stays behind, empty, as only the note was cut.
    EXPECT_EQ(afterFirst, (Lines{"folder \"a\"", "folder \"b\"", "file \"b/n.txt\""}));
    EXPECT_EQ(afterSecond, afterFirst);
    EXPECT_EQ(fileContent(notes("b/n.txt")), "moved note");
    EXPECT_EQ(messageTexts(), Lines{});
}

TEST_F(NoteTransfer, AFolderCutAndPastedIntoAnotherMovesWithEverythingBelowIt)
{
    program.writeFile("notes/a/sub/n.txt", "deep");
    makeFolder(program, "notes/b");
    Lines tree;
    program.run({
        [] {
            tapTreeItem(u"ROOT/a");
            browserMode.tree.focus();
            chooseCommand(IDM_BROWSER_CUT);
        },
        [] { tapTreeItem(u"ROOT/b"); },
        [&] {
            chooseCommand(IDM_BROWSER_PASTE);
            tree = treeLines();
        },
    });
    // Folder a is gone from its old place and stands whole under b, and the tree must show the
    // same without a leftover row.
    EXPECT_EQ(entriesBelow(notes()), (Lines{"folder \"b\"", "folder \"b/a\"", "folder \"b/a/sub\"",
                                            "file \"b/a/sub/n.txt\""}));
    EXPECT_EQ(tree, (Lines{"folder \"ROOT\"", "  folder \"b\"", "    folder \"a\" selected", "      folder \"sub\""}));
}

TEST_F(NoteTransfer, AFolderIsNeverPastedIntoItselfOrBelowItself)
{
    program.writeFile("notes/a/sub/n.txt", "n");
    // Taken before the run, so that anything a refused paste adds, moves or removes shows as a
    // difference.
    const Lines before = entriesBelow(notes());
    program.run({
        [] {
            tapTreeItem(u"ROOT/a");
            browserMode.tree.focus();
            chooseCommand(IDM_BROWSER_COPY);
            chooseCommand(IDM_BROWSER_PASTE);
        },
        [] { tapTreeItem(u"ROOT/a/sub"); },
        [] { chooseCommand(IDM_BROWSER_PASTE); },
        [] { tapTreeItem(u"ROOT/a"); },
        [] {
            browserMode.tree.focus();
            chooseCommand(IDM_BROWSER_CUT);
        },
        [] { tapTreeItem(u"ROOT/a/sub"); },
        [] { chooseCommand(IDM_BROWSER_PASTE); },
    });
    EXPECT_EQ(entriesBelow(notes()), before);
    // One message for each of the three pastes: a copied into a, a copied into a/sub, and a cut
    // and pasted into a/sub.
    EXPECT_EQ(messageTexts(), Lines(3, "Error|Can not paste a folder into itself"));
}

TEST_F(NoteTransfer, ANoteGoneBetweenCopyAndPasteIsReportedAndNothingElseHappens)
{
    program.writeFile("notes/a/n.txt", "n");
    Lines tree;
    program.run({
        [] { tapTreeItem(u"ROOT/a"); },
        [] { tapListItem(u"n.txt"); },
        [&] {
            chooseCommand(IDM_BROWSER_COPY);
            fs::remove(notes("a/n.txt"));
            // Read after the file is gone but before the paste, so the comparison below shows what
            // the paste alone does to the tree.
            tree = treeLines();
            chooseCommand(IDM_BROWSER_PASTE);
            EXPECT_EQ(treeLines(), tree);
        },
    });
    EXPECT_EQ(entriesBelow(notes()), Lines{"folder \"a\""});
    EXPECT_EQ(messageTexts(), Lines{"Error|Can not find \"n.txt\""});
}

TEST_F(NoteTransfer, RootAndNoSelectionPutNothingOnTheClipboard)
{
    program.writeFile("notes/a/n.txt", "n");
    QString text;
    program.run({[&] {
        // This text is a marker: had either command put something on the clipboard, it would no
        // longer be there to read back.
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        // The top item is the root folder, which can be neither copied nor cut.
        browserMode.tree.selectItem(browserMode.tree.topItem());
        browserMode.tree.focus();
        chooseCommand(IDM_BROWSER_COPY);
        chooseCommand(IDM_BROWSER_CUT);
        text = QGuiApplication::clipboard()->text();
    }});
    EXPECT_EQ(text, QStringLiteral("kept"));
}

// A file manager's list: notes and folders come in (moved, as it said cut);
// other files, pipes and paths that are gone are skipped and counted.
TEST_F(NoteTransfer, AFileManagersListPastesItsNotesAndFoldersAndSkipsTheRest)
{
    const fs::path outside = program.folder() / "outside";
    program.writeFile("outside/x.txt", "from outside");
    program.writeFile("outside/folder/y.pk", "y");
    program.writeFile("outside/report.doc", "not a note");
    // The pipe's name ends like a note's, so the name alone would let it through. Opening a pipe
    // to read normally waits for a writer, so a paste that tried to read this one could hang.
    ASSERT_EQ(mkfifo((outside / "pipe.txt").c_str(), 0644), 0);
    makeFolder(program, "notes/a");
    program.run({
        [] { tapTreeItem(u"ROOT/a"); },
        [&] {
            // Of the five paths, x.txt and the folder are moved, gone.txt is reported by name, and
            // report.doc and the pipe make up the "2 item(s)" in the warning.
            putFileManagerList({outside / "x.txt", outside / "report.doc", outside / "pipe.txt", outside / "gone.txt",
                                outside / "folder"},
                               true);
            chooseCommand(IDM_BROWSER_PASTE);
            EXPECT_TRUE(clipboardData("text/uri-list").isEmpty()) << "moved: the list is gone";
        },
    });
    EXPECT_EQ(entriesBelow(notes()), (Lines{"folder \"a\"", "folder \"a/folder\"", "file \"a/folder/y.pk\"",
                                            "file \"a/x.txt\""}));
    EXPECT_EQ(fileContent(notes("a/x.txt")), "from outside");
    // Only the two skipped items are left outside; what was pasted has gone from there.
    EXPECT_EQ(entriesBelow(outside), (Lines{"file \"pipe.txt\"", "file \"report.doc\""}));
    EXPECT_EQ(messageTexts(), (Lines{"Error|Can not find \"gone.txt\"",
                                     "Warning|Skipped 2 item(s): only notes and folders can be pasted"}));
}

// In the layouts where the tree shows notes, the pasted note is selected
// there.
TEST(NoteTransferInTheTree, ANoteCopiedInTheTreeIsSelectedInTheTree)
{
    // The fixture above always starts in the "all" layout, so this test builds its own program.
    ProgramRun program(browserSettings("TreeOnly"));
    program.writeFile("notes/a/n.txt", "n");
    Lines tree;
    program.run({
        [&] {
            tapTreeItem(u"ROOT/a/n.txt");
            browserMode.tree.focus();
            chooseCommand(IDM_BROWSER_COPY);
            chooseCommand(IDM_BROWSER_PASTE);
            tree = treeLines();
        },
    });
    EXPECT_EQ(tree, (Lines{"folder \"ROOT\"", "  folder \"a\"", "    note \"n (1).txt\" selected", "    note \"n.txt\""}));
    EXPECT_EQ(fileContent(program.folder() / "notes/a/n (1).txt"), "n");
}

// The disk fills up part-way: in a child process whose file size limit the
// note does not fit. The user is told, the source stays whole and no half
// copy is left.
TEST_F(NoteTransfer, AFailedCopyIsReportedAndLeavesTheSourceWhole)
{
    program.writeFile("notes/a/small.txt", "s");
    program.writeFile("notes/a/big.txt", std::string(100000, 'b'));
    makeFolder(program, "notes/b");
    // Should the fork fail, this value stays and does not read as a normal exit, so the check
    // after the run fails too.
    int status = -1;
    program.run({
        [] {
            tapTreeItem(u"ROOT/a");
            browserMode.tree.focus();
            chooseCommand(IDM_BROWSER_COPY);
        },
        [] { tapTreeItem(u"ROOT/b"); },
        [&] {
            // The child inherits the running program with its clipboard and selected folder, so it
            // can paste at once. The file size limit applies to the child alone.
            const pid_t child = fork();
            ASSERT_NE(child, -1);
            if (child == 0) {
                // By default this signal ends the process. Ignored, it lets the write past the
                // limit fail with an error that the program can report.
                signal(SIGXFSZ, SIG_IGN);
                // At 8192 bytes small.txt fits and big.txt, with 100000, does not, so the copy
                // fails on one file of the folder.
                const rlimit limit{8192, 8192};
                setrlimit(RLIMIT_FSIZE, &limit);
                chooseCommand(IDM_BROWSER_PASTE);
                // Messages gathered in the child are not seen by the parent, so the verdict
                // travels as the exit code. _exit skips destructors and exit handlers, which would
                // otherwise run in the child as well as in the parent.
                _exit(messageTexts() == Lines{"Error|Can not copy \"a\""} ? 0 : 1);
            }
            ASSERT_EQ(waitpid(child, &status, 0), child);
        },
    });
    ASSERT_TRUE(WIFEXITED(status)) << "the pasting process ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed copy was not reported";
    // No "b/a" may be listed, not even one holding just small.txt: a failed folder copy is taken
    // back as a whole.
    EXPECT_EQ(entriesBelow(notes()), (Lines{"folder \"a\"", "file \"a/big.txt\"", "file \"a/small.txt\"",
                                            "folder \"b\""}));
    EXPECT_EQ(fileContent(notes("a/big.txt")), std::string(100000, 'b'));
}

}  // namespace
