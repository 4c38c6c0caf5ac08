// The list-view control ("SysListView32") as a one-column report view of a
// model of its own. Items are named by their index in the list. With
// LVS_SORTASCENDING every item is placed after the last one whose text does
// not compare greater (lstrcmpW).
//
// Sorted inserts wait: the items arrive in the order of the folder, often
// thousands in a row, and placing each in the middle of the rows Qt shows
// costs a move of all the rows after it. So the new items are kept apart,
// ordered among themselves as they come, and handed to Qt together when
// the loop next runs or before any other message, merged into the rows
// already shown. Each insert still answers with the item's place in the
// whole list.

#include <QAbstractItemModel>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/collation.h"
#include "platform/item_view.h"
#include "platform/label_pool.h"
#include "platform/window_object.h"

namespace {

using platform::LabelPool;

// An item's place in the order of sorted items and where to look when
// that is not enough: the key decides most comparisons without the label's
// characters, which lie elsewhere in memory.
struct SortEntry {
    platform::CollationKey key;
    std::uint32_t item = 0;
};

// The order of the items that wait: their entries in sorted blocks of a
// few hundred, with a Fenwick tree over the blocks' sizes, so that a new
// item's place among them is known as it goes in, and a block stays small
// enough to be moved about in the cache. The blocks' first entries are
// kept side by side too, so that finding the block reads no other block.
class WaitingOrder {
public:
    // Inserts the next item after every waiting item for which greater()
    // says no; returns how many those are.
    template <typename Greater>
    std::size_t insert(platform::CollationKey key, const Greater& greater)
    {
        const SortEntry entry{key, count_++};
        if (blocks_.empty()) {
            blocks_.push_back({entry});
            fronts_.assign(1, entry);
            sizes_.assign(1, 1);
            return 0;
        }
        const auto notGreater = [&](const SortEntry& other) { return !greater(other); };
        auto front = std::partition_point(fronts_.begin(), fronts_.end(), notGreater);
        if (front != fronts_.begin())
            --front;
        const auto number = static_cast<std::size_t>(front - fronts_.begin());
        Block& block = blocks_[number];
        const auto place = std::partition_point(block.begin(), block.end(), notGreater);
        const std::size_t before = sizeBefore(number) + static_cast<std::size_t>(place - block.begin());
        if (place == block.begin())
            *front = entry;
        block.insert(place, entry);
        grow(number);
        if (block.size() > 2 * kBlockLength)
            split(number);
        return before;
    }

    // The items' numbers in their order.
    std::vector<std::uint32_t> inOrder() const
    {
        std::vector<std::uint32_t> order;
        order.reserve(count_);
        for (const Block& block : blocks_) {
            for (const SortEntry& entry : block)
                order.push_back(entry.item);
        }
        return order;
    }

    void clear()
    {
        blocks_.clear();
        fronts_.clear();
        sizes_.clear();
        count_ = 0;
    }

private:
    using Block = std::vector<SortEntry>;
    static constexpr std::size_t kBlockLength = 256;

    std::size_t sizeBefore(std::size_t block) const
    {
        std::size_t sum = 0;
        for (; block > 0; block &= block - 1)
            sum += sizes_[block - 1];
        return sum;
    }

    void grow(std::size_t block)
    {
        for (; block < sizes_.size(); block |= block + 1)
            ++sizes_[block];
    }

    void split(std::size_t block)
    {
        Block& full = blocks_[block];
        Block upper(full.begin() + kBlockLength, full.end());
        full.resize(kBlockLength);
        const auto after = static_cast<std::ptrdiff_t>(block) + 1;
        fronts_.insert(fronts_.begin() + after, upper.front());
        blocks_.insert(blocks_.begin() + after, std::move(upper));
        sizes_.resize(blocks_.size());
        for (std::size_t i = 0; i < blocks_.size(); ++i)
            sizes_[i] = static_cast<std::uint32_t>(blocks_[i].size());
        for (std::size_t i = 0; i < sizes_.size(); ++i) {
            const std::size_t parent = i | (i + 1);
            if (parent < sizes_.size())
                sizes_[parent] += sizes_[i];
        }
    }

