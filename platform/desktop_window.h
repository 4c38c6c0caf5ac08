#pragma once
// The screen's window on the user's desktop: the title it shows, its icon,
// and its size and position, kept from one run to the next in the user's
// state folder (window.ini).

#include "platform/types.h"

// The title the desktop shows for the program; the window's own text, which
// FindWindowW looks up, stays as it is.
BOOL SHSetNavBarText(HWND window, LPCWSTR text);

namespace platform {

// The icon the desktop shows for every window of the program.
void useDesktopIcon(HICON icon);
// Gives the screen the size and position of the last run when they fit on
// a screen of this desktop; call before the program's first window.
void restoreWindowState();
// Keeps the screen's size and position when it was shown and they changed.
void saveWindowState();

}  // namespace platform
