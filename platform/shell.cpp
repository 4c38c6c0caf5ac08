// The Pocket PC shell's window services: activation and setting-change
// handling, and full-screen dialogs with a caption OK button.

#include <QWidget>

#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/window_frame.h"
#include "platform/window_object.h"

namespace {

// The work area: the screen above the soft-key bar.
RECT workArea()
{
    const QSize screen = platform::screenWidget()->size();
    const int bar = platform::currentMenuBar() ? platform::menuBarHeight() : 0;
    return {0, 0, screen.width(), screen.height() - bar};
}

}  // namespace

BOOL SHInitExtraControls()
{
    platform::screenWidget();
    return TRUE;
}

BOOL SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM, SHACTIVATEINFO* info, DWORD)
{
    if (info == nullptr)
        return FALSE;
    const bool active = LOWORD(wParam) != WA_INACTIVE;
    info->fActive = active ? 1 : 0;
    if (active && IsWindow(info->hwndLastFocus))
        SetFocus(info->hwndLastFocus);
    else if (!active)
        info->hwndLastFocus = GetFocus();
    (void)window;
    return TRUE;
}

BOOL SHHandleWMSettingChange(HWND window, WPARAM, LPARAM, SHACTIVATEINFO* info)
{
    if (info == nullptr || !IsWindow(window))
        return FALSE;
    const RECT area = workArea();
    SetWindowPos(window, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top, SWP_NOZORDER);
    return TRUE;
}

BOOL SHInitDialog(SHINITDLGINFO* info)
{
    if (info == nullptr || !IsWindow(info->hDlg) || !(info->dwMask & SHIDIM_FLAGS))
        return FALSE;
    HWND dialog = info->hDlg;
    if (info->dwFlags & SHIDIF_DONEBUTTON) {
        dialog->captionOkButton = true;
        dialog->frame->showCaptionOk(true);
    }
    if (info->dwFlags & SHIDIF_EMPTYMENU) {
        // The dialog's own bar, with no keys: none of the program's commands
        // can be chosen while it is open.
        SHMENUBARINFO bar;
        bar.cbSize = sizeof(bar);
        bar.hwndParent = dialog;
        bar.dwFlags = SHCMBF_EMPTYBAR;
        if (SHCreateMenuBar(&bar))
            dialog->emptyMenuBar = bar.hwndMB;
    }
    if (info->dwFlags & SHIDIF_SIZEDLGFULLSCREEN) {
        const RECT area = workArea();
        SetWindowPos(dialog, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top, SWP_NOZORDER);
    }
    return TRUE;
}

namespace platform {

void screenResized()
{
    moveMenuBarsToBottom();
    for (HWND window : topLevelWindows()) {
        if (isProgramWindow(window))
            SendMessageW(window, WM_SETTINGCHANGE, 0, 0);
    }
}

}  // namespace platform
