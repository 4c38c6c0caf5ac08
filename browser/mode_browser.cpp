#include "browser/mode_browser.h"

#include <array>
#include <string>

#include "app/main_window.h"
#include "app/option_dialog.h"
#include "browser/note_transfer.h"
#include "editor/open_file.h"
#include "resources/resource_ids.h"
#include "settings/settings.h"

namespace {

constexpr RECT kEmpty = {0, 0, 0, 0};

constexpr std::array<LPCWSTR, 10> kLayoutNames = {
    u"TreeOnly",         u"treeFile",      u"treePreview",   u"fileOnlyNormal",   u"fileOnlyDaily",
    u"fileOnlyCategory", u"filePrevNormal", u"filePrevDaily", u"filePrevCategory", u"all",
};

constexpr LPCWSTR kDeleteQuestion = u"정말 삭제하시겠습니까?";
constexpr LPCWSTR kDeleteCaption = u"확인";

ModeBrowser* browserOf(HWND window)
{
    return reinterpret_cast<ModeBrowser*>(GetWindowLongW(window, GWL_USERDATA));
}

LRESULT onBrowserPaint(HWND window, ModeBrowser* browser)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    browser->paint(dc, WM_PAINT, 0, 0);
    EndPaint(window, &paint);
    return 0;
}

LRESULT onBrowserCommand(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == FolderBrowser::kWindowId) {
        MessageBoxW(window, u"FolderBrowser", u"FolderBrowser", MB_OK);
        return 0;
    }
    return DefWindowProcW(window, WM_COMMAND, wParam, lParam);
}

// Commands of menu 102 that the browser takes and gives no action.
bool isConsumedCommand(WORD command)
{
    switch (command) {
    case IDM_BROWSER_FIND:
    case IDM_BROWSER_FIND_NEXT:
    case IDM_BROWSER_FIND_PREV:
        return true;
    default:
        return false;
    }
}

void moveTo(Pane& pane, const RECT& rect)
{
    pane.moveTo(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

}  // namespace

void ModeBrowser::create(HINSTANCE instanceHandle, HWND mainWindowHandle, Settings* settingsRecord)
{
    instance = instanceHandle;
    mainWindow = mainWindowHandle;
    settings = settingsRecord;

    RECT main;
    GetClientRect(mainWindow, &main);
    window = CreateWindowExW(0, u"ModeBrowser", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, main.right, main.bottom,
                             mainWindow, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kWindowId)), instance,
                             nullptr);
    SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(browserWindowProc));
    SetWindowLongW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));

    rootFolder = settings->defaultFile;
    layout = layoutNamed(settings->getString(u"BrowserMode:browser.mode"));
    computeLayout();
    tree.create(instance, window, settings, treeRect.left, treeRect.top, treeRect.right, treeRect.bottom);
    list.create(instance, window, settings, listRect.left, listRect.top, listRect.right, listRect.bottom);
    viewer.create(instance, window, settings, previewRect.left, previewRect.top, previewRect.right,
                  previewRect.bottom);
    tree.owner = this;
    list.owner = this;
    viewer.owner = this;

    // The list shows the root folder's notes from the start.
    tree.selectItem(tree.topItem());
}

// Becoming the current mode puts up the browser's bar in place of the one
// before; hiding only hides.
void ModeBrowser::show(int visible)
{
    Mode::show(visible);
    if (!visible)
        return;
    tree.focus();
    createMenuBar(mainWindow, IDR_BROWSER_MENU);
}

void ModeBrowser::setFolder(LPCWSTR relativePath)
{
    Mode::setFolder(relativePath);
    if (hasNotesFolder())
        list.showFolder(folderPath);
}

void ModeBrowser::setFile(LPCWSTR path)
{
    Mode::setFile(path);
    viewer.loadFile(path);
}

LRESULT ModeBrowser::paint(HDC dc, UINT, WPARAM, LPARAM)
{
    if (previewRect.left >= 0)
        Rectangle(dc, previewRect.left, previewRect.top, previewRect.right, previewRect.bottom);
    return 0;
}

LRESULT ModeBrowser::onCommand(UINT, WPARAM wParam, LPARAM)
{
    const WORD command = LOWORD(wParam);
    switch (command) {
    case IDM_BROWSER_NEW_FILE: newFile(); return 0;
    case IDM_BROWSER_NEW_FOLDER: newFolder(); return 0;
    case IDM_BROWSER_DELETE: deleteChosen(); return 0;
    case IDM_BROWSER_RENAME: renameChosen(); return 0;
    case IDM_BROWSER_ABOUT: SendMessageW(mainWindow, WM_COMMAND, IDM_ABOUT_KEY, 0); return 0;
    case IDM_BROWSER_COPY: copyChosenItem(*this); return 0;
    case IDM_BROWSER_CUT: cutChosenItem(*this); return 0;
    case IDM_BROWSER_PASTE: pasteIntoChosenFolder(*this); return 0;
    case IDM_BROWSER_OPEN_FILE: openFileChosenByUser(window, rootFolder); return 0;
    case IDM_BROWSER_OPTION: showOptionDialog(mainWindow); return 0;
    default: return isConsumedCommand(command) ? 0 : -1;
    }
}

