#pragma once
// The editor mode: one note at a time, as text in a multi-line edit control
// or rendered by a viewer; "Smart" switches between the two.

#include <cstdint>
#include <memory>
#include <string>

#include "app/mode.h"
#include "app/note_limits.h"
#include "editor/macros.h"
#include "editor/find_in_note.h"
#include "viewer/memo_viewer.h"

class Settings;

// Closes a text stream when it goes out of scope.
struct TextStreamCloser {
    void operator()(TextStream* stream) const { fclose(stream); }
};
using NoteFile = std::unique_ptr<TextStream, TextStreamCloser>;

class ModeEditor : public Mode {
public:
    // The most characters the editor holds, as the edit control counts them.
    static constexpr int kEditLimit = static_cast<int>(::kEditLimit);

    enum class ViewState { None, Rendered, Text };
    // A note that can only be viewed: longer than the editor holds, or a
    // file that is no text. It opens in the rendered view and is never saved.
    enum class NoteKind { Editable, TooLong, NotText };

    void create(HINSTANCE instance, HWND mainWindow, Settings* settings);

    void show(int visible) override;
    LRESULT paint(HDC dc, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT onCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT onSize(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT onChildMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void toggleView();
    // True when the program may end now. While the editor shows a dirty
    // note it asks the unsaved-changes question first; once the user has
    // agreed to quit, the answer stands and nothing is asked again.
    bool mayQuit();

    // Opens a note file for loadNote; null, after telling the user, when it
    // cannot be read.
    NoteFile openNoteFile(LPCWSTR path) const;
    // Fills the edit control and the viewer from the opened file and shows
    // the rendered view, focused; the note starts clean. A note that can
    // only be viewed says so.
    void loadNote(LPCWSTR path, NoteFile file);
    // Writes the edit text to the note's file, or to a file named after its
    // first line. False, after telling the user, when nothing could be
    // saved; the note then stays dirty and the file as it was.
    bool saveNote();

    // Another program changed files. A clean note that changed on disk is
    // read again at once, keeping the caret and the view; a dirty one is
    // left alone, and saving it keeps both texts.
    void onDiskChange(const FILECHANGEINFO& change);

    void copySelection();
    void cutSelection();
    void pasteClipboard();
    // Replaces the selection with the text (the empty text deletes it).
    // False, changing nothing, when the result would not fit the editor.
    bool replaceSelection(LPCWSTR text);

    // Undo and Redo of the edit text, Delete of the selection, the macros.
    void undoEdit();
    void redoEdit();
    void deleteSelection();
    void insertMacro(int number);
    void saveMacro();

    HWND editWindow = nullptr;
    HWND mainWindow = nullptr;
    Settings* settings = nullptr;
    MemoViewer viewer;
    TextFinder finder;
    RECT viewerRect;
    RECT editRect;
    ViewState viewState = ViewState::None;  // None until a note is loaded
    std::int32_t sizedPane = 0;  // 1 the edit control; anything else the viewer
    bool syncFirstLine = false;
    bool dirty = false;
    NoteKind noteKind = NoteKind::Editable;
    // The user has agreed to end the program.
    bool quitAgreed = false;
    MacroStore macros;

    // The note's text and form as the editor last read or wrote its file,
    // so that a save can tell whether another program changed it meanwhile.
    struct NoteOnDisk {
        std::u16string text;
        TextFileForm form;
    };
    NoteOnDisk onDisk;

private:
    struct Margins {
        int left;
        int top;
        int right;
        int bottom;
    };

    void showEditControl();
    void showRenderedView();
    RECT clientSize() const;
    Margins editMargins() const;
    Margins viewerMargins() const;
    // The unsaved-changes question, asked only when the note is dirty: true
    // when the caller may go on (saved, or declined), false to stay.
    bool mayLeaveNote();
    void onExit();
    // The rendered view, while it shows, takes the edit text again.
    void renderEdits();
    void rememberNoteOnDisk(std::u16string text, TextFileForm form);
    bool changedOnDisk() const;
    bool saveConflictCopy(LPCWSTR text);
    void reloadNote();
};

LRESULT editorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The editor's entry and exit. A note that cannot be read is not entered:
// the user is told, and the browser stays.
void openNoteInEditor(LPCWSTR path);
void returnToBrowser();
