#include "platform/idle_work.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>

#include "platform/platform.h"
#include "platform/window_object.h"

namespace {

struct IdleWork {
    HWND window = nullptr;
    std::function<bool()> step;
    std::uint64_t added = 0;  // the order of adding
    bool leading = false;
    bool done = false;  // the last step ran; the loop has yet to run Qt's events after it
};

std::deque<IdleWork>& pendingWork()
{
    static std::deque<IdleWork> work;
    return work;
}

std::uint64_t nextAddedOrder()
{
    static std::uint64_t added = 0;
    return ++added;
}

bool waitsForLeadingWork(const IdleWork& work)
{
    return std::any_of(pendingWork().begin(), pendingWork().end(), [&work](const IdleWork& other) {
        return other.leading && !other.done && other.added < work.added;
    });
}

void addWork(HWND window, std::function<bool()> step, bool leading)
{
    pendingWork().push_back({window, std::move(step), nextAddedOrder(), leading});
    platform::wakeWaitingLoop();
}

}  // namespace

namespace platform {

void addIdleWork(HWND window, std::function<bool()> step)
{
    addWork(window, std::move(step), false);
}

void addLeadingIdleWork(HWND window, std::function<bool()> step)
{
    addWork(window, std::move(step), true);
}

bool hasIdleWork()
{
    return !pendingWork().empty();
}

// The work is taken out of the list while its step runs, so a step may add
// work or destroy windows; it goes back to the end of the list while its
// window lives. Finished work stays there for one more turn: the loop runs
// Qt's events once more before it counts as idle, so whatever the last
// step set going in Qt (a control's deferred update) has happened. Work
// waiting for leading work loses its turn; the oldest leading work never
// waits, so some step always runs.
bool runIdleStep()
{
    if (pendingWork().empty())
        return false;
    while (waitsForLeadingWork(pendingWork().front())) {
        pendingWork().push_back(std::move(pendingWork().front()));
        pendingWork().pop_front();
    }
    IdleWork work = std::move(pendingWork().front());
    pendingWork().pop_front();
    if (work.done)
        return true;
    work.done = !work.step();
    if (IsWindow(work.window))
        pendingWork().push_back(std::move(work));
    return true;
}

void finishLeadingIdleWork()
{
    for (;;) {
        const auto leading = std::find_if(pendingWork().begin(), pendingWork().end(),
                                          [](const IdleWork& work) { return work.leading && !work.done; });
        if (leading == pendingWork().end())
            return;
        IdleWork work = std::move(*leading);
        pendingWork().erase(leading);
        while (work.step()) {
        }
        work.done = true;
        if (IsWindow(work.window))
            pendingWork().push_back(std::move(work));
    }
}

void dropIdleWorkOf(HWND window)
{
    std::erase_if(pendingWork(), [window](const IdleWork& work) { return work.window == window; });
}

}  // namespace platform
