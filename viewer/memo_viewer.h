#pragma once
// The rendered view of a note: a scrolling child window that draws the
// note's markup (headings, bulleted and numbered items, body text) and
// moves it with the scroll bar, four keys and the stylus, which keeps the
// text gliding after it is lifted.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/pane.h"

class MemoViewer : public Pane {
public:
    // The most characters a note holds; the buffer adds the terminator.
    static constexpr std::size_t kTextLimit = 16384;
    static constexpr std::size_t kTextBufferLength = kTextLimit + 1;
    // Depths 0 (headings and body lines) to 9; longer marker runs are depth 9.
    static constexpr std::size_t kDepthSlots = 10;
    static constexpr int kMaxDepth = 9;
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

    // Renderer state, rebuilt from the start of the text on every pass. A
    // depth's font is empty when the registry had no style to give.
    std::array<std::optional<HFONT>, kDepthSlots> depthFont;
    std::array<std::int32_t, kDepthSlots> depthMarks{};
    std::array<std::int32_t, kDepthSlots> depthCounter{};  // entry 0: the heading level
    std::int32_t depth = 0;
    // The scroll maximum of the last layout; 0 means the next paint lays out.
    std::int32_t scrollMax = 0;
    // The document y of the top of every line; written by the layout pass.
    std::vector<std::int32_t> lineTops;

    // Stylus dragging and gliding.
    std::uint8_t dragging = 0;
    std::int32_t dragY = 0;
    std::int32_t lastDragY = 0;
    std::int32_t velocity = 0;  // pixels per tick; positive moves the text down

private:
    struct RenderPass;

    static LRESULT windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The renderer's steps.
    RenderPass beginPass(HDC dc);
    void readHead(RenderPass& pass, WCHAR c);
    void readBody(RenderPass& pass, WCHAR c);
    void readHeadingRun(RenderPass& pass);
    void readListRun(RenderPass& pass, WCHAR marker);
    void startText(RenderPass& pass);
    void dropSegment(RenderPass& pass);
    void finishEmptyLine(RenderPass& pass, WCHAR c);
    void finishTextLine(RenderPass& pass, WCHAR c);
    bool endsText(const RenderPass& pass, WCHAR c) const;
    std::optional<HGDIOBJ> selectLineFont(RenderPass& pass);
    void checkClosingRun(RenderPass& pass);
    void drawListMark(RenderPass& pass);
    bool lineIsInView(const RenderPass& pass) const;
    int drawSegment(RenderPass& pass);
    void advanceToNextLine(RenderPass& pass, int lineHeight);
    void startNextLine(RenderPass& pass);
    void finishLayout(const RenderPass& pass);
    void clearDepthTables();
    void setLineTop(std::size_t line, std::int32_t top);
    std::int32_t lineTop(std::size_t line) const;
    std::int32_t viewHeight() const;

    // Messages.
    LRESULT onPaint();
    LRESULT onKeyDown(WPARAM key);
    LRESULT onScrollBar(WORD code);
    LRESULT onStylusDown(int y);
    LRESULT onStylusMove(int y);
    LRESULT onStylusUp();
    LRESULT onTimer();

    void slowDown();
    void scrollStep();
    void resetScrollPosition();
    void scrollToWantedLine();

    std::optional<std::size_t> wantedTopLine;
    void appendFile(LPCWSTR path);
};
