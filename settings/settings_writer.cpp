/*
 * Edits a settings file line by line and writes it back. The bytes are cut into lines that keep
 * their own ends, and parse notes by index where keys and sections stand. withSettingChanges swaps
 * values inside the lines found and gathers new lines apart until the result is built, so the
 * indexes from parse stay right while the changes are applied. Names are compared with ASCII
 * letters in lower case but written as the change spells them. writeSettingChanges adds the
 * reading, the check for a missing file and the replacement.
 */
#include "settings/settings_writer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/posix_io.h"
#include "platform/user_folders.h"
#include "platform/wstring.h"

namespace {

// Taken off before parsing, since a first line that began with it would not be seen as a section
// header, and put back in the result.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A settings file larger than this is no settings file; it is left alone.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;

// The two are kept apart so that the text can change while the end, which may differ from line to
// line, is written back as it was.
struct Line {
    std::string text;  // without its line end
    std::string end;   // "\n", "\r\n", "\r" or "" for a last line without one
};

// Joining the lines gives the same bytes again. A line end at the very end opens no further line:
// "a\r\nb\n" gives "a" with "\r\n" and "b" with "\n".
std::vector<Line> linesOf(std::string_view bytes)
{
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t at = bytes.find_first_of("\r\n", start);
        if (at == std::string_view::npos) {
            lines.push_back({std::string(bytes.substr(start)), ""});
            break;
        }
        const std::size_t endLength = bytes.substr(at, 2) == "\r\n" ? 2 : 1;
        lines.push_back({std::string(bytes.substr(start, at - start)), std::string(bytes.substr(at, endLength))});
        start = at + endLength;
    }
    return lines;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The result is a view into the text passed in, which must outlive it.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Folded as the library folds section names and keys.
std::string folded(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool isComment(std::string_view content)
{
    return content.starts_with('#') || content.starts_with(';');
}

// Expects trimmed content. The name runs to the first closing bracket and the rest is ignored: "[
// Init ] ; x" gives "init". Without a closing bracket the line is no header.
std::optional<std::string> sectionOf(std::string_view content)
{
    if (!content.starts_with('[') || content.find(']') == std::string_view::npos)
        return std::nullopt;
    return folded(trimmed(content.substr(1, content.find(']') - 1)));
}

// The folded names are for matching; the others are for lines the file lacks, so that these carry
// the program's spelling.
struct KeyName {
    std::string section;  // folded
    std::string key;      // folded
    std::string sectionAsNamed;
    std::string keyAsNamed;
};

// Splits at the first colon, so "Init:init.mode" gives "Init" and "init.mode". Without a colon the
// whole name is the section and the key is empty.
KeyName keyNameOf(const std::u16string& name)
{
    const std::string text = Utf16ToUtf8(name);
    const std::size_t colon = std::min(text.find(':'), text.size());
    const std::string section = text.substr(0, colon);
    const std::string key = colon < text.size() ? text.substr(colon + 1) : std::string();
    return {folded(section), folded(key), section, key};
}

// A value as the library reads it back: quoted when it holds what would
// end or change an unquoted one.
std::string valueText(const std::string& value)
{
    const bool plain = value.find_first_of(";#\"'") == std::string::npos && trimmed(value) == value;
    if (plain)
        return value;
    // A value that holds a double quote goes between single ones: say "hi" is written as 'say
    // "hi"'.
    return value.find('"') == std::string::npos ? '"' + value + '"' : '\'' + value + '\'';
}

// Where the value of a key line stands: after the equals sign and its
// blanks, to its closing quote, or to a comment, blanks before it left out.
std::pair<std::size_t, std::size_t> valueExtent(const std::string& line)
{
    // The line must hold an equals sign, which parse has checked for those it records. It is not
    // trimmed, so the positions fit it as it stands in the file: "browser.mode = all ; x" gives 15
    // and 18, which leaves the blank and the comment alone.
    std::size_t start = line.find('=') + 1;
    while (start < line.size() && isBlank(line[start]))
        ++start;
    if (start < line.size() && (line[start] == '"' || line[start] == '\'')) {
        const std::size_t close = line.find(line[start], start + 1);
        // A quote that is never closed takes the rest of the line as the value.
        return {start, close == std::string::npos ? line.size() : close + 1};
    }
    std::size_t end = std::min(line.find_first_of(";#", start), line.size());
    while (end > start && isBlank(line[end - 1]))
        --end;
    return {start, end};
}

struct Parsed {
    // The line of each key, by folded "section:key"; the last one counts.
    std::map<std::string, std::size_t> keyLines;
    // The last line of each section with something on it.
    std::map<std::string, std::size_t> sectionEnds;
};

// Lines before the first header belong to the section with the empty name, so a key there is
// recorded as ":key".
Parsed parse(const std::vector<Line>& lines)
{
    Parsed parsed;
    std::string section;
    bool continued = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view content = trimmed(lines[i].text);
        // A line ending in a backslash runs on into the next one, which is then not taken for a
        // header or a key even if it looks like one.
        const bool wasContinued = continued;
        continued = content.ends_with('\\');
        if (content.empty() || wasContinued)
            continue;
        if (std::optional<std::string> opened = sectionOf(content)) {
            section = *opened;
            parsed.sectionEnds[section] = i;
            continue;
        }
        if (isComment(content))
            continue;
        // Comments do not move the end, so new keys go above comments that trail the section's
        // last key. Of a section that occurs twice, the later part counts.
        parsed.sectionEnds[section] = i;
        const std::size_t equals = content.find('=');
        if (equals != std::string_view::npos && !continued)
            parsed.keyLines[section + ':' + folded(trimmed(content.substr(0, equals)))] = i;
    }
    return parsed;
}

std::string joined(const std::vector<Line>& lines)
{
    std::string bytes;
    for (const Line& line : lines)
        bytes += line.text + line.end;
    return bytes;
}

}  // namespace

