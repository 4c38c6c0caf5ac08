#pragma once
// Work that the loop does in steps while it has nothing else to do. Once the
// queue is empty and Qt's pending events (input, painting) are handled, the
// loop runs one step of the oldest piece of work, then looks at its queue
// again, so the user's keys and taps are answered between steps. A piece of
// work belongs to a window, as a timer does, and ends with it.
//
// The loop counts as busy while any work remains: whoever waits for it to be
// idle waits for the work to be done.

#include <functional>

#include "platform/types.h"

namespace platform {

// `step` does a bounded part of the work and answers whether more remains.
void addIdleWork(HWND window, std::function<bool()> step);
bool hasIdleWork();
// One step of the oldest work; false when there was none.
bool runIdleStep();
void dropIdleWorkOf(HWND window);

}  // namespace platform
