// The whole program started in-process: the preview and the editor's
// rendered view lay their text out again when the screen changes width, and
// the pixels on the screen show the text wrapping at the new edge.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <string>

#include "app/modes.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/window_object.h"
#include "resources/resource_ids.h"
#include "tests/support/program_run.h"

using namespace platform::testing;

namespace {

// One paragraph long enough to wrap at every width the tests use.
std::string paragraph()
{
    std::string words;
    for (int i = 0; i < 120; ++i)
        words += "word" + std::to_string(i) + " ";
    return words + "\n";
}

constexpr char16_t kNote[] = u"notes\\long.txt";

// Where the text of a viewer may be drawn, in screen coordinates: its
// client area, less the margin that the text keeps from the right edge.
struct TextArea {
    int left = 0;
    int top = 0;
    int right = 0;   // the wrap edge
    int bottom = 0;
};

TextArea textAreaOf(const MemoViewer& viewer)
{
    RECT window;
    GetWindowRect(viewer.window, &window);
    RECT client;
    GetClientRect(viewer.window, &client);
    const int left = window.left + 1;  // inside the border
    return {left, static_cast<int>(window.top) + 1, left + static_cast<int>(window.right - window.left) - 20,
            static_cast<int>(window.top) + 1 + static_cast<int>(client.bottom)};
}

// The rightmost dark pixel of the viewer's client area, as an offset from
// the client's left edge; -1 when nothing is drawn.
int rightmostInk(const MemoViewer& viewer)
{
    runUntilIdle();
    const QImage screen = platform::screenWidget()->grab().toImage();
    RECT client;
    GetClientRect(viewer.window, &client);
    const TextArea area = textAreaOf(viewer);
    int rightmost = -1;
    for (int y = area.top; y < area.bottom && y < screen.height(); ++y) {
        for (int x = area.left; x < area.left + client.right && x < screen.width(); ++x) {
            if (qGray(screen.pixel(x, y)) < 128)
                rightmost = std::max(rightmost, x - area.left);
        }
    }
    return rightmost;
}

int wrapEdge(const MemoViewer& viewer)
{
    const TextArea area = textAreaOf(viewer);
    return area.right - area.left;
}

struct Observed {
    int edge = 0;
    int ink = 0;
    std::size_t lines = 0;
    std::int32_t height = 0;
};

Observed observe(const MemoViewer& viewer)
{
    return {wrapEdge(viewer), rightmostInk(viewer), viewer.lineTops.size(), viewer.lineTops.back()};
}

void expectWrappedAtItsEdge(const Observed& seen)
{
    EXPECT_GT(seen.ink, seen.edge - 80) << "the text reaches towards the edge";
    EXPECT_LT(seen.ink, seen.edge) << "no letter goes past the edge";
}

TEST(Rewrap, ThePreviewWrapsAtTheWidthOfTheScreen)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/long.txt", paragraph());
    Observed start;
    Observed wide;
    Observed narrow;
    program.run({
        [&] {
            setScreenSize(480, 640);
            browserMode.setFile(kNote);
        },
        [&] { start = observe(browserMode.viewer); },
        [&] { setScreenSize(1280, 640); },
        [&] { wide = observe(browserMode.viewer); },
        [&] { setScreenSize(300, 640); },
        [&] { narrow = observe(browserMode.viewer); },
    });
    ASSERT_EQ(program.stepsRun(), 6u);
    expectWrappedAtItsEdge(start);
    expectWrappedAtItsEdge(wide);
    expectWrappedAtItsEdge(narrow);
    EXPECT_GT(wide.edge, start.edge + 700);
    EXPECT_GT(wide.ink, start.edge) << "text goes past the start-up edge";
    EXPECT_LT(wide.height, start.height) << "fewer wrapped lines";
    EXPECT_GT(narrow.height, start.height) << "more wrapped lines";
}

TEST(Rewrap, TheEditorsRenderedViewTakesTheWidthItWasGivenWhileTheTextWasEdited)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/long.txt", paragraph());
    Observed start;
    Observed wide;
    program.run({
        [&] {
            setScreenSize(480, 640);
            openNoteInEditor(kNote);
        },
        [&] { start = observe(editorMode.viewer); },
        [&] { SendMessageW(FindWindowW(u"PAGELARK", u"Pagelark"), WM_COMMAND, IDM_EDITOR_SMART, 0); },
        [&] { setScreenSize(1000, 640); },
        [&] { SendMessageW(FindWindowW(u"PAGELARK", u"Pagelark"), WM_COMMAND, IDM_EDITOR_SMART, 0); },
        [&] { wide = observe(editorMode.viewer); },
    });
    ASSERT_EQ(program.stepsRun(), 6u);
    expectWrappedAtItsEdge(start);
    expectWrappedAtItsEdge(wide);
    EXPECT_GT(wide.edge, start.edge + 400);
    EXPECT_LT(wide.height, start.height);
}

}  // namespace
