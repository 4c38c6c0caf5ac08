#include <QFile>

#include <mutex>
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

bool ReadFileBytesW(LPCWSTR path, std::string* bytes)
{
    platform::testing::recordOpenedPath(path);
    QFile file(QString::fromStdString(NativePath(path)));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    bytes->assign(content.constData(), static_cast<std::size_t>(content.size()));
    return true;
}

namespace platform::testing {

const std::vector<std::u16string>& openedPaths()
{
    return openedPathLog();
}

// Worker threads read files too.
void recordOpenedPath(std::u16string_view path)
{
    static std::mutex logging;
    const std::lock_guard lock(logging);
    if (recordingOpenedPaths())
        openedPathLog().emplace_back(path);
}

void setRecordOpenedPaths(bool on)
{
    recordingOpenedPaths() = on;
}

}  // namespace platform::testing
