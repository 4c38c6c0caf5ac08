// The view and the label editor that the tree-view and the list-view share.

#include "platform/item_view.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

#include "platform/window_object.h"
#include "platform/wstring.h"

namespace platform {

// The message is sent, not posted, so the header need only live until this returns, and the result
// is the parent's answer.
LRESULT notifyParent(HWND control, UINT code, NMHDR& header)
{
    if (!IsWindow(control))
        return 0;
    header.hwndFrom = control;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    header.code = code;
    return SendMessageW(GetParent(control), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

int copyLabel(std::u16string_view text, LPWSTR buffer, int count)
{
    if (buffer == nullptr || count <= 0)
        return 0;
    // One place is kept for the terminator: with count 5, a label of 8 characters is cut to 4 and
    // buffer[4] becomes 0.
    const int copied = std::min(static_cast<int>(text.size()), count - 1);
    std::copy_n(text.data(), copied, buffer);
    buffer[copied] = 0;
    return copied;
}

int compareLabels(std::u16string_view a, std::u16string_view b)
{
    return compareCollated(a, b);
}

LabelEditDelegate::LabelEditDelegate(HWND control, EndHandler onEnd, QObject* parent)
    : QStyledItemDelegate(parent), control_(control), onEnd_(std::move(onEnd))
{
}

QWidget* LabelEditDelegate::editor() const
{
    return editor_;
}

QWidget* LabelEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* editor = new QLineEdit(parent);
    editor_ = editor;
    editedIndex_ = index;
    // Only finish() sets a result, so an editor that closes by another route reports no text.
    result_.reset();
    editorWindow_ = createWidgetWindow(control_, u"edit", editor);
    return editor;
}

// The whole label is selected, so that typing replaces it.
void LabelEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(index.data(Qt::EditRole).toString());
        line->selectAll();
    }
}

