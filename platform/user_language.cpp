/*
 * Chooses Korean or English for the interface from the first locale variable that is set and not
 * empty.
 */
#include "platform/user_language.h"

#include <cstdlib>
#include <string_view>

namespace {

// The locale that messages are shown in, by the POSIX order of precedence.
std::string_view messagesLocale()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0')
            return value;
    }
    return {};
}

}  // namespace

LANGID GetUserDefaultUILanguage()
{
    const std::string_view locale = messagesLocale();
    // The character after "ko" must end the language code: ko_KR.UTF-8 is Korean, while kok_IN is
    // another language and gives English.
    const bool korean = locale.substr(0, 2) == "ko" && (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' ||
                                                        locale[2] == '@');
    return MAKELANGID(korean ? LANG_KOREAN : LANG_ENGLISH, SUBLANG_DEFAULT);
}
