// The viewer window: keys and scroll-bar steps, dragging and gliding with
// the stylus on timer 506, resizing, and filling it from text and files.

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/painter_dc.h"
#include "platform/testing.h"
#include "platform/window_object.h"
#include "platform/wstring.h"
#include "tests/viewer/viewer_fixture.h"

namespace {

// Sixty body lines: a range well beyond the view.
std::u16string longNote()
{
    return joinLines(std::vector<std::u16string>(60, u"line"));
}

// Starts every test from a laid-out long note, with the end of its range in maximum. Tests drive
// the window through messages, stylus calls and timer ticks, and read the outcome from its scroll
// bar.
class MemoViewerTest : public ViewerTest {
protected:
    void SetUp() override
    {
        // This override replaces the base set-up, so it has to call it, and does so before using
        // the viewer.
        ViewerTest::SetUp();
        layOut(longNote());
        maximum = scrollInfo().nMax;
        // The view is 300 pixels high, so the range passes 600 and start positions such as 400 and
        // 500 lie inside it without being clipped.
        ASSERT_GT(maximum, 2 * kViewHeight);
    }

    // Timer periods pass: the queued ticks are handled, and what they painted.
    void tick()
    {
        platform::testing::fireTimers();
        platform::testing::runUntilIdle();
    }

    bool glideTimerRunning() const
    {
        const auto timers = platform::testing::runningTimers();
        // Timers are matched by window and number together, so a timer with the same number on
        // another window does not count.
        return std::find(timers.begin(), timers.end(), std::pair{viewer.window, MemoViewer::kGlideTimer}) !=
               timers.end();
    }

    // The x coordinate stays at 10 because the tests vary the height alone.
    void stylus(UINT message, int y) { platform::testing::stylus(viewer.window, message, 10, y); }

    // The height of what the viewer has asked to have repainted.
    int invalidHeight() const { return viewer.window->invalid.boundingRect().height(); }

    int clientHeight() const
    {
        RECT client;
        GetClientRect(viewer.window, &client);
        // A client rectangle starts at 0, so its bottom is its height.
        return client.bottom;
    }

    // Tells a viewer without a text, which gives "(none)", from one that holds an empty text.
    std::u16string textShown() const { return viewer.text ? std::u16string(viewer.text.get()) : u"(none)"; }

