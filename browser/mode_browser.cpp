#include "browser/mode_browser.h"
#include "browser/note_names.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "app/main_window.h"
#include "app/option_dialog.h"
#include "browser/note_transfer.h"
#include "editor/open_file.h"
#include "platform/idle_work.h"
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

// Where each layout puts its panes. Layouts 5 and 6 are 4 by another
// name, 8 and 9 are 7; the tree lists notes only where no list shows them.
enum class PaneArea : std::uint8_t { Hidden, Whole, Top, Bottom, TopLeft, TopRight };

struct LayoutRow {
    PaneArea tree;
    PaneArea list;
    PaneArea preview;
    bool treeShowsNotes;
};

constexpr std::array<LayoutRow, 11> kLayoutRows = {{
    {PaneArea::Hidden, PaneArea::Hidden, PaneArea::Hidden, false},     // none
    {PaneArea::Whole, PaneArea::Hidden, PaneArea::Hidden, true},       // TreeOnly
    {PaneArea::Top, PaneArea::Bottom, PaneArea::Hidden, false},        // treeFile
    {PaneArea::Top, PaneArea::Hidden, PaneArea::Bottom, true},         // treePreview
    {PaneArea::Hidden, PaneArea::Whole, PaneArea::Hidden, false},      // fileOnlyNormal
    {PaneArea::Hidden, PaneArea::Whole, PaneArea::Hidden, false},      // fileOnlyDaily
    {PaneArea::Hidden, PaneArea::Whole, PaneArea::Hidden, false},      // fileOnlyCategory
    {PaneArea::Hidden, PaneArea::Top, PaneArea::Bottom, false},        // filePrevNormal
    {PaneArea::Hidden, PaneArea::Top, PaneArea::Bottom, false},        // filePrevDaily
    {PaneArea::Hidden, PaneArea::Top, PaneArea::Bottom, false},        // filePrevCategory
    {PaneArea::TopLeft, PaneArea::TopRight, PaneArea::Bottom, false},  // all
}};

const LayoutRow& layoutRow(BrowserLayout layout)
{
    return kLayoutRows[layout < kLayoutRows.size() ? layout : LayoutNone];
}

// The area of the browser window a pane takes, before its borders: the
// splits at splitX (left and right) and splitY (top and bottom).
RECT areaOf(PaneArea area, std::int32_t width, std::int32_t height, std::int32_t splitX, std::int32_t splitY)
{
    switch (area) {
    case PaneArea::Hidden: return kEmpty;
    case PaneArea::Whole: return {0, 0, width, height};
    case PaneArea::Top: return {0, 0, width, splitY};
    case PaneArea::Bottom: return {0, splitY, width, height};
    case PaneArea::TopLeft: return {0, 0, splitX, splitY};
    case PaneArea::TopRight: return {splitX, 0, width, splitY};
    }
    return kEmpty;
}

// The rectangle moved in by the borders, each side by its own value.
RECT inset(const RECT& rect, const RECT& borders)
{
    return {rect.left + borders.left, rect.top + borders.top, rect.right - borders.right,
            rect.bottom - borders.bottom};
}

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
    browser->startIndexAfterFirstPaint();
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
    watchNotesFolder();
    layout = layoutNamed(settings->getString(u"BrowserMode:browser.mode"));
    computeLayout();
    tree.setShowFiles(layoutRow(layout).treeShowsNotes);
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

// Find's index reads once the window is painted and the tree is filled,
// as idle work: read beside the fill, the notes of a large tree would hold
// the tree up, which the user sees first. Find started sooner reads them
// at once. Every folder the index lists is watched for changes before it
// is read.
void ModeBrowser::startIndexAfterFirstPaint()
{
    if (std::exchange(indexStartQueued, true))
        return;
    platform::addIdleWork(window, [this] {
        if (tree.filling())
            return true;
        notes.startReading(rootFolder);
        return false;
    });
}

void ModeBrowser::setFolder(LPCWSTR relativePath)
{
    if (followingDisk && relativeFolder == relativePath)
        return;
    Mode::setFolder(relativePath);
    if (hasNotesFolder())
        list.showFolder(folderPath);
}

void ModeBrowser::setFile(LPCWSTR path)
{
    if (followingDisk && filePath == path)
        return;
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
    case IDM_BROWSER_FIND: case IDM_FIND_KEY: finder.find(*this); return 0;
    case IDM_BROWSER_FIND_NEXT: case IDM_FIND_NEXT_KEY: finder.findAgain(*this, 1); return 0;
    case IDM_BROWSER_FIND_PREV: case IDM_FIND_PREV_KEY: finder.findAgain(*this, -1); return 0;
    case IDM_BROWSER_ABOUT: SendMessageW(mainWindow, WM_COMMAND, IDM_ABOUT_KEY, 0); return 0;
    case IDM_BROWSER_COPY: copyChosenItem(*this); return 0;
    case IDM_BROWSER_CUT: cutChosenItem(*this); return 0;
    case IDM_BROWSER_PASTE: pasteIntoChosenFolder(*this); return 0;
    case IDM_BROWSER_OPEN_FILE: openFileChosenByUser(window, rootFolder); return 0;
    case IDM_BROWSER_OPTION: showOptionDialog(mainWindow); return 0;
    default: return -1;
    }
}

