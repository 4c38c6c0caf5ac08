// The windows as a test sees them: by class, by id and by placement, and
// the open dialog with its OK button and close.

#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/testing.h"
#include "platform/window_object.h"

namespace platform::testing {

HWND findChildById(HWND parent, int id)
{
    return GetDlgItem(parent, id);
}

std::vector<HWND> topLevelWindows()
{
    return platform::topLevelWindows();
}

RECT placement(HWND window)
{
    return IsWindow(window) ? window->rect : RECT{};
}

std::u16string className(HWND window)
{
    return window && window->windowClass ? window->windowClass->name : std::u16string();
}

HWND openDialog()
{
    const std::vector<HWND>& dialogs = platform::registry().openDialogs;
    return dialogs.empty() ? nullptr : dialogs.back();
}

bool pressDialogOk()
{
    HWND dialog = openDialog();
    if (dialog == nullptr || !dialog->captionOkButton)
        return false;
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    return true;
}

bool closeDialog()
{
    HWND dialog = openDialog();
    if (dialog == nullptr)
        return false;
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    return true;
}

}  // namespace platform::testing
