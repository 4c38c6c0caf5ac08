// The window core: the messages a window procedure receives, in order, for
// creation, sizing, destruction, sent and posted messages, the quit
// message, timers, focus, painting and scroll information.

#include <gtest/gtest.h>

#include <QWidget>

#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/window_object.h"

using namespace platform::testing;

namespace {

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Received&) const = default;
};

// Shared by all windows of the class, in the order the messages arrive. Tests clear it after
// creating their windows when they compare the exact list.
std::vector<Received> received;

// Records what the procedure is given; WM_PAINT is validated as the default
// procedure would.
LRESULT recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Painting and focus messages are left out so that the exact lists the tests expect don't
    // depend on when a window is painted or gains the focus. They still reach the default
    // procedure.
    if (message != WM_PAINT && message != WM_SETFOCUS && message != WM_KILLFOCUS)
        received.push_back({window, message, wParam, lParam});
    // The default procedure must run: closing a window in the tests relies on it to turn WM_CLOSE
    // into destruction.
    return DefWindowProcW(window, message, wParam, lParam);
}

class WindowCore : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW windowClass;
        windowClass.lpfnWndProc = recordingProc;
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = u"Recorder";
        RegisterClassW(&windowClass);
        received.clear();
        // Ticks then come from fireTimers(), so a test decides when a timer fires instead of
        // waiting for real time.
        setManualTimers(true);
    }

    // For a child window the menu parameter carries its identifier, which is what GetDlgItem looks
    // up. Zero serves the windows that are never looked up that way.
    HWND create(HWND parent, DWORD style, int x, int y, int width, int height, int id = 0)
    {
        return CreateWindowExW(0, u"Recorder", u"", style, x, y, width, height, parent,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    }

    // Parent and child record into the same list, so one window's messages have to be picked out;
    // their order is kept.
    std::vector<UINT> messagesOf(HWND window) const
    {
        std::vector<UINT> messages;
        for (const Received& r : received) {
            if (r.window == window)
                messages.push_back(r.message);
        }
        return messages;
    }
};

}  // namespace

