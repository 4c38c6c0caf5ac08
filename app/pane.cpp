/*
 * Places, focuses and checks a pane by passing its window to the platform.
 */
#include "app/pane.h"

void Pane::moveTo(int x, int y, int width, int height)
{
    SetWindowPos(window, HWND_TOP, x, y, width, height, 0);
}

void Pane::focus()
{
    SetFocus(window);
}

bool Pane::hasFocus() const
{
    return window != nullptr && GetFocus() == window;
}