std::string withSettingChanges(std::string_view bytes, std::span<const SettingChange> changes)
{
    const bool marked = bytes.starts_with(kByteOrderMark);
    if (marked)
        bytes.remove_prefix(kByteOrderMark.size());
    std::vector<Line> lines = linesOf(bytes);
    const std::string lineEnd = lines.empty() || lines.front().end.empty() ? "\n" : lines.front().end;
    const Parsed parsed = parse(lines);
    // New lines by the line they follow; sections the file lacks, in order.
    std::map<std::size_t, std::vector<std::string>> added;
    std::vector<std::pair<std::string, std::vector<std::string>>> newSections;
    for (const SettingChange& change : changes) {
        const KeyName name = keyNameOf(change.key);
        const std::string value = valueText(Utf16ToUtf8(change.value));
        if (const auto found = parsed.keyLines.find(name.section + ':' + name.key); found != parsed.keyLines.end()) {
            std::string& text = lines[found->second].text;
            // Measured anew for each change, so two changes of one key are applied in turn and the
            // later one stands.
            const auto [start, end] = valueExtent(text);
            text.replace(start, end - start, value);
        } else if (const auto section = parsed.sectionEnds.find(name.section); section != parsed.sectionEnds.end()) {
            added[section->second].push_back(name.keyAsNamed + " = " + value);
        } else {
            // Compared folded, so that new keys whose sections differ only in case share one
            // header, spelled as the first of them has it.
            auto known = std::find_if(newSections.begin(), newSections.end(),
                                      [&](const auto& s) { return folded(s.first) == name.section; });
            if (known == newSections.end())
                known = newSections.insert(newSections.end(), {name.sectionAsNamed, {}});
            known->second.push_back(name.keyAsNamed + " = " + value);
        }
    }
    std::vector<Line> result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        result.push_back(lines[i]);
        if (const auto extra = added.find(i); extra != added.end()) {
            // Without this the added key would run on in the text of a last line that has no end.
            if (result.back().end.empty())
                result.back().end = lineEnd;
            for (const std::string& text : extra->second)
                result.push_back({text, lineEnd});
        }
    }
    for (const auto& [section, keyLines] : newSections) {
        if (!result.empty() && result.back().end.empty())
            result.back().end = lineEnd;
        result.push_back({'[' + section + ']', lineEnd});
        for (const std::string& text : keyLines)
            result.push_back({text, lineEnd});
    }
    return (marked ? std::string(kByteOrderMark) : std::string()) + joined(result);
}

bool writeSettingChanges(const std::u16string& path, std::span<const SettingChange> changes)
{
    const std::string native = nativePath(path);
    std::string bytes;
    const posix_io::ReadResult read = posix_io::readRegularFile(native, kMaxSettingsBytes, &bytes);
    // CannotOpen may only mean that there is no file yet, which is looked into below. Other
    // failures end here, before anything is written.
    if (read != posix_io::ReadResult::Read && read != posix_io::ReadResult::CannotOpen)
        return false;
    if (read == posix_io::ReadResult::CannotOpen) {
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            return false;  // there, but unreadable: it is not replaced blind
        // The file is missing, so bytes is still empty and the changes alone make up the new file,
        // each under a new section header.
        if (!posix_io::makeFolders(posix_io::folderOf(native)))
            return false;
    }
    return posix_io::replaceFile(native, withSettingChanges(bytes, changes));
}

std::u16string userSettingsFile()
{
    const std::u16string folder = platform::configFolder();
    // An empty folder is handed on as it is; with the name added it would become a path at the
    // root of the file system.
    return folder.empty() ? folder : folder + u"/Pagelark.ini";
}
