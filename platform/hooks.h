#pragma once
// Hooks: procedures the program puts into the platform's own processing.
// Only the foreground-idle hook is there: it is called each time the
// program's thread has handled everything queued and is about to wait.

#include "platform/types.h"

struct HHOOK__;
using HHOOK = HHOOK__*;
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

constexpr int WH_FOREGROUNDIDLE = 11;
constexpr int HC_ACTION = 0;

// Null for any other kind of hook. The module and thread are not looked at:
// the program has one thread.
HHOOK SetWindowsHookExW(int kind, HOOKPROC procedure, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
