#pragma once
// Pagelark's platform: the Windows CE and Pocket PC shell services that the
// program calls, built on Qt Widgets and POSIX. The program includes this
// header (or the service headers below) and never Qt.
//
// How Qt and the program meet, in one place:
//
// * Every platform window (HWND) is a platform object that holds what the
//   program can observe: class, procedure, user data, id, parent, style,
//   rectangle, visibility, text, scroll information. A Qt widget shows it
//   and brings in the user's input; the object, not the widget, is the truth.
// * Messages: SendMessageW calls the procedure at once; PostMessageW queues.
//   GetMessageW pops the platform's queue and, while it is empty, runs Qt's
//   event processing until something arrives, or, with idle work pending,
//   one step of that work (idle_work.h). Modal dialogs and message
//   boxes run the one modal loop of ours (runModalLoop), never
//   QDialog::exec: it checks its condition after every message and every
//   round of Qt events, so a click that answers acts at once.
// * Qt event -> message. A key press becomes WM_KEYDOWN, posted for the
//   window that has the focus (for a control's inner widget, the control's
//   window), so the loop's accelerator table sees it. A paint event sends
//   WM_PAINT; a mouse press, move and release on a program window send
//   WM_LBUTTONDOWN, WM_MOUSEMOVE and WM_LBUTTONUP with client coordinates;
//   the wheel turned over one sends WM_MOUSEWHEEL once its turns add up to
//   whole notches, with screen coordinates.
//   A QTimer tick posts WM_TIMER, at most one pending per timer. A soft-key
//   choice posts WM_COMMAND to the bar's parent. A control's user action
//   (selection, activation, label edit, text change) is posted as a
//   notification callback that sends WM_NOTIFY or WM_COMMAND to the parent.
// * Message -> Qt event. Dispatching WM_KEYDOWN to a program window calls
//   its procedure; to a control it hands the original key event back to the
//   widget that received it, marked so that it passes. SetWindowPos and
//   MoveWindow change the object's rectangle, send WM_SIZE at once when the
//   size changed, then move the widget. InvalidateRect schedules a Qt
//   update; ScrollWindowEx moves the pixels with QWidget::scroll.

#include "platform/change_notify.h"
#include "platform/clipboard.h"
#include "platform/commctrl.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/resources.h"
#include "platform/shell.h"
#include "platform/system_time.h"
#include "platform/textstream.h"
#include "platform/types.h"
#include "platform/window.h"
#include "platform/work_items.h"
#include "platform/wstring.h"

// The program's entry function, called by main().
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showCommand);
