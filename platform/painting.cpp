// Painting: GDI objects and fonts, the painter device context, the invalid
// region, BeginPaint and EndPaint, scrolling window contents and scroll
// bars. The default window procedure is the window core's.

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <cmath>
#include <vector>

#include "platform/gdi_objects.h"
#include "platform/painter_dc.h"
#include "platform/registry.h"
#include "platform/window_frame.h"
#include "platform/window_object.h"
#include "platform/wstring.h"

namespace {

// The paint that paintWindow has under way. BeginPaint takes its painter and region from here,
// since the window procedure gets only WM_PAINT with zero parameters. A null painter means no
// paint is running.
struct PaintInProgress {
    HWND window = nullptr;
    QPainter* painter = nullptr;
    QRegion region;
};

// One record serves the whole process. Nested paints work because paintWindow saves it and puts it
// back.
PaintInProgress& activePaint()
{
    static PaintInProgress paint;
    return paint;
}

constexpr int kDefaultPixelSize = 16;
constexpr int kInterfacePixelSize = 17;
// Bounds lfHeight in both directions in qtFontOf, before any font is measured.
constexpr int kLargestPixelSize = 2000;  // the controls' text on the 480-pixel screen

// Picks the face once, at the first call, and keeps it: a preferred Korean family if installed,
// else the first family with Korean support, else Qt's own default.
QString defaultFace()
{
    static const QString face = [] {
        const QStringList families = QFontDatabase::families(QFontDatabase::Korean);
        for (const QString& preferred : {QStringLiteral("NanumGothic"), QStringLiteral("NanumBarunGothic")}) {
            if (families.contains(preferred))
                return preferred;
        }
        return families.isEmpty() ? QFont().family() : families.first();
    }();
    return face;
}

// Zero or less means "don't care" and becomes Normal. Other values go through on the same scale,
// held to the 1 to 1000 that Qt accepts: 700 stays 700, 1500 becomes 1000.
QFont::Weight qtWeight(LONG weight)
{
    if (weight <= 0)
        return QFont::Normal;
    return static_cast<QFont::Weight>(std::clamp<int>(static_cast<int>(weight), 1, 1000));
}

// Finds the pixel size whose ascent plus descent comes to cellHeight by scaling and measuring
// again, at most three times. If 20 pixels measure 23, the next try is 20 * 20 / 23, rounded to
// 17. Rounding can keep an exact match out of reach, hence the limit on attempts.
int pixelSizeForCellHeight(QFont font, int cellHeight)
{
    int pixelSize = cellHeight;
    for (int attempt = 0; attempt < 3; ++attempt) {
        font.setPixelSize(std::max(1, pixelSize));
        const QFontMetrics metrics(font);
        const int measured = metrics.ascent() + metrics.descent();
        if (measured == cellHeight || measured <= 0)
            break;
        pixelSize = std::max(1, static_cast<int>(std::lround(static_cast<double>(pixelSize) * cellHeight / measured)));
    }
    return pixelSize;
}

// A negative lfHeight is the character size and is used directly (-20 gives 20 pixels), a positive
// one is the cell height and has to be fitted, and zero takes the default. Weight and style are
// set first because the fitting measures this very font.
QFont qtFontOf(const LOGFONTW& logFont)
{
    QFont font(logFont.lfFaceName[0] ? QString::fromUtf16(logFont.lfFaceName) : defaultFace());
    font.setWeight(qtWeight(logFont.lfWeight));
    font.setItalic(logFont.lfItalic != 0);
    font.setUnderline(logFont.lfUnderline != 0);
    font.setStrikeOut(logFont.lfStrikeOut != 0);
    font.setStyleHint(QFont::SansSerif);
    // Any size the settings give is taken, within what a screen can show.
    const int height = std::clamp<LONG>(logFont.lfHeight, -kLargestPixelSize, kLargestPixelSize);
    if (height < 0)
        font.setPixelSize(-height);
    else if (height > 0)
        font.setPixelSize(pixelSizeForCellHeight(font, height));
    else
        font.setPixelSize(kDefaultPixelSize);
    return font;
}

// The stock objects are function statics, so each id gives the same pointer for the whole run and
// nobody owns it. An unknown id gives null.
HGDIOBJ stockObject(int object)
{
    static PlatformBrush whiteBrush{QBrush(Qt::white)};
    static PlatformBrush blackBrush{QBrush(Qt::black)};
    static PlatformBrush nullBrush{QBrush(Qt::NoBrush)};
    static PlatformPen whitePen{QPen(Qt::white)};
    static PlatformPen blackPen{QPen(Qt::black)};
    static PlatformPen nullPen{QPen(Qt::NoPen)};
    switch (object) {
    case WHITE_BRUSH: return &whiteBrush;
    case BLACK_BRUSH: return &blackBrush;
    case NULL_BRUSH: return &nullBrush;
    case WHITE_PEN: return &whitePen;
    case BLACK_PEN: return &blackPen;
    case NULL_PEN: return &nullPen;
    default: return nullptr;
    }
}

// Compares addresses, which is enough because each stock object exists once. DeleteObject relies
// on this to keep statics away from delete.
bool isStockObject(HGDIOBJ object)
{
    for (int id : {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN, BLACK_PEN, NULL_PEN}) {
        if (stockObject(id) == object)
            return true;
    }
    return false;
}

// A RECT leaves out its right and bottom edges, while QRect's two-point constructor includes the
// second point. {0, 0, 10, 5} therefore ends at (9, 4) and is 10 wide and 5 high, and {0, 0, 0, 0}
// becomes an empty QRect.
QRect qRect(const RECT& r)
{
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// Lays out text broken between words to the width, as DrawTextW does.
int wrappedHeight(const QString& text, const QFont& font, int width, std::vector<QTextLine>* lines, QTextLayout* layout)
{
    // The lines refer to data inside the layout, so the caller supplies it and must keep it alive
    // as long as it uses them.
    layout->setText(text);
    layout->setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout->setTextOption(option);
    const QFontMetrics metrics(font);
    // Leading is left out, to agree with the tmHeight that textMetrics reports. Three lines of
    // height 17 stand at 0, 17 and 34 and give a total of 51.
    const int lineHeight = metrics.ascent() + metrics.descent();
    int y = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += lineHeight;
        lines->push_back(line);
    }
    layout->endLayout();
    return y;
}

}  // namespace

