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

namespace platform::testing {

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
