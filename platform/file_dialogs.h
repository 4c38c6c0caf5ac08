#pragma once
// The file dialogs: choosing a file to open (GetOpenFileNameW) and choosing
// a folder (SHBrowseForFolderW), over Qt's file dialog, modal in the
// platform's own loop. The testing interface can answer them
// (platform::testing::queueFileAnswer); a queued message-box answer other
// than a file cancels one.

#include "platform/types.h"

constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

struct OPENFILENAMEW {
    DWORD lStructSize = sizeof(OPENFILENAMEW);
    HWND hwndOwner = nullptr;
    // Pairs of a description and its patterns ("*.txt"; several joined by
    // ";"), each ending with a zero, the list with one more.
    LPCWSTR lpstrFilter = nullptr;
    DWORD nFilterIndex = 1;  // the pair shown first, from 1
    LPWSTR lpstrFile = nullptr;  // receives the chosen path
    DWORD nMaxFile = 0;          // characters lpstrFile holds, its zero included
    LPCWSTR lpstrInitialDir = nullptr;
    LPCWSTR lpstrTitle = nullptr;
    DWORD Flags = 0;
};

// TRUE with the chosen path in lpstrFile; FALSE when cancelled or when the
// path does not fit.
BOOL GetOpenFileNameW(OPENFILENAMEW* dialog);

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;

// A chosen folder, until CoTaskMemFree.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;

struct BROWSEINFOW {
    HWND hwndOwner = nullptr;
    LPWSTR pszDisplayName = nullptr;  // receives the folder's name; MAX_PATH characters
    LPCWSTR lpszTitle = nullptr;
    UINT ulFlags = 0;
};

// The folder chosen, or null when cancelled.
LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* browse);
// Copies the folder's path into a buffer of MAX_PATH characters; FALSE when
// it does not fit.
BOOL SHGetPathFromIDListW(LPITEMIDLIST folder, LPWSTR path);
void CoTaskMemFree(void* memory);
