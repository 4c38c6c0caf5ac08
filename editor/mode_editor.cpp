/*
 * Runs the editor's window, which holds an edit control and a rendered viewer and shows one of
 * them at a time. create builds all three and must run first, since the window procedure finds its
 * ModeEditor through the window's user data. The edit control's change reports set dirty, which
 * decides whether leaving or quitting asks first. showEditControl and showRenderedView swap the
 * panes, and sizedPane tells onSize which one to lay out. The free functions at the end switch
 * between browser and editor.
 */
#include "editor/mode_editor.h"

#include <memory>

#include "app/main_window.h"
#include "app/modes.h"
#include "resources/resource_ids.h"
#include "settings/settings.h"

namespace {

constexpr int kEditorWindowId = 500;
constexpr int kEditControlId = 502;
// An id that no menu sends; the editor takes it all the same.
constexpr WORD kRetiredCommand = 32828;
// A top of -1 marks a pane as not shown, and paint then skips its frame.
constexpr RECT kHidden = {-1, -1, -1, -1};

constexpr LPCWSTR kUnsavedQuestion = u"저장하지 않았습니다. 저장하고 닫습니까?";
constexpr LPCWSTR kWarningCaption = u"Warning";

HMENU childId(int id)
{
    return reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id));
}

ModeEditor* editorOf(HWND window)
{
    return reinterpret_cast<ModeEditor*>(GetWindowLongW(window, GWL_USERDATA));
}

LRESULT onEditorPaint(HWND window, ModeEditor* editor)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    editor->paint(dc, WM_PAINT, 0, 0);
    EndPaint(window, &paint);
    return 0;
}

// Commands of menu 132 that do nothing, and the ids the editor takes
// without a menu item.
bool isInertCommand(WORD command)
{
    switch (command) {
    case kEditorWindowId:
    case kRetiredCommand:
        return true;
    default:
        return false;
    }
}

}  // namespace

void ModeEditor::create(HINSTANCE instance, HWND mainWindowHandle, Settings* settingsRecord)
{
    viewerRect = kHidden;
    editRect = kHidden;
    mainWindow = mainWindowHandle;
    settings = settingsRecord;

    RECT main;
    GetClientRect(mainWindow, &main);
    window = CreateWindowExW(0, u"ModeEditor", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, main.right, main.bottom,
                             mainWindow, childId(kEditorWindowId), instance, nullptr);
    // The procedure goes in before its user data; a message in between finds a null editor and
    // gets the default handling. Both are in place before the children are created, so that their
    // notifications find the editor.
    SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(editorWindowProc));
    SetWindowLongW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));

    syncFirstLine = settings->syncFirstLine != 0;
    rootFolder = settings->defaultFile;

    const RECT client = clientSize();
    const Margins v = viewerMargins();
    editRect = kHidden;
    viewerRect = {v.left, v.top, client.right - v.right, client.bottom - v.bottom};

    editWindow = CreateWindowExW(0, u"edit", nullptr,
                                 WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_AUTOVSCROLL | ES_MULTILINE,
                                 editRect.left, editRect.top, 0, 0, window, childId(kEditControlId), instance,
                                 nullptr);
    // The user can neither type nor paste beyond what saving can write.
    SendMessageW(editWindow, EM_LIMITTEXT, kEditLimit, 0);
    viewer.create(instance, window, settings, viewerRect.left, viewerRect.top, viewerRect.right, viewerRect.bottom);
    viewer.owner = this;
    macros.load();
}

// Becoming the current mode puts up the editor's bar in place of the one
// before; hiding only hides.
void ModeEditor::show(int visible)
{
    Mode::show(visible);
    // Showing and hiding both make the viewer the pane that the next resize lays out.
    sizedPane = 2;
    if (visible)
        createMenuBar(mainWindow, IDR_EDITOR_MENU);
}

LRESULT ModeEditor::paint(HDC dc, UINT, WPARAM, LPARAM)
{
    if (viewerRect.top >= 0)
        Rectangle(dc, viewerRect.left, viewerRect.top, viewerRect.right, viewerRect.bottom);
    if (editRect.top >= 0)
        Rectangle(dc, editRect.left, editRect.top, editRect.right, editRect.bottom);
    return 0;
}

