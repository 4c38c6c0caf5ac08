// The screen under test: its size, a picture of it, and the user's keys,
// typing and stylus.

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QWidget>

#include <cstdint>

#include "platform/testing.h"
#include "platform/window_object.h"

namespace {

// The widget that takes the user's keys: the focus widget if it lies on the
// screen, or else the screen itself.
QWidget* keyReceiver()
{
    QWidget* screen = platform::screenWidget();
    QWidget* receiver = QApplication::focusWidget();
    return receiver != nullptr && receiver->window() == screen ? receiver : screen;
}

}  // namespace

namespace platform::testing {

// A hidden widget hears of its new size only when shown: the resize event
// is sent here as the window system would send it.
void setScreenSize(int width, int height)
{
    QWidget* screen = platform::screenWidget();
    const QSize old = screen->size();
    screen->resize(width, height);
    QResizeEvent resized(screen->size(), old);
    QApplication::sendEvent(screen, &resized);
}

int screenWidth()
{
    return platform::screenWidget()->width();
}

int screenHeight()
{
    return platform::screenWidget()->height();
}

bool saveScreenshot(const std::string& path)
{
    runUntilIdle();
    return platform::screenWidget()->grab().save(QString::fromStdString(path));
}

void pressKey(WORD virtualKey, bool control, bool shift)
{
    int key = 0;
    QString text;
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        key = Qt::Key_A + (virtualKey - 'A');
        text = control ? QString(QChar(virtualKey - 'A' + 1)) : QString(QChar(virtualKey + 32));
    } else {
        switch (virtualKey) {
        case VK_UP: key = Qt::Key_Up; break;
        case VK_DOWN: key = Qt::Key_Down; break;
        case VK_LEFT: key = Qt::Key_Left; break;
        case VK_RIGHT: key = Qt::Key_Right; break;
        case VK_HOME: key = Qt::Key_Home; break;
        case VK_END: key = Qt::Key_End; break;
        case VK_PRIOR: key = Qt::Key_PageUp; break;
        case VK_NEXT: key = Qt::Key_PageDown; break;
        case VK_RETURN: key = Qt::Key_Return, text = QStringLiteral("\r"); break;
        case VK_ESCAPE: key = Qt::Key_Escape, text = QString(QChar(27)); break;
        case VK_F2: key = Qt::Key_F2; break;
        case VK_F3: key = Qt::Key_F3; break;
        case VK_DELETE: key = Qt::Key_Delete; break;
        case VK_BACK: key = Qt::Key_Backspace, text = QString(QChar(8)); break;
        default: return;
        }
    }
    Qt::KeyboardModifiers modifiers = control ? Qt::ControlModifier : Qt::NoModifier;
    if (shift)
        modifiers |= Qt::ShiftModifier;
    QWidget* receiver = keyReceiver();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(receiver, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(receiver, &release);
}

void typeText(const std::u16string& text)
{
    QWidget* receiver = keyReceiver();
    for (char16_t c : text) {
        const QString character(QChar(static_cast<ushort>(c == u'\n' ? u'\r' : c)));
        const int key = c == u'\n' || c == u'\r' ? Qt::Key_Return : 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, character);
        QApplication::sendEvent(receiver, &press);
    }
}

void stylus(HWND window, UINT message, int x, int y)
{
    const LPARAM position = MAKELPARAM(static_cast<WORD>(static_cast<std::int16_t>(x)),
                                       static_cast<WORD>(static_cast<std::int16_t>(y)));
    SendMessageW(window, message, message == WM_LBUTTONUP ? 0 : 1, position);
}

}  // namespace platform::testing
