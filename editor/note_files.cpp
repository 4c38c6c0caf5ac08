// Loading a note file into the editor and saving the edit text back: to the
// note's own file, or, for a note without one, to a new file in the root
// folder named after its first line.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/disk_changes.h"
#include "app/modes.h"
#include "browser/mode_browser.h"
#include "browser/note_names.h"
#include "editor/mode_editor.h"
#include "platform/wstring.h"

namespace {

// The whole loaded text, and the edit text read back for saving: at most
// kNoteLimit characters and the terminator.
constexpr int kLineReadCount = static_cast<int>(kNoteLimit);
// GetWindowTextW with this count gives at most what the editor holds.
constexpr int kEditReadCount = ModeEditor::kEditLimit + 1;

constexpr std::u16string_view kNoteExtension = u".txt";

constexpr LPCWSTR kErrorCaption = u"Error";
constexpr LPCWSTR kWarningCaption = u"Warning";
constexpr LPCWSTR kCannotOpen = u"Can not open file";
constexpr LPCWSTR kCannotSave = u"Can not save file";
constexpr LPCWSTR kCannotSaveTooLong = u"Can not save file: the note is too long to edit";
constexpr LPCWSTR kCannotSaveNotText = u"Can not save file: it is not a text note";
constexpr std::u16string_view kConflictSaved =
    u"Another program changed this note meanwhile. Both are kept: your text is saved as ";
constexpr LPCWSTR kOpensTooLong =
    u"The note is too long to edit: it opens in the rendered view only, and typing is not possible";
constexpr LPCWSTR kOpensNotText =
    u"The file is not a text note: it opens in the rendered view only, and it is never saved";

void tellError(HWND owner, LPCWSTR text)
{
    MessageBoxW(owner, text, kErrorCaption, MB_OK | MB_ICONERROR);
}

void tellViewOnly(HWND owner, ModeEditor::NoteKind kind)
{
    if (kind != ModeEditor::NoteKind::Editable)
        MessageBoxW(owner, kind == ModeEditor::NoteKind::TooLong ? kOpensTooLong : kOpensNotText, kWarningCaption,
                    MB_OK | MB_ICONWARNING);
}

struct LoadedText {
    std::unique_ptr<WCHAR[]> characters;  // NUL-terminated
    ModeEditor::NoteKind kind = ModeEditor::NoteKind::Editable;
};

// The file's text as the stream delivers it, line by line, up to the first
// kNoteLimit characters.
LoadedText readNoteText(TextStream* file)
{
    LoadedText loaded{std::make_unique<WCHAR[]>(kNoteBufferLength)};
    const auto line = std::make_unique<WCHAR[]>(kNoteBufferLength);
    std::size_t length = 0;
    bool cut = false;
    while (!cut && fgetws(line.get(), kLineReadCount, file) != nullptr) {
        const std::size_t pieceLength = wcslen(line.get());
        const std::size_t taken = std::min(pieceLength, kNoteLimit - length);
        std::copy_n(line.get(), taken, loaded.characters.get() + length);
        length += taken;
        cut = taken < pieceLength;
    }
    if (isBinaryStream(file))
        loaded.kind = ModeEditor::NoteKind::NotText;
    else if (cut || length > kEditLimit)
        loaded.kind = ModeEditor::NoteKind::TooLong;
    return loaded;
}

std::u16string_view firstLineOf(LPCWSTR text)
{
    const std::u16string_view all = text;
    return all.substr(0, std::min(all.find_first_of(u"\r\n"), all.size()));
}

// Code units of the code point at `at`: a surrogate pair is one.
std::size_t codePointLength(std::u16string_view text, std::size_t at)
{
    const bool high = isHighSurrogate(text[at]);
    const bool lowFollows = at + 1 < text.size() && isLowSurrogate(text[at + 1]);
    return high && lowFollows ? 2 : 1;
}

// The longest start of the name that, with what follows it in the file
// name, the file system takes as a name; never a code point cut in two.
std::u16string_view fittedName(std::u16string_view name, std::u16string_view following)
{
    const std::size_t budget = kMaxNameBytes - Utf16ToUtf8(following).size();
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

// True only when the file now holds the whole text.
bool writeNoteFile(const std::u16string& path, LPCWSTR text)
{
    TextStream* file = _wfopen(path.c_str(), u"w");
    if (file == nullptr)
        return false;
    const bool written = fputws(text, file) >= 0;
    return fclose(file) == 0 && written;
}

enum class NewFile { Written, Taken, Failed };

// A new file only: a name already taken, by a note or a link, is left alone.
NewFile writeNewNoteFile(const std::u16string& path, LPCWSTR text, TextFileForm form = {})
{
    TextStream* file = _wfopen(path.c_str(), u"wx");
    if (file == nullptr)
        return errno == EEXIST ? NewFile::Taken : NewFile::Failed;
    setTextForm(file, form);
    fputws(text, file);
    if (fclose(file) == 0)
        return NewFile::Written;
    return errno == EEXIST ? NewFile::Taken : NewFile::Failed;
}

// A note without a file of its own goes to a new file in the root folder
// named after its first line, numbered like the default names when that
// name is taken; the file's path, or none when nothing was saved: when the
// first line cannot name a file there, or when there is no root folder (an
// empty one would put the note at the top of the file system).
std::optional<std::u16string> saveUnderFirstLine(LPCWSTR rootFolder, LPCWSTR text)
{
    const std::u16string_view name = firstLineOf(text);
    // An empty first line still names a file, ".txt".
    if ((!name.empty() && isUnsafeName(name)) || rootFolder == nullptr || rootFolder[0] == 0)
        return std::nullopt;
    const std::u16string folder = std::u16string(rootFolder) + u'\\';
    for (std::uint64_t number = 0;; ++number) {
        const std::u16string stem(fittedName(name, defaultName(u"", number, kNoteExtension)));
        std::u16string path = folder + defaultName(stem, number, kNoteExtension);
        switch (writeNewNoteFile(path, text)) {
        case NewFile::Written: return path;
        case NewFile::Taken: break;
        case NewFile::Failed: return std::nullopt;
        }
    }
}

// A note's file name split where a copy beside it takes its own name.
struct NotePlace {
    std::u16string folder;  // with its closing separator
    std::u16string stem;
    std::u16string extension;
};

NotePlace placeOf(std::u16string_view path)
{
    const std::size_t separator = path.find_last_of(u"\\/");
    const std::size_t nameStart = separator == std::u16string_view::npos ? 0 : separator + 1;
    const std::u16string_view name = path.substr(nameStart);
    const std::size_t dot = name.rfind(u'.');
    const std::size_t stemLength = dot == std::u16string_view::npos || dot == 0 ? name.size() : dot;
    return {std::u16string(path.substr(0, nameStart)), std::u16string(name.substr(0, stemLength)),
            std::u16string(name.substr(stemLength))};
}

// " (conflict YYYY-MM-DD HHMM)", in local time.
std::u16string conflictMark()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char mark[48];
    std::snprintf(mark, sizeof mark, " (conflict %04u-%02u-%02u %02u%02u)", unsigned{now.wYear}, unsigned{now.wMonth},
                  unsigned{now.wDay}, unsigned{now.wHour}, unsigned{now.wMinute});
    return Utf8ToUtf16(mark);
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
    noteKind = note.kind;
    dirty = false;
    rememberNoteOnDisk(note.characters.get(), textFormOf(file.get()));
    SetWindowTextW(editWindow, note.characters.get());
    viewer.setText(note.characters.get());
    file.reset();
    viewState = ViewState::Text;
    toggleView();
    // The switch hands over only what the editor holds; a longer note shows
    // all that was loaded.
    if (noteKind != NoteKind::Editable)
        viewer.setText(note.characters.get());
    tellViewOnly(window, noteKind);
}

bool ModeEditor::saveNote()
{
    if (noteKind != NoteKind::Editable) {
        tellError(window, noteKind == NoteKind::TooLong ? kCannotSaveTooLong : kCannotSaveNotText);
        return false;
    }
    const auto text = std::make_unique<WCHAR[]>(kNoteBufferLength);
    GetWindowTextW(editWindow, text.get(), kEditReadCount);
    bool saved = false;
    if (!filePath.empty()) {
        if (changedOnDisk())
            return saveConflictCopy(text.get());
        saved = writeNoteFile(filePath, text.get());
    } else if (syncFirstLine) {
        // From now on the note has a file of its own: saving it again
        // writes that file rather than a new numbered one.
        const std::optional<std::u16string> path = saveUnderFirstLine(rootFolder, text.get());
        if (path)
            setFile(path->c_str());
        saved = path.has_value();
    }
    if (!saved) {
        tellError(window, kCannotSave);
        return false;
    }
    rememberNoteOnDisk(text.get(), onDisk.form);
    browserMode.notes.noteWritten(filePath);
    dirty = false;
    return true;
}

void ModeEditor::rememberNoteOnDisk(std::u16string text, TextFileForm form)
{
    onDisk.text = std::move(text);
    onDisk.form = form;
}

// Size and times cannot settle it: a sync engine gives a file the times of
// the side it came from, and a note may be a link. The text decides. A
// note that has gone has not changed, so saving writes it again; nor has
// one whose name a folder took, which no save can write.
bool ModeEditor::changedOnDisk() const
{
    const DWORD attributes = GetFileAttributesW(filePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    NoteFile file(_wfopen(filePath.c_str(), u"r"));
    return !file || onDisk.text != readNoteText(file.get()).characters.get();
}

// The user's text goes to a new note beside the one another program
// changed, in the note's own form; the editor goes on with the new note.
bool ModeEditor::saveConflictCopy(LPCWSTR text)
{
    const NotePlace place = placeOf(filePath);
    const std::u16string mark = conflictMark();
    for (std::uint64_t number = 0;; ++number) {
        const std::u16string following = mark + defaultName(u"", number, place.extension);
        const std::u16string name = std::u16string(fittedName(place.stem, following)) + following;
        const std::u16string path = place.folder + name;
        switch (writeNewNoteFile(path, text, onDisk.form)) {
        case NewFile::Written: {
            setFile(path.c_str());
            rememberNoteOnDisk(text, onDisk.form);
            dirty = false;
            const std::u16string message = std::u16string(kConflictSaved) + u"\"" + name + u"\".";
            MessageBoxW(window, message.c_str(), kWarningCaption, MB_OK | MB_ICONWARNING);
            return true;
        }
        case NewFile::Taken: break;
        case NewFile::Failed: tellError(window, kCannotSave); return false;
        }
    }
}

void ModeEditor::onDiskChange(const FILECHANGEINFO& change)
{
    if (dirty || noteKind != NoteKind::Editable || !reportConcerns(change, filePath) || !changedOnDisk())
        return;
    reloadNote();
}

// The edit text and the rendered view take the new text; the caret, the
// view shown and the viewer's place stay as far as the new text allows.
void ModeEditor::reloadNote()
{
    NoteFile file(_wfopen(filePath.c_str(), u"r"));
    if (!file)
        return;
    const LoadedText note = readNoteText(file.get());
    if (note.kind != NoteKind::Editable)
        return;
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(editWindow, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const int scroll = viewerScrollPosition(viewer);
    rememberNoteOnDisk(note.characters.get(), textFormOf(file.get()));
    SetWindowTextW(editWindow, note.characters.get());
    SendMessageW(editWindow, EM_SETSEL, start, end);
    if (viewState == ViewState::Rendered) {
        viewer.setText(note.characters.get());
        keepViewerScrollPosition(viewer, scroll);
    }
}
