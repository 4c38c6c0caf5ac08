#include "browser/folder_browser.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/mode.h"
#include "app/modes.h"
#include "browser/folder_reader.h"
#include "browser/mode_browser.h"
#include "browser/note_names.h"
#include "editor/mode_editor.h"
#include "platform/file_operation.h"
#include "platform/idle_work.h"
#include "resources/resource_ids.h"
#include "settings/settings.h"

namespace {

constexpr DWORD kTreeStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_SHOWSELALWAYS | TVS_EDITLABELS |
                             TVS_LINESATROOT | TVS_HASLINES | TVS_HASBUTTONS;
constexpr int kTopLevel = 1;
constexpr int kAddedLevel = 2;

constexpr LPCWSTR kErrorCaption = u"Error";
constexpr LPCWSTR kCannotDeleteFolder = u"Can not delete folder";
constexpr LPCWSTR kCannotRenameFolder = u"Can not change folder name";
constexpr LPCWSTR kCannotCreateFolder = u"Can not create folder";
constexpr LPCWSTR kCannotCreateFile = u"Can not create file";

LPARAM dataWord(ItemKind kind, int level)
{
    return static_cast<LPARAM>(static_cast<std::uint32_t>(kind) << 16 | (static_cast<std::uint32_t>(level) & 0xFFFF));
}

ItemKind kindOf(LPARAM data)
{
    return static_cast<ItemKind>(static_cast<std::uint32_t>(data) >> 16);
}

}  // namespace

FolderBrowser::FolderBrowser() = default;
FolderBrowser::~FolderBrowser() = default;

void FolderBrowser::create(HINSTANCE instanceHandle, HWND parent, const Settings* settingsRecord, int left, int top,
                           int right, int bottom)
{
    instance = instanceHandle;
    settings = settingsRecord;
    rectangle = {left, top, right, bottom};
    rootFolder = settings->defaultFile;
    window = CreateWindowExW(0, WC_TREEVIEWW, nullptr, kTreeStyle, left, top, right - left, bottom - top, parent,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kWindowId)), instance, nullptr);
    SetWindowLongW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    controlProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&FolderBrowser::controlProc)));
    loadImages();
    HTREEITEM rootItem = insertItem(u"ROOT", kTopLevel, ItemKind::Folder, nullptr, true);
    // Without a notes folder the paths would start at the top of the file system.
    if (rootFolder[0] != 0)
        startFill(rootItem);
}

// Nothing of the fill outlives the tree's window: the program may start
// again with a new one.
LRESULT FolderBrowser::controlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* browser = reinterpret_cast<FolderBrowser*>(GetWindowLongW(control, GWL_USERDATA));
    if (message == WM_DESTROY)
        browser->stopFill();
    return CallWindowProcW(browser->controlProcedure, control, message, wParam, lParam);
}

void FolderBrowser::startFill(HTREEITEM rootItem)
{
    stopFill();
    pendingFolders.push_back({rootFolder, kTopLevel, rootItem});
    platform::addIdleWork(window, [this] { return fillStep(); });
}

