#pragma once
// Copying and moving notes and folders. The target's name must be free: the
// copy claims it when it begins, and nothing is ever overwritten. Symbolic
// links are copied as links and never followed; file modes are kept. A copy
// that fails part-way removes what it made, so the source stays whole and no
// half-written copy is left. Paths follow the rules of platform/files.h.

#include "platform/types.h"

constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;

// Errors beyond those of platform/files.h.
constexpr DWORD ERROR_NOT_SUPPORTED = 50;  // a device, a pipe or a socket
constexpr DWORD DE_DESTSUBTREE = 0x76;     // the target lies inside the folder copied or moved

// Folders are copied this many levels deep at most; a deeper one is refused
// with ERROR_FILENAME_EXCED_RANGE, before it would run out of descriptors.
constexpr int MAX_COPY_DEPTH = 256;

// Copies a note, a link or a folder with everything below it to `target`.
// The platform never overwrites: failIfExists must be TRUE, and a taken
// target fails with ERROR_FILE_EXISTS.
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);
// Renames a note, a link or a folder within a file system. With MOVEFILE_COPY_ALLOWED, a move to
// another one copies, flushes the whole copy, then removes the source; a
// failed copy leaves the source as it was. A taken target fails with
// ERROR_ALREADY_EXISTS.
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