TEST_F(WindowCore, CreationSendsCreateThenSize)
{
    HWND top = create(nullptr, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
    HWND child = create(top, WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 20, 100, 50, 7);
    EXPECT_EQ(messagesOf(child), (std::vector<UINT>{WM_CREATE, WM_SIZE}));
    // The child was created last, so the last message is its WM_SIZE. One pixel of border on each
    // side makes 100 by 50 into 98 by 48.
    EXPECT_EQ(received.back().lParam, MAKELPARAM(98, 48)) << "the client area excludes the border";
    RECT top_rect;
    GetWindowRect(top, &top_rect);
    EXPECT_EQ(top_rect.right - top_rect.left, screenWidth()) << "CW_USEDEFAULT gives the whole screen";
    EXPECT_EQ(GetDlgItem(top, 7), child);
    EXPECT_EQ(GetParent(child), top);
}

TEST_F(WindowCore, SizeIsSentOnlyWhenTheSizeChangesHiddenWindowsIncluded)
{
    HWND top = create(nullptr, WS_VISIBLE, 0, 0, 200, 200);
    HWND child = create(top, WS_CHILD, 0, 0, 50, 50);
    received.clear();
    // Only the position changes here, so no WM_SIZE is expected. The next two calls change the
    // size and account for one message each, the last with an lParam of 0 for the empty size.
    SetWindowPos(child, nullptr, 5, 5, 50, 50, 0);
    SetWindowPos(child, nullptr, 5, 5, 60, 40, 0);
    MoveWindow(child, -1, -1, 0, 0, TRUE);
    EXPECT_EQ(received, (std::vector<Received>{{child, WM_SIZE, 0, MAKELPARAM(60, 40)}, {child, WM_SIZE, 0, 0}}));
    // Left and right are both -1: the window is empty but still keeps its negative position.
    EXPECT_EQ(placement(child).left, -1);
    EXPECT_EQ(placement(child).right, -1);
}

TEST_F(WindowCore, NegativeSizesBecomeEmpty)
{
    HWND top = create(nullptr, WS_VISIBLE, 0, 0, 200, 200);
    HWND child = create(top, WS_CHILD, 0, 0, 50, 50);
    // Taken literally, a width of -30 would put the right edge at -20, left of the left edge at
    // 10. The size is expected to become zero instead.
    SetWindowPos(child, nullptr, 10, 10, -30, -5, 0);
    const RECT r = placement(child);
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_EQ(r.bottom - r.top, 0);
}

TEST_F(WindowCore, DestroyingAParentDestroysItsChildrenAfterIt)
{
    HWND top = create(nullptr, WS_VISIBLE, 0, 0, 200, 200);
    HWND child = create(top, WS_CHILD, 0, 0, 50, 50);
    received.clear();
    // The default procedure answers WM_CLOSE by destroying the window, so both WM_DESTROY messages
    // arrive before SendMessageW returns, the parent's first.
    SendMessageW(top, WM_CLOSE, 0, 0);
    EXPECT_EQ(received, (std::vector<Received>{{top, WM_CLOSE, 0, 0}, {top, WM_DESTROY, 0, 0}, {child, WM_DESTROY, 0, 0}}));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(SendMessageW(child, WM_USER, 0, 0), 0) << "a stale handle is safe";
}

TEST_F(WindowCore, PostedMessagesArriveInOrderAfterSentOnesAndQuitComesLast)
{
    HWND top = create(nullptr, WS_VISIBLE, 0, 0, 200, 200);
    received.clear();
    PostMessageW(top, WM_USER + 1, 1, 0);
    // The quit request is made between two posts, yet WM_USER + 2 must still be delivered: WM_QUIT
    // is handed out only once the posted messages are used up.
    PostQuitMessage(3);
    PostMessageW(top, WM_USER + 2, 2, 0);
    // A sent message skips the queue and runs the procedure at once, so WM_USER + 3 is recorded
    // before the two posted earlier.
    SendMessageW(top, WM_USER + 3, 3, 0);
    MSG message;
    std::vector<UINT> order;
    // GetMessageW returns 0 for WM_QUIT, which ends the loop before it is added to `order`.
    // `message` still holds it afterwards, with the exit code 3 in wParam.
    while (GetMessageW(&message, nullptr, 0, 0))
        order.push_back(message.message), DispatchMessageW(&message);
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_EQ(messagesOf(top), (std::vector<UINT>{WM_USER + 3, WM_USER + 1, WM_USER + 2}));
}

TEST_F(WindowCore, ATimerHasAtMostOneTickPendingAndStopsWhenKilled)
{
    HWND top = create(nullptr, WS_VISIBLE, 0, 0, 200, 200);
    SetTimer(top, 506, 30, nullptr);
    received.clear();
    // Two ticks with no loop in between leave a single WM_TIMER. The tick after the loop has run
    // gives the second, and the one after KillTimer gives none, hence two in all.
    fireTimers();
    fireTimers();
    runUntilIdle();
    fireTimers();
    runUntilIdle();
    KillTimer(top, 506);
    fireTimers();
    runUntilIdle();
    EXPECT_EQ(received, (std::vector<Received>{{top, WM_TIMER, 506, 0}, {top, WM_TIMER, 506, 0}}));
    EXPECT_TRUE(runningTimers().empty());
}

TEST_F(WindowCore, ScrollInfoKeepsThePositionInTheRange)
{
    HWND top = create(nullptr, WS_VISIBLE, 0, 0, 200, 200);
    HWND child = create(top, WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 100, 100);
    struct Case {
        int min, max, pos, accepted;
    };
    // A position of 600 is cut to the maximum 500, and -5 is raised to the minimum 0. In the last
    // case the maximum lies below the minimum: the position falls back to 0, while the maximum
    // reads back as -40, just as it was set.
    for (const Case& c : std::vector<Case>{{0, 500, 600, 500}, {0, 500, -5, 0}, {0, 500, 250, 250}, {0, -40, 10, 0}}) {
        SCROLLINFO info;
        info.fMask = SIF_RANGE | SIF_POS;
        info.nMin = c.min;
        info.nMax = c.max;
        info.nPos = c.pos;
        SetScrollInfo(child, SB_VERT, &info, TRUE);
        SCROLLINFO back;
        back.fMask = SIF_RANGE | SIF_POS;
        GetScrollInfo(child, SB_VERT, &back);
        EXPECT_EQ(back.nPos, c.accepted) << c.min << " " << c.max << " " << c.pos;
        EXPECT_EQ(back.nMax, c.max);
    }
}

TEST_F(WindowCore, ScrollWindowInvalidatesOnlyTheUncoveredStrip)
{
    HWND top = create(nullptr, WS_VISIBLE, 0, 0, 200, 300);
    HWND child = create(top, WS_CHILD | WS_VISIBLE, 0, 0, 100, 200);
    runUntilIdle();
    // Creation may leave the child marked for painting. Clearing that makes sure the region
    // checked at the end comes from the scroll alone.
    ValidateRect(child, nullptr);
    RECT update;
    // Moving the content of a 200-pixel-high client area up by 10 uncovers rows 190 to 200 across
    // the full width of 100. Both the returned rectangle and the window's own invalid region must
    // say so.
    ScrollWindowEx(child, 0, -10, nullptr, nullptr, nullptr, &update, SW_INVALIDATE | SW_ERASE);
    EXPECT_EQ(update.top, 190);
    EXPECT_EQ(update.bottom, 200);
    EXPECT_EQ(update.left, 0);
    EXPECT_EQ(update.right, 100);
    EXPECT_EQ(child->invalid.boundingRect(), QRect(0, 190, 100, 10));
}

TEST_F(WindowCore, FocusIsThePlatformsAndFollowsSetFocus)
{
    HWND top = create(nullptr, WS_VISIBLE, 0, 0, 200, 200);
    HWND a = create(top, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50);
    HWND hidden = create(top, WS_CHILD, 0, 0, 0, 0);
    SetFocus(a);
    EXPECT_EQ(GetFocus(), a);
    SetFocus(hidden);
    EXPECT_EQ(GetFocus(), hidden) << "a hidden, zero-sized window can still hold the focus";
    // Destroying the window that holds the focus leaves no focus at all; it doesn't go back to
    // `a`, which had it before.
    DestroyWindow(hidden);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowCore, KeysArePostedForTheFocusWindow)
{
    HWND top = create(nullptr, WS_VISIBLE, 0, 0, 200, 200);
    HWND a = create(top, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50);
    SetFocus(a);
    received.clear();
    pressKey(VK_DOWN);
    EXPECT_TRUE(received.empty()) << "a key waits in the queue for the loop";
    runUntilIdle();
    ASSERT_FALSE(received.empty());
    // Only the first message is compared, so messages that follow the key-down don't matter. The
    // lParam of 1 is the repeat count.
    EXPECT_EQ(received.front(), (Received{a, WM_KEYDOWN, VK_DOWN, 1}));
}
