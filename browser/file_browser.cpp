/*
 * Shows the notes of one folder in a list view and turns what the user does there into actions on
 * the files. showFolder sets the folder, but the disk is read only once the list has a visible
 * size or a method needs its items. Selecting an item makes it the current note and hands its path
 * to the owner for the preview; activating it opens the editor. Renames and deletes first check
 * that the note is still on disk, then change the file, inform the browser's notes and fill the
 * list again. Paths are built from the shown folder, so a name means nothing without it.
 */
#include "browser/file_browser.h"

#include <utility>

#include "app/mode.h"
#include "app/modes.h"
#include "browser/mode_browser.h"
#include "browser/note_names.h"
#include "editor/mode_editor.h"

namespace {

// LVS_SORTASCENDING puts each inserted item in its sorted place, and LVS_SINGLESEL fits the single
// current name kept here.
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_NOCOLUMNHEADER | LVS_EDITLABELS |
                             LVS_SORTASCENDING | LVS_SHOWSELALWAYS | LVS_SINGLESEL | LVS_REPORT;
constexpr int kColumnWidth = 100;

constexpr LPCWSTR kErrorCaption = u"Error";
constexpr LPCWSTR kCannotRenameFile = u"Can not change file name";
constexpr LPCWSTR kCannotCreateFile = u"Can not create file";

// A folder whose name looks like a note's is kept out by its attribute.
bool isNoteEntry(const WIN32_FIND_DATAW& found)
{
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && isNoteFile(found.cFileName);
}

}  // namespace

void FileBrowser::create(HINSTANCE instanceHandle, HWND parent, const Settings* settingsRecord, int left, int top,
                         int right, int bottom)
{
    instance = instanceHandle;
    settings = settingsRecord;
    rectangle = {left, top, right, bottom};
    window = CreateWindowExW(0, WC_LISTVIEWW, nullptr, kListStyle, left, top, right - left, bottom - top, parent,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kWindowId)), instance, nullptr);
    // Report view shows items only if there is a column, though its heading stays hidden by
    // LVS_NOCOLUMNHEADER. The text is a local array because pszText is not const.
    WCHAR heading[] = u"Filename";
    LVCOLUMNW column;
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_CENTER;
    column.cx = kColumnWidth;
    column.pszText = heading;
    SendMessageW(window, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
}

// The current note belongs to the folder it was chosen in: showing another
// folder forgets it, so that Delete never hits a same-named note there.
void FileBrowser::showFolder(const std::u16string& folder)
{
    if (folder != shownFolder)
        currentName.clear();
    shownFolder = folder;
    SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
    // Reset even if the folder is the same, so that showFolder(shownFolder) reads the disk again
    // after a delete or rename.
    notesListed = false;
    listNotesWhenShown();
}

void FileBrowser::listNotesWhenShown()
{
    if (isShown())
        listNotes();
}

// Reads the folder at most once after each showFolder, so callers that need the items can call it
// freely.
void FileBrowser::listNotes()
{
    if (notesListed)
        return;
    notesListed = true;
    fill(shownFolder);
}

// Judged by size and not by the visible style: a list with no width or no height counts as hidden.
bool FileBrowser::isShown() const
{
    RECT placed;
    GetWindowRect(window, &placed);
    return placed.right > placed.left && placed.bottom > placed.top;
}

// Only adds items, so the list must have been emptied before.
void FileBrowser::fill(const std::u16string& folder)
{
    WIN32_FIND_DATAW found;
    const std::u16string pattern = folder + u"*.*";
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!isNoteEntry(found))
            continue;
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.pszText = found.cFileName;
        SendMessageW(window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

std::optional<std::u16string> FileBrowser::newFile(const std::u16string& folder)
{
    std::optional<std::u16string> name =
        createUnderDefaultName(folder, u"새 파일", u".txt", createEmptyNote, window, kCannotCreateFile);
    // The new note becomes current without being put in the list here. If creation failed, the
    // former current note stays.
    if (name)
        currentName = *name;
    return name;
}

// The notes must be listed before the search. LVFI_PARTIAL also accepts an item that merely begins
// with the name, where selectNote asks for the whole text.
void FileBrowser::beginRename(const std::u16string& name)
{
    listNotes();
    LVFINDINFOW find;
    find.flags = LVFI_PARTIAL;
    find.psz = name.c_str();
    const LRESULT index = SendMessageW(window, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find));
    if (index >= 0)
        SendMessageW(window, LVM_EDITLABELW, static_cast<WPARAM>(index), 0);
}

