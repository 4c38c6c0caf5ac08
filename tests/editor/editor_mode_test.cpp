// The editor mode in the whole program: the "Smart" switch and its layout,
// the commands of menu 132, the unsaved-changes question and quitting.

#include <gtest/gtest.h>

#include <QWidget>

#include "platform/testing/recording_dc.h"
#include "platform/window_object.h"
#include "tests/editor/editor_support.h"

using namespace platform::testing;
using namespace editor_test;

namespace {

constexpr LPCWSTR kNote = u"notes\\a.txt";

// Eight different numbers, so that a swapped side or a child laid out with the other one's margins
// shows up in the rectangles. The "edit" keys place the edit control, the "wysiwyg" keys the
// viewer.
const std::string kMargins =
    "[EditorSize]\n"
    "editor.edit.viewer.border.top = 4\neditor.edit.viewer.border.left = 3\n"
    "editor.edit.viewer.border.right = 5\neditor.edit.viewer.border.bottom = 6\n"
    "editor.wysiwyg.viewer.border.top = 7\neditor.wysiwyg.viewer.border.left = 8\n"
    "editor.wysiwyg.viewer.border.right = 9\neditor.wysiwyg.viewer.border.bottom = 10\n";

RECT editorClient()
{
    RECT client{};
    GetClientRect(editorMode.window, &client);
    return client;
}

// Where kMargins puts the edit control: in a client area of 300 by 200 from 3, 4 to 295, 194. Left
// and top are fixed, right and bottom follow the size.
Corners editPlace(const RECT& client)
{
    return {3, 4, client.right - 5, client.bottom - 6};
}

// The same for the viewer with its own margins: 300 by 200 gives 8, 7 to 291, 190.
Corners viewerPlace(const RECT& client)
{
    return {8, 7, client.right - 9, client.bottom - 10};
}

// Opens the note, shows the edit control and types at the start of the text.
void editNote(const std::u16string& typed)
{
    // The note has to come first, because "Smart" does nothing until one is loaded; only then does
    // the typing find the edit control shown.
    openNoteInEditor(kNote);
    command(IDM_EDITOR_SMART);
    select(0, 0);
    typeText(typed);
}

// Paints the editor into a recording device instead of the screen and keeps only the Rectangle
// calls, so a test sees how many outlines are drawn and where.
std::vector<Corners> outlinesPainted()
{
    RecordingDC dc;
    editorMode.paint(&dc, WM_PAINT, 0, 0);
    std::vector<Corners> outlines;
    for (const RecordedCall& call : dc.calls()) {
        if (call.kind == RecordedCall::Kind::Rectangle)
            outlines.push_back(corners(call.rect));
    }
    return outlines;
}

}  // namespace

TEST(EditorMode, SmartBeforeAnyNoteChangesNothing)
{
    // Starting in the editor mode is the way to have the editor shown with no note loaded.
    ProgramRun program(editorSettings(kMargins + "[Init]\ninit.mode = editor\n"));
    Corners editBefore{}, viewerBefore{}, editAfter{}, viewerAfter{};
    HWND focusBefore = nullptr;
    HWND focusAfter = nullptr;
    program.run({[&] {
        ASSERT_EQ(currentMode, &editorMode);
        editBefore = corners(placement(editorMode.editWindow));
        viewerBefore = corners(placement(editorMode.viewer.window));
        focusBefore = GetFocus();
        command(IDM_EDITOR_SMART);
        editAfter = corners(placement(editorMode.editWindow));
        viewerAfter = corners(placement(editorMode.viewer.window));
        focusAfter = GetFocus();
        // The state is neither Text nor Rendered until a load, and "Smart" must not leave it. The
        // viewer's rectangle already holds its margins, the edit control's is parked.
        EXPECT_EQ(editorMode.viewState, ModeEditor::ViewState::None);
        EXPECT_EQ(corners(editorMode.editRect), kParked);
        EXPECT_EQ(corners(editorMode.viewerRect), viewerPlace(editorClient()));
    }});
    EXPECT_EQ(editBefore, kParked);
    EXPECT_EQ(editAfter, editBefore);
    EXPECT_EQ(viewerAfter, viewerBefore);
    EXPECT_EQ(focusAfter, focusBefore);
}

