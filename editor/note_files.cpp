// Loading a note file into the editor and saving the edit text back: to the
// note's own file, or, for a note without one, to a file in the root folder
// named after its first line.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/modes.h"
#include "editor/mode_editor.h"

namespace {

// The whole loaded text, and the edit text read back for saving: at most
// 16384 characters and the terminator.
constexpr int kTextBufferLength = ModeEditor::kNoteLimit + 1;
constexpr int kLineBufferLength = ModeEditor::kNoteLimit + 1;
constexpr int kLineReadCount = ModeEditor::kNoteLimit;
// GetWindowTextW with this count gives at most what the editor holds.
constexpr int kEditReadCount = ModeEditor::kEditLimit + 1;

constexpr std::u16string_view kNoteExtension = u".txt";

constexpr LPCWSTR kErrorCaption = u"Error";
constexpr LPCWSTR kCannotOpen = u"Can not open file";
constexpr LPCWSTR kCannotSave = u"Can not save file";
constexpr LPCWSTR kTooLongToEdit = u"Can not save file: the note is too long to edit";

void tellError(HWND owner, LPCWSTR text)
{
    MessageBoxW(owner, text, kErrorCaption, MB_OK | MB_ICONERROR);
}

struct LoadedText {
    std::unique_ptr<WCHAR[]> characters;  // NUL-terminated
    bool tooLong = false;                 // the file holds more than the editor can
};

// The file's text as the stream delivers it, line by line, up to the first
// 16384 characters.
LoadedText readNoteText(TextStream* file)
{
    LoadedText loaded{std::make_unique<WCHAR[]>(kTextBufferLength)};
    const auto line = std::make_unique<WCHAR[]>(kLineBufferLength);
    std::size_t length = 0;
    bool cut = false;
    while (!cut && fgetws(line.get(), kLineReadCount, file) != nullptr) {
        const std::size_t pieceLength = wcslen(line.get());
        const std::size_t taken = std::min(pieceLength, ModeEditor::kNoteLimit - length);
        std::copy_n(line.get(), taken, loaded.characters.get() + length);
        length += taken;
        cut = taken < pieceLength;
    }
    loaded.tooLong = cut || length > static_cast<std::size_t>(ModeEditor::kEditLimit);
    return loaded;
}

std::u16string_view firstLineOf(LPCWSTR text)
{
    const std::u16string_view all = text;
    return all.substr(0, std::min(all.find_first_of(u"\r\n"), all.size()));
}

// A name that stays a name inside the root folder: no separator, and not a
// step to the folder itself or above it.
bool isPlainName(std::u16string_view name)
{
    return name.find_first_of(u"\\/") == std::u16string_view::npos && name != u"." && name != u"..";
}

// Code units of the code point at `at`: a surrogate pair is one.
std::size_t codePointLength(std::u16string_view text, std::size_t at)
{
    const bool high = text[at] >= 0xD800 && text[at] < 0xDC00;
    const bool lowFollows = at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] < 0xE000;
    return high && lowFollows ? 2 : 1;
}

// The longest start of the name that, with the extension, the file system
// takes as a name; never a code point cut in two.
std::u16string_view fittedName(std::u16string_view name)
{
    const std::size_t budget = MAX_NAME_BYTES - Utf16ToUtf8(kNoteExtension).size();
    std::size_t bytes = 0;
    std::size_t end = 0;
    while (end < name.size()) {
        const std::size_t units = codePointLength(name, end);
        bytes += Utf16ToUtf8(name.substr(end, units)).size();
        if (bytes > budget)
            break;
        end += units;
    }
    return name.substr(0, end);
}

// Where a note without a file of its own goes; none when its first line
// cannot name a file in the root folder, or when there is no root folder
// (an empty one would put the note at the top of the file system).
std::optional<std::u16string> firstLineTarget(LPCWSTR rootFolder, LPCWSTR text)
{
    const std::u16string_view name = firstLineOf(text);
    if (!isPlainName(name) || rootFolder == nullptr || rootFolder[0] == 0)
        return std::nullopt;
    std::u16string path = rootFolder;
    path += u'\\';
    path += fittedName(name);
    path += kNoteExtension;
    return path;
}

// True only when the file now holds the whole text.
bool writeNoteFile(const std::u16string& path, LPCWSTR text)
{
    TextStream* file = _wfopen(path.c_str(), u"w");
    if (file == nullptr)
        return false;
    const bool written = fputws(text, file) >= 0;
    return fclose(file) == 0 && written;
}

}  // namespace

NoteFile ModeEditor::openNoteFile(LPCWSTR path) const
{
    NoteFile file(_wfopen(path, u"r"));
    if (!file)
        tellError(mainWindow, kCannotOpen);
    return file;
}

void ModeEditor::loadNote(LPCWSTR path, NoteFile file)
{
    setFile(path);
    viewer.clearText();
    SetWindowTextW(editWindow, u"");
    const LoadedText note = readNoteText(file.get());
    noteTooLong = note.tooLong;
    dirty = false;
    SetWindowTextW(editWindow, note.characters.get());
    viewer.setText(note.characters.get());
    file.reset();
    viewState = 2;
    toggleView();
    // The switch hands over only what the editor holds; a longer note shows
    // all that was loaded.
    if (noteTooLong)
        viewer.setText(note.characters.get());
}

bool ModeEditor::saveNote()
{
    if (noteTooLong) {
        tellError(window, kTooLongToEdit);
        return false;
    }
    const auto text = std::make_unique<WCHAR[]>(kTextBufferLength);
    GetWindowTextW(editWindow, text.get(), kEditReadCount);
    std::optional<std::u16string> target;
    if (!filePath.empty())
        target = filePath;
    else if (syncFirstLine)
        target = firstLineTarget(rootFolder, text.get());
    if (!target || !writeNoteFile(*target, text.get())) {
        tellError(window, kCannotSave);
        return false;
    }
    browserMode.notes.noteWritten(*target);
    dirty = false;
    return true;
}
