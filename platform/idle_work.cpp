#include "platform/idle_work.h"

#include <deque>
#include <utility>

#include "platform/platform.h"
#include "platform/window_object.h"

namespace {

struct IdleWork {
    HWND window = nullptr;
    std::function<bool()> step;
    bool done = false;  // the last step ran; the loop has yet to run Qt's events after it
};

std::deque<IdleWork>& pendingWork()
{
    static std::deque<IdleWork> work;
    return work;
}

}  // namespace

namespace platform {

void addIdleWork(HWND window, std::function<bool()> step)
{
    pendingWork().push_back({window, std::move(step)});
    platform::wakeWaitingLoop();
}

bool hasIdleWork()
{
    return !pendingWork().empty();
}

// The work is taken out of the list while its step runs, so a step may add
// work or destroy windows; it goes back to the end of the list while its
// window lives. Finished work stays there for one more turn: the loop runs
// Qt's events once more before it counts as idle, so whatever the last
// step set going in Qt (a control's deferred update) has happened.
bool runIdleStep()
{
    if (pendingWork().empty())
        return false;
    IdleWork work = std::move(pendingWork().front());
    pendingWork().pop_front();
    if (work.done)
        return true;
    work.done = !work.step();
    if (IsWindow(work.window))
        pendingWork().push_back(std::move(work));
    return true;
}

void dropIdleWorkOf(HWND window)
{
    std::erase_if(pendingWork(), [window](const IdleWork& work) { return work.window == window; });
}

}  // namespace platform
