// Undo, Redo, Delete, the macros and the keys in the whole program: the
// commands of menu 132 and accelerator table 2 through the real edit
// control, the Save macro dialog and the macros file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <functional>

#include "editor/macros.h"
#include "tests/editor/editor_support.h"

using namespace platform::testing;
using namespace editor_test;

namespace {

constexpr LPCWSTR kNote = u"notes\\a.txt";
constexpr LPCWSTR kOtherNote = u"notes\\b.txt";

// Opens the note and shows the edit control.
void editNote(LPCWSTR path = kNote)
{
    openNoteInEditor(path);
    command(IDM_EDITOR_SMART);
}

// A key with any modifiers, as the user presses it on the focus window.
void pressKeyWith(int key, Qt::KeyboardModifiers modifiers)
{
    // A failed ASSERT leaves only this helper, not the step that called it, so the step would go
    // on without the key having been sent.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    // sendEvent delivers before it returns, which is why both events can live on the stack. They
    // go straight to the focus widget, first the press and then the release.
    QApplication::sendEvent(focus, &press);
    QApplication::sendEvent(focus, &release);
}

// Fills the clipboard through the platform's own calls, in their required order: open, empty, set,
// close. The block is handed over with SetClipboardData and is therefore not freed here.
void putOnClipboard(const std::u16string& text)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // One unit more than the text, for the terminating zero written below. LMEM_FIXED makes the
    // returned handle usable as a pointer without a lock.
    auto* memory = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, (text.size() + 1) * sizeof(WCHAR)));
    std::copy(text.begin(), text.end(), memory);
    memory[text.size()] = 0;
    SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
}

// Posted, so that the dialog's loop runs after the step and the next step
// runs inside it.
void openSaveMacroDialog()
{
    PostMessageW(mainWindow(), WM_COMMAND, IDM_EDITOR_SAVE_MACRO, 0);
}

// The lines must bring their own line ends; only the section header is added in front.
std::string macrosFile(const std::string& lines)
{
    return "[Macros]\n" + lines;
}

}  // namespace

// Each of the program's own changes is one step: Undo takes it back whole
// and marks the note dirty.
TEST(EditCommands, UndoTakesBackEachOfTheProgramsChangesWhole)
{
    // One change to the loaded text: the selection to make first, the command to run on it, and
    // the whole text expected afterwards. Positions count each line break as two, since the edit
    // control holds CR LF.
    struct Case {
        const char* what;
        int start;
        int end;
        std::function<void()> act;
        std::u16string changed;
    };
    // Each case starts from "one two three\r\nend", where 4 to 8 is "two " with its space. The
    // pasted LF and the macro's break both arrive as CR LF, and each insertion must still be a
    // single step for Undo.
    const std::vector<Case> cases = {
        {"cut", 4, 8, [] { command(IDM_EDITOR_CUT); }, u"one three\r\nend"},
        {"paste over a selection", 0, 3, [] { putOnClipboard(u"붙인\n글"); command(IDM_EDITOR_PASTE); },
         u"붙인\r\n글 two three\r\nend"},
        {"delete", 4, 8, [] { command(IDM_EDITOR_DELETE); }, u"one three\r\nend"},
        {"insert macro", 8, 8, [] { command(IDM_EDITOR_MACRO_2); }, u"one two 매크로\r\n둘 three\r\nend"},
    };
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "one two three\nend");
    // The doubled backslash puts a backslash and an n into the file, which the macro turns into a
    // line break. The space before the real line end belongs to the macro and must survive the
    // reading.
    program.writeFile("config/pagelark/macros.ini", macrosFile("macro2=매크로\\n둘 \n"));
    program.run({[&] {
        editNote();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            select(c.start, c.end);
            c.act();
            EXPECT_EQ(editText(), c.changed);
            EXPECT_TRUE(editorMode.dirty);
            // Cleared by hand, since the change itself has just set it; otherwise the check after
            // Undo could not tell whether Undo sets it too.
            editorMode.dirty = false;
            command(IDM_EDITOR_UNDO);
            EXPECT_EQ(editText(), u"one two three\r\nend");
            EXPECT_TRUE(editorMode.dirty) << "an undo is an edit";
            command(IDM_EDITOR_REDO);
            EXPECT_EQ(editText(), c.changed);
            // Leaves the starting text for the next case, whose positions are counted from it.
            command(IDM_EDITOR_UNDO);
        }
        // One Undo more than there were changes. The history has to end at the loaded text, not at
        // the empty control from before the load.
        command(IDM_EDITOR_UNDO);
        EXPECT_EQ(editText(), u"one two three\r\nend") << "nothing before the loaded text";
        forgetChanges();
    }});
}

