// The worker threads behind QueueUserWorkItem: a few threads that take work
// items in the order queued. A finished item's `done` goes to the thread of
// the windows through Qt's queued invocation on the application object, and
// from there into the platform's queue, so that it runs inside the
// program's loop like any posted message. At exit the items not yet started
// are dropped and the threads are joined.

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/window_object.h"
#include "platform/work_items.h"

namespace {

constexpr unsigned kMostThreads = 4;

struct WorkItem {
    std::function<void()> work;
    std::function<void()> done;
};

class WorkerPool {
public:
    ~WorkerPool()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            items_.clear();
        }
        wakeUp_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    void queue(WorkItem item)
    {
        ++pending_;
        {
            const std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
            if (threads_.size() < threadCount())
                threads_.emplace_back([this] { serve(); });
        }
        wakeUp_.notify_one();
    }

    int pending() const { return pending_; }

private:
    static unsigned threadCount() { return std::clamp(std::thread::hardware_concurrency(), 1U, kMostThreads); }

    void serve()
    {
        for (;;) {
            WorkItem item;
            {
                std::unique_lock lock(mutex_);
                wakeUp_.wait(lock, [this] { return stopping_ || !items_.empty(); });
                if (stopping_)
                    return;
                item = std::move(items_.front());
                items_.pop_front();
            }
            item.work();
            deliver(std::move(item.done));
        }
    }

    // Without an application there is no loop to run `done` in any more.
    void deliver(std::function<void()> done)
    {
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr)
            return;
        QMetaObject::invokeMethod(
            application,
            [this, done = std::move(done)]() mutable {
                platform::postCallback([this, done = std::move(done)] {
                    --pending_;
                    if (done)
                        done();
                });
            },
            Qt::QueuedConnection);
    }

    std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::deque<WorkItem> items_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
    std::atomic<int> pending_ = 0;  // queued, running, or done but not yet delivered
};

WorkerPool& pool()
{
    static WorkerPool workers;
    return workers;
}

}  // namespace

BOOL QueueUserWorkItem(std::function<void()> work, std::function<void()> done)
{
    if (!work)
        return FALSE;
    pool().queue({std::move(work), std::move(done)});
    return TRUE;
}

namespace platform {

int pendingWorkItems()
{
    return pool().pending();
}

}  // namespace platform