QFont interfaceFont()
{
    QFont font(defaultFace());
    font.setPixelSize(kInterfacePixelSize);
    return font;
}

// Null, or an object that is no font, gives the font that a default LOGFONTW describes. PainterDC
// uses this for its own font.
QFont fontOf(HGDIOBJ object)
{
    if (auto* font = dynamic_cast<PlatformFont*>(object))
        return font->font;
    LOGFONTW none;
    return qtFontOf(none);
}

// Borrows the painter, which must outlive the context. font_ stays null while the context's own
// font is in use, and the painter is given that font here so that text can be measured before any
// selection.
PainterDC::PainterDC(QPainter* painter)
    : painter_(painter),
      font_(nullptr),
      brush_(static_cast<HBRUSH>(stockObject(WHITE_BRUSH))),
      pen_(static_cast<HPEN>(stockObject(BLACK_PEN)))
{
    painter_->setFont(fontOf(nullptr));
}

// Works out the kind of object by dynamic_cast and swaps only that slot, returning what it held so
// that the caller can select it back. The context never owns a selected object. A kind it doesn't
// know returns null and changes nothing.
HGDIOBJ PainterDC::selectObject(HGDIOBJ object)
{
    // Null is what the first selection hands back: the context's own font.
    if (object == nullptr) {
        HFONT old = font_;
        font_ = nullptr;
        painter_->setFont(fontOf(nullptr));
        return old;
    }
    if (auto* font = dynamic_cast<HFONT>(object)) {
        HFONT old = font_;
        font_ = font;
        // Fonts go to the painter at once, as textMetrics and drawText read them from there. Brush
        // and pen are only remembered until rectangle uses them.
        painter_->setFont(fontOf(font));
        return old;
    }
    if (auto* brush = dynamic_cast<HBRUSH>(object)) {
        HBRUSH old = brush_;
        brush_ = brush;
        return old;
    }
    if (auto* pen = dynamic_cast<HPEN>(object)) {
        HPEN old = pen_;
        pen_ = pen;
        return old;
    }
    return nullptr;
}

BOOL PainterDC::textMetrics(TEXTMETRICW* metrics)
{
    const QFontMetrics fm(painter_->font());
    *metrics = {};
    metrics->tmAscent = fm.ascent();
    metrics->tmDescent = fm.descent();
    metrics->tmHeight = fm.ascent() + fm.descent();
    // Qt can report a negative leading for some fonts, which is held at zero here.
    metrics->tmExternalLeading = std::max(0, fm.leading());
    metrics->tmAveCharWidth = fm.averageCharWidth();
    metrics->tmMaxCharWidth = fm.maxWidth();
    metrics->tmWeight = painter_->font().weight();
    return TRUE;
}

