// The records tests read: every font made, and every path opened for
// reading while recording is on.

#include <mutex>

#include "platform/registry.h"
#include "platform/testing.h"

namespace {

std::vector<LOGFONTW>& fontLog()
{
    static std::vector<LOGFONTW> log;
    return log;
}

std::vector<std::u16string>& openedPathLog()
{
    static std::vector<std::u16string> log;
    return log;
}

// Set when the test program starts: a test counts the fonts made since a
// point of its own, so the record must hold them all.
[[maybe_unused]] const bool recordingFonts = [] {
    platform::registry().observers.fontCreated = [](const LOGFONTW& font) { fontLog().push_back(font); };
    return true;
}();

}  // namespace

namespace platform::testing {

const std::vector<LOGFONTW>& createdFonts()
{
    return fontLog();
}

void setRecordOpenedPaths(bool on)
{
    auto& observer = platform::registry().observers.pathOpened;
    if (on)
        observer = [](std::u16string_view path) {
            // Worker threads read notes too.
            static std::mutex logging;
            const std::lock_guard lock(logging);
            openedPathLog().emplace_back(path);
        };
    else
        observer = nullptr;
}

const std::vector<std::u16string>& openedPaths()
{
    return openedPathLog();
}

}  // namespace platform::testing
