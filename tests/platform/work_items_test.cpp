// Worker threads: work runs off the windows' thread, its `done` comes back
// inside the program's loop, and the count of pending items says when all
// is handed back.

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"

using namespace platform::testing;

namespace {

void runUntilHandedBack()
{
    while (workItemsPending() > 0)
        runUntilIdle();
}

}  // namespace

TEST(WorkItems, WorkRunsOnAnotherThreadAndDoneRunsInTheLoop)
{
    QThread* const windows = QThread::currentThread();
    constexpr int kItems = 40;
    std::vector<QThread*> ranOn(kItems, nullptr);
    std::vector<QThread*> doneOn(kItems, nullptr);
    std::vector<int> doneOrder;
    for (int i = 0; i < kItems; ++i) {
        EXPECT_TRUE(QueueUserWorkItem([&, i] { ranOn[i] = QThread::currentThread(); },
                                      [&, i] {
                                          doneOn[i] = QThread::currentThread();
                                          doneOrder.push_back(i);
                                      }));
    }
    EXPECT_GT(workItemsPending(), 0);
    runUntilHandedBack();
    EXPECT_EQ(workItemsPending(), 0);
    ASSERT_EQ(doneOrder.size(), static_cast<std::size_t>(kItems));
    for (int i = 0; i < kItems; ++i) {
        EXPECT_NE(ranOn[i], nullptr);
        EXPECT_NE(ranOn[i], windows);
        EXPECT_EQ(doneOn[i], windows);
    }
}

// `done` runs like a posted message: never inside the call that queued it.
TEST(WorkItems, DoneNeverRunsBeforeTheLoopTakesIt)
{
    std::atomic<bool> worked = false;
    bool done = false;
    QueueUserWorkItem([&] { worked = true; }, [&] { done = true; });
    while (!worked)
        QThread::yieldCurrentThread();
    EXPECT_FALSE(done);
    runUntilHandedBack();
    EXPECT_TRUE(done);
}

TEST(WorkItems, WorkWithoutAFunctionIsRefused)
{
    EXPECT_FALSE(QueueUserWorkItem({}, [] {}));
    EXPECT_EQ(workItemsPending(), 0);
}
