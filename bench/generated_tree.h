#pragma once
// The large root folder the start-up and memory benchmarks run on: 10,000
// folders and 100,000 notes, ten in each folder (the root itself holds
// folders only), one of them the largest note, of 16,000 characters. The
// flat root folders: every note directly in the root, beside one empty
// folder. And the settings file that points the program at them.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/wstring.h"

namespace generated_tree {

constexpr int kTopFolders = 100;
constexpr int kFoldersInEach = 99;   // 100 + 100 * 99 = 10,000 folders
constexpr int kNotesPerFolder = 10;  // 100,000 notes
constexpr std::size_t kLargestNoteLength = 16000;
// Below the root folder, "\"-separated as the program builds its paths.
constexpr const char16_t* kLargestNote = u"folder 0\\note 0.txt";

inline std::string numbered(const char* prefix, int number, const char* suffix = "")
{
    return prefix + std::to_string(number) + suffix;
}

// Headings and lines of Korean and English, CR LF between lines, exactly
// kLargestNoteLength characters as the program reads them.
inline std::string largestNoteText()
{
    std::u16string text;
    for (int line = 0; text.size() < kLargestNoteLength; ++line) {
        if (line % 20 == 0)
            text += u"= 제목 " + Utf8ToUtf16(std::to_string(line / 20)) + u" =\r\n";
        else
            text += u"가나다라마바사 아자차카타파하 The quick brown fox jumps over the lazy dog.\r\n";
    }
    text.resize(kLargestNoteLength);
    if (text.back() == u'\r')
        text.back() = u'.';
    return Utf16ToUtf8(text);
}

inline void writeNotes(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    for (int n = 0; n < kNotesPerFolder; ++n)
        std::ofstream(folder / numbered("note ", n, ".txt")) << "= Note " << n << " =\r\nSome text.\r\n";
}

inline void generateRoot(const std::filesystem::path& root)
{
    for (int top = 0; top < kTopFolders; ++top) {
        const std::filesystem::path topFolder = root / numbered("folder ", top);
        writeNotes(topFolder);
        for (int inner = 0; inner < kFoldersInEach; ++inner)
            writeNotes(topFolder / numbered("part ", inner));
    }
    std::ofstream(root / "folder 0" / "note 0.txt", std::ios::binary) << largestNoteText();
}

constexpr const char* kFlatRootOther = "other";

inline void generateFlatRoot(const std::filesystem::path& root, int notes)
{
    std::filesystem::create_directories(root / kFlatRootOther);
    for (int n = 0; n < notes; ++n)
        std::ofstream(root / numbered("note ", n, ".txt")) << "= Note " << n << " =\r\n";
}

// Pagelark.ini in `folder`, naming its subfolder "notes" as the root folder
// and the browser's layout.
inline void writeSettings(const std::filesystem::path& folder, const std::string& layout)
{
    std::ofstream(folder / "Pagelark.ini") << "[Directory]\ndirectory.defaultfile = notes\n"
                                              "[Init]\ninit.mode = browser\n"
                                              "[BrowserMode]\nbrowser.mode = "
                                           << layout
                                           << "\n[BrowserSize]\nbrowser.verRatio = 40\n"
                                              "browser.horRatio = 50\n";
}

// A fresh folder for one run of a benchmark, which also becomes TMPDIR: the
// program's single-instance look-up lives below it, so that other runs of
// the program never answer it. Empty when none can be made.
inline std::filesystem::path makeRunFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pagelark-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    setenv("TMPDIR", pattern.c_str(), 1);
    return pattern;
}

}  // namespace generated_tree
