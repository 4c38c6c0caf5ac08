#pragma once
// What the driver's steps do to the program and read from it.

#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

std::optional<WORD> virtualKeyNamed(const std::string& name);
std::string focusPane(const std::string& name);
HWND shownViewerWindow();
std::string setShownViewerText(const std::u16string& text);
std::string openNote(const std::u16string& path);
std::string selectItem(const std::string& control, const std::u16string& path, bool activate);
// EM_SETSEL START END on the edit control.
std::string selectEditText(std::optional<int> start, std::optional<int> end);
std::string putOnClipboard(const std::u16string& text);
// A file list, as a file manager puts one there when the user copies or cuts.
std::string putFilesOnClipboard(const std::vector<std::u16string>& paths, bool cut);
// The open dialog's control of that id: its text set, or a click on it.
std::string setDialogField(int id, const std::u16string& text);
std::string clickDialogButton(int id);
// Prints WHAT into `out`; returns an error text, empty when done.
std::string printState(const std::string& what, const std::u16string& argument, std::string* out);
