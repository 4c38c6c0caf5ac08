#pragma once
// Work that must not hold up the windows: reading many files, say. It runs
// on the platform's worker threads, touches no window and no control, and
// hands its result to the program's message loop, where `done` runs like a
// posted message, on the thread of the windows.

#include <functional>

#include "platform/types.h"

// Queues `work` for a worker thread; once it has run, `done` is posted to
// the message loop. Work items may run side by side, and their `done`
// calls may come in another order than they were queued.
BOOL QueueUserWorkItem(std::function<void()> work, std::function<void()> done);