// Returns the height of the text whether or not it is drawn. With DT_WORDBREAK that is the wrapped
// height cut to the rectangle: three lines of 17 in a rectangle 40 high return 40, not 51. Without
// it, the text is one line and the result is one line height.
int PainterDC::drawText(LPCWSTR text, int count, RECT* rect, UINT format)
{
    // A negative count means the text ends at its null character.
    QString string = QString::fromUtf16(text, count < 0 ? static_cast<qsizetype>(wcslen(text)) : count);
    string.replace(QChar(u'\n'), QChar::LineSeparator);  // a line feed in the text breaks the line
    const QFont font = painter_->font();
    const QFontMetrics metrics(font);
    const QRect area = qRect(*rect);
    // Lines outside what is being painted are measured, not drawn: a layout
    // pass over a long note touches only the pixels in view.
    const bool visible = !painter_->hasClipping() || painter_->clipBoundingRect().toAlignedRect().intersects(area);
    int height = metrics.ascent() + metrics.descent();
    QTextLayout layout;
    std::vector<QTextLine> lines;
    if (format & DT_WORDBREAK)
        height = std::min(wrappedHeight(string, font, rect->right - rect->left, &lines, &layout),
                          std::max<int>(0, rect->bottom - rect->top));  // the height of what fits, as drawn
    if (!visible)
        return height;
    // Saving and restoring keeps the clip and pen set here from leaking into later calls on the
    // same painter. The clip is intersected, so drawing also stays inside the region being
    // painted.
    painter_->save();
    if (!(format & DT_NOCLIP))
        painter_->setClipRect(area, Qt::IntersectClip);
    painter_->setPen(Qt::black);
    // The layout is placed by its top left corner, but QPainter::drawText at a point expects the
    // baseline, hence the added ascent for a single line.
    if (format & DT_WORDBREAK)
        layout.draw(painter_, QPointF(rect->left, rect->top));
    else
        painter_->drawText(QPointF(rect->left, rect->top + metrics.ascent()), string);
    painter_->restore();
    return height;
}

BOOL PainterDC::rectangle(int left, int top, int right, int bottom)
{
    auto* pen = dynamic_cast<PlatformPen*>(pen_);
    auto* brush = dynamic_cast<PlatformBrush*>(brush_);
    painter_->save();
    painter_->setPen(pen ? pen->pen : QPen(Qt::black));
    painter_->setBrush(brush ? brush->brush : QBrush(Qt::white));
    // QPainter's outline with a one-pixel pen reaches one pixel beyond the given width and height,
    // and right and bottom are exclusive. For 0, 0, 10, 10 the call is drawRect(0, 0, 9, 9), which
    // covers pixels 0 to 9. Without the test, an empty rectangle would pass a negative size.
    if (right - left >= 1 && bottom - top >= 1)
        painter_->drawRect(left, top, right - left - 1, bottom - top - 1);
    painter_->restore();
    return TRUE;
}

// A null brush, or one that is no PlatformBrush, paints nothing.
void PainterDC::fillRect(const RECT& rect, HBRUSH brush)
{
    if (auto* platformBrush = dynamic_cast<PlatformBrush*>(brush))
        painter_->fillRect(qRect(rect), platformBrush->brush);
}

namespace platform {

// Sends WM_PAINT synchronously, so the local painter is valid for exactly as long as the procedure
// runs. The record is restored afterwards because that procedure may cause another window to paint
// before it returns.
void paintWindow(HWND window, QWidget* client, const QRegion& region)
{
    QPainter painter(client);
    PaintInProgress saved = activePaint();
    activePaint() = {window, &painter, region};
    painter.setClipRegion(activePaint().region);
    SendMessageW(window, WM_PAINT, 0, 0);
    activePaint() = saved;
}

}  // namespace platform

// Gives a context only while paintWindow is painting this same window. Otherwise it returns null
// with *paint cleared, and EndPaint then deletes a null pointer, which does nothing.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    *paint = {};
    PaintInProgress& active = activePaint();
    if (active.window != window || active.painter == nullptr)
        return nullptr;
    auto* dc = new PainterDC(active.painter);
    const QRect bounds = active.region.boundingRect();
    paint->hdc = dc;
    // The + 1 turns QRect's inclusive edges back into a RECT's exclusive ones, the reverse of
    // qRect.
    paint->rcPaint = {bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1};
    HBRUSH background = window->windowClass ? window->windowClass->background : nullptr;
    // The background is filled for each rectangle of the region, not for its bounds, so pixels
    // between separate dirty parts stay as they are. A class without a brush gets white.
    for (const QRect& r : active.region)
        dc->fillRect({r.left(), r.top(), r.right() + 1, r.bottom() + 1}, background ? background : static_cast<HBRUSH>(stockObject(WHITE_BRUSH)));
    return dc;
}

// Frees the context BeginPaint made, so the HDC must not be used after this. The window is checked
// because the procedure may have destroyed it while painting.
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    delete paint->hdc;
    if (IsWindow(window))
        window->invalid = QRegion();
    return TRUE;
}

// A null rect means the whole client area. The area is recorded in the window object and also
// passed to the widget, whose update() only schedules a paint. The erase flag is ignored, as
// BeginPaint fills the background anyway.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL)
{
    if (!IsWindow(window))
        return FALSE;
    const RECT client = platform::clientRectOf(window);
    const QRect area = rect ? qRect(*rect) : qRect(client);
    window->invalid += area;
    if (QWidget* widget = platform::clientWidgetOf(window))
        widget->update(area);
    return TRUE;
}

