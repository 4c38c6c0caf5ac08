#pragma once
// Change notifications of the shell: a window registered for a folder (and
// everything below it) hears of the files and folders that other programs,
// and the program itself, create, delete, rename and change there.
//
// Each report is a WM_FILECHANGEINFO message to the registered window, with
// a FILECHANGENOTIFY record in lParam. The record and the paths it points
// to belong to the platform and last while the message is handled. Paths
// are the registered folder's text followed by the names below it, joined
// with a backslash.
//
// What one change of another program sets going (a save through a
// temporary file, a copy written in many pieces) is one report: the
// changes of a burst are gathered until the folder has been quiet a moment,
// and each path is reported by how it ended up. A folder with very many
// changes in one burst is reported once, as SHCNE_UPDATEDIR. Symbolic links
// are never followed. When the system's limit of watches is reached, the
// folders beyond it go unwatched; the service says so once on standard
// error, and from then on reports SHCNE_UPDATEDIR for the registered folder
// whenever the window is activated, so that the program reads again what it
// shows.

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/types.h"

constexpr UINT WM_APP = 0x8000;
constexpr UINT WM_FILECHANGEINFO = WM_APP + 0x0101;

// Event ids (FILECHANGEINFO::wEventId) and the mask of those wanted.
constexpr LONG SHCNE_RENAMEITEM = 0x00000001;
constexpr LONG SHCNE_CREATE = 0x00000002;
constexpr LONG SHCNE_DELETE = 0x00000004;
constexpr LONG SHCNE_MKDIR = 0x00000008;
constexpr LONG SHCNE_RMDIR = 0x00000010;
constexpr LONG SHCNE_UPDATEDIR = 0x00001000;
constexpr LONG SHCNE_UPDATEITEM = 0x00002000;
constexpr LONG SHCNE_RENAMEFOLDER = 0x00020000;
constexpr LONG SHCNE_ALLEVENTS = 0x7FFFFFFF;

// FILECHANGEINFO::uFlags: the items are paths.
constexpr DWORD SHCNF_PATH = 0x0005;

struct SHCHANGENOTIFYENTRY {
    DWORD dwEventMask = 0;
    LPCWSTR pszWatchDir = nullptr;
    BOOL fRecursive = FALSE;
    // With fRecursive: the folder itself is watched at once, and the
    // folders below it are walked and watched on a thread of the
    // registration's own. A folder made, renamed or deleted meanwhile is
    // reported and watched as ever, and a folder search watches the folder
    // it reads first if the walk has not reached it yet.
    BOOL fWatchBelowInBackground = FALSE;
};

struct FILECHANGEINFO {
    DWORD cbSize = sizeof(FILECHANGEINFO);
    LONG wEventId = 0;
    DWORD uFlags = SHCNF_PATH;
    LPCWSTR dwItem1 = nullptr;  // the path; for a rename, the old path
    LPCWSTR dwItem2 = nullptr;  // for a rename, the new path
    DWORD dwAttributes = 0;     // FILE_ATTRIBUTE_DIRECTORY for a folder
    FILETIME ftModified;
    DWORD nFileSize = 0;
};

struct FILECHANGENOTIFY {
    DWORD dwRefCount = 1;
    FILECHANGEINFO fci;
};

// One registration per window; registering again replaces it. With
// fRecursive the folders below the watched one are watched too. FALSE when
// the folder cannot be watched at all.
BOOL SHChangeNotifyRegister(HWND window, const SHCHANGENOTIFYENTRY* entry);
BOOL SHChangeNotifyDeregister(HWND window);

namespace platform {

// Every registration whose tree holds the folder watches it now, and the
// folders between it and the registered one, where its walk has not yet:
// whatever reads a folder calls this first, so that no change there slips
// between the reading and the watch. Folder searches do it by themselves.
// Safe on any thread.
void watchFolderBeforeReading(std::u16string_view folder);
// The same for the folder's native path (files.h).
void watchBeforeListing(const std::string& folder);
// Told by a folder search of the folders it found in `folder` (their
// names): a registration whose walk still runs watches them soon on the
// walk's thread, so that their own listings mostly find them watched.
// Safe on any thread.
void watchFoundFoldersSoon(const std::string& folder, const std::vector<std::string>& names);

}  // namespace platform