TEST(EditCommands, AnUndoNeverBringsBackAnotherNotesText)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "first");
    program.writeFile("notes/b.txt", "second");
    // The typing and the check of its result stand in separate steps, so the program's loop runs
    // between them.
    program.run({[] {
                     editNote(kNote);
                     select(5, 5);
                     typeText(u" edited");
                 },
                 [] {
                     EXPECT_EQ(editText(), u"first edited");
                     // Saved, so that the file of the first note holds "first edited" when it is
                     // opened again below; Undo must then not go back to "first".
                     command(IDM_EDITOR_SAVE_CLOSE);
                     editNote(kOtherNote);
                     // Comes right after the load of the second note: a history kept from the
                     // first would put its text into this one, and the next save would write it to
                     // the wrong file.
                     command(IDM_EDITOR_UNDO);
                     EXPECT_EQ(editText(), u"second");
                     EXPECT_FALSE(editorMode.dirty);
                     returnToBrowser();
                     editNote(kNote);
                     command(IDM_EDITOR_UNDO);
                     EXPECT_EQ(editText(), u"first edited") << "reading the note again starts a new history";
                     EXPECT_FALSE(editorMode.dirty);
                 }});
}

TEST(EditCommands, DeleteRemovesTheSelectionAndNothingElse)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "keep\ndrop");
    program.run({[] {
        editNote();
        // With an empty selection the command removes nothing, not even the character after the
        // caret as the Delete key would, and the note stays clean.
        select(4, 4);
        command(IDM_EDITOR_DELETE);
        EXPECT_EQ(editText(), u"keep\r\ndrop");
        EXPECT_FALSE(editorMode.dirty);
        // From the line break to the end: 4 + 2 for CR LF + 4 for "drop" = 10.
        select(4, 10);
        command(IDM_EDITOR_DELETE);
        EXPECT_EQ(editText(), u"keep");
        EXPECT_EQ(selection(), (std::pair(4, 4)));
        EXPECT_TRUE(editorMode.dirty);
        forgetChanges();
    }});
}

TEST(EditCommands, UndoInTheRenderedViewShowsTheResultThere)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "= Title =\n");
    program.run({[] {
                     editNote();
                     select(0, 0);
                     typeText(u"new ");
                 },
                 [] {
                     // Back to the rendered view, with the edit control parked. Undo and Redo must
                     // still change the text held there and then show it anew in the viewer,
                     // without a switch of the view.
                     command(IDM_EDITOR_SMART);
                     EXPECT_EQ(viewerText(), u"new = Title =\r\n");
                     command(IDM_EDITOR_UNDO);
                     EXPECT_EQ(editorMode.viewState, ModeEditor::ViewState::Rendered) << "Undo switches nothing";
                     EXPECT_EQ(viewerText(), u"= Title =\r\n");
                     command(IDM_EDITOR_REDO);
                     EXPECT_EQ(viewerText(), u"new = Title =\r\n");
                     forgetChanges();
                 }});
}

