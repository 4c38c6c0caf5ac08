#pragma once
// A path given to Pagelark from outside: on its command line, or handed
// over by a second start. A note opens in the editor as Open file opens it,
// in the rendered view; a folder below the notes folder is chosen in the
// tree. Anything else is refused with a line on standard error.

#include <string>

#include "platform/window.h"

// WM_COPYDATA's kind for a path handed to a running Pagelark: the path's
// UTF-16 text, without a terminator.
constexpr ULONG_PTR kOpenPathData = 1;

void openGivenPath(const std::u16string& path);
// Hands the path to the main window of a running Pagelark.
void handOverPath(HWND running, const std::u16string& path);
// WM_COPYDATA of the main window.
LRESULT onCopyData(const COPYDATASTRUCT* data);
