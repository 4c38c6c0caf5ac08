// The font styles and the registry: the fonts they ask the platform for,
// seen through the platform's record of every CreateFontIndirectW.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "platform/wstring.h"
#include "settings/settings.h"
#include "tests/viewer/viewer_fixture.h"
#include "viewer/font_style.h"

namespace {

// Every field of a font request, readably.
std::string describe(const LOGFONTW& font)
{
    // Joining the fields into one string lets a single EXPECT_EQ compare two whole requests and
    // print both in full when they differ. The BYTE fields go through std::to_string as well, so
    // they print as numbers and not as characters.
    return "height=" + std::to_string(font.lfHeight) + " width=" + std::to_string(font.lfWidth) +
           " escapement=" + std::to_string(font.lfEscapement) + " orientation=" + std::to_string(font.lfOrientation) +
           " weight=" + std::to_string(font.lfWeight) + " italic=" + std::to_string(font.lfItalic) +
           " underline=" + std::to_string(font.lfUnderline) + " strikeOut=" + std::to_string(font.lfStrikeOut) +
           " charSet=" + std::to_string(font.lfCharSet) + " out=" + std::to_string(font.lfOutPrecision) +
           " clip=" + std::to_string(font.lfClipPrecision) + " quality=" + std::to_string(font.lfQuality) +
           " pitchAndFamily=" + std::to_string(font.lfPitchAndFamily) + " face=\"" +
           Utf16ToUtf8(font.lfFaceName) + "\"";
}

using StyleMaker = std::function<std::unique_ptr<FontStyle>(const Settings*)>;

// Turns a style type into a value, so that tables can pair a name with a way to build the style,
// and a test can build it afresh from whichever settings it passes.
template <typename Style>
StyleMaker maker()
{
    return [](const Settings* settings) { return std::make_unique<Style>(settings); };
}

class FontStyleTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without its folder.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Returns void because ASSERT_TRUE needs it. A failed load marks the test failed and leaves
    // this helper, but the calling test goes on.
    void load(Settings& target, const std::string& text) { ASSERT_TRUE(loadSettings(target, folder, text)); }

    std::size_t fontsMade() const { return platform::testing::createdFonts().size(); }

    // The font request a style makes when it is built.
    LOGFONTW requestOf(const StyleMaker& make, const Settings& from)
    {
        // The count is taken before the style is built, because the last record belongs to this
        // style only if exactly one font was added.
        const std::size_t before = fontsMade();
        const std::unique_ptr<FontStyle> style = make(&from);
        EXPECT_EQ(fontsMade(), before + 1);
        EXPECT_NE(style->handle, nullptr);
        // Returned by value, so fonts recorded later cannot change what the caller holds.
        return platform::testing::createdFonts().back();
    }

    // Belongs to one test: GoogleTest builds a new fixture per test, and QTemporaryDir removes the
    // folder when the fixture goes.
    QTemporaryDir folder;
    Settings settings;
};