    std::vector<Block> blocks_;
    std::vector<SortEntry> fronts_;     // each block's first entry
    std::vector<std::uint32_t> sizes_;  // the Fenwick tree
    std::uint32_t count_ = 0;
};

// lstrcmpW's answer for the two texts, from their keys where those decide.
int compareSortable(platform::CollationKey keyA, std::u16string_view a, platform::CollationKey keyB,
                    std::u16string_view b)
{
    if (keyA.exists() && keyB.exists() && keyA != keyB)
        return keyA < keyB ? -1 : 1;
    return platform::compareLabels(a, b);
}

// The items, one column. Qt sees the rows that have been shown; waiting
// items are the program's already and Qt's once shown.
class ListModel : public QAbstractItemModel {
public:
    struct Item {
        LabelPool::Label label;
        LPARAM param = 0;
    };

    // Every item in its place, waiting ones included.
    int count() const { return static_cast<int>(rows_.size() + waiting_.size()); }
    bool hasWaiting() const { return !waiting_.empty(); }
    // The view lasts until the next text().
    std::u16string_view text(int row) const
    {
        return labels_.text(rows_[static_cast<std::size_t>(row)].label, readText_);
    }
    LPARAM param(int row) const { return rows_[static_cast<std::size_t>(row)].param; }
    void setHeader(std::u16string_view text) { header_ = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

    int insertAt(int row, std::u16string_view text, LPARAM param)
    {
        beginInsertRows({}, row, row);
        rows_.insert(rows_.begin() + row, Item{labels_.add(text), param});
        endInsertRows();
        return row;
    }

    // The new item waits to be shown; its place is that in the whole list.
    int insertSorted(std::u16string_view text, LPARAM param)
    {
        const auto shownBefore = std::upper_bound(rows_.begin(), rows_.end(), text, [this](std::u16string_view t, const Item& item) {
            return platform::compareLabels(t, labels_.text(item.label, comparedText_)) < 0;
        });
        const Item item{labels_.add(text), param};
        const platform::CollationKey key = platform::collationKeyOf(text);
        const std::size_t waitingBefore = order_.insert(key, [&](const SortEntry& other) {
            return compareSortable(other.key, labels_.text(waiting_[other.item].label, comparedText_), key, text) > 0;
        });
        waiting_.push_back(item);
        return static_cast<int>((shownBefore - rows_.begin()) + static_cast<std::ptrdiff_t>(waitingBefore));
    }

    // Hands the waiting items to Qt: added after the shown rows in their
    // order, then, when they belong among them, merged into place with the
    // persistent indexes (selection, caret, editor) following their items.
    void showWaiting()
    {
        if (waiting_.empty())
            return;
        const int shown = static_cast<int>(rows_.size());
        beginInsertRows({}, shown, count() - 1);
        for (std::uint32_t item : order_.inOrder())
            rows_.push_back(waiting_[item]);
        waiting_.clear();
        order_.clear();
        endInsertRows();
        const auto first = static_cast<std::size_t>(shown);
        if (first > 0 && isGreater(rows_[first - 1], rows_[first]))
            mergeIntoPlace(first);
    }

    void clear()
    {
        beginResetModel();
        rows_.clear();
        waiting_.clear();
        order_.clear();
        labels_.clear();
        endResetModel();
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        return !parent.isValid() && column == 0 && row >= 0 && row < static_cast<int>(rows_.size())
                   ? createIndex(row, 0)
                   : QModelIndex();
    }
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& = {}) const override { return 1; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        const std::u16string_view label = labels_.text(rows_[static_cast<std::size_t>(index.row())].label, shownText_);
        return QString::fromUtf16(label.data(), static_cast<qsizetype>(label.size()));
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren
                               : Qt::NoItemFlags;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        return section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(header_) : QVariant();
    }

private:
    bool isGreater(const Item& a, const Item& b) const
    {
        return platform::compareLabels(labels_.text(a.label, comparedText_), labels_.text(b.label, otherComparedText_)) > 0;
    }

