#pragma once
// Inside the platform: what a window handle stands for, and the hooks
// through which the Qt-backed controls plug into the window core.

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi.h"
#include "platform/resources.h"
#include "platform/window.h"

class QKeyEvent;
class WindowFrame;

struct WindowClass {
    std::u16string name;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HBRUSH background = nullptr;
    bool builtIn = false;  // a control of the platform's, not a class the program registered
};

// The Qt side of a built-in control ("edit", "SysTreeView32", ...). It owns
// its widget: the core destroys the control before the window's frame.
class Control {
public:
    virtual ~Control() = default;
    // The widget that shows the control; the core places it as the client area.
    virtual QWidget* widget() = 0;
    // The control's messages; anything it does not know goes to DefWindowProcW.
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The platform window a focused inner widget stands for (a label editor
    // has a window of its own); null means the control's own window.
    virtual HWND windowForFocusWidget(QWidget*) { return nullptr; }
};

using ControlFactory = std::unique_ptr<Control> (*)(HWND window, const CREATESTRUCTW& create);

struct HWND__ {
    WindowClass* windowClass = nullptr;
    WNDPROC procedure = nullptr;
    LONG_PTR userData = 0;
    int id = 0;
    HWND parent = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect;  // in the parent's client coordinates; on the screen for top-level windows
    std::u16string text;
    SCROLLINFO scroll;
    HINSTANCE instance = nullptr;
    bool destroyed = false;
    std::vector<HWND> children;

    QRegion invalid;
    WindowFrame* frame = nullptr;        // owned by its Qt parent; deleted with the window
    QWidget* focusWidget = nullptr;      // a wrapped inner widget (label editors)
    std::unique_ptr<Control> control;

    // Dialogs.
    DLGPROC dialogProcedure = nullptr;
    bool dialogEnded = false;
    INT_PTR dialogResult = 0;
    bool captionOkButton = false;
    HWND emptyMenuBar = nullptr;  // put up while the dialog is open

    // A window of another process, found by FindWindowW.
    std::string remoteName;

    bool visible() const { return (style & WS_VISIBLE) != 0; }
    bool caption() const { return (style & WS_CAPTION) == WS_CAPTION; }  // WS_CAPTION includes WS_BORDER
    bool isTopLevel() const { return parent == nullptr; }
};

namespace platform {

// The window core.
HWND windowOfWidget(QWidget* widget);
RECT clientRectOf(HWND window);
QWidget* clientWidgetOf(HWND window);
QWidget* parentWidgetFor(HWND parent);
bool isProgramWindow(HWND window);
// A control whose procedure the program replaced (SetWindowLongW, GWL_WNDPROC).
bool isSubclassedControl(HWND window);
void placeWidget(HWND window);
// A window for an inner widget of a control (a label editor), so that focus
// and keys can name it. Destroyed with DestroyWindow.
HWND createWidgetWindow(HWND parent, const char16_t* className, QWidget* widget);
void noteQtFocus(QWidget* now);
// The live top-level windows, in the order they were made.
std::vector<HWND> topLevelWindows();

// Built-in controls.
ControlFactory controlFactoryFor(const std::u16string& className);
std::unique_ptr<Control> makeStaticControl(HWND window, const CREATESTRUCTW& create);
std::unique_ptr<Control> makeSoftKeyBar(HWND window, const CREATESTRUCTW& create);
std::unique_ptr<Control> makeButtonControl(HWND window, const CREATESTRUCTW& create);
// The common controls, one factory each (edit_control.cpp, tree_view.cpp, list_view.cpp).
std::unique_ptr<Control> makeEditControl(HWND window, const CREATESTRUCTW& create);
std::unique_ptr<Control> makeTreeViewControl(HWND window, const CREATESTRUCTW& create);
std::unique_ptr<Control> makeListViewControl(HWND window, const CREATESTRUCTW& create);
void moveMenuBarsToBottom();
void showNewestMenuBar();

// The message queue.
void postCallback(std::function<void()> callback);
void postKeyMessage(HWND window, WORD virtualKey, const QKeyEvent& event, QWidget* receiver);
// Hands the key message being dispatched back to the control's widget.
void resendCurrentKey(HWND window);
void killTimersOf(HWND window);
// The one modal loop, for dialogs and message boxes: takes and dispatches
// messages and runs Qt's events until `done` holds, which it checks after
// every message and every round of Qt events, so an answer given by a Qt
// click or key acts at once. False when the quit message came first; it is
// posted again for the outer loop.
bool runModalLoop(const std::function<bool()>& done);
// Whether the program has posted the quit message.
bool quitAskedFor();
// Wakes a loop waiting for Qt events, after a state change it checks.
void wakeWaitingLoop();
// The foreground-idle hooks, when everything queued has been handled.
void runForegroundIdleHooks();
// What a test harness runs the loop with: taking and dispatching every
// queued message (the callbacks queued among them run in order), and
// timers held so that they tick only when told.
bool queueIsEmpty();
bool dispatchQueuedMessages();  // true when it took any message
void holdTimers(bool held);
void tickTimers();
std::vector<std::pair<HWND, UINT_PTR>> runningTimers();

// The screen.
QWidget* screenWidget();
void showScreen();
int menuBarHeight();
void screenResized();
bool sendingKeyToControl();

// Painting.
void paintWindow(HWND window, QWidget* client, const QRegion& region);

}  // namespace platform
