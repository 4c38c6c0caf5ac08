#pragma once
// The title the desktop shows: "Pagelark" in the browser; in the editor the
// note's name and "Pagelark", with "*" before the name while the note has
// unsaved changes. Brought up to date whenever the program falls idle, so
// no command has to remember it.

#include "platform/hooks.h"

// The foreground-idle hook that keeps the title.
LRESULT desktopTitleHook(int code, WPARAM wParam, LPARAM lParam);
