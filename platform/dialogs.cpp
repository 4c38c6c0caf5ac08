// Modal dialogs built from templates, static controls, and message boxes.
// Both run a nested loop of the platform's own, so timers, posted messages
// and the driver's steps keep flowing while they are open.

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

#include "platform/dialogs.h"
#include "platform/gdi_objects.h"
#include "platform/registry.h"
#include "platform/window_frame.h"
#include "platform/window_object.h"

namespace {

constexpr const char16_t* kDialogClass = u"Dialog";

// The dialog's own procedure goes first, and a nonzero answer ends the handling. It is still null
// while CreateWindowExW runs, so creation messages fall through to DefWindowProcW. WM_CLOSE stops
// here because the default handling would destroy the window while the modal loop still reads its
// dialogEnded.
LRESULT dialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window->dialogProcedure && window->dialogProcedure(window, message, wParam, lParam))
        return TRUE;
    if (message == WM_CLOSE)
        return 0;  // a dialog ends only through EndDialog
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerDialogClass()
{
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSW windowClass;
    windowClass.lpfnWndProc = dialogWindowProc;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = kDialogClass;
    RegisterClassW(&windowClass);
    registered = true;
}

// Dialog units to pixels, with the template's font. The desktop's fonts are
// wider than the device's, so a template as wide as the device's screen
// would run past ours: then the horizontal unit shrinks until it fits.
struct DialogUnits {
    // Pixels in four horizontal units; baseY holds the pixels in eight vertical ones.
    int baseX = 6;
    int baseY = 13;
    int fitted = 1;    // pixels across the template fills after fitting
    int unfitted = 1;  // ... and before
    // With baseX 8, a template 240 units wide needs 480 pixels. On a screen of 360,
    // fitted/unfitted is 360/480, so x(240) gives 360 and x(120) gives 180. Multiplying first
    // keeps the integer division from losing the ratio. Heights are not scaled.
    int x(int units) const { return unfittedX(units) * fitted / unfitted; }
    int y(int units) const { return units * baseY / 8; }
    void fitAcross(int templateWidth, int screenWidth)
    {
        const int width = unfittedX(templateWidth);
        if (width > screenWidth && screenWidth > 0) {
            fitted = screenWidth;
            unfitted = width;
        }
    }

private:
    int unfittedX(int units) const { return units * baseX / 4; }
};

// The program declares itself aware of high-resolution screens: from 480
// pixels across, the screen counts as 192 dots per inch, below as 96.
QFont dialogFont(const DLGTEMPLATE& dialogTemplate)
{
    QFont font(dialogTemplate.fontName ? QString::fromUtf16(dialogTemplate.fontName) : QString());
    const int dotsPerInch = platform::screenWidget()->width() >= 480 ? 192 : 96;
    const int points = dialogTemplate.pointSize > 0 ? dialogTemplate.pointSize : 9;
    // A point is 1/72 inch: 9 points make 12 pixels at 96 dots per inch and 24 at 192.
    font.setPixelSize(points * dotsPerInch / 72);
    return font;
}

DialogUnits unitsOf(const DLGTEMPLATE& dialogTemplate)
{
    const QFont font = dialogFont(dialogTemplate);
    const QFontMetrics metrics(font);
    const int average = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The 52 letters give the average width, rounded to the nearest pixel: 390 / 26 is 15, and (15
    // + 1) / 2 gives 8 for a true 7.5. The lower bound of 1 keeps every unit above zero.
    return {std::max(1, (average / 26 + 1) / 2), std::max(1, metrics.height())};
}

void createItems(HWND dialog, HINSTANCE instance, const DLGTEMPLATE& dialogTemplate, const DialogUnits& units)
{
    for (WORD i = 0; i < dialogTemplate.itemCount; ++i) {
        const DialogItemTemplate& item = dialogTemplate.items[i];
        // For a child window the menu argument carries the control id. The template item goes
        // along as the creation parameter, from which StaticControl takes its image id.
        CreateWindowExW(item.exStyle, item.className, item.text, item.style | WS_CHILD, units.x(item.x),
                        units.y(item.y), units.x(item.cx), units.y(item.cy), dialog,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), instance,
                        const_cast<DialogItemTemplate*>(&item));
    }
}

