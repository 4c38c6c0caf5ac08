/*
 * Runs dialogs from resource templates and subclasses a query edit so that it hands some keys to
 * its dialog. setUpQueryEdit keeps the edit's former procedure in GWL_USERDATA, and queryEditProc
 * reads it back to pass on the messages it does not take itself. That slot of the edit is
 * therefore not free for other use.
 */
#include "app/find_dialogs.h"

#include "app/main_window.h"

namespace {

constexpr int kQueryLimit = 255;

LRESULT queryEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto original = reinterpret_cast<WNDPROC>(GetWindowLongW(edit, GWL_USERDATA));
    if (message == WM_KEYDOWN) {
        switch (wParam) {
        // The key ends here: the dialog gets IDOK as a command, and the edit's own procedure does
        // not see the key.
        case VK_RETURN: SendMessageW(GetParent(edit), WM_COMMAND, IDOK, 0); return 0;
        case VK_ESCAPE: SendMessageW(GetParent(edit), WM_COMMAND, IDCANCEL, 0); return 0;
        case VK_UP:
        case VK_DOWN: SendMessageW(GetParent(edit), WM_KEYDOWN, wParam, lParam); return 0;
        default: break;
        }
    }
    return CallWindowProcW(original, edit, message, wParam, lParam);
}

}  // namespace

HWND setUpQueryEdit(HWND dialog, int id, LPCWSTR query)
{
    HWND edit = GetDlgItem(dialog, id);
    SendMessageW(edit, EM_LIMITTEXT, kQueryLimit, 0);
    SetWindowTextW(edit, query);
    SendMessageW(edit, EM_SETSEL, 0, static_cast<LPARAM>(-1));
    const LONG_PTR original = SetWindowLongW(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(queryEditProc));
    SetWindowLongW(edit, GWL_USERDATA, original);
    SetFocus(edit);
    return edit;
}

std::u16string windowTextOf(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    // One place more than the length, for the terminator that GetWindowTextW writes; the resize
    // then cuts the string to the count really copied.
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

INT_PTR runDialog(WORD id, HWND owner, DLGPROC procedure, LPARAM parameter)
{
    HRSRC resource = FindResourceW(appInstance, MAKEINTRESOURCEW(id), RT_DIALOG);
    const auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(LoadResource(appInstance, resource));
    return DialogBoxIndirectParamW(appInstance, dialogTemplate, owner, procedure, parameter);
}
