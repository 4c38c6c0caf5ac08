// Finding and loading resources: a module's tables are used where they lie,
// its pictures are decoded from their PNG bytes when they are loaded.

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/gdi_objects.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "platform/window_object.h"
#include "platform/wstring.h"

namespace {

constexpr int kAltKey = 0x12;  // VK_MENU

char16_t foldedAscii(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Resource names given as texts compare without regard to ASCII case.
bool sameName(std::u16string_view a, std::u16string_view b)
{
    return std::ranges::equal(a, b, [](char16_t x, char16_t y) { return foldedAscii(x) == foldedAscii(y); });
}

bool matches(const ResourceName& name, LPCWSTR wanted)
{
    if (IS_INTRESOURCE(wanted))
        return name.text == nullptr && name.id == reinterpret_cast<UINT_PTR>(wanted);
    return name.text != nullptr && sameName(name.text, wanted);
}

const ResourceEntry* findEntry(HINSTANCE instance, LPCWSTR name, LPCWSTR type)
{
    if (instance == nullptr || instance->resources == nullptr)
        return nullptr;
    const ResourceModule& module = *instance->resources;
    for (std::size_t i = 0; i < module.count; ++i) {
        const ResourceEntry& entry = module.entries[i];
        if (entry.language == LANG_KOREAN_BLOCK && matches(entry.type, type) && matches(entry.name, name))
            return &entry;
    }
    return nullptr;
}

const ResourceEntry* entryOf(HRSRC resource)
{
    return reinterpret_cast<const ResourceEntry*>(resource);
}

std::u16string_view textOf(const ResourceEntry& entry)
{
    return {static_cast<const char16_t*>(entry.data), entry.size / sizeof(char16_t)};
}

QImage decodedPicture(const ResourceEntry& entry)
{
    return QImage::fromData(static_cast<const uchar*>(entry.data), static_cast<int>(entry.size), "PNG");
}

bool isDown(int virtualKey)
{
    return GetKeyState(virtualKey) < 0;
}

bool modifiersMatch(BYTE flags)
{
    return isDown(VK_CONTROL) == ((flags & FCONTROL) != 0) && isDown(VK_SHIFT) == ((flags & FSHIFT) != 0)
           && isDown(kAltKey) == ((flags & FALT) != 0);
}

const ACCEL* acceleratorFor(const ACCEL* table, WORD virtualKey)
{
    for (const ACCEL* entry = table;; ++entry) {
        if ((entry->fVirt & FVIRTKEY) && entry->key == virtualKey && modifiersMatch(entry->fVirt))
            return entry;
        if (entry->fVirt & ACCEL_LAST)
            return nullptr;
    }
}

// The Qt key of an accelerator's virtual key: letters, digits and Delete.
int qtKeyOf(WORD virtualKey)
{
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9'))
        return virtualKey;
    return virtualKey == VK_DELETE ? Qt::Key_Delete : 0;
}

// A key that the focused text field edits with (Delete, Ctrl+A, Ctrl+Z, a
// letter) stays the field's, as a Qt shortcut gives way to such a field:
// the field is asked in the same way.
bool focusedTextFieldTakes(WORD virtualKey)
{
    QWidget* focus = QApplication::focusWidget();
    const int key = qtKeyOf(virtualKey);
    if (key == 0 || (qobject_cast<QLineEdit*>(focus) == nullptr && qobject_cast<QPlainTextEdit*>(focus) == nullptr))
        return false;
    Qt::KeyboardModifiers modifiers;
    if (isDown(VK_CONTROL))
        modifiers |= Qt::ControlModifier;
    if (isDown(VK_SHIFT))
        modifiers |= Qt::ShiftModifier;
    QKeyEvent query(QEvent::ShortcutOverride, key, modifiers);
    query.ignore();
    QApplication::sendEvent(focus, &query);
    return query.isAccepted();
}

// The picture that stands for the icon where only one is shown: the largest
// 32-bit image, whose edges are smooth, or else the largest of any depth.
const QImage& shownImage(const std::vector<QImage>& images, const IconGroupTemplate& group)
{
    const auto rank = [&](std::size_t i) { return std::pair(group.images[i].bitsPerPixel == 32, images[i].width()); };
    std::size_t shown = 0;
    for (std::size_t i = 1; i < images.size(); ++i) {
        if (rank(i) > rank(shown))
            shown = i;
    }
    return images[shown];
}

// Every image of the group must be there and decode, so that `images`
// lines up with the group's entries.
std::unique_ptr<HICON__> decodedIcon(HINSTANCE instance, const IconGroupTemplate& group)
{
    if (group.count == 0)
        return nullptr;
    auto icon = std::make_unique<HICON__>();
    for (WORD i = 0; i < group.count; ++i) {
        const ResourceEntry* entry = findEntry(instance, MAKEINTRESOURCEW(group.images[i].iconId), RT_ICON);
        QImage image = entry ? decodedPicture(*entry) : QImage();
        if (image.isNull())
            return nullptr;
        icon->images.push_back(std::move(image));
    }
    icon->image = shownImage(icon->images, group).convertToFormat(QImage::Format_ARGB32);
    return icon;
}

// Icons are shared: each is decoded once and lives as long as the process.
std::map<std::pair<HINSTANCE, const ResourceEntry*>, std::unique_ptr<HICON__>>& iconCache()
{
    static std::map<std::pair<HINSTANCE, const ResourceEntry*>, std::unique_ptr<HICON__>> cache;
    return cache;
}

}  // namespace

HRSRC FindResourceW(HINSTANCE instance, LPCWSTR name, LPCWSTR type)
{
    return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(findEntry(instance, name, type)));
}

