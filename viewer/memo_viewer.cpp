#include "viewer/memo_viewer.h"

#include <algorithm>
#include <cstdint>

#include "settings/settings.h"
#include "viewer/font_style.h"

namespace {

constexpr int kViewerId = 505;
constexpr int kRightMargin = 20;         // the text stops this far left of the recorded right edge
constexpr int kLineStep = 10;            // pixels per line step of the scroll bar and the arrow keys
constexpr int kHeadingRunLimit = 5;      // a longer run of "=" is read as several runs
constexpr int kWrappedLinesLimit = 100;  // a line's text is clipped below this many lines of its font
constexpr int kBottomMargin = 5;         // at the end of the range, the last line ends this far above the bottom
// Far below any note's layout, yet far from overflowing when a line's
// height is added to it.
constexpr std::int32_t kBelowEveryLine = INT32_MAX / 4;
constexpr UINT kScrollRedraw = SW_INVALIDATE | SW_ERASE;
constexpr WCHAR kBullet[] = u"\u25CF";

using StyleMember = std::unique_ptr<FontStyle> FontRegistry::*;

constexpr std::array<StyleMember, kHeadingRunLimit> kHeadingStyles = {
    &FontRegistry::h1, &FontRegistry::h2, &FontRegistry::h3, &FontRegistry::h4, &FontRegistry::h5,
};

// The font of a registry style, asked for with the registry's settings.
// Empty when the registry has no such style (its allocation failed); a
// null handle from a failed creation is passed on as it is.
std::optional<HFONT> registryFont(StyleMember member)
{
    FontRegistry* registry = FontRegistry::instance();
    if (registry == nullptr || !(registry->*member))
        return std::nullopt;
    return (registry->*member)->font(registry->settings);
}

std::size_t boundedLength(LPCWSTR characters, std::size_t limit)
{
    std::size_t length = 0;
    while (length < limit && characters[length] != u'\0')
        ++length;
    return length;
}

std::optional<WORD> scrollCodeForKey(WPARAM key)
{
    switch (key) {
    case VK_END: return SB_BOTTOM;
    case VK_HOME: return SB_TOP;
    case VK_UP: return SB_LINEUP;
    case VK_DOWN: return SB_LINEDOWN;
    default: return std::nullopt;
    }
}

int positionAfterScrollCode(WORD code, const SCROLLINFO& info, int page)
{
    switch (code) {
    case SB_LINEUP: return std::max(info.nPos - kLineStep, info.nMin);
    case SB_LINEDOWN: return std::min(info.nPos + kLineStep, info.nMax);
    case SB_PAGEUP: return std::max(info.nPos - page, info.nMin);
    case SB_PAGEDOWN: return std::min(info.nPos + page, info.nMax);
    case SB_THUMBTRACK: return info.nTrackPos;
    case SB_TOP: return info.nMin;
    case SB_BOTTOM: return info.nMax;
    default: return info.nPos;
    }
}

int scrollPositionOf(HWND window)
{
    SCROLLINFO info;
    info.fMask = SIF_POS;
    GetScrollInfo(window, SB_VERT, &info);
    return info.nPos;
}

int stylusY(LPARAM lParam)
{
    return static_cast<std::int16_t>(HIWORD(static_cast<UINT_PTR>(lParam)));
}

}  // namespace

// What one pass of the renderer keeps while it walks the text.
struct MemoViewer::RenderPass {
    HDC dc = nullptr;
    bool layout = false;            // a layout pass measures; a repaint pass reads lineTops
    std::int32_t scrollPosition = 0;
    std::int32_t viewHeight = 0;
    RECT area;                      // area.top is the screen y of the current line's top
    std::size_t position = 0;
    std::size_t segmentStart = 0;   // the text characters collected for the current line
    std::size_t segmentEnd = 0;
    bool fresh = true;              // nothing but the line's start has been read
    bool inHead = true;             // no text character collected on the line yet
    bool ended = false;
    std::size_t lineNumber = 0;
    LONG lineFontHeight = 0;        // the last measured line font's height and leading
    LONG lineFontLeading = 0;
};

void MemoViewer::create(HINSTANCE instanceHandle, HWND parent, const Settings* settingsRecord, int left, int top,
                        int right, int bottom)
{
    lineTops.assign(1, 0);
    rectangle = {left, top, right, bottom};
    settings = settingsRecord;
    instance = instanceHandle;
    window = CreateWindowExW(0, u"MemoViewer", nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, left, top,
                             right - left, bottom - top, parent,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kViewerId)), instance, nullptr);
    SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(windowProcedure));
    SetWindowLongW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void MemoViewer::clearText()
{
    text.reset();
    wantedTopLine.reset();
    scrollMax = 0;
    dragging = 0;
    resetScrollPosition();
}

