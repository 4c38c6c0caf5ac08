#include "viewer/markup_renderer.h"

#include <algorithm>

#include "settings/settings.h"
#include "viewer/font_style.h"

namespace {

constexpr int kHeadingRunLimit = 5;      // a longer run of "=" is read as several runs
constexpr int kWrappedLinesLimit = 100;  // a line's text is clipped below this many lines of its font
// Far below any note's layout, yet far from overflowing when a line's
// height is added to it.
constexpr std::int32_t kBelowEveryLine = INT32_MAX / 4;
constexpr WCHAR kBullet[] = u"\u25CF";

using StyleMember = std::unique_ptr<FontStyle> FontRegistry::*;

constexpr std::array<StyleMember, MarkupStyle::kHeadingLevels> kHeadingStyles = {
    &FontRegistry::h1, &FontRegistry::h2, &FontRegistry::h3, &FontRegistry::h4, &FontRegistry::h5,
};

// The font of a registry style, asked for with the registry's settings.
std::optional<HFONT> registryFont(StyleMember member)
{
    FontRegistry* registry = FontRegistry::instance();
    if (registry == nullptr || !(registry->*member))
        return std::nullopt;
    return (registry->*member)->font(registry->settings);
}

}  // namespace

MarkupStyle MarkupStyle::read(const Settings& settings)
{
    MarkupStyle style;
    for (std::size_t level = 0; level < kHeadingLevels; ++level)
        style.headings[level] = registryFont(kHeadingStyles[level]);
    style.body = registryFont(&FontRegistry::normal);
    style.indent = settings.getInt(u"Font:indent.head");
    style.bulletGap = settings.getInt(u"Font:indent.gap");
    style.numberGap = settings.getInt(u"Font:indent.numbergap");
    return style;
}

MarkupRenderer::MarkupRenderer(Text text, const MarkupStyle& style, HDC dc, MarkupLines lines)
    : text_(text), style_(style), dc_(dc), lineTops_(lines.tops), lineStarts_(lines.starts)
{
}

std::int32_t MarkupRenderer::layOut(const MarkupView& view)
{
    lineTops_.assign(1, 0);
    lineStarts_.clear();
    run(view, true);
    return area_.bottom + view.scrollPosition;
}

void MarkupRenderer::repaint(const MarkupView& view)
{
    run(view, false);
}

void MarkupRenderer::run(const MarkupView& view, bool layout)
{
    view_ = view;
    layout_ = layout;
    clearDepthTables();
    area_.left = 0;
    area_.top = -view.scrollPosition;
    area_.right = view.textRight;
    // A note without a text line has its document bottom at 0.
    area_.bottom = -view.scrollPosition;
    if (layout_)
        recordLineStart();
    else if (!lineStarts_.empty())
        resumeAt(firstLineInView());
    while (!ended_ && position_ < kTextLimit) {
        const WCHAR c = text_[position_];
        if (inHead_)
            readHead(c);
        else
            readBody(c);
    }
}

void MarkupRenderer::readHead(WCHAR c)
{
    switch (c) {
    case u'=': readHeadingRun(); break;
    case u'*':
    case u'#': readListRun(c); break;
    case u'\r':
    case u'\0': finishEmptyLine(c); break;
    default: startText(); break;
    }
}

void MarkupRenderer::readBody(WCHAR c)
{
    switch (c) {
    case u'\r':
    case u'\0': finishTextLine(c); break;
    case u'\n': dropSegment(); break;
    default:
        ++position_;
        segmentEnd_ = position_;
        break;
    }
}

// The buffer always ends with a NUL at kTextLimit, so no run reads past it.
void MarkupRenderer::readHeadingRun()
{
    clearDepthTables();
    int level = 0;
    while (level < kHeadingRunLimit && text_[position_ + level] == u'=')
        ++level;
    depthFont_[0] = style_.headings[level - 1];
    depthMarks_[0] = 0;
    depthCounter_[0] = level;
    position_ += level;
    segmentStart_ = segmentEnd_ = position_;
    fresh_ = false;
}

void MarkupRenderer::readListRun(WCHAR marker)
{
    std::size_t run = 0;
    while (text_[position_ + run] == marker)
        ++run;
    depth_ = static_cast<std::int32_t>(std::min<std::size_t>(run, kMaxDepth));
    depthFont_[depth_] = style_.body;
    depthMarks_[depth_] = depth_;
    if (marker == u'#')
        ++depthCounter_[depth_];
    else
        depthCounter_[depth_] = 0;
    if (depth_ + 1 <= kMaxDepth)
        depthCounter_[depth_ + 1] = 0;
    position_ += run;
    segmentStart_ = segmentEnd_ = position_;
    fresh_ = false;
}

