#pragma once
// The wide-character run-time functions the program calls, for char16_t
// text, and the conversions to and from UTF-8 used at the edges.

#include <string>
#include <string_view>

#include "platform/types.h"

std::size_t wcslen(const char16_t* text);
char16_t* wcscpy(char16_t* target, const char16_t* source);
char16_t* wcsncpy(char16_t* target, const char16_t* source, std::size_t count);
char16_t* wcscat(char16_t* target, const char16_t* source);
int wcscmp(const char16_t* a, const char16_t* b);
int wcsncmp(const char16_t* a, const char16_t* b, std::size_t count);
long wcstol(const char16_t* text, char16_t** end, int base);

int lstrlenW(LPCWSTR text);
// The user locale's comparison (collation); 0 only for texts equal code unit
// for code unit.
int lstrcmpW(LPCWSTR a, LPCWSTR b);
// lstrcmpW's order for texts that need no terminator.
int compareCollated(std::u16string_view a, std::u16string_view b);

// Folds the case of `length` characters in place, by Unicode's simple case
// folding, so that texts that differ only in case become equal ("ÄRGER" and
// "ärger" both become "ärger"). Every character keeps its length, so
// positions in the folded text are those of the original. Returns `length`.
// Safe to call on any thread.
DWORD CharLowerBuffW(LPWSTR text, DWORD length);

// Formats with %d, %u, %s (a char16_t text) and %%; returns the length
// written. The target must hold the result.
int wsprintfW(LPWSTR target, LPCWSTR format, ...);

// A byte that is no part of well-formed UTF-8 becomes the stand-in U+DC00 +
// byte (a lone low surrogate), and such a stand-in becomes the byte again.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// The program's own helpers for UTF-16 text, one home each.
constexpr bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit < 0xDC00;
}

constexpr bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit < 0xE000;
}

constexpr bool isSurrogate(char32_t value)
{
    return value >= 0xD800 && value < 0xE000;
}

// The stand-in for a byte from 0x80 up that did not decode as UTF-8.
constexpr bool isByteStandIn(char16_t unit)
{
    return unit >= 0xDC80 && unit < 0xDD00;
}

// ASCII case folding: A to Z become a to z, every other unit stays.
constexpr char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::u16string asciiLowered(std::u16string_view text);

// LF, CR LF and a CR alone all become CR LF.
std::u16string withCrLfBreaks(std::u16string_view text);
