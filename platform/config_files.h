#pragma once
// The user's configuration folder and the small files kept in it. Reading
// takes regular files only, never waits (a pipe or a device in the file's
// place is refused at once) and reads no more than the caller's cap;
// writing is atomic: the file holds either its old or its whole new
// content.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/types.h"

constexpr int CSIDL_APPDATA = 0x001A;

// The folder of the user's configuration ($XDG_CONFIG_HOME, or ~/.config
// when it is unset or not absolute) into a buffer of MAX_PATH characters;
// with create, the folder is made when it is missing. False when there is
// no such folder or it does not fit the buffer.
BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int folder, BOOL create);

// The whole file, when it is a regular file of at most `cap` bytes. On
// failure GetLastError tells ERROR_FILE_NOT_FOUND for a missing file.
bool ReadConfigFileW(LPCWSTR path, std::size_t cap, std::string* bytes);
// Replaces the file with the bytes, atomically; false, leaving it as it was,
// when that cannot be done.
bool WriteConfigFileW(LPCWSTR path, std::string_view bytes);
