#pragma once
// The Option dialog: the settings people change (the browser layout, the
// notes folder, the font sizes, the start mode). OK applies at once what can
// change at once and writes the changed keys back into the settings file.

#include "platform/platform.h"

// Runs the dialog modally over `owner`.
void showOptionDialog(HWND owner);
INT_PTR optionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
