/*
 * Searches the edit control's text for a query and selects the match. TextFinder::find runs the
 * dialog on a copy of lastQuery, so Cancel changes nothing, while findAgain reuses the kept query.
 * Both lead to findFrom, which takes its starting point from the current selection and lets
 * matchIn search and wrap. Because a match becomes the selection, the next search steps on from it
 * without further state.
 */
#include "editor/find_in_note.h"

#include <algorithm>

#include "app/find_dialogs.h"
#include "browser/note_index.h"
#include "editor/mode_editor.h"
#include "resources/resource_ids.h"

namespace {

constexpr DWORD kFindDialogFlags = SHIDIF_DONEBUTTON | SHIDIF_SIPDOWN | SHIDIF_EMPTYMENU;
constexpr LPCWSTR kFindCaption = u"Find";

struct Span {
    std::size_t start = 0;
    std::size_t length = 0;
};

INT_PTR findInNoteDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_INITDIALOG brings the caller's string in lParam, and the window's user data keeps it for
    // later messages. A message that comes earlier gets null here, but only the init and OK
    // branches use the pointer.
    auto* query = reinterpret_cast<std::u16string*>(
        message == WM_INITDIALOG ? lParam : GetWindowLongW(dialog, GWL_USERDATA));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongW(dialog, GWL_USERDATA, reinterpret_cast<LONG_PTR>(query));
        SHINITDLGINFO info;
        info.dwMask = SHIDIM_FLAGS;
        info.hDlg = dialog;
        info.dwFlags = kFindDialogFlags;
        SHInitDialog(&info);
        setUpQueryEdit(dialog, IDC_FIND_QUERY, query->c_str());
        // FALSE keeps the dialog manager from setting the focus itself.
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
            *query = windowTextOf(GetDlgItem(dialog, IDC_FIND_QUERY));
        if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL)
            return FALSE;
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

// Forwards from `from`, or backwards from before it; around the end when
// nothing is found on the way.
std::optional<std::size_t> matchIn(const std::u16string& text, const std::u16string& query, std::size_t from,
                                   int step)
{
    std::size_t at = std::u16string::npos;
    if (step > 0) {
        at = text.find(query, from);
        if (at == std::u16string::npos)
            at = text.find(query);
    } else {
        // A match must start before `from`: with the selection at 3 in "abcabc", rfind from 2
        // finds the one at 0. At 0 nothing lies before, so the search goes straight to the last
        // match, at 3.
        if (from > 0)
            at = text.rfind(query, from - 1);
        if (at == std::u16string::npos)
            at = text.rfind(query);
    }
    return at == std::u16string::npos ? std::nullopt : std::optional<std::size_t>(at);
}

std::size_t lineOf(const std::u16string& text, std::size_t position)
{
    return static_cast<std::size_t>(
        std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(position), u'\n'));
}

}  // namespace

void TextFinder::find(ModeEditor& editor)
{
    std::u16string query = lastQuery;
    if (runDialog(IDD_FIND_IN_NOTE, editor.mainWindow, findInNoteDialogProc, reinterpret_cast<LPARAM>(&query)) != IDOK)
        return;
    lastQuery = query;
    findFrom(editor, 1);
}

void TextFinder::findAgain(ModeEditor& editor, int step)
{
    // With no query the step is dropped, as find searches forwards.
    if (foldedQuery(lastQuery).empty())
        find(editor);
    else
        findFrom(editor, step);
}

// The text and the query are folded alike, and folding keeps every
// character's length, so a match's place is its place in the edit text.
void TextFinder::findFrom(ModeEditor& editor, int step)
{
    const std::u16string query = foldedQuery(lastQuery);
    if (query.empty())
        return;
    const std::u16string text = caseFolded(windowTextOf(editor.editWindow));
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(editor.editWindow, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Forwards starts after the selection and backwards before it, so the selected match is not
    // found again until the search has wrapped.
    const std::optional<std::size_t> at = matchIn(text, query, step > 0 ? end : start, step);
    if (!at) {
        const std::u16string message = u"Can not find \"" + lastQuery + u"\"";
        MessageBoxW(editor.window, message.c_str(), kFindCaption, MB_OK | MB_ICONINFORMATION);
        return;
    }
    SendMessageW(editor.editWindow, EM_SETSEL, *at, static_cast<LPARAM>(*at + query.size()));
    if (editor.viewState == ModeEditor::ViewState::Rendered)
        editor.viewer.showLineAtTop(lineOf(text, *at));
}
