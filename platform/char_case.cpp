// Case folding for the program's matching, by Qt's tables of Unicode's simple
// case folding, one code point at a time.

#include <QChar>

#include "platform/wstring.h"

// A code point whose folded form would need another number of code units
// stays as it is; simple folding never asks for that in practice.
DWORD CharLowerBuffW(LPWSTR text, DWORD length)
{
    if (text == nullptr)
        return 0;
    for (DWORD i = 0; i < length; ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            if (unit >= u'A' && unit <= u'Z')
                text[i] = static_cast<char16_t>(unit + 32);
            continue;
        }
        if (isHighSurrogate(unit) && i + 1 < length && isLowSurrogate(text[i + 1])) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, text[i + 1]));
            if (QChar::requiresSurrogates(folded)) {
                text[i] = QChar::highSurrogate(folded);
                text[i + 1] = QChar::lowSurrogate(folded);
            }
            ++i;
            continue;
        }
        const char32_t folded = QChar::toCaseFolded(static_cast<char32_t>(unit));
        if (!QChar::requiresSurrogates(folded))
            text[i] = static_cast<char16_t>(folded);
    }
    return length;
}
