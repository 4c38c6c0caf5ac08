// The "button" class: a push button. A click, by the stylus or BM_CLICK,
// sends WM_COMMAND with BN_CLICKED and the button's id to its parent.

#include <QPushButton>

#include "platform/commctrl.h"
#include "platform/window_object.h"

namespace {

struct ButtonControl : Control {
    ButtonControl(HWND window, const CREATESTRUCTW&) : button_(QString::fromStdU16String(window->text))
    {
        QObject::connect(&button_, &QPushButton::clicked, [window] { notifyParent(window); });
    }
    QWidget* widget() override { return &button_; }
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == BM_CLICK) {
            notifyParent(window);
            return 0;
        }
        const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        if (message == WM_SETTEXT)
            button_.setText(QString::fromStdU16String(window->text));
        return result;
    }

    static void notifyParent(HWND window)
    {
        SendMessageW(window->parent, WM_COMMAND, MAKEWPARAM(window->id, BN_CLICKED), reinterpret_cast<LPARAM>(window));
    }

    QPushButton button_;
};

}  // namespace

namespace platform {

std::unique_ptr<Control> makeButtonControl(HWND window, const CREATESTRUCTW& create)
{
    return std::make_unique<ButtonControl>(window, create);
}

}  // namespace platform
