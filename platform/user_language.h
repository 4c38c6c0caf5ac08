#pragma once
// The language of the user's interface, as the locale variables name it.

#include "platform/types.h"

using LANGID = WORD;

constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD LANG_KOREAN = 0x12;
constexpr WORD SUBLANG_DEFAULT = 0x01;

constexpr LANGID MAKELANGID(WORD primary, WORD sublanguage)
{
    return static_cast<LANGID>((sublanguage << 10) | primary);
}

constexpr WORD PRIMARYLANGID(LANGID language)
{
    return static_cast<WORD>(language & 0x3FF);
}

// Korean when the messages locale (LC_ALL, else LC_MESSAGES, else LANG) is
// Korean; English for every other language, the only other one the program
// has.
LANGID GetUserDefaultUILanguage();
