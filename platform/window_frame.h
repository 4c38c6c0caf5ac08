#pragma once
// Inside the platform: the widget that shows a window — its one-pixel
// border, its scroll bar, a dialog's caption, and the client area.

#include <QPointer>
#include <QWidget>

#include "platform/window_object.h"

class QLabel;
class QPushButton;
class QScrollBar;

// The client area of a program window: paint and stylus events become
// messages.
class ClientWidget : public QWidget {
public:
    ClientWidget(HWND window, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void sendStylus(UINT message, QMouseEvent* event);
    HWND window_;
    int wheelTurned_ = 0;  // less than a notch, in WHEEL_DELTA units, not yet sent
};

class WindowFrame : public QWidget {
public:
    WindowFrame(HWND window, QWidget* parent);

    QWidget* client() const { return client_; }
    QScrollBar* scrollBar() const { return scrollBar_; }
    void setClient(QWidget* client);
    void showCaptionOk(bool show);
    void layoutParts();
    void syncScrollBar();
    static int captionHeight();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onScrollAction(int action);
    void onSliderReleased();

    HWND window_;
    QWidget* client_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    QLabel* caption_ = nullptr;
    QPushButton* captionOk_ = nullptr;
    bool captionOkShown_ = false;
};
