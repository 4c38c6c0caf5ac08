// Copy, Cut and Paste of the editor's menu: the selected text to and from
// the clipboard, as UTF-16 text under format 1.

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "editor/mode_editor.h"
#include "platform/wstring.h"

namespace {

// The edit text read back: at most what the editor holds and the terminator.
constexpr int kEditBufferLength = ModeEditor::kEditLimit + 1;

struct Selection {
    std::size_t start = 0;
    std::size_t end = 0;  // the first character after the selection
};

Selection selectionOf(HWND edit)
{
    const auto packed = static_cast<UINT_PTR>(SendMessageW(edit, EM_GETSEL, 0, 0));
    return {LOWORD(packed), HIWORD(packed)};
}

void placeCaret(HWND edit, std::size_t position)
{
    SendMessageW(edit, EM_SETSEL, position, static_cast<LPARAM>(position));
}

struct EditText {
    std::unique_ptr<WCHAR[]> characters;
    std::size_t length = 0;
};

EditText readEditText(HWND edit)
{
    EditText text{std::make_unique<WCHAR[]>(kEditBufferLength)};
    text.length = static_cast<std::size_t>(GetWindowTextW(edit, text.characters.get(), kEditBufferLength));
    return text;
}

// The selected characters, kept within the text that was read.
std::u16string_view selectedPart(const EditText& text, Selection selected)
{
    const std::size_t end = std::min(selected.end, text.length);
    const std::size_t start = std::min(selected.start, end);
    return std::u16string_view(text.characters.get() + start, end - start);
}

// The clipboard owns the memory once it takes it.
void putOnClipboard(std::u16string_view text)
{
    const std::size_t bytes = (text.size() + 1) * sizeof(WCHAR);
    HLOCAL memory = LocalAlloc(LMEM_FIXED, bytes);
    if (memory == nullptr)
        return;
    std::memset(memory, 0, bytes);
    std::copy_n(text.data(), text.size(), static_cast<WCHAR*>(memory));
    if (SetClipboardData(CF_TEXT, memory) == nullptr)
        LocalFree(memory);
}

// The clipboard's text up to its zero, read no further than its memory
// reaches; none when it holds nothing under format 1.
std::optional<std::u16string> clipboardText()
{
    HLOCAL data = GetClipboardData(CF_TEXT);
    if (data == nullptr)
        return std::nullopt;
    const auto* characters = static_cast<const WCHAR*>(data);
    const std::size_t capacity = LocalSize(data) / sizeof(WCHAR);
    const std::size_t length = std::find(characters, characters + capacity, u'\0') - characters;
    return withCrLfBreaks(std::u16string_view(characters, length));
}

}  // namespace

void ModeEditor::copySelection()
{
    const Selection selected = selectionOf(editWindow);
    const EditText text = readEditText(editWindow);
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    putOnClipboard(selectedPart(text, selected));
    CloseClipboard();
}

// Text set by the program raises no change report, so the commands that
// change the text mark the note dirty themselves.
void ModeEditor::cutSelection()
{
    const Selection selected = selectionOf(editWindow);
    copySelection();
    if (selected.end > selected.start && replaceSelection(u""))
        dirty = true;
    placeCaret(editWindow, selected.start);
}

void ModeEditor::pasteClipboard()
{
    const Selection selected = selectionOf(editWindow);
    if (!OpenClipboard(nullptr))
        return;
    const std::optional<std::u16string> pasted = clipboardText();
    const bool replaced = pasted && replaceSelection(pasted->c_str());
    CloseClipboard();
    if (!replaced)
        return;
    if (!pasted->empty() || selected.end > selected.start)
        dirty = true;
    placeCaret(editWindow, selected.start + pasted->size());
}

// Through the control, so that the replacement is one step that Undo takes
// back; the caret goes after the new text.
bool ModeEditor::replaceSelection(LPCWSTR text)
{
    const Selection selected = selectionOf(editWindow);
    const auto length = static_cast<std::size_t>(GetWindowTextLengthW(editWindow));
    const std::size_t inserted = std::u16string_view(text).size();
    const std::size_t end = std::min(selected.end, length);
    const std::size_t start = std::min(selected.start, end);
    const std::size_t kept = length - (end - start);
    const auto limit = static_cast<std::size_t>(kEditLimit);
    if (length > limit || kept + inserted > limit)
        return false;
    SendMessageW(editWindow, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
    return true;
}
