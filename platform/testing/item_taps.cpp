// Taps on the items of the tree-view and list-view controls, for tests and
// the driver: mouse events on the item's place in the view, as a stylus
// makes them.

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

#include "platform/testing.h"
#include "platform/item_view.h"
#include "platform/window_object.h"

namespace {

QAbstractItemView* itemViewOf(HWND control)
{
    return qobject_cast<QAbstractItemView*>(platform::clientWidgetOf(control));
}

QModelIndex indexByLabels(const QAbstractItemModel& model, const std::vector<std::u16string>& labels)
{
    QModelIndex parent;
    QModelIndex found;
    for (const std::u16string& label : labels) {
        found = QModelIndex();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex candidate = model.index(row, 0, parent);
            if (candidate.data().toString().toStdU16String() == label) {
                found = candidate;
                break;
            }
        }
        if (!found.isValid())
            return {};
        parent = found;
    }
    return found;
}

void sendMouse(QWidget* target, QEvent::Type type, const QPoint& at)
{
    const QPointF local(at);
    const QPointF global(target->mapToGlobal(at));
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

namespace platform::testing {

bool tapItem(HWND control, const std::vector<std::u16string>& labels, bool doubleTap)
{
    QAbstractItemView* view = itemViewOf(control);
    if (view == nullptr || view->model() == nullptr)
        return false;
    // Any message but an insert hands the items that wait to Qt, where the
    // tap looks for its item.
    SendMessageW(control, WM_NULL, 0, 0);
    const QModelIndex index = indexByLabels(*view->model(), labels);
    if (!index.isValid())
        return false;
    // A stylus tap gives the control the focus before it selects.
    SetFocus(control);
    view->scrollTo(index);
    // The stylus lands near the start of the label: a deep item's middle
    // may lie beyond the right edge. Scroll sideways to it first if needed.
    QWidget* viewport = view->viewport();
    QRect item = view->visualRect(index);
    if (!viewport->rect().contains(QPoint(item.left(), item.center().y()))) {
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + item.left());
        item = view->visualRect(index);
    }
    const QPoint at(item.left() + std::min(item.width() / 2, 8), item.center().y());
    sendMouse(viewport, QEvent::MouseButtonPress, at);
    sendMouse(viewport, QEvent::MouseButtonRelease, at);
    if (doubleTap) {
        sendMouse(viewport, QEvent::MouseButtonDblClick, at);
        sendMouse(viewport, QEvent::MouseButtonRelease, at);
    }
    return true;
}

void setLayoutsTakingLong(bool on)
{
    platform::setEveryLayoutTakingLong(on);
}

}  // namespace platform::testing
