#pragma once
// What the two Find dialogs share: running a dialog from a template, and
// the one-line query edit. Subclassed, the edit keeps the keys a dialog
// acts on: Return presses OK, Escape cancels, and Up and Down go to the
// dialog as WM_KEYDOWN, so that it can move through its results while the
// focus stays in the query.

#include "platform/platform.h"

// Subclasses the edit with id `id` of the dialog, fills it with the query
// (selected, so that typing replaces it), limits it to 255 characters and
// gives it the focus. Returns the edit.
HWND setUpQueryEdit(HWND dialog, int id, LPCWSTR query);
// Runs a dialog from the program's template `id` with the given procedure
// and parameter; the window that had the focus has it again afterwards.
INT_PTR runDialog(WORD id, HWND owner, DLGPROC procedure, LPARAM parameter);

// The whole text of a window.
std::u16string windowTextOf(HWND window);
