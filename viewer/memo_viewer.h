#pragma once
// The rendered view of a note: a scrolling child window that draws the
// note's markup (headings, bulleted and numbered items, body text) and
// moves it with the scroll bar, four keys, the wheel and the stylus, which
// keeps the text gliding after it is lifted.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/note_limits.h"
#include "app/pane.h"
#include "viewer/markup_renderer.h"

class MemoViewer : public Pane {
public:
    static constexpr std::size_t kTextLimit = MarkupRenderer::kTextLimit;
    static constexpr std::size_t kTextBufferLength = MarkupRenderer::kTextBufferLength;
    static constexpr UINT_PTR kGlideTimer = 506;

    void create(HINSTANCE instance, HWND parent, const Settings* settings, int left, int top, int right,
                int bottom);
    // The next paint lays the text out anew. setText does not repaint by
    // itself; loadFile invalidates the window.
    void setText(LPCWSTR characters);
    void loadFile(LPCWSTR path);
    void clearText();
    void resize(int x, int y, int width, int height);
    // Scrolls so that text line `line` (counted from 0) stands at the top, as
    // far as the scroll range allows: at once when the text is laid out,
    // otherwise right after the layout pass.
    void showLineAtTop(std::size_t line);

    // Draws the note on the device context. The first paint after the text
    // changed is a layout pass: it measures every line, records the line
    // tops and sets the scroll range. Later ones are repaint passes that draw
    // only the lines in view. The window procedure calls it for WM_PAINT;
    // the driver may call it on a recording device context. Returns 0.
    virtual int paint(HDC dc);

    std::unique_ptr<WCHAR[]> text;  // the note, NUL-terminated; null when there is none

    // The scroll maximum of the last layout, 0 while one is pending.
    std::int32_t scrollMax = 0;
    // The next paint lays the text out: it changed, or nothing was laid out yet.
    bool layoutPending = true;
    // The document y of the top of every line, and where in the text each
    // line begins with the list state there; written by the layout pass.
    std::vector<std::int32_t> lineTops;
    std::vector<MarkupLineStart> lineStarts;

    // Stylus dragging and gliding.
    std::uint8_t dragging = 0;
    std::int32_t dragY = 0;
    std::int32_t lastDragY = 0;
    std::int32_t velocity = 0;  // pixels per tick; positive moves the text down

private:
    // A line to bring back to the top of the view once the text has been
    // laid out at a new width.
    struct KeptLine {
        std::size_t line = 0;
        std::int32_t offset = 0;  // from the line's top to the view's top
        std::int32_t height = 0;  // the line's height with its gap, as laid out before
    };

    static LRESULT windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void followHeight(int height);
    void followWidth(int width);
    std::optional<KeptLine> lineAtTop() const;
    void bringBackKeptLine(std::int32_t drawnAt);
    MarkupView currentView() const;
    void finishLayout(std::int32_t documentBottom, const MarkupView& view);
    std::int32_t viewHeight() const;

    // Messages.
    LRESULT onPaint();
    LRESULT onSize();
    LRESULT onKeyDown(WPARAM key);
    LRESULT onScrollBar(WORD code);
    LRESULT onWheel(int delta);
    LRESULT onStylusDown(int y);
    LRESULT onStylusMove(int y);
    LRESULT onStylusUp();
    LRESULT onTimer();

    void measureBodyLine(HDC dc);
    void moveText(int old, int position);
    void slowDown();
    void scrollStep();
    void resetScrollPosition();
    void scrollToWantedLine();

    std::optional<std::size_t> wantedTopLine;
    void appendFile(LPCWSTR path);

    std::optional<KeptLine> keptLine;
    std::int32_t bodyLinePitch = 0;  // 0 until the first paint measures it
};
