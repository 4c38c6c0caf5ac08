// Loading the settings file into the record, and the live look-ups.

#include "settings/settings.h"

#include <iniparser.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/files.h"
#include "platform/posix_io.h"
#include "platform/wstring.h"

namespace {

constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

// The text the library parses: without a byte-order mark (it would make the
// first section line unreadable), and with every line ended by LF, whether
// the file ends its lines with LF, CR LF or a CR alone, so that each line
// may hold as much before its break.
std::string iniText(std::string_view bytes)
{
    if (bytes.starts_with(utf8ByteOrderMark))
        bytes.remove_prefix(utf8ByteOrderMark.size());
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool crBeforeLf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
        if (!crBeforeLf)
            text += bytes[i] == '\r' ? '\n' : bytes[i];
    }
    return text;
}

// Larger files are refused unread: no settings file comes near it.
constexpr std::size_t maxSettingsBytes = 1 << 20;

// Why a file was refused before the library saw it.
const char* refusal(posix_io::ReadResult result)
{
    switch (result) {
    case posix_io::ReadResult::NotRegularFile: return "is not a regular file";
    case posix_io::ReadResult::TooLarge: return "is larger than 1 MiB";
    default: return "cannot be read";
    }
}

// The library loads only from a path: the text goes to an anonymous file in
// memory that it opens by the path the platform gives it, so nothing is
// left behind on disk.
dictionary* parseIni(std::string_view text)
{
    const posix_io::FileDescriptor memory = posix_io::memoryFileHolding(text);
    if (!memory.isOpen())
        return nullptr;
    return iniparser_load(posix_io::pathOf(memory).c_str());
}

dictionary* loadDictionary(LPCWSTR path)
{
    const std::string name = path ? nativePath(path) : std::string();
    std::string bytes;
    const posix_io::ReadResult read = path ? posix_io::readRegularFile(std::u16string_view(path), maxSettingsBytes, &bytes)
                                           : posix_io::ReadResult::CannotOpen;
    // The library reports a file it cannot open; here the file is opened
    // before the library sees it, so the report is made here.
    if (read == posix_io::ReadResult::CannotOpen) {
        std::fprintf(stderr, "iniparser: cannot open %s\n", name.c_str());
        return nullptr;
    }
    if (read != posix_io::ReadResult::Read) {
        std::fprintf(stderr, "iniparser: %s %s, not loaded\n", name.c_str(), refusal(read));
        return nullptr;
    }
    dictionary* entries = parseIni(iniText(bytes));
    // The library's own lines name the file in memory; this one names the file.
    if (!entries)
        std::fprintf(stderr, "iniparser: %s was not loaded\n", name.c_str());
    return entries;
}

// Keys are stored folded to lower case, letter by letter in ASCII as the
// library folds them.
std::string storedKey(LPCWSTR key)
{
    std::u16string folded(key);
    for (char16_t& c : folded) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return Utf16ToUtf8(folded);
}

// The key's text; null when absent, also for a key that names a section,
// which has no text.
const char* storedValue(const dictionary* entries, LPCWSTR key)
{
    if (!entries || !key)
        return nullptr;
    return iniparser_getstring(entries, storedKey(key).c_str(), nullptr);
}

// Converted as wcstol with base 0 converts where long has 32 bits, so a
// value beyond that range gives its nearest end. The library's own integer
// and boolean look-ups are not used: they crash on a key that names a
// section, and its integer look-up wraps values beyond the range instead.
int integerOf(const char* storedText)
{
    if (!storedText)
        return 0;
    const long number = wcstol(Utf8ToUtf16(storedText).c_str(), nullptr, 0);
    return static_cast<int>(std::clamp<long>(number, INT32_MIN, INT32_MAX));
}

// True when the text begins with 1, t, T, y or Y; anything else is false.
bool booleanOf(const char* storedText)
{
    return storedText && std::string_view("1tTyY").find(storedText[0]) != std::string_view::npos;
}

// Copies as much of the text as the field holds with its terminator, without
// splitting a surrogate pair. An absent key leaves the field empty.
template <std::size_t Size>
void copyText(WCHAR (&field)[Size], const char* storedText)
{
    const std::u16string text = storedText ? Utf8ToUtf16(storedText) : std::u16string();
    std::size_t length = std::min(text.size(), Size - 1);
    if (length < text.size() && length > 0 && isHighSurrogate(text[length - 1]))
        --length;
    std::fill(std::copy_n(text.begin(), length, field), std::end(field), u'\0');
}

