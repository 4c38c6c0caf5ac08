/*
 * Takes a path, either passed in or picked in the system's file dialog, makes it a full one and
 * hands it to openNoteInEditor.
 */
#include "editor/open_file.h"

#include <string>

#include "editor/mode_editor.h"
#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "platform/full_path.h"

namespace {

// A label and its pattern, each NUL-terminated; the literal's own final NUL ends the list.
constexpr WCHAR kNoteFilter[] = u"Notes\0*.txt\0";
// Room for any path the file system takes.
constexpr DWORD kChosenPathLength = 4096;

}  // namespace

void openFileInEditor(LPCWSTR path)
{
    openNoteInEditor(fullPath(path).c_str());
}

void openFileChosenByUser(HWND owner, LPCWSTR rootFolder)
{
    // All zeros, so the dialog opens with no file name filled in.
    std::u16string chosen(kChosenPathLength, u'\0');
    OPENFILENAMEW open;
    open.hwndOwner = owner;
    open.lpstrFilter = kNoteFilter;
    open.lpstrFile = chosen.data();
    open.nMaxFile = kChosenPathLength;
    open.lpstrInitialDir = rootFolder;
    open.lpstrTitle = u"Open file";
    open.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (GetOpenFileNameW(&open))
        openFileInEditor(chosen.c_str());
}
