/*
 * Shows the settings in a dialog and turns the edited fields into a list of SettingChange entries.
 * onInitDialog fills the fields from settingsRecord; on OK, readChanges checks them and collects
 * the values that differ. onOk writes that list to the settings file, and applyChanges then puts
 * it into the record and refreshes the parts of the screen that depend on it. A refused field or a
 * failed write leaves the dialog open.
 */
#include "app/option_dialog.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/modes.h"
#include "platform/file_dialogs.h"
#include "platform/shell.h"
#include "resources/resource_ids.h"
#include "settings/settings_writer.h"

namespace {

constexpr LPCWSTR kLayoutKey = u"BrowserMode:browser.mode";
constexpr LPCWSTR kFolderKey = u"Directory:directory.defaultfile";
constexpr LPCWSTR kStartModeKey = u"Init:init.mode";

// Ties an edit control to its settings key. The table below drives filling the fields, reading
// them and telling whether fonts changed, so a further size needs a row there and no code in those
// steps.
struct SizeField {
    WORD control;
    LPCWSTR key;
};

constexpr SizeField kSizeFields[] = {
    {IDC_OPTION_H1_SIZE, u"Font:h1.size"}, {IDC_OPTION_H2_SIZE, u"Font:h2.size"},
    {IDC_OPTION_H3_SIZE, u"Font:h3.size"}, {IDC_OPTION_H4_SIZE, u"Font:h4.size"},
    {IDC_OPTION_H5_SIZE, u"Font:h5.size"}, {IDC_OPTION_NORMAL_SIZE, u"Font:normal.size"},
};

// The sizes fit the record's 8-bit fields: positive a cell height, negative
// a character height, 0 the font mapper's choice.
constexpr long kSmallestSize = -128;
constexpr long kLargestSize = 127;
// The root folder's field holds this many characters.
constexpr std::size_t kLongestFolder = sizeof(Settings::defaultFile) / sizeof(WCHAR) - 1;
constexpr int kLayoutColumnWidth = 200;

constexpr LPCWSTR kErrorCaption = u"Error";
constexpr LPCWSTR kUnknownLayout = u"Unknown layout: choose one of the list";
constexpr LPCWSTR kNoSuchFolder = u"The notes folder does not exist";
constexpr LPCWSTR kFolderTooLong = u"The notes folder's path is too long";
constexpr LPCWSTR kBadSize = u"Font sizes are whole numbers from -128 to 127";
constexpr LPCWSTR kBadStartMode = u"The start mode is browser or editor";
constexpr LPCWSTR kCannotWrite = u"Can not write the settings file";

std::u16string fieldText(HWND dialog, WORD control)
{
    HWND field = GetDlgItem(dialog, control);
    // One place more for the terminator; the resize then drops it and cuts the text to the count
    // copied.
    std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(field, text.data(), static_cast<int>(text.size()))));
    return text;
}

void setFieldText(HWND dialog, WORD control, const std::u16string& text)
{
    SetWindowTextW(GetDlgItem(dialog, control), text.c_str());
}

std::u16string decimal(int number)
{
    // std::to_string yields only digits and perhaps a minus sign, which are ASCII, so each char
    // widens to the same character in UTF-16.
    std::u16string text;
    for (char digit : std::to_string(number))
        text += static_cast<char16_t>(digit);
    return text;
}

std::u16string settingText(LPCWSTR key)
{
    // A missing key reads as an empty text here. Code that must tell missing from empty calls
    // getString itself and tests for null.
    LPCWSTR text = settingsRecord.getString(key);
    return text ? text : u"";
}

void fillLayoutList(HWND list)
{
    // A writable array, because pszText is a pointer to non-const text.
    WCHAR heading[] = u"Layout";
    LVCOLUMNW column;
    column.mask = LVCF_WIDTH | LVCF_TEXT;
    column.cx = kLayoutColumnWidth;
    column.pszText = heading;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    int index = 0;
    for (LPCWSTR name : layoutNames()) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        // Rows follow the order of layoutNames(); selectLayout and onLayoutChosen both rely on
        // that to go between row and layout.
        item.iItem = index++;
        item.pszText = const_cast<LPWSTR>(name);
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

void selectLayout(HWND list, BrowserLayout layout)
{
    // An unknown or empty layout name has no row, so the list is left without a selection.
    if (layout == LayoutNone)
        return;
    LVITEMW state;
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    // A layout's value is one more than its row: value 1 selects row 0.
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(layout - 1), reinterpret_cast<LPARAM>(&state));
}