// Between two steps the loop paints the grown tree, and that costs more as
// the tree grows: a step lasts a few times as long as the loop was away, so
// the fill keeps most of the loop's time and the user waits for one step at
// most, and it takes at least half as many entries as the tree holds, so
// that the number of steps grows only with the logarithm of the tree. A
// step inserts only what the reader has read.
bool FolderBrowser::fillStep()
{
    if (filling() && !reader) {
        startReading();
        return filling();
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::duration away = lastFillStepEnd ? start - *lastFillStepEnd : Clock::duration::zero();
    const std::size_t least = std::max(kEntriesPerFillStep, entriesFilled / 2);
    std::size_t entries = 0;
    std::chrono::microseconds patience = kReaderPatience;
    while (filling() && (entries < least || Clock::now() - start < kFillShare * away)) {
        const std::optional<FolderEntries> read = reader->next(patience);
        if (!read)
            break;
        entries += insertFolderRead(*read);
        patience = std::chrono::microseconds::zero();
    }
    entriesFilled += entries;
    lastFillStepEnd = Clock::now();
    endFillWhenDone();
    return filling();
}

// The first step reads the root folder on the loop's thread, and so has
// every folder watched for changes before the reader lists any; the reader
// goes on with the folders found there.
void FolderBrowser::startReading()
{
    entriesFilled = readNextFolder(pendingFolders, pendingFolders);
    lastFillStepEnd = std::chrono::steady_clock::now();
    std::vector<std::u16string> paths;
    paths.reserve(pendingFolders.size());
    for (const PendingFolder& folder : pendingFolders)
        paths.push_back(folder.path);
    if (!paths.empty())
        reader = std::make_unique<FolderReader>(std::move(paths), showFiles);
    endFillWhenDone();
}

void FolderBrowser::endFillWhenDone()
{
    if (!filling())
        stopFill();
}

void FolderBrowser::stopFill()
{
    reader.reset();
    pendingFolders.clear();
    lastFillStepEnd.reset();
    entriesFilled = 0;
}

void FolderBrowser::finishFill()
{
    if (filling() && !reader)
        startReading();
    while (filling())
        insertFolderRead(reader->nextWaited());
    endFillWhenDone();
}

void FolderBrowser::loadImages()
{
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR, 1, 0);
    folderImage = addImage(IDB_FOLDER, images);
    noteImage = addImage(IDB_NOTE, images);
    SendMessageW(window, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
}

int FolderBrowser::addImage(WORD bitmapId, HIMAGELIST images)
{
    HBITMAP bitmap = LoadBitmapW(instance, MAKEINTRESOURCEW(bitmapId));
    const int index = ImageList_Add(images, bitmap, nullptr);
    DeleteObject(bitmap);
    return index;
}

HTREEITEM FolderBrowser::insertItem(LPCWSTR text, int level, ItemKind kind, HTREEITEM parent, bool sorted)
{
    TVINSERTSTRUCTW insert;
    insert.hParent = level == kTopLevel ? TVI_ROOT : parent;
    insert.hInsertAfter = sorted ? TVI_SORT : TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = const_cast<LPWSTR>(text);
    insert.item.iImage = kind == ItemKind::Note ? noteImage : folderImage;
    insert.item.iSelectedImage = insert.item.iImage;
    insert.item.lParam = dataWord(kind, level);
    return reinterpret_cast<HTREEITEM>(SendMessageW(window, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

FolderBrowser::ItemText FolderBrowser::itemText(HTREEITEM item) const
{
    WCHAR buffer[kTextBufferLength] = {};
    TVITEMW query;
    query.mask = TVIF_TEXT | TVIF_PARAM;
    query.hItem = item;
    query.pszText = buffer;
    query.cchTextMax = kTextBufferLength;
    SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query));
    return {buffer, kindOf(query.lParam)};
}

void FolderBrowser::fill(const std::u16string& path, int level, HTREEITEM parent)
{
    std::vector<PendingFolder> pending{{path, level, parent}};
    while (!pending.empty())
        readNextFolder(pending, pending);
}

// Reads the next folder of `pending` and inserts what it holds.
std::size_t FolderBrowser::readNextFolder(std::vector<PendingFolder>& pending, std::vector<PendingFolder>& found)
{
    const PendingFolder folder = std::move(pending.back());
    pending.pop_back();
    return insertEntries(folder, entriesOf(folder.path, showFiles), found);
}

// The reader hands the folders over in the order they wait in.
std::size_t FolderBrowser::insertFolderRead(const FolderEntries& entries)
{
    const PendingFolder folder = std::move(pendingFolders.back());
    pendingFolders.pop_back();
    return insertEntries(folder, entries, pendingFolders);
}

// The subfolders are inserted in the control's sorted order and join
// `found`, to be read in that order, the first first; the notes follow
// them in the user's collation order. The subfolders arrive sorted by the
// control's own comparison, so each lands at the end of its siblings.
// Answers the number of entries inserted, the folder itself counted.
std::size_t FolderBrowser::insertEntries(const PendingFolder& folder, const FolderEntries& entries,
                                         std::vector<PendingFolder>& found)
{
    const int level = folder.level + 1;
    const std::size_t firstNew = found.size();
    for (std::size_t i = 0; i < entries.subfolderCount(); ++i) {
        LPCWSTR name = entries.subfolder(i);
        HTREEITEM child = insertItem(name, level, ItemKind::Folder, folder.item, true);
        found.push_back({joinedPath(folder.path, name), level, child});
    }
    std::reverse(found.begin() + static_cast<std::ptrdiff_t>(firstNew), found.end());
    for (std::size_t i = 0; i < entries.noteCount(); ++i)
        insertItem(entries.note(i), level, ItemKind::Note, folder.item, false);
    return 1 + entries.count();
}

void FolderBrowser::reload()
{
    stopFill();
    if (HTREEITEM top = topItem())
        SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(top));
    HTREEITEM rootItem = insertItem(u"ROOT", kTopLevel, ItemKind::Folder, nullptr, true);
    if (rootFolder[0] != 0)
        fill(rootFolder, kTopLevel, rootItem);
}

HTREEITEM FolderBrowser::nextItem(HTREEITEM item, WPARAM relation) const
{
    return reinterpret_cast<HTREEITEM>(SendMessageW(window, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM FolderBrowser::selectedItem() const
{
    return nextItem(nullptr, TVGN_CARET);
}

void FolderBrowser::selectItem(HTREEITEM item)
{
    SendMessageW(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

HTREEITEM FolderBrowser::topItem() const
{
    return nextItem(nullptr, TVGN_ROOT);
}

HTREEITEM FolderBrowser::parentOf(HTREEITEM item) const
{
    return nextItem(item, TVGN_PARENT);
}

// The walk ends at the top item, the one without a parent, whatever its
// label says: the user may rename it, and a folder below may be named "ROOT".
std::u16string FolderBrowser::tailOf(HTREEITEM item, bool withNotes) const
{
    std::vector<std::u16string> names;
    HTREEITEM at = item;
    for (HTREEITEM parent = parentOf(at); parent != nullptr; at = parent, parent = parentOf(at)) {
        ItemText label = itemText(at);
        if (withNotes || label.kind != ItemKind::Note)
            names.push_back(std::move(label.text));
    }
    std::u16string tail;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        tail += *name;
        tail += u'\\';
    }
    return tail;
}

std::u16string FolderBrowser::fullPathOf(HTREEITEM item) const
{
    return joinedPath(rootFolder, tailOf(item, true));
}

std::u16string FolderBrowser::folderPathOf(HTREEITEM item) const
{
    return joinedPath(rootFolder, tailOf(item, false));
}

std::u16string FolderBrowser::selectedRelativePath() const
{
    return joinedPath(u"", tailOf(selectedItem(), true));
}

std::u16string FolderBrowser::selectedFullPath() const
{
    return fullPathOf(selectedItem());
}

std::u16string FolderBrowser::selectedFolderPath() const
{
    return folderPathOf(selectedItem());
}

// A folder the fill has still to read would list the new entry a second time.
std::optional<std::u16string> FolderBrowser::newFolder()
{
    finishFill();
    if (selectedItem() == nullptr)
        return std::nullopt;
    return createUnderDefaultName(selectedFolderPath(), u"새 폴더", u"", createFolder, window, kCannotCreateFolder);
}

std::optional<std::u16string> FolderBrowser::newFile()
{
    finishFill();
    if (selectedItem() == nullptr)
        return std::nullopt;
    return createUnderDefaultName(selectedFolderPath(), u"새 파일", u".txt", createEmptyNote, window,
                                  kCannotCreateFile);
}

HTREEITEM FolderBrowser::insertChild(const std::u16string& name, ItemKind kind)
{
    finishFill();
    HTREEITEM parent = selectedItem();
    if (parent == nullptr)
        return nullptr;
    if (itemText(parent).kind != ItemKind::Folder)
        parent = parentOf(parent);
    return insertItem(name.c_str(), kAddedLevel, kind, parent, true);
}

HTREEITEM FolderBrowser::childNamed(HTREEITEM parent, std::u16string_view name) const
{
    const std::u16string wanted(name);
    for (HTREEITEM child = nextItem(parent, TVGN_CHILD); child != nullptr; child = nextItem(child, TVGN_NEXT)) {
        if (lstrcmpW(itemText(child).text.c_str(), wanted.c_str()) == 0)
            return child;
    }
    return nullptr;
}

HTREEITEM FolderBrowser::selectChildByName(const std::u16string& name)
{
    HTREEITEM start = selectedItem();
    if (start == nullptr)
        return nullptr;
    if (itemText(start).kind == ItemKind::Note)
        start = parentOf(start);
    HTREEITEM child = childNamed(start, name);
    if (child != nullptr)
        selectItem(child);
    return child;
}

void FolderBrowser::editSelectedLabel()
{
    if (HTREEITEM item = selectedItem())
        SendMessageW(window, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(item));
}

std::optional<FolderBrowser::DeleteTarget> FolderBrowser::selectedTarget() const
{
    HTREEITEM item = selectedItem();
    if (item == nullptr)
        return std::nullopt;
    ItemText label = itemText(item);
    return DeleteTarget{item, fullPathOf(item), std::move(label.text), label.kind};
}

void FolderBrowser::deleteSelected()
{
    if (std::optional<DeleteTarget> target = selectedTarget())
        deleteTarget(*target);
}

// The entry goes from the disk by the path taken when it was chosen; its
// item, when the tree still holds it, goes from the tree.
void FolderBrowser::deleteTarget(const DeleteTarget& target)
{
    finishFill();
    if (isLive(target.item) && isGoneFromDisk(target.item))
        return;
    if (target.kind != ItemKind::Folder) {
        DeleteFileW(target.path.c_str());
    } else if (!removeFolderTree(target.path)) {
        if (isLive(target.item) && GetFileAttributesW(target.path.c_str()) != INVALID_FILE_ATTRIBUTES)
            showWhatIsLeft(target.item, target.path);
        else
            removeItem(target.item);
        MessageBoxW(window, kCannotDeleteFolder, kErrorCaption, MB_ICONERROR);
        return;
    }
    browserMode.notes.pathRemoved(target.path);
    removeItem(target.item);
}

void FolderBrowser::removeItem(HTREEITEM item)
{
    if (!isLive(item))
        return;
    HTREEITEM next = nextItem(item, TVGN_PREVIOUS);
    if (next == nullptr)
        next = parentOf(item);
    SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
    selectItem(next);
    // With "ROOT" gone nothing is selected: the report lists the root
    // folder's place again, which now holds nothing, so the list empties.
    if (next == nullptr)
        reportSelection();
}

// After a delete that stopped part-way the folder's items are read again
// from the disk, and the list shows what is left in it.
void FolderBrowser::showWhatIsLeft(HTREEITEM folder, const std::u16string& path)
{
    while (HTREEITEM child = nextItem(folder, TVGN_CHILD))
        SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child));
    fill(path, levelOf(folder), folder);
    if (selectedItem() == folder)
        reportSelection();
}

bool FolderBrowser::isLive(HTREEITEM item) const
{
    TVITEMW query;
    query.mask = TVIF_PARAM;
    query.hItem = item;
    return item != nullptr && SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query)) != FALSE;
}

int FolderBrowser::levelOf(HTREEITEM item) const
{
    TVITEMW query;
    query.mask = TVIF_PARAM;
    query.hItem = item;
    SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query));
    return static_cast<int>(static_cast<std::uint32_t>(query.lParam) & 0xFFFF);
}

