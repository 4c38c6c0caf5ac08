// In a real window, under a window manager (openbox) that can minimise it:
// a second start of the program brings the first one's window back.

#include "tests/realwindow/harness.h"

using namespace realwindow;

namespace {

class SecondStart : public RealWindowTest {
protected:
    // The window manager is up once it names itself on the root window.
    bool startWindowManager()
    {
        startOnDisplay({"openbox", "--sm-disable"});
        return waitUntil([&] {
            return runProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, {"DISPLAY=" + display_})
                       .out.find("window id") != std::string::npos;
        });
    }
};

}  // namespace

TEST_F(SecondStart, BringsBackAMinimisedWindow)
{
    ASSERT_TRUE(startWindowManager()) << "openbox did not start (tools/install-deps installs it)";
    startPagelark();
    const auto window = waitForWindow("Pagelark");
    ASSERT_TRUE(window);
    // Asked again until it takes: a window manager that has not yet taken
    // the new window in hand ignores the request.
    ASSERT_TRUE(waitUntil([&] {
        xdotool({"windowminimize", *window});
        return !windowVisible("Pagelark");
    })) << "the window manager did not minimise it";

    const pid_t second = startPagelark();
    int status = -1;
    EXPECT_TRUE(waitForExit(second, kDeadline, &status)) << "the second start did not end";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(waitUntil([&] { return windowVisible("Pagelark"); })) << "the window stayed minimised";
    const std::string state = runProgram({"xprop", "-id", *window, "WM_STATE"}, {"DISPLAY=" + display_}).out;
    EXPECT_NE(state.find("Normal"), std::string::npos) << state;
}
