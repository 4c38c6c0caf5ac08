// The screen: one Qt window stands for the device's display. Top-level
// platform windows lie inside it; key presses anywhere in it become key
// messages; resizing it is a change of the device's settings.

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QWidget>

#include "platform/gdi_objects.h"
#include "platform/window_object.h"

namespace {

// Letters and digits map by offset, so Qt::Key_C gives 'A' + 2 = 'C'. A key with no entry gives 0;
// KeyFilter posts it all the same, together with the Qt event.
WORD virtualKeyOf(const QKeyEvent& event)
{
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<WORD>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<WORD>('0' + (key - Qt::Key_0));
    switch (key) {
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_F2: return VK_F2;
    case Qt::Key_F3: return VK_F3;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Shift: return VK_SHIFT;
    default: return 0;
    }
}

class ScreenWidget : public QWidget {
public:
    ScreenWidget()
    {
        setWindowTitle(QStringLiteral("Pagelark"));
        resize(480, 640);
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        setPalette(palette);
        setFont(interfaceFont());
        // Taken after resize(), so the resize event that comes with the first show finds the same
        // size and is not reported as a settings change.
        handledSize_ = size();
    }

    void handleResize()
    {
        if (size() == handledSize_)
            return;
        // Stored before the call, so a nested resize event of the same size returns at once
        // instead of notifying the windows again.
        handledSize_ = size();
        platform::screenResized();
    }

protected:
    void resizeEvent(QResizeEvent*) override { handleResize(); }

    void closeEvent(QCloseEvent* event) override
    {
        // The screen itself stays open. Each program window gets a posted WM_CLOSE and decides for
        // itself; posting also keeps its handler from running inside this loop.
        event->ignore();
        for (HWND window : platform::topLevelWindows()) {
            if (platform::isProgramWindow(window))
                PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }

private:
    QSize handledSize_;
};

// Posts every key press in the screen for the focus window, so the
// program's loop and its accelerators see it first.
class KeyFilter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Keys the platform is itself sending to a control pass through; otherwise they would be
        // caught here and posted again.
        if (event->type() != QEvent::KeyPress || platform::sendingKeyToControl())
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Qt also offers key events to objects that are not widgets, where the cast gives null,
        // and to widgets of other Qt windows; both go on untouched.
        if (widget == nullptr || widget->window() != platform::screenWidget())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The window that owns the widget comes first, then the focus window. With neither, Qt
        // handles the key as usual.
        HWND target = platform::windowOfWidget(widget);
        if (target == nullptr)
            target = GetFocus();
        if (target == nullptr)
            return false;
        platform::postKeyMessage(target, virtualKeyOf(*key), *key, widget);
        // True ends Qt's own delivery, so the key is not handled twice.
        return true;
    }
};

ScreenWidget* screen()
{
    // Built once, on the first call, which must come after the QApplication exists: the widget,
    // the filter and the connection all need it.
    static ScreenWidget* instance = [] {
        auto* widget = new ScreenWidget;
        auto* filter = new KeyFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
        QObject::connect(qApp, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
            if (now != nullptr)
                platform::noteQtFocus(now);
        });
        return widget;
    }();
    return instance;
}

}  // namespace

namespace platform {

QWidget* screenWidget()
{
    return screen();
}

void showScreen()
{
    ScreenWidget* widget = screen();
    if (widget->isVisible())
        return;
    widget->show();
    widget->activateWindow();
    QApplication::setActiveWindow(widget);
}

int menuBarHeight()
{
    // Follows the current width: 479 gives 26, 480 gives 52. At the initial 480 by 640, a bar
    // leaves a work area 588 high.
    return screen()->width() < 480 ? 26 : 52;
}

}  // namespace platform
