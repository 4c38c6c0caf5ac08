#pragma once
// Inside the platform: a device context that paints with a QPainter, on a
// window or on an image.

#include <QPainter>

#include "platform/gdi.h"

class PainterDC : public HDC__ {
public:
    explicit PainterDC(QPainter* painter);

    HGDIOBJ selectObject(HGDIOBJ object) override;
    BOOL textMetrics(TEXTMETRICW* metrics) override;
    int drawText(LPCWSTR text, int count, RECT* rect, UINT format) override;
    BOOL textExtent(LPCWSTR text, int count, SIZE* size) override;
    BOOL rectangle(int left, int top, int right, int bottom) override;
    void fillRect(const RECT& rect, HBRUSH brush) override;

private:
    QPainter* painter_;
    HFONT font_;
    HBRUSH brush_;
    HPEN pen_;
};