    // The rows before `shown` were there first: among equal texts they
    // stay first.
    void mergeIntoPlace(std::size_t shown)
    {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<std::uint32_t> oldRows(rows_.size());
        std::iota(oldRows.begin(), oldRows.end(), 0u);
        std::vector<std::uint32_t> merged(rows_.size());  // old rows by new row
        const auto boundary = oldRows.begin() + static_cast<std::ptrdiff_t>(shown);
        std::merge(oldRows.begin(), boundary, boundary, oldRows.end(), merged.begin(),
                   [this](std::uint32_t a, std::uint32_t b) { return isGreater(rows_[b], rows_[a]); });
        std::vector<Item> rows(rows_.size());
        for (std::size_t row = 0; row < merged.size(); ++row) {
            rows[row] = rows_[merged[row]];
            oldRows[merged[row]] = static_cast<std::uint32_t>(row);
        }
        rows_ = std::move(rows);
        for (const QModelIndex& index : persistentIndexList())
            changePersistentIndex(index, createIndex(static_cast<int>(oldRows[static_cast<std::size_t>(index.row())]), 0));
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    std::vector<Item> rows_;     // shown to Qt, in order
    std::vector<Item> waiting_;  // by arrival; order_ knows their order
    WaitingOrder order_;
    LabelPool labels_;
    mutable std::u16string readText_, shownText_, comparedText_, otherComparedText_;  // widened labels
    QString header_;
};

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
          view_(window, {[this](const QModelIndex& index) { postActivation(index); },
                         [this] { postActivation(selectedCurrentIndex()); },
                         [this](const QModelIndex& index, std::optional<std::u16string> text) {
                             postLabelEditEnd(index, std::move(text));
                         },
                         [this] { showWaitingItems(); }})
    {
        view_.setModel(&model_);
        view_.setRootIsDecorated(false);
        view_.setItemsExpandable(false);
        view_.setLabelEditing((style_ & LVS_EDITLABELS) != 0);
        view_.setSelectionMode((style_ & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                        : QAbstractItemView::ExtendedSelection);
        QObject::connect(view_.selectionModel(), &QItemSelectionModel::selectionChanged, &view_,
                         [this](const QItemSelection& selected, const QItemSelection& deselected) {
                             onUserSelectionChange(selected, deselected);
                         });
        waitingTimer_.setSingleShot(true);
        waitingTimer_.setInterval(0);
        QObject::connect(&waitingTimer_, &QTimer::timeout, [this] { showWaitingItems(); });
    }

    QWidget* widget() override { return &view_; }

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        const auto index = static_cast<int>(wParam);
        if (message != LVM_INSERTITEMW || !(style_ & LVS_SORTASCENDING))
            showWaitingItems();
        switch (message) {
        case LVM_INSERTCOLUMNW: return insertColumn(reinterpret_cast<const LVCOLUMNW*>(lParam));
        case LVM_INSERTITEMW: return insertItem(reinterpret_cast<const LVITEMW*>(lParam));
        case LVM_DELETEALLITEMS: return deleteAllItems();
        case LVM_GETITEMCOUNT: return count();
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
    int count() const { return model_.count(); }

    bool exists(int row) const { return row >= 0 && row < count(); }

    QModelIndex indexOf(int row) const { return model_.index(row, 0); }

    void showWaitingItems()
    {
        waitingTimer_.stop();
        const QScopedValueRollback quiet(quiet_, true);
        model_.showWaiting();
    }

    // Enter activates the focused item only while it is selected: after a
    // refill nothing is, and there is nothing to open.
    QModelIndex selectedCurrentIndex() const
    {
        const QModelIndex index = view_.currentIndex();
        return index.isValid() && view_.selectionModel()->isSelected(index) ? index : QModelIndex();
    }

    bool isSelected(int row) const { return view_.selectionModel()->isSelected(indexOf(row)); }

    // The one column; its text is the header's, shown unless LVS_NOCOLUMNHEADER.
    LRESULT insertColumn(const LVCOLUMNW* column)
    {
        if (column == nullptr || hasColumn_)
            return -1;
        hasColumn_ = true;
        if ((column->mask & LVCF_TEXT) && column->pszText)
            model_.setHeader(column->pszText);
        view_.setHeaderHidden((style_ & LVS_NOCOLUMNHEADER) != 0);
        return 0;
    }

    LRESULT insertItem(const LVITEMW* fields)
    {
        if (fields == nullptr)
            return -1;
        const std::u16string_view text =
            (fields->mask & LVIF_TEXT) && fields->pszText ? std::u16string_view(fields->pszText) : std::u16string_view();
        const LPARAM param = (fields->mask & LVIF_PARAM) ? fields->lParam : 0;
        if (style_ & LVS_SORTASCENDING) {
            // Restarting a running timer costs a timer's removal and
            // registration on every insert of a long run.
            if (!waitingTimer_.isActive())
                waitingTimer_.start();
            return model_.insertSorted(text, param);
        }
        if (fields->iItem < 0)
            return -1;
        return model_.insertAt(std::min(fields->iItem, count()), text, param);
    }

    LRESULT deleteAllItems()
    {
        const QScopedValueRollback quiet(quiet_, true);
        model_.clear();
        return TRUE;
    }

    LRESULT itemText(int row, LVITEMW* request) const
    {
        if (request == nullptr)
            return 0;
        const std::u16string_view text = exists(row) && request->iSubItem == 0 ? model_.text(row) : std::u16string_view();
        return platform::copyLabel(text, request->pszText, request->cchTextMax);
    }

    UINT stateOf(int row) const
    {
        return (isSelected(row) ? LVIS_SELECTED : 0) | (view_.currentIndex().row() == row ? LVIS_FOCUSED : 0);
    }

    LRESULT getItem(LVITEMW* request) const
    {
        if (request == nullptr || !exists(request->iItem))
            return FALSE;
        if (request->mask & LVIF_TEXT)
            itemText(request->iItem, request);
        if (request->mask & LVIF_STATE)
            request->state = stateOf(request->iItem) & request->stateMask;
        if (request->mask & LVIF_PARAM)
            request->lParam = model_.param(request->iItem);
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
        const std::u16string_view wanted(info->psz);
        for (int row = std::max(start + 1, 0); row < count(); ++row) {
            if (model_.text(row) == wanted)
                return row;
        }
        const QStringView wantedView(wanted.data(), static_cast<qsizetype>(wanted.size()));
        const bool partial = (info->flags & LVFI_PARTIAL) != 0;
        for (int row = std::max(start + 1, 0); row < count(); ++row) {
            const std::u16string_view label = model_.text(row);
            const QStringView text(label.data(), static_cast<qsizetype>(label.size()));
            if (partial ? text.startsWith(wantedView, Qt::CaseInsensitive)
                        : text.compare(wantedView, Qt::CaseInsensitive) == 0)
                return row;
        }
        return -1;
    }

    HWND editLabel(int row) { return exists(row) ? view_.editLabel(indexOf(row)) : nullptr; }

    LRESULT nextItem(int start, UINT flags) const
    {
        for (int row = std::max(start + 1, 0); row < count(); ++row) {
            if (!(flags & LVNI_SELECTED) || isSelected(row))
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
        const QModelIndex index = indexOf(row);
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
        NMLISTVIEW report = stateChange(row, model_.param(row), selected);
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
        NMLISTVIEW report = stateChange(index.row(), model_.param(index.row()), selected);
        platform::postCallback([window = window_, report]() mutable {
            platform::notifyParent(window, LVN_ITEMCHANGED, report.hdr);
        });
    }

    void postActivation(const QModelIndex& index)
    {
        if (!index.isValid())
            return;
        platform::postCallback([window = window_, row = index.row()] {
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
    ListModel model_;
    QTimer waitingTimer_;
    platform::ItemView view_;
};

}  // namespace

namespace platform {

std::unique_ptr<Control> makeListViewControl(HWND window, const CREATESTRUCTW& create)
{
    return std::make_unique<ListViewControl>(window, create);
}

}  // namespace platform
