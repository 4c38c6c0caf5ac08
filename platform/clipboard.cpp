// Local memory and the clipboard over the system clipboard (QClipboard).
//
// A local block carries its size in a header just before it. The clipboard
// owns the block last given to SetClipboardData and offers its text to other
// programs as plain text; what GetClipboardData hands out is a copy of the
// system clipboard's plain text that lives until CloseClipboard.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/clipboard.h"

namespace {

struct alignas(std::max_align_t) LocalHeader {
    std::size_t size = 0;
};

LocalHeader* headerOf(HLOCAL memory)
{
    return static_cast<LocalHeader*>(memory) - 1;
}

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalFreer>;

struct Clipboard {
    bool open = false;
    LocalMemory given;                // the block of the last SetClipboardData
    std::vector<LocalMemory> copies;  // handed out by GetClipboardData while open
};

Clipboard& clipboard()
{
    static Clipboard instance;
    return instance;
}

// The UTF-16 text of a block, up to its zero or its end.
QString textOf(HLOCAL memory)
{
    const auto* text = static_cast<const char16_t*>(memory);
    const std::size_t capacity = LocalSize(memory) / sizeof(char16_t);
    std::size_t length = 0;
    while (length < capacity && text[length] != 0)
        ++length;
    return QString::fromUtf16(text, static_cast<qsizetype>(length));
}

LocalMemory copyOf(const QString& text)
{
    const std::size_t bytes = (static_cast<std::size_t>(text.size()) + 1) * sizeof(char16_t);
    LocalMemory copy(LocalAlloc(LMEM_FIXED, bytes));
    std::memcpy(copy.get(), text.utf16(), bytes);  // utf16() ends with a zero
    return copy;
}

// URLs alone (files copied in a file manager) are no text to paste.
bool offersPlainText(const QMimeData* data)
{
    return data != nullptr && (data->hasFormat(QStringLiteral("text/plain")) ||
                               data->hasFormat(QStringLiteral("text/plain;charset=utf-8")));
}

}  // namespace

HLOCAL LocalAlloc(UINT flags, std::size_t bytes)
{
    void* block = (flags & LMEM_ZEROINIT) ? std::calloc(1, sizeof(LocalHeader) + bytes)
                                          : std::malloc(sizeof(LocalHeader) + bytes);
    if (block == nullptr)
        return nullptr;
    auto* header = new (block) LocalHeader;
    header->size = bytes;
    return header + 1;
}

HLOCAL LocalFree(HLOCAL memory)
{
    if (memory != nullptr)
        std::free(headerOf(memory));
    return nullptr;
}

std::size_t LocalSize(HLOCAL memory)
{
    return memory ? headerOf(memory)->size : 0;
}

BOOL OpenClipboard(HWND)
{
    if (clipboard().open)
        return FALSE;
    clipboard().open = true;
    return TRUE;
}

BOOL EmptyClipboard()
{
    if (!clipboard().open)
        return FALSE;
    clipboard().given.reset();
    QGuiApplication::clipboard()->clear();
    return TRUE;
}

// Fails, leaving the memory with the caller, unless the clipboard is open.
HLOCAL SetClipboardData(UINT format, HLOCAL memory)
{
    if (!clipboard().open || format != CF_TEXT || memory == nullptr)
        return nullptr;
    if (memory != clipboard().given.get())
        clipboard().given.reset(memory);
    QGuiApplication::clipboard()->setText(textOf(memory));
    return memory;
}

HLOCAL GetClipboardData(UINT format)
{
    if (!clipboard().open || format != CF_TEXT)
        return nullptr;
    const QClipboard* system = QGuiApplication::clipboard();
    if (!offersPlainText(system->mimeData()))
        return nullptr;
    clipboard().copies.push_back(copyOf(system->text()));
    return clipboard().copies.back().get();
}

BOOL CloseClipboard()
{
    if (!clipboard().open)
        return FALSE;
    clipboard().copies.clear();
    clipboard().open = false;
    return TRUE;
}
