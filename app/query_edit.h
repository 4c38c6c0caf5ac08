#pragma once
// The one-line query edit of the Find dialogs. Subclassed, it keeps the
// keys a dialog acts on: Return presses OK, Escape cancels, and Up and Down
// go to the dialog as WM_KEYDOWN, so that it can move through its results
// while the focus stays in the query.

#include "platform/platform.h"

// Subclasses the edit with id `id` of the dialog, fills it with the query
// (selected, so that typing replaces it), limits it to 255 characters and
// gives it the focus. Returns the edit.
HWND setUpQueryEdit(HWND dialog, int id, LPCWSTR query);
// The whole text of a window.
std::u16string windowTextOf(HWND window);