void MemoViewer::setText(LPCWSTR characters)
{
    clearText();
    text = std::make_unique<WCHAR[]>(kTextBufferLength);
    std::copy_n(characters, boundedLength(characters, kTextLimit), text.get());
}

void MemoViewer::loadFile(LPCWSTR path)
{
    if (!text)
        text = std::make_unique<WCHAR[]>(kTextBufferLength);
    std::fill_n(text.get(), kTextBufferLength, u'\0');
    wantedTopLine.reset();
    scrollMax = 0;
    resetScrollPosition();
    appendFile(path);
    InvalidateRect(window, nullptr, TRUE);
}

// Reads the file line by line, as the editor reads note files, keeping the
// first kTextLimit characters of a longer one.
void MemoViewer::appendFile(LPCWSTR path)
{
    TextStream* file = _wfopen(path, u"r");
    if (file == nullptr)
        return;
    const auto reading = std::make_unique<WCHAR[]>(kTextBufferLength);
    std::size_t length = 0;
    while (length < kTextLimit && fgetws(reading.get(), static_cast<int>(kTextLimit), file) != nullptr) {
        const std::size_t count = boundedLength(reading.get(), kTextLimit - length);
        std::copy_n(reading.get(), count, text.get() + length);
        length += count;
    }
    fclose(file);
}

// The wrap width stays the one recorded at creation, so the line tops stay
// valid and no new layout is needed: the range follows the change of height.
// A layout still pending stays pending, as the table belongs to the old text.
void MemoViewer::resize(int x, int y, int width, int height)
{
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    GetScrollInfo(window, SB_VERT, &info);
    const int newMaximum = info.nMax + viewHeight() - height;
    rectangle.bottom = rectangle.top + height;
    if (scrollMax != 0)
        scrollMax = newMaximum;
    moveTo(x, y, width, height);
    SCROLLINFO range;
    range.fMask = SIF_RANGE;
    range.nMin = 0;
    range.nMax = newMaximum;
    SetScrollInfo(window, SB_VERT, &range, TRUE);
    // The window changed size and the position may have been pulled into
    // the new range: the whole view is drawn again at the bar's position.
    InvalidateRect(window, nullptr, TRUE);
}

int MemoViewer::paint(HDC dc)
{
    if (!text)
        return 0;
    RenderPass pass = beginPass(dc);
    while (!pass.ended && pass.position < kTextLimit) {
        const WCHAR c = text[pass.position];
        if (pass.inHead)
            readHead(pass, c);
        else
            readBody(pass, c);
    }
    if (pass.layout)
        finishLayout(pass);
    return 0;
}

MemoViewer::RenderPass MemoViewer::beginPass(HDC dc)
{
    RenderPass pass;
    pass.dc = dc;
    pass.layout = scrollMax == 0;
    if (pass.layout)
        lineTops.assign(1, 0);
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    GetScrollInfo(window, SB_VERT, &info);
    pass.scrollPosition = info.nPos;
    pass.viewHeight = viewHeight();
    clearDepthTables();
    pass.area.left = 0;
    pass.area.top = -pass.scrollPosition;
    pass.area.right = (rectangle.right - rectangle.left) - kRightMargin;
    // A note without a text line has its document bottom at 0.
    pass.area.bottom = -pass.scrollPosition;
    return pass;
}

void MemoViewer::readHead(RenderPass& pass, WCHAR c)
{
    switch (c) {
    case u'=': readHeadingRun(pass); break;
    case u'*':
    case u'#': readListRun(pass, c); break;
    case u'\r':
    case u'\0': finishEmptyLine(pass, c); break;
    default: startText(pass); break;
    }
}

void MemoViewer::readBody(RenderPass& pass, WCHAR c)
{
    switch (c) {
    case u'\r':
    case u'\0': finishTextLine(pass, c); break;
    case u'\n': dropSegment(pass); break;
    default:
        ++pass.position;
        pass.segmentEnd = pass.position;
        break;
    }
}

