// The list-view control ("SysListView32") as a one-column report view, on a
// QTreeWidget whose items all lie at the top level. Items are named by their
// index in the list. With LVS_SORTASCENDING every item is placed after the
// last one whose text does not compare greater (lstrcmpW), found by binary
// search.

#include <QScopedValueRollback>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "platform/label_editing.h"
#include "platform/window_object.h"

namespace {

NMLISTVIEW stateChange(int row, LPARAM param, bool selected)
{
    NMLISTVIEW report;
    report.iItem = row;
    report.uChanged = LVIF_STATE;
    report.uNewState = selected ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    report.uOldState = selected ? 0 : LVIS_SELECTED | LVIS_FOCUSED;
    report.lParam = param;
    return report;
}

class ListViewControl : public Control {
public:
    ListViewControl(HWND window, const CREATESTRUCTW& create)
        : window_(window),
          style_(static_cast<DWORD>(create.style)),
          view_(window, {[this](QTreeWidgetItem* item) { postActivation(item); },
                         [this] { postActivation(selectedCurrentItem()); },
                         [this](const QModelIndex& index, std::optional<std::u16string> text) {
                             postLabelEditEnd(index, std::move(text));
                         }})
    {
        view_.setRootIsDecorated(false);
        view_.setItemsExpandable(false);
        view_.setLabelEditing((style_ & LVS_EDITLABELS) != 0);
        view_.setSelectionMode((style_ & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                        : QAbstractItemView::ExtendedSelection);
        QObject::connect(view_.selectionModel(), &QItemSelectionModel::selectionChanged, &view_,
                         [this](const QItemSelection& selected, const QItemSelection& deselected) {
                             onUserSelectionChange(selected, deselected);
                         });
    }

    QWidget* widget() override { return &view_; }

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        const auto index = static_cast<int>(wParam);
        switch (message) {
        case LVM_INSERTCOLUMNW: return insertColumn(reinterpret_cast<const LVCOLUMNW*>(lParam));
        case LVM_INSERTITEMW: return insertItem(reinterpret_cast<const LVITEMW*>(lParam));
        case LVM_DELETEALLITEMS: return deleteAllItems();
        case LVM_GETITEMCOUNT: return view_.topLevelItemCount();
        case LVM_GETITEMTEXTW: return itemText(index, reinterpret_cast<LVITEMW*>(lParam));
        case LVM_GETITEMW: return getItem(reinterpret_cast<LVITEMW*>(lParam));
        case LVM_FINDITEMW: return findItem(index, reinterpret_cast<const LVFINDINFOW*>(lParam));
        case LVM_EDITLABELW: return reinterpret_cast<LRESULT>(editLabel(index));
        case LVM_GETNEXTITEM: return nextItem(index, static_cast<UINT>(lParam));
        case LVM_SETITEMSTATE: return setItemState(index, reinterpret_cast<const LVITEMW*>(lParam));
        default: return DefWindowProcW(window, message, wParam, lParam);
        }
    }

private:
    int count() const { return view_.topLevelItemCount(); }

    QTreeWidgetItem* itemAt(int row) const
    {
        return row >= 0 && row < count() ? view_.topLevelItem(row) : nullptr;
    }

    // Enter activates the focused item only while it is selected: after a
    // refill nothing is, and there is nothing to open.
    QTreeWidgetItem* selectedCurrentItem() const
    {
        QTreeWidgetItem* item = view_.currentItem();
        return item && item->isSelected() ? item : nullptr;
    }

    int rowOf(QTreeWidgetItem* item) const { return item ? view_.indexOfTopLevelItem(item) : -1; }

    static LPARAM paramOf(const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).value<LPARAM>(); }

    // The one column; its text is the header's, shown unless LVS_NOCOLUMNHEADER.
    LRESULT insertColumn(const LVCOLUMNW* column)
    {
        if (column == nullptr || hasColumn_)
            return -1;
        hasColumn_ = true;
        if ((column->mask & LVCF_TEXT) && column->pszText)
            view_.setHeaderLabels({QString::fromUtf16(column->pszText)});
        view_.setHeaderHidden((style_ & LVS_NOCOLUMNHEADER) != 0);
        return 0;
    }

