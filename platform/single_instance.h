#pragma once
// Inside the platform: every top-level window with a class name and a title
// listens on a per-user local socket named from both, so that FindWindowW in
// another process finds it, SetForegroundWindow can bring it forward and
// SendMessageW can hand it WM_COPYDATA.

#include "platform/types.h"

namespace platform {
void listenAsInstance(HWND window);
void stopListeningAsInstance(HWND window);
// A window of another process that FindWindowW found.
bool isRemoteWindow(HWND window);
// Only WM_COPYDATA crosses to another process; TRUE once it has arrived.
LRESULT sendToRemoteWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}
