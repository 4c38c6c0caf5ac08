// The markup renderer: note texts and the drawing calls they give on a
// recording device context, line positions and the scroll range, and the
// repaint pass that follows a scroll.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/wstring.h"
#include "tests/viewer/viewer_fixture.h"

namespace {

constexpr UINT kText = DT_WORDBREAK;
// Bullets and numbers are drawn without flags and texts with word wrapping, so the format tells a
// mark from a text.
constexpr UINT kMark = 0;
const std::u16string kBullet = u"\u25CF";
constexpr int kBodyPitch = kNormalHeight + kNormalLeading + 1;  // a one-line body line and its gap
// An empty line selects no registry font, so its height comes from the font the context already
// has.
constexpr int kEmptyPitch = kOwnFontHeight + kOwnFontLeading + 1;

// What a drawing call shows, without its vertical place. Tests that care about the place read
// rect.top from the recorded call.
struct Draw {
    std::u16string text;
    std::string font;
    int left = 0;
    UINT format = 0;

    bool operator==(const Draw&) const = default;
};

void PrintTo(const Draw& draw, std::ostream* out)
{
    *out << "{\"" << Utf16ToUtf8(draw.text) << "\" " << draw.font << " left=" << draw.left
         << (draw.format == kText ? " text}" : " mark}");
}

// Leaves out the font selections, whose effect shows in the font name recorded with each drawing.
std::vector<Draw> drawsOf(const std::vector<RecordedCall>& calls)
{
    std::vector<Draw> draws;
    for (const RecordedCall& call : calls) {
        if (call.kind == RecordedCall::Kind::DrawText)
            draws.push_back({call.text, fontName(call.font), call.rect.left, call.format});
    }
    return draws;
}

// Keeps the whole calls, for tests that need the rectangles.
std::vector<RecordedCall> drawCallsOf(const std::vector<RecordedCall>& calls)
{
    std::vector<RecordedCall> draws;
    for (const RecordedCall& call : calls) {
        if (call.kind == RecordedCall::Kind::DrawText)
            draws.push_back(call);
    }
    return draws;
}

Draw text(std::u16string characters, const char* font = "normal", int left = 0)
{
    return {std::move(characters), font, left, kText};
}

// A list item's text at its depth, after the bullet's or the number's gap.
Draw itemText(std::u16string characters, int depth, int gap)
{
    return {std::move(characters), "normal", depth * kIndent + gap, kText};
}

// A mark stands at its depth's indent, and the item's text starts a gap to the right of it.
// Together with itemText() this gives the two calls expected for a bulleted line.
Draw bullet(int depth)
{
    return {kBullet, "normal", depth * kIndent, kMark};
}

Draw number(std::u16string label, int depth)
{
    return {std::move(label), "normal", depth * kIndent, kMark};
}

// Lines of markers alone, which count without drawing, then the last line.
std::u16string afterMarkerLines(int count, const std::u16string& last, const std::u16string& markers = u"#")
{
    // Parentheses, to get count copies of the markers. With a count of 8 and "#nine" as the last
    // line, that line becomes the ninth number.
    std::vector<std::u16string> lines(count, markers);
    lines.push_back(last);
    return joinLines(lines);
}

using RendererTest = ViewerTest;

TEST_F(RendererTest, MarkupGivesTheseDrawingCalls)
{
    struct Case {
        const char* what;
        // A heading needs a closing run as long as its opening one. Five = at most open a line, so
        // "======x" leaves "=x", and a level-1 heading takes a single = from its closing run,
        // which leaves "T =====".
        std::u16string note;
        // In drawing order, so an item's mark comes before its text.
        std::vector<Draw> draws;
    };
    // In the case of numbers per depth, c and e are both 1, as an item one level up stands between
    // them. In the case of deeper counters the jump from # straight to ### goes on with the third
    // level's count and gives 2. A number too wide for the gap moves its text: "10." takes three
    // characters and a space, so the text starts four character widths on.
    const Case cases[] = {
        {"a heading drops its closing run", u"== Title ==", {text(u"Title ", "h2")}},
        {"no closing run makes a body line", u"== Title", {text(u"== Title")}},
        {"a short closing run makes a body line", u"== Title =", {text(u"== Title =")}},
        {"a one-character heading", u"=x=", {text(u"x", "h1")}},
        {"six = open a level-1 line", u"======x", {text(u"=x")}},
        {"six = close a level-1 heading", u"====== T ======", {text(u"T =====", "h1")}},
        {"a = run after a * run clears the list", u"*=x", {text(u"=x")}},
        {"the last marker run decides", u"=*x", {bullet(1), itemText(u"x", 1, kBulletGap)}},
        {"bullets nest by their markers",
         joinLines({u"*a", u"**b", u"*c"}),
         {bullet(1), itemText(u"a", 1, kBulletGap), bullet(2), itemText(u"b", 2, kBulletGap), bullet(1),
          itemText(u"c", 1, kBulletGap)}},
        {"numbers count per depth",
         joinLines({u"#a", u"#b", u"##c", u"#d", u"##e"}),
         {number(u"1.", 1), itemText(u"a", 1, kNumberGap), number(u"2.", 1), itemText(u"b", 1, kNumberGap),
          number(u"1.", 2), itemText(u"c", 2, kNumberGap), number(u"3.", 1), itemText(u"d", 1, kNumberGap),
          number(u"1.", 2), itemText(u"e", 2, kNumberGap)}},
        {"a body line restarts the numbers",
         joinLines({u"#a", u"body", u"#b"}),
         {number(u"1.", 1), itemText(u"a", 1, kNumberGap), text(u"body"), number(u"1.", 1),
          itemText(u"b", 1, kNumberGap)}},
        {"a heading restarts the numbers",
         joinLines({u"#a", u"=h=", u"#b"}),
         {number(u"1.", 1), itemText(u"a", 1, kNumberGap), text(u"h", "h1"), number(u"1.", 1),
          itemText(u"b", 1, kNumberGap)}},
        {"an empty line keeps the numbers",
         joinLines({u"#a", u"", u"#b"}),
         {number(u"1.", 1), itemText(u"a", 1, kNumberGap), number(u"2.", 1), itemText(u"b", 1, kNumberGap)}},
        {"a bullet restarts the numbers at its depth",
         joinLines({u"#a", u"*b", u"#c"}),
         {number(u"1.", 1), itemText(u"a", 1, kNumberGap), bullet(1), itemText(u"b", 1, kBulletGap),
          number(u"1.", 1), itemText(u"c", 1, kNumberGap)}},
        {"deeper counters keep their values",
         joinLines({u"#", u"##", u"###", u"#", u"###x"}),
         {number(u"2.", 3), itemText(u"x", 3, kNumberGap)}},
        {"a line of markers alone counts", joinLines({u"#", u"#x"}),
         {number(u"2.", 1), itemText(u"x", 1, kNumberGap)}},
        {"a heading of spaces draws nothing visible", u"==  ==", {text(u"", "h2")}},
        {"leading spaces are not drawn", u"   body", {text(u"body")}},
        {"a line feed after text drops it", u"abc\ndef\r\n", {text(u"def")}},
        {"a line feed after markers keeps the item", u"*a\nb", {bullet(1), itemText(u"b", 1, kBulletGap)}},
        {"a line feed before any text is text", u"\nab", {text(u"\nab")}},
        {"twelve bullets are depth 9", u"************x", {bullet(9), itemText(u"x", 9, kBulletGap)}},
        {"ten numbers are depth 9", u"##########x", {number(u"1.", 9), itemText(u"x", 9, kNumberGap)}},
        {"the ninth number still fits the gap", afterMarkerLines(8, u"#nine"),
         {number(u"9.", 1), itemText(u"nine", 1, kNumberGap)}},
        {"a number wider than the gap is followed by a space", afterMarkerLines(9, u"#ten"),
         {number(u"10.", 1), itemText(u"ten", 1, 4 * kCharWidth)}},
        {"and so is a deeper one", afterMarkerLines(99, u"##x", u"##"),
         {number(u"100.", 2), itemText(u"x", 2, 5 * kCharWidth)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares the full list, so an extra drawing fails as surely as a missing one.
        EXPECT_EQ(drawsOf(layOut(c.note)), c.draws);
    }
}

TEST_F(RendererTest, AnEmptyNoteDrawsNothingAndLeavesARangeOfFiveLessTheView)
{
    // Line ends alone behave like no text: the empty lines take up tops but do not move the
    // document's bottom, so both notes give 5 - 300 = -295.
    for (const std::u16string note : {u"", u"\r\n\r\n"}) {
        EXPECT_TRUE(drawsOf(layOut(note)).empty());
        EXPECT_EQ(viewer.scrollMax, 5 - kViewHeight);
        EXPECT_EQ(scrollInfo().nMax, 5 - kViewHeight);
    }
}

TEST_F(RendererTest, LinesFollowOnePixelBelowTheHeightTheyTook)
{
    // Twelve words of four letters wrap five to a 200-pixel line: three lines.
    const std::u16string longLine = u"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll";
    // Wrapped lines are counted at the font's height, without the leading a one-line body line
    // gets.
    const int wrapped = 3 * kNormalHeight;
    const int h2 = kHeadingHeights[1];
    const int h1 = kHeadingHeights[0];
    struct Case {
        const char* what;
        std::u16string note;
        // One entry more than the note has lines, the last being where a following line would
        // start.
        std::vector<std::int32_t> tops;
        std::int32_t lastTextTop;
        // The bottom of the last line with text, without the gap below it. In the last case that
        // is 17, although the tops go on past two empty lines.
        std::int32_t documentBottom;
    };
    const Case cases[] = {
        {"a wrapped body line", joinLines({longLine, u"x"}), {0, wrapped + 1, wrapped + 1 + kBodyPitch},
         wrapped + 1, wrapped + 1 + kBodyPitch - 1},
        {"a heading of spaces takes a line of its font", joinLines({u"==  ==", u"x"}),
         {0, h2 + 1, h2 + 1 + kBodyPitch}, h2 + 1, h2 + 1 + kBodyPitch - 1},
        {"empty lines take the context's own font", joinLines({u"", u"", u"x"}),
         {0, kEmptyPitch, 2 * kEmptyPitch, 2 * kEmptyPitch + kBodyPitch}, 2 * kEmptyPitch,
         2 * kEmptyPitch + kBodyPitch - 1},
        {"a heading's font is gone before the empty line after it", joinLines({u"=x=", u"", u"y"}),
         {0, h1 + 1, h1 + 1 + kEmptyPitch, h1 + 1 + kEmptyPitch + kBodyPitch}, h1 + 1 + kEmptyPitch,
         h1 + 1 + kEmptyPitch + kBodyPitch - 1},
        {"empty lines after the last text line do not count", joinLines({u"x", u"", u""}),
         {0, kBodyPitch, kBodyPitch + kEmptyPitch, kBodyPitch + 2 * kEmptyPitch}, 0, kBodyPitch - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<RecordedCall> draws = drawCallsOf(layOut(c.note));
        EXPECT_EQ(viewer.lineTops, c.tops);
        EXPECT_EQ(viewer.scrollMax, c.documentBottom - kViewHeight + 5);
        // Fatal, since back() on an empty list is undefined.
        ASSERT_FALSE(draws.empty());
        EXPECT_EQ(draws.back().rect.top, c.lastTextTop);
    }
}

TEST_F(RendererTest, EveryLineSelectsItsPreviousFontBack)
{
    // A context of the test's own, so that the font left selected after the paint can be read from
    // it.
    RecordingDC dc;
    setRegistryMetrics(dc);
    viewer.setText(joinLines({u"== a ==", u"*b", u"#c", u"d"}).c_str());
    viewer.paint(&dc);

    // Null stands for the font the context began with. It comes back only if every selection was
    // undone, after the heading and the list items as well as after the plain line.
    EXPECT_EQ(dc.currentFont(), nullptr);
    for (const RecordedCall& call : dc.drawCalls())
        EXPECT_NE(call.font, nullptr) << Utf16ToUtf8(call.text);
}

// Swaps a registry style for the length of a test.
class StyleSwap {
public:
    // The member is moved from before it is assigned, so the real style survives in kept_ while
    // the replacement is in use.
    StyleSwap(std::unique_ptr<FontStyle>& member, std::unique_ptr<FontStyle> replacement)
        : member_(member), kept_(std::move(member))
    {
        member_ = std::move(replacement);
    }
    // Runs when a fatal check leaves the test early too. The registry is shared, so a replacement
    // left in it would reach later tests.
    ~StyleSwap() { member_ = std::move(kept_); }

private:
    // A reference into the registry, which has to outlive the swap.
    std::unique_ptr<FontStyle>& member_;
    std::unique_ptr<FontStyle> kept_;
};

// Stands for a style whose font could not be made: the style exists, but asking it for a font
// gives null.
class FailedFontStyle : public FontStyle {
public:
    HFONT font(const Settings*) override { return nullptr; }
};

TEST_F(RendererTest, AMissingStyleSelectsNothingAndAFailedFontIsSelectedAsItIs)
{
    {
        // The braces end this swap before the next one begins, so one style is replaced at a time.
        const StyleSwap missing(filledRegistry().h2, nullptr);
        const std::vector<RecordedCall> calls = layOut(u"== T ==");
        // The text's drawing is the single call. Without a style nothing is selected, so there is
        // nothing to select back either, and the text appears in the context's own font.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(drawsOf(calls), std::vector<Draw>{text(u"T ", "own")});
    }
    {
        const StyleSwap failed(filledRegistry().normal, std::make_unique<FailedFontStyle>());
        const std::vector<RecordedCall> calls = layOut(u"x");
        // Select, draw, select back: the null font is passed on like a good one, and the previous
        // font is still restored.
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].kind, RecordedCall::Kind::SelectObject);
        EXPECT_EQ(calls[0].object, nullptr);
        EXPECT_EQ(drawsOf({calls[1]}), std::vector<Draw>{text(u"x", "own")});
        EXPECT_EQ(calls[2].kind, RecordedCall::Kind::SelectObject);
    }
}

// Sixty lines of one body-line pitch: every tenth a body line, the others
// numbered items, so the numbers on screen depend on the lines above.
std::u16string numberedSections()
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < 60; ++i)
        lines.push_back(i % 10 == 0 ? u"section" : u"#item " + Utf8ToUtf16(std::to_string(i)));
    return joinLines(lines);
}

