#pragma once
// Inside the platform: what the GDI handles stand for.

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPen>

#include "platform/gdi.h"

struct PlatformFont : HFONT__ {
    LOGFONTW logFont;
    QFont font;
};

struct PlatformBrush : HBRUSH__ {
    explicit PlatformBrush(QBrush b) : brush(std::move(b)) {}
    QBrush brush;
};

struct PlatformPen : HPEN__ {
    explicit PlatformPen(QPen p) : pen(std::move(p)) {}
    QPen pen;
};

struct PlatformBitmap : HBITMAP__ {
    explicit PlatformBitmap(QImage i) : image(std::move(i)) {}
    QImage image;
};

struct HICON__ {
    QImage image;  // the largest image of the icon group
    std::vector<QImage> images;
};

// The QFont a handle stands for; the default font for null or a stock font.
QFont fontOf(HGDIOBJ object);
// The face and size of the controls' text: a face with Hangul.
QFont interfaceFont();