// Every way an editor closes ends here: Enter, Escape, the focus leaving,
// the item going away, the control opening another editor.
void LabelEditDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    if (editor == editor_) {
        // The state is moved into locals and cleared before the calls below, which can run other
        // code: whoever asks then finds no editor open, and a new edit would not be overwritten.
        // The persistent index has followed its item through row changes and is invalid if the
        // item was removed.
        const HWND window = std::exchange(editorWindow_, nullptr);
        const QModelIndex edited = editedIndex_;
        std::optional<std::u16string> text = std::exchange(result_, std::nullopt);
        editor_ = nullptr;
        editedIndex_ = QPersistentModelIndex();
        // The focus goes back to the control only if the editor still has it, so a move to another
        // window is not undone. This comes before DestroyWindow, while the editor's window can
        // still be compared with the focus.
        if (GetFocus() == window)
            SetFocus(control_);
        DestroyWindow(window);
        if (reporting_)
            onEnd_(edited, std::move(text));
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

void LabelEditDelegate::finish(QWidget* editor, std::optional<std::u16string> text)
{
    // Must be set before the signal: the view answers closeEditor by calling destroyEditor, which
    // takes the result from here.
    result_ = std::move(text);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// Replaces Qt's handling, which commits on Enter and on losing the focus.
bool LabelEditDelegate::eventFilter(QObject* watched, QEvent* event)
{
    auto* line = qobject_cast<QLineEdit*>(watched);
    if (line == nullptr || line != editor_)
        return false;
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: finish(line, line->text().toStdU16String()); return true;
        case Qt::Key_Escape: finish(line, std::nullopt); return true;
        // Swallowed, so that Tab neither leaves the editor nor moves the edit to a neighbouring
        // item.
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return true;
        default: return false;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        QWidget* focus = QApplication::focusWidget();
        // Focus moving to a child of the line edit keeps the edit open. When no widget has the
        // focus, isAncestorOf(nullptr) is false and the edit ends.
        if (focus != line && !line->isAncestorOf(focus))
            finish(line, std::nullopt);
        return false;
    }
    return false;
}

ItemView::ItemView(HWND control, Handlers handlers)
    : handlers_(std::move(handlers)),
      delegate_(new LabelEditDelegate(control, handlers_.labelEditEnded, this))
{
    setItemDelegate(delegate_);
    // Qt opens no editor by itself; editLabel passes AllEditTriggers to edit(), which gets past
    // this setting.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    pendingEditTimer_.setSingleShot(true);
    QObject::connect(&pendingEditTimer_, &QTimer::timeout, [this] { editPendingLabel(); });
}

ItemView::~ItemView()
{
    // Reporting stops first, because closing the editor would otherwise call the end handler while
    // the control is being torn down.
    delegate_->stopReporting();
    cancelLabelEdit();
}

HWND ItemView::editLabel(const QModelIndex& index)
{
    // A delayed edit from an earlier tap must not fire after this one. An open editor is closed,
    // and its end reported, before mayEditLabel is asked about the new item.
    pendingEditTimer_.stop();
    cancelLabelEdit();
    if (!index.isValid() || (handlers_.mayEditLabel && !handlers_.mayEditLabel(index)))
        return nullptr;
    scrollTo(index);
    if (!edit(index, QAbstractItemView::AllEditTriggers, nullptr))
        return nullptr;
    // The platform's focus names the editor even where Qt's may not (in a
    // hidden view), so that keys reach it.
    HWND editor = delegate_->editorWindow();
    if (editor != nullptr)
        SetFocus(editor);
    return editor;
}

void ItemView::cancelLabelEdit()
{
    if (QWidget* editor = delegate_->editor())
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

QModelIndex ItemView::editedIndex() const
{
    return delegate_->editor() ? delegate_->editedIndex() : QModelIndex();
}

// While a layout is due, Qt only records each expansion.
namespace {

constexpr std::chrono::milliseconds kLongLayout{20};

bool& everyLayoutTakesLong()
{
    static bool on = false;
    return on;
}

}  // namespace

void setEveryLayoutTakingLong(bool on)
{
    everyLayoutTakesLong() = on;
}

bool ItemView::layoutTakesLong() const
{
    // A layout of exactly 20 ms counts as long. Before the first layout the time is zero, so the
    // view counts as quick.
    return everyLayoutTakesLong() || lastLayoutTime_ >= kLongLayout;
}

void ItemView::doItemsLayout()
{
    const auto start = std::chrono::steady_clock::now();
    QTreeView::doItemsLayout();
    lastLayoutTime_ = std::chrono::steady_clock::now() - start;
}

void ItemView::expandItems(const std::vector<QModelIndex>& items)
{
    // Has to come before the loop: with a layout already pending, expanding 500 items costs one
    // layout afterwards instead of one for each expansion.
    scheduleDelayedItemsLayout();
    for (const QModelIndex& item : items)
        setExpanded(item, true);
}

bool ItemView::isTapOnSelectedLabel(const QModelIndex& index, const QPoint& position) const
{
    return labelEditing_ && index.isValid() && index == currentIndex() && selectionModel()->isSelected(index) &&
           visualRect(index).contains(position);
}

void ItemView::focusInEvent(QFocusEvent* event)
{
    focusCameWithTap_ = event->reason() == Qt::MouseFocusReason;
    QTreeView::focusInEvent(event);
}

// Only the stylus itself (a spontaneous event) starts the delayed edit: the
// taps that the driver and the tests make must not open an editor at some
// moment later.
void ItemView::mousePressEvent(QMouseEvent* event)
{
    // Runs before indexAt, since items handed over now can shift the rows under the stylus.
    handlers_.beforeInput();
    pendingEditTimer_.stop();
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    // Reads and clears the flag, so only the tap that brought the focus is ruled out; the next one
    // finds hadFocus true.
    const bool hadFocus = !std::exchange(focusCameWithTap_, false);
    const bool onSelected = event->spontaneous() && event->button() == Qt::LeftButton && hadFocus &&
                            isTapOnSelectedLabel(index, position);
    // Decided before Qt handles the press, which selects the item: afterwards a first tap would
    // look like a tap on an item already selected.
    tappedSelected_ = onSelected ? QPersistentModelIndex(index) : QPersistentModelIndex();
    QTreeView::mousePressEvent(event);
}

void ItemView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    const QPoint position = event->position().toPoint();
    // The release must hit the same item, still current and selected. The editor then waits out
    // the double-click interval, during which a press, double click or key stops the timer.
    if (tappedSelected_.isValid() && indexAt(position) == tappedSelected_ &&
        isTapOnSelectedLabel(tappedSelected_, position)) {
        pendingEdit_ = tappedSelected_;
        pendingEditTimer_.start(QApplication::doubleClickInterval());
    }
    tappedSelected_ = QPersistentModelIndex();
}

void ItemView::mouseDoubleClickEvent(QMouseEvent* event)
{
    handlers_.beforeInput();
    // Qt delivers the second press of a double tap here and not to mousePressEvent, so the pending
    // edit has to be dropped here too. Clearing tappedSelected_ keeps the coming release from
    // starting another.
    pendingEditTimer_.stop();
    tappedSelected_ = QPersistentModelIndex();
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        handlers_.doubleTap(indexAt(event->position().toPoint()));
}

void ItemView::keyPressEvent(QKeyEvent* event)
{
    handlers_.beforeInput();
    pendingEditTimer_.stop();
    switch (event->key()) {
    case Qt::Key_F2:
        if (labelEditing_ && currentIndex().isValid())
            editLabel(currentIndex());
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        handlers_.enter();
        event->accept();
        return;
    default: QTreeView::keyPressEvent(event);
    }
}

// The tap is still on the selection: no second tap, no other item chosen,
// the focus still here.
void ItemView::editPendingLabel()
{
    // Taken out at once, so that an edit is tried only once. The index is persistent: an item
    // removed during the wait leaves it invalid and nothing opens.
    const QModelIndex index = std::exchange(pendingEdit_, QPersistentModelIndex());
    if (index.isValid() && hasFocus() && index == currentIndex() && selectionModel()->isSelected(index))
        editLabel(index);
}

}  // namespace platform
