// The whole program started in-process: the browser's preview, tapped and
// wheeled over as the user does, takes the keyboard focus and scrolls.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <string>

#include "app/modes.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/window_object.h"
#include "tests/support/program_run.h"

using namespace platform::testing;

namespace {

// Long enough for the preview to have room below for the arrow key's step and the wheel's three
// lines.
std::string manyLines()
{
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += "line " + std::to_string(i) + "\n";
    return lines;
}

// The widget that receives Qt's events for the viewer's window. Sending to it takes input through
// the platform's translation, as real input would go.
QWidget* previewClient()
{
    return platform::clientWidgetOf(browserMode.viewer.window);
}

void tapPreview()
{
    QWidget* client = previewClient();
    const QPointF at(20, 20);
    QMouseEvent press(QEvent::MouseButtonPress, at, client->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(client, &press);
    // The buttons argument is NoButton here because it gives what is still held once the left
    // button is up.
    QMouseEvent release(QEvent::MouseButtonRelease, at, client->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(client, &release);
    runUntilIdle();
}

void turnWheelOverPreview(int turned)
{
    QWidget* client = previewClient();
    const QPointF at(20, 20);
    QWheelEvent event(at, client->mapToGlobal(at), QPoint(), QPoint(0, turned), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(client, &event);
    runUntilIdle();
}

int previewPosition()
{
    SCROLLINFO info;
    // Asks for the position alone, the one field read below.
    info.fMask = SIF_POS;
    GetScrollInfo(browserMode.viewer.window, SB_VERT, &info);
    return info.nPos;
}

TEST(PreviewInput, ATapGivesThePreviewTheFocusForItsKeysAndTheWheelScrollsIt)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/lines.txt", manyLines());
    // The steps store what they see in these variables, and the checks follow once the run is
    // over.
    HWND focusBefore = nullptr;
    HWND focusAfterTap = nullptr;
    std::vector<int> positions;
    std::int32_t linePitch = 0;
    program.run({
        [&] { browserMode.setFile(u"notes\\lines.txt"); },
        [&] {
            // Taken before the tap, to show that the preview did not have the focus already.
            focusBefore = GetFocus();
            tapPreview();
            focusAfterTap = GetFocus();
            pressKey(VK_DOWN);
            runUntilIdle();
            positions.push_back(previewPosition());
            // Back to the top, so the wheel's distance is measured from 0 and not from the arrow
            // key's 10.
            pressKey(VK_HOME);
            runUntilIdle();
            positions.push_back(previewPosition());
            turnWheelOverPreview(-120);
            positions.push_back(previewPosition());
            // The first line starts at 0, so the second line's top is the height of a line with
            // its gap.
            linePitch = browserMode.viewer.lineTops[1];
        },
    });
    // Fatal, because a run that stopped early would leave the positions and the pitch unfilled.
    ASSERT_EQ(program.stepsRun(), 2u);
    EXPECT_NE(focusBefore, browserMode.viewer.window);
    EXPECT_EQ(focusAfterTap, browserMode.viewer.window);
    // The note's lines are body lines of one line each: the wheel's notch
    // shows the fourth at the top.
    EXPECT_EQ(positions, (std::vector<int>{10, 0, 3 * linePitch}));
}

}  // namespace