INT_PTR onInitDialog(HWND dialog)
{
    SHINITDLGINFO info;
    info.dwMask = SHIDIM_FLAGS;
    info.hDlg = dialog;
    info.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN | SHIDIF_EMPTYMENU;
    SHInitDialog(&info);
    const std::u16string layout = settingText(kLayoutKey);
    setFieldText(dialog, IDC_OPTION_LAYOUT, layout);
    fillLayoutList(GetDlgItem(dialog, IDC_OPTION_LAYOUTS));
    selectLayout(GetDlgItem(dialog, IDC_OPTION_LAYOUTS), layoutNamed(layout.c_str()));
    setFieldText(dialog, IDC_OPTION_FOLDER, settingsRecord.defaultFile);
    for (const SizeField& size : kSizeFields) {
        // A missing size is shown as a blank field, not as a number. readChanges skips blank
        // fields, so pressing OK does not add the key.
        const bool present = settingsRecord.getString(size.key) != nullptr;
        setFieldText(dialog, size.control, present ? decimal(settingsRecord.getInt(size.key)) : u"");
    }
    setFieldText(dialog, IDC_OPTION_START_MODE, settingText(kStartModeKey));
    return TRUE;
}

// The layout chosen in the list goes into the field, where it can also be typed.
void onLayoutChosen(HWND dialog, const NMLISTVIEW& change)
{
    // The notification also comes when a row loses the selection or changes otherwise. Only a row
    // that gains it passes, and the range test guards the index into layoutNames().
    if ((change.uChanged & LVIF_STATE) == 0 || (change.uNewState & LVIS_SELECTED) == 0 || change.iItem < 0 ||
        static_cast<std::size_t>(change.iItem) >= layoutNames().size())
        return;
    setFieldText(dialog, IDC_OPTION_LAYOUT, layoutNames()[static_cast<std::size_t>(change.iItem)]);
}

void onBrowse(HWND dialog)
{
    BROWSEINFOW browse;
    browse.hwndOwner = dialog;
    browse.lpszTitle = u"Notes folder";
    browse.ulFlags = BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST folder = SHBrowseForFolderW(&browse);
    // Null means that no folder was chosen; the field keeps its text.
    if (folder == nullptr)
        return;
    WCHAR path[MAX_PATH] = {};
    // A choice without a file system path leaves the field unchanged.
    if (SHGetPathFromIDListW(folder, path))
        setFieldText(dialog, IDC_OPTION_FOLDER, path);
    // The shell allocates the item list and the caller must free it, whether or not a path came
    // out of it.
    CoTaskMemFree(folder);
}

// The root folder names the folder without a trailing separator.
std::u16string withoutTrailingSeparator(std::u16string folder)
{
    // The size test keeps a lone separator: "/notes//" becomes "/notes", but "/" stays "/".
    while (folder.size() > 1 && (folder.back() == u'\\' || folder.back() == u'/'))
        folder.pop_back();
    return folder;
}

std::optional<int> sizeOf(const std::u16string& text)
{
    char16_t* end = nullptr;
    const long number = wcstol(text.c_str(), &end, 10);
    // The number must reach the end of the text, so "12" is taken and "12pt" refused. A text
    // without digits stops at its first character and is refused as well. wcstol limits an
    // overflowing number to the ends of long, which the range test then turns away.
    if (text.empty() || end == nullptr || *end != 0 || number < kSmallestSize || number > kLargestSize)
        return std::nullopt;
    return static_cast<int>(number);
}

// Carries the message for the user. Wrapped in an optional, its absence means that the fields were
// accepted.
struct Refusal {
    LPCWSTR text;
};

