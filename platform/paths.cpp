/*
 * Converts the program's paths, which may use backslashes or slashes, into forms the system
 * understands, and keeps an optional log of opened paths. NativePath only tidies separators and
 * encodes to UTF-8, while FullPath also resolves relative names against the current folder, and
 * GetFullPathNameW wraps it for callers with a fixed buffer. All of this works on the text alone
 * and never asks whether a file exists. The log starts switched off.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/files.h"
#include "platform/opened_paths.h"
#include "platform/testing.h"
#include "platform/wstring.h"

namespace {

std::vector<std::u16string>& openedPathLog()
{
    static std::vector<std::u16string> log;
    return log;
}

bool& recordingOpenedPaths()
{
    static bool on = false;
    return on;
}

}  // namespace

std::string NativePath(std::u16string_view path)
{
    std::u16string joined;
    joined.reserve(path.size());
    for (char16_t c : path) {
        const bool separator = c == u'\\' || c == u'/';
        if (separator && !joined.empty() && joined.back() == u'/')
            continue;
        joined += separator ? u'/' : c;
    }
    if (joined.size() > 1 && joined.back() == u'/')
        joined.pop_back();
    return Utf16ToUtf8(joined);
}

namespace {

std::u16string currentFolder()
{
    std::vector<char> buffer(4096);
    // ERANGE means the buffer was too small, so it doubles until the folder fits.
    while (getcwd(buffer.data(), buffer.size()) == nullptr && errno == ERANGE)
        buffer.resize(buffer.size() * 2);
    return Utf8ToUtf16(buffer.data());
}

}  // namespace

// With /a/b as current folder, ..\c\.\d gives /a/c/d. A ".." at the top is ignored, and an empty
// result becomes "/".
std::u16string FullPath(std::u16string_view path)
{
    const bool fromTop = !path.empty() && (path[0] == u'\\' || path[0] == u'/');
    const std::u16string whole = fromTop ? std::u16string(path) : currentFolder() + u'/' + std::u16string(path);
    std::vector<std::u16string> names;
    std::size_t start = 0;
    while (start <= whole.size()) {
        const std::size_t end = std::min(whole.find_first_of(u"\\/", start), whole.size());
        const std::u16string name = whole.substr(start, end - start);
        if (name == u"..") {
            if (!names.empty())
                names.pop_back();
        } else if (!name.empty() && name != u".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    std::u16string full;
    for (const std::u16string& name : names)
        full += u'/' + name;
    return full.empty() ? u"/" : full;
}

DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart)
{
    const std::u16string full = FullPath(path);
    // When the buffer is too small the result counts the null, otherwise it does not: /a/b needs a
    // size of 5 and then returns 4.
    if (buffer == nullptr || full.size() + 1 > size)
        return static_cast<DWORD>(full.size() + 1);
    std::copy(full.begin(), full.end(), buffer);
    buffer[full.size()] = 0;
    if (filePart != nullptr)
        *filePart = buffer + full.rfind(u'/') + 1;
    return static_cast<DWORD>(full.size());
}

namespace platform::testing {

// Hands out the live log, so later opens appear in it.
const std::vector<std::u16string>& openedPaths()
{
    return openedPathLog();
}

void recordOpenedPath(std::u16string_view path)
{
    if (recordingOpenedPaths())
        openedPathLog().emplace_back(path);
}

void setRecordOpenedPaths(bool on)
{
    recordingOpenedPaths() = on;
}

}  // namespace platform::testing
