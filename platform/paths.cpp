#include "platform/files.h"
#include "platform/wstring.h"

std::string nativePath(std::u16string_view path)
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
