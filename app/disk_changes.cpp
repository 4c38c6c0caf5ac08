/*
 * Decides whether a change report touches a given path, and reads and restores a viewer's scroll
 * position. Paths go through nativePath before they are compared, so both sides have the same
 * form.
 */
#include "app/disk_changes.h"

#include <string>

#include "viewer/memo_viewer.h"

bool isSamePath(std::u16string_view a, std::u16string_view b)
{
    return nativePath(a) == nativePath(b);
}

bool isInFolder(std::u16string_view path, std::u16string_view folder)
{
    const std::string inner = nativePath(path);
    std::string outer = nativePath(folder);
    if (inner == outer)
        return true;
    // The added separator keeps siblings out: with the folder "/notes", the path "/notes2/a" does
    // not start with "/notes/".
    if (!outer.ends_with('/'))
        outer += '/';
    return inner.starts_with(outer);
}

bool reportConcerns(const FILECHANGEINFO& change, std::u16string_view path)
{
    if (change.dwItem1 == nullptr || path.empty())
        return false;
    switch (change.wEventId) {
    case SHCNE_CREATE:
    case SHCNE_UPDATEITEM: return isSamePath(change.dwItem1, path);
    // A rename counts by its new name; one that moves the file away from `path` gives false here.
    case SHCNE_RENAMEITEM: return change.dwItem2 != nullptr && isSamePath(change.dwItem2, path);
    // The arguments change places: the report names the folder, and `path` is looked for below it
    // at any depth.
    case SHCNE_UPDATEDIR: return isInFolder(path, change.dwItem1);
    default: return false;
    }
}

int viewerScrollPosition(const MemoViewer& viewer)
{
    SCROLLINFO info;
    info.fMask = SIF_POS;
    GetScrollInfo(viewer.window, SB_VERT, &info);
    return info.nPos;
}

// The next paint lays the new text out and sets the range, which pulls the
// position in where the text has become shorter.
void keepViewerScrollPosition(MemoViewer& viewer, int position)
{
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(viewer.window, SB_VERT, &info, TRUE);
    InvalidateRect(viewer.window, nullptr, TRUE);
}
