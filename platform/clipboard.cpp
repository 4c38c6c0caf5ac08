// Local memory and the clipboard over the system clipboard (QClipboard).
//
// A local block carries its size in a header just before it. The clipboard
// owns the blocks last given to SetClipboardData, one per format, and offers
// them together to other programs: text as plain text, a file list as URLs.
// What GetClipboardData hands out is made from the system clipboard's data
// and lives until CloseClipboard.

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QList>
#include <QMimeData>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/full_path.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/wstring.h"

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
    std::map<UINT, LocalMemory> given;  // the block of the last SetClipboardData, by format
    std::vector<LocalMemory> copies;    // handed out by GetClipboardData while open
    std::map<std::u16string, UINT> registered;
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

const QString kUriList = QStringLiteral("text/uri-list");
const QString kGnomeFiles = QStringLiteral("x-special/gnome-copied-files");
const QString kKdeCut = QStringLiteral("application/x-kde-cutselection");
constexpr QByteArrayView kFileScheme = "file://";
constexpr DWORD kDropFilesHeaderBytes = sizeof(DROPFILES);

UINT dropEffectFormat()
{
    return RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT);
}

// The paths of a DROPFILES block, kept within the block's size.
std::vector<std::u16string> pathsOf(const void* block, std::size_t size)
{
    std::vector<std::u16string> paths;
    DROPFILES header;
    if (size < sizeof header)
        return paths;
    std::memcpy(&header, block, sizeof header);
    if (!header.fWide || header.pFiles < sizeof header || header.pFiles > size)
        return paths;
    const auto* text = reinterpret_cast<const char16_t*>(static_cast<const char*>(block) + header.pFiles);
    const std::size_t length = (size - header.pFiles) / sizeof(char16_t);
    std::size_t start = 0;
    for (std::size_t at = 0; at < length; ++at) {
        if (text[at] != 0)
            continue;
        if (at == start)
            break;  // the closing zero
        paths.emplace_back(text + start, at - start);
        start = at + 1;
    }
    return paths;
}

LocalMemory dropFilesHolding(const std::vector<std::u16string>& paths)
{
    std::size_t characters = 1;
    for (const std::u16string& path : paths)
        characters += path.size() + 1;
    LocalMemory block(LocalAlloc(LMEM_ZEROINIT, kDropFilesHeaderBytes + characters * sizeof(char16_t)));
    DROPFILES header;
    header.pFiles = kDropFilesHeaderBytes;
    header.fWide = TRUE;
    std::memcpy(block.get(), &header, sizeof header);
    auto* text = reinterpret_cast<char16_t*>(static_cast<char*>(block.get()) + kDropFilesHeaderBytes);
    for (const std::u16string& path : paths) {
        std::memcpy(text, path.data(), path.size() * sizeof(char16_t));
        text += path.size() + 1;
    }
    return block;
}

// A path as a file:// URL of its bytes, so names that are no UTF-8 travel
// unchanged.
QByteArray urlOf(std::u16string_view path)
{
    const std::string native = Utf16ToUtf8(fullPath(path));
    return kFileScheme.toByteArray() + QByteArray::fromStdString(native).toPercentEncoding("/");
}

// The path a local file:// URL names ("file:///a" or "file://localhost/a");
// none for any other URL.
std::optional<std::u16string> pathOfUrl(QByteArray url)
{
    if (!url.startsWith(kFileScheme))
        return std::nullopt;
    url.remove(0, kFileScheme.size());
    if (url.startsWith("localhost/"))
        url.remove(0, 9);
    if (!url.startsWith('/'))
        return std::nullopt;
    return Utf8ToUtf16(QByteArray::fromPercentEncoding(url).toStdString());
}

DWORD givenDropEffect()
{
    const auto found = clipboard().given.find(dropEffectFormat());
    if (found == clipboard().given.end() || LocalSize(found->second.get()) < sizeof(DWORD))
        return DROPEFFECT_COPY;
    DWORD effect = 0;
    std::memcpy(&effect, found->second.get(), sizeof effect);
    return effect;
}

void offerFileList(QMimeData* data, HLOCAL block)
{
    QByteArray uris;
    QByteArray gnome = givenDropEffect() == DROPEFFECT_MOVE ? "cut" : "copy";
    for (const std::u16string& path : pathsOf(block, LocalSize(block))) {
        const QByteArray url = urlOf(path);
        uris += url + "\r\n";
        gnome += "\n" + url;
    }
    data->setData(kUriList, uris);
    data->setData(kGnomeFiles, gnome);
    data->setData(kKdeCut, givenDropEffect() == DROPEFFECT_MOVE ? "1" : "0");
}