// The buffer always ends with a NUL at kTextLimit, so no run reads past it.
void MemoViewer::readHeadingRun(RenderPass& pass)
{
    clearDepthTables();
    int level = 0;
    while (level < kHeadingRunLimit && text[pass.position + level] == u'=')
        ++level;
    depthFont[0] = registryFont(kHeadingStyles[level - 1]);
    depthMarks[0] = 0;
    depthCounter[0] = level;
    pass.position += level;
    pass.segmentStart = pass.segmentEnd = pass.position;
    pass.fresh = false;
}

void MemoViewer::readListRun(RenderPass& pass, WCHAR marker)
{
    std::size_t run = 0;
    while (text[pass.position + run] == marker)
        ++run;
    depth = static_cast<std::int32_t>(std::min<std::size_t>(run, kMaxDepth));
    depthFont[depth] = registryFont(&FontRegistry::normal);
    depthMarks[depth] = depth;
    if (marker == u'#')
        ++depthCounter[depth];
    else
        depthCounter[depth] = 0;
    if (depth + 1 <= kMaxDepth)
        depthCounter[depth + 1] = 0;
    pass.position += run;
    pass.segmentStart = pass.segmentEnd = pass.position;
    pass.fresh = false;
}

// The first text character of a line. A line that had no marker run is a
// body line, which restarts all list state.
void MemoViewer::startText(RenderPass& pass)
{
    if (pass.fresh) {
        clearDepthTables();
        depthFont[0] = registryFont(&FontRegistry::normal);
    }
    pass.segmentStart = pass.position;
    pass.segmentEnd = pass.position + 1;
    ++pass.position;
    pass.inHead = false;
}

// A line feed inside a line's text drops what was collected; markers count
// again right after it.
void MemoViewer::dropSegment(RenderPass& pass)
{
    ++pass.position;
    pass.segmentStart = pass.segmentEnd = pass.position;
    pass.inHead = true;
    pass.fresh = false;
}

// An empty line takes the height of the context's own font: every text
// line selects its previous font back, so that is the one selected now.
void MemoViewer::finishEmptyLine(RenderPass& pass, WCHAR c)
{
    const bool lastLine = endsText(pass, c);
    TEXTMETRICW metrics;
    GetTextMetricsW(pass.dc, &metrics);
    ++pass.lineNumber;
    pass.area.left = 0;
    if (pass.layout) {
        pass.area.top += metrics.tmHeight + metrics.tmExternalLeading + 1;
        setLineTop(pass.lineNumber, pass.area.top + pass.scrollPosition);
    } else {
        pass.area.top = lineTop(pass.lineNumber) - pass.scrollPosition;
    }
    pass.position += 2;
    startNextLine(pass);
    if (lastLine)
        pass.ended = true;
}

// A NUL ends the text, and so does a CR followed by it: nothing behind the
// terminator is read.
bool MemoViewer::endsText(const RenderPass& pass, WCHAR c) const
{
    return c == u'\0' || text[pass.position + 1] == u'\0';
}

void MemoViewer::finishTextLine(RenderPass& pass, WCHAR c)
{
    const bool lastLine = endsText(pass, c);
    if (depth == 0 && depthCounter[0] >= 1)
        checkClosingRun(pass);

    const std::optional<HGDIOBJ> replaced = selectLineFont(pass);
    pass.area.left = depth == 0 ? 0 : depthMarks[depth] * settings->getInt(u"Font:indent.head");
    pass.area.bottom = pass.area.top + kWrappedLinesLimit * (pass.lineFontHeight + pass.lineFontLeading);
    if (depth >= 1)
        drawListMark(pass);

    int lineHeight = 0;
    if (pass.layout || lineIsInView(pass))
        lineHeight = drawSegment(pass);
    ++pass.lineNumber;
    pass.position += 2;
    advanceToNextLine(pass, lineHeight);
    startNextLine(pass);
    if (replaced)
        SelectObject(pass.dc, *replaced);

    const bool nextLineBelowView = scrollMax > 0 && pass.area.top > pass.viewHeight;
    if (nextLineBelowView || lastLine)
        pass.ended = true;
}

// Selects the font of the line's depth, if the registry gave one, and
// measures the font now in the context. Answers the font it replaced.
std::optional<HGDIOBJ> MemoViewer::selectLineFont(RenderPass& pass)
{
    std::optional<HGDIOBJ> replaced;
    if (depthFont[depth])
        replaced = SelectObject(pass.dc, *depthFont[depth]);
    TEXTMETRICW metrics;
    GetTextMetricsW(pass.dc, &metrics);
    pass.lineFontHeight = metrics.tmHeight;
    pass.lineFontLeading = metrics.tmExternalLeading;
    return replaced;
}