LRESULT ModeEditor::onCommand(UINT, WPARAM wParam, LPARAM)
{
    const WORD command = LOWORD(wParam);
    switch (command) {
    case IDM_EDITOR_SMART: toggleView(); return 0;
    case IDM_EDITOR_SAVE: saveNote(); return 0;
    case IDM_EDITOR_CLOSE:
        if (mayLeaveNote())
            returnToBrowser();
        return 0;
    case IDM_EDITOR_SAVE_CLOSE:
        if (saveNote())
            returnToBrowser();
        return 0;
    case IDM_EDITOR_COPY: copySelection(); return 0;
    case IDM_EDITOR_CUT: cutSelection(); return 0;
    case IDM_EDITOR_PASTE: pasteClipboard(); return 0;
    case IDM_EDITOR_EXIT: onExit(); return 0;
    case IDM_EDITOR_UNDO: undoEdit(); return 0;
    case IDM_EDITOR_REDO: redoEdit(); return 0;
    case IDM_EDITOR_DELETE: deleteSelection(); return 0;
    case IDM_EDITOR_MACRO_1:
    case IDM_EDITOR_MACRO_2:
    case IDM_EDITOR_MACRO_3:
    case IDM_EDITOR_MACRO_4:
    // The ids have to run on without a gap: the third one gives 2 + 1, macro 3.
    case IDM_EDITOR_MACRO_5: insertMacro(command - IDM_EDITOR_MACRO_1 + 1); return 0;
    case IDM_EDITOR_SAVE_MACRO: saveMacro(); return 0;
    case IDM_EDITOR_FIND: case IDM_FIND_KEY: finder.find(*this); return 0;
    case IDM_EDITOR_FIND_NEXT: case IDM_FIND_NEXT_KEY: finder.findAgain(*this, 1); return 0;
    case IDM_EDITOR_FIND_PREV: case IDM_FIND_PREV_KEY: finder.findAgain(*this, -1); return 0;
    // 0 tells the caller that the command was taken, -1 that it was not.
    default: return isInertCommand(command) ? 0 : -1;
    }
}

LRESULT ModeEditor::onSize(HWND, UINT, WPARAM, LPARAM)
{
    const RECT client = clientSize();
    if (sizedPane == 1) {
        const Margins e = editMargins();
        // Margins are distances from each edge: a client width of 240 with 4 on the left and 6 on
        // the right gives x 4 and a width of 230.
        SetWindowPos(editWindow, nullptr, e.left, e.top, client.right - e.right - e.left,
                     client.bottom - e.bottom - e.top, 0);
    } else {
        const Margins v = viewerMargins();
        viewer.resize(v.left, v.top, client.right - v.right - v.left, client.bottom - v.bottom - v.top);
    }
    return 0;
}

LRESULT ModeEditor::onChildMessage(UINT, WPARAM wParam, LPARAM)
{
    if (HIWORD(wParam) == EN_CHANGE)
        dirty = true;
    return 0;
}

// A note that can only be viewed stays in the rendered view.
void ModeEditor::toggleView()
{
    if (viewState == ViewState::Rendered && noteKind == NoteKind::Editable)
        showEditControl();
    else if (viewState == ViewState::Text)
        showRenderedView();
}

bool ModeEditor::mayQuit()
{
    // Only the current editor with unsaved changes asks. Consent is remembered, so that closing
    // goes through without a second question; a refusal is not, and the next attempt asks again.
    if (quitAgreed || currentMode != this || !dirty)
        return true;
    quitAgreed = mayLeaveNote();
    return quitAgreed;
}

