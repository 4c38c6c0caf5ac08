// Loading the settings file into the record, and the live look-ups.

#include "settings/settings.h"

#include <iniparser.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/files.h"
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

// A file descriptor, closed when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : descriptor(descriptor) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (descriptor >= 0)
            close(descriptor);
    }

    int get() const { return descriptor; }
    bool isOpen() const { return descriptor >= 0; }

private:
    int descriptor;
};

bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The library loads only from a path: the text goes to an anonymous file in
// memory that it opens through /proc, so nothing is left behind on disk.
dictionary* parseIni(std::string_view text)
{
    const FileDescriptor memory(memfd_create("settings", MFD_CLOEXEC));
    if (!memory.isOpen() || !writeAll(memory.get(), text))
        return nullptr;
    const std::string path = "/proc/self/fd/" + std::to_string(memory.get());
    return iniparser_load(path.c_str());
}

dictionary* loadDictionary(LPCWSTR path)
{
    std::string bytes;
    if (!path || !ReadFileBytesW(path, &bytes)) {
        // The library reports a file it cannot open; here the file is opened
        // before the library sees it, so the report is made here.
        std::fprintf(stderr, "iniparser: cannot open %s\n", path ? NativePath(path).c_str() : "");
        return nullptr;
    }
    dictionary* entries = parseIni(iniText(bytes));
    // The library's own lines name the file in memory; this one names the file.
    if (!entries)
        std::fprintf(stderr, "iniparser: %s was not loaded\n", NativePath(path).c_str());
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
int integerValue(const dictionary* entries, LPCWSTR key)
{
    const char* value = storedValue(entries, key);
    if (!value)
        return 0;
    const long number = wcstol(Utf8ToUtf16(value).c_str(), nullptr, 0);
    return static_cast<int>(std::clamp<long>(number, INT32_MIN, INT32_MAX));
}

// True when the text begins with 1, t, T, y or Y; anything else is false.
bool booleanValue(const dictionary* entries, LPCWSTR key)
{
    const char* value = storedValue(entries, key);
    return value && std::string_view("1tTyY").find(value[0]) != std::string_view::npos;
}

// An integer field keeps the low bits of the value.
template <typename Field>
void copyInteger(Field& field, const dictionary* entries, LPCWSTR key)
{
    field = static_cast<Field>(integerValue(entries, key));
}

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

// Copies as much of the text as the field holds with its terminator, without
// splitting a surrogate pair. An absent key leaves the field empty.
template <std::size_t Size>
void copyText(WCHAR (&field)[Size], const dictionary* entries, LPCWSTR key)
{
    const char* value = storedValue(entries, key);
    const std::u16string text = value ? Utf8ToUtf16(value) : std::u16string();
    std::size_t length = std::min(text.size(), Size - 1);
    if (length < text.size() && length > 0 && isHighSurrogate(text[length - 1]))
        --length;
    std::fill(std::copy_n(text.begin(), length, field), std::end(field), u'\0');
}

// The four borders of a group, keyed prefix + "top" and so on, then the
// group's rectangle, each border widened as an unsigned 16-bit value.
template <typename Border>
void copyBorders(const dictionary* entries, std::u16string_view prefix, Border& top, Border& left, Border& right,
                 Border& bottom, RECT& rectangle)
{
    const auto copySide = [&](Border& field, std::u16string_view side) {
        copyInteger(field, entries, (std::u16string(prefix) + std::u16string(side)).c_str());
    };
    copySide(top, u"top");
    copySide(left, u"left");
    copySide(right, u"right");
    copySide(bottom, u"bottom");
    rectangle.left = static_cast<std::uint16_t>(left);
    rectangle.top = static_cast<std::uint16_t>(top);
    rectangle.right = static_cast<std::uint16_t>(right);
    rectangle.bottom = static_cast<std::uint16_t>(bottom);
}

void copyEditorFields(Settings& s, const dictionary* entries)
{
    copyInteger(s.wysiwygTitleLocation, entries, u"EditorSize:editor.wysiwyg.title.location");
    copyInteger(s.wysiwygTitleSize, entries, u"EditorSize:editor.wysiwyg.title.size");
    copyText(s.wysiwygTitleFont, entries, u"EditorSize:editor.wysiwyg.title.font");
    copyBorders(entries, u"EditorSize:editor.wysiwyg.viewer.border.", s.wysiwygViewerBorderTop,
                s.wysiwygViewerBorderLeft, s.wysiwygViewerBorderRight, s.wysiwygViewerBorderBottom,
                s.wysiwygViewerBorders);
    copyInteger(s.wysiwygViewerRatio, entries, u"EditorSize:editor.wysiwyg.viewer.ratio");

    copyInteger(s.editTitleLocation, entries, u"EditorSize:editor.edit.title.location");
    copyInteger(s.editTitleSize, entries, u"EditorSize:editor.edit.title.size");
    copyText(s.editTitleFont, entries, u"EditorSize:editor.edit.title.font");
    copyBorders(entries, u"EditorSize:editor.edit.viewer.border.", s.editViewerBorderTop, s.editViewerBorderLeft,
                s.editViewerBorderRight, s.editViewerBorderBottom, s.editViewerBorders);

    copyText(s.editorWysiwyg, entries, u"EditorMode:editor.editor.wysiwyg");
}

void copyBrowserFields(Settings& s, const dictionary* entries)
{
    copyBorders(entries, u"BrowserSize:browser.tree.border.", s.treeBorderTop, s.treeBorderLeft,
                s.treeBorderRight, s.treeBorderBottom, s.treeBorders);
    copyBorders(entries, u"BrowserSize:browser.filelist.border.", s.fileListBorderTop, s.fileListBorderLeft,
                s.fileListBorderRight, s.fileListBorderBottom, s.fileListBorders);
    copyBorders(entries, u"BrowserSize:browser.preview.border.", s.previewBorderTop, s.previewBorderLeft,
                s.previewBorderRight, s.previewBorderBottom, s.previewBorders);
    copyInteger(s.verRatio, entries, u"BrowserSize:browser.verRatio");
    copyInteger(s.horRatio, entries, u"BrowserSize:browser.horRatio");
    copyText(s.browserMode, entries, u"BrowserMode:browser.mode");
}

void copyStartFields(Settings& s, const dictionary* entries)
{
    copyText(s.defaultFile, entries, u"Directory:directory.defaultfile");
    s.syncFirstLine = booleanValue(entries, u"Filename:filename.syncfirstline") ? 1 : 0;
    copyText(s.initMode, entries, u"Init:init.mode");
}

void copyFontFields(Settings& s, const dictionary* entries)
{
    copyInteger(s.h1Size, entries, u"Font:h1.size");
    copyInteger(s.h2Size, entries, u"Font:h2.size");
    copyInteger(s.h3Size, entries, u"Font:h3.size");
    copyInteger(s.h4Size, entries, u"Font:h4.size");
    copyInteger(s.h5Size, entries, u"Font:h5.size");
    copyInteger(s.normalSize, entries, u"Font:normal.size");
    copyInteger(s.h1Weight, entries, u"Font:h1.weight");
    copyInteger(s.h2Weight, entries, u"Font:h2.weight");
    copyInteger(s.h3Weight, entries, u"Font:h3.weight");
    copyInteger(s.h4Weight, entries, u"Font:h4.weight");
    copyInteger(s.h5Weight, entries, u"Font:h5.weight");
    copyInteger(s.normalWeight, entries, u"Font:normal.weight");
    copyInteger(s.indentHead, entries, u"Font:indent.head");
    copyInteger(s.indentGap, entries, u"Font:indent.gap");
    copyInteger(s.indentNumberGap, entries, u"Font:indent.numbergap");
    copyText(s.faceName, entries, u"Font:facename");
}

void copyScrollFields(Settings& s, const dictionary* entries)
{
    copyInteger(s.timeMillies, entries, u"Scroll:time.millies");
    copyInteger(s.decrease, entries, u"Scroll:decrease");
}

}  // namespace

bool Settings::load(LPCWSTR path)
{
    // No answer of getString points into the old dictionary, so it can go.
    if (dictionary)
        iniparser_freedict(dictionary);
    dictionary = loadDictionary(path);
    if (!dictionary)
        return false;
    copyEditorFields(*this, dictionary);
    copyBrowserFields(*this, dictionary);
    copyStartFields(*this, dictionary);
    copyFontFields(*this, dictionary);
    copyScrollFields(*this, dictionary);
    return true;
}

int Settings::getInt(LPCWSTR key) const
{
    return integerValue(dictionary, key);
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