TEST(EditCommands, AMacroThatWouldPassTheNoteLimitIsRefusedWhole)
{
    ProgramRun program(editorSettings());
    // Leaves room for exactly two characters, so that the two macros below fall on either side of
    // the limit.
    program.writeFile("notes/a.txt", std::string(ModeEditor::kEditLimit - 2, 'x'));
    program.writeFile("config/pagelark/macros.ini", macrosFile("macro1=abc\nmacro2=ab\n"));
    program.run({[] {
        editNote();
        select(0, 0);
        // Three characters where two fit: the macro is not shortened to "ab", and the note stays
        // clean.
        command(IDM_EDITOR_MACRO_1);
        EXPECT_EQ(editText().size(), static_cast<std::size_t>(ModeEditor::kEditLimit - 2));
        EXPECT_FALSE(editorMode.dirty);
        // The macros file has no macro3, so this one is empty. It runs before the macro that fits,
        // while the flag must still be clear.
        command(IDM_EDITOR_MACRO_3);
        EXPECT_FALSE(editorMode.dirty) << "an empty macro inserts nothing";
        // Two characters fill the note exactly to the limit, which is still allowed; the caret
        // stands after them at 0 + 2.
        command(IDM_EDITOR_MACRO_2);
        EXPECT_EQ(editText().substr(0, 3), u"abx");
        EXPECT_EQ(selection(), (std::pair(2, 2)));
        forgetChanges();
    }});
}

// The selection saved as macro 2 (Down once in the dialog) is in the file,
// is read back as it was, and inserts with its line breaks and Korean.
TEST(EditCommands, SaveMacroAndInsertMacroKeepLineBreaksAndKoreanInTheFile)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "앞 첫 줄\n둘째 \\ 끝");
    // The comment line, the other macro and the unknown key are there to show that a save changes
    // only its own entry.
    program.writeFile("config/pagelark/macros.ini", "# mine\n[Macros]\nmacro1=one\nother=kept\n");
    std::u16string caption(32, 0);
    program.run({[] {
                     editNote();
                     // Skips the first word and its space. The 11 units to position 13 hold a CR
                     // LF and a backslash, the two things the file has to escape.
                     select(2, 13);
                     openSaveMacroDialog();
                 },
                 [&] {
                     HWND dialog = openDialog();
                     ASSERT_NE(dialog, nullptr);
                     // Cut to the length returned, because the unused rest of the 32 units would
                     // make the comparison below fail.
                     caption.resize(static_cast<std::size_t>(GetWindowTextW(dialog, caption.data(), 32)));
                     pressKey(VK_DOWN);
                 },
                 [] { pressDialogOk(); },
                 [] {
                     select(0, 0);
                     command(IDM_EDITOR_MACRO_2);
                     EXPECT_EQ(editText(), u"첫 줄\r\n둘째 \\ 끝앞 첫 줄\r\n둘째 \\ 끝");
                     EXPECT_EQ(selection(), (std::pair(11, 11)));
                     forgetChanges();
                 }});
    EXPECT_EQ(caption, u"Save macro");
    // The break is stored as a backslash and an n, so the backslash of the text itself has to be
    // doubled; otherwise it could be read back as the start of an escape. The new entry follows
    // the existing ones.
    EXPECT_EQ(bytesOf(program.configFolder() / "pagelark/macros.ini"),
              "# mine\n[Macros]\nmacro1=one\nother=kept\nmacro2=첫 줄\\n둘째 \\\\ 끝\n");
    // A second store that knows only the file: this shows that the macros come back after a
    // restart and not merely from the memory of the run above.
    MacroStore restarted;
    restarted.load();
    EXPECT_EQ(restarted.text(1), u"one");
    EXPECT_EQ(restarted.text(2), u"첫 줄\r\n둘째 \\ 끝");
}

TEST(EditCommands, ClosingTheSaveMacroDialogStoresNothing)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "text");
    program.run({[] {
                     editNote();
                     select(0, 4);
                     openSaveMacroDialog();
                 },
                 [] { EXPECT_TRUE(closeDialog()); },
                 [] {
                     command(IDM_EDITOR_MACRO_1);
                     EXPECT_EQ(editText(), u"text");
                 }});
    // Not even the folder may appear: closing the dialog must make neither the macros file nor the
    // place for it.
    EXPECT_FALSE(fs::exists(program.configFolder() / "pagelark"));
}

