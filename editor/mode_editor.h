#pragma once
// The editor mode: one note at a time, as text in a multi-line edit control
// or rendered by a viewer; "Smart" switches between the two.

#include <cstdint>
#include <memory>

#include "app/mode.h"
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
    // The most characters the editor holds, and the most a note file gives.
    static constexpr int kEditLimit = 16383;
    static constexpr int kNoteLimit = 16384;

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
    // the rendered view, focused; the note starts clean.
    void loadNote(LPCWSTR path, NoteFile file);
    // Writes the edit text to the note's file, or to a file named after its
    // first line. False, after telling the user, when nothing could be
    // saved; the note then stays dirty and the file as it was.
    bool saveNote();

    void copySelection();
    void cutSelection();
    void pasteClipboard();
    // Replaces the selection with the text (the empty text deletes it).
    // False, changing nothing, when the result would not fit the editor.
    bool replaceSelection(LPCWSTR text);

    HWND editWindow = nullptr;
    HWND mainWindow = nullptr;
    Settings* settings = nullptr;
    MemoViewer viewer;
    TextFinder finder;
    RECT viewerRect;
    RECT editRect;
    std::int32_t viewState = 0;  // 0 no note loaded yet, 1 rendered view, 2 edit control
    std::int32_t sizedPane = 0;  // 1 the edit control; anything else the viewer
    bool syncFirstLine = false;
    bool dirty = false;
    // The loaded file holds more than the editor can: saving would cut it.
    bool noteTooLong = false;
    // The user has agreed to end the program.
    bool quitAgreed = false;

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
};

LRESULT editorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The editor's entry and exit. A note that cannot be read is not entered:
// the user is told, and the browser stays.
void openNoteInEditor(LPCWSTR path);
void returnToBrowser();
