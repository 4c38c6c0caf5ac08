/*
 * Loads the macros from an ini file and writes them back one at a time. load keeps the file's
 * bytes in file_ and decodes the values it finds through findKey and macroFromValue. save goes the
 * other way: it escapes the text and lets withValue patch one line of the kept bytes. load has to
 * come first, since save refuses until load has read the file or found it missing.
 */
#include "editor/macros.h"

#include <algorithm>
#include <optional>

#include "platform/files.h"
#include "platform/posix_io.h"
#include "platform/user_folders.h"
#include "platform/wstring.h"

namespace {

constexpr std::u16string_view kFileName = u"/macros.ini";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kSection = "[Macros]\n";
// Five macros at their longest, escaped, with room for what else the file holds.
constexpr std::size_t kFileCap = 1 << 20;

std::string keyOf(int number)
{
    return "macro" + std::to_string(number);
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool sameKey(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
    });
}

bool exists(const std::u16string& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// One line of the file: where its text begins and ends (its CR LF or LF
// not included).
struct Line {
    std::size_t start = 0;
    std::size_t end = 0;
};

// In "a=1\r\n" from 0 the LF is at 4 and the CR at 3, so the line is 0 to 3. A last line with no
// LF ends with the file.
Line lineAt(const std::string& file, std::size_t start)
{
    std::size_t end = std::min(file.find('\n', start), file.size());
    // In an empty line the byte before `end` belongs to the line before, or does not exist at the
    // start of the file.
    if (end > start && file[end - 1] == '\r')
        --end;
    return {start, end};
}

// The value of the first line that holds the key, and where that line is.
std::optional<std::pair<Line, std::string_view>> findKey(const std::string& file, std::string_view key)
{
    std::size_t start = file.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (start < file.size()) {
        const Line line = lineAt(file, start);
        const std::string_view text(file.data() + line.start, line.end - line.start);
        const std::size_t equals = text.find('=');
        // Section headers are not looked at, and the value keeps its spaces. The returned view
        // points into `file`, which must outlive it unchanged.
        if (equals != std::string_view::npos && sameKey(trimmed(text.substr(0, equals)), key))
            return std::pair(line, text.substr(equals + 1));
        start = std::min(file.find('\n', start), file.size()) + 1;
    }
    return std::nullopt;
}

// Invalid UTF-8 decodes to lone low surrogates, which valid UTF-8 never gives.
bool decodesCleanly(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool high = text[i] >= 0xD800 && text[i] < 0xDC00;
        const bool low = text[i] >= 0xDC00 && text[i] < 0xE000;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            ++i;
        else if (high || low)
            return false;
    }
    return true;
}

std::u16string unescaped(std::u16string_view value)
{
    std::u16string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Pairs are taken from the left, so \\n in the file gives a backslash and an n, not a line
        // break. Any other backslash, one at the end included, stands for itself.
        if (value[i] == u'\\' && i + 1 < value.size() && (value[i + 1] == u'n' || value[i + 1] == u'\\')) {
            text += value[++i] == u'n' ? std::u16string_view(u"\r\n") : std::u16string_view(u"\\");
        } else {
            text += value[i];
        }
    }
    return text;
}

std::u16string escaped(std::u16string_view text)
{
    std::u16string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // CR LF, a lone CR and a lone LF each become one \n, so the value stays on a single line
        // of the file.
        if (text[i] == u'\r' || text[i] == u'\n') {
            value += u"\\n";
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (text[i] == u'\\') {
            value += u"\\\\";
        } else {
            value += text[i];
        }
    }
    return value;
}

std::u16string macroFromValue(std::string_view value)
{
    const std::u16string decoded = Utf8ToUtf16(value);
    if (!decodesCleanly(decoded))
        return {};
    return std::u16string(macroLimited(unescaped(decoded)));
}

// The file with the key's line holding the value: the first such line
// rewritten in place, or a new line at the end.
std::string withValue(const std::string& file, std::string_view key, std::string_view value)
{
    const std::string line = std::string(key) + "=" + std::string(value);
    // The line's own break lies past `end` and so stays as it was; the key is written anew in the
    // given spelling.
    if (const auto found = findKey(file, key))
        return file.substr(0, found->first.start) + line + file.substr(found->first.end);
    std::string out = file.empty() ? std::string(kSection) : file;
    // A last line without a break would otherwise run into the new one: "x=1" has to be closed
    // before "macro2=hi" can follow.
    if (!out.ends_with('\n'))
        out += '\n';
    return out + line + "\n";
}

}  // namespace

std::u16string_view macroLimited(std::u16string_view text)
{
    if (text.size() <= MacroStore::kMaxLength)
        return text;
    std::size_t end = MacroStore::kMaxLength;
    // The text is longer than the limit, so text[end] exists. If the 4096th character is the first
    // half of a surrogate pair, or a CR whose LF comes next, it is dropped too and 4095 remain.
    const bool splitsPair = text[end - 1] >= 0xD800 && text[end - 1] < 0xDC00;
    const bool splitsBreak = text[end - 1] == u'\r' && text[end] == u'\n';
    if (splitsPair || splitsBreak)
        --end;
    return text.substr(0, end);
}

void MacroStore::load()
{
    const std::u16string folder = platform::configFolder();
    if (folder.empty())
        return;
    path_ = folder + std::u16string(kFileName);
    const posix_io::ReadResult read = posix_io::readRegularFile(nativePath(path_), kFileCap, &file_);
    if (read != posix_io::ReadResult::Read) {
        // A missing file may be created by save. One that is there but was not read would lose its
        // content, so it stays closed to writing.
        writable_ = read == posix_io::ReadResult::CannotOpen && !exists(path_);
        return;
    }
    writable_ = true;
    for (int number = 1; number <= kCount; ++number) {
        if (const auto found = findKey(file_, keyOf(number)))
            texts_[static_cast<std::size_t>(number - 1)] = macroFromValue(found->second);
    }
}

const std::u16string& MacroStore::text(int number) const
{
    // at throws for a number outside 1 to 5; 0 turns into a huge index.
    return texts_.at(static_cast<std::size_t>(number - 1));
}

bool MacroStore::save(int number, std::u16string_view text)
{
    if (!writable_ || path_.empty() || number < 1 || number > kCount)
        return false;
    const std::u16string kept(macroLimited(text));
    const std::string file = withValue(file_, keyOf(number), Utf16ToUtf8(escaped(kept)));
    const std::string native = nativePath(path_);
    if (!posix_io::makeFolders(posix_io::folderOf(native)) || !posix_io::replaceFile(native, file))
        return false;
    // Reached only once the file is written, so after a failure the kept bytes and texts are still
    // the old ones.
    file_ = file;
    texts_[static_cast<std::size_t>(number - 1)] = kept;
    return true;
}
