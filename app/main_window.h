#pragma once
// The process's entry, its one top-level window with the soft-key bar, the
// About box, and the registration of the window classes.

#include "platform/platform.h"
#include "platform/shell.h"

// The module instance given to the entry function; every resource load,
// class registration and window creation uses it.
extern HINSTANCE appInstance;
// The soft-key bar created last; none when the last creation failed.
extern HWND menuBar;
// The shell's activation record of the main window.
extern SHACTIVATEINFO activateInfo;

bool startUp(HINSTANCE instance, int showCommand);
LRESULT mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void createMenuBar(HWND parent, UINT menuId);
ATOM registerMainWindowClass(HINSTANCE instance, LPCWSTR className);
ATOM registerChildWindowClass(HINSTANCE instance, LPCWSTR className);
