// Running the program's loop from a test: callbacks inside it, running it
// until it is idle, and timers that tick only when told.

#include <QCoreApplication>

#include "platform/idle_work.h"
#include "platform/testing.h"
#include "platform/window_object.h"

namespace platform::testing {

void post(std::function<void()> callback)
{
    platform::postCallback(std::move(callback));
}

bool queueIsEmpty()
{
    return platform::queueIsEmpty();
}

void runUntilIdle()
{
    // Idle work ends by itself, so its steps do not count as rounds.
    for (int round = 0; round < 1000;) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (platform::queueIsEmpty())
            return;
        if (platform::dispatchQueuedMessages())
            ++round;
        else
            platform::runIdleStep();
    }
}

void setManualTimers(bool on)
{
    platform::holdTimers(on);
}

void fireTimers()
{
    platform::tickTimers();
}

std::vector<std::pair<HWND, UINT_PTR>> runningTimers()
{
    return platform::runningTimers();
}

}  // namespace platform::testing
