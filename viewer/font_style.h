#pragma once
// The fonts of the rendered view: fourteen styles, each building one font
// from the settings file by a fixed recipe, and the one registry through
// which the renderer reaches them.

#include <memory>

#include "platform/gdi.h"

class Settings;

// What a style's font is made of. A heading takes its weight from the
// settings file; every other style has a fixed weight.
struct FontRecipe {
    LPCWSTR sizeKey = nullptr;
    LPCWSTR weightKey = nullptr;  // null: `weight` is used
    LONG weight = FW_NORMAL;
    BYTE italic = 0;
    BYTE underline = 0;
    BYTE strikeOut = 0;
};

class FontStyle {
public:
    FontStyle() = default;
    FontStyle(const FontStyle&) = delete;
    FontStyle& operator=(const FontStyle&) = delete;
    virtual ~FontStyle() = default;

    // The style's font, built on the first call that finds none. A font is
    // never built again once it exists, whatever the settings say later.
    virtual HFONT font(const Settings* settings) = 0;

    HFONT handle = nullptr;

protected:
    HFONT fontFromRecipe(const Settings* settings, const FontRecipe& recipe);
};

// A style that is nothing but its recipe. Its font is built as soon as the
// style is made, so the registry's fonts all exist once it is filled.
template <const FontRecipe& recipe>
class RecipeFontStyle : public FontStyle {
public:
    explicit RecipeFontStyle(const Settings* settings) { font(settings); }

    HFONT font(const Settings* settings) override { return fontFromRecipe(settings, recipe); }
};

namespace font_recipes {

inline constexpr FontRecipe h1{u"Font:h1.size", u"Font:h1.weight"};
inline constexpr FontRecipe h2{u"Font:h2.size", u"Font:h2.weight"};
inline constexpr FontRecipe h3{u"Font:h3.size", u"Font:h3.weight"};
inline constexpr FontRecipe h4{u"Font:h4.size", u"Font:h4.weight"};
inline constexpr FontRecipe h5{u"Font:h5.size", u"Font:h5.weight"};
inline constexpr FontRecipe normal{u"Font:normal.size", nullptr, FW_NORMAL};
inline constexpr FontRecipe italic{u"Font:normal.size", nullptr, FW_NORMAL, 1};
inline constexpr FontRecipe underline{u"Font:normal.size", nullptr, FW_NORMAL, 0, 1};
inline constexpr FontRecipe strikeout{u"Font:normal.size", nullptr, FW_NORMAL, 0, 0, 1};
inline constexpr FontRecipe bold{u"Font:normal.size", nullptr, FW_HEAVY};
inline constexpr FontRecipe boldItalic{u"Font:normal.size", nullptr, FW_HEAVY, 1};
inline constexpr FontRecipe boldUnderline{u"Font:normal.size", nullptr, FW_HEAVY, 0, 1};
inline constexpr FontRecipe boldItalicUnderline{u"Font:normal.size", nullptr, FW_HEAVY, 1, 1};
inline constexpr FontRecipe italicUnderline{u"Font:normal.size", nullptr, FW_NORMAL, 1, 1};

}  // namespace font_recipes

class FontH1 final : public RecipeFontStyle<font_recipes::h1> { using RecipeFontStyle::RecipeFontStyle; };
class FontH2 final : public RecipeFontStyle<font_recipes::h2> { using RecipeFontStyle::RecipeFontStyle; };
class FontH3 final : public RecipeFontStyle<font_recipes::h3> { using RecipeFontStyle::RecipeFontStyle; };
class FontH4 final : public RecipeFontStyle<font_recipes::h4> { using RecipeFontStyle::RecipeFontStyle; };
class FontH5 final : public RecipeFontStyle<font_recipes::h5> { using RecipeFontStyle::RecipeFontStyle; };
class FontNormal final : public RecipeFontStyle<font_recipes::normal> { using RecipeFontStyle::RecipeFontStyle; };
class FontItalic final : public RecipeFontStyle<font_recipes::italic> { using RecipeFontStyle::RecipeFontStyle; };
class FontUnderline final : public RecipeFontStyle<font_recipes::underline> {
    using RecipeFontStyle::RecipeFontStyle;
};
class FontStrikeout final : public RecipeFontStyle<font_recipes::strikeout> {
    using RecipeFontStyle::RecipeFontStyle;
};
class FontBold final : public RecipeFontStyle<font_recipes::bold> { using RecipeFontStyle::RecipeFontStyle; };
class FontBoldItalic final : public RecipeFontStyle<font_recipes::boldItalic> { using RecipeFontStyle::RecipeFontStyle; };
class FontBoldUnderline final : public RecipeFontStyle<font_recipes::boldUnderline> {
    using RecipeFontStyle::RecipeFontStyle;
};
class FontBoldItalicUnderline final : public RecipeFontStyle<font_recipes::boldItalicUnderline> {
    using RecipeFontStyle::RecipeFontStyle;
};
class FontItalicUnderline final : public RecipeFontStyle<font_recipes::italicUnderline> {
    using RecipeFontStyle::RecipeFontStyle;
};

// The one registry of the program's fonts, a global object. It owns the
// styles; their fonts are never deleted and live as long as the process.
class FontRegistry {
public:
    // The registry that instance() returns from now on.
    FontRegistry();
    FontRegistry(const FontRegistry&) = delete;
    FontRegistry& operator=(const FontRegistry&) = delete;

    static FontRegistry* instance();

    // Makes the fourteen styles, and with them their fonts. Called once.
    void init(const Settings* settingsRecord);

    std::unique_ptr<FontStyle> h1;
    std::unique_ptr<FontStyle> h2;
    std::unique_ptr<FontStyle> h3;
    std::unique_ptr<FontStyle> h4;
    std::unique_ptr<FontStyle> h5;
    std::unique_ptr<FontStyle> normal;
    std::unique_ptr<FontStyle> italic;
    std::unique_ptr<FontStyle> underline;
    std::unique_ptr<FontStyle> strikeout;
    std::unique_ptr<FontStyle> bold;
    std::unique_ptr<FontStyle> boldItalic;
    std::unique_ptr<FontStyle> boldUnderline;
    std::unique_ptr<FontStyle> boldItalicUnderline;
    std::unique_ptr<FontStyle> italicUnderline;
    const Settings* settings = nullptr;  // passed by everyone who asks a style for its font
};
