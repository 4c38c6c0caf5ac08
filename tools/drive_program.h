#pragma once
// What the driver's steps do to the program and read from it.

#include <optional>
#include <string>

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
// Prints WHAT into `out`; returns an error text, empty when done.
std::string printState(const std::string& what, const std::u16string& argument, std::string* out);
