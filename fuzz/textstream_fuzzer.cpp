// The text streams under any file: the input's bytes are a note file, read
// as the editor reads a note, written back over the same file as the editor
// saves one (a note longer than the editor holds is never saved), and read
// again. The second reading must give the text of the first, code unit for
// code unit.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/note_limits.h"
#include "platform/textstream.h"

namespace {

namespace fs = std::filesystem;

// The editor's reading: pieces of at most 16383 characters, each kept up to
// its terminator.
constexpr int kReadCount = 16384;

// The note file, in a folder of its own that goes when the run ends, made
// the current one.
class NoteFile {
public:
    NoteFile()
    {
        std::string pattern = (fs::temp_directory_path() / "pagelark-text-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0)
            std::abort();
        folder = pattern;
    }
    NoteFile(const NoteFile&) = delete;
    NoteFile& operator=(const NoteFile&) = delete;
    ~NoteFile()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    void write(const std::uint8_t* data, std::size_t size) const
    {
        std::ofstream file(folder / "n.txt", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!file)
            std::abort();
    }

    fs::path folder;
    const std::u16string path = u"n.txt";
};

NoteFile& noteFile()
{
    static NoteFile file;
    return file;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::u16string readNote(const std::u16string& path)
{
    TextStream* stream = _wfopen(path.c_str(), u"r");
    if (stream == nullptr)
        fail("the note cannot be opened for reading");
    std::u16string text;
    const auto piece = std::make_unique<WCHAR[]>(kReadCount + 1);
    while (fgetws(piece.get(), kReadCount, stream) != nullptr)
        text += piece.get();
    if (fclose(stream) != 0)
        fail("closing the note after reading failed");
    return text;
}

void saveNote(const std::u16string& path, const std::u16string& text)
{
    TextStream* stream = _wfopen(path.c_str(), u"w");
    if (stream == nullptr)
        fail("the note cannot be opened for writing");
    if (fputws(text.c_str(), stream) < 0)
        fail("writing the note failed");
    if (fclose(stream) != 0)
        fail("saving the note failed");
}

void printUnits(const char* name, const std::u16string& text)
{
    std::fprintf(stderr, "%s (%zu units):", name, text.size());
    for (char16_t unit : text)
        std::fprintf(stderr, " %04x", static_cast<unsigned>(unit));
    std::fprintf(stderr, "\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    noteFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const NoteFile& file = noteFile();
    file.write(data, size);
    const std::u16string first = readNote(file.path);
    if (first.size() > kEditLimit)
        return 0;
    saveNote(file.path, first);
    const std::u16string second = readNote(file.path);
    if (second != first) {
        printUnits("first reading", first);
        printUnits("second reading", second);
        fail("the note read back after saving differs from the note saved");
    }
    return 0;
}
