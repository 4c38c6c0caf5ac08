#pragma once
// A watch on the loop for the start-up benchmarks: idle work of a window of
// its own, added before the program starts, so that it runs once before
// each step of the program's own idle work (the tree's fill). Its first
// call comes once the window has been painted and the loop has nothing
// else to do; the time between two calls is how long input would have
// waited. The step answers whether the watch goes on.

#include <functional>
#include <utility>

#include "platform/idle_work.h"
#include "platform/platform.h"

namespace idle_watch {

inline void watchIdleSteps(std::function<bool()> step)
{
    WNDCLASSW watchClass{};
    watchClass.lpfnWndProc = DefWindowProcW;
    watchClass.lpszClassName = u"BenchIdleWatch";
    RegisterClassW(&watchClass);
    HWND watcher = CreateWindowExW(0, u"BenchIdleWatch", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    platform::addIdleWork(watcher, std::move(step));
}

}  // namespace idle_watch
