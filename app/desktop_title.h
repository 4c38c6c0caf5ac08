#pragma once
// The title the desktop shows: "Pagelark" in the browser; in the editor the
// note's name and "Pagelark", with "*" before the name while the note has
// unsaved changes. Brought up to date after every message, as idle-time
// interface updates are, so no command has to remember it.

#include "platform/types.h"

void refreshDesktopTitle(HWND mainWindow);