// Links are removed as links, also one that takes a folder's place while
// the delete runs, so nothing they point to is touched.
bool FolderBrowser::removeFolderTree(const std::u16string& path)
{
    std::u16string names = path;
    names += u'\0';  // the list of names ends with an empty one
    SHFILEOPSTRUCTW operation;
    operation.hwnd = window;
    operation.wFunc = FO_DELETE;
    operation.pFrom = names.c_str();
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    return SHFileOperationW(&operation) == 0;
}

void FolderBrowser::reportSelection()
{
    if (owner == nullptr)
        return;
    HTREEITEM item = selectedItem();
    if (item != nullptr && itemText(item).kind == ItemKind::Note)
        owner->setFile(selectedFullPath().c_str());
    else
        owner->setFolder(selectedRelativePath().c_str());
}

void FolderBrowser::openSelectedNote()
{
    HTREEITEM item = selectedItem();
    if (item != nullptr && itemText(item).kind == ItemKind::Note)
        openNoteInEditor(selectedFullPath().c_str());
}

// The top item stands for the root folder, which is named in the settings,
// not by its label: its label editor never opens.
bool FolderBrowser::keepsLabel(const NMTVDISPINFOW& request) const
{
    return request.item.hItem != nullptr && parentOf(request.item.hItem) == nullptr;
}