// Everything given since the clipboard was emptied, as one offer.
void offerGivenData()
{
    auto* data = new QMimeData;
    for (const auto& [format, block] : clipboard().given) {
        if (format == CF_TEXT)
            data->setText(textOf(block.get()));
        else if (format == CF_HDROP)
            offerFileList(data, block.get());
    }
    QGuiApplication::clipboard()->setMimeData(data);
}

// The URLs a file manager put there: GNOME's list after its first line, or
// the plain URI list without its comments.
QList<QByteArray> offeredUrls(const QMimeData* data)
{
    QList<QByteArray> urls;
    if (data == nullptr)
        return urls;
    if (data->hasFormat(kGnomeFiles)) {
        urls = data->data(kGnomeFiles).split('\n');
        urls.removeFirst();
    } else if (data->hasFormat(kUriList)) {
        for (const QByteArray& line : data->data(kUriList).split('\n')) {
            if (!line.startsWith('#'))
                urls.push_back(line);
        }
    }
    for (QByteArray& url : urls)
        url = url.trimmed();
    return urls;
}

LocalMemory offeredFileList(const QMimeData* data)
{
    std::vector<std::u16string> paths;
    for (const QByteArray& url : offeredUrls(data)) {
        if (std::optional<std::u16string> path = pathOfUrl(url))
            paths.push_back(std::move(*path));
    }
    return paths.empty() ? nullptr : dropFilesHolding(paths);
}

bool offersCut(const QMimeData* data)
{
    if (data->hasFormat(kGnomeFiles))
        return data->data(kGnomeFiles).split('\n').first().trimmed() == "cut";
    return data->data(kKdeCut).startsWith('1');
}

LocalMemory offeredDropEffect(const QMimeData* data)
{
    if (!offeredFileList(data))
        return nullptr;
    const DWORD effect = offersCut(data) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    LocalMemory block(LocalAlloc(LMEM_FIXED, sizeof effect));
    std::memcpy(block.get(), &effect, sizeof effect);
    return block;
}

LocalMemory offeredData(UINT format)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (format == CF_TEXT)
        return offersPlainText(data) ? copyOf(QGuiApplication::clipboard()->text()) : nullptr;
    if (format == CF_HDROP)
        return offeredFileList(data);
    if (format == dropEffectFormat() && data != nullptr)
        return offeredDropEffect(data);
    return nullptr;
}

bool isKnownFormat(UINT format)
{
    return format == CF_TEXT || format == CF_HDROP || format == dropEffectFormat();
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

UINT RegisterClipboardFormatW(LPCWSTR name)
{
    constexpr UINT kFirstRegistered = 0xC000;
    auto& registered = clipboard().registered;
    return registered.try_emplace(name, kFirstRegistered + static_cast<UINT>(registered.size())).first->second;
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size)
{
    const std::vector<std::u16string> paths = pathsOf(drop, LocalSize(drop));
    if (index == 0xFFFFFFFF)
        return static_cast<UINT>(paths.size());
    if (index >= paths.size())
        return 0;
    const std::u16string& path = paths[index];
    if (buffer == nullptr)
        return static_cast<UINT>(path.size());
    if (size == 0)
        return 0;
    const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
    std::copy_n(path.begin(), copied, buffer);
    buffer[copied] = 0;
    return static_cast<UINT>(copied);
}

BOOL EmptyClipboard()
{
    if (!clipboard().open)
        return FALSE;
    clipboard().given.clear();
    QGuiApplication::clipboard()->clear();
    return TRUE;
}

// Fails, leaving the memory with the caller, unless the clipboard is open.
HLOCAL SetClipboardData(UINT format, HLOCAL memory)
{
    if (!clipboard().open || !isKnownFormat(format) || memory == nullptr)
        return nullptr;
    LocalMemory& given = clipboard().given[format];
    if (memory != given.get())
        given.reset(memory);
    offerGivenData();
    return memory;
}

HLOCAL GetClipboardData(UINT format)
{
    if (!clipboard().open)
        return nullptr;
    LocalMemory data = offeredData(format);
    if (!data)
        return nullptr;
    clipboard().copies.push_back(std::move(data));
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
