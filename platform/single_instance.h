#pragma once
// Inside the platform: every top-level window with a class name and a title
// listens on a per-user local socket named from both, so that FindWindowW in
// another process finds it and SetForegroundWindow can bring it forward.

#include "platform/types.h"

namespace platform {
void listenAsInstance(HWND window);
void stopListeningAsInstance(HWND window);
}