    // The end of the long note's range at the fixture's size. It keeps that value when a test lays
    // out another note or resizes the view.
    int maximum = 0;
};

TEST_F(MemoViewerTest, KeysAndScrollBarStepsMoveTheTextAndRepaintOnlyWhatUncovers)
{
    struct Case {
        const char* what;
        UINT message;
        WPARAM code;
        int start;
        int expected;
    };
    // Rows are independent: the loop sets the start position anew. A page is the view's height of
    // 300, so a page back from 400 ends at 100, and a page down from maximum - 100 is cut to
    // maximum.
    const Case cases[] = {
        {"down moves ten pixels", WM_KEYDOWN, VK_DOWN, 0, 10},
        {"up moves ten pixels back", WM_KEYDOWN, VK_UP, 100, 90},
        {"up at the top scrolls nothing", WM_KEYDOWN, VK_UP, 0, 0},
        {"end goes to the end of the range", WM_KEYDOWN, VK_END, 0, maximum},
        {"home goes to the top", WM_KEYDOWN, VK_HOME, 500, 0},
        {"other keys do nothing", WM_KEYDOWN, VK_LEFT, 100, 100},
        {"a page is the recorded height", WM_VSCROLL, SB_PAGEDOWN, 0, kViewHeight},
        {"a page back", WM_VSCROLL, SB_PAGEUP, 400, 400 - kViewHeight},
        {"a page stops at the end", WM_VSCROLL, SB_PAGEDOWN, maximum - 100, maximum},
        {"the end of a scroll moves nothing", WM_VSCROLL, SB_ENDSCROLL, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setScrollPosition(c.start);
        // Setting the position can itself ask for a repaint. Clearing that leaves the height
        // measured below to the message alone.
        ValidateRect(viewer.window, nullptr);

        SendMessageW(viewer.window, c.message, c.code, 0);

        EXPECT_EQ(scrollInfo().nPos, c.expected);
        // A scroll uncovers a strip as high as the distance moved: 10 pixels for an arrow key,
        // none when the position stays. A jump longer than the view, such as End from the top,
        // repaints the client area once and no more.
        EXPECT_EQ(invalidHeight(), std::min(std::abs(c.expected - c.start), clientHeight()));
    }
}

TEST_F(MemoViewerTest, AKeyPressedWhileTheViewerHasTheFocusScrollsIt)
{
    // The table test sends its messages straight to the window. Here the key has to find the
    // viewer through the focus.
    SetFocus(viewer.window);
    platform::testing::pressKey(VK_DOWN);
    platform::testing::runUntilIdle();
    EXPECT_EQ(scrollInfo().nPos, 10);

    platform::testing::pressKey(VK_END);
    platform::testing::runUntilIdle();
    EXPECT_EQ(scrollInfo().nPos, maximum);
}

// What a body line takes on the screen with its gap, measured apart from
// the viewer.
int bodyLinePitchOnScreen()
{
    // One pixel is enough, as the image merely gives the painter something to measure fonts on.
    QImage image(1, 1, QImage::Format_RGB32);
    QPainter painter(&image);
    PainterDC dc(&painter);
    SelectObject(&dc, filledRegistry().normal->handle);
    TEXTMETRICW metrics;
    GetTextMetricsW(&dc, &metrics);
    // The added 1 is the gap below a line. The value depends on the font the screen provides, so
    // the wheel tests measure it instead of using the recorder's fixed metrics.
    return metrics.tmHeight + metrics.tmExternalLeading + 1;
}

class WheelOverViewerTest : public MemoViewerTest {
protected:
    void SetUp() override
    {
        MemoViewerTest::SetUp();
        // The viewer is painted on the screen once, as it is before anyone
        // can turn the wheel over it.
        InvalidateRect(viewer.window, nullptr, TRUE);
        platform::testing::runUntilIdle();
        pitch = bodyLinePitchOnScreen();
        // Three lines are then more than 30 pixels, which a single arrow-key step of 10 cannot be
        // mistaken for.
        ASSERT_GT(pitch, 10);
    }

    // Sends a Qt event to the client widget, so the way from Qt to the viewer's window is covered
    // too. The value is the angle delta, in which 120 is one notch and a negative value turns
    // towards the user.
    void turnWheel(int turned)
    {
        QWidget* client = platform::clientWidgetOf(viewer.window);
        const QPointF position(10, 10);
        QWheelEvent event(position, client->mapToGlobal(position), QPoint(), QPoint(0, turned), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(client, &event);
    }

    int pitch = 0;
};

TEST_F(WheelOverViewerTest, ANotchMovesTheTextByThreeBodyLines)
{
    struct Case {
        const char* what;
        short delta;
        int start;
        int expected;
    };
    // With a pitch of 18, for example, a notch from 0 ends at 54, and a notch back from 200 ends
    // at 146. The last three rows start at or near an end of the range, where the step is cut
    // short.
    const Case cases[] = {
        {"a notch towards the user shows the lines below", -120, 0, 3 * pitch},
        {"a notch away from the user shows the lines above", 120, 200, 200 - 3 * pitch},
        {"two notches move six lines", -240, 0, 6 * pitch},
        {"at the top a notch away moves nothing", 120, 0, 0},
        {"near the end the text stops at the end", -120, maximum - 5, maximum},
        {"at the end a notch towards the user moves nothing", -120, maximum, maximum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setScrollPosition(c.start);
        ValidateRect(viewer.window, nullptr);

        // The delta travels as the high word of wParam. The cast to WORD keeps its bits, so -120
        // goes as 0xFF88 and has to be read back as a signed value.
        SendMessageW(viewer.window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(c.delta)), 0);

        EXPECT_EQ(scrollInfo().nPos, c.expected);
        EXPECT_EQ(invalidHeight(), std::min(std::abs(c.expected - c.start), clientHeight()));
    }
}

TEST_F(WheelOverViewerTest, TheWheelTurnedOverTheViewerScrollsIt)
{
    turnWheel(-120);
    EXPECT_EQ(scrollInfo().nPos, 3 * pitch);
    // Half a notch moves nothing yet. The second half completes the 120 and takes the text back by
    // the full three lines, so part turns are added up and not dropped.
    turnWheel(60);
    EXPECT_EQ(scrollInfo().nPos, 3 * pitch);
    turnWheel(60);
    EXPECT_EQ(scrollInfo().nPos, 0);
}

TEST_F(MemoViewerTest, ATapGivesTheViewerTheFocusAndItsKeys)
{
    // The focus starts on another window, so the tap has to be what moves it.
    SetFocus(parent);
    stylus(WM_LBUTTONDOWN, 50);
    stylus(WM_LBUTTONUP, 50);
    EXPECT_EQ(GetFocus(), viewer.window);

    platform::testing::pressKey(VK_DOWN);
    platform::testing::runUntilIdle();
    EXPECT_EQ(scrollInfo().nPos, 10);
}

TEST_F(MemoViewerTest, TheTextFollowsTheStylusAtEveryTick)
{
    setScrollPosition(100);
    stylus(WM_LBUTTONDOWN, 50);
    stylus(WM_MOUSEMOVE, 80);
    tick();
    // The stylus went down by 30, from 50 to 80, and the text goes with it: 100 - 30 = 70.
    EXPECT_EQ(scrollInfo().nPos, 70);

    // A tick without a new movement scrolls nothing, since the 30 pixels have been used up. The
    // timer keeps running because the stylus is still down.
    tick();
    EXPECT_EQ(scrollInfo().nPos, 70);
    EXPECT_TRUE(glideTimerRunning());

    stylus(WM_MOUSEMOVE, 60);
    tick();
    // Measured from the last tick and not from where the drag began: 80 to 60 is 20 upwards, so 70
    // becomes 90.
    EXPECT_EQ(scrollInfo().nPos, 90);
}

TEST_F(MemoViewerTest, ALiftedStylusGlidesOnAndSlowsDown)
{
    struct Case {
        const char* what;
        int decrease;
        int start;
        int dragTo;  // from y = 100
        std::vector<int> positions;  // after the drag's tick, then after each tick of the glide
    };
    // In the first row the drag of 12 takes 500 to 488. The glide then moves 12 - 5 = 7 to 481 and
    // 7 - 5 = 2 to 479, after which no speed is left. The other rows keep 30 per tick until the
    // end of the range stops them; the last step to maximum is cut from 30 to 20.
    const Case cases[] = {
        {"by the decrease per tick", 5, 500, 112, {488, 481, 479}},
        {"at constant speed without a decrease, to the very top", 0, 90, 130, {60, 30, 0}},
        {"upwards to the end of the range", 0, maximum - 50, 70, {maximum - 20, maximum}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(loadSettings(settings, folder, viewerSettings(c.decrease)));
        setScrollPosition(c.start);

        stylus(WM_LBUTTONDOWN, 100);
        stylus(WM_MOUSEMOVE, c.dragTo);
        // This tick has to come before the lift: the distance it scrolls is the speed the glide
        // begins with.
        tick();
        stylus(WM_LBUTTONUP, c.dragTo);
        std::vector<int> positions = {scrollInfo().nPos};
        while (positions.size() < c.positions.size()) {
            tick();
            positions.push_back(scrollInfo().nPos);
        }
        EXPECT_EQ(positions, c.positions);
        // The timer outlives the last movement. It takes one more tick, which finds nothing left
        // to move, to set the velocity to 0 and stop it.
        EXPECT_TRUE(glideTimerRunning());

        tick();
        EXPECT_EQ(scrollInfo().nPos, c.positions.back());
        EXPECT_EQ(viewer.velocity, 0);
        EXPECT_FALSE(glideTimerRunning());
    }
}

TEST_F(MemoViewerTest, AStylusDownStopsAGlideAndStartsANewDrag)
{
    setScrollPosition(300);
    stylus(WM_LBUTTONDOWN, 100);
    stylus(WM_MOUSEMOVE, 150);
    tick();
    stylus(WM_LBUTTONUP, 150);
    tick();
    // The drag of 50 takes 300 to 250, and the glide's first tick moves 50 - 5 = 45 further.
    ASSERT_EQ(scrollInfo().nPos, 205);

    stylus(WM_LBUTTONDOWN, 150);
    tick();
    // The speed of the old glide is gone, and a stylus that has not moved since it came down
    // scrolls nothing. The timer runs on for the new drag.
    EXPECT_EQ(scrollInfo().nPos, 205);
    EXPECT_TRUE(glideTimerRunning());
}

TEST_F(MemoViewerTest, DraggingANoteShorterThanTheViewMovesNothing)
{
    layOut(u"x");
    // A single line of 17 pixels in a view of 300 gives 17 - 300 + 5 = -278, so the range ends
    // below its start.
    ASSERT_LT(scrollInfo().nMax, 0);
    stylus(WM_LBUTTONDOWN, 100);
    stylus(WM_MOUSEMOVE, 70);
    ValidateRect(viewer.window, nullptr);

    // Sent directly and not through tick(), which would also run the pending paint and so empty
    // the invalid region before it is read.
    SendMessageW(viewer.window, WM_TIMER, MemoViewer::kGlideTimer, 0);

    EXPECT_EQ(scrollInfo().nPos, 0);
    EXPECT_EQ(invalidHeight(), 0);
}

TEST_F(MemoViewerTest, ClearingTheTextLeavesAGlideToStopByItself)
{
    setScrollPosition(300);
    stylus(WM_LBUTTONDOWN, 100);
    stylus(WM_MOUSEMOVE, 112);
    tick();
    stylus(WM_LBUTTONUP, 112);

    viewer.clearText();
    // Clearing leaves no text at all, unlike a failed load, which leaves an empty one.
    EXPECT_EQ(viewer.text, nullptr);
    EXPECT_EQ(scrollInfo().nPos, 0);
    EXPECT_TRUE(glideTimerRunning());

    // Three ticks are enough at a decrease of 5: a speed of 12 falls to 7, then to 2, and then
    // runs out.
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_FALSE(glideTimerRunning());
}

TEST_F(MemoViewerTest, ResizingChangesTheRangeByTheChangeOfHeightWithoutANewLayout)
{
    const std::vector<std::int32_t> tops = viewer.lineTops;

    viewer.resize(kLeft, kTop, kRight - kLeft, kViewHeight - 40);

    // The range ends at the document's bottom less the view's height plus 5, so a view 40 pixels
    // lower adds 40.
    EXPECT_EQ(scrollInfo().nMax, maximum + 40);
    EXPECT_EQ(viewer.scrollMax, maximum + 40);
    EXPECT_EQ(platform::testing::placement(viewer.window).bottom, kTop + kViewHeight - 40);
    // Painting is when a pending layout would run, so the tops and the range are compared after
    // it.
    paintOnRecorder();
    EXPECT_EQ(viewer.lineTops, tops);
    EXPECT_EQ(scrollInfo().nMax, maximum + 40);
}

TEST_F(MemoViewerTest, ResizingKeepsAPendingLayoutPending)
{
    viewer.setText(u"x");
    viewer.resize(kLeft, kTop, kRight - kLeft, kViewHeight - 40);
    // Setting a text puts the range at 0 until the layout. Adding the 40 pixels already here would
    // mix them with a range that has not been worked out.
    EXPECT_EQ(viewer.scrollMax, 0);

    paintOnRecorder();
    // The table holds one entry more than there are lines: the last is where a next line would
    // start, here 18.
    EXPECT_EQ(viewer.lineTops, (std::vector<std::int32_t>{0, kNormalHeight + kNormalLeading + 1}));
    EXPECT_EQ(scrollInfo().nMax, kNormalHeight + kNormalLeading - (kViewHeight - 40) + 5);
}

// Sixty paragraphs that wrap to three lines at the fixture's width and fit
// on one line at 600 pixels; each starts with its number.
std::u16string paragraphs()
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < 60; ++i)
        lines.push_back(Utf8ToUtf16(std::to_string(i)) + u" bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk");
    return joinLines(lines);
}

// A wrapped body line takes three times the font's height without the leading, whereas a line that
// fits takes height and leading once. Both add the gap of one pixel.
constexpr int kWrappedPitch = 3 * kNormalHeight + 1;
constexpr int kWidePitch = kNormalHeight + kNormalLeading + 1;
constexpr int kWideWidth = 600;

TEST_F(MemoViewerTest, AChangeOfWidthLaysTheTextOutAgainAtTheNewWidth)
{
    layOut(paragraphs());
    ASSERT_EQ(viewer.lineTops[1], kWrappedPitch);

    viewer.resize(kLeft, kTop, kWideWidth, kViewHeight);
    const std::vector<RecordedCall> wide = paintOnRecorder();
    EXPECT_EQ(viewer.lineTops[1], kWidePitch);
    EXPECT_EQ(scrollInfo().nMax, 60 * kWidePitch - 1 - kViewHeight + 5);
    for (const RecordedCall& call : wide) {
        if (call.kind == RecordedCall::Kind::DrawText) {
            // Text reaches to 20 pixels from the right edge, so at the new width of 600 each
            // drawing ends at 580.
            EXPECT_EQ(call.rect.right, kWideWidth - 20);
        }
    }

    viewer.resize(kLeft, kTop, kRight - kLeft, kViewHeight);
    paintOnRecorder();
    EXPECT_EQ(viewer.lineTops[1], kWrappedPitch);
}

// The first text drawn at or below the top of the view.
std::u16string firstTextInView(const std::vector<RecordedCall>& calls)
{
    for (const RecordedCall& call : calls) {
        // A line cut by the top edge has a negative top but still counts while part of its text
        // height is in view. The text up to its first space is the paragraph's number.
        if (call.kind == RecordedCall::Kind::DrawText && call.rect.top + kNormalHeight > 0)
            return call.text.substr(0, call.text.find(u' '));
    }
    return u"(none)";
}

TEST_F(MemoViewerTest, AChangeOfWidthKeepsTheLineAtTheTopOfTheView)
{
    struct Case {
        const char* what;
        int start;     // laid out at the fixture's width
        int expected;  // once laid out at 600 pixels
        std::u16string topLine;
    };
    const Case cases[] = {
        {"the top stays the top", 0, 0, u"0"},
        {"a line's top stays its top", 20 * kWrappedPitch, 20 * kWidePitch, u"20"},
        {"halfway into a line stays halfway into it", 20 * kWrappedPitch + 24, 20 * kWidePitch + 24 * kWidePitch / kWrappedPitch,
         u"20"},
        {"past the new end of the range, the end", 59 * kWrappedPitch, 60 * kWidePitch - 1 - kViewHeight + 5, u"43"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case left the view 600 pixels wide, and each start position is meant for
        // the fixture's width.
        viewer.resize(kLeft, kTop, kRight - kLeft, kViewHeight);
        layOut(paragraphs());
        setScrollPosition(c.start);

        viewer.resize(kLeft, kTop, kWideWidth, kViewHeight);
        ValidateRect(viewer.window, nullptr);
        // The first paint lays the text out at the new width and moves the position. The paint at
        // the end of the case then shows what is drawn there.
        paintOnRecorder();
        EXPECT_EQ(scrollInfo().nPos, c.expected);
        // What the layout pass drew at the old position is drawn again.
        EXPECT_EQ(invalidHeight(), c.expected == c.start ? 0 : clientHeight());

        EXPECT_EQ(firstTextInView(paintOnRecorder()), c.topLine);
    }
}

TEST_F(MemoViewerTest, ANewTextAfterAChangeOfWidthStartsAtItsTop)
{
    setScrollPosition(200);
    viewer.resize(kLeft, kTop, kWideWidth, kViewHeight);
    layOut(paragraphs());
    // The position of 200 belonged to the old text. The pending change of width must not carry it
    // over to the new one.
    EXPECT_EQ(scrollInfo().nPos, 0);
    EXPECT_EQ(viewer.lineTops[1], kWidePitch);
}

// A note that exactly fills the view has a range of 0 to 0: it is laid out
// once, and later paints take the line tops from the table.
TEST_F(MemoViewerTest, ANoteWhoseRangeIsExactlyZeroIsLaidOutOnce)
{
    // Two lines of 17 with one gap between them end at 35, and with the 5 extra pixels that makes
    // a view of 40 and a range of 35 - 40 + 5 = 0.
    const int fits = 2 * (kNormalHeight + kNormalLeading) + 1 + 5;
    viewer.resize(kLeft, kTop, kRight - kLeft, fits);
    layOut(joinLines({u"x", u"y"}));
    ASSERT_EQ(viewer.scrollMax, 0);
    ASSERT_EQ(scrollInfo().nMax, 0);
    // A range of 0 is also what a text has before its layout, so the flag has to tell the two
    // apart.
    EXPECT_FALSE(viewer.layoutPending);

    // A layout pass would set the range again.
    SCROLLINFO range;
    range.fMask = SIF_RANGE;
    range.nMax = 40;
    // Set behind the viewer's back, the 40 serves as a marker: it stays if the paint runs no
    // layout.
    SetScrollInfo(viewer.window, SB_VERT, &range, TRUE);
    paintOnRecorder();
    EXPECT_EQ(scrollInfo().nMax, 40);
}

TEST_F(MemoViewerTest, AFileThatCannotBeOpenedShowsAnEmptyView)
{
    // Starts away from the top, so that the return to 0 below is the load's doing.
    setScrollPosition(200);
    platform::testing::runUntilIdle();

    viewer.loadFile(Utf8ToUtf16(folder.filePath(QStringLiteral("missing.txt")).toStdString()).c_str());

    EXPECT_EQ(textShown(), u"");
    EXPECT_EQ(scrollInfo().nPos, 0);
    // The window was invalidated: its paint laid out the empty text.
    platform::testing::runUntilIdle();
    // An empty text has its bottom at 0, which leaves 0 - 300 + 5 = -295.
    EXPECT_EQ(scrollInfo().nMax, 5 - kViewHeight);
}

TEST_F(MemoViewerTest, AFileIsReadWithItsLinesEndedByCrLf)
{
    const QString path = folder.filePath(QStringLiteral("note.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("== T ==\nbody\n");
    // Closing writes out what QFile has buffered, so the viewer finds the whole note on disk.
    file.close();

    viewer.loadFile(path.toStdU16String().c_str());

    EXPECT_EQ(textShown(), u"== T ==\r\nbody\r\n");
    platform::testing::runUntilIdle();
    EXPECT_NE(viewer.scrollMax, 0) << "loading invalidates, and the paint that follows lays the text out";
    EXPECT_EQ(scrollInfo().nMax, viewer.scrollMax);
}

TEST_F(MemoViewerTest, ALongerTextKeepsItsFirst16384Characters)
{
    const std::u16string text(20000, u'a');
    viewer.setText(text.c_str());
    EXPECT_EQ(textShown(), text.substr(0, MemoViewer::kTextLimit));

    // Lines of 98 letters: 100 characters each with their CR LF.
    std::string bytes;
    std::u16string expected;
    // The limit applies to the text with its CR LF and not to the file's bytes. The 200 lines make
    // 20000 characters, of which 16384 remain: 163 whole lines and 84 letters of the next.
    for (int line = 0; line < 200; ++line) {
        bytes += std::string(98, 'b') + "\n";
        expected += std::u16string(98, u'b') + u"\r\n";
    }
    const QString path = folder.filePath(QStringLiteral("long.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qsizetype>(bytes.size()));
    file.close();

    viewer.loadFile(path.toStdU16String().c_str());
    EXPECT_EQ(textShown(), expected.substr(0, MemoViewer::kTextLimit));
}

}  // namespace
