#pragma once
// The rules for the names of notes and folders, shared by the tree, the list
// and the editor: what counts as a note, which names a rename must refuse,
// how paths are joined, and the free names made by counting up ("새 파일.txt",
// "새 파일 (1).txt", ...).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

// A note is a file whose name ends in ".txt" or ".pk", compared exactly
// (a name ending in ".TXT" is no note).
bool isNoteFile(std::u16string_view name);

// The name a note gets when the user names it: as typed when it is a note's
// name, else with ".txt" added, so that it stays a note.
std::u16string asNoteName(std::u16string_view typed);

// A folder path and a name joined with a backslash. Folder paths end with
// one already, so the result may hold a doubled backslash, which the file
// system takes as one.
std::u16string joinedPath(std::u16string_view folder, std::u16string_view name);

// Names that a rename must refuse: empty, "." and "..", and those holding a
// separator, which would move the entry into another folder.
bool isUnsafeName(std::u16string_view name);

// `stem`, then " (N)" when `number` is not 0, then `extension`.
std::u16string defaultName(std::u16string_view stem, std::uint64_t number, std::u16string_view extension);

// Creating a folder or a note under the first free default name.
enum class Creation { Made, Taken, Failed };
using Creator = Creation (*)(const std::u16string& path);
Creation createFolder(const std::u16string& path);
Creation createEmptyNote(const std::u16string& path);
// Tries the default names in `folder` (joined with a backslash) until one is
// created; the name used. A creation that fails for another reason than a
// taken name shows `failure` in an error box on `owner` and yields none.
std::optional<std::u16string> createUnderDefaultName(const std::u16string& folder, std::u16string_view stem,
                                                     std::u16string_view extension, Creator create, HWND owner,
                                                     LPCWSTR failure);

// The first of "BASE.txt", "BASE (1).txt", "BASE (2).txt", ... that names
// nothing in `folder` (a symbolic link, even a dangling one, counts as
// taken). The name only: a caller that must not race another writer
// creates the file with CREATE_NEW and asks again when it is taken.
std::u16string uniqueNoteName(std::u16string_view folder, std::u16string_view base);