LRESULT ModeBrowser::onSize(HWND, UINT, WPARAM, LPARAM)
{
    computeLayout();
    moveTo(tree, treeRect);
    moveTo(list, listRect);
    viewer.resize(previewRect.left, previewRect.top, previewRect.right - previewRect.left,
                  previewRect.bottom - previewRect.top);
    return 0;
}

LRESULT ModeBrowser::onChildMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr)
        return 0;
    switch (header->idFrom) {
    case FolderBrowser::kWindowId: return tree.onNotify(message, wParam, lParam);
    case FileBrowser::kWindowId: return list.onNotify(message, wParam, lParam);
    default: return 0;
    }
}

void ModeBrowser::computeLayout()
{
    RECT client;
    GetClientRect(window, &client);
    const std::int32_t W = client.right;
    const std::int32_t H = client.bottom;
    splitX = W * settings->verRatio / 100;
    splitY = H * settings->horRatio / 100;
    const std::int32_t X = splitX;
    const std::int32_t Y = splitY;
    const std::int32_t tT = settings->treeBorderTop, tL = settings->treeBorderLeft;
    const std::int32_t tR = settings->treeBorderRight, tB = settings->treeBorderBottom;
    const std::int32_t lT = settings->fileListBorderTop, lL = settings->fileListBorderLeft;
    const std::int32_t lR = settings->fileListBorderRight, lB = settings->fileListBorderBottom;
    const auto previewBelow = [&](std::int32_t top) {
        const std::int32_t pT = settings->getInt(u"BrowserSize:browser.preview.border.top");
        const std::int32_t pL = settings->getInt(u"BrowserSize:browser.preview.border.left");
        const std::int32_t pR = settings->getInt(u"Browsersize:browser.preview.border.right");
        const std::int32_t pB = settings->getInt(u"BrowserSize:browser.preview.border.bottom");
        return RECT{pL, top + pT, W - pR, H - pB};
    };
    treeRect = listRect = previewRect = kEmpty;
    switch (layout) {
    case LayoutTreeOnly:
        treeRect = {tL, tT, W - tR, H - tB};
        break;
    case LayoutTreeFile:
        treeRect = {tL, tT, W - tR, Y - tB};
        listRect = {lL, Y + lT, W - lR, H - lB};
        break;
    case LayoutTreePreview:
        treeRect = {tL, tT, W - tR, Y - tB};
        previewRect = previewBelow(Y);
        break;
    case LayoutFileOnlyNormal:
    case LayoutFileOnlyDaily:
    case LayoutFileOnlyCategory:
        listRect = {lL, lT, W - lR, H - lB};
        break;
    case LayoutFilePrevNormal:
    case LayoutFilePrevDaily:
    case LayoutFilePrevCategory:
        listRect = {lL, lT, W - lR, Y - lB};
        previewRect = previewBelow(Y);
        break;
    case LayoutAll:
        treeRect = {tL, tT, X - tR, Y - tB};
        listRect = {X + lL, lT, W - lR, Y - lB};
        previewRect = previewBelow(Y);
        break;
    case LayoutNone:
        break;
    }
    if (layout == LayoutTreeOnly || layout == LayoutTreePreview)
        tree.setShowFiles(true);
    else if (layout == LayoutTreeFile || layout == LayoutAll)
        tree.setShowFiles(false);
}

bool ModeBrowser::isNoteFile(LPCWSTR name)
{
    const std::size_t length = wcslen(name);
    if (length >= 4 && wcscmp(name + length - 4, u".txt") == 0)
        return true;
    return length >= 3 && wcscmp(name + length - 3, u".pk") == 0;
}

// The list shows notes in layouts 2 and 4 to 10; the tree does in 1 and 3.
bool ModeBrowser::listShowsNotes() const
{
    return layout != LayoutNone && layout != LayoutTreeOnly && layout != LayoutTreePreview;
}

ModeBrowser::Target ModeBrowser::commandTarget() const
{
    if (tree.hasFocus())
        return Target::Tree;
    if (list.hasFocus() || viewer.hasFocus())
        return Target::List;
    return Target::None;
}