// After the load and after every "Smart": the visible child in its margins,
// focused and outlined; the other parked, though its style stays visible.
TEST(EditorMode, EverySwitchParksTheHiddenChildAndFocusesTheVisibleOne)
{
    ProgramRun program(editorSettings(kMargins));
    program.writeFile("notes/a.txt", "note\n");
    program.run({[&] {
        openNoteInEditor(kNote);
        // Pass 0 looks at the state the load left, before any press. "Smart" comes at the end of a
        // pass, so an odd count means the edit control is shown and an even one the viewer.
        for (int press = 0; press <= 3; ++press) {
            SCOPED_TRACE("after " + std::to_string(press) + " presses of Smart");
            const bool editing = press % 2 == 1;
            const RECT client = editorClient();
            const Corners edit = editing ? editPlace(client) : kParked;
            const Corners viewer = editing ? kParked : viewerPlace(client);
            EXPECT_EQ(editorMode.viewState, editing ? ModeEditor::ViewState::Text : ModeEditor::ViewState::Rendered);
            EXPECT_EQ(corners(placement(editorMode.editWindow)), edit);
            EXPECT_EQ(corners(placement(editorMode.viewer.window)), viewer);
            EXPECT_EQ(corners(editorMode.editRect), edit);
            EXPECT_EQ(corners(editorMode.viewerRect), viewer);
            EXPECT_EQ(GetFocus(), editing ? editorMode.editWindow : editorMode.viewer.window);
            EXPECT_TRUE(IsWindowVisible(editorMode.editWindow));
            EXPECT_TRUE(IsWindowVisible(editorMode.viewer.window));
            // The comparison is with a list of one, so a second outline around the parked child
            // would fail as well.
            EXPECT_EQ(outlinesPainted(), std::vector<Corners>{editing ? edit : viewer});
            command(IDM_EDITOR_SMART);
        }
    }});
}

TEST(EditorMode, SwitchingShowsUnsavedEditsAndReadsNoFile)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "= Title =\nbody\n");
    std::size_t openedAfterLoad = 0;
    program.run({[&] { editNote(u"new "); },
                 [&] {
                     // Counted after the load and the typing. Two switches must add nothing to it:
                     // the text shown comes from the edit control, as the file still holds the old
                     // one.
                     openedAfterLoad = openedPaths().size();
                     command(IDM_EDITOR_SMART);
                     EXPECT_EQ(viewerText(), u"new = Title =\r\nbody\r\n");
                     command(IDM_EDITOR_SMART);
                     EXPECT_EQ(editText(), u"new = Title =\r\nbody\r\n");
                     EXPECT_EQ(openedPaths().size(), openedAfterLoad);
                     EXPECT_TRUE(editorMode.dirty);
                     EXPECT_EQ(bytesOf(program.folder() / "notes/a.txt"), "= Title =\nbody\n");
                     forgetChanges();
                 }});
}

TEST(EditorMode, ResizeLaysOutTheEditControlWhileTheOutlineStays)
{
    ProgramRun program(editorSettings(kMargins));
    program.writeFile("notes/a.txt", "note\n");
    program.run({[&] {
        openNoteInEditor(kNote);
        command(IDM_EDITOR_SMART);
        // Taken before the window changes its size, because the outline is expected to keep this
        // place.
        const Corners outlineBefore = editPlace(editorClient());
        // With the margins 3, 4, 5 and 6 the edit control must end at 300 - 5 = 295 and 200 - 6 =
        // 194. The stored editRect does not follow, and the outline is painted from it.
        MoveWindow(editorMode.window, 0, 0, 300, 200, TRUE);
        EXPECT_EQ(corners(placement(editorMode.editWindow)), (Corners{3, 4, 295, 194}));
        EXPECT_EQ(corners(placement(editorMode.viewer.window)), kParked);
        EXPECT_EQ(corners(editorMode.editRect), outlineBefore);
        EXPECT_EQ(outlinesPainted(), std::vector<Corners>{outlineBefore});
    }});
}

