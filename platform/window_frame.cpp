/*
 * Turns Qt's paint, mouse, wheel and scroll bar events into window messages, and arranges the
 * widgets that make up a window. A WindowFrame is the outer widget, with border, caption and
 * scroll bar; inside it sits the client, either a control's own widget or a ClientWidget. Sizes
 * come from the window's rectangle and style through clientRectOf, and layoutParts has to run
 * again when these or the caption's button change. Scrolling goes round through the program: the
 * bar reports an action, the window's procedure sets the position, and the bar takes that position
 * over.
 */
#include "platform/window_frame.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

#include "platform/gdi.h"

ClientWidget::ClientWidget(HWND window, QWidget* parent) : QWidget(parent), window_(window)
{
    // The program paints every pixel it is asked for; this lets
    // ScrollWindowEx move pixels instead of repainting the whole area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A tap does not move Qt's focus by itself; SetFocus can still give it to this widget, as
    // QWidget::setFocus disregards the policy.
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
}

void ClientWidget::paintEvent(QPaintEvent* event)
{
    platform::paintWindow(window_, this, event->region());
}

// With a capture set, the message goes to the capturing window and the point is converted to that
// window's client area. It can then lie outside and be negative; the 16-bit casts keep the sign,
// so x = -5 travels as 0xFFFB. wParam tells whether the button is down: 0 on release, otherwise 1.
void ClientWidget::sendStylus(UINT message, QMouseEvent* event)
{
    HWND target = GetCapture() ? GetCapture() : window_;
    QPoint point = event->position().toPoint();
    if (target != window_) {
        if (QWidget* other = platform::clientWidgetOf(target))
            point = other->mapFromGlobal(mapToGlobal(point));
    }
    const LPARAM position = MAKELPARAM(static_cast<WORD>(static_cast<std::int16_t>(point.x())),
                                       static_cast<WORD>(static_cast<std::int16_t>(point.y())));
    SendMessageW(target, message, message == WM_LBUTTONUP ? 0 : 1, position);
}

// Qt's default double-click handler calls this one, so the second tap arrives here too, told apart
// by the event's type.
void ClientWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Only classes that ask for double taps get them; to the others the
    // second tap is a tap like the first.
    const bool doubleTaps = (window_->windowClass->style & CS_DBLCLKS) != 0;
    sendStylus(event->type() == QEvent::MouseButtonDblClick && doubleTaps ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, event);
}

void ClientWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        sendStylus(WM_MOUSEMOVE, event);
}

void ClientWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        sendStylus(WM_LBUTTONUP, event);
}

// Fine-grained wheels and touchpads report parts of a notch; the program
// hears of whole notches only. A turn the other way starts over.
void ClientWidget::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const int turned = event->angleDelta().y();
    if ((turned > 0 && wheelTurned_ < 0) || (turned < 0 && wheelTurned_ > 0))
        wheelTurned_ = 0;
    wheelTurned_ += turned;
    // Division truncates towards zero and the rest is kept for the next event: two turns of 80
    // give nothing and then one notch, with 40 left over; two of -80 do the same with the signs
    // reversed.
    const int notches = wheelTurned_ / WHEEL_DELTA;
    if (notches == 0)
        return;
    wheelTurned_ -= notches * WHEEL_DELTA;
    // Unlike the button messages, WM_MOUSEWHEEL carries a position on the screen, not in the
    // client area.
    const QPoint point = platform::screenWidget()->mapFromGlobal(event->globalPosition().toPoint());
    // The distance has to fit a signed 16-bit word; 274 notches would be 32880 and are cut to
    // 32767.
    const auto delta = static_cast<std::int16_t>(std::clamp(notches * WHEEL_DELTA, -32768, 32767));
    SendMessageW(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)),
                 MAKELPARAM(static_cast<WORD>(static_cast<std::int16_t>(point.x())),
                            static_cast<WORD>(static_cast<std::int16_t>(point.y()))));
}