// Nothing is created, deleted or renamed while no tree item is selected
// (after "ROOT" was deleted), nor while the settings name no notes folder:
// every path would start at the top of the file system.
bool ModeBrowser::hasNotesFolder() const
{
    return rootFolder != nullptr && rootFolder[0] != 0;
}

void ModeBrowser::newFile()
{
    if (!hasNotesFolder() || tree.selectedItem() == nullptr || layout == LayoutNone)
        return;
    if (!listShowsNotes())
        newFileInTree();
    else
        newFileInList(layout == LayoutAll ? tree.selectedFullPath() : folderPath);
}

void ModeBrowser::newFileInTree()
{
    if (std::optional<std::u16string> name = tree.newFile()) {
        tree.insertChild(*name, ItemKind::Note);
        tree.selectChildByName(*name);
        tree.editSelectedLabel();
    }
}

void ModeBrowser::newFileInList(const std::u16string& folder)
{
    if (std::optional<std::u16string> name = list.newFile(folder)) {
        list.showFolder(folder);
        list.focus();
        list.beginRename(*name);
    }
}

void ModeBrowser::newFolder()
{
    if (!hasNotesFolder())
        return;
    if (std::optional<std::u16string> name = tree.newFolder()) {
        tree.insertChild(*name, ItemKind::Folder);
        tree.selectChildByName(*name);
        tree.editSelectedLabel();
    }
}

// The pane is chosen by the focus it had before the question: the box
// takes the focus while it is open.
void ModeBrowser::deleteChosen()
{
    if (!hasNotesFolder() || tree.selectedItem() == nullptr)
        return;
    const Target target = commandTarget();
    if (MessageBoxW(window, kDeleteQuestion, kDeleteCaption, MB_OKCANCEL) == IDCANCEL)
        return;
    if (target == Target::Tree) {
        tree.deleteSelected();
    } else if (target == Target::List) {
        list.focus();
        list.deleteCurrent();
    }
}

void ModeBrowser::renameChosen()
{
    if (tree.selectedItem() == nullptr)
        return;
    switch (commandTarget()) {
    case Target::Tree: tree.editSelectedLabel(); break;
    case Target::List:
        list.focus();
        list.renameCurrent();
        break;
    case Target::None: break;
    }
}

std::span<const LPCWSTR> layoutNames()
{
    return kLayoutNames;
}

BrowserLayout layoutNamed(LPCWSTR name)
{
    if (name == nullptr)
        return LayoutNone;
    for (std::size_t i = 0; i < kLayoutNames.size(); ++i) {
        if (lstrcmpW(name, kLayoutNames[i]) == 0)
            return static_cast<BrowserLayout>(i + 1);
    }
    return LayoutNone;
}

std::u16string joinedPath(std::u16string_view folder, std::u16string_view name)
{
    std::u16string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    path += u'\\';
    path += name;
    return path;
}

bool isUnsafeName(std::u16string_view name)
{
    return name.empty() || name == u"." || name == u".." || name.find_first_of(u"\\/") != std::u16string_view::npos;
}

Creation createFolder(const std::u16string& path)
{
    if (CreateDirectoryW(path.c_str(), nullptr))
        return Creation::Made;
    return GetLastError() == ERROR_ALREADY_EXISTS ? Creation::Taken : Creation::Failed;
}

Creation createEmptyNote(const std::u16string& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return Creation::Made;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Creation::Taken : Creation::Failed;
}

std::u16string defaultName(std::u16string_view stem, std::uint64_t number, std::u16string_view extension)
{
    std::u16string name(stem);
    if (number > 0) {
        name += u" (";
        for (char digit : std::to_string(number))
            name += static_cast<char16_t>(digit);
        name += u")";
    }
    name += extension;
    return name;
}

std::optional<std::u16string> createUnderDefaultName(const std::u16string& folder, std::u16string_view stem,
                                                     std::u16string_view extension, Creator create, HWND owner,
                                                     LPCWSTR failure)
{
    for (std::uint64_t number = 0;; ++number) {
        std::u16string name = defaultName(stem, number, extension);
        switch (create(joinedPath(folder, name))) {
        case Creation::Made: return name;
        case Creation::Taken: break;
        case Creation::Failed:
            MessageBoxW(owner, failure, u"Error", MB_ICONERROR);
            return std::nullopt;
        }
    }
}

LRESULT browserWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ModeBrowser* browser = browserOf(window);
    if (browser == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_SIZE: return browser->onSize(window, message, wParam, lParam);
    case WM_PAINT: return onBrowserPaint(window, browser);
    case WM_NOTIFY: browser->onChildMessage(WM_NOTIFY, wParam, lParam); return 0;
    case WM_COMMAND: return onBrowserCommand(window, wParam, lParam);
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
