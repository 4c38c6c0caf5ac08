// The browser following the disk: folders and notes that other programs
// create, delete and rename appear, go and move in the tree and the list,
// and the preview reads its note again when it changes. Each report only
// notes what it touched; once the reports of a burst have all been heard,
// a posted WM_FOLLOWDISK brings each touched folder in line with the disk,
// so that a flood of changes is one pass per folder. The program's own
// creations, renames and deletes find the tree already as the disk is.

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/disk_changes.h"
#include "app/modes.h"
#include "browser/mode_browser.h"
#include "browser/note_names.h"

namespace {

// Given as the level of every folder and note added here, however deep its parent lies.
constexpr int kAddedLevel = 2;

constexpr LPCWSTR kErrorCaption = u"Error";
constexpr LPCWSTR kFolderGone = u"The folder is no longer there: another program has renamed or deleted it";
constexpr LPCWSTR kNoteGone = u"The note is no longer there: another program has renamed or deleted it";

// Cuts before the last separator of either kind: "/notes/a/b.txt" gives "/notes/a". A path without
// a separator gives an empty string.
std::u16string parentFolderOf(std::u16string_view path)
{
    const std::size_t separator = path.find_last_of(u"\\/");
    return std::u16string(path.substr(0, separator == std::u16string_view::npos ? 0 : separator));
}

// A path without a separator is returned whole, and one that ends in a separator gives an empty
// string.
std::u16string nameOf(std::u16string_view path)
{
    const std::size_t separator = path.find_last_of(u"\\/");
    return std::u16string(separator == std::u16string_view::npos ? path : path.substr(separator + 1));
}

// INVALID_FILE_ATTRIBUTES has all bits set, the folder bit too, so without the first test a
// missing path would pass for a folder.
bool isFolderAttributes(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A folder at the path counts as no note. The name's ending is not looked at here.
bool isNoteOnDisk(const std::u16string& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !isFolderAttributes(attributes);
}

// Compares by the user's locale, unlike the sets of a FolderListing, which order names by code
// unit.
bool collatesBefore(const std::u16string& a, const std::u16string& b)
{
    return lstrcmpW(a.c_str(), b.c_str()) < 0;
}

// A folder's entries as they stand on disk.
struct FolderListing {
    std::set<std::u16string> folders;
    std::set<std::u16string> notes;
};

// A folder that cannot be searched gives the same empty listing as an empty folder, and
// onFolderChanged then takes out all its children.
FolderListing listingOf(const std::u16string& folder)
{
    FolderListing listing;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(joinedPath(folder, u"*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return listing;
    // The first entry has already arrived with FindFirstFileW, so it is handled before the next
    // one is asked for.
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            listing.folders.insert(found.cFileName);
        else if (isNoteFile(found.cFileName))
            listing.notes.insert(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return listing;
}

}  // namespace

// Without a root folder there is nothing to watch, and no registration is made.
void ModeBrowser::watchNotesFolder()
{
    if (rootFolder == nullptr || rootFolder[0] == 0)
        return;
    SHCHANGENOTIFYENTRY entry;
    entry.dwEventMask = SHCNE_ALLEVENTS;
    entry.pszWatchDir = rootFolder;
    entry.fRecursive = TRUE;
    entry.fWatchBelowInBackground = TRUE;
    SHChangeNotifyRegister(window, &entry);
}

// The editor hears every report first, even one without a path. For the browser this only records
// what followDisk has to do; tree and list stay as they are until then.
void ModeBrowser::onDiskChange(const FILECHANGEINFO& change)
{
    editorMode.onDiskChange(change);
    if (change.dwItem1 == nullptr)
        return;
    // Creating or deleting an entry alters the listing of the folder that holds it, so the parent
    // is noted and not the entry itself.
    switch (change.wEventId) {
    case SHCNE_CREATE:
    case SHCNE_DELETE:
    case SHCNE_MKDIR:
    case SHCNE_RMDIR: noteFolderChanged(parentFolderOf(change.dwItem1).c_str()); break;
    case SHCNE_RENAMEITEM:
    case SHCNE_RENAMEFOLDER:
        // Has to come before the preview checks below, which then compare the report with the
        // note's new path.
        notePreviewRenamed(change);
        noteFolderChanged(parentFolderOf(change.dwItem1).c_str());
        // A move between two folders alters both. For a rename within one folder this notes the
        // same folder again.
        if (change.dwItem2 != nullptr)
            noteFolderChanged(parentFolderOf(change.dwItem2).c_str());
        break;
    case SHCNE_UPDATEDIR:
        noteFolderChanged(change.dwItem1);
        // Read again on activation when folders go unwatched: what is shown.
        if (isInFolder(folderPath, change.dwItem1))
            noteFolderChanged(folderPath.c_str());
        break;
    default: break;
    }
    // A deleted preview counts as changed too: readPreviewAgain then finds no note and clears the
    // viewer.
    const bool previewGone = change.wEventId == SHCNE_DELETE && isSamePath(change.dwItem1, filePath);
    if (previewGone || reportConcerns(change, filePath))
        previewChanged = true;
    // Only the first report of a burst posts the message; followDisk lowers the flag, so the next
    // report after that posts again.
    if (!followPosted) {
        followPosted = true;
        PostMessageW(window, WM_FOLLOWDISK, 0, 0);
    }
}

// The native path is the key, so different spellings of one folder meet in one entry, while the
// reported spelling is kept for the tree.
void ModeBrowser::noteFolderChanged(LPCWSTR folder)
{
    changedFolders.emplace(nativePath(folder), folder);
    if (isSamePath(folder, folderPath))
        listChanged = true;
}

// The previewed note and the list's current note follow a rename, and a
// folder holding the caret takes the caret along.
void ModeBrowser::notePreviewRenamed(const FILECHANGEINFO& change)
{
    if (change.dwItem2 == nullptr)
        return;
    if (change.wEventId == SHCNE_RENAMEITEM && isSamePath(change.dwItem1, filePath))
        filePath = change.dwItem2;
    if (change.wEventId == SHCNE_RENAMEITEM)
        list.onNoteRenamed(change.dwItem1, change.dwItem2);
    // The tree still shows the old names, since only followDisk alters it, so the caret's path can
    // be compared with the folder's old path.
    const std::u16string caret = tree.selectedFullPath();
    // The root item, which has no parent, is left out. With the caret at native path "/notes/a/x"
    // and "/notes/a" renamed to "/notes/b", the rest "/x" is put behind the new path, giving
    // "/notes/b/x".
    if (change.wEventId == SHCNE_RENAMEFOLDER && tree.selectedItem() != nullptr &&
        tree.parentOf(tree.selectedItem()) != nullptr && isInFolder(caret, change.dwItem1))
        caretAfterRename = change.dwItem2 + Utf8ToUtf16(nativePath(caret).substr(nativePath(change.dwItem1).size()));
}

void ModeBrowser::followDisk()
{
    // Lowered before any work, so that a report heard during this pass posts a new message and is
    // not lost.
    followPosted = false;
    followingDisk = true;
    // A folder the fill has not read yet is read as it now is.
    tree.finishFill();
    // The member is emptied before the loop starts, so a folder noted meanwhile waits for the next
    // pass and does not disturb the iteration.
    for (const auto& [native, folder] : std::exchange(changedFolders, {}))
        tree.onFolderChanged(folder);
    // Has to follow the loop: the item with the new name exists only once its parent has been
    // brought in line. Until then the caret is on the parent of the removed item, and it stays
    // there if the new path is not found.
    if (!caretAfterRename.empty()) {
        if (HTREEITEM item = tree.itemAtPath(std::exchange(caretAfterRename, {})))
            tree.selectItem(item);
    }
    if (std::exchange(listChanged, false) && hasNotesFolder())
        list.onFolderChanged();
    if (std::exchange(previewChanged, false))
        readPreviewAgain();
    followingDisk = false;
}

void ModeBrowser::readPreviewAgain()
{
    if (filePath.empty())
        return;
    // The viewer is emptied but filePath is kept, so later reports are still compared with it and
    // a note that comes back is read again.
    if (!isNoteOnDisk(filePath)) {
        viewer.clearText();
        InvalidateRect(viewer.window, nullptr, TRUE);
        return;
    }
    // Taken before loadFile replaces the text, and put back afterwards so that the reader keeps
    // the place.
    const int scroll = viewerScrollPosition(viewer);
    viewer.loadFile(filePath.c_str());
    keepViewerScrollPosition(viewer, scroll);
}

// Goes down from the top item by one name per level. Returns null for a path outside the root or
// with a name the tree does not show.
HTREEITEM FolderBrowser::itemAtPath(std::u16string_view path) const
{
    HTREEITEM item = topItem();
    std::string root = nativePath(rootFolder);
    const std::string inner = nativePath(path);
    if (item == nullptr || inner == root)
        return item;
    // The closing slash keeps a sibling out: with the root "/notes", the path "/notes2/a" would
    // otherwise pass as lying inside.
    if (!root.ends_with('/'))
        root += '/';
    if (!inner.starts_with(root))
        return nullptr;
    std::string_view rest = std::string_view(inner).substr(root.size());
    // For the rest "a/b.txt" the first round finds child "a" and leaves "b.txt"; the second finds
    // no slash, takes the whole rest and leaves nothing. A missing child ends the loop with null.
    while (item != nullptr && !rest.empty()) {
        const std::size_t slash = std::min(rest.find('/'), rest.size());
        item = childNamed(item, Utf8ToUtf16(rest.substr(0, slash)));
        rest = rest.substr(std::min(slash + 1, rest.size()));
    }
    return item;
}

// Compares one folder's children with the disk, removes what is gone and adds what is new.
// Children that match keep their items, and with them their subtrees. A folder not in the tree is
// passed over.
void FolderBrowser::onFolderChanged(const std::u16string& path)
{
    HTREEITEM folder = itemAtPath(path);
    if (folder == nullptr || itemText(folder).kind != ItemKind::Folder)
        return;
    const FolderListing onDisk = listingOf(path);
    std::set<std::u16string> shownFolders;
    std::size_t shownNotes = 0;
    // Collected first and deleted after the walk, because the walk needs each child's handle to
    // reach the next one.
    std::vector<HTREEITEM> gone;
    for (HTREEITEM child = nextItem(folder, TVGN_CHILD); child != nullptr; child = nextItem(child, TVGN_NEXT)) {
        const ItemText label = itemText(child);
        // Name and kind must both match, so a folder replaced by a note of the same name goes.
        // With showFiles off, every note goes.
        if (label.kind == ItemKind::Folder && onDisk.folders.contains(label.text))
            shownFolders.insert(label.text);
        else if (label.kind == ItemKind::Note && showFiles && onDisk.notes.contains(label.text))
            ++shownNotes;
        else
            gone.push_back(child);
    }
    for (HTREEITEM item : gone)
        removeFollowingDisk(item);
    for (const std::u16string& name : onDisk.folders) {
        if (shownFolders.contains(name))
            continue;
        // A folder can arrive with its contents, so it is filled at once.
        HTREEITEM child = insertItem(name.c_str(), kAddedLevel, ItemKind::Folder, folder, true);
        fill(joinedPath(path, name), kAddedLevel, child);
    }
    // Only notes that are also on disk were counted, so equal numbers mean none is missing. With a
    // and b shown and b and c on disk, a is removed and 1 differs from 2; after a mere deletion
    // the numbers agree and the notes stay untouched.
    if (showFiles && shownNotes != onDisk.notes.size())
        insertNotesInOrder(folder, {onDisk.notes.begin(), onDisk.notes.end()});
}

// Climbs from the caret to the root. An item holds the caret if it is the caret or one of its
// ancestors; without a caret the answer is false.
bool FolderBrowser::holdsCaret(HTREEITEM item) const
{
    for (HTREEITEM at = selectedItem(); at != nullptr; at = parentOf(at)) {
        if (at == item)
            return true;
    }
    return false;
}

// When the caret's own folder or note goes, the caret goes to its parent.
void FolderBrowser::removeFollowingDisk(HTREEITEM item)
{
    // Done before the delete, since a tree control whose selected item is deleted selects another
    // one by itself.
    if (holdsCaret(item))
        selectItem(parentOf(item));
    SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
}

// The notes follow the folders in the user's collation order, as the fill
// puts them: they are put in again, the caret kept on its note.
void FolderBrowser::insertNotesInOrder(HTREEITEM parent, std::vector<std::u16string> notes)
{
    HTREEITEM caret = selectedItem();
    // Remembered by name, because the handle dies with the deletions below. Empty if the caret is
    // elsewhere, and then no note matches.
    const std::u16string caretNote =
        caret != nullptr && parentOf(caret) == parent && itemText(caret).kind == ItemKind::Note ? itemText(caret).text
                                                                                                 : std::u16string();
    std::vector<HTREEITEM> shown;
    for (HTREEITEM child = nextItem(parent, TVGN_CHILD); child != nullptr; child = nextItem(child, TVGN_NEXT)) {
        if (itemText(child).kind == ItemKind::Note)
            shown.push_back(child);
    }
    for (HTREEITEM item : shown)
        SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
    // The names arrive in code unit order, where "Z" comes before "a". Names that collate as equal
    // keep that order.
    std::stable_sort(notes.begin(), notes.end(), collatesBefore);
    for (const std::u16string& note : notes) {
        HTREEITEM item = insertItem(note.c_str(), kAddedLevel, ItemKind::Note, parent, false);
        if (note == caretNote)
            selectItem(item);
    }
}

// Tells the user and refreshes the parent folder if the item has no entry of its own kind on disk.
// After true the item may have been deleted, so its handle must not be used again. The root is
// never reported.
bool FolderBrowser::isGoneFromDisk(HTREEITEM item)
{
    HTREEITEM parent = parentOf(item);
    if (parent == nullptr)
        return false;
    const ItemText label = itemText(item);
    const DWORD attributes = GetFileAttributesW(fullPathOf(item).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && isFolderAttributes(attributes) == (label.kind == ItemKind::Folder))
        return false;
    MessageBoxW(window, label.kind == ItemKind::Folder ? kFolderGone : kNoteGone, kErrorCaption, MB_ICONERROR);
    onFolderChanged(fullPathOf(parent));
    return true;
}

void FileBrowser::onFolderChanged()
{
    // Set aside while the list is emptied and filled, and put back only if the refilled list still
    // has the note.
    const std::u16string kept = std::exchange(currentName, {});
    SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
    fill(shownFolder);
    if (kept.empty())
        return;
    LVFINDINFOW find;
    find.flags = LVFI_STRING;
    find.psz = kept.c_str();
    const LRESULT index = SendMessageW(window, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find));
    if (index < 0)
        return;
    currentName = kept;
    LVITEMW state;
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&state));
}

// Called while the list still shows the old name, so that the later refill looks for the new one.
// A note moved to another folder stops being current.
void FileBrowser::onNoteRenamed(const std::u16string& from, const std::u16string& to)
{
    if (currentName.empty() || !isSamePath(pathOf(currentName), from))
        return;
    currentName = isSamePath(parentFolderOf(to), shownFolder) ? nameOf(to) : std::u16string();
}

// After true the list has been refilled, so item indices taken before the call no longer hold.
bool FileBrowser::isGoneFromDisk(const std::u16string& path)
{
    if (isNoteOnDisk(path))
        return false;
    MessageBoxW(window, kNoteGone, kErrorCaption, MB_ICONERROR);
    onFolderChanged();
    return true;
}
