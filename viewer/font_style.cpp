#include "viewer/font_style.h"

#include <algorithm>
#include <new>

#include "platform/wstring.h"
#include "settings/settings.h"

namespace {

FontRegistry* currentRegistry = nullptr;

// An absent face leaves the name empty, so the platform picks its default
// face (one with Hangul). A longer name is cut to what the field holds,
// without splitting a surrogate pair.
void copyFaceName(WCHAR (&target)[LF_FACESIZE], LPCWSTR face)
{
    if (face == nullptr)
        return;
    std::size_t length = std::min<std::size_t>(wcslen(face), LF_FACESIZE - 1);
    if (length < wcslen(face) && length > 0 && isHighSurrogate(face[length - 1]))
        --length;
    std::copy_n(face, length, target);
    target[length] = u'\0';
}

// A style whose allocation fails stays null, as the renderer expects of a
// registry that could not be filled.
template <typename Style>
std::unique_ptr<FontStyle> makeStyle(const Settings* settings)
{
    return std::unique_ptr<FontStyle>(new (std::nothrow) Style(settings));
}

}  // namespace

HFONT FontStyle::fontFromRecipe(const Settings* settings, const FontRecipe& recipe)
{
    if (handle != nullptr)
        return handle;
    LOGFONTW logFont;
    logFont.lfHeight = settings->getInt(recipe.sizeKey);
    logFont.lfWeight = recipe.weightKey ? settings->getInt(recipe.weightKey) : recipe.weight;
    logFont.lfItalic = recipe.italic;
    logFont.lfUnderline = recipe.underline;
    logFont.lfStrikeOut = recipe.strikeOut;
    logFont.lfCharSet = DEFAULT_CHARSET;
    logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
    logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    logFont.lfQuality = CLEARTYPE_QUALITY;
    logFont.lfPitchAndFamily = FF_SWISS | DEFAULT_PITCH;
    copyFaceName(logFont.lfFaceName, settings->getString(u"Font:facename"));
    handle = CreateFontIndirectW(&logFont);
    return handle;
}

FontRegistry::FontRegistry()
{
    currentRegistry = this;
}

FontRegistry* FontRegistry::instance()
{
    return currentRegistry;
}

void FontRegistry::init(const Settings* settingsRecord)
{
    settings = settingsRecord;
    h1 = makeStyle<FontH1>(settings);
    h2 = makeStyle<FontH2>(settings);
    h3 = makeStyle<FontH3>(settings);
    h4 = makeStyle<FontH4>(settings);
    h5 = makeStyle<FontH5>(settings);
    normal = makeStyle<FontNormal>(settings);
    bold = makeStyle<FontBold>(settings);
    italic = makeStyle<FontItalic>(settings);
    underline = makeStyle<FontUnderline>(settings);
    strikeout = makeStyle<FontStrikeout>(settings);
    boldItalic = makeStyle<FontBoldItalic>(settings);
    boldUnderline = makeStyle<FontBoldUnderline>(settings);
    boldItalicUnderline = makeStyle<FontBoldItalicUnderline>(settings);
    italicUnderline = makeStyle<FontItalicUnderline>(settings);
}