// A heading closes with as many "=" as it opened with; those are not drawn.
// Without them the line is body text that shows its opening run.
void MemoViewer::checkClosingRun(RenderPass& pass)
{
    const std::size_t level = static_cast<std::size_t>(depthCounter[0]);
    for (std::size_t back = 1; back <= level; ++back) {
        if (text[pass.position - back] != u'=') {
            pass.segmentStart -= level;
            depthFont[0] = registryFont(&FontRegistry::normal);
            return;
        }
    }
    pass.segmentEnd -= level;
}

// The bullet or the item's number, at the depth's indentation; the text
// follows a gap to the right.
void MemoViewer::drawListMark(RenderPass& pass)
{
    int gap = 0;
    if (depthCounter[depth] == 0) {
        DrawTextW(pass.dc, kBullet, 1, &pass.area, 0);
        gap = settings->getInt(u"Font:indent.gap");
    } else {
        WCHAR label[16];
        wsprintfW(label, u"%d.", depthCounter[depth]);
        DrawTextW(pass.dc, label, -1, &pass.area, 0);
        gap = settings->getInt(u"Font:indent.numbergap");
    }
    pass.area.left += gap;
}

// A repaint pass draws a line's text only while the line reaches into the view.
bool MemoViewer::lineIsInView(const RenderPass& pass) const
{
    return pass.area.top <= pass.viewHeight && lineTop(pass.lineNumber + 1) > pass.scrollPosition;
}

// Draws the line's text, without its leading spaces, and answers the
// line's height: what was drawn, at least one line of the font.
int MemoViewer::drawSegment(RenderPass& pass)
{
    while (pass.segmentStart < pass.segmentEnd && text[pass.segmentStart] == u' ')
        ++pass.segmentStart;
    const int fontLine = pass.lineFontHeight + pass.lineFontLeading;
    pass.area.bottom = pass.area.top + kWrappedLinesLimit * fontLine;
    const int drawn = DrawTextW(pass.dc, text.get() + pass.segmentStart,
                                static_cast<int>(pass.segmentEnd - pass.segmentStart), &pass.area, DT_WORDBREAK);
    return std::max(drawn, fontLine);
}

// The next line starts one pixel below this one: measured in a layout
// pass, taken from the table in a repaint pass.
void MemoViewer::advanceToNextLine(RenderPass& pass, int lineHeight)
{
    if (pass.layout) {
        pass.area.bottom = pass.area.top + lineHeight;
        pass.area.top += lineHeight + 1;
        setLineTop(pass.lineNumber, pass.area.top + pass.scrollPosition);
    } else {
        pass.area.top = lineTop(pass.lineNumber) - pass.scrollPosition;
        pass.area.bottom = pass.area.top + kWrappedLinesLimit * (pass.lineFontHeight + pass.lineFontLeading);
    }
}

void MemoViewer::startNextLine(RenderPass& pass)
{
    pass.segmentStart = pass.segmentEnd = pass.position;
    pass.fresh = true;
    pass.inHead = true;
}

// The range ends where the last text line ends, less the view's height,
// and a little more so that line clears the bottom edge.
void MemoViewer::finishLayout(const RenderPass& pass)
{
    const std::int32_t documentBottom = pass.area.bottom + pass.scrollPosition;
    scrollMax = documentBottom - pass.viewHeight + kBottomMargin;
    SCROLLINFO range;
    range.fMask = SIF_RANGE;
    range.nMin = 0;
    range.nMax = scrollMax;
    SetScrollInfo(window, SB_VERT, &range, TRUE);
}

void MemoViewer::clearDepthTables()
{
    depthFont.fill(std::nullopt);
    depthMarks.fill(0);
    depthCounter.fill(0);
    depth = 0;
}

void MemoViewer::setLineTop(std::size_t line, std::int32_t top)
{
    if (line >= lineTops.size())
        lineTops.resize(line + 1, 0);
    lineTops[line] = top;
}

// Every line a repaint pass reaches was measured by the layout pass over the
// same text; a line past the table is taken to lie far below the view.
std::int32_t MemoViewer::lineTop(std::size_t line) const
{
    return line < lineTops.size() ? lineTops[line] : kBelowEveryLine;
}

std::int32_t MemoViewer::viewHeight() const
{
    return rectangle.bottom - rectangle.top;
}