TEST(EditorMode, CloseOnACleanNoteReturnsAtOnce)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "note\n");
    program.run({[&] {
        openNoteInEditor(kNote);
        command(IDM_EDITOR_CLOSE);
        EXPECT_EQ(currentMode, &browserMode);
        EXPECT_TRUE(IsWindowVisible(browserMode.window));
        EXPECT_FALSE(IsWindowVisible(editorMode.window));
        EXPECT_EQ(messageBoxCount(), 0u);
        // Closing only changes the mode; the edit control keeps the text of the note.
        EXPECT_EQ(editText(), u"note\r\n");
    }});
}

TEST(EditorMode, SaveCloseWritesACleanNote)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "note\n");
    const fs::path note = program.folder() / "notes/a.txt";
    // The bytes are the same before and after a save of a clean note, so only a new inode can show
    // that the file was written.
    const ino_t before = inodeOf(note);
    program.run({[&] {
        openNoteInEditor(kNote);
        ASSERT_FALSE(editorMode.dirty);
        command(IDM_EDITOR_SAVE_CLOSE);
        EXPECT_EQ(currentMode, &browserMode);
        EXPECT_EQ(messageBoxCount(), 0u);
    }});
    EXPECT_NE(inodeOf(note), before) << "the file was not written anew";
    EXPECT_EQ(bytesOf(note), "note\n");
}

TEST(EditorMode, InertCommandsAreTakenAndTheMainWindowsAreNot)
{
    // A result of 0 means the editor has taken the command, -1 that it leaves it to others, as for
    // the main window's own commands.
    struct CommandCase {
        WORD id;
        LRESULT result;
    };
    const std::vector<CommandCase> cases = {
        {500, 0},
        {32828, 0},                 {IDM_EXIT, -1},            {IDM_ABOUT_KEY, -1},
        {32829, -1},                {IDM_BROWSER_NEW_FILE, -1},
    };
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "note\n");
    // A typed, unsaved letter in the text view: a command that saved, closed, switched or changed
    // the text would disturb at least one of the things checked below.
    program.run({[&] { editNote(u"x"); },
                 [&] {
                     for (const CommandCase& c : cases) {
                         SCOPED_TRACE("command " + std::to_string(c.id));
                         // Called directly, since the result itself is what is tested; it is
                         // checked together with the lack of any effect.
                         EXPECT_EQ(editorMode.onCommand(WM_COMMAND, c.id, 0), c.result);
                         EXPECT_EQ(editText(), u"xnote\r\n");
                         EXPECT_TRUE(editorMode.dirty);
                         EXPECT_EQ(editorMode.viewState, ModeEditor::ViewState::Text);
                         EXPECT_EQ(currentMode, &editorMode);
                         EXPECT_EQ(messageBoxCount(), 0u);
                     }
                 }});
}

// Leaving a dirty note by "Close" or "Exit" asks first; the answer decides.
struct LeaveCase {
    const char* name;
    WORD command;
    int answer;
    // The answer wrote the text to the file, which also clears the dirty flag.
    bool saved;
    bool ends;          // the program ends
    bool inBrowser;     // otherwise the editor stays, when the program runs on
};

// GoogleTest finds this by the type of its argument and prints the name of the case instead of the
// bytes of the struct.
void PrintTo(const LeaveCase& c, std::ostream* out)
{
    *out << c.name;
}

class LeavingADirtyNote : public ::testing::TestWithParam<LeaveCase> {};

