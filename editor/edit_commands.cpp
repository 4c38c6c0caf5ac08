// Undo, Redo and Delete of the editor's menu and keys, and the five macros.
// Each changes the edit text through the control, as one step that Undo
// takes back, and marks the note dirty.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "editor/mode_editor.h"
#include "editor/save_macro_dialog.h"

namespace {

constexpr LPCWSTR kErrorCaption = u"Error";
constexpr LPCWSTR kCannotSaveMacro = u"Can not save macro";
// The edit text read back: what the editor holds and the terminator.
constexpr int kEditBufferLength = ModeEditor::kEditLimit + 1;

std::u16string editText(HWND edit)
{
    auto text = std::make_unique<WCHAR[]>(kEditBufferLength);
    const int length = GetWindowTextW(edit, text.get(), kEditBufferLength);
    return std::u16string(text.get(), static_cast<std::size_t>(length));
}

std::u16string selectedText(HWND edit)
{
    const auto packed = static_cast<UINT_PTR>(SendMessageW(edit, EM_GETSEL, 0, 0));
    const std::u16string text = editText(edit);
    const std::size_t end = std::min<std::size_t>(HIWORD(packed), text.size());
    const std::size_t start = std::min<std::size_t>(LOWORD(packed), end);
    return text.substr(start, end - start);
}

bool hasSelection(HWND edit)
{
    const auto packed = static_cast<UINT_PTR>(SendMessageW(edit, EM_GETSEL, 0, 0));
    return HIWORD(packed) > LOWORD(packed);
}

}  // namespace

void ModeEditor::undoEdit()
{
    if (!SendMessageW(editWindow, EM_UNDO, 0, 0))
        return;
    dirty = true;
    renderEdits();
}

void ModeEditor::redoEdit()
{
    if (!SendMessageW(editWindow, EM_REDO, 0, 0))
        return;
    dirty = true;
    renderEdits();
}

void ModeEditor::deleteSelection()
{
    if (!hasSelection(editWindow) || !replaceSelection(u""))
        return;
    dirty = true;
    renderEdits();
}

// An insertion that would take the note past what the editor holds is
// refused whole, as a paste is.
void ModeEditor::insertMacro(int number)
{
    const std::u16string& text = macros.text(number);
    if (text.empty() || !replaceSelection(text.c_str()))
        return;
    dirty = true;
    renderEdits();
}

void ModeEditor::saveMacro()
{
    const std::optional<int> number = chooseMacroToSave(appInstance, window, macros);
    if (number && !macros.save(*number, selectedText(editWindow)))
        MessageBoxW(window, kCannotSaveMacro, kErrorCaption, MB_OK | MB_ICONERROR);
}

// The viewer's rectangle is set only while the rendered view shows.
void ModeEditor::renderEdits()
{
    if (viewState != ViewState::Rendered)
        return;
    viewer.setText(editText(editWindow).c_str());
    InvalidateRect(viewer.window, nullptr, TRUE);
}