// The first text character of a line. A line that had no marker run is a
// body line, which restarts all list state.
void MarkupRenderer::startText()
{
    if (fresh_) {
        clearDepthTables();
        depthFont_[0] = style_.body;
    }
    segmentStart_ = position_;
    segmentEnd_ = position_ + 1;
    ++position_;
    inHead_ = false;
}

// A line feed inside a line's text drops what was collected; markers count
// again right after it.
void MarkupRenderer::dropSegment()
{
    ++position_;
    segmentStart_ = segmentEnd_ = position_;
    inHead_ = true;
    fresh_ = false;
}

// An empty line takes the height of the context's own font: every text
// line selects its previous font back, so that is the one selected now.
void MarkupRenderer::finishEmptyLine(WCHAR c)
{
    const bool lastLine = endsText(c);
    TEXTMETRICW metrics;
    GetTextMetricsW(dc_, &metrics);
    ++lineNumber_;
    area_.left = 0;
    if (layout_) {
        area_.top += metrics.tmHeight + metrics.tmExternalLeading + 1;
        setLineTop(lineNumber_, area_.top + view_.scrollPosition);
    } else {
        area_.top = lineTop(lineNumber_) - view_.scrollPosition;
    }
    position_ += 2;
    startNextLine();
    if (lastLine)
        ended_ = true;
    else if (layout_)
        recordLineStart();
}

// A NUL ends the text, and so does a CR followed by it: nothing behind the
// terminator is read.
bool MarkupRenderer::endsText(WCHAR c) const
{
    return c == u'\0' || text_[position_ + 1] == u'\0';
}

void MarkupRenderer::finishTextLine(WCHAR c)
{
    const bool lastLine = endsText(c);
    if (depth_ == 0 && depthCounter_[0] >= 1)
        checkClosingRun();

    const std::optional<HGDIOBJ> replaced = selectLineFont();
    area_.left = depth_ == 0 ? 0 : depthMarks_[depth_] * style_.indent;
    area_.bottom = area_.top + kWrappedLinesLimit * (lineFontHeight_ + lineFontLeading_);
    if (depth_ >= 1)
        drawListMark();

    int lineHeight = 0;
    if (layout_ || lineIsInView())
        lineHeight = drawSegment();
    ++lineNumber_;
    position_ += 2;
    advanceToNextLine(lineHeight);
    startNextLine();
    if (replaced)
        SelectObject(dc_, *replaced);

    const bool nextLineBelowView = !layout_ && view_.stopsBelowView && area_.top > view_.height;
    if (nextLineBelowView || lastLine)
        ended_ = true;
    else if (layout_)
        recordLineStart();
}

// Selects the font of the line's depth, if the registry gave one, and
// measures the font now in the context. Answers the font it replaced.
std::optional<HGDIOBJ> MarkupRenderer::selectLineFont()
{
    std::optional<HGDIOBJ> replaced;
    if (depthFont_[depth_])
        replaced = SelectObject(dc_, *depthFont_[depth_]);
    TEXTMETRICW metrics;
    GetTextMetricsW(dc_, &metrics);
    lineFontHeight_ = metrics.tmHeight;
    lineFontLeading_ = metrics.tmExternalLeading;
    return replaced;
}

// A heading closes with as many "=" as it opened with; those are not drawn.
// Without them the line is body text that shows its opening run.
void MarkupRenderer::checkClosingRun()
{
    const std::size_t level = static_cast<std::size_t>(depthCounter_[0]);
    for (std::size_t back = 1; back <= level; ++back) {
        if (text_[position_ - back] != u'=') {
            segmentStart_ -= level;
            depthFont_[0] = style_.body;
            return;
        }
    }
    segmentEnd_ -= level;
}

// The bullet or the item's number, at the depth's indentation; the text
// follows a gap to the right.
void MarkupRenderer::drawListMark()
{
    int gap = 0;
    if (depthCounter_[depth_] == 0) {
        DrawTextW(dc_, kBullet, 1, &area_, 0);
        gap = style_.bulletGap;
    } else {
        WCHAR label[16];
        const int length = wsprintfW(label, u"%d.", depthCounter_[depth_]);
        DrawTextW(dc_, label, -1, &area_, 0);
        gap = numberGap(label, length);
    }
    area_.left += gap;
}

// The text keeps its gap from the number unless the number is wider than
// that: then it starts a space after the number.
int MarkupRenderer::numberGap(LPCWSTR label, int length) const
{
    SIZE labelSize;
    GetTextExtentPoint32W(dc_, label, length, &labelSize);
    if (labelSize.cx <= style_.numberGap)
        return style_.numberGap;
    SIZE spaceSize;
    GetTextExtentPoint32W(dc_, u" ", 1, &spaceSize);
    return labelSize.cx + spaceSize.cx;
}

// A repaint pass draws a line's text only while the line reaches into the view.
bool MarkupRenderer::lineIsInView() const
{
    return area_.top <= view_.height && lineTop(lineNumber_ + 1) > view_.scrollPosition;
}