    LRESULT insertItem(const LVITEMW* fields)
    {
        if (fields == nullptr)
            return -1;
        const QString text = (fields->mask & LVIF_TEXT) && fields->pszText ? QString::fromUtf16(fields->pszText)
                                                                           : QString();
        int row = 0;
        if (style_ & LVS_SORTASCENDING)
            row = sortedRow(text);
        else if (fields->iItem < 0)
            return -1;
        else
            row = std::min(fields->iItem, count());
        auto item = std::make_unique<QTreeWidgetItem>(QStringList{text});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (fields->mask & LVIF_PARAM)
            item->setData(0, Qt::UserRole, QVariant::fromValue(fields->lParam));
        view_.insertTopLevelItem(row, item.release());
        return row;
    }

    int sortedRow(const QString& text) const
    {
        int low = 0;
        int high = count();
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (platform::compareLabels(view_.topLevelItem(middle)->text(0), text) > 0)
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    }

    LRESULT deleteAllItems()
    {
        const QScopedValueRollback quiet(quiet_, true);
        view_.clear();
        return TRUE;
    }

    LRESULT itemText(int row, LVITEMW* request) const
    {
        if (request == nullptr)
            return 0;
        QTreeWidgetItem* item = itemAt(row);
        const QString text = item && request->iSubItem == 0 ? item->text(0) : QString();
        return platform::copyLabel(text, request->pszText, request->cchTextMax);
    }

    UINT stateOf(QTreeWidgetItem* item) const
    {
        return (item->isSelected() ? LVIS_SELECTED : 0) | (item == view_.currentItem() ? LVIS_FOCUSED : 0);
    }

    LRESULT getItem(LVITEMW* request) const
    {
        QTreeWidgetItem* item = request ? itemAt(request->iItem) : nullptr;
        if (item == nullptr)
            return FALSE;
        if (request->mask & LVIF_TEXT)
            itemText(request->iItem, request);
        if (request->mask & LVIF_STATE)
            request->state = stateOf(item) & request->stateMask;
        if (request->mask & LVIF_PARAM)
            request->lParam = paramOf(item);
        return TRUE;
    }

    // LVFI_PARTIAL: the text begins with the search text; LVFI_STRING: it
    // is the search text. Case is ignored; the start item itself is not
    // looked at. An item whose text is the search text to the letter comes
    // first: the file system tells "b.txt" from "B.txt", so the list must.
    LRESULT findItem(int start, const LVFINDINFOW* info) const
    {
        if (info == nullptr || info->psz == nullptr || !(info->flags & (LVFI_STRING | LVFI_PARTIAL)))
            return -1;
        const QString wanted = QString::fromUtf16(info->psz);
        for (int row = std::max(start + 1, 0); row < count(); ++row) {
            if (view_.topLevelItem(row)->text(0) == wanted)
                return row;
        }
        const bool partial = (info->flags & LVFI_PARTIAL) != 0;
        for (int row = std::max(start + 1, 0); row < count(); ++row) {
            const QString text = view_.topLevelItem(row)->text(0);
            if (partial ? text.startsWith(wanted, Qt::CaseInsensitive)
                        : text.compare(wanted, Qt::CaseInsensitive) == 0)
                return row;
        }
        return -1;
    }

    HWND editLabel(int row)
    {
        QTreeWidgetItem* item = itemAt(row);
        return item ? view_.editLabel(item) : nullptr;
    }

    LRESULT nextItem(int start, UINT flags) const
    {
        for (int row = std::max(start + 1, 0); row < count(); ++row) {
            if (!(flags & LVNI_SELECTED) || view_.topLevelItem(row)->isSelected())
                return row;
        }
        return -1;
    }

