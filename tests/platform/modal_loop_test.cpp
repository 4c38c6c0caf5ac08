// The one modal loop: a message box or dialog ended by Qt input (a click on
// a button, a state change made inside Qt's event processing) returns at
// once, with the platform's queue empty and no further input.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/window_object.h"

namespace {

constexpr int kLateMs = 4000;  // the input that, before the mend, woke the loop at last

QMessageBox* openMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Clicks a button of the open message box as the user's mouse does, once it
// is shown; the platform's queue stays empty.
void clickWhenShown(QMessageBox::StandardButton which)
{
    QTimer::singleShot(20, [which] {
        QMessageBox* box = openMessageBox();
        if (box == nullptr) {
            clickWhenShown(which);
            return;
        }
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    });
}

// Some later input, as the user's next tap; it marks that it came.
bool lateInputCame = false;
void postLateInput()
{
    lateInputCame = false;
    QTimer::singleShot(kLateMs, [] {
        platform::testing::post([] { lateInputCame = true; });
        PostMessageW(nullptr, WM_NULL, 0, 0);
    });
}

INT_PTR endingDialogProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        // Ended from inside Qt's event processing, as a control's signal
        // handler that sends the dialog a message would end it.
        QTimer::singleShot(20, [dialog] { EndDialog(dialog, 7); });
        return TRUE;
    }
    return FALSE;
}

}  // namespace

TEST(ModalLoop, AMessageBoxAnsweredByAClickReturnsAtOnce)
{
    const struct {
        UINT type;
        QMessageBox::StandardButton button;
        int answer;
    } cases[] = {
        {MB_OKCANCEL, QMessageBox::Ok, IDOK},
        {MB_OKCANCEL, QMessageBox::Cancel, IDCANCEL},
        {MB_YESNOCANCEL, QMessageBox::Yes, IDYES},
        {MB_YESNOCANCEL, QMessageBox::No, IDNO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        postLateInput();
        clickWhenShown(c.button);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(MessageBoxW(nullptr, u"정말 삭제하시겠습니까?", u"확인", c.type), c.answer);
        EXPECT_FALSE(lateInputCame);
        EXPECT_LT(clock.elapsed(), kLateMs / 2);
        // Let the late input pass before the next case.
        QTest::qWait(0);
        platform::testing::runUntilIdle();
    }
}

TEST(ModalLoop, ADialogEndedInsideQtsEventsReturnsAtOnce)
{
    DLGTEMPLATE dialogTemplate;
    dialogTemplate.cx = 100;
    dialogTemplate.cy = 60;
    dialogTemplate.caption = u"Dialog";
    postLateInput();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &dialogTemplate, nullptr, endingDialogProc, 0), 7);
    EXPECT_FALSE(lateInputCame);
    EXPECT_LT(clock.elapsed(), kLateMs / 2);
}

TEST(ModalLoop, TheQuitMessageEndsTheModalLoopAndIsLeftForTheOuterLoop)
{
    platform::testing::post([] { PostQuitMessage(3); });
    EXPECT_FALSE(platform::runModalLoop([] { return false; }));
    MSG message;
    EXPECT_FALSE(GetMessageW(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
}

TEST(ModalLoop, PostedMessagesAreDispatchedUntilTheConditionHolds)
{
    int seen = 0;
    for (int i = 0; i < 3; ++i)
        platform::testing::post([&seen] { ++seen; });
    EXPECT_TRUE(platform::runModalLoop([&seen] { return seen == 2; }));
    EXPECT_EQ(seen, 2);
    platform::testing::runUntilIdle();
    EXPECT_EQ(seen, 3);
}
