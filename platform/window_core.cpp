// Window classes and windows: creation and destruction, procedures (the
// default one included) and window data, visibility, geometry, text, focus
// and capture.

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <list>
#include <map>

#include "platform/gdi.h"
#include "platform/single_instance.h"
#include "platform/window_frame.h"
#include "platform/idle_work.h"
#include "platform/process_end.h"
#include "platform/window_object.h"
#include "platform/wstring.h"

namespace {

// State shared by the whole window layer and reached through core(). Both containers hold their
// objects by pointer, so a handle or class pointer stays valid while the containers grow.
struct WindowCore {
    // Keyed by the ASCII-lowered name, so a look-up ignores the case of ASCII letters; the class
    // itself keeps the name as it was given.
    std::map<std::u16string, std::unique_ptr<WindowClass>> classes;
    std::list<std::unique_ptr<HWND__>> windows;  // destroyed windows stay, marked, so stale handles stay safe
    HWND focus = nullptr;
    HWND capture = nullptr;
};

WindowCore& core()
{
    static WindowCore instance;
    return instance;
}

// Program classes are found first. A name that is not registered but has a control factory gets
// its class made here at first use and kept, so later look-ups find the same one. Returns null for
// a name that is neither.
WindowClass* findClass(LPCWSTR name)
{
    auto& classes = core().classes;
    const auto found = classes.find(asciiLowered(name));
    if (found != classes.end())
        return found->second.get();
    if (platform::controlFactoryFor(asciiLowered(name)) == nullptr)
        return nullptr;
    auto builtIn = std::make_unique<WindowClass>();
    builtIn->name = name;
    builtIn->builtIn = true;
    // Only a starting value: buildFrame puts controlWindowProc in its place once the window's
    // control exists.
    builtIn->procedure = DefWindowProcW;
    return classes.emplace(asciiLowered(name), std::move(builtIn)).first->second.get();
}

// The base procedure of built-in controls. A subclassing procedure runs before it and may keep a
// message; what it passes on through CallWindowProcW ends here. Key presses go back through
// resendCurrentKey instead of the control's handleMessage.
LRESULT controlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN && window->control) {
        platform::resendCurrentKey(window);
        return 0;
    }
    if (window->control)
        return window->control->handleMessage(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

// The test that the public functions make before they touch a window. A destroyed window can still
// be asked, because its object stays in the list; a window with a remoteName has no state here to
// work on and is refused too.
bool live(HWND window)
{
    return window != nullptr && !window->destroyed && window->remoteName.empty();
}

int clampedSize(int size)
{
    return std::max(0, size);
}

// CW_USEDEFAULT counts in x and in width only, and each speaks for its pair: with x =
// CW_USEDEFAULT, y = 50 and size 200 by 100 the result is {0, 0, 200, 100}, the 50 being ignored.
RECT defaultTopLevelRect(int x, int y, int width, int height)
{
    const QSize screen = platform::screenWidget()->size();
    if (x == CW_USEDEFAULT)
        x = 0, y = 0;
    if (width == CW_USEDEFAULT)
        width = screen.width(), height = screen.height();
    return {x, y, x + clampedSize(width), y + clampedSize(height)};
}

// WM_SIZE carries the client size, not the window's: the width in the low word of lParam, the
// height in the high word, so each is cut to 16 bits.
void sendSize(HWND window)
{
    const RECT client = platform::clientRectOf(window);
    SendMessageW(window, WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
}

// Needs the window's class, parent, style, text and rectangle to be set already, since the frame
// reads them. For a built-in class the factory makes the control and the procedure is switched
// here, before WM_CREATE is sent, so that the control's procedure receives that message.
void buildFrame(HWND window, const CREATESTRUCTW& create)
{
    window->frame = new WindowFrame(window, platform::parentWidgetFor(window->parent));
    if (window->windowClass->builtIn) {
        if (ControlFactory factory = platform::controlFactoryFor(asciiLowered(window->windowClass->name))) {
            window->control = factory(window, create);
            window->procedure = controlWindowProc;
        }
    }
    // The client must be in place before placeWidget, which lays it out. A window without a
    // control gets a ClientWidget, which turns Qt's events into messages.
    window->frame->setClient(window->control ? window->control->widget() : new ClientWidget(window, window->frame));
    platform::placeWidget(window);
}

}  // namespace

namespace platform {

// Climbs from the widget to the nearest ancestor that carries a window handle, so a widget deep
// inside a control still leads to its window. Returns null if none does, or for a null widget.
HWND windowOfWidget(QWidget* widget)
{
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const QVariant property = w->property("pagelarkWindow");
        if (property.isValid()) {
            HWND window = static_cast<HWND>(property.value<void*>());
            // A control may hold windows of its own, such as an inner edit field; it is asked
            // about the widget the search began with, not the one that carried the handle.
            if (window->control) {
                if (HWND inner = window->control->windowForFocusWidget(widget))
                    return inner;
            }
            return window;
        }
    }
    return nullptr;
}

// The client area in its own coordinates, so left and top are 0. A border takes one pixel on each
// side: a window of 240 by 320 with border and caption, but no scroll bar, has a client of 238 by
// 292 (320 - 2 - 26). The scroll bar's width comes off for program classes only.
RECT clientRectOf(HWND window)
{
    const int border = (window->style & WS_BORDER) ? 2 : 0;
    const int caption = window->caption() ? WindowFrame::captionHeight() : 0;
    int width = window->rect.right - window->rect.left - border;
    if ((window->style & WS_VSCROLL) && window->windowClass && !window->windowClass->builtIn)
        width -= QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int height = window->rect.bottom - window->rect.top - border - caption;
    return {0, 0, clampedSize(width), clampedSize(height)};
}

QWidget* clientWidgetOf(HWND window)
{
    if (!live(window))
        return nullptr;
    // Windows made by createWidgetWindow have no frame; the widget they were made for stands in
    // for the client.
    if (window->focusWidget)
        return window->focusWidget;
    return window->frame ? window->frame->client() : nullptr;
}

QWidget* parentWidgetFor(HWND parent)
{
    if (parent == nullptr)
        return screenWidget();
    return clientWidgetOf(parent);
}

// buildFrame leaves controlWindowProc in place, so any other procedure on a control was put there
// through SetWindowLongW.
bool isSubclassedControl(HWND window)
{
    return live(window) && window->control && window->procedure != controlWindowProc;
}

bool isProgramWindow(HWND window)
{
    return live(window) && window->windowClass && !window->windowClass->builtIn && window->focusWidget == nullptr;
}

// Carries the window's rectangle and style over to its Qt widgets; call it after changing either.
// The geometry is set before layoutParts, which reads the frame's new width. Does nothing for a
// window without a frame.
void placeWidget(HWND window)
{
    WindowFrame* frame = window->frame;
    if (frame == nullptr)
        return;
    const RECT& r = window->rect;
    frame->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    frame->layoutParts();
    frame->setVisible(window->visible());
    if (window->isTopLevel() && window->visible())
        frame->raise();
}

// Gives an existing widget a handle, so that it can take part in focus and messages as a child
// window. No frame is built and no WM_CREATE is sent. The parent must not be null; destroying it
// destroys this window as well.
HWND createWidgetWindow(HWND parent, const char16_t* className, QWidget* widget)
{
    auto window = std::make_unique<HWND__>();
    window->windowClass = findClass(className);
    window->procedure = DefWindowProcW;
    window->parent = parent;
    window->style = WS_CHILD | WS_VISIBLE;
    window->focusWidget = widget;
    widget->setProperty("pagelarkWindow", QVariant::fromValue(static_cast<void*>(window.get())));
    // Taken before the move, which leaves the unique_ptr empty.
    HWND handle = window.get();
    core().windows.push_back(std::move(window));
    parent->children.push_back(handle);
    return handle;
}

// Brings the focus here in line with Qt's. SetFocus stores the new window before it moves Qt's
// focus, so a call that results from it finds the two equal and sends no second pair of messages.
// Moves between widgets of one window also end at that test.
void noteQtFocus(QWidget* now)
{
    HWND window = windowOfWidget(now);
    if (window == nullptr || window == core().focus)
        return;
    HWND old = core().focus;
    core().focus = window;
    if (live(old))
        SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

}  // namespace platform

// Returns 0 if the name is taken in any mix of ASCII case, which includes a built-in class that
// findClass has already made.
ATOM RegisterClassW(const WNDCLASSW* windowClass)
{
    const std::u16string name = asciiLowered(windowClass->lpszClassName);
    auto& classes = core().classes;
    if (classes.count(name) != 0)
        return 0;
    auto registered = std::make_unique<WindowClass>();
    registered->name = windowClass->lpszClassName;
    registered->style = windowClass->style;
    registered->procedure = windowClass->lpfnWndProc;
    registered->instance = windowClass->hInstance;
    registered->icon = windowClass->hIcon;
    registered->background = windowClass->hbrBackground;
    classes.emplace(name, std::move(registered));
    // No class is ever removed, so the growing count gives each registration its own number: the
    // third class in the map gets 0xC003.
    return static_cast<ATOM>(0xC000 + classes.size());
}

// Works in a fixed order: the handle is listed and linked to its parent, the frame is built, then
// WM_CREATE and WM_SIZE are sent. The procedure can thus use the handle, and create children in
// it, while it handles WM_CREATE. Returns null for an unknown class or a parent that is not live.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* param)
{
    WindowClass* windowClass = findClass(className);
    if (windowClass == nullptr || (parent != nullptr && !live(parent)))
        return nullptr;
    auto window = std::make_unique<HWND__>();
    window->windowClass = windowClass;
    window->procedure = windowClass->procedure;
    window->parent = parent;
    window->style = style;
    window->exStyle = exStyle;
    window->instance = instance;
    // The menu argument doubles as the child's id; a top-level window has id 0.
    window->id = parent ? static_cast<int>(reinterpret_cast<UINT_PTR>(menuOrId)) : 0;
    window->text = title ? title : u"";
    window->rect = parent ? RECT{x, y, x + clampedSize(width), y + clampedSize(height)}
                          : defaultTopLevelRect(x, y, width, height);
    HWND handle = window.get();
    core().windows.push_back(std::move(window));
    if (parent)
        parent->children.push_back(handle);

    // Lives on this stack frame, so the pointer handed over with WM_CREATE holds only until the
    // call returns. Position and size come from the window's rectangle, with defaults filled in
    // and negative sizes raised to 0.
    CREATESTRUCTW create;
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menuOrId;
    create.hwndParent = parent;
    create.x = handle->rect.left;
    create.y = handle->rect.top;
    create.cx = handle->rect.right - handle->rect.left;
    create.cy = handle->rect.bottom - handle->rect.top;
    create.style = static_cast<LONG>(style);
    create.lpszName = title;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    buildFrame(handle, create);

    // A procedure refuses the window by answering -1; it then still gets WM_DESTROY, through
    // DestroyWindow.
    if (SendMessageW(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    sendSize(handle);
    if (handle->isTopLevel()) {
        platform::listenAsInstance(handle);
        if (handle->visible())
            platform::showScreen();
    }
    return handle;
}

// WM_DESTROY goes out first, while the window and its children still work; the children follow,
// each by the same steps. The window's object is not freed, only marked, so an old handle is
// recognised and refused afterwards.
BOOL DestroyWindow(HWND window)
{
    if (!live(window))
        return FALSE;
    SendMessageW(window, WM_DESTROY, 0, 0);
    // Walks a copy, because each child takes itself out of its parent's list as it goes.
    for (HWND child : std::vector<HWND>(window->children))
        DestroyWindow(child);
    platform::killTimersOf(window);
    platform::dropIdleWorkOf(window);
    platform::stopListeningAsInstance(window);
    if (core().focus == window)
        core().focus = nullptr;
    if (core().capture == window)
        core().capture = nullptr;
    // Marked before the widgets go, so that functions called during their teardown find the window
    // no longer live.
    window->destroyed = true;
    if (window->parent) {
        auto& siblings = window->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
    // In this mode the widgets are kept. Hiding the frame of a top-level window is enough to take
    // its children off the screen.
    if (platform::windowsAreLeftToProcessEnd()) {
        if (!window->parent)
            window->frame->hide();
        return TRUE;
    }
    // The control goes before the frame: setClient made its widget a child of the frame, and Qt
    // deletes children with their parent.
    window->control.reset();
    delete window->frame;
    window->frame = nullptr;
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    return live(window) ? TRUE : FALSE;
}

// What a window does with a message its procedure leaves: a close destroys
// it, a paint validates, the text messages read and write its text.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_SETTEXT:
        window->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
        return TRUE;
    // wParam counts the terminating zero. With the text "Hello" and wParam 4, three characters and
    // the zero are written and 3 is returned. A count of 0 must leave early, since wParam - 1
    // would wrap to a huge number.
    case WM_GETTEXT: {
        if (wParam == 0)
            return 0;
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        const std::size_t count = std::min<std::size_t>(window->text.size(), wParam - 1);
        std::copy_n(window->text.begin(), count, buffer);
        buffer[count] = 0;
        return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(window->text.size());
    default:
        return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(window, message, wParam, lParam) : 0;
}

// Returns the former value, which for GWL_WNDPROC is what a subclassing procedure hands to
// CallWindowProcW. A 0 may be a former value as well as a window that is not live or an unknown
// index.
LONG_PTR SetWindowLongW(HWND window, int index, LONG_PTR value)
{
    if (!live(window))
        return 0;
    LONG_PTR old = 0;
    switch (index) {
    case GWL_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(window->procedure);
        window->procedure = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_USERDATA:
        old = window->userData;
        window->userData = value;
        break;
    case GWL_ID:
        old = window->id;
        window->id = static_cast<int>(value);
        break;
    case GWL_STYLE:
        old = static_cast<LONG_PTR>(window->style);
        window->style = static_cast<DWORD>(value);
        // Visibility, border and client size depend on the style, so the widgets have to follow.
        platform::placeWidget(window);
        break;
    default:
        break;
    }
    return old;
}

LONG_PTR GetWindowLongW(HWND window, int index)
{
    if (!live(window))
        return 0;
    switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(window->procedure);
    case GWL_USERDATA: return window->userData;
    case GWL_ID: return window->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(window->style);
    default: return 0;
    }
}

// Every command but SW_HIDE shows the window. The result tells whether it was visible before, not
// whether the call worked.
BOOL ShowWindow(HWND window, int command)
{
    if (!live(window))
        return FALSE;
    const bool wasVisible = window->visible();
    if (command == SW_HIDE)
        window->style &= ~WS_VISIBLE;
    else
        window->style |= WS_VISIBLE;
    platform::placeWidget(window);
    if (window->isTopLevel() && window->visible())
        platform::showScreen();
    return wasVisible ? TRUE : FALSE;
}

// A window counts as visible only if its whole chain of parents is; one hidden ancestor makes the
// answer FALSE.
BOOL IsWindowVisible(HWND window)
{
    for (HWND w = window; w != nullptr; w = w->parent) {
        if (!live(w) || !w->visible())
            return FALSE;
    }
    return TRUE;
}

BOOL UpdateWindow(HWND window)
{
    if (!live(window) || window->frame == nullptr)
        return FALSE;
    if (window->frame->isVisible())
        window->frame->repaint();
    return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    if (!live(window))
        return FALSE;
    const bool wasDisabled = (window->style & WS_DISABLED) != 0;
    if (enable)
        window->style &= ~WS_DISABLED;
    else
        window->style |= WS_DISABLED;
    if (window->frame)
        window->frame->setEnabled(enable != FALSE);
    return wasDisabled ? TRUE : FALSE;
}

// The order argument is ignored, and of the flags only SWP_NOMOVE and SWP_NOSIZE have an effect. A
// move shifts all four edges: {10, 10, 110, 60} moved to (20, 30) becomes {20, 30, 120, 80}, and
// the size is then applied from the new corner.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags)
{
    if (!live(window))
        return FALSE;
    RECT r = window->rect;
    if (!(flags & SWP_NOMOVE)) {
        r.right += x - r.left;
        r.bottom += y - r.top;
        r.left = x;
        r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + clampedSize(width);
        r.bottom = r.top + clampedSize(height);
    }
    const bool resized = (r.right - r.left) != (window->rect.right - window->rect.left) ||
                         (r.bottom - r.top) != (window->rect.bottom - window->rect.top);
    // Stored before WM_SIZE is sent, so a handler that asks for the client area gets the new one.
    // A pure move sends no WM_SIZE.
    window->rect = r;
    if (resized)
        sendSize(window);
    platform::placeWidget(window);
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    const BOOL moved = SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER);
    if (moved && repaint)
        InvalidateRect(window, nullptr, TRUE);
    return moved;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    if (!live(window))
        return FALSE;
    *rect = platform::clientRectOf(window);
    return TRUE;
}

// A child's rectangle is relative to its parent's client area, so each ancestor adds its corner,
// border and caption. A child at (5, 10) in a bordered, captioned window at (0, 0) comes out at
// (6, 37): 5 + 1 and 10 + 1 + 26.
BOOL GetWindowRect(HWND window, RECT* rect)
{
    if (!live(window))
        return FALSE;
    RECT r = window->rect;
    for (HWND p = window->parent; p != nullptr; p = p->parent) {
        const int border = (p->style & WS_BORDER) ? 1 : 0;
        const int caption = p->caption() ? WindowFrame::captionHeight() : 0;
        const int dx = p->rect.left + border;
        const int dy = p->rect.top + border + caption;
        r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    }
    *rect = r;
    return TRUE;
}

HWND GetParent(HWND window)
{
    return live(window) ? window->parent : nullptr;
}

// Looks at direct children only; where ids repeat, the child created first wins.
HWND GetDlgItem(HWND dialog, int id)
{
    if (!live(dialog))
        return nullptr;
    for (HWND child : dialog->children) {
        if (child->id == id)
            return child;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND window)
{
    return live(window) ? window->id : 0;
}

// Sent as a message rather than stored directly, so that controls and subclassing procedures take
// part; the two text readers below do the same.
BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    if (!live(window))
        return FALSE;
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int maxCount)
{
    if (!live(window) || maxCount <= 0)
        return 0;
    return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND window)
{
    if (!live(window))
        return 0;
    return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

// Returns the window that had the focus. A window that is not live changes nothing and gives null;
// a null window takes the focus away and sends WM_KILLFOCUS alone.
HWND SetFocus(HWND window)
{
    HWND old = core().focus;
    if (window != nullptr && !live(window))
        return nullptr;
    if (window == old)
        return old;
    core().focus = window;
    if (live(old))
        SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (window == nullptr)
        return old;
    SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    // Qt's focus follows last. If the window's widget is not visible, the widget that had Qt's
    // focus gives it up, so that it does not go on receiving keys meant for another window.
    if (QWidget* widget = platform::clientWidgetOf(window)) {
        if (widget->isVisible()) {
            widget->setFocus(Qt::OtherFocusReason);
        } else if (QWidget* qtFocus = QApplication::focusWidget()) {
            qtFocus->clearFocus();
        }
    }
    return old;
}

HWND GetFocus()
{
    return live(core().focus) ? core().focus : nullptr;
}

// While a window holds the capture, ClientWidget sends it the button and move messages that arrive
// at other client widgets. A null or dead window ends the capture.
HWND SetCapture(HWND window)
{
    HWND old = core().capture;
    core().capture = live(window) ? window : nullptr;
    return old;
}

BOOL ReleaseCapture()
{
    core().capture = nullptr;
    return TRUE;
}

HWND GetCapture()
{
    return live(core().capture) ? core().capture : nullptr;
}

namespace platform {

// In order of creation. The list also holds destroyed windows, hence the test.
std::vector<HWND> topLevelWindows()
{
    std::vector<HWND> found;
    for (auto& window : core().windows) {
        if (live(window.get()) && window->isTopLevel())
            found.push_back(window.get());
    }
    return found;
}

}  // namespace platform