// The third step runs only when the program survives the answer, so its checks cover the cases
// that go on, and those after run cover the ones that end. Both look at the file.
TEST_P(LeavingADirtyNote, AsksOnceAndFollowsTheAnswer)
{
    const LeaveCase& c = GetParam();
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "old\n");
    const fs::path note = program.folder() / "notes/a.txt";
    bool probed = false;
    program.run({[&] { editNote(u"new "); },
                 [&] {
                     // Queued before the command, because the question is asked and answered while
                     // the command runs.
                     queueAnswer(c.answer);
                     command(c.command);
                 },
                 [&] {
                     probed = true;
                     ASSERT_EQ(messageBoxCount(), 1u);
                     // The two modes are objects of different classes, so one branch needs the
                     // cast for both to have the common type Mode*.
                     EXPECT_EQ(currentMode, c.inBrowser ? static_cast<Mode*>(&browserMode) : &editorMode);
                     // "No" does not clear the flag, not even when the browser is shown again: the
                     // note stays dirty until something is loaded.
                     EXPECT_EQ(editorMode.dirty, !c.saved);
                     EXPECT_EQ(editText(), u"new old\r\n") << "the text stays until the next load";
                     EXPECT_EQ(bytesOf(note), c.saved ? "new old\n" : "old\n");
                     forgetChanges();
                 }});
    EXPECT_EQ(probed, !c.ends);
    // Read after the run, since a program that ended never reached the third step. The first box
    // is the question in every case.
    ASSERT_GE(messageBoxCount(), 1u);
    const ShownMessageBox& question = shownMessageBoxes().front();
    EXPECT_EQ(question.caption, u"Warning");
    EXPECT_EQ(question.text, u"저장하지 않았습니다. 저장하고 닫습니까?");
    EXPECT_EQ(question.type, MB_YESNOCANCEL | MB_ICONQUESTION);
    // With "Exit" the program closes after the answer, and that closing must not raise the
    // question a second time, even after "No".
    if (c.ends) {
        EXPECT_EQ(messageBoxCount(), 1u) << "asked again on the way out";
        EXPECT_EQ(bytesOf(note), c.saved ? "new old\n" : "old\n");
    }
}

// "Close" with Yes or No leads to the browser, "Exit" with Yes or No ends the program, and Cancel
// leaves either one in the editor with the dirty text. The names become part of the test names, so
// they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    EditorMode, LeavingADirtyNote,
    ::testing::Values(LeaveCase{"CloseYes", IDM_EDITOR_CLOSE, IDYES, true, false, true},
                      LeaveCase{"CloseNo", IDM_EDITOR_CLOSE, IDNO, false, false, true},
                      LeaveCase{"CloseCancel", IDM_EDITOR_CLOSE, IDCANCEL, false, false, false},
                      LeaveCase{"ExitYes", IDM_EDITOR_EXIT, IDYES, true, true, false},
                      LeaveCase{"ExitNo", IDM_EDITOR_EXIT, IDNO, false, true, false},
                      LeaveCase{"ExitCancel", IDM_EDITOR_EXIT, IDCANCEL, false, false, false}),
    [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

TEST(EditorMode, ClosedDirtyNoteIsReplacedByTheNextLoad)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "a\n");
    program.writeFile("notes/b.txt", "b\n");
    program.run({[&] { editNote(u"x"); },
                 [&] {
                     // Closing with "No" leaves both the text and the dirty flag behind, so the
                     // load that follows has to replace the one and clear the other.
                     queueAnswer(IDNO);
                     command(IDM_EDITOR_CLOSE);
                     openNoteInEditor(u"notes\\b.txt");
                     EXPECT_EQ(editText(), u"b\r\n");
                     EXPECT_FALSE(editorMode.dirty);
                     EXPECT_EQ(editorMode.viewState, ModeEditor::ViewState::Rendered);
                     EXPECT_EQ(GetFocus(), editorMode.viewer.window);
                 }});
    EXPECT_EQ(bytesOf(program.folder() / "notes/a.txt"), "a\n");
}

// mayQuit, which the main window asks before it closes.
struct QuitCase {
    const char* name;
    bool dirty;
    // False for a note that was closed with "No": its flag is still set, but the browser is the
    // mode shown.
    bool inEditor;
    int answer;      // 0: no question expected
    // The expected result of mayQuit: false keeps the program running.
    bool mayQuit;
    bool saved;
};

void PrintTo(const QuitCase& c, std::ostream* out)
{
    *out << c.name;
}

class MayQuit : public ::testing::TestWithParam<QuitCase> {};