bool ModeEditor::mayLeaveNote()
{
    if (!dirty)
        return true;
    switch (MessageBoxW(window, kUnsavedQuestion, kWarningCaption, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    // Yes lets the user leave only if the save works; No leaves with the changes unsaved. Cancel,
    // or a box that could not be shown, keeps the note open.
    case IDYES: return saveNote();
    case IDNO: return true;
    default: return false;
    }
}

// The main window asks mayQuit before it closes; the question has been
// answered here already.
void ModeEditor::onExit()
{
    if (!mayLeaveNote())
        return;
    // Has to be set before the send, which returns only after the main window has handled
    // WM_CLOSE.
    quitAgreed = true;
    SendMessageW(mainWindow, WM_CLOSE, 0, 0);
}

// The edit control keeps the text while the viewer shows, so nothing is copied here. The viewer is
// shrunk to nothing off the corner rather than hidden, and the whole window is repainted so that
// the frame moves to the other pane.
void ModeEditor::showEditControl()
{
    const RECT client = clientSize();
    const Margins e = editMargins();
    viewerRect = kHidden;
    editRect = {e.left, e.top, client.right - e.right, client.bottom - e.bottom};
    MoveWindow(viewer.window, -1, -1, 0, 0, TRUE);
    MoveWindow(editWindow, e.left, e.top, (client.right - e.right) - e.left, (client.bottom - e.bottom) - e.top,
               TRUE);
    InvalidateRect(window, nullptr, TRUE);
    SetFocus(editWindow);
    viewState = ViewState::Text;
    sizedPane = 1;
}

void ModeEditor::showRenderedView()
{
    const RECT client = clientSize();
    const Margins v = viewerMargins();
    editRect = kHidden;
    viewerRect = {v.left, v.top, client.right - v.right, client.bottom - v.bottom};
    MoveWindow(viewer.window, v.left, v.top, (client.right - v.right) - v.left, (client.bottom - v.bottom) - v.top,
               TRUE);
    MoveWindow(editWindow, -1, -1, 0, 0, TRUE);
    // The edit control holds the current text, so the viewer is given it afresh on each switch.
    // make_unique zeroes the buffer, so a read that fails gives an empty text.
    auto text = std::make_unique<WCHAR[]>(kNoteBufferLength);
    GetWindowTextW(editWindow, text.get(), static_cast<int>(kNoteLimit));
    viewer.setText(text.get());
    InvalidateRect(window, nullptr, TRUE);
    SetFocus(viewer.window);
    sizedPane = 2;
    viewState = ViewState::Rendered;
}

RECT ModeEditor::clientSize() const
{
    RECT client;
    GetClientRect(window, &client);
    return client;
}

ModeEditor::Margins ModeEditor::editMargins() const
{
    // Read through the settings pointer at each layout, so a changed margin counts from the next
    // one on, and the record has to outlive the editor.
    return {settings->editViewerBorderLeft, settings->editViewerBorderTop, settings->editViewerBorderRight,
            settings->editViewerBorderBottom};
}

ModeEditor::Margins ModeEditor::viewerMargins() const
{
    return {settings->wysiwygViewerBorderLeft, settings->wysiwygViewerBorderTop, settings->wysiwygViewerBorderRight,
            settings->wysiwygViewerBorderBottom};
}

LRESULT editorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ModeEditor* editor = editorOf(window);
    if (editor == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_SIZE: editor->onSize(window, message, wParam, lParam); return 0;
    case WM_PAINT: return onEditorPaint(window, editor);
    case WM_COMMAND:
        // Only the edit control's notifications are taken here; any other command gets the default
        // handling and does not reach onCommand this way.
        if (LOWORD(wParam) == kEditControlId) {
            editor->onChildMessage(WM_COMMAND, wParam, lParam);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

void openNoteInEditor(LPCWSTR path)
{
    // Opened before anything changes, so a file that cannot be opened leaves the browser as it
    // was.
    NoteFile file = editorMode.openNoteFile(path);
    if (!file)
        return;
    currentMode = &editorMode;
    browserMode.show(0);
    editorMode.show(1);
    editorMode.loadNote(path, std::move(file));
}

// Asks nothing about unsaved changes: onCommand settles that first through mayLeaveNote or
// saveNote. The editor's filePath is still needed after hiding, as it names the note the browser
// is to preview.
void returnToBrowser()
{
    currentMode = &browserMode;
    editorMode.show(0);
    browserMode.show(1);
    browserMode.previewFromDisk(editorMode.filePath);
}
