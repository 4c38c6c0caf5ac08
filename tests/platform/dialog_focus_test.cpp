// A modal dialog or message box gives the focus back, when it closes, to the
// control that had it before it opened: the platform's focus and the real
// widget's alike, so the next key goes where it went before.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "platform/commctrl.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/window_object.h"
#include "tests/support/control_parent.h"

namespace {

constexpr int kEditId = 502;
constexpr int kDialogEditId = 1001;

QMessageBox* openMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Clicks OK on the message box once it is shown, as the user's mouse does.
void clickOkWhenShown()
{
    QTimer::singleShot(20, [] {
        QMessageBox* box = openMessageBox();
        if (box == nullptr) {
            clickOkWhenShown();
            return;
        }
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
}

// A dialog that takes the focus into its own edit control, as the Option
// and Save macro dialogs do, and is ended from a later event.
INT_PTR focusTakingDialogProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    SetFocus(GetDlgItem(dialog, kDialogEditId));
    QTimer::singleShot(20, [dialog] { EndDialog(dialog, IDOK); });
    return FALSE;
}

INT_PTR runFocusTakingDialog(HWND owner)
{
    DialogItemTemplate items[1];
    items[0].className = WC_EDITW;
    items[0].text = u"";
    items[0].style = WS_VISIBLE | WS_BORDER | ES_MULTILINE;
    items[0].x = 4;
    items[0].y = 4;
    items[0].cx = 80;
    items[0].cy = 20;
    items[0].id = kDialogEditId;
    DLGTEMPLATE dialogTemplate;
    dialogTemplate.cx = 100;
    dialogTemplate.cy = 60;
    dialogTemplate.caption = u"Save macro";
    dialogTemplate.items = items;
    dialogTemplate.itemCount = 1;
    return DialogBoxIndirectParamW(nullptr, &dialogTemplate, owner, focusTakingDialogProc, 0);
}

class DialogFocus : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent_ = createControlParent(u"DialogFocusTestParent", DefWindowProcW);
        edit_ = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE, 10, 10, 300, 200,
                                parent_, reinterpret_cast<HMENU>(kEditId), nullptr, nullptr);
        ASSERT_NE(edit_, nullptr);
        SetFocus(edit_);
        platform::testing::runUntilIdle();
        ASSERT_EQ(QApplication::focusWidget(), platform::clientWidgetOf(edit_));
    }

    void TearDown() override
    {
        DestroyWindow(parent_);
        platform::testing::runUntilIdle();
    }

    HWND parent_ = nullptr;
    HWND edit_ = nullptr;
};

TEST_F(DialogFocus, TheFocusGoesBackToTheControlThatHadIt)
{
    const struct {
        const char* name;
        std::function<void(HWND owner)> open;
    } cases[] = {
        {"message box", [](HWND owner) {
             clickOkWhenShown();
             EXPECT_EQ(MessageBoxW(owner, u"Can not delete folder", u"Error", MB_OK | MB_ICONERROR), IDOK);
         }},
        {"dialog", [](HWND owner) { EXPECT_EQ(runFocusTakingDialog(owner), IDOK); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open(parent_);
        platform::testing::runUntilIdle();
        EXPECT_EQ(GetFocus(), edit_);
        EXPECT_EQ(QApplication::focusWidget(), platform::clientWidgetOf(edit_));
        SetFocus(edit_);
    }
}

}  // namespace
