#pragma once
// The "Save macro" dialog: the five macros listed with the start of what
// each holds; the user picks the one that is to take the selected text.

#include <optional>

#include "platform/platform.h"

class MacroStore;

// The macro chosen (1 to 5) when the user pressed OK; none when the dialog
// was closed otherwise.
std::optional<int> chooseMacroToSave(HINSTANCE instance, HWND owner, const MacroStore& macros);

INT_PTR saveMacroDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
