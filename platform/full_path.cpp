/*
 * Makes a path absolute purely by its text: a relative one is put after the process's working
 * folder, then empty, "." and ".." steps are folded away without asking whether anything exists or
 * is a link.
 */
#include "platform/full_path.h"

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/files.h"
#include "platform/wstring.h"

namespace {

std::string currentFolder()
{
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Any getcwd failure, not just a short buffer, leads here; the size doubles from 4096 to a
        // last try at 2 MiB, then an empty result reports failure.
        if (buffer.size() > (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// Needs a leading "/", since the scan starts at index 1. "/a/./b/../c" gives "/a/c", and ".." at
// the root is dropped.
std::string resolvedNames(const std::string& absolute)
{
    std::vector<std::string> names;
    std::size_t start = 1;
    while (start <= absolute.size()) {
        const std::size_t slash = std::min(absolute.find('/', start), absolute.size());
        const std::string name = absolute.substr(start, slash - start);
        if (name == "..") {
            if (!names.empty())
                names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = slash + 1;
    }
    std::string full;
    for (const std::string& name : names)
        full += "/" + name;
    return full.empty() ? "/" : full;
}

}  // namespace

DWORD GetFullPathNameW(LPCWSTR path, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart)
{
    if (path == nullptr || path[0] == 0)
        return 0;
    std::string native = nativePath(path);
    if (native[0] != '/') {
        const std::string folder = currentFolder();
        if (folder.empty())
            return 0;
        native = folder + "/" + native;
    }
    const std::u16string full = Utf8ToUtf16(resolvedNames(native));
    // The buffer is untouched on this path, so a size query may pass null with length 0.
    if (full.size() + 1 > bufferLength)
        return static_cast<DWORD>(full.size() + 1);
    std::copy(full.begin(), full.end(), buffer);
    buffer[full.size()] = 0;
    // For the root "/", this points at the closing zero.
    if (filePart != nullptr)
        *filePart = buffer + full.rfind(u'/') + 1;
    return static_cast<DWORD>(full.size());
}

std::u16string fullPath(std::u16string_view path)
{
    const std::u16string given(path);
    std::u16string full(GetFullPathNameW(given.c_str(), 0, nullptr, nullptr), u'\0');
    if (full.empty())
        return {};
    // The first call's size counted the zero; the second call's length does not, so this trims it.
    full.resize(GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
    return full;
}
