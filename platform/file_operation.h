#pragma once
// The shell's file operation, for deleting: FO_DELETE removes every named
// file, and every named folder with everything below it. The platform never
// asks, shows progress or reports errors itself (the program passes
// FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI) and keeps no recycle bin.
//
// A symbolic link is removed as a link, whatever it points to, even one that
// takes a folder's place while the delete runs: the walk holds each folder
// open and reaches its entries only relative to it, never through a path.
// Entries whose names hold a backslash, which no path can name, are left
// where they are, and so is the folder that holds them.
// A folder is held open for every level of the walk, so a tree deeper than
// the process may open files is not removed whole.

#include "platform/types.h"

using FILEOP_FLAGS = WORD;

constexpr UINT FO_DELETE = 0x0003;

constexpr FILEOP_FLAGS FOF_SILENT = 0x0004;
constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x0010;
constexpr FILEOP_FLAGS FOF_NOERRORUI = 0x0400;

struct SHFILEOPSTRUCTW {
    HWND hwnd = nullptr;
    UINT wFunc = 0;
    // The paths, each ending with a NUL, the list with a second NUL.
    LPCWSTR pFrom = nullptr;
    LPCWSTR pTo = nullptr;
    FILEOP_FLAGS fFlags = 0;
    BOOL fAnyOperationsAborted = FALSE;
    void* hNameMappings = nullptr;
    LPCWSTR lpszProgressTitle = nullptr;
};

// 0 when every named entry is gone. Otherwise an error value
// (ERROR_FILE_NOT_FOUND: a name named nothing; ERROR_ACCESS_DENIED: something
// could not be removed, and what could be stays removed); the remaining
// names are still worked through.
int SHFileOperationW(SHFILEOPSTRUCTW* operation);