// Setting the selected state makes the control send LVN_ITEMCHANGED, and through it onItemChanged
// makes the note current and shows its preview. A name not in the list changes nothing.
void FileBrowser::selectNote(const std::u16string& name)
{
    listNotes();
    LVFINDINFOW find;
    find.flags = LVFI_STRING;
    find.psz = name.c_str();
    const LRESULT index = SendMessageW(window, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find));
    if (index < 0)
        return;
    LVITEMW state;
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&state));
}

void FileBrowser::renameCurrent()
{
    if (!currentName.empty())
        beginRename(currentName);
}

// An empty path stands for no current note, and deleteNote returns at once on it.
std::u16string FileBrowser::currentPath() const
{
    return currentName.empty() ? std::u16string() : pathOf(currentName);
}

void FileBrowser::deleteCurrent()
{
    deleteNote(currentPath());
}

void FileBrowser::deleteNote(const std::u16string& path)
{
    if (path.empty() || isGoneFromDisk(path))
        return;
    // Asked again right before the delete, so that a folder or a missing entry at this path is
    // left alone.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileW(path.c_str());
        browserMode.notes.pathRemoved(path);
    }
    showFolder(shownFolder);
}

std::u16string FileBrowser::itemText(int index) const
{
    // Zeroed so that a query that fills in nothing yields an empty string, which the callers take
    // as no item.
    WCHAR buffer[kTextBufferLength] = {};
    LVITEMW query;
    query.iSubItem = 0;
    query.pszText = buffer;
    query.cchTextMax = kTextBufferLength;
    SendMessageW(window, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&query));
    return buffer;
}

std::u16string FileBrowser::pathOf(const std::u16string& name) const
{
    return joinedPath(shownFolder, name);
}

void FileBrowser::onItemChanged(const NMLISTVIEW& change)
{
    // Reports that leave the item unselected are passed over, so the current note outlives a lost
    // selection, as when the list is emptied.
    if ((change.uChanged & LVIF_STATE) == 0 || (change.uNewState & LVIS_SELECTED) == 0)
        return;
    std::u16string name = itemText(change.iItem);
    if (name.empty())
        return;
    currentName = std::move(name);
    owner->setFile(pathOf(currentName).c_str());
}

void FileBrowser::onItemActivate()
{
    if (!currentName.empty())
        openNoteInEditor(pathOf(currentName).c_str());
}

// The control never takes the edited text itself: after the move the list
// is filled again and shows the new name in its sorted place, selected, so
// that the current note and the preview follow it. A refused or failed
// rename changes nothing, the current note included.
void FileBrowser::onEndLabelEdit(const NMLVDISPINFOW& edit)
{
    // A null text means that the user cancelled the edit.
    if ((edit.item.mask & LVIF_TEXT) == 0 || edit.item.pszText == nullptr)
        return;
    const std::u16string old = itemText(edit.item.iItem);
    const std::u16string typed = edit.item.pszText;
    // Compared in its final form, so typed text that asNoteName turns back into the old name
    // counts as no change.
    const std::u16string edited = asNoteName(typed);
    if (old.empty() || edited == old)
        return;
    if (isUnsafeName(typed)) {
        MessageBoxW(window, kCannotRenameFile, kErrorCaption, MB_ICONERROR);
        return;
    }
    // A refill in here makes the item's index stale, so from now on only the names are used.
    if (isGoneFromDisk(pathOf(old)))
        return;
    // Also fails if a note of the new name exists, so a rename does not overwrite another note.
    if (!MoveFileW(pathOf(old).c_str(), pathOf(edited).c_str())) {
        MessageBoxW(window, kCannotRenameFile, kErrorCaption, MB_ICONERROR);
        return;
    }
    browserMode.notes.pathMoved(pathOf(old), pathOf(edited));
    showFolder(shownFolder);
    selectNote(edited);
}

LRESULT FileBrowser::onNotify(UINT, WPARAM, LPARAM header)
{
    const auto* notification = reinterpret_cast<const NMHDR*>(header);
    if (notification == nullptr || owner == nullptr)
        return 0;
    switch (notification->code) {
    case LVN_ITEMCHANGED: onItemChanged(*reinterpret_cast<const NMLISTVIEW*>(header)); break;
    case LVN_ITEMACTIVATE: onItemActivate(); break;
    case LVN_ENDLABELEDITW: onEndLabelEdit(*reinterpret_cast<const NMLVDISPINFOW*>(header)); break;
    default: break;
    }
    // Zero is also the answer to LVN_ENDLABELEDITW, and there it tells the control to drop the
    // edited text.
    return 0;
}