// Draws the line's text, without its leading spaces, and answers the
// line's height: what was drawn, at least one line of the font.
int MarkupRenderer::drawSegment()
{
    while (segmentStart_ < segmentEnd_ && text_[segmentStart_] == u' ')
        ++segmentStart_;
    const int fontLine = lineFontHeight_ + lineFontLeading_;
    area_.bottom = area_.top + kWrappedLinesLimit * fontLine;
    const int drawn = DrawTextW(dc_, text_.data() + segmentStart_, static_cast<int>(segmentEnd_ - segmentStart_),
                                &area_, DT_WORDBREAK);
    return std::max(drawn, fontLine);
}

// The next line starts one pixel below this one: measured in a layout
// pass, taken from the table in a repaint pass.
void MarkupRenderer::advanceToNextLine(int lineHeight)
{
    if (layout_) {
        area_.bottom = area_.top + lineHeight;
        area_.top += lineHeight + 1;
        setLineTop(lineNumber_, area_.top + view_.scrollPosition);
    } else {
        area_.top = lineTop(lineNumber_) - view_.scrollPosition;
        area_.bottom = area_.top + kWrappedLinesLimit * (lineFontHeight_ + lineFontLeading_);
    }
}

void MarkupRenderer::startNextLine()
{
    segmentStart_ = segmentEnd_ = position_;
    fresh_ = true;
    inHead_ = true;
}

void MarkupRenderer::clearDepthTables()
{
    depthFont_.fill(std::nullopt);
    depthMarks_.fill(0);
    depthCounter_.fill(0);
    depth_ = 0;
}

void MarkupRenderer::setLineTop(std::size_t line, std::int32_t top)
{
    if (line >= lineTops_.size())
        lineTops_.resize(line + 1, 0);
    lineTops_[line] = top;
}

// Every line a repaint pass reaches was measured by the layout pass over the
// same text; a line past the table is taken to lie far below the view.
std::int32_t MarkupRenderer::lineTop(std::size_t line) const
{
    return line < lineTops_.size() ? lineTops_[line] : kBelowEveryLine;
}

// Taken where a line begins: its place in the text and the list state that
// carries into it from the lines above.
void MarkupRenderer::recordLineStart()
{
    MarkupLineStart start;
    start.position = static_cast<std::uint16_t>(position_);
    start.depth = static_cast<std::uint8_t>(depth_);
    if (depthFont_[0] == style_.body)
        start.leadFont = MarkupLineStart::LeadFont::Body;
    else if (depthCounter_[0] >= 1 && depthFont_[0] == style_.headings[depthCounter_[0] - 1])
        start.leadFont = MarkupLineStart::LeadFont::Heading;
    for (std::size_t d = 1; d < kDepthSlots; ++d) {
        if (depthMarks_[d] != 0)
            start.listDepths |= static_cast<std::uint16_t>(1u << d);
    }
    for (std::size_t d = 0; d < kDepthSlots; ++d)
        start.counters[d] = static_cast<std::int16_t>(depthCounter_[d]);
    lineStarts_.push_back(start);
}

// A list run's depths hold the body font and their own depth as the count
// of their markers; depth 0 holds the font its line chose.
void MarkupRenderer::resumeAt(std::size_t line)
{
    const MarkupLineStart& start = lineStarts_[line];
    for (std::size_t d = 1; d < kDepthSlots; ++d) {
        const bool inRun = (start.listDepths >> d & 1u) != 0;
        depthFont_[d] = inRun ? style_.body : std::nullopt;
        depthMarks_[d] = inRun ? static_cast<std::int32_t>(d) : 0;
    }
    for (std::size_t d = 0; d < kDepthSlots; ++d)
        depthCounter_[d] = start.counters[d];
    switch (start.leadFont) {
    case MarkupLineStart::LeadFont::None: depthFont_[0] = std::nullopt; break;
    case MarkupLineStart::LeadFont::Body: depthFont_[0] = style_.body; break;
    case MarkupLineStart::LeadFont::Heading: depthFont_[0] = style_.headings[depthCounter_[0] - 1]; break;
    }
    depth_ = start.depth;
    position_ = start.position;
    lineNumber_ = line;
    area_.top = lineTop(line) - view_.scrollPosition;
    area_.bottom = area_.top;
    startNextLine();
}

// The first line that reaches below the top of the view: every line above
// it, with its bullet or number, lies wholly above the view.
std::size_t MarkupRenderer::firstLineInView() const
{
    const auto below = std::upper_bound(lineTops_.begin(), lineTops_.end(), view_.scrollPosition);
    const std::size_t line = below == lineTops_.begin() ? 0 : static_cast<std::size_t>(below - lineTops_.begin()) - 1;
    return std::min(line, lineStarts_.size() - 1);
}
