/*
 * Runs a modal dialog that lists the stored macros and reports which one was picked. The result
 * travels through a MacroChoice on the stack of chooseMacroToSave: its address arrives with
 * WM_INITDIALOG, is kept in the window's user data, and onOk writes the pick through it. This
 * holds because the modal call returns only once the dialog has ended.
 */
#include "editor/save_macro_dialog.h"

#include <string>
#include <string_view>

#include "editor/macros.h"
#include "resources/resource_ids.h"

namespace {

// How much of a macro its line in the list shows.
constexpr std::size_t kPreviewLength = 24;
constexpr int kColumnWidth = 400;

struct MacroChoice {
    const MacroStore* macros = nullptr;
    std::optional<int> chosen;
};

// "Macro N: " and the macro's first characters on one line, or "(empty)".
std::u16string macroLine(int number, std::u16string_view text)
{
    // The number becomes a single digit, so it must stay within 0 to 9: 3 gives "Macro 3: ".
    std::u16string line = u"Macro " + std::u16string(1, static_cast<char16_t>(u'0' + number)) + u": ";
    if (text.empty())
        return line + u"(empty)";
    // Each CR or LF turns into its own space, so a CR LF pair shows as two. A macro of 24 units
    // appears whole; one of 30 shows 24 and then "...".
    for (std::size_t i = 0; i < text.size() && i < kPreviewLength; ++i)
        line += text[i] == u'\r' || text[i] == u'\n' ? u' ' : text[i];
    if (text.size() > kPreviewLength)
        line += u"...";
    return line;
}

void fillMacroList(HWND list, const MacroStore& macros)
{
    WCHAR heading[] = u"Macro";
    LVCOLUMNW column;
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = kColumnWidth;
    column.pszText = heading;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    for (int number = 1; number <= MacroStore::kCount; ++number) {
        std::u16string text = macroLine(number, macros.text(number));
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        // Rows count from 0 and macros from 1: macro 1 sits in row 0, and onOk adds the 1 back.
        item.iItem = number - 1;
        item.pszText = text.data();
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // The first row starts out selected, so pressing OK straight away picks macro 1.
    LVITEMW selected{};
    selected.state = LVIS_SELECTED | LVIS_FOCUSED;
    selected.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&selected));
    SetFocus(list);
}

INT_PTR onInitDialog(HWND dialog, LPARAM choice)
{
    SHINITDLGINFO info;
    info.dwMask = SHIDIM_FLAGS;
    info.hDlg = dialog;
    info.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN | SHIDIF_EMPTYMENU;
    SHInitDialog(&info);
    SetWindowLongW(dialog, GWL_USERDATA, choice);
    fillMacroList(GetDlgItem(dialog, IDC_MACRO_LIST), *reinterpret_cast<MacroChoice*>(choice)->macros);
    return FALSE;  // the focus is on the list
}

INT_PTR onOk(HWND dialog)
{
    auto* choice = reinterpret_cast<MacroChoice*>(GetWindowLongW(dialog, GWL_USERDATA));
    // Starting at -1 searches from the first row. With no row selected the answer is -1, and
    // chosen stays empty even though the dialog ends with IDOK.
    const auto index = SendMessageW(GetDlgItem(dialog, IDC_MACRO_LIST), LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                    LVNI_SELECTED);
    if (index >= 0 && index < MacroStore::kCount)
        choice->chosen = static_cast<int>(index) + 1;
    EndDialog(dialog, IDOK);
    return TRUE;
}

}  // namespace

INT_PTR saveMacroDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: return onInitDialog(dialog, lParam);
    case WM_COMMAND:
        if (LOWORD(wParam) != IDOK)
            return FALSE;
        return onOk(dialog);
    case WM_CLOSE: EndDialog(dialog, IDCANCEL); return TRUE;
    default: return FALSE;
    }
}

std::optional<int> chooseMacroToSave(HINSTANCE instance, HWND owner, const MacroStore& macros)
{
    HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(IDD_SAVE_MACRO), RT_DIALOG);
    const auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(LoadResource(instance, resource));
    if (dialogTemplate == nullptr)
        return std::nullopt;
    MacroChoice choice{&macros, std::nullopt};
    // The dialog's return value is not needed: chosen is set only by onOk, so closing the dialog,
    // or failing to create it, yields none.
    DialogBoxIndirectParamW(instance, dialogTemplate, owner, saveMacroDialogProc, reinterpret_cast<LPARAM>(&choice));
    return choice.chosen;
}