TEST_F(RendererTest, ARepaintAfterAScrollDrawsTheLinesInViewAtTheirRecordedTops)
{
    // The layout ran at position 0, so these tops are document coordinates, and taking the
    // position off gives the expected place on the screen.
    const std::vector<RecordedCall> layout = drawCallsOf(layOut(numberedSections()));
    const std::int32_t range = scrollInfo().nMax;
    SendMessageW(viewer.window, WM_VSCROLL, SB_PAGEDOWN, 0);
    const int position = scrollInfo().nPos;
    ASSERT_EQ(position, kViewHeight);

    const std::vector<RecordedCall> repaint = drawCallsOf(paintOnRecorder());

    // Line i starts at i * pitch. In view at position 300: line 16 (288 to
    // 305) to line 33 (594 to 611, its top 294 on screen); line 34 would
    // start below the view. The lines above lie wholly above the view and
    // draw nothing, their numbers neither.
    const int firstInView = 16;
    const int lastInView = 33;
    std::vector<std::pair<Draw, int>> expected;
    for (const RecordedCall& call : layout) {
        const int line = call.rect.top / kBodyPitch;
        if (line >= firstInView && line <= lastInView)
            expected.push_back({drawsOf({call})[0], call.rect.top - position});
    }
    std::vector<std::pair<Draw, int>> drawn;
    for (const RecordedCall& call : repaint)
        drawn.push_back({drawsOf({call})[0], call.rect.top});
    EXPECT_EQ(drawn, expected);
    // A repaint works from the recorded tops and leaves the range alone.
    EXPECT_EQ(scrollInfo().nMax, range);
}

