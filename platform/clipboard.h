#pragma once
// The clipboard over the system clipboard. Format 1 holds UTF-16 text with
// its terminating zero: it is offered to other programs as plain text, and
// plain text they put there comes back in that form. CF_HDROP holds a file
// list (DROPFILES); it is offered as the desktop's text/uri-list of file://
// URLs and GNOME's x-special/gnome-copied-files, and a file list that a file
// manager copied or cut comes back in that form. The registered format
// CFSTR_PREFERREDDROPEFFECT holds a DWORD telling a cut (DROPEFFECT_MOVE)
// from a copy (DROPEFFECT_COPY).

#include <cstddef>

#include "platform/types.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_HDROP = 15;

inline LPCWSTR const CFSTR_PREFERREDDROPEFFECT = u"Preferred DropEffect";
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;

// A file list: this header, then at pFiles bytes from its start the paths,
// each ending with a zero, and one more zero. fWide: the paths are UTF-16.
struct DROPFILES {
    DWORD pFiles = 0;
    POINT pt;
    BOOL fNC = 0;
    BOOL fWide = 0;
};
struct HDROP__;
using HDROP = HDROP__*;

// The number of paths with index 0xFFFFFFFF; the length of path `index`
// with no buffer; else copies as much of it as `size` holds with its zero
// and returns the characters copied.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size);

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;

HLOCAL LocalAlloc(UINT flags, std::size_t bytes);
HLOCAL LocalFree(HLOCAL memory);
std::size_t LocalSize(HLOCAL memory);

// The same name always gives the same format, from 0xC000 on.
UINT RegisterClipboardFormatW(LPCWSTR name);

BOOL OpenClipboard(HWND owner);
BOOL EmptyClipboard();
// The memory given belongs to the clipboard from then on.
HLOCAL SetClipboardData(UINT format, HLOCAL memory);
// The memory returned belongs to the clipboard and stays valid until it is
// closed.
HLOCAL GetClipboardData(UINT format);
BOOL CloseClipboard();
