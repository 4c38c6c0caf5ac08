// The wheel over a program window: Qt's wheel events, whole notches or
// parts of one, become WM_MOUSEWHEEL with the distance in whole notches and
// the pointer in screen coordinates.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/window_object.h"

namespace {

// One recorded wheel message. The defaulted comparison covers all four members, so a test that
// compares whole vectors also checks which window got the message and where the pointer was.
struct Wheel {
    HWND window;
    short delta;
    int x;
    int y;
    bool operator==(const Wheel&) const = default;
};

// Global because a window procedure is a plain function and can't reach the fixture. SetUp empties
// it for each test.
std::vector<Wheel> wheels;

LRESULT wheelRecorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOUSEWHEEL) {
        // The point comes packed as two 16-bit halves. Going through a signed type keeps
        // coordinates left of or above the origin negative: 0xFFFF reads as -1, not 65535.
        const auto x = static_cast<std::int16_t>(LOWORD(static_cast<UINT_PTR>(lParam)));
        const auto y = static_cast<std::int16_t>(HIWORD(static_cast<UINT_PTR>(lParam)));
        wheels.push_back({window, GET_WHEEL_DELTA_WPARAM(wParam), x, y});
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class WheelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW windowClass;
        windowClass.lpfnWndProc = wheelRecorder;
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = u"WheelRecorder";
        RegisterClassW(&windowClass);
        wheels.clear();
        top = CreateWindowExW(0, u"WheelRecorder", u"", WS_VISIBLE, 0, 0, 480, 588, nullptr, nullptr, nullptr,
                              nullptr);
        child = createChild();
    }

    // Needs `top` to exist. The loop is run until idle so that work left over from creation is
    // done before the wheel turns.
    HWND createChild()
    {
        HWND created = CreateWindowExW(0, u"WheelRecorder", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 30, 40, 200, 100,
                                       top, nullptr, nullptr, nullptr);
        platform::testing::runUntilIdle();
        return created;
    }

    void TearDown() override { DestroyWindow(top); }

    // Turns the wheel by `turned` eighths of a degree with the pointer at
    // (x, y) in the child's client area.
    void turn(int turned, int x = 5, int y = 6)
    {
        // The position is relative to the client widget, inside the border, so the default (5, 6)
        // is (36, 47) on the screen.
        QWidget* client = platform::clientWidgetOf(child);
        const QPointF position(x, y);
        QWheelEvent event(position, client->mapToGlobal(position), QPoint(), QPoint(0, turned), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(client, &event);
    }

    HWND top = nullptr;
    HWND child = nullptr;
};

TEST_F(WheelTest, WholeNotchesArriveAsTheyAreTurned)
{
    turn(120);
    turn(-240);
    // The child's client area starts inside its one-pixel border, at (31, 41).
    EXPECT_EQ(wheels, (std::vector<Wheel>{{child, 120, 36, 47}, {child, -240, 36, 47}}));
}

TEST_F(WheelTest, PartsOfANotchAddUpAndATurnBackStartsOver)
{
    struct Case {
        const char* what;
        std::vector<int> turns;
        std::vector<short> deltas;
    };
    // With {100, 100, 40}, the first turn sends nothing, the second reaches 200 and sends 120, and
    // the 80 left over plus 40 make the next 120. With {100, -100, -20}, the 100 is dropped at the
    // change of direction, so -100 and -20 make -120; had it been kept, the sum would only reach
    // -20 and nothing would be sent.
    const Case cases[] = {
        {"three thirds make a notch", {40, 40, 40}, {120}},
        {"what is left over counts towards the next", {100, 100, 40}, {120, 120}},
        {"a turn back drops what was left over", {100, -100, -20}, {-120}},
        {"less than a notch sends nothing", {60}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a window that has seen no wheel event yet.
        DestroyWindow(child);
        child = createChild();
        wheels.clear();
        for (const int turned : c.turns)
            turn(turned);
        std::vector<short> deltas;
        for (const Wheel& wheel : wheels)
            deltas.push_back(wheel.delta);
        EXPECT_EQ(deltas, c.deltas);
    }
}

}  // namespace