// The control never takes the edited text itself: the label changes here,
// once the folder or note has moved on disk. A note keeps a note's name.
void FolderBrowser::renameItem(const NMTVDISPINFOW& edit)
{
    if ((edit.item.mask & TVIF_TEXT) == 0 || edit.item.pszText == nullptr)
        return;
    HTREEITEM item = edit.item.hItem != nullptr ? edit.item.hItem : selectedItem();
    HTREEITEM parent = item != nullptr ? parentOf(item) : nullptr;
    if (parent == nullptr)
        return;
    const ItemText old = itemText(item);
    const std::u16string typed = edit.item.pszText;
    const std::u16string edited = old.kind == ItemKind::Note ? asNoteName(typed) : typed;
    if (edited == old.text)
        return;
    if (isUnsafeName(typed)) {
        MessageBoxW(window, kCannotRenameFolder, kErrorCaption, MB_ICONERROR);
        return;
    }
    finishFill();
    if (isGoneFromDisk(item))
        return;
    const std::u16string target = joinedPath(fullPathOf(parent), edited);
    if (!MoveFileW(fullPathOf(item).c_str(), target.c_str())) {
        MessageBoxW(window, kCannotRenameFolder, kErrorCaption, MB_ICONERROR);
        return;
    }
    browserMode.notes.pathMoved(fullPathOf(item), target);
    TVITEMW label;
    label.mask = TVIF_TEXT;
    label.hItem = item;
    label.pszText = const_cast<LPWSTR>(edited.c_str());
    SendMessageW(window, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&label));
    // The list and the preview name the selection by its path, which has
    // just changed.
    reportSelection();
}

