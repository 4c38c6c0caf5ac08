#pragma once
// Inside the platform: what the tree-view and the list-view share. Both hold
// their items in a model of their own and show them in an ItemView, a
// QTreeView whose label editor reports the edited text instead of writing it
// into the item, and both tell their parent what the user did through
// WM_NOTIFY.
//
// The rule for notifications: what the program asks for is reported at once,
// before its message returns; what the user does is posted
// (platform::postCallback), so that the parent's handling, which may open a
// modal message box, runs inside the program's loop and not inside Qt's
// event handling. A posted report carries copies of everything it tells.

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/commctrl.h"
#include "platform/window.h"

class QLineEdit;

namespace platform {

// Sends the notification to the control's parent, with the header's sender
// and code filled in. Nothing is sent once the control is gone.
LRESULT notifyParent(HWND control, UINT code, NMHDR& header);

// The label editor: a line edit with a platform window of its own, so that
// GetFocus() names it while it is open. Enter ends the edit with the text,
// Escape or the focus leaving ends it with none; either way the item keeps
// its text, and the end is reported through the handler.
class LabelEditDelegate : public QStyledItemDelegate {
public:
    using EndHandler = std::function<void(const QModelIndex& item, std::optional<std::u16string> text)>;

    LabelEditDelegate(HWND control, EndHandler onEnd, QObject* parent);

    HWND editorWindow() const { return editorWindow_; }
    QWidget* editor() const;
    QModelIndex editedIndex() const { return editedIndex_; }
    // From now on an editor that closes reports nothing (the control is going).
    void stopReporting() { reporting_ = false; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(QWidget* editor, std::optional<std::u16string> text);

    HWND control_;
    EndHandler onEnd_;
    bool reporting_ = true;
    // Qt's delegate interface is const; the open editor is this delegate's state.
    mutable QPointer<QLineEdit> editor_;
    mutable HWND editorWindow_ = nullptr;
    mutable QPersistentModelIndex editedIndex_;
    mutable std::optional<std::u16string> result_;
};

// The view of both controls. Besides Qt's own handling it knows the
// gestures the controls report: a double tap, Enter, and for controls that
// edit labels F2 and a stylus tap on the item already selected while the
// control has the focus, which opens the editor once the double-tap
// interval has passed without a second tap.
//
// A control may keep items back from Qt for a while (sorted inserts wait
// for the loop); before the view takes a tap or a key it has the control
// hand them over, so that what the user acts on is what the program sees.
class ItemView : public QTreeView {
public:
    struct Handlers {
        std::function<void(const QModelIndex& item)> doubleTap;  // the item under the stylus, or none
        std::function<void()> enter;
        LabelEditDelegate::EndHandler labelEditEnded;
        std::function<void()> beforeInput;
        // Asked before the label editor opens on the item; none lets every
        // editor open.
        std::function<bool(const QModelIndex& item)> mayEditLabel = {};
    };

    ItemView(HWND control, Handlers handlers);
    ~ItemView() override;

    void setLabelEditing(bool on) { labelEditing_ = on; }
    // Opens the label editor on the item (closing one that is open) and
    // gives it the focus; returns its window, or null when none opened.
    HWND editLabel(const QModelIndex& item);
    // Closes an open editor; it reports no text.
    void cancelLabelEdit();
    // The item whose label is being edited, or none.
    QModelIndex editedIndex() const;
    // Expands the items with one layout of the view afterwards.
    void expandItems(const std::vector<QModelIndex>& items);
    // Until the view next lays out its items, Qt only records the rows it is
    // told of; otherwise each insert below an item it shows looks for that
    // item among every row it shows.
    void layOutLater() { scheduleDelayedItemsLayout(); }
    // How long the view's last layout of all its rows took, and whether
    // that is long enough for changes to be gathered before Qt is told.
    std::chrono::steady_clock::duration lastLayoutTime() const { return lastLayoutTime_; }
    bool layoutTakesLong() const;
    void doItemsLayout() override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool isTapOnSelectedLabel(const QModelIndex& index, const QPoint& position) const;
    void editPendingLabel();

    Handlers handlers_;
    LabelEditDelegate* delegate_;  // owned by this view as its Qt child
    bool labelEditing_ = false;
    bool focusCameWithTap_ = false;  // Qt gives the focus before it hands over the press
    QPersistentModelIndex tappedSelected_;
    QPersistentModelIndex pendingEdit_;
    QTimer pendingEditTimer_;
    std::chrono::steady_clock::duration lastLayoutTime_{};
};

// Tests have every view's layout count as long, so that small trees take
// the paths of large ones.
void setEveryLayoutTakingLong(bool on);

// Copies the text into the program's buffer of count characters, cut to
// leave room for the terminator; returns the number of characters copied.
int copyLabel(std::u16string_view text, LPWSTR buffer, int count);

// The order of sorted items: lstrcmpW, the user locale's collation.
int compareLabels(std::u16string_view a, std::u16string_view b);

}  // namespace platform