TEST_F(FontStyleTest, InitMakesFourteenFontsInItsOrderAndNoneAfter)
{
    load(settings, viewerSettings());
    FontRegistry* registry = FontRegistry::instance();
    ASSERT_NE(registry, nullptr);
    // The record may already hold fonts from earlier work, so the checks below count and index
    // from here and not from zero.
    const std::size_t before = fontsMade();

    registry->init(&settings);

    EXPECT_EQ(FontRegistry::instance(), registry);
    // Fatal, because the loop below reads the records from before to before + 13, which must
    // exist.
    ASSERT_EQ(fontsMade(), before + 14);
    struct Expected {
        const char* style;
        LONG height;
        LONG weight;
        BYTE italic;
        BYTE underline;
        BYTE strikeOut;
    };
    // The rows stand in the order in which init makes the fonts, bold ahead of italic, and are
    // matched to the records by index. Reordering init means reordering these rows.
    const Expected expected[] = {
        {"h1", 30, 800, 0, 0, 0},          {"h2", 24, 700, 0, 0, 0},
        {"h3", 22, 600, 0, 0, 0},          {"h4", 20, 500, 0, 0, 0},
        {"h5", 18, 450, 0, 0, 0},          {"normal", 16, 400, 0, 0, 0},
        {"bold", 16, 900, 0, 0, 0},        {"italic", 16, 400, 1, 0, 0},
        {"underline", 16, 400, 0, 1, 0},   {"strikeout", 16, 400, 0, 0, 1},
        {"boldItalic", 16, 900, 1, 0, 0},  {"boldUnderline", 16, 900, 0, 1, 0},
        {"boldItalicUnderline", 16, 900, 1, 1, 0}, {"italicUnderline", 16, 400, 1, 1, 0},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].style);
        const LOGFONTW& made = platform::testing::createdFonts()[before + i];
        EXPECT_EQ(made.lfHeight, expected[i].height);
        EXPECT_EQ(made.lfWeight, expected[i].weight);
        EXPECT_EQ(made.lfItalic, expected[i].italic);
        EXPECT_EQ(made.lfUnderline, expected[i].underline);
        EXPECT_EQ(made.lfStrikeOut, expected[i].strikeOut);
    }

    // Pointers to the members, since a unique_ptr cannot be copied into an array. The order has no
    // meaning here and differs from the table above.
    const std::unique_ptr<FontStyle>* members[] = {
        &registry->h1,     &registry->h2,         &registry->h3,        &registry->h4,
        &registry->h5,     &registry->normal,     &registry->italic,    &registry->underline,
        &registry->strikeout, &registry->bold,    &registry->boldItalic, &registry->boldUnderline,
        &registry->boldItalicUnderline, &registry->italicUnderline,
    };
    for (const std::unique_ptr<FontStyle>* member : members) {
        ASSERT_TRUE(*member);
        EXPECT_NE((*member)->handle, nullptr);
        // Asking for the font gives back the handle from construction. The count after the loop
        // confirms that these fourteen calls made no further font.
        EXPECT_EQ((*member)->font(registry->settings), (*member)->handle);
    }
    EXPECT_EQ(fontsMade(), before + 14);
}

TEST_F(FontStyleTest, AStyleKeepsItsFontWhateverTheSettingsSayLater)
{
    load(settings, viewerSettings());
    FontH1 style(&settings);
    const HFONT first = style.handle;
    // Taken after the construction, so a font made by the calls to font() below would raise it.
    const std::size_t made = fontsMade();
    Settings changed;
    // Both values differ from the 30 and 800 that the first settings give for h1.
    load(changed, "[Font]\nh1.size = 50\nh1.weight = 100\n");

    EXPECT_EQ(style.font(&changed), first);
    EXPECT_EQ(style.font(&settings), first);
    EXPECT_EQ(fontsMade(), made);
}

