#include "viewer/memo_viewer.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "settings/settings.h"

namespace {

constexpr int kViewerId = 505;
constexpr int kRightMargin = 20;   // the text stops this far left of the recorded right edge
constexpr int kLineStep = 10;      // pixels per line step of the scroll bar and the arrow keys
constexpr int kBottomMargin = 5;   // at the end of the range, the last line ends this far above the bottom
constexpr int kWheelLines = 3;     // body lines per notch of the wheel
constexpr UINT kScrollRedraw = SW_INVALIDATE | SW_ERASE;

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
    layoutPending = true;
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
    layoutPending = true;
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

// The window's WM_SIZE makes the viewer follow the new size.
void MemoViewer::resize(int x, int y, int width, int height)
{
    moveTo(x, y, width, height);
    // The position may have been pulled into a new range: the whole view is
    // drawn again at the bar's position.
    InvalidateRect(window, nullptr, TRUE);
}

// Whoever moves the window, the viewer takes its size as its own: the
// height changes the range, the width the wrapping of every line.
LRESULT MemoViewer::onSize()
{
    RECT placed;
    GetWindowRect(window, &placed);
    followHeight(placed.bottom - placed.top);
    followWidth(placed.right - placed.left);
    return 0;
}

// The line tops stay valid when only the height changes: the range follows
// it without a new layout. A layout still pending stays pending, as the
// table belongs to the old text.
void MemoViewer::followHeight(int height)
{
    if (height == viewHeight())
        return;
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    GetScrollInfo(window, SB_VERT, &info);
    const int newMaximum = info.nMax + viewHeight() - height;
    rectangle.bottom = rectangle.top + height;
    if (!layoutPending)
        scrollMax = newMaximum;
    SCROLLINFO range;
    range.fMask = SIF_RANGE;
    range.nMin = 0;
    range.nMax = newMaximum;
    SetScrollInfo(window, SB_VERT, &range, TRUE);
}

// Text wraps at the new width from the next paint on, which lays it out
// again and brings back the line that was at the top of the view.
void MemoViewer::followWidth(int width)
{
    if (width == rectangle.right - rectangle.left)
        return;
    rectangle.right = rectangle.left + width;
    if (!layoutPending)
        keptLine = lineAtTop();
    layoutPending = true;
}

// The line at the top of the view, and how far into it the view starts.
std::optional<MemoViewer::KeptLine> MemoViewer::lineAtTop() const
{
    if (lineTops.size() < 2)
        return std::nullopt;
    const std::int32_t position = std::max(scrollPositionOf(window), 0);
    const auto after = std::upper_bound(lineTops.begin(), lineTops.end(), position);
    const std::size_t line = std::min<std::size_t>(after - lineTops.begin() - 1, lineTops.size() - 2);
    const std::int32_t height = lineTops[line + 1] - lineTops[line];
    return KeptLine{line, std::min(position - lineTops[line], height), height};
}

// The kept line comes back to the top of the view, as far into it as
// before in proportion to its new height. The pass just made drew at the
// old position, so a position that moved draws the view again.
void MemoViewer::bringBackKeptLine(std::int32_t drawnAt)
{
    const KeptLine kept = *keptLine;
    keptLine.reset();
    if (kept.line + 1 >= lineTops.size())
        return;
    const std::int64_t height = lineTops[kept.line + 1] - lineTops[kept.line];
    const std::int64_t into = kept.height > 0 ? kept.offset * height / kept.height : 0;
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = static_cast<int>(lineTops[kept.line] + into);
    SetScrollInfo(window, SB_VERT, &info, TRUE);
    if (scrollPositionOf(window) != drawnAt)
        InvalidateRect(window, nullptr, TRUE);
}

int MemoViewer::paint(HDC dc)
{
    if (!text)
        return 0;
    const MarkupStyle style = MarkupStyle::read(*settings);
    MarkupRenderer renderer(MarkupRenderer::Text(text.get(), kTextBufferLength), style, dc, {lineTops, lineStarts});
    const MarkupView view = currentView();
    if (layoutPending)
        finishLayout(renderer.layOut(view), view);
    else
        renderer.repaint(view);
    return 0;
}

// The scroll position is read once, at the start of the pass.
MarkupView MemoViewer::currentView() const
{
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    GetScrollInfo(window, SB_VERT, &info);
    MarkupView view;
    view.scrollPosition = info.nPos;
    view.height = viewHeight();
    view.textRight = (rectangle.right - rectangle.left) - kRightMargin;
    view.stopsBelowView = scrollMax > 0;
    return view;
}

// The range ends where the last text line ends, less the view's height,
// and a little more so that line clears the bottom edge.
void MemoViewer::finishLayout(std::int32_t documentBottom, const MarkupView& view)
{
    scrollMax = documentBottom - view.height + kBottomMargin;
    layoutPending = false;
    SCROLLINFO range;
    range.fMask = SIF_RANGE;
    range.nMin = 0;
    range.nMax = scrollMax;
    SetScrollInfo(window, SB_VERT, &range, TRUE);
    if (keptLine)
        bringBackKeptLine(view.scrollPosition);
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
    case WM_SIZE: return viewer->onSize();
    case WM_KEYDOWN: return viewer->onKeyDown(wParam);
    case WM_VSCROLL: return viewer->onScrollBar(LOWORD(wParam));
    case WM_MOUSEWHEEL: return viewer->onWheel(GET_WHEEL_DELTA_WPARAM(wParam));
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
    if (dc != nullptr) {
        paint(dc);
        if (bodyLinePitch == 0)
            measureBodyLine(dc);
    }
    EndPaint(window, &paintInfo);
    if (wantedTopLine && !layoutPending)
        scrollToWantedLine();
    return 0;
}

// What a body line takes on the screen, with the gap below it. The fonts
// never change once made, so this is measured once.
void MemoViewer::measureBodyLine(HDC dc)
{
    const std::optional<HFONT> body = MarkupStyle::read(*settings).body;
    std::optional<HGDIOBJ> replaced;
    if (body)
        replaced = SelectObject(dc, *body);
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    if (replaced)
        SelectObject(dc, *replaced);
    bodyLinePitch = metrics.tmHeight + metrics.tmExternalLeading + 1;
}

void MemoViewer::showLineAtTop(std::size_t line)
{
    wantedTopLine = line;
    if (!layoutPending)
        scrollToWantedLine();
}

void MemoViewer::scrollToWantedLine()
{
    SCROLLINFO moved;
    moved.fMask = SIF_POS;
    // A line past the last stands for the last.
    moved.nPos = lineTops.empty() ? 0 : lineTops[std::min(*wantedTopLine, lineTops.size() - 1)];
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

LRESULT MemoViewer::onScrollBar(WORD code)
{
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    GetScrollInfo(window, SB_VERT, &info);
    moveText(info.nPos, positionAfterScrollCode(code, info, viewHeight()));
    return 0;
}

// A notch turned away from the user shows the three body lines above; one
// turned towards the user, the three below. Before the first paint has
// measured the body font there is nothing on screen to move.
LRESULT MemoViewer::onWheel(int delta)
{
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_POS;
    GetScrollInfo(window, SB_VERT, &info);
    const std::int64_t distance = std::int64_t{delta} * kWheelLines * bodyLinePitch / WHEEL_DELTA;
    const std::int64_t wanted = std::clamp<std::int64_t>(info.nPos - distance, info.nMin, std::max(info.nMin, info.nMax));
    moveText(info.nPos, static_cast<int>(wanted));
    return 0;
}

// Moves the text by the change of position the scroll bar accepted; only
// the strip that uncovers is repainted.
void MemoViewer::moveText(int old, int position)
{
    SCROLLINFO moved;
    moved.fMask = SIF_POS;
    moved.nPos = position;
    SetScrollInfo(window, SB_VERT, &moved, TRUE);
    ScrollWindowEx(window, 0, old - scrollPositionOf(window), nullptr, nullptr, nullptr, nullptr, kScrollRedraw);
}

// A tap gives the viewer the keyboard focus, so that its keys scroll it.
LRESULT MemoViewer::onStylusDown(int y)
{
    SetFocus(window);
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
    keptLine.reset();
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = 0;
    SetScrollInfo(window, SB_VERT, &info, TRUE);
}
