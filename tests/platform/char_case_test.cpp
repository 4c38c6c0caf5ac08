// Case folding for matching: texts that differ only in case fold alike,
// every character keeps its length, and what has no case stays as it is.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wstring.h"

namespace {

struct FoldCase {
    const char* name;
    std::u16string text;
    std::u16string folded;
};

std::u16string foldedCopy(std::u16string text)
{
    EXPECT_EQ(CharLowerBuffW(text.data(), static_cast<DWORD>(text.size())), text.size());
    return text;
}

}  // namespace

TEST(CharCase, FoldsEachCharacterInPlace)
{
    const std::vector<FoldCase> cases = {
        {"ascii", u"Hello WORLD 123 !?", u"hello world 123 !?"},
        {"latin", u"ÄRGER Über Ça", u"ärger über ça"},
        {"greek final sigma", u"ΣΊΣΥΦΟΣ σίσυφος", u"σίσυφοσ σίσυφοσ"},
        {"cyrillic", u"ПРИВЕТ", u"привет"},
        {"hangul has no case", u"한글 노트", u"한글 노트"},
        {"fullwidth", u"ＡＢＣ", u"ａｂｃ"},
        {"outside the basic plane", u"\U00010400\U00010401", u"\U00010428\U00010429"},
        {"lone surrogates and stand-ins stay", u"\xD800x\xDC80\xDCFF", u"\xD800x\xDC80\xDCFF"},
        {"empty", u"", u""},
    };
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(foldedCopy(c.text), c.folded);
    }
}

TEST(CharCase, FoldsOnlyTheLengthGiven)
{
    std::u16string text = u"ABCD";
    CharLowerBuffW(text.data(), 2);
    EXPECT_EQ(text, u"abCD");
    EXPECT_EQ(CharLowerBuffW(nullptr, 3), 0u);
}