// Root writes anywhere, so the folder that cannot be written is one whose
// parent is a regular file.
TEST(EditCommands, AMacroThatCannotBeSavedIsToldAndTheOldOneStays)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "new text");
    program.writeFile("blocker", "a file, not a folder");
    // Set before run, so the program works with it from its first step. The macros folder would
    // have to be made below a regular file, which fails whatever the user's rights.
    setenv("XDG_CONFIG_HOME", (program.folder() / "blocker").c_str(), 1);
    program.run({[&] {
                     editNote();
                     select(0, 3);
                     openSaveMacroDialog();
                 },
                 [] { pressDialogOk(); },
                 [] {
                     ASSERT_NE(lastMessageBox(), nullptr);
                     EXPECT_EQ(lastMessageBox()->text, u"Can not save macro");
                     EXPECT_EQ(lastMessageBox()->caption, u"Error");
                     // The selection is dropped first, so a macro stored in memory in spite of the
                     // failed write would show as "newnew text".
                     select(0, 0);
                     command(IDM_EDITOR_MACRO_1);
                     EXPECT_EQ(editText(), u"new text");
                 }});
    EXPECT_EQ(bytesOf(program.folder() / "blocker"), "a file, not a folder");
}

// ---------------------------------------------------------------- keys

TEST(EditorKeys, SaveUndoAndRedoByKeyWhileTheEditorIsShown)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "note");
    // Each key is the last act of its step and its effect is checked in the next one, after the
    // loop has run. The second argument of pressKey holds Ctrl down.
    program.run({[] {
                     editNote();
                     select(4, 4);
                     typeText(u" one");
                 },
                 [] { pressKey('S', true); },
                 [&] {
                     EXPECT_EQ(bytesOf(program.folder() / "notes/a.txt"), "note one");
                     EXPECT_FALSE(editorMode.dirty);
                     // Undo straight after a save: the save clears the dirty flag but must keep
                     // the history. The four typed characters go back as one step.
                     pressKey('Z', true);
                 },
                 [] {
                     EXPECT_EQ(editText(), u"note");
                     pressKey('Y', true);
                 },
                 [] {
                     EXPECT_EQ(editText(), u"note one");
                     pressKey('Z', true);
                 },
                 [] { pressKeyWith(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); },
                 [] {
                     EXPECT_EQ(editText(), u"note one");
                     // Puts the focus on the edit control explicitly, since the checks that follow
                     // are about keys which that control handles itself.
                     SetFocus(editorMode.editWindow);
                     pressKey('Z', true);
                 },
                 [] {
                     EXPECT_EQ(editText(), u"note") << "the edit control undoes by key itself";
                     EXPECT_TRUE(editorMode.dirty);
                     pressKeyWith(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
                 },
                 [] {
                     EXPECT_EQ(editText(), u"note one");
                     pressKey('A', true);
                 },
                 [] {
                     // "note one" has eight units. Ctrl+A must reach the control as select all and
                     // open no dialog on the way.
                     EXPECT_EQ(selection(), (std::pair(0, 8))) << "Ctrl+A selects all in the edit control";
                     EXPECT_EQ(openDialog(), nullptr);
                     forgetChanges();
                 }});
}

// Delete in the edit control deletes a character; it neither deletes a note
// nor asks about one.
TEST(EditorKeys, DeleteInTheEditControlDeletesCharactersNotNotes)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "abc");
    program.run({[] {
                     editNote();
                     // An empty selection at the start, so the key takes the one character after
                     // the caret and "abc" becomes "bc".
                     select(0, 0);
                     pressKey(VK_DELETE);
                 },
                 [&] {
                     EXPECT_EQ(editText(), u"bc");
                     EXPECT_EQ(messageBoxCount(), 0u);
                     EXPECT_TRUE(fs::exists(program.folder() / "notes/a.txt"));
                     forgetChanges();
                 }});
}
