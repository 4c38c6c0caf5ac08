// Open file: a note from anywhere, chosen in the file dialog, opens in the
// editor like a note of the tree, is saved back to that file by the rules of
// note saving, and Close returns to the browser as it was.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>

#include "editor/open_file.h"
#include "tests/editor/editor_support.h"

using namespace editor_test;
using namespace platform::testing;

namespace {

// Walks down from the top item by first child alone, so the result holds one label per level of a
// single branch and no siblings. With the root expanded onto folder a and its note, the chain ends
// where an item has no child.
std::vector<std::string> treeLabels()
{
    std::vector<std::string> labels;
    for (HTREEITEM item = browserMode.tree.topItem(); item != nullptr;
         item = reinterpret_cast<HTREEITEM>(
             SendMessageW(browserMode.tree.window, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))))
        labels.push_back(Utf16ToUtf8(browserMode.tree.itemText(item).text));
    return labels;
}

TEST(OpenFile, TheChosenFileOpensRenderedAndIsSavedBackInItsOwnForm)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a/n.txt", "tree note");
    // The file starts with a UTF-8 byte order mark and uses CRLF line ends, the two traits of its
    // form that the save must keep.
    program.writeFile("elsewhere/x.txt", "\xEF\xBB\xBF= 제목 =\r\nfirst\r\n");
    const fs::path chosen = program.folder() / "elsewhere/x.txt";
    std::vector<std::string> treeBefore;
    std::vector<std::string> treeAfter;
    program.run({
        [&] {
            treeBefore = treeLabels();
            // The answer is queued ahead of the command because the dialog takes it while the
            // command is still running; the expectations after it rely on the command having
            // finished.
            queueFileAnswer(Utf8ToUtf16(chosen.string()));
            command(IDM_BROWSER_OPEN_FILE);
            EXPECT_EQ(currentMode, &editorMode);
            EXPECT_EQ(editorMode.viewState, ModeEditor::ViewState::Rendered);
            EXPECT_EQ(editText(), u"= 제목 =\r\nfirst\r\n");
            EXPECT_EQ(viewerText(), u"= 제목 =\r\nfirst\r\n");
            EXPECT_EQ(editorMode.filePath, Utf8ToUtf16(chosen.string()));
        },
        [] { command(IDM_EDITOR_SMART); },
        [] {
            SetWindowTextW(editorMode.editWindow, u"= 제목 =\r\nfirst\r\nsecond\r\n");
            command(IDM_EDITOR_SAVE);
            EXPECT_FALSE(editorMode.dirty);
            command(IDM_EDITOR_CLOSE);
        },
        [&] {
            EXPECT_EQ(currentMode, &browserMode);
            treeAfter = treeLabels();
        },
    });
    // The text set in the edit window had no byte order mark, so finding EF BB BF here shows that
    // the save put it back.
    EXPECT_EQ(bytesOf(chosen), "\xEF\xBB\xBF= 제목 =\r\nfirst\r\nsecond\r\n");
    // The map pairs a folder with "/" and a file with its content. An exact match proves the save
    // left no copy among the notes.
    EXPECT_EQ(treeOf(program.folder() / "notes"), (std::map<std::string, std::string>{{"a", "/"}, {"a/n.txt", "tree note"}}));
    EXPECT_EQ(treeAfter, treeBefore);
    EXPECT_EQ(messageBoxCount(), 0u);
}

TEST(OpenFile, CancelDoesNothing)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/n.txt", "n");
    program.run({[] {
        queueAnswer(IDCANCEL);
        command(IDM_BROWSER_OPEN_FILE);
        EXPECT_EQ(currentMode, &browserMode);
        EXPECT_EQ(editorMode.viewState, ModeEditor::ViewState::None);
        EXPECT_TRUE(editorMode.filePath.empty());
    }});
    EXPECT_EQ(messageBoxCount(), 0u);
}

// Unanswered, the real dialog opens in the root folder showing notes; the
// user picks a file there.
TEST(OpenFile, TheDialogStartsInTheRootFolderShowingNotes)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/n.txt", "picked");
    QString directory;
    QStringList filters;
    QString title;
    program.run({
        [] {
            setAnswerUnqueuedBoxes(false);
            // Posted rather than sent: the dialog runs its own loop, and a direct call would not
            // return in time for the next step to find it open.
            PostMessageW(mainWindow(), WM_COMMAND, IDM_BROWSER_OPEN_FILE, 0);
        },
        [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves just this lambda, so the checks after the run still execute,
            // on empty values.
            ASSERT_NE(dialog, nullptr);
            // Directory, filters and title are copied out now, since the dialog is finished once
            // it is accepted.
            directory = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            title = dialog->windowTitle();
            // The user types the name and presses Open.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QStringLiteral("n.txt"));
            // QFileDialog declares accept() protected, while in QDialog it is public. The call is
            // virtual, so the file dialog's own handling of the typed name still runs.
            static_cast<QDialog*>(dialog)->accept();
        },
        [] {},  // the dialog's loop ends
        [] { EXPECT_EQ(editText(), u"picked"); },
    });
    EXPECT_EQ(directory, QDir(QString::fromStdString((program.folder() / "notes").string())).absolutePath());
    EXPECT_EQ(filters, QStringList{QStringLiteral("Notes (*.txt)")});
    EXPECT_EQ(title, QStringLiteral("Open file"));
}

TEST(OpenFile, ARelativePathIsKeptFromTheTopOfTheFileSystem)
{
    ProgramRun program(editorSettings());
    program.writeFile("x.txt", "relative");
    std::u16string kept;
    program.run({[&] {
        openFileInEditor(u"x.txt");
        kept = editorMode.filePath;
    }});
    // The bare name must resolve against program.folder(), where x.txt was written, and not
    // against the notes folder below it.
    EXPECT_EQ(kept, Utf8ToUtf16(fs::absolute(program.folder() / "x.txt").lexically_normal().string()));
}

}  // namespace
