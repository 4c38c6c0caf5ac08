#pragma once
// Opening a file from anywhere in the editor, as a note of the tree opens:
// in the rendered view, saved back to that same file by every rule of note
// saving; Close returns to the browser as it was.

#include "platform/types.h"

// The path is kept from the top of the file system, so a relative one
// names the same file whatever happens later.
void openFileInEditor(LPCWSTR path);
// The Open file dialog, showing notes (*.txt) and starting in the root
// folder; the chosen file opens in the editor. Cancel does nothing.
void openFileChosenByUser(HWND owner, LPCWSTR rootFolder);