// Changes only the window object's record. A widget update that is already scheduled stays
// scheduled.
BOOL ValidateRect(HWND window, const RECT* rect)
{
    if (!IsWindow(window))
        return FALSE;
    if (rect)
        window->invalid -= qRect(*rect);
    else
        window->invalid = QRegion();
    return TRUE;
}

// Scrolls the whole client area; the scroll and clip rectangles are ignored. Returns 1 when
// nothing was uncovered and 2 otherwise.
int ScrollWindowEx(HWND window, int dx, int dy, const RECT*, const RECT*, void*, RECT* update, UINT flags)
{
    if (!IsWindow(window))
        return 0;
    const RECT client = platform::clientRectOf(window);
    const QRect area = qRect(client);
    QRegion uncovered(area);
    // What the moved area no longer covers is new. In a client 200 high, dy = -20 moves the area
    // to rows -20 to 179 and uncovers rows 180 to 199.
    uncovered -= area.translated(dx, dy);
    // Areas still waiting for a paint travel with the pixels they belong to, and whatever leaves
    // the client is dropped.
    window->invalid = window->invalid.translated(dx, dy) & QRegion(area);
    if (flags & SW_INVALIDATE)
        window->invalid += uncovered;
    if (update) {
        // A diagonal scroll uncovers an L shape, whose bounds are the whole client area. With
        // nothing uncovered the result is {0, 0, 0, 0}.
        const QRect bounds = uncovered.boundingRect();
        *update = {bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1};
    }
    if (QWidget* widget = platform::clientWidgetOf(window); widget && (dx != 0 || dy != 0))
        widget->scroll(dx, dy);
    return uncovered.isEmpty() ? 1 : 2;
}

HGDIOBJ GetStockObject(int object)
{
    return stockObject(object);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    return dc ? dc->selectObject(object) : nullptr;
}

// Takes ownership of the object and frees it. Null and stock objects are refused with FALSE.
BOOL DeleteObject(HGDIOBJ object)
{
    if (object == nullptr || isStockObject(object))
        return FALSE;
    delete object;
    return TRUE;
}

// The caller owns the font and frees it with DeleteObject. An observer, if set, sees the request
// before the font is built.
HFONT CreateFontIndirectW(const LOGFONTW* logFont)
{
    if (logFont == nullptr)
        return nullptr;
    if (const auto& observe = platform::registry().observers.fontCreated)
        observe(*logFont);
    auto* font = new PlatformFont;
    font->logFont = *logFont;
    font->font = qtFontOf(*logFont);
    return font;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics)
{
    return dc ? dc->textMetrics(metrics) : FALSE;
}

int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format)
{
    return dc ? dc->drawText(text, count, rect, format) : 0;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
    return dc ? dc->rectangle(left, top, right, bottom) : FALSE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    if (dc == nullptr || rect == nullptr)
        return 0;
    dc->fillRect(*rect, brush);
    return 1;
}

// Only the vertical bar is kept. Fields not named in fMask hold their old values, and the position
// is fitted again on every call, because a new range or page can put the old one out of bounds.
int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL)
{
    if (!IsWindow(window) || bar != SB_VERT)
        return 0;
    SCROLLINFO& scroll = window->scroll;
    if (info->fMask & SIF_RANGE) {
        scroll.nMin = info->nMin;
        scroll.nMax = info->nMax;
    }
    if (info->fMask & SIF_PAGE)
        scroll.nPage = info->nPage;
    if (info->fMask & SIF_POS)
        scroll.nPos = info->nPos;
    // The last page must end at nMax. With a range of 0 to 99 and a page of 10 the highest
    // position is 90, so 95 becomes 90. A page larger than the range would give a limit below
    // nMin, and the position is then nMin.
    const int highest = scroll.nPage > 0 ? scroll.nMax - static_cast<int>(scroll.nPage) + 1 : scroll.nMax;
    scroll.nPos = std::max(scroll.nMin, std::min(scroll.nPos, std::max(scroll.nMin, highest)));
    if (window->frame)
        window->frame->syncScrollBar();
    return scroll.nPos;
}

// Writes only the fields that fMask asks for and leaves the rest of *info untouched.
BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info)
{
    if (!IsWindow(window) || bar != SB_VERT)
        return FALSE;
    const SCROLLINFO& scroll = window->scroll;
    if (info->fMask & SIF_RANGE) {
        info->nMin = scroll.nMin;
        info->nMax = scroll.nMax;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = scroll.nPage;
    if (info->fMask & SIF_POS)
        info->nPos = scroll.nPos;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = scroll.nTrackPos;
    return TRUE;
}