LRESULT MemoViewer::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* viewer = reinterpret_cast<MemoViewer*>(GetWindowLongW(window, GWL_USERDATA));
    if (viewer == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: return viewer->onPaint();
    case WM_KEYDOWN: return viewer->onKeyDown(wParam);
    case WM_VSCROLL: return viewer->onScrollBar(LOWORD(wParam));
    case WM_LBUTTONDOWN: return viewer->onStylusDown(stylusY(lParam));
    case WM_MOUSEMOVE: return viewer->onStylusMove(stylusY(lParam));
    case WM_LBUTTONUP: return viewer->onStylusUp();
    case WM_TIMER: return viewer->onTimer();
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT MemoViewer::onPaint()
{
    PAINTSTRUCT paintInfo;
    HDC dc = BeginPaint(window, &paintInfo);
    if (dc != nullptr)
        paint(dc);
    EndPaint(window, &paintInfo);
    if (wantedTopLine && scrollMax != 0)
        scrollToWantedLine();
    return 0;
}

void MemoViewer::showLineAtTop(std::size_t line)
{
    wantedTopLine = line;
    if (scrollMax != 0)
        scrollToWantedLine();
}

void MemoViewer::scrollToWantedLine()
{
    SCROLLINFO moved;
    moved.fMask = SIF_POS;
    moved.nPos = std::min(lineTop(*wantedTopLine), lineTops.back());
    wantedTopLine.reset();
    SetScrollInfo(window, SB_VERT, &moved, TRUE);
    InvalidateRect(window, nullptr, TRUE);
}

LRESULT MemoViewer::onKeyDown(WPARAM key)
{
    if (const std::optional<WORD> code = scrollCodeForKey(key))
        SendMessageW(window, WM_VSCROLL, *code, 0);
    return 0;
}

// Moves the text by the change of position the scroll bar accepted; only
// the strip that uncovers is repainted.
LRESULT MemoViewer::onScrollBar(WORD code)
{
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    GetScrollInfo(window, SB_VERT, &info);
    const int old = info.nPos;
    SCROLLINFO moved;
    moved.fMask = SIF_POS;
    moved.nPos = positionAfterScrollCode(code, info, viewHeight());
    SetScrollInfo(window, SB_VERT, &moved, TRUE);
    ScrollWindowEx(window, 0, old - scrollPositionOf(window), nullptr, nullptr, nullptr, nullptr, kScrollRedraw);
    return 0;
}

LRESULT MemoViewer::onStylusDown(int y)
{
    KillTimer(window, kGlideTimer);
    dragY = lastDragY = y;
    dragging = 1;
    SetCapture(window);
    SetTimer(window, kGlideTimer, settings->timeMillies, nullptr);
    return 0;
}

LRESULT MemoViewer::onStylusMove(int y)
{
    if (dragging)
        dragY = y;
    return 0;
}

LRESULT MemoViewer::onStylusUp()
{
    ReleaseCapture();
    dragging = 0;
    return 0;
}

// While the stylus is down the text follows its travel since the last tick;
// once lifted it glides on at the last speed, slowing down every tick.
LRESULT MemoViewer::onTimer()
{
    if (dragging) {
        velocity = dragY - lastDragY;
        lastDragY = dragY;
        if (velocity != 0)
            scrollStep();
        return 0;
    }
    slowDown();
    if (velocity == 0)
        KillTimer(window, kGlideTimer);
    else
        scrollStep();
    return 0;
}

void MemoViewer::slowDown()
{
    const std::int32_t decrease = settings->decrease;
    if (velocity > 0)
        velocity = std::max(velocity - decrease, 0);
    else if (velocity < 0)
        velocity = std::min(velocity + decrease, 0);
}

// Reaching either end of the range stops the glide. The text moves by the
// position the scroll bar accepted, which differs from the one asked for
// when the note is shorter than the view and its range is empty.
void MemoViewer::scrollStep()
{
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_POS;
    GetScrollInfo(window, SB_VERT, &info);
    const int old = info.nPos;
    int next = old - velocity;
    if (next <= info.nMin) {
        next = info.nMin;
        velocity = 0;
    } else if (next >= info.nMax) {
        next = info.nMax;
        velocity = 0;
    }
    info.fMask = SIF_RANGE | SIF_POS;
    info.nPos = next;
    SetScrollInfo(window, SB_VERT, &info, TRUE);
    ScrollWindowEx(window, 0, old - scrollPositionOf(window), nullptr, nullptr, nullptr, nullptr, kScrollRedraw);
}

void MemoViewer::resetScrollPosition()
{
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = 0;
    SetScrollInfo(window, SB_VERT, &info, TRUE);
}