// Brings the note into the wanted state, asks mayQuit and counts the questions. After a yes it
// asks once more, because an answer already given must hold.
TEST_P(MayQuit, AsksOnlyForADirtyNoteInTheEditor)
{
    const QuitCase& c = GetParam();
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "old\n");
    const fs::path note = program.folder() / "notes/a.txt";
    program.run({[&] {
                     if (c.dirty)
                         editNote(u"new ");
                     else
                         openNoteInEditor(kNote);
                 },
                 [&] {
                     if (!c.inEditor) {
                         queueAnswer(IDNO);
                         command(IDM_EDITOR_CLOSE);
                         // Drops the question raised by the closing, so that the counts below are
                         // those of mayQuit alone.
                         clearShownMessageBoxes();
                     }
                     // Queued only where a question is expected, so that no unused answer is left
                     // for a later one.
                     if (c.answer != 0)
                         queueAnswer(c.answer);
                     EXPECT_EQ(editorMode.mayQuit(), c.mayQuit);
                     EXPECT_EQ(messageBoxCount(), c.answer != 0 ? 1u : 0u);
                     EXPECT_EQ(bytesOf(note), c.saved ? "new old\n" : "old\n");
                     if (c.mayQuit) {
                         EXPECT_TRUE(editorMode.mayQuit());
                         EXPECT_EQ(messageBoxCount(), c.answer != 0 ? 1u : 0u) << "asked twice";
                     }
                     forgetChanges();
                 }});
}

// A question comes only when the note is dirty and the editor is shown. Of the three answers only
// Cancel forbids quitting, and only Yes writes "new old" to the file.
INSTANTIATE_TEST_SUITE_P(EditorMode, MayQuit,
                         ::testing::Values(QuitCase{"CleanNote", false, true, 0, true, false},
                                           QuitCase{"DirtyNoteLeftInTheBrowser", true, false, 0, true, false},
                                           QuitCase{"DirtyYes", true, true, IDYES, true, true},
                                           QuitCase{"DirtyNo", true, true, IDNO, true, false},
                                           QuitCase{"DirtyCancel", true, true, IDCANCEL, false, false}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

TEST(EditorMode, MayQuitStaysWhenTheAnsweredSaveFails)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "old\n");
    program.run({[&] { editNote(u"new "); },
                 [&] {
                     fs::remove(program.folder() / "notes/a.txt");
                     // A folder now has the name of the note, so the save fails whatever the
                     // user's rights.
                     fs::create_directory(program.folder() / "notes/a.txt");
                     queueAnswer(IDYES);
                     EXPECT_FALSE(editorMode.mayQuit());
                     // The question and then the message about the failed save. The note stays
                     // dirty and quitting is refused, or the typed text would be lost.
                     ASSERT_EQ(messageBoxCount(), 2u);
                     EXPECT_EQ(lastMessageBox()->caption, u"Error");
                     EXPECT_TRUE(editorMode.dirty);
                     forgetChanges();
                 }});
}

// The main window's own ways out ask about a dirty note as well.
class QuitWithADirtyNote : public ::testing::TestWithParam<int> {};

TEST_P(QuitWithADirtyNote, AsksAndCancelKeepsTheProgramRunning)
{
    // The test parameter is an index into this list: 0 is the menu command, 1 the closing of the
    // window on the screen. A new entry needs its number and its name in the suite below.
    const std::vector<std::function<void()>> quits = {
        [] { command(IDM_EXIT); },
        [] { platform::screenWidget()->close(); },
    };
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "old\n");
    bool probed = false;
    program.run({[&] { editNote(u"new "); },
                 [&] {
                     queueAnswer(IDCANCEL);
                     quits[static_cast<std::size_t>(GetParam())]();
                 },
                 [&] {
                     // Reached only if Cancel kept the program running; without the flag a program
                     // that ended would skip these checks unnoticed.
                     probed = true;
                     ASSERT_EQ(messageBoxCount(), 1u);
                     EXPECT_EQ(lastMessageBox()->caption, u"Warning");
                     EXPECT_NE(mainWindow(), nullptr);
                     EXPECT_TRUE(editorMode.dirty);
                     // Nothing more in this step asks; the answer is there for the way out, where
                     // the note is still dirty.
                     queueAnswer(IDNO);
                 }});
    EXPECT_TRUE(probed) << "the program ended without asking";
    EXPECT_EQ(bytesOf(program.folder() / "notes/a.txt"), "old\n");
}

INSTANTIATE_TEST_SUITE_P(EditorMode, QuitWithADirtyNote, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Follows the order of the list in the test: index 0 is the command,
                             // anything else the close button.
                             return std::string(info.param == 0 ? "Command40000" : "CloseButton");
                         });