HGLOBAL LoadResource(HINSTANCE, HRSRC resource)
{
    return resource ? entryOf(resource)->data : nullptr;
}

DWORD SizeofResource(HINSTANCE, HRSRC resource)
{
    return resource ? entryOf(resource)->size : 0;
}

// A missing string, like a found one, leaves a terminated text in the buffer.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int maxCount)
{
    if (buffer == nullptr || maxCount <= 0)
        return 0;
    const ResourceEntry* entry = id <= 0xFFFF ? findEntry(instance, MAKEINTRESOURCEW(static_cast<WORD>(id)), RT_STRING)
                                              : nullptr;
    const std::u16string_view text = entry ? textOf(*entry) : std::u16string_view();
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(maxCount - 1));
    std::copy_n(text.begin(), length, buffer);
    buffer[length] = u'\0';
    return static_cast<int>(length);
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name)
{
    const ResourceEntry* entry = findEntry(instance, name, RT_ACCELERATOR);
    return entry ? reinterpret_cast<HACCEL>(const_cast<void*>(entry->data)) : nullptr;
}

namespace {

// The window an accelerator's command goes to: the top-level window of the
// one named, so a key that reaches a pane (or a control in it) is the main
// window's, as Windows translates the keys of every window of the thread.
HWND commandTargetFor(HWND window)
{
    while (IsWindow(window) && window->parent != nullptr)
        window = window->parent;
    return window;
}

}  // namespace

int TranslateAcceleratorW(HWND window, HACCEL table, MSG* message)
{
    if (window == nullptr || table == nullptr || message == nullptr || message->message != WM_KEYDOWN)
        return 0;
    const ACCEL* entry = acceleratorFor(reinterpret_cast<const ACCEL*>(table), static_cast<WORD>(message->wParam));
    if (entry == nullptr || focusedTextFieldTakes(entry->key))
        return 0;
    SendMessageW(commandTargetFor(window), WM_COMMAND, MAKEWPARAM(entry->cmd, 1), 0);
    return 1;
}

// The caller owns the bitmap and frees it with DeleteObject.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name)
{
    const ResourceEntry* entry = findEntry(instance, name, RT_BITMAP);
    QImage image = entry ? decodedPicture(*entry) : QImage();
    if (image.isNull())
        return nullptr;
    return std::make_unique<PlatformBitmap>(std::move(image)).release();
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name)
{
    const ResourceEntry* entry = findEntry(instance, name, RT_GROUP_ICON);
    if (entry == nullptr)
        return nullptr;
    auto& cached = iconCache()[{instance, entry}];
    if (!cached)
        cached = decodedIcon(instance, *static_cast<const IconGroupTemplate*>(entry->data));
    return cached.get();
}
