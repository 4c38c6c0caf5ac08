// GetTextExtentPoint32W: how wide and high a run of characters is in the
// font selected into a device context. Nothing is drawn.

#include <QFontMetrics>
#include <QString>

#include "platform/painter_dc.h"

BOOL PainterDC::textExtent(LPCWSTR text, int count, SIZE* size)
{
    const QFontMetrics metrics(painter_->font());
    size->cx = metrics.horizontalAdvance(QString::fromUtf16(text, count));
    size->cy = metrics.ascent() + metrics.descent();
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size)
{
    if (dc == nullptr || text == nullptr || count < 0 || size == nullptr)
        return FALSE;
    return dc->textExtent(text, count, size);
}