// A static control: a text, or an icon from the resources.
struct StaticControl : Control {
    StaticControl(HWND window, const CREATESTRUCTW& create)
    {
        label_.setWordWrap(true);
        label_.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const auto* item = static_cast<const DialogItemTemplate*>(create.lpCreateParams);
        // The low five bits of the style hold the kind of static control. An icon needs the
        // template item, so lpCreateParams must be null or point to a DialogItemTemplate; an icon
        // that cannot be loaded leaves the label empty.
        if ((create.style & 0x1F) == SS_ICON && item != nullptr) {
            if (HICON icon = LoadIconW(create.hInstance, MAKEINTRESOURCEW(item->imageId)))
                label_.setPixmap(QPixmap::fromImage(icon->image).scaled(create.cx, create.cy, Qt::KeepAspectRatio,
                                                                          Qt::SmoothTransformation));
        } else {
            label_.setText(QString::fromStdU16String(window->text));
            label_.setTextFormat(Qt::PlainText);
        }
    }
    QWidget* widget() override { return &label_; }
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The default handling comes first, as the label is then filled from window->text.
        const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        if (message == WM_SETTEXT)
            label_.setText(QString::fromStdU16String(window->text));
        return result;
    }
    QLabel label_;
};

// A modal window takes the focus while it is open; when it closes, the
// control that had it before gets it back, in the platform and in Qt,
// unless it went meanwhile.
class FocusKeeper {
public:
    // Remembers the focus at construction, so it has to be declared before the modal window is
    // created. As the first local it is also destroyed last, after the message box or dialog has
    // gone.
    FocusKeeper() : window_(GetFocus()) {}
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;
    ~FocusKeeper()
    {
        if (!IsWindow(window_))
            return;
        QWidget* screen = platform::screenWidget();
        if (!screen->isActiveWindow()) {
            screen->activateWindow();
            // activateWindow() only asks the window system; this makes Qt count the screen as
            // active at once.
            QApplication::setActiveWindow(screen);
        }
        SetFocus(window_);
        // The platform may still count it as focused while Qt moved its own
        // focus into the closed window.
        if (QWidget* widget = platform::clientWidgetOf(window_); widget != nullptr && widget->isVisible())
            widget->setFocus(Qt::ActiveWindowFocusReason);
    }

private:
    HWND window_;
};

int answerOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return IDOK;
    }
}

// Shows the box without exec() and waits in the platform's loop instead. An answer of 0 means
// still open, which works because every ID that can be returned is nonzero.
int runQtMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    const FocusKeeper focus;
    QMessageBox box(platform::screenWidget());
    box.setWindowTitle(QString::fromUtf16(caption ? caption : u""));
    box.setText(QString::fromUtf16(text ? text : u""));
    // The type packs two choices: 0x33 is MB_ICONWARNING (0x30) with MB_YESNOCANCEL (0x03). An
    // unknown icon shows none, and unknown buttons fall back to OK.
    switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (type & 0x0F) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    box.setWindowModality(Qt::ApplicationModal);
    int answer = 0;
    QObject::connect(&box, &QMessageBox::finished, [&] {
        QAbstractButton* clicked = box.clickedButton();
        // If the box finishes without a clicked button, a plain OK box answers IDOK and the others
        // IDCANCEL.
        answer = clicked ? answerOf(box.standardButton(clicked)) : ((type & 0x0F) == MB_OK ? IDOK : IDCANCEL);
        platform::wakeWaitingLoop();
    });
    box.show();
    (void)owner;
    // The loop can also stop without an answer; that counts as cancelling.
    if (!platform::runModalLoop([&] { return answer != 0; }))
        return IDCANCEL;
    return answer;
}

}  // namespace