LRESULT FolderBrowser::onNotify(UINT, WPARAM, LPARAM header)
{
    const auto* notification = reinterpret_cast<const NMHDR*>(header);
    if (notification == nullptr || owner == nullptr)
        return 0;
    switch (notification->code) {
    case TVN_BEGINLABELEDITW: return keepsLabel(*reinterpret_cast<const NMTVDISPINFOW*>(header)) ? TRUE : FALSE;
    case TVN_SELCHANGEDW: reportSelection(); break;
    case TVN_ENDLABELEDITW: renameItem(*reinterpret_cast<const NMTVDISPINFOW*>(header)); break;
    case NM_DBLCLK:
    case NM_RETURN: openSelectedNote(); break;
    default: break;
    }
    return 0;
}

HTREEITEM FolderBrowser::itemAtLabelPath(std::u16string_view labels) const
{
    HTREEITEM item = nullptr;
    std::size_t start = 0;
    while (start <= labels.size()) {
        const std::size_t slash = std::min(labels.find(u'/', start), labels.size());
        const std::u16string_view label = labels.substr(start, slash - start);
        if (item == nullptr) {
            item = topItem();
            if (item == nullptr || itemText(item).text != label)
                return nullptr;
        } else {
            item = childNamed(item, label);
            if (item == nullptr)
                return nullptr;
        }
        start = slash + 1;
    }
    return item;
}
