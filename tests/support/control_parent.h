#pragma once
// A visible top-level window whose procedure records what its controls
// report, for the controls' tests.

#include "platform/platform.h"

inline HWND createControlParent(LPCWSTR className, WNDPROC procedure)
{
    WNDCLASSW parentClass;
    parentClass.lpfnWndProc = procedure;
    parentClass.lpszClassName = className;
    RegisterClassW(&parentClass);  // fails harmlessly when an earlier test registered it
    return CreateWindowExW(0, className, u"t", WS_VISIBLE, 0, 0, 480, 588, nullptr, nullptr, nullptr, nullptr);
}
