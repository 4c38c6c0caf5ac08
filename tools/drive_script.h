#pragma once
// The driver's scripts: one step a line, "#" starting a comment, texts in
// double quotes with the escapes \\, \", \r, \n and \t.

#include <istream>
#include <optional>
#include <string>
#include <vector>

struct Step {
    int line = 0;
    std::vector<std::string> words;  // quoted texts unescaped, as UTF-8

    const std::string& word(std::size_t index) const;
    std::u16string text(std::size_t index) const;
    std::optional<int> number(std::size_t index) const;
};

std::vector<Step> parseScript(std::istream& input, std::string* error);
