#pragma once
// The clipboard over the system clipboard. Format 1 holds UTF-16 text with
// its terminating zero: it is offered to other programs as plain text, and
// plain text they put there comes back in that form.

#include <cstddef>

#include "platform/types.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;

HLOCAL LocalAlloc(UINT flags, std::size_t bytes);
HLOCAL LocalFree(HLOCAL memory);
std::size_t LocalSize(HLOCAL memory);

BOOL OpenClipboard(HWND owner);
BOOL EmptyClipboard();
// The memory given belongs to the clipboard from then on.
HLOCAL SetClipboardData(UINT format, HLOCAL memory);
// The memory returned belongs to the clipboard and stays valid until it is
// closed.
HLOCAL GetClipboardData(UINT format);
BOOL CloseClipboard();