LRESULT ModeBrowser::onSize(HWND, UINT, WPARAM, LPARAM)
{
    computeLayout();
    moveTo(tree, treeRect);
    moveTo(list, listRect);
    list.listNotesWhenShown();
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
    splitX = client.right * settings->verRatio / 100;
    splitY = client.bottom * settings->horRatio / 100;
    const LayoutRow& row = layoutRow(layout);
    const auto place = [&](PaneArea area, const RECT& borders) {
        return area == PaneArea::Hidden ? kEmpty
                                        : inset(areaOf(area, client.right, client.bottom, splitX, splitY), borders);
    };
    treeRect = place(row.tree, settings->treeBorders);
    listRect = place(row.list, settings->fileListBorders);
    // The preview's borders are read as signed values, so a negative one
    // widens the pane; the record's rectangle holds them without sign.
    previewRect = row.preview == PaneArea::Hidden ? kEmpty : place(row.preview, previewBorders());
}

RECT ModeBrowser::previewBorders() const
{
    return {settings->getInt(u"BrowserSize:browser.preview.border.left"),
            settings->getInt(u"BrowserSize:browser.preview.border.top"),
            settings->getInt(u"Browsersize:browser.preview.border.right"),
            settings->getInt(u"BrowserSize:browser.preview.border.bottom")};
}

void ModeBrowser::previewFromDisk(const std::u16string& editedPath)
{
    const std::u16string path = editedPath.empty() ? filePath : editedPath;
    if (!path.empty())
        setFile(path.c_str());
    forgetDeletedFile();
}

bool ModeBrowser::listShowsNotes() const
{
    return layout != LayoutNone && !layoutRow(layout).treeShowsNotes;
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
        notes.noteWritten(joinedPath(tree.selectedFolderPath(), *name));
        tree.insertChild(*name, ItemKind::Note);
        tree.selectChildByName(*name);
        tree.editSelectedLabel();
    }
}

void ModeBrowser::newFileInList(const std::u16string& folder)
{
    if (std::optional<std::u16string> name = list.newFile(folder)) {
        notes.noteWritten(joinedPath(folder, *name));
        list.showFolder(folder);
        list.selectNote(*name);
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

// The pane and the item are taken before the question: the box takes the
// focus while it is open, and whatever happens before the answer, the
// delete acts on the item the question names.
void ModeBrowser::deleteChosen()
{
    if (!hasNotesFolder() || tree.selectedItem() == nullptr)
        return;
    switch (commandTarget()) {
    case Target::Tree: deleteInTree(); break;
    case Target::List: deleteInList(); break;
    case Target::None: break;
    }
    forgetDeletedFile();
}

void ModeBrowser::deleteInTree()
{
    const std::optional<FolderBrowser::DeleteTarget> target = tree.selectedTarget();
    if (target && userConfirmsDelete(target->label))
        tree.deleteTarget(*target);
}

void ModeBrowser::deleteInList()
{
    const std::u16string name = list.currentName;
    const std::u16string path = list.currentPath();
    if (name.empty() || !userConfirmsDelete(name))
        return;
    list.focus();
    list.deleteNote(path);
}

bool ModeBrowser::userConfirmsDelete(const std::u16string& name) const
{
    std::u16string question = kDeleteQuestion;
    question += u'\n';
    question += name;
    return MessageBoxW(window, question.c_str(), kDeleteCaption, MB_OKCANCEL) != IDCANCEL;
}

// The preview never shows a note that is no longer on disk.
void ModeBrowser::forgetDeletedFile()
{
    if (filePath.empty() || GetFileAttributesW(filePath.c_str()) != INVALID_FILE_ATTRIBUTES)
        return;
    Mode::setFile(u"");
    viewer.clearText();
    InvalidateRect(viewer.window, nullptr, TRUE);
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

LRESULT browserWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ModeBrowser* browser = browserOf(window);
    if (browser == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_SIZE: return browser->onSize(window, message, wParam, lParam);
    case WM_PAINT: return onBrowserPaint(window, browser);
    // The panes answer 0, but for a label editor the tree keeps closed.
    case WM_NOTIFY: return browser->onChildMessage(WM_NOTIFY, wParam, lParam);
    case WM_COMMAND: return onBrowserCommand(window, wParam, lParam);
    case WM_FILECHANGEINFO: browser->onDiskChange(reinterpret_cast<const FILECHANGENOTIFY*>(lParam)->fci); return 0;
    case ModeBrowser::WM_FOLLOWDISK: browser->followDisk(); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