WindowFrame::WindowFrame(HWND window, QWidget* parent) : QWidget(parent), window_(window)
{
    setProperty("pagelarkWindow", QVariant::fromValue(static_cast<void*>(window)));
    setAutoFillBackground(false);
    if (window->caption()) {
        caption_ = new QLabel(QString::fromStdU16String(window->text), this);
        caption_->setStyleSheet("QLabel { background: #1c4f9c; color: white; font-weight: bold; padding-left: 6px; }");
        captionOk_ = new QPushButton(QStringLiteral("ok"), this);
        captionOk_->setFocusPolicy(Qt::NoFocus);
        captionOk_->setStyleSheet("QPushButton { background: #1c4f9c; color: white; font-weight: bold;"
                                  " border: 1px solid white; }");
        captionOk_->hide();
        // Posted, not sent: the handler may destroy the window, and with it this button, which
        // must not happen while the button is still reporting its click.
        QObject::connect(captionOk_, &QPushButton::clicked, [window] { PostMessageW(window, WM_COMMAND, 1, 0); });
    }
    const bool ownScrollBar = (window->style & WS_VSCROLL) && !window->windowClass->builtIn;
    if (ownScrollBar) {
        scrollBar_ = new QScrollBar(Qt::Vertical, this);
        scrollBar_->setFocusPolicy(Qt::NoFocus);
        scrollBar_->setRange(0, 0);
        QObject::connect(scrollBar_, &QScrollBar::actionTriggered, [this](int action) { onScrollAction(action); });
        QObject::connect(scrollBar_, &QScrollBar::sliderReleased, [this] { onSliderReleased(); });
    }
}

int WindowFrame::captionHeight()
{
    return 26;
}

// Call once the frame is built, with a widget that is not null; the frame then owns it. Qt hides a
// widget when it changes its parent, hence the show.
void WindowFrame::setClient(QWidget* client)
{
    client_ = client;
    client_->setParent(this);
    client_->setProperty("pagelarkWindow", QVariant::fromValue(static_cast<void*>(window_)));
    client_->show();
    layoutParts();
}

void WindowFrame::showCaptionOk(bool show)
{
    captionOkShown_ = show && captionOk_ != nullptr;
    if (captionOk_)
        captionOk_->setVisible(show);
    layoutParts();
}

// In a bordered frame 240 wide with the button shown, the caption starts at 1 and is 194 wide (240
// - 2 - 44), and the button follows at 195. The client lies below the caption, and the scroll bar
// fills the width that clientRectOf left free.
void WindowFrame::layoutParts()
{
    const RECT client = platform::clientRectOf(window_);
    const int border = (window_->style & WS_BORDER) ? 1 : 0;
    const int top = border + (caption_ ? captionHeight() : 0);
    if (caption_) {
        const int okWidth = captionOkShown_ ? 44 : 0;
        caption_->setGeometry(border, border, width() - 2 * border - okWidth, captionHeight());
        captionOk_->setGeometry(width() - border - okWidth, border, okWidth, captionHeight());
    }
    if (client_)
        client_->setGeometry(border, top, client.right, client.bottom);
    if (scrollBar_)
        scrollBar_->setGeometry(border + client.right, top, width() - 2 * border - client.right, client.bottom);
}

void WindowFrame::syncScrollBar()
{
    if (!scrollBar_)
        return;
    const SCROLLINFO& info = window_->scroll;
    // Keeps the bar from signalling changes that come from the program itself.
    const QSignalBlocker blocker(scrollBar_);
    scrollBar_->setRange(info.nMin, std::max(info.nMin, info.nMax));
    scrollBar_->setPageStep(std::max(1, static_cast<int>(platform::clientRectOf(window_).bottom)));
    scrollBar_->setSingleStep(10);
    scrollBar_->setValue(info.nPos);
    scrollBar_->setEnabled(info.nMax > info.nMin);
}

void WindowFrame::onScrollAction(int action)
{
    WORD code = SB_ENDSCROLL;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: return;
    }
    // Stored before the message goes out, because the message holds only 16 bits of the position:
    // 70000 would arrive as 4464. Qt reports the action before it adopts the slider's position as
    // the value, so the reset below still takes effect.
    window_->scroll.nTrackPos = scrollBar_->sliderPosition();
    SendMessageW(window_, WM_VSCROLL, MAKEWPARAM(code, static_cast<WORD>(window_->scroll.nTrackPos)), 0);
    // The window's own handling decides the position, not the slider.
    scrollBar_->setSliderPosition(window_->scroll.nPos);
}

// Ends a drag with the position the program settled on while tracking, followed by the end of
// scrolling.
void WindowFrame::onSliderReleased()
{
    SendMessageW(window_, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(window_->scroll.nPos)), 0);
    SendMessageW(window_, WM_VSCROLL, SB_ENDSCROLL, 0);
}

void WindowFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (window_->style & WS_BORDER) {
        painter.setPen(Qt::black);
        // The pen reaches one pixel beyond the given width and height, so 1 is taken off to keep
        // the right and bottom lines inside the frame.
        painter.drawRect(0, 0, width() - 1, height() - 1);
    }
    if (scrollBar_ == nullptr && client_ == nullptr)
        painter.fillRect(rect().adjusted(1, 1, -1, -1), Qt::white);
}