TEST_F(FontStyleTest, AnAbsentSizeOrWeightGivesZero)
{
    struct Case {
        const char* settingsText;
        LONG height;
        LONG weight;
    };
    // A missing key leaves its field at 0. The last case sets a weight for the body style alone,
    // which h3 does not take over, so both of its fields are 0.
    const Case cases[] = {
        {"[Font]\nh3.size = 22\n", 22, 0},
        {"[Font]\nh3.weight = 600\n", 0, 600},
        {"[Font]\nnormal.weight = 600\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settingsText);
        // New for each case, so that a size loaded by one case cannot stand in for the one the
        // next case leaves out.
        Settings from;
        load(from, c.settingsText);
        const LOGFONTW request = requestOf(maker<FontH3>(), from);
        EXPECT_EQ(request.lfHeight, c.height);
        EXPECT_EQ(request.lfWeight, c.weight);
    }
}

// The order matters: the recipes in BodyStylesDifferFromNormalOnlyInTheirRecipe are matched to
// these rows by index.
const std::pair<const char*, StyleMaker> kBodyStyles[] = {
    {"normal", maker<FontNormal>()},
    {"italic", maker<FontItalic>()},
    {"underline", maker<FontUnderline>()},
    {"strikeout", maker<FontStrikeout>()},
    {"bold", maker<FontBold>()},
    {"boldItalic", maker<FontBoldItalic>()},
    {"boldUnderline", maker<FontBoldUnderline>()},
    {"boldItalicUnderline", maker<FontBoldItalicUnderline>()},
    {"italicUnderline", maker<FontItalicUnderline>()},
};

TEST_F(FontStyleTest, TheBodyWeightSettingChangesNoFont)
{
    Settings without;
    Settings with;
    load(without, "[Font]\nnormal.size = 16\n");
    load(with, "[Font]\nnormal.size = 16\nnormal.weight = 100\n");
    for (const auto& [name, make] : kBodyStyles) {
        SCOPED_TRACE(name);
        // The two settings differ in normal.weight alone, so equal requests show that its 100
        // reaches no field, neither the weight of the plain styles nor that of the bold ones.
        EXPECT_EQ(describe(requestOf(make, with)), describe(requestOf(make, without)));
    }
}

TEST_F(FontStyleTest, BodyStylesDifferFromNormalOnlyInTheirRecipe)
{
    load(settings, viewerSettings());
    const LOGFONTW normal = requestOf(maker<FontNormal>(), settings);
    // Each entry edits a copy of the normal request into the one its style should make. For
    // boldItalic that is weight 900 and italic 1, with the size, face and other fields as in
    // normal.
    const std::function<void(LOGFONTW&)> differences[] = {
        [](LOGFONTW&) {},
        [](LOGFONTW& f) { f.lfItalic = 1; },
        [](LOGFONTW& f) { f.lfUnderline = 1; },
        [](LOGFONTW& f) { f.lfStrikeOut = 1; },
        [](LOGFONTW& f) { f.lfWeight = 900; },
        [](LOGFONTW& f) { f.lfWeight = 900, f.lfItalic = 1; },
        [](LOGFONTW& f) { f.lfWeight = 900, f.lfUnderline = 1; },
        [](LOGFONTW& f) { f.lfWeight = 900, f.lfItalic = 1, f.lfUnderline = 1; },
        [](LOGFONTW& f) { f.lfItalic = 1, f.lfUnderline = 1; },
    };
    // Checks the lengths, without which the loop could run past the recipes. It cannot notice two
    // rows that have changed places.
    static_assert(std::size(differences) == std::size(kBodyStyles));
    for (std::size_t i = 0; i < std::size(kBodyStyles); ++i) {
        SCOPED_TRACE(kBodyStyles[i].first);
        LOGFONTW expected = normal;
        differences[i](expected);
        EXPECT_EQ(describe(requestOf(kBodyStyles[i].second, settings)), describe(expected));
    }
}

TEST_F(FontStyleTest, EveryRequestHasTheFixedFieldsAndAFaceThatFits)
{
    // Forty characters against a field of 32, which includes the terminating zero, so 31 are
    // expected to remain.
    const std::string longFace(40, 'F');
    struct Case {
        const char* what;
        std::string settingsText;
        std::u16string face;
    };
    const Case cases[] = {
        {"no face named", "[Font]\nh2.size = 24\n", u""},
        {"a face named", "[Font]\nh2.size = 24\nfacename = NanumGothic\n", u"NanumGothic"},
        {"a face longer than the field", "[Font]\nh2.size = 24\nfacename = " + longFace + "\n",
         std::u16string(31, u'F')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings from;
        load(from, c.settingsText);
        const LOGFONTW request = requestOf(maker<FontH2>(), from);
        // Built from the pointer, the string ends at the first zero, so the 31-character case also
        // shows that the shortened face is terminated.
        EXPECT_EQ(std::u16string(request.lfFaceName), c.face);
        EXPECT_EQ(request.lfHeight, 24);
        EXPECT_EQ(request.lfWidth, 0);
        EXPECT_EQ(request.lfEscapement, 0);
        EXPECT_EQ(request.lfOrientation, 0);
        EXPECT_EQ(request.lfCharSet, DEFAULT_CHARSET);
        EXPECT_EQ(request.lfOutPrecision, OUT_DEFAULT_PRECIS);
        EXPECT_EQ(request.lfClipPrecision, CLIP_DEFAULT_PRECIS);
        EXPECT_EQ(request.lfQuality, CLEARTYPE_QUALITY);
        EXPECT_EQ(request.lfPitchAndFamily, 0x20);
    }
}

}  // namespace
