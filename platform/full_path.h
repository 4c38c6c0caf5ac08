#pragma once
// Full paths: a path made absolute against the current folder, its "." and
// ".." names resolved by their text (links are not followed), written with
// "/" between names.

#include <string>
#include <string_view>

#include "platform/types.h"

// The full path of `path` in `buffer` of `bufferLength` characters; the
// length written without the terminator, or, when the buffer is too small,
// the length it needs with the terminator; 0 on failure. `filePart`, when
// given, points at the last name in the buffer.
DWORD GetFullPathNameW(LPCWSTR path, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);
// The platform's own short form: the full path, or empty on failure.
std::u16string fullPath(std::u16string_view path);
