/*
 * Text routines for char16_t: measuring, copying, comparing, parsing and formatting
 * zero-terminated strings, and converting between UTF-16 and UTF-8. Lengths and counts are in code
 * units, so a character written as a surrogate pair counts as two. The copying and formatting
 * functions write into the caller's buffer, which must have room for the terminator as well. The
 * two conversions form a pair: bytes that do not decode travel through UTF-16 as lone low
 * surrogates, so bytes decoded and encoded again come out unchanged.
 */
#include "platform/wstring.h"

#include <algorithm>
#include <cstdarg>
#include <climits>
#include <cstdlib>

#include "platform/collation.h"

std::size_t wcslen(const char16_t* text)
{
    std::size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

char16_t* wcscpy(char16_t* target, const char16_t* source)
{
    std::size_t i = 0;
    do
        target[i] = source[i];
    while (source[i++] != 0);
    return target;
}

// Fills the rest of the target with zeros when the source is shorter than count. A source of count
// units or more leaves the target without a terminator.
char16_t* wcsncpy(char16_t* target, const char16_t* source, std::size_t count)
{
    std::size_t i = 0;
    for (; i < count && source[i] != 0; ++i)
        target[i] = source[i];
    for (; i < count; ++i)
        target[i] = 0;
    return target;
}

char16_t* wcscat(char16_t* target, const char16_t* source)
{
    wcscpy(target + wcslen(target), source);
    return target;
}

int wcscmp(const char16_t* a, const char16_t* b)
{
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int>(*a) - static_cast<int>(*b);
}

int wcsncmp(const char16_t* a, const char16_t* b, std::size_t count)
{
    // Stopping at a shared terminator keeps the loop from reading beyond the end of either text
    // when count is larger.
    for (std::size_t i = 0; i < count; ++i) {
        if (a[i] != b[i] || a[i] == 0)
            return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    }
    return 0;
}

namespace {

bool isBlank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

int digitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z')
        return c - u'A' + 10;
    // Above every base up to 36, so wcstol's digit loop ends at such a character, the terminator
    // included.
    return 99;
}

}  // namespace

long wcstol(const char16_t* text, char16_t** end, int base)
{
    const char16_t* p = text;
    while (isBlank(*p))
        ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-')
        negative = *p++ == u'-';
    // The prefix counts only with a hex digit behind it: "0x1F" gives 31, while "0xg" gives 0 and
    // leaves end at the x.
    if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && digitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == u'0' ? 8 : 10;
    }
    const char16_t* digits = p;
    unsigned long value = 0;
    bool overflow = false;
    // A negative number may reach one further, because the magnitude of LONG_MIN is LONG_MAX + 1.
    const unsigned long limit = negative ? static_cast<unsigned long>(LONG_MAX) + 1 : LONG_MAX;
    for (; digitValue(*p) < base; ++p) {
        unsigned long next = value * base + digitValue(*p);
        // The multiplication can wrap and still give a larger number, which only the division test
        // catches. After an overflow the loop runs on, so that end still lands behind the last
        // digit.
        if (next < value || next > limit || value > limit / base)
            overflow = true;
        value = next;
    }
    // Without a single digit, end goes back to the very start, before any blanks and sign.
    if (end)
        *end = const_cast<char16_t*>(p == digits ? text : p);
    if (overflow)
        return negative ? LONG_MIN : LONG_MAX;
    // Negated while unsigned, since a signed long cannot hold the magnitude of LONG_MIN.
    return negative ? static_cast<long>(0 - value) : static_cast<long>(value);
}

int lstrlenW(LPCWSTR text)
{
    return text ? static_cast<int>(wcslen(text)) : 0;
}

int lstrcmpW(LPCWSTR a, LPCWSTR b)
{
    return compareCollated(a ? a : u"", b ? b : u"");
}

int compareCollated(std::u16string_view a, std::u16string_view b)
{
    const int collated = platform::collate(a, b);
    if (collated != 0)
        return collated < 0 ? -1 : 1;
    // Collation may rank different texts as equal; the code units then decide, which keeps the
    // order total.
    const int exact = a.compare(b);
    return exact == 0 ? 0 : (exact < 0 ? -1 : 1);
}

int wsprintfW(LPWSTR target, LPCWSTR format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::u16string out;
    for (const char16_t* p = format; *p != 0; ++p) {
        if (*p != u'%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == u'd') {
            for (char c : std::to_string(va_arg(arguments, int)))
                out += static_cast<char16_t>(c);
        } else if (*p == u'u') {
            for (char c : std::to_string(va_arg(arguments, unsigned)))
                out += static_cast<char16_t>(c);
        } else if (*p == u's') {
            out += va_arg(arguments, const char16_t*);
        } else if (*p == u'%') {
            out += u'%';
        } else {
            // An unknown letter ends the output here. So does a % at the end of the format, where
            // p is on the terminator and another ++p would step past it.
            break;
        }
    }
    va_end(arguments);
    std::copy(out.begin(), out.end(), target);
    target[out.size()] = 0;
    return static_cast<int>(out.size());
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (isByteStandIn(text[i])) {
            out += static_cast<char>(c - 0xDC00);
            continue;
        } else if (isSurrogate(c))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at `p`, 0 when there is none.
std::size_t sequenceLength(const unsigned char* p, std::size_t available, char32_t* decoded)
{
    const unsigned char lead = p[0];
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80)
        return *decoded = lead, 1;
    // C0 and C1 could only begin overlong forms, and F5 upwards only values above 10FFFF.
    if (lead >= 0xC2 && lead < 0xE0)
        length = 2, value = lead & 0x1F, minimum = 0x80;
    else if (lead >= 0xE0 && lead < 0xF0)
        length = 3, value = lead & 0x0F, minimum = 0x800;
    else if (lead >= 0xF0 && lead < 0xF5)
        length = 4, value = lead & 0x07, minimum = 0x10000;
    else
        return 0;
    if (length > available)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms such as E0 80 80, and encoded surrogates, which would not survive
    // being written back.
    if (value < minimum || value > 0x10FFFF || isSurrogate(value))
        return 0;
    *decoded = value;
    return length;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = sequenceLength(bytes + i, text.size() - i, &c);
        if (length == 0) {
            // Only this one byte is given up and decoding resumes at the next: E2 82 41 becomes
            // DCE2, DC82 and "A". ASCII always decodes, so the byte here is 0x80 or more.
            out += static_cast<char16_t>(0xDC00 + bytes[i]);  // a stand-in that writing turns back into the byte
            ++i;
            continue;
        }
        i += length;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::u16string asciiLowered(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        c = asciiLower(c);
    return out;
}

std::u16string withCrLfBreaks(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') {
            out += text[i];
            continue;
        }
        out += u"\r\n";
        // Skips the LF of a CR LF, so the pair gives one break and text already converted stays as
        // it is.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
    }
    return out;
}
