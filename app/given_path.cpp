/*
 * Takes a path from outside and opens it as a note, selects it as a folder in the tree, or refuses
 * it with a message. openGivenPath does the checking. handOverPath sends the path as WM_COPYDATA
 * to a running program's window, where onCopyData rebuilds the string and calls openGivenPath
 * there.
 */
#include "app/given_path.h"

#include <algorithm>
#include <cstdio>

#include "app/modes.h"
#include "browser/note_names.h"
#include "platform/change_notify.h"
#include "platform/full_path.h"

namespace {

void refuse(const std::u16string& path, const char* why)
{
    std::fprintf(stderr, "pagelark: %s: %s\n", Utf16ToUtf8(path).c_str(), why);
}

std::u16string fullPathOf(const std::u16string& path)
{
    WCHAR full[MAX_PATH];
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    // GetFullPathNameW returns 0 on failure and the size it needs when the buffer is too small;
    // both come out as an empty string.
    return length > 0 && length < MAX_PATH ? std::u16string(full, length) : std::u16string();
}

// The tree's labels for a folder below the root ("ROOT/a/b"); empty when
// the folder is not below it.
std::u16string treeLabelsOf(const std::u16string& folder)
{
    const std::u16string root = fullPathOf(settingsRecord.defaultFile);
    const std::u16string full = fullPathOf(folder);
    if (root.empty() || full.empty())
        return {};
    if (root == full)
        return u"ROOT";
    // With the root "/home/n" the prefix is "/home/n/", so "/home/n/a/b" gives "ROOT/a/b" while
    // "/home/n2" gives nothing. The root "/" already ends in its separator and must not get a
    // second one.
    const std::u16string prefix = root == u"/" ? root : root + u"/";
    if (full.compare(0, prefix.size(), prefix) != 0)
        return {};
    return u"ROOT/" + full.substr(prefix.size());
}

// The folder that holds the note at `path`, as a full path.
std::u16string folderHolding(const std::u16string& path)
{
    const std::u16string full = fullPathOf(path);
    // The lower bound of 1 keeps the separator for a note directly in the root: "/a.txt" has its
    // last separator at 0 and gives "/".
    return full.substr(0, std::max<std::size_t>(full.rfind(u'/'), 1));
}

// A dirty note in the editor is never replaced without the user's word.
bool editorHoldsUnsavedNote()
{
    return currentMode == &editorMode && editorMode.dirty;
}

void showFolderInTree(const std::u16string& folder)
{
    const std::u16string labels = treeLabelsOf(folder);
    if (labels.empty())
        return refuse(folder, "not a folder below the notes folder");
    // The folder may lie where the tree has not been read yet.
    browserMode.tree.finishFill();
    HTREEITEM item = browserMode.tree.itemAtLabelPath(labels);
    if (item == nullptr)
        return refuse(folder, "not shown in the folder tree");
    // The editor is left only once the item is found, so a refused folder leaves the user where
    // they were.
    if (currentMode == &editorMode)
        returnToBrowser();
    browserMode.tree.selectItem(item);
}

}  // namespace

void openGivenPath(const std::u16string& path)
{
    if (path.empty())
        return;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return refuse(path, "no such file or folder");
    // This comes before the folder check because showing a folder would leave the editor too.
    if (editorHoldsUnsavedNote())
        return refuse(path, "not opened: the note in the editor has unsaved changes");
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return showFolderInTree(path);
    if (!isNoteFile(path.c_str()))
        return refuse(path, "not a note (a note's name ends in .txt or .pk)");
    // Its folder is watched before the editor reads it.
    platform::watchFolderBeforeReading(folderHolding(path));
    openNoteInEditor(path.c_str());
}

void handOverPath(HWND running, const std::u16string& path)
{
    if (path.empty())
        return;
    COPYDATASTRUCT data;
    data.dwData = kOpenPathData;
    // The count is in bytes: a path of 10 characters gives 20.
    data.cbData = static_cast<DWORD>(path.size() * sizeof(WCHAR));
    // lpData is not const, hence the cast. SendMessageW returns after the receiver has handled the
    // message, so `path` outlives its use.
    data.lpData = const_cast<WCHAR*>(path.data());
    if (!SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)))
        refuse(path, "the running Pagelark did not take it");
}

LRESULT onCopyData(const COPYDATASTRUCT* data)
{
    // An odd byte count cannot be whole UTF-16 units. FALSE makes the sender report that the path
    // was not taken.
    if (data == nullptr || data->dwData != kOpenPathData || data->cbData % sizeof(WCHAR) != 0)
        return FALSE;
    std::u16string path(data->cbData / sizeof(WCHAR), u'\0');
    // Copied byte by byte, so the incoming data needs no 16-bit alignment.
    std::copy_n(static_cast<const char*>(data->lpData), data->cbData, reinterpret_cast<char*>(path.data()));
    openGivenPath(path);
    // TRUE says that the message was understood, even if openGivenPath refused the path; that
    // refusal is printed by this process, not by the sender.
    return TRUE;
}