// A note as long as a note gets: sections of nested numbers and bullets
// under headings, wrapped body lines, empty lines, line feeds inside lines
// and headings without their closing run, so that what a line in view shows
// depends on many lines above it.
std::u16string deepNote()
{
    const std::u16string lines[] = {
        u"== Section ==",
        u"#one",
        u"##one and a half, which wraps over more than a single line of the view",
        u"###deeper",
        u"#two",
        u"*a bullet",
        u"#three",
        u"",
        u"**\nnested after a line feed",
        u"##after",
        u"=== not closed",
        u"#again",
        u"text\ndropped before it",
        u"",
        u"",
    };
    std::u16string note;
    // Repeats the fifteen lines until the limit is reached. The cut that follows makes the length
    // exact and may fall inside a line.
    for (std::size_t i = 0; note.size() < MemoViewer::kTextLimit; ++i)
        note += lines[i % std::size(lines)] + u"\r\n";
    note.resize(MemoViewer::kTextLimit);
    return note;
}

TEST_F(RendererTest, ARepaintDeepInANoteDrawsWhatTheLayoutDrewInView)
{
    const std::vector<RecordedCall> layout = drawCallsOf(layOut(deepNote()));
    const std::vector<std::int32_t> tops = viewer.lineTops;
    const std::int32_t end = viewer.scrollMax;
    // Makes sure that the middle line has hundreds of lines above it for its numbers to depend on.
    ASSERT_GT(tops.size(), 1000u);
    const std::size_t middle = tops.size() / 2;
    struct Case {
        const char* what;
        std::int32_t position;
    };
    // One pixel decides whether the line above the middle one is in view. At the middle line's top
    // it is out, and a pixel higher its gap is in, which counts as the line being in view.
    const Case cases[] = {
        {"the top", 0},
        {"a line's top in the middle", tops[middle]},
        {"a pixel above it", tops[middle] - 1},
        {"a pixel into it", tops[middle] + 1},
        {"ten pixels before the end", end - 10},
        {"the end", end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setScrollPosition(c.position);
        // The expected calls are worked out from c.position, so a position cut to the range would
        // make the comparison meaningless.
        ASSERT_EQ(scrollInfo().nPos, c.position);
        // The layout drew every line at its document y; the lines in view
        // reach below the view's top and start at most at its bottom.
        std::vector<std::pair<Draw, int>> expected;
        for (const RecordedCall& call : layout) {
            const auto line = std::upper_bound(tops.begin(), tops.end(), call.rect.top) - tops.begin() - 1;
            const bool inView = tops[line + 1] > c.position && tops[line] - c.position <= kViewHeight;
            if (inView)
                expected.push_back({drawsOf({call})[0], call.rect.top - c.position});
        }
        std::vector<std::pair<Draw, int>> drawn;
        for (const RecordedCall& call : drawCallsOf(paintOnRecorder()))
            drawn.push_back({drawsOf({call})[0], call.rect.top});
        // Guards against two empty lists passing as equal.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(drawn, expected);
    }
}

TEST_F(RendererTest, BigNotesScrollToTheirEnd)
{
    struct Case {
        const char* what;
        std::u16string line;
        int count;
        int lineHeight;
    };
    // The second note puts lines at positions that do not fit into sixteen bits, so a coordinate
    // cut to that width would show up in the tops or in the final paint.
    const Case cases[] = {
        {"3000 lines", u"n", 3000, kNormalHeight + kNormalLeading},
        {"taller than 65535 pixels", u"=a=", 2200, kHeadingHeights[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::u16string> lines(c.count, c.line);
        layOut(joinLines(lines));
        const int pitch = c.lineHeight + 1;
        // For 3000 lines with a pitch of 18 the last top is 2999 * 18 = 53982, and the range ends
        // at 53982 + 17 - 300 + 5 = 53704.
        const std::int32_t lastTop = (c.count - 1) * pitch;
        ASSERT_EQ(viewer.lineTops.size(), static_cast<std::size_t>(c.count + 1));
        EXPECT_EQ(viewer.lineTops[c.count - 1], lastTop);
        EXPECT_EQ(viewer.scrollMax, lastTop + c.lineHeight - kViewHeight + 5);

        SendMessageW(viewer.window, WM_KEYDOWN, VK_END, 0);
        EXPECT_EQ(scrollInfo().nPos, viewer.scrollMax);
        const std::vector<RecordedCall> atEnd = drawCallsOf(paintOnRecorder());
        ASSERT_FALSE(atEnd.empty());
        // At the end of the range five pixels stay free below the last line. For a body line of 17
        // its top is at 300 - 5 - 17 = 278.
        EXPECT_EQ(atEnd.back().rect.top, kViewHeight - 5 - c.lineHeight);
        // The first line drawn starts at or above the view's top and, by the next check, reaches
        // below it. So the view is filled from its top edge, and the lines wholly above it are
        // left out.
        EXPECT_LE(atEnd.front().rect.top, 0);
        EXPECT_GT(atEnd.front().rect.top + pitch, 0);
    }
}

}  // namespace