// An integer field keeps the low bits of the value.
template <auto Member>
void copyIntegerField(Settings& settings, const char* storedText)
{
    using Field = std::remove_reference_t<decltype(settings.*Member)>;
    settings.*Member = static_cast<Field>(integerOf(storedText));
}

template <auto Member>
void copyBooleanField(Settings& settings, const char* storedText)
{
    settings.*Member = booleanOf(storedText) ? 1 : 0;
}

template <auto Member>
void copyTextField(Settings& settings, const char* storedText)
{
    copyText(settings.*Member, storedText);
}

template <auto Member>
SettingsFieldValue numberIn(const Settings& settings)
{
    return static_cast<long long>(settings.*Member);
}

template <auto Member>
SettingsFieldValue textIn(const Settings& settings)
{
    return std::u16string_view(settings.*Member);
}

template <auto Member>
constexpr SettingsKey integerKey(LPCWSTR name)
{
    return {name, &copyIntegerField<Member>, &numberIn<Member>};
}

template <auto Member>
constexpr SettingsKey booleanKey(LPCWSTR name)
{
    return {name, &copyBooleanField<Member>, &numberIn<Member>};
}

template <auto Member>
constexpr SettingsKey textKey(LPCWSTR name)
{
    return {name, &copyTextField<Member>, &textIn<Member>};
}

using S = Settings;

constexpr SettingsKey keys[] = {
    integerKey<&S::wysiwygTitleLocation>(u"EditorSize:editor.wysiwyg.title.location"),
    integerKey<&S::wysiwygTitleSize>(u"EditorSize:editor.wysiwyg.title.size"),
    textKey<&S::wysiwygTitleFont>(u"EditorSize:editor.wysiwyg.title.font"),
    integerKey<&S::wysiwygViewerBorderTop>(u"EditorSize:editor.wysiwyg.viewer.border.top"),
    integerKey<&S::wysiwygViewerBorderLeft>(u"EditorSize:editor.wysiwyg.viewer.border.left"),
    integerKey<&S::wysiwygViewerBorderRight>(u"EditorSize:editor.wysiwyg.viewer.border.right"),
    integerKey<&S::wysiwygViewerBorderBottom>(u"EditorSize:editor.wysiwyg.viewer.border.bottom"),
    integerKey<&S::wysiwygViewerRatio>(u"EditorSize:editor.wysiwyg.viewer.ratio"),
    integerKey<&S::editTitleLocation>(u"EditorSize:editor.edit.title.location"),
    integerKey<&S::editTitleSize>(u"EditorSize:editor.edit.title.size"),
    textKey<&S::editTitleFont>(u"EditorSize:editor.edit.title.font"),
    integerKey<&S::editViewerBorderTop>(u"EditorSize:editor.edit.viewer.border.top"),
    integerKey<&S::editViewerBorderLeft>(u"EditorSize:editor.edit.viewer.border.left"),
    integerKey<&S::editViewerBorderRight>(u"EditorSize:editor.edit.viewer.border.right"),
    integerKey<&S::editViewerBorderBottom>(u"EditorSize:editor.edit.viewer.border.bottom"),
    textKey<&S::editorWysiwyg>(u"EditorMode:editor.editor.wysiwyg"),
    integerKey<&S::treeBorderTop>(u"BrowserSize:browser.tree.border.top"),
    integerKey<&S::treeBorderLeft>(u"BrowserSize:browser.tree.border.left"),
    integerKey<&S::treeBorderRight>(u"BrowserSize:browser.tree.border.right"),
    integerKey<&S::treeBorderBottom>(u"BrowserSize:browser.tree.border.bottom"),
    integerKey<&S::fileListBorderTop>(u"BrowserSize:browser.filelist.border.top"),
    integerKey<&S::fileListBorderLeft>(u"BrowserSize:browser.filelist.border.left"),
    integerKey<&S::fileListBorderRight>(u"BrowserSize:browser.filelist.border.right"),
    integerKey<&S::fileListBorderBottom>(u"BrowserSize:browser.filelist.border.bottom"),
    integerKey<&S::previewBorderTop>(u"BrowserSize:browser.preview.border.top"),
    integerKey<&S::previewBorderLeft>(u"BrowserSize:browser.preview.border.left"),
    integerKey<&S::previewBorderRight>(u"BrowserSize:browser.preview.border.right"),
    integerKey<&S::previewBorderBottom>(u"BrowserSize:browser.preview.border.bottom"),
    integerKey<&S::verRatio>(u"BrowserSize:browser.verRatio"),
    integerKey<&S::horRatio>(u"BrowserSize:browser.horRatio"),
    textKey<&S::browserMode>(u"BrowserMode:browser.mode"),
    textKey<&S::defaultFile>(u"Directory:directory.defaultfile"),
    booleanKey<&S::syncFirstLine>(u"Filename:filename.syncfirstline"),
    textKey<&S::initMode>(u"Init:init.mode"),
    integerKey<&S::h1Size>(u"Font:h1.size"),
    integerKey<&S::h2Size>(u"Font:h2.size"),
    integerKey<&S::h3Size>(u"Font:h3.size"),
    integerKey<&S::h4Size>(u"Font:h4.size"),
    integerKey<&S::h5Size>(u"Font:h5.size"),
    integerKey<&S::normalSize>(u"Font:normal.size"),
    integerKey<&S::h1Weight>(u"Font:h1.weight"),
    integerKey<&S::h2Weight>(u"Font:h2.weight"),
    integerKey<&S::h3Weight>(u"Font:h3.weight"),
    integerKey<&S::h4Weight>(u"Font:h4.weight"),
    integerKey<&S::h5Weight>(u"Font:h5.weight"),
    integerKey<&S::normalWeight>(u"Font:normal.weight"),
    integerKey<&S::indentHead>(u"Font:indent.head"),
    integerKey<&S::indentGap>(u"Font:indent.gap"),
    integerKey<&S::indentNumberGap>(u"Font:indent.numbergap"),
    textKey<&S::faceName>(u"Font:facename"),
    integerKey<&S::timeMillies>(u"Scroll:time.millies"),
    integerKey<&S::decrease>(u"Scroll:decrease"),
};

