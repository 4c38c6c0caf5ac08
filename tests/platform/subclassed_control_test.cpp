// A control the program subclasses sees the keys meant for it in its new
// procedure first; what it hands on with CallWindowProcW reaches the
// control as typed, and what it keeps never does.

#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "tests/support/control_parent.h"

using namespace platform::testing;

namespace {

std::vector<WPARAM> keysSeen;
WNDPROC editProcedure = nullptr;

LRESULT keepingUpAndReturn(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN) {
        keysSeen.push_back(wParam);
        if (wParam == VK_UP || wParam == VK_RETURN)
            return 0;
    }
    return CallWindowProcW(editProcedure, window, message, wParam, lParam);
}

std::u16string textOf(HWND window)
{
    WCHAR text[64] = {};
    GetWindowTextW(window, text, 64);
    return text;
}

}  // namespace

TEST(SubclassedControl, SeesItsKeysFirstAndHandsOnTheRest)
{
    HWND parent = createControlParent(u"SubclassTestParent", DefWindowProcW);
    HWND edit = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 200, 30,
                                parent, nullptr, nullptr, nullptr);
    editProcedure = reinterpret_cast<WNDPROC>(SetWindowLongW(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(keepingUpAndReturn)));
    SetFocus(edit);
    runUntilIdle();
    typeText(u"ab");
    runUntilIdle();
    for (WORD key : {VK_RETURN, VK_UP, VK_LEFT})
        pressKey(key);
    runUntilIdle();
    typeText(u"c");
    runUntilIdle();
    EXPECT_EQ(textOf(edit), u"acb") << "Return was kept, Left moved the caret";
    EXPECT_EQ(keysSeen, (std::vector<WPARAM>{0, 0, VK_RETURN, VK_UP, VK_LEFT, 0}));
    DestroyWindow(parent);
    runUntilIdle();
}
