/*
 * Turns a script into steps that carry their line number and words. parseScript reads line by line
 * and gives each to splitLine, which hands quoted parts to readQuoted; a line that cannot be split
 * ends the parse with an error and no steps at all. The Step accessors read words by index, and an
 * index past the end gives empty text or no number, so callers need no size check first.
 */
#include "tools/drive_script.h"

#include <cstdlib>

#include "platform/wstring.h"

namespace {

// On entry *position is at the opening quote, on success just past the closing one.
bool readQuoted(const std::string& line, std::size_t* position, std::string* out)
{
    for (std::size_t i = *position + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            *position = i + 1;
            return true;
        }
        if (c != '\\') {
            *out += c;
            continue;
        }
        if (++i >= line.size())
            return false;
        switch (line[i]) {
        case '\\': *out += '\\'; break;
        case '"': *out += '"'; break;
        case 'r': *out += '\r'; break;
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        default: return false;
        }
    }
    return false;
}

bool splitLine(const std::string& line, std::vector<std::string>* words)
{
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            std::string word;
            if (!readQuoted(line, &i, &word))
                return false;
            words->push_back(std::move(word));
        } else {
            // A bare word also ends at #, so tick 3#x gives the words tick and 3.
            const std::size_t end = line.find_first_of(" \t\r#", i);
            words->push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
            i = end == std::string::npos ? line.size() : end;
        }
    }
    return true;
}

}  // namespace

const std::string& Step::word(std::size_t index) const
{
    static const std::string none;
    return index < words.size() ? words[index] : none;
}

std::u16string Step::text(std::size_t index) const
{
    return Utf8ToUtf16(word(index));
}

std::optional<int> Step::number(std::size_t index) const
{
    const std::string& w = word(index);
    // strtol stops at once on empty text, which would pass the check below as 0.
    if (w.empty())
        return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(w.c_str(), &end, 10);
    if (*end != 0)
        return std::nullopt;
    return static_cast<int>(value);
}

std::vector<Step> parseScript(std::istream& input, std::string* error)
{
    std::vector<Step> steps;
    std::string line;
    for (int number = 1; std::getline(input, line); ++number) {
        Step step;
        step.line = number;
        if (!splitLine(line, &step.words)) {
            *error = "line " + std::to_string(number) + ": unterminated or badly escaped text";
            return {};
        }
        // Blank and comment lines make no step but still count in the numbering.
        if (!step.words.empty())
            steps.push_back(std::move(step));
    }
    return steps;
}
