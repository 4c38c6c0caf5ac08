#pragma once
// The markup renderer: one pass over a note's text that draws its headings,
// bulleted and numbered items and body lines on a device context.
//
// A layout pass draws every line and records in the line table the document
// y at which each line starts, and where in the text each line begins with
// the list depths and numbers in force there. A repaint pass starts at the
// first line in view from that record, draws the lines in view and stops
// below the view.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/note_limits.h"
#include "platform/platform.h"

class Settings;

// Depths 0 (headings and body lines) to 9.
inline constexpr std::size_t kMarkupDepthSlots = 10;

// What a note is drawn with: the registry's fonts and the indentation keys,
// read once for a pass. A font is empty when the registry had no style to
// give; a null handle from a failed creation is kept as it is.
struct MarkupStyle {
    static constexpr std::size_t kHeadingLevels = 5;

    static MarkupStyle read(const Settings& settings);

    std::array<std::optional<HFONT>, kHeadingLevels> headings;  // h1 to h5
    std::optional<HFONT> body;
    int indent = 0;     // per depth of a list item
    int bulletGap = 0;  // from a bullet to its item's text
    int numberGap = 0;  // from a number to its item's text, unless the number is wider than that
};

// Where a pass draws: the scroll position the text is drawn at, the view's
// height and the right edge that text wraps at.
struct MarkupView {
    std::int32_t scrollPosition = 0;
    std::int32_t height = 0;
    std::int32_t textRight = 0;
    // A repaint pass ends at the first line below the view only when the
    // note is taller than the view.
    bool stopsBelowView = false;
};

// Where a line begins in the text and the list state it begins with: the
// depth, which depths are in the current list run (their font is the body
// font), the font of depth 0 and the counters. A counter counts at most one
// line per three characters, so 16 bits hold it.
struct MarkupLineStart {
    enum class LeadFont : std::uint8_t { None, Body, Heading };

    std::uint16_t position = 0;
    std::uint8_t depth = 0;
    LeadFont leadFont = LeadFont::None;
    std::uint16_t listDepths = 0;  // bit d: depth d is in the current list run
    std::array<std::int16_t, kMarkupDepthSlots> counters{};
};

// What the layout pass leaves for the repaint passes after it.
struct MarkupLines {
    std::vector<std::int32_t>& tops;  // the document y of every line's top
    std::vector<MarkupLineStart>& starts;
};

class MarkupRenderer {
public:
    // The most characters a note holds; its buffer adds the terminator.
    static constexpr std::size_t kTextLimit = kNoteLimit;
    static constexpr std::size_t kTextBufferLength = kNoteBufferLength;
    // Longer marker runs than nine are depth 9.
    static constexpr std::size_t kDepthSlots = kMarkupDepthSlots;
    static constexpr int kMaxDepth = 9;

    using Text = std::span<const WCHAR, kTextBufferLength>;

    // One renderer makes one pass. The text is NUL-terminated within its
    // buffer; the line tables belong to the viewer, which keeps them from one
    // pass to the next.
    MarkupRenderer(Text text, const MarkupStyle& style, HDC dc, MarkupLines lines);

    // Answers the document bottom: where the last text line ends, 0 with no
    // text line.
    std::int32_t layOut(const MarkupView& view);
    void repaint(const MarkupView& view);

private:
    void run(const MarkupView& view, bool layout);
    void readHead(WCHAR c);
    void readBody(WCHAR c);
    void readHeadingRun();
    void readListRun(WCHAR marker);
    void startText();
    void dropSegment();
    void finishEmptyLine(WCHAR c);
    void finishTextLine(WCHAR c);
    bool endsText(WCHAR c) const;
    std::optional<HGDIOBJ> selectLineFont();
    void checkClosingRun();
    void drawListMark();
    int numberGap(LPCWSTR label, int length) const;
    bool lineIsInView() const;
    int drawSegment();
    void advanceToNextLine(int lineHeight);
    void startNextLine();
    void clearDepthTables();
    void setLineTop(std::size_t line, std::int32_t top);
    std::int32_t lineTop(std::size_t line) const;
    void recordLineStart();
    void resumeAt(std::size_t line);
    std::size_t firstLineInView() const;

    Text text_;
    const MarkupStyle& style_;
    HDC dc_;
    std::vector<std::int32_t>& lineTops_;
    std::vector<MarkupLineStart>& lineStarts_;

    // The list state, rebuilt from the start of the text by a layout pass
    // and taken from the line starts by a repaint pass.
    std::array<std::optional<HFONT>, kDepthSlots> depthFont_;
    std::array<std::int32_t, kDepthSlots> depthMarks_{};
    std::array<std::int32_t, kDepthSlots> depthCounter_{};  // entry 0: the heading level
    std::int32_t depth_ = 0;

    // Where the walk is.
    MarkupView view_;
    bool layout_ = false;
    RECT area_;                     // area_.top is the screen y of the current line's top
    std::size_t position_ = 0;
    std::size_t segmentStart_ = 0;  // the text characters collected for the current line
    std::size_t segmentEnd_ = 0;
    bool fresh_ = true;             // nothing but the line's start has been read
    bool inHead_ = true;            // no text character collected on the line yet
    bool ended_ = false;
    std::size_t lineNumber_ = 0;
    LONG lineFontHeight_ = 0;       // the last measured line font's height and leading
    LONG lineFontLeading_ = 0;
};