// The dialog's fields as changes of the settings; a refusal names the first
// field that cannot be taken. An empty field leaves its key as it is, but
// the notes folder must be one.
std::optional<Refusal> readChanges(HWND dialog, std::vector<SettingChange>* changes)
{
    const std::u16string layout = fieldText(dialog, IDC_OPTION_LAYOUT);
    if (!layout.empty() && layoutNamed(layout.c_str()) == LayoutNone)
        return Refusal{kUnknownLayout};
    const std::u16string folder = withoutTrailingSeparator(fieldText(dialog, IDC_OPTION_FOLDER));
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    // An empty field, a path that is not there and a path that names a file get the same message.
    if (folder.empty() || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return Refusal{kNoSuchFolder};
    // Settings::defaultFile is a fixed array, and one of its places is kept for the terminator.
    if (folder.size() > kLongestFolder)
        return Refusal{kFolderTooLong};
    const std::u16string startMode = fieldText(dialog, IDC_OPTION_START_MODE);
    if (!startMode.empty() && startMode != u"browser" && startMode != u"editor")
        return Refusal{kBadStartMode};
    if (!layout.empty() && layout != settingText(kLayoutKey))
        changes->push_back({kLayoutKey, layout});
    // The record can hold this folder while the key itself is absent; the key is then added
    // although the folder is the same.
    if (folder != settingsRecord.defaultFile || settingsRecord.getString(kFolderKey) == nullptr)
        changes->push_back({kFolderKey, folder});
    for (const SizeField& field : kSizeFields) {
        const std::u16string text = fieldText(dialog, field.control);
        if (text.empty())
            continue;
        const std::optional<int> size = sizeOf(text);
        // The list may already hold entries at this point. They have no effect, because onOk drops
        // its local list when a refusal comes back.
        if (!size)
            return Refusal{kBadSize};
        // Compared as numbers, so "012" is no change from 12. An absent key counts as a change
        // even if getInt happens to give the same number.
        if (*size != settingsRecord.getInt(field.key) || settingsRecord.getString(field.key) == nullptr)
            changes->push_back({field.key, decimal(*size)});
    }
    if (!startMode.empty() && startMode != settingText(kStartModeKey))
        changes->push_back({kStartModeKey, startMode});
    return std::nullopt;
}

bool changes(const std::vector<SettingChange>& changed, LPCWSTR key)
{
    return std::any_of(changed.begin(), changed.end(), [key](const SettingChange& c) { return c.key == key; });
}

bool changesFonts(const std::vector<SettingChange>& changed)
{
    return std::any_of(std::begin(kSizeFields), std::end(kSizeFields),
                       [&](const SizeField& field) { return changes(changed, field.key); });
}

void repaintViewer(MemoViewer& viewer)
{
    // The flag is set before the paint is asked for, so the paint already finds it.
    viewer.layoutPending = true;
    InvalidateRect(viewer.window, nullptr, TRUE);
}

// What changes at once: the layout is laid out again, the fonts made again
// and the viewers repainted, a new notes folder read into the tree.
void applyChanges(const std::vector<SettingChange>& changed)
{
    // All values go into the record first, because the layout and the fonts below are taken from
    // it.
    for (const SettingChange& change : changed)
        settingsRecord.setValue(change.key.c_str(), change.value);
    if (changes(changed, kLayoutKey)) {
        browserMode.layout = layoutNamed(settingsRecord.getString(kLayoutKey));
        browserMode.onSize(browserMode.window, WM_SIZE, 0, 0);
        InvalidateRect(browserMode.window, nullptr, TRUE);
    }
    if (changesFonts(changed)) {
        FontRegistry::instance()->init(&settingsRecord);
        repaintViewer(browserMode.viewer);
        repaintViewer(editorMode.viewer);
    }
    if (changes(changed, kFolderKey)) {
        browserMode.tree.reload();
        // The former selection belonged to the old notes folder, so the new tree starts at its top
        // item.
        browserMode.tree.selectItem(browserMode.tree.topItem());
    }
}

// Nothing changes, on screen or on disk, unless the file takes the changes.
void onOk(HWND dialog)
{
    std::vector<SettingChange> changed;
    if (const std::optional<Refusal> refusal = readChanges(dialog, &changed)) {
        MessageBoxW(dialog, refusal->text, kErrorCaption, MB_ICONERROR);
        // Returning without EndDialog keeps the dialog open with what the user typed, ready to be
        // corrected.
        return;
    }
    if (!changed.empty()) {
        // Changes go back to the file the settings were loaded from; if none was recorded, to the
        // user's own settings file. An empty name from there is reported like a failed write.
        const std::u16string file =
            settingsRecord.loadedPath.empty() ? userSettingsFile() : settingsRecord.loadedPath;
        if (file.empty() || !writeSettingChanges(file, changed)) {
            MessageBoxW(dialog, kCannotWrite, kErrorCaption, MB_ICONERROR);
            return;
        }
        applyChanges(changed);
    }
    // Reached without touching the file when no field differs from the record.
    EndDialog(dialog, IDOK);
}

INT_PTR onCommand(HWND dialog, WPARAM wParam)
{
    switch (LOWORD(wParam)) {
    case IDOK: onOk(dialog); return TRUE;
    case IDC_OPTION_BROWSE: onBrowse(dialog); return TRUE;
    default: return FALSE;
    }
}

INT_PTR onNotify(HWND dialog, LPARAM lParam)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // The structure may be read as NMLISTVIEW only once the control and the code show that it is
    // one; other notifications carry different data behind the same header.
    if (header != nullptr && header->idFrom == IDC_OPTION_LAYOUTS && header->code == LVN_ITEMCHANGED)
        onLayoutChosen(dialog, *reinterpret_cast<const NMLISTVIEW*>(lParam));
    return TRUE;
}

}  // namespace

void showOptionDialog(HWND owner)
{
    HRSRC resource = FindResourceW(appInstance, MAKEINTRESOURCEW(IDD_OPTION), RT_DIALOG);
    const auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(LoadResource(appInstance, resource));
    DialogBoxIndirectParamW(appInstance, dialogTemplate, owner, optionDialogProc, 0);
}

INT_PTR optionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: return onInitDialog(dialog);
    case WM_COMMAND: return onCommand(dialog, wParam);
    case WM_NOTIFY: return onNotify(dialog, lParam);
    // No field is read on this way out, so edits are dropped.
    case WM_CLOSE: EndDialog(dialog, IDCANCEL); return TRUE;
    default: return FALSE;
    }
}