namespace platform {

std::unique_ptr<Control> makeStaticControl(HWND window, const CREATESTRUCTW& create)
{
    return std::make_unique<StaticControl>(window, create);
}

}  // namespace platform

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    // Captures the arguments by reference, so an observer may call it during the interception but
    // must not keep it. The observer may also answer without asking the user.
    const auto askUser = [&] { return runQtMessageBox(owner, text, caption, type); };
    const auto& intercept = platform::registry().observers.messageBox;
    if (!intercept)
        return askUser();
    return intercept({caption ? caption : u"", text ? text : u"", type}, askUser);
}

// Creates the dialog hidden, fills it, disables the owner and lets WM_INITDIALOG run before
// showing it. It then loops until EndDialog sets the flag, and undoes these steps. Returns -1 when
// there is no template or the window cannot be created.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner,
                                DLGPROC dialogProc, LPARAM initParam)
{
    if (dialogTemplate == nullptr)
        return -1;
    const FocusKeeper focus;
    registerDialogClass();
    const QSize screen = platform::screenWidget()->size();
    DialogUnits units = unitsOf(*dialogTemplate);
    // Has to come before the first units.x(), or the window and its controls would be scaled
    // differently.
    units.fitAcross(dialogTemplate->cx, screen.width());
    const int width = units.x(dialogTemplate->cx);
    const int height = units.y(dialogTemplate->cy) + WindowFrame::captionHeight();
    // WS_VISIBLE is removed so that the user doesn't see the dialog before it is initialised.
    const DWORD style = (dialogTemplate->style & ~WS_VISIBLE) | WS_CAPTION | WS_BORDER;
    HWND dialog = CreateWindowExW(dialogTemplate->exStyle, kDialogClass, dialogTemplate->caption, style,
                                  (screen.width() - width) / 2, (screen.height() - height) / 2, width, height,
                                  nullptr, nullptr, instance, nullptr);
    if (dialog == nullptr)
        return -1;
    dialog->dialogProcedure = dialogProc;
    if (dialogTemplate->exStyle & WS_EX_CAPTIONOKBTN) {
        dialog->captionOkButton = true;
        dialog->frame->showCaptionOk(true);
    }
    dialog->frame->setFont(dialogFont(*dialogTemplate));
    createItems(dialog, instance, *dialogTemplate, units);
    // An owner that was already disabled, say by another dialog, must stay so when this one
    // closes.
    const bool ownerWasEnabled = owner && !(owner->style & WS_DISABLED);
    if (owner)
        EnableWindow(owner, FALSE);
    platform::registry().openDialogs.push_back(dialog);
    // The procedure is called directly and its answer ignored. If it calls EndDialog here, the
    // loop's condition already holds when it is reached.
    dialogProc(dialog, WM_INITDIALOG, 0, initParam);
    ShowWindow(dialog, SW_SHOW);

    platform::runModalLoop([dialog] { return dialog->dialogEnded; });
    // Read before DestroyWindow, after which the dialog must not be touched.
    const INT_PTR result = dialog->dialogResult;
    std::erase(platform::registry().openDialogs, dialog);
    if (owner && ownerWasEnabled)
        EnableWindow(owner, TRUE);
    if (dialog->emptyMenuBar) {
        DestroyWindow(dialog->emptyMenuBar);
        platform::showNewestMenuBar();
    }
    DestroyWindow(dialog);
    return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    if (!IsWindow(dialog))
        return FALSE;
    // Only marks the dialog; DialogBoxIndirectParamW destroys it once its loop has ended. Both
    // fields are set before the loop is woken to look at them.
    dialog->dialogEnded = true;
    dialog->dialogResult = result;
    platform::wakeWaitingLoop();  // it may be ended from a Qt event, inside the loop's wait
    return TRUE;
}
