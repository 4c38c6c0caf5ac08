// The platform's helpers for UTF-16 text: ASCII case folding, surrogate
// tests and CR LF line breaks.

#include "platform/wstring.h"

#include <gtest/gtest.h>

namespace {

TEST(WideStringHelpers, AsciiFoldingLowersOnlyAToZ)
{
    struct Case {
        std::u16string text;
        std::u16string lowered;
    };
    // The characters @, [, ` and { sit directly before and after the letter ranges A to Z and a to
    // z in ASCII, so a range test that is off by one would change them.
    const Case cases[] = {
        {u"", u""},
        {u"SysTreeView32", u"systreeview32"},
        {u"@AZ[`az{", u"@az[`az{"},
        {u"\u00C9\u0130\uFF21", u"\u00C9\u0130\uFF21"},  // no folding beyond ASCII
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        EXPECT_EQ(asciiLowered(c.text), c.lowered);
    }
}

TEST(WideStringHelpers, SurrogateRanges)
{
    struct Case {
        char16_t unit;
        bool high;
        bool low;
        bool byteStandIn;
    };
    const Case cases[] = {
        {0xD7FF, false, false, false}, {0xD800, true, false, false},  {0xDBFF, true, false, false},
        {0xDC00, false, true, false},  {0xDC7F, false, true, false},  {0xDC80, false, true, true},
        {0xDCFF, false, true, true},   {0xDD00, false, true, false},  {0xDFFF, false, true, false},
        {0xE000, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.unit));
        EXPECT_EQ(isHighSurrogate(c.unit), c.high);
        EXPECT_EQ(isLowSurrogate(c.unit), c.low);
        EXPECT_EQ(isSurrogate(c.unit), c.high || c.low);
        EXPECT_EQ(isByteStandIn(c.unit), c.byteStandIn);
    }
}

TEST(WideStringHelpers, EveryLineBreakBecomesCrLf)
{
    struct Case {
        std::u16string text;
        std::u16string withCrLf;
    };
    // An existing CR LF pair counts as one break and is not doubled. In "\n\r\r\n\r" the breaks
    // are LF, a lone CR, CR LF and a final lone CR, so four pairs come out.
    const Case cases[] = {
        {u"", u""},
        {u"a\nb", u"a\r\nb"},
        {u"a\r\nb", u"a\r\nb"},
        {u"a\rb", u"a\r\nb"},
        {u"\n\r\r\n\r", u"\r\n\r\n\r\n\r\n"},
        {u"a\n\nb\r", u"a\r\n\r\nb\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        EXPECT_EQ(withCrLfBreaks(c.text), c.withCrLf);
    }
}

}  // namespace