    std::vector<int> selectedRows() const
    {
        std::vector<int> rows;
        for (const QModelIndex& index : view_.selectionModel()->selectedRows())
            rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // The program's change of state, for one item or, with -1, for all;
    // each change of selection is reported before the message returns.
    LRESULT setItemState(int row, const LVITEMW* fields)
    {
        if (fields == nullptr || row < -1 || row >= count())
            return FALSE;
        const std::vector<int> before = selectedRows();
        {
            const QScopedValueRollback quiet(quiet_, true);
            const int first = row < 0 ? 0 : row;
            const int last = row < 0 ? count() - 1 : row;
            for (int r = first; r <= last; ++r)
                applyState(r, *fields);
        }
        reportSelectionChange(before, selectedRows());
        return TRUE;
    }

    void applyState(int row, const LVITEMW& fields)
    {
        QItemSelectionModel& selection = *view_.selectionModel();
        const QModelIndex index = view_.model()->index(row, 0);
        if (fields.stateMask & LVIS_SELECTED) {
            const bool single = view_.selectionMode() == QAbstractItemView::SingleSelection;
            selection.select(index, !(fields.state & LVIS_SELECTED) ? QItemSelectionModel::Deselect
                                    : single                          ? QItemSelectionModel::ClearAndSelect
                                                                      : QItemSelectionModel::Select);
        }
        if ((fields.stateMask & LVIS_FOCUSED) && (fields.state & LVIS_FOCUSED))
            selection.setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }

    void reportSelectionChange(const std::vector<int>& before, const std::vector<int>& after)
    {
        for (int row : before) {
            if (!std::binary_search(after.begin(), after.end(), row))
                notifyStateChange(row, false);
        }
        for (int row : after) {
            if (!std::binary_search(before.begin(), before.end(), row))
                notifyStateChange(row, true);
        }
    }

    void notifyStateChange(int row, bool selected)
    {
        NMLISTVIEW report = stateChange(row, paramOf(view_.topLevelItem(row)), selected);
        platform::notifyParent(window_, LVN_ITEMCHANGED, report.hdr);
    }

    // A tap or a key changed Qt's selection: the item that lost it is
    // reported first, then the one that gained it.
    void onUserSelectionChange(const QItemSelection& selected, const QItemSelection& deselected)
    {
        if (quiet_)
            return;
        for (const QModelIndex& index : deselected.indexes())
            postStateChange(index, false);
        for (const QModelIndex& index : selected.indexes())
            postStateChange(index, true);
    }

    void postStateChange(const QModelIndex& index, bool selected)
    {
        NMLISTVIEW report = stateChange(index.row(), paramOf(view_.itemFromIndex(index)), selected);
        platform::postCallback([window = window_, report]() mutable {
            platform::notifyParent(window, LVN_ITEMCHANGED, report.hdr);
        });
    }

    void postActivation(QTreeWidgetItem* item)
    {
        const int row = rowOf(item);
        if (row < 0)
            return;
        platform::postCallback([window = window_, row] {
            NMITEMACTIVATE report;
            report.iItem = row;
            platform::notifyParent(window, LVN_ITEMACTIVATE, report.hdr);
        });
    }

    void postLabelEditEnd(const QModelIndex& index, std::optional<std::u16string> text)
    {
        NMLVDISPINFOW report;
        report.item.iItem = index.isValid() ? index.row() : -1;
        platform::postCallback([window = window_, report, text = std::move(text)]() mutable {
            if (text) {
                report.item.mask = LVIF_TEXT;
                report.item.pszText = text->data();
                report.item.cchTextMax = static_cast<int>(text->size()) + 1;
            }
            platform::notifyParent(window, LVN_ENDLABELEDITW, report.hdr);
        });
    }

    HWND window_;
    DWORD style_;
    bool hasColumn_ = false;
    bool quiet_ = false;  // the program changes the items or their state: Qt's signals report nothing
    platform::ItemView view_;
};

}  // namespace

namespace platform {

std::unique_ptr<Control> makeListViewControl(HWND window, const CREATESTRUCTW& create)
{
    return std::make_unique<ListViewControl>(window, create);
}

}  // namespace platform
