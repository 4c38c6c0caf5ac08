// The browser's keys in the whole program: Ctrl+N, Ctrl+Shift+N and Delete
// reach the browser through accelerator table 2, and Delete in a label
// editor stays an editing key.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "app/modes.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "tests/browser/browser_fixture.h"
#include "tests/support/program_run.h"

using namespace platform::testing;

namespace {

void pressControlShift(int key)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(focus, &press);
}

}  // namespace

TEST(BrowserKeys, ControlNAndControlShiftNMakeAFileAndAFolder)
{
    ProgramRun program(browserSettings("all"));
    program.writeFile("notes/z.txt", "Z");
    program.run({[] {
                     tapTreeItem(u"ROOT");
                     pressKey('N', true);
                 },
                 [] { typeLabel(u"키로 만든.txt"); },
                 [] { pressControlShift(Qt::Key_N); },
                 [] { typeLabel(u"folder"); }});
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (std::vector<std::string>{"folder \"folder\"", "file \"z.txt\"", "file \"키로 만든.txt\""}));
}

// The key reaches the browser as the menu's Delete: the same question, and
// nothing deleted when it is cancelled.
TEST(BrowserKeys, DeleteAsksTheMenusQuestion)
{
    ProgramRun program(browserSettings("all"));
    program.writeFile("notes/a.txt", "A");
    program.run({[] { tapListItem(u"a.txt"); },
                 [] {
                     queueAnswer(IDCANCEL);
                     SetFocus(browserMode.list.window);
                     pressKey(VK_DELETE);
                 }});
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"확인|정말 삭제하시겠습니까?\na.txt"}));
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (std::vector<std::string>{"file \"a.txt\""}));
}

TEST(BrowserKeys, DeleteInALabelEditorDeletesACharacter)
{
    ProgramRun program(browserSettings("all"));
    program.writeFile("notes/ab.txt", "A");
    program.run({[] { tapListItem(u"ab.txt"); },
                 [] { pressKey(VK_F2); },
                 [] {
                     EXPECT_TRUE(labelEditorOpenIn(browserMode.list.window));
                     pressKey(VK_HOME);
                     pressKey(VK_DELETE);
                     pressKey(VK_RETURN);
                 }});
    EXPECT_TRUE(messageTexts().empty());
    EXPECT_EQ(entriesBelow(program.folder() / "notes"), (std::vector<std::string>{"file \"b.txt\""}));
}
