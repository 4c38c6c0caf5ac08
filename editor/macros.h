#pragma once
// The five macros: texts the user stores from the editor and inserts with
// one choice. They live in macros.ini in the user's configuration folder,
// UTF-8, one key a macro ("macro1" to "macro5") with its line breaks
// written as \n and its backslashes as \\.
//
// A file that is missing, cannot be read or holds a bad value gives empty
// macros for what it lacks and is left as it is. Saving a macro rewrites
// only that macro's line and keeps every other byte of the file; a file
// that could not be read (not a regular file, too large) is never written.

#include <array>
#include <string>
#include <string_view>

class MacroStore {
public:
    static constexpr int kCount = 5;
    // The most characters a macro holds; a longer text is cut.
    static constexpr std::size_t kMaxLength = 4096;

    // Reads the file from the configuration folder.
    void load();
    // Macro 1 to 5 with its line breaks as CR LF; empty when it holds nothing.
    const std::u16string& text(int number) const;
    // Stores the text in macro 1 to 5 and writes the file; false, keeping
    // the macros and the file as they were, when it cannot be written.
    bool save(int number, std::u16string_view text);

private:
    std::u16string path_;
    std::array<std::u16string, kCount> texts_;
    std::string file_;      // the file's bytes as read or last written
    bool writable_ = false;  // the file was read whole, or is missing
};

// The text cut to what a macro holds, never inside a character or a CR LF.
std::u16string_view macroLimited(std::u16string_view text);