// A group's rectangle holds its four borders, each widened as an unsigned
// 16-bit value.
template <typename Border>
RECT rectangleOf(Border top, Border left, Border right, Border bottom)
{
    return {static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(top), static_cast<std::uint16_t>(right),
            static_cast<std::uint16_t>(bottom)};
}

void fillBorderRectangles(Settings& s)
{
    s.wysiwygViewerBorders = rectangleOf(s.wysiwygViewerBorderTop, s.wysiwygViewerBorderLeft,
                                         s.wysiwygViewerBorderRight, s.wysiwygViewerBorderBottom);
    s.editViewerBorders =
        rectangleOf(s.editViewerBorderTop, s.editViewerBorderLeft, s.editViewerBorderRight, s.editViewerBorderBottom);
    s.treeBorders = rectangleOf(s.treeBorderTop, s.treeBorderLeft, s.treeBorderRight, s.treeBorderBottom);
    s.fileListBorders =
        rectangleOf(s.fileListBorderTop, s.fileListBorderLeft, s.fileListBorderRight, s.fileListBorderBottom);
    s.previewBorders =
        rectangleOf(s.previewBorderTop, s.previewBorderLeft, s.previewBorderRight, s.previewBorderBottom);
}

}  // namespace

std::span<const SettingsKey> settingsKeys()
{
    return keys;
}

bool Settings::load(LPCWSTR path)
{
    if (!take(loadDictionary(path)))
        return false;
    loadedPath = path;
    return true;
}

bool Settings::loadText(std::string_view text)
{
    return take(parseIni(text));
}

bool Settings::take(_dictionary_* loaded)
{
    // No answer of getString points into the old dictionary, so it can go.
    if (dictionary)
        iniparser_freedict(dictionary);
    dictionary = loaded;
    if (!dictionary)
        return false;
    for (const SettingsKey& key : keys)
        key.copy(*this, storedValue(dictionary, key.name));
    fillBorderRectangles(*this);
    loadedPath.clear();
    return true;
}

void Settings::setValue(LPCWSTR key, std::u16string_view value)
{
    if (!dictionary)
        dictionary = dictionary_new(0);
    const std::string stored = storedKey(key);
    const std::string section = stored.substr(0, stored.find(':'));
    if (!iniparser_find_entry(dictionary, section.c_str()))
        iniparser_set(dictionary, section.c_str(), nullptr);
    iniparser_set(dictionary, stored.c_str(), Utf16ToUtf8(value).c_str());
    for (const SettingsKey& field : keys) {
        if (storedKey(field.name) == stored)
            field.copy(*this, storedValue(dictionary, field.name));
    }
}

int Settings::getInt(LPCWSTR key) const
{
    return integerOf(storedValue(dictionary, key));
}

LPCWSTR Settings::getString(LPCWSTR key) const
{
    const char* value = storedValue(dictionary, key);
    if (!value)
        return nullptr;
    auto converted = convertedTexts.find(std::string_view(value));
    if (converted == convertedTexts.end())
        converted = convertedTexts.emplace(value, Utf8ToUtf16(value)).first;
    return converted->second.c_str();
}
