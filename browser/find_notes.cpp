/*
 * Runs the search across notes, in a dialog and by single steps through the hits. The dialog works
 * on a state record on the stack of the call that opened it; each change of the query, and each
 * change the index reports while it reads, runs the query again and rebuilds the rows. When the
 * dialog ends with OK, the typed query becomes the remembered one and the chosen hit is shown.
 * Stepping runs the remembered query afresh and finds its place by the path of the note shown
 * last. Both ways end in the same showing step, which scrolls to the first line that holds the
 * query, so the remembered query must be set before it.
 */
#include "browser/find_notes.h"

#include <algorithm>

#include "app/modes.h"
#include "app/find_dialogs.h"
#include "resources/resource_ids.h"

namespace {

constexpr int kResultColumnWidth = 400;
constexpr int kGap = 4;
constexpr DWORD kFindDialogFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN | SHIDIF_EMPTYMENU;

// What the open dialog works with; it lives as long as the dialog.
struct FindNotesDialog {
    NoteIndex* index = nullptr;
    std::u16string query;       // as typed
    // The hits behind the rows, in the same order, so a row number is an index here. It may hold
    // more notes than the list has rows.
    NoteIndex::Found found;
    std::optional<std::size_t> chosen;  // the result OK shows
    HWND queryEdit = nullptr;
    HWND results = nullptr;
    HWND count = nullptr;
};

// Null until WM_INITDIALOG has stored the record; the dialog procedure leaves messages that come
// earlier unhandled.
FindNotesDialog* stateOf(HWND dialog)
{
    return reinterpret_cast<FindNotesDialog*>(GetWindowLongW(dialog, GWL_USERDATA));
}

std::u16string number(std::size_t value)
{
    std::u16string digits;
    for (char c : std::to_string(value))
        digits += static_cast<char16_t>(c);
    return digits;
}

// "3 notes", and while notes are still being read, how far that has come.
std::u16string countLine(std::size_t results, const NoteIndex::Progress& progress)
{
    // One hit gives "1 note", none gives "0 notes"; with 40 of 200 notes read, three hits give "3
    // notes (reading notes… 40 of 200)".
    std::u16string line = number(results) + (results == 1 ? u" note" : u" notes");
    if (progress.reading)
        line += u" (reading notes… " + number(progress.read) + u" of " + number(progress.found) + u")";
    return line;
}

// The note's name, then its folder below the root when it has one.
std::u16string resultLine(const NoteIndex& index, NoteIndex::NoteId note)
{
    const std::u16string folder = index.folderOf(note, u'/');
    const std::u16string name = index.nameOf(note);
    return folder.empty() ? name : name + u" — " + folder;
}

int selectedResult(const FindNotesDialog& state)
{
    return static_cast<int>(SendMessageW(state.results, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void selectResult(const FindNotesDialog& state, int row)
{
    LVITEMW item;
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(state.results, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Replaces hits and rows together, so that row numbers keep matching the hits. Deleting the rows
// also drops the selection, and OK then falls back to the first hit.
void fillResults(FindNotesDialog& state)
{
    state.found = state.index->find(state.query);
    SendMessageW(state.results, LVM_DELETEALLITEMS, 0, 0);
    // With 1500 hits the list gets rows 0 to 999, while the count line below still says "1500
    // notes".
    const std::size_t listed = std::min(state.found.notes.size(), NoteFinder::kListedResults);
    for (std::size_t i = 0; i < listed; ++i) {
        std::u16string text = resultLine(*state.index, state.found.notes[i]);
        LVITEMW item;
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = text.data();
        SendMessageW(state.results, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    SetWindowTextW(state.count, countLine(state.found.notes.size(), state.index->progress()).c_str());
}

// Up and Down move through the results, the focus staying in the query.
void moveSelection(const FindNotesDialog& state, int step)
{
    const int rows = static_cast<int>(SendMessageW(state.results, LVM_GETITEMCOUNT, 0, 0));
    if (rows == 0)
        return;
    const int current = selectedResult(state);
    // With nothing selected, either direction starts at the first row. Otherwise the move stops at
    // the ends: with 5 rows, a step down from row 4 stays on row 4.
    const int next = current < 0 ? 0 : std::clamp(current + step, 0, rows - 1);
    selectResult(state, next);
}

void insertResultColumn(HWND results)
{
    WCHAR heading[] = u"Note";
    LVCOLUMNW column;
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = kResultColumnWidth;
    column.pszText = heading;
    SendMessageW(results, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
}

void onInitDialog(HWND dialog, FindNotesDialog* state)
{
    SetWindowLongW(dialog, GWL_USERDATA, reinterpret_cast<LONG_PTR>(state));
    // The control handles are taken before SHInitDialog, because sizing the dialog to full screen
    // can bring a WM_SIZE, and the layout needs all three.
    state->queryEdit = GetDlgItem(dialog, IDC_FIND_QUERY);
    state->results = GetDlgItem(dialog, IDC_FIND_RESULTS);
    state->count = GetDlgItem(dialog, IDC_FIND_COUNT);
    SHINITDLGINFO info;
    info.dwMask = SHIDIM_FLAGS;
    info.hDlg = dialog;
    info.dwFlags = kFindDialogFlags;
    SHInitDialog(&info);
    insertResultColumn(state->results);
    // The handler keeps a bare pointer to the record, so it must be taken off again before the
    // record goes; endDialog does that.
    state->index->setChangeHandler([state] { fillResults(*state); });
    fillResults(*state);
    setUpQueryEdit(dialog, IDC_FIND_QUERY, state->query.c_str());
}

// The query across the top, the count line at the bottom, the results between.
void layOut(HWND dialog, const FindNotesDialog& state)
{
    RECT client;
    GetClientRect(dialog, &client);
    RECT edit;
    RECT count;
    GetWindowRect(state.queryEdit, &edit);
    GetWindowRect(state.count, &count);
    const int width = client.right - 2 * kGap;
    const int editHeight = edit.bottom - edit.top;
    const int countHeight = count.bottom - count.top;
    const int resultsTop = kGap + editHeight + kGap;
    const int countTop = client.bottom - kGap - countHeight;
    MoveWindow(state.queryEdit, kGap, kGap, width, editHeight, TRUE);
    // In a very low client area the difference goes negative; the results then get height 0.
    MoveWindow(state.results, kGap, resultsTop, width, std::max(0, countTop - kGap - resultsTop), TRUE);
    MoveWindow(state.count, kGap, countTop, width, countHeight, TRUE);
}

INT_PTR endDialog(HWND dialog, FindNotesDialog* state, INT_PTR result)
{
    if (result == IDOK) {
        // The selection must be read while the list still exists. Without one, OK takes the first
        // hit; without hits, nothing is chosen and only the query is kept.
        const int selected = selectedResult(*state);
        if (selected >= 0)
            state->chosen = static_cast<std::size_t>(selected);
        else if (!state->found.notes.empty())
            state->chosen = 0;
    }
    // The index may go on reading after the dialog has closed, and a change reported then would
    // reach a record that no longer exists.
    state->index->setChangeHandler({});
    EndDialog(dialog, result);
    return TRUE;
}

INT_PTR onCommand(HWND dialog, FindNotesDialog* state, WPARAM wParam)
{
    switch (LOWORD(wParam)) {
    case IDOK: return endDialog(dialog, state, IDOK);
    case IDCANCEL: return endDialog(dialog, state, IDCANCEL);
    case IDC_FIND_QUERY:
        // The edit control sends other notifications under the same id; only a change of its text
        // starts a new search.
        if (HIWORD(wParam) != EN_CHANGE)
            return FALSE;
        state->query = windowTextOf(state->queryEdit);
        fillResults(*state);
        return TRUE;
    default: return FALSE;
    }
}

INT_PTR onNotify(HWND dialog, FindNotesDialog* state, LPARAM lParam)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr || header->idFrom != IDC_FIND_RESULTS || header->code != LVN_ITEMACTIVATE)
        return FALSE;
    return endDialog(dialog, state, IDOK);
}

bool hasListAndPreview(BrowserLayout layout)
{
    return layout == LayoutFilePrevNormal || layout == LayoutFilePrevDaily || layout == LayoutFilePrevCategory ||
           layout == LayoutAll;
}

int listRowNamed(HWND list, const std::u16string& name)
{
    // The search starts before the first row and compares the whole text, not a prefix. The answer
    // is -1 when no row matches.
    LVFINDINFOW find;
    find.flags = LVFI_STRING;
    find.psz = name.c_str();
    return static_cast<int>(SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
}

void setListSelection(HWND list, int row, UINT state)
{
    LVITEMW item;
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = state;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// As if the user had tapped the note's folder in the tree and the note in
// the list: the preview loads it.
void showInBrowser(ModeBrowser& browser, const std::u16string& folder, const std::u16string& name, std::size_t line)
{
    // The label path starts with the top item's own label, whatever it is: "ROOT" and the folder
    // "work/plans" give "ROOT/work/plans". A note directly in the root folder gives just "ROOT".
    std::u16string labels = browser.tree.itemText(browser.tree.topItem()).text;
    if (!folder.empty())
        labels += u"/" + folder;
    // The path is looked up among the items already in the tree, so a folder still waiting to be
    // filled in would not be found.
    browser.tree.finishFill();
    if (HTREEITEM item = browser.tree.itemAtLabelPath(labels))
        browser.tree.selectItem(item);
    const int row = listRowNamed(browser.list.window, name);
    if (row < 0)
        return;
    // Row -1 stands for every row. Clearing them first makes the next call a real change of state
    // even when the note was selected already, so the list reports it again.
    setListSelection(browser.list.window, -1, 0);
    setListSelection(browser.list.window, row, LVIS_SELECTED | LVIS_FOCUSED);
    browser.list.focus();
    browser.viewer.showLineAtTop(line);
}

}  // namespace

INT_PTR findNotesDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    FindNotesDialog* state = message == WM_INITDIALOG ? reinterpret_cast<FindNotesDialog*>(lParam) : stateOf(dialog);
    if (state == nullptr)
        return FALSE;
    switch (message) {
    // FALSE tells the dialog manager to leave the focus alone rather than move it to the first
    // control.
    case WM_INITDIALOG: onInitDialog(dialog, state); return FALSE;
    case WM_SIZE: layOut(dialog, *state); return TRUE;
    case WM_COMMAND: return onCommand(dialog, state, wParam);
    case WM_NOTIFY: return onNotify(dialog, state, lParam);
    case WM_KEYDOWN: moveSelection(*state, wParam == VK_UP ? -1 : 1); return TRUE;
    case WM_CLOSE: return endDialog(dialog, state, IDCANCEL);
    default: return FALSE;
    }
}

void NoteFinder::find(ModeBrowser& browser)
{
    browser.notes.startReading(browser.rootFolder);
    FindNotesDialog state;
    state.index = &browser.notes;
    // The dialog edits a copy, so Cancel leaves the remembered query as it was.
    state.query = lastQuery;
    if (runDialog(IDD_FIND_NOTES, browser.mainWindow, findNotesDialogProc, reinterpret_cast<LPARAM>(&state)) != IDOK)
        return;
    lastQuery = state.query;
    if (state.chosen)
        show(browser, state.found.notes[*state.chosen]);
}

void NoteFinder::findAgain(ModeBrowser& browser, int step)
{
    if (foldedQuery(lastQuery).empty()) {
        find(browser);
        return;
    }
    // Each note found gone is dropped, so this ends.
    for (;;) {
        // The query runs again on each pass, since a note found gone has left the index. With hits
        // A, B, C, A shown last and B gone, the second pass sees A, C and shows C.
        const NoteIndex::Found found = browser.notes.find(lastQuery);
        if (found.notes.empty())
            return;
        const auto count = static_cast<std::ptrdiff_t>(found.notes.size());
        const std::optional<std::size_t> last = positionOfLastShown(browser, found);
        // Adding the count keeps the dividend from going negative, as the remainder would too.
        // With 5 hits, back from 0 gives (0 - 1 + 5) % 5 = 4, and on from 4 gives (4 + 1 + 5) % 5
        // = 0. Without a last position, stepping on starts at the first hit and stepping back at
        // the last.
        const std::ptrdiff_t next = last ? (static_cast<std::ptrdiff_t>(*last) + step + count) % count
                                         : (step > 0 ? 0 : count - 1);
        if (show(browser, found.notes[static_cast<std::size_t>(next)]))
            return;
    }
}

// None when the index has no note at the remembered path, or when that note is not among the hits;
// stepping then starts from an end.
std::optional<std::size_t> NoteFinder::positionOfLastShown(const ModeBrowser& browser,
                                                           const NoteIndex::Found& found) const
{
    const std::optional<NoteIndex::NoteId> shown = browser.notes.noteAt(lastShownPath);
    if (!shown)
        return std::nullopt;
    const auto at = std::find(found.notes.begin(), found.notes.end(), *shown);
    if (at == found.notes.end())
        return std::nullopt;
    return static_cast<std::size_t>(at - found.notes.begin());
}

// A note that is gone from the disk is dropped, and nothing is shown.
bool NoteFinder::show(ModeBrowser& browser, NoteIndex::NoteId note)
{
    const std::u16string path = browser.notes.fullPathOf(note);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A folder that now has the note's path counts as gone too.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        browser.notes.pathRemoved(path);
        return false;
    }
    // Set only once the note is known to exist, so a failed try leaves the starting point of the
    // next step unchanged.
    lastShownPath = browser.notes.relativePathOf(note, u'\\');
    const std::size_t line = browser.notes.firstLineHolding(note, lastQuery);
    if (hasListAndPreview(browser.layout)) {
        showInBrowser(browser, browser.notes.folderOf(note, u'/'), browser.notes.nameOf(note), line);
        return true;
    }
    openNoteInEditor(path.c_str());
    // The editor's viewer is scrolled only if opening the note has left the editor as the current
    // mode.
    if (currentMode == &editorMode)
        editorMode.viewer.showLineAtTop(line);
    return true;
}
