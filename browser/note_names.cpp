/*
 * Sorts out which names are notes and builds the names and paths that new entries get. The
 * creating functions turn a system call's result into a Creation value, and createUnderDefaultName
 * feeds them one numbered name after another until it gets Made or Failed. uniqueNoteName counts
 * the same way through defaultName but only looks and creates nothing. No state is kept between
 * calls; the disk alone decides which names are taken.
 */
#include "browser/note_names.h"

#include <string>

namespace {

constexpr std::u16string_view kNoteExtension = u".txt";
constexpr std::u16string_view kPackedExtension = u".pk";

}  // namespace

bool isNoteFile(std::u16string_view name)
{
    return name.ends_with(kNoteExtension) || name.ends_with(kPackedExtension);
}

std::u16string asNoteName(std::u16string_view typed)
{
    std::u16string name(typed);
    // The extension test is exact, so "a.pk" stays as typed while "a.TXT" becomes "a.TXT.txt".
    if (!isNoteFile(name))
        name += kNoteExtension;
    return name;
}

std::u16string joinedPath(std::u16string_view folder, std::u16string_view name)
{
    std::u16string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    path += u'\\';
    path += name;
    return path;
}

bool isUnsafeName(std::u16string_view name)
{
    return name.empty() || name == u"." || name == u".." || name.find_first_of(u"\\/") != std::u16string_view::npos;
}

std::u16string defaultName(std::u16string_view stem, std::uint64_t number, std::u16string_view extension)
{
    std::u16string name(stem);
    if (number > 0) {
        name += u" (";
        for (char digit : std::to_string(number))
            name += static_cast<char16_t>(digit);
        name += u")";
    }
    name += extension;
    return name;
}

Creation createFolder(const std::u16string& path)
{
    if (CreateDirectoryW(path.c_str(), nullptr))
        return Creation::Made;
    return GetLastError() == ERROR_ALREADY_EXISTS ? Creation::Taken : Creation::Failed;
}

Creation createEmptyNote(const std::u16string& path)
{
    // CREATE_NEW checks and creates in one step, so an existing note is never opened or emptied
    // here.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return Creation::Made;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Creation::Taken : Creation::Failed;
}

std::optional<std::u16string> createUnderDefaultName(const std::u16string& folder, std::u16string_view stem,
                                                     std::u16string_view extension, Creator create, HWND owner,
                                                     LPCWSTR failure)
{
    for (std::uint64_t number = 0;; ++number) {
        std::u16string name = defaultName(stem, number, extension);
        switch (create(joinedPath(folder, name))) {
        case Creation::Made: return name;
        // Leaves only the switch; the loop then tries the next number.
        case Creation::Taken: break;
        case Creation::Failed:
            MessageBoxW(owner, failure, u"Error", MB_ICONERROR);
            return std::nullopt;
        }
    }
}

std::u16string uniqueNoteName(std::u16string_view folder, std::u16string_view base)
{
    for (std::uint64_t number = 0;; ++number) {
        std::u16string name = defaultName(base, number, kNoteExtension);
        // Asking for attributes finds folders as well as files, so a folder called "a.txt" also
        // makes that name taken.
        if (GetFileAttributesW(joinedPath(folder, name).c_str()) == INVALID_FILE_ATTRIBUTES)
            return name;
    }
}
