// The tree-view control ("SysTreeView32"): one column, a model of its own
// shown by the platform's item view.
//
// An HTREEITEM is the number of its item in the model. Numbers are never
// given again, so a deleted item's handle is refused for good. The caret is
// Qt's current item, and the selection follows it. TVI_SORT places an item
// before the first sibling whose label compares greater (lstrcmpW).
//
// Filling a tree inserts thousands of items in a row, and Qt walks every
// persistent index (one per expanded item) on each insert before the end of
// a parent's rows. So Qt is told late: an item sorted in among siblings
// that were all placed by TVI_SORT waits at the end of its parent's
// children, and items below a parent Qt does not know yet are not told at
// all. When the loop next runs, or before any other message, the waiting
// children are sorted into place, each parent's new rows are handed to Qt
// at its end, and the parents that got children are expanded together.

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/block_array.h"
#include "platform/image_list.h"
#include "platform/item_view.h"
#include "platform/label_pool.h"
#include "platform/window_object.h"

namespace {

using platform::LabelPool;
using ItemNumber = std::uint32_t;

constexpr ItemNumber kTop = 0;  // the invisible parent of the top-level items
constexpr std::int32_t kWideParam = INT32_MIN;
constexpr int kLayoutsBetweenShows = 3;

// The identifier Qt keeps for an item is its number mixed, so that all of
// its bits vary from item to item: Qt hashes the persistent indexes (one
// per expanded item) by row plus identifier, and item numbers that run up
// with the rows crowd the hash into long runs that every look-up, insert
// and removal walks. Both steps can be undone: an odd multiplier and a
// shift of the high bits into the low ones.
constexpr quintptr kMixer = 0x9E3779B97F4A7C15u;
constexpr quintptr inverseOf(quintptr odd)
{
    quintptr inverse = odd;  // right in the lowest 3 bits; each step doubles that
    for (int step = 0; step < 5; ++step)
        inverse *= 2 - odd * inverse;
    return inverse;
}
constexpr quintptr kUnmixer = inverseOf(kMixer);
static_assert(kMixer * kUnmixer == 1);
constexpr int kShift = 32;

constexpr quintptr mixedId(ItemNumber item)
{
    const quintptr product = item * kMixer;
    return product ^ (product >> kShift);
}

constexpr ItemNumber itemOfId(quintptr id)
{
    return static_cast<ItemNumber>((id ^ (id >> kShift)) * kUnmixer);
}
static_assert(itemOfId(mixedId(0)) == 0 && itemOfId(mixedId(1)) == 1 && itemOfId(mixedId(0xFFFFFFFFu)) == 0xFFFFFFFFu);

std::u16string_view labelOf(const TVITEMW& item)
{
    return (item.mask & TVIF_TEXT) && item.pszText ? std::u16string_view(item.pszText) : std::u16string_view();
}

class TreeModel : public QAbstractItemModel {
public:
    // `beforeTellingRows` runs before Qt is told of new rows.
    explicit TreeModel(std::function<void()> beforeTellingRows) : beforeTellingRows_(std::move(beforeTellingRows))
    {
        holdOnlyTheTop();
    }

    // The items' numbers; 0, the top, is no item.
    bool exists(ItemNumber item) const { return item != kTop && item < items_.size() && items_[item].alive; }
    ItemNumber parentOf(ItemNumber item) const { return items_[item].parent; }
    ItemNumber childAt(ItemNumber parent, std::size_t row) const
    {
        const Item& p = items_[parent];
        return row < p.childCount ? children_[p.firstChild + row] : kTop;
    }
    std::size_t rowOf(ItemNumber item) const { return items_[item].row; }
    std::size_t childCount(ItemNumber parent) const { return items_[parent].childCount; }
    std::size_t liveCount() const { return liveCount_; }
    // The view lasts until the next text() with the same buffer.
    std::u16string_view text(ItemNumber item, std::u16string& widened) const
    {
        return labels_.text(items_[item].label, widened);
    }
    LPARAM param(ItemNumber item) const
    {
        const std::int32_t word = params_[item];
        return word == kWideParam ? wideParams_.at(item) : word;
    }
    int image(ItemNumber item) const { return pictures_[items_[item].pictures].first; }
    int selectedImage(ItemNumber item) const { return pictures_[items_[item].pictures].second; }
    bool expanded(ItemNumber item) const { return items_[item].expanded; }
    void setExpanded(ItemNumber item, bool on) { items_[item].expanded = on; }

    QModelIndex indexOf(ItemNumber item) const
    {
        return item == kTop ? QModelIndex() : createIndex(static_cast<int>(items_[item].row), 0, mixedId(item));
    }
    static ItemNumber itemOf(const QModelIndex& index)
    {
        return index.isValid() ? itemOfId(index.internalId()) : kTop;
    }

    // In a tree that `gathers` (one that takes long to lay out), even a
    // single append below a parent Qt knows waits for the loop.
    ItemNumber insert(ItemNumber parent, HTREEITEM after, std::u16string_view text, const TVITEMW& fields,
                      bool gathers)
    {
        const auto item = static_cast<ItemNumber>(items_.size());
        Item added;
        added.label = labels_.add(text);
        added.pictures = picturesOf((fields.mask & TVIF_IMAGE) ? fields.iImage : 0,
                                    (fields.mask & TVIF_SELECTEDIMAGE) ? fields.iSelectedImage : 0);
        added.parent = parent;
        items_.push_back(added);
        params_.push_back(0);
        setParam(item, (fields.mask & TVIF_PARAM) ? fields.lParam : 0);
        ++liveCount_;
        const bool appending = after != TVI_SORT && after != TVI_FIRST;
        if (waitsWithOthers(parent, after == TVI_SORT, appending, gathers)) {
            Item& p = items_[parent];
            if (appending && p.childCount > 0)
                p.inOrder = false;
            p.appendsWaiting = appending;
            placeChild(parent, p.childCount, item);
            if (!items_[parent].waiting) {
                items_[parent].waiting = true;
                waitingParents_.push_back(parent);
            }
            return item;
        }
        settleChildren(parent);
        const std::size_t count = items_[parent].childCount;
        std::size_t row = count;
        if (after == TVI_SORT)
            row = firstGreater(parent, text);
        else if (count > 0)
            items_[parent].inOrder = false;
        if (after == TVI_FIRST)
            row = 0;
        const bool told = items_[parent].known;
        if (told) {
            beforeTellingRows_();
            beginInsertRows(indexOf(parent), static_cast<int>(row), static_cast<int>(row));
        }
        placeChild(parent, row, item);
        items_[parent].settled = items_[parent].childCount;
        items_[item].known = told;
        if (told)
            endInsertRows();
        return item;
    }

    // A sorted insert among children that all came sorted waits for the
    // loop, and so does an append below a parent Qt knows that follows
    // another append there (a single one shows at once unless the tree
    // gathers); children of the other kind waiting before them are shown
    // first.
    bool waitsWithOthers(ItemNumber parent, bool sorting, bool appending, bool gathers)
    {
        const Item& p = items_[parent];
        const bool inRun = appending && p.known && (std::exchange(lastAppendParent_, parent) == parent || gathers);
        if (!(sorting && p.inOrder) && !inRun)
            return false;
        if (p.settled != p.childCount && p.appendsWaiting != appending) {
            // Sorted children waiting where none is shown are in their
            // final order once sorted, and appends may follow them.
            if (appending && p.settled == 0)
                sortWaitingChildren(parent);
            else
                settleChildren(parent);
        }
        return true;
    }

    // The waiting children sorted among themselves; arrival breaks ties.
    void sortWaitingChildren(ItemNumber parent)
    {
        const Item& p = items_[parent];
        const auto first = children_.begin() + p.firstChild;
        std::stable_sort(first + p.settled, first + p.childCount,
                         [this](ItemNumber a, ItemNumber b) { return isGreater(b, a); });
        renumber(parent, p.settled);
    }

    // Every waiting child in its place and known to Qt.
    void showWaiting()
    {
        lastAppendParent_.reset();
        for (ItemNumber parent : std::exchange(waitingParents_, {})) {
            items_[parent].waiting = false;
            if (items_[parent].alive && items_[parent].known)
                showNewChildren(parent);
        }
    }

    // Every item goes at once. Qt drops its persistent indexes (one per
    // expanded item) wholesale on a reset, instead of looking each one up
    // as it goes.
    void releaseItems()
    {
        beginResetModel();
        items_.clear();
        params_.clear();
        wideParams_ = {};
        children_ = {};
        waitingParents_ = {};
        labels_.clear();
        liveCount_ = 0;
        holdOnlyTheTop();
        endResetModel();
    }

    // The item goes with everything below it.
    void remove(ItemNumber item)
    {
        const ItemNumber parent = items_[item].parent;
        const std::size_t row = items_[item].row;
        beginRemoveRows(indexOf(parent), static_cast<int>(row), static_cast<int>(row));
        Item& p = items_[parent];
        ItemNumber* first = &children_[p.firstChild];
        std::move(first + row + 1, first + p.childCount, first + row);
        --p.childCount;
        p.settled = p.childCount;
        renumber(parent, row);
        forgetSubtree(item);
        endRemoveRows();
    }

    void setText(ItemNumber item, std::u16string_view text)
    {
        items_[item].label = labels_.add(text);
        items_[items_[item].parent].inOrder = false;
        const QModelIndex index = indexOf(item);
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    }

    // Data words are small numbers nearly always: one that takes more than
    // four bytes is kept apart.
    void setParam(ItemNumber item, LPARAM param)
    {
        const bool narrow = param >= INT32_MIN && param <= INT32_MAX && param != kWideParam;
        if (params_[item] == kWideParam)
            wideParams_.erase(item);
        params_[item] = narrow ? static_cast<std::int32_t>(param) : kWideParam;
        if (!narrow)
            wideParams_[item] = param;
    }

    void setImages(ItemNumber item, std::optional<int> image, std::optional<int> selectedImage)
    {
        items_[item].pictures = picturesOf(image.value_or(this->image(item)), selectedImage.value_or(this->selectedImage(item)));
        const QModelIndex index = indexOf(item);
        emit dataChanged(index, index, {Qt::DecorationRole});
    }

    void setImageList(HIMAGELIST list)
    {
        imageList_ = list;
        icons_.clear();
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        const ItemNumber p = itemOf(parent);
        if (column != 0 || row < 0 || static_cast<std::size_t>(row) >= items_[p].settled)
            return {};
        return createIndex(row, 0, mixedId(children_[items_[p].firstChild + static_cast<std::size_t>(row)]));
    }

    QModelIndex parent(const QModelIndex& child) const override { return indexOf(items_[itemOf(child)].parent); }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.column() > 0 ? 0 : static_cast<int>(items_[itemOf(parent)].settled);
    }

    int columnCount(const QModelIndex& = {}) const override { return 1; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const ItemNumber item = itemOf(index);
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            const std::u16string_view label = text(item, shownText_);
            return QString::fromUtf16(label.data(), static_cast<qsizetype>(label.size()));
        }
        if (role == Qt::DecorationRole)
            return iconFor(image(item), selectedImage(item));
        return {};
    }

    // An item without children says so, which spares the view's layout a
    // look for it among the expanded items.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
        return items_[itemOf(index)].settled == 0 ? flags | Qt::ItemNeverHasChildren : flags;
    }

private:
    // Four-byte fields only: an item takes 28 bytes.
    struct Item {
        LabelPool::Label label = 0;
        std::uint32_t pictures = 0;  // in pictures_
        ItemNumber parent = kTop;
        std::uint32_t row = 0;         // among the parent's children
        std::uint32_t firstChild = 0;  // in children_, room for bit_ceil(childCount)
        std::uint32_t settled = 0;     // children in their place; those after them wait to be sorted in
        std::uint32_t childCount : 26 = 0;
        bool alive : 1 = true;
        bool known : 1 = false;   // Qt knows the item and its settled children
        bool inOrder : 1 = true;  // every child placed by TVI_SORT, and no label changed since
        bool waiting : 1 = false;  // in waitingParents_
        bool appendsWaiting : 1 = false;  // the waiting children were appended, not sorted
        bool expanded : 1 = false;
    };
    static_assert(sizeof(Item) == 28);

    void holdOnlyTheTop()
    {
        items_.push_back(Item{});
        params_.push_back(0);
        items_[kTop].known = true;
    }

    bool isGreater(ItemNumber a, ItemNumber b) const
    {
        return platform::compareLabels(text(a, comparedText_), text(b, otherComparedText_)) > 0;
    }

    // Items share their pair of pictures: nearly all of them show one of a few.
    std::uint32_t picturesOf(int image, int selectedImage)
    {
        const std::pair<int, int> wanted{image, selectedImage};
        const auto found = std::find(pictures_.begin(), pictures_.end(), wanted);
        if (found != pictures_.end())
            return static_cast<std::uint32_t>(found - pictures_.begin());
        pictures_.push_back(wanted);
        return static_cast<std::uint32_t>(pictures_.size() - 1);
    }

    std::size_t firstGreater(ItemNumber parent, std::u16string_view label) const
    {
        const std::size_t count = items_[parent].childCount;
        for (std::size_t row = 0; row < count; ++row) {
            if (platform::compareLabels(text(childAt(parent, row), comparedText_), label) > 0)
                return row;
        }
        return count;
    }

    // Children lie together in children_; a parent whose room is full moves
    // them to twice the room at the end.
    void placeChild(ItemNumber parent, std::size_t row, ItemNumber child)
    {
        Item& p = items_[parent];
        const std::uint32_t room = p.childCount == 0 ? 0 : std::bit_ceil(p.childCount);
        if (p.childCount == room) {
            const std::uint32_t newRoom = std::max<std::uint32_t>(1, room * 2);
            const auto moved = static_cast<std::uint32_t>(children_.size());
            if (p.firstChild + room == children_.size() && room > 0) {
                children_.resize(children_.size() + (newRoom - room));
            } else {
                children_.resize(children_.size() + newRoom);
                std::copy_n(children_.begin() + p.firstChild, p.childCount, children_.begin() + moved);
                p.firstChild = moved;
            }
        }
        ItemNumber* first = &children_[p.firstChild];
        std::move_backward(first + row, first + p.childCount, first + p.childCount + 1);
        first[row] = child;
        ++p.childCount;
        renumber(parent, row);
    }

    void renumber(ItemNumber parent, std::size_t from)
    {
        const Item& p = items_[parent];
        for (std::size_t row = from; row < p.childCount; ++row)
            items_[children_[p.firstChild + row]].row = static_cast<std::uint32_t>(row);
    }

    // The waiting children sorted among themselves (arrival breaks ties),
    // then merged after the settled ones that are not greater.
    void sortChildren(ItemNumber parent)
    {
        Item& p = items_[parent];
        const auto first = children_.begin() + p.firstChild;
        const auto less = [this](ItemNumber a, ItemNumber b) { return isGreater(b, a); };
        std::stable_sort(first + p.settled, first + p.childCount, less);
        std::inplace_merge(first, first + p.settled, first + p.childCount, less);
        p.settled = p.childCount;
        renumber(parent, 0);
    }

    // Before an insert that is not a sorted one.
    void settleChildren(ItemNumber parent)
    {
        if (items_[parent].settled == items_[parent].childCount)
            return;
        if (items_[parent].known)
            showNewChildren(parent);
        else
            sortChildren(parent);
    }

    // The parent's new children, sorted and with everything below them, go
    // to Qt after its rows; then, if they belong among those rows, into place.
    void showNewChildren(ItemNumber parent)
    {
        Item& p = items_[parent];
        const std::uint32_t shown = p.settled;
        if (shown == p.childCount)
            return;
        const bool sorted = !p.appendsWaiting;
        p.appendsWaiting = false;
        if (sorted)
            sortWaitingChildren(parent);
        for (std::size_t row = shown; row < p.childCount; ++row)
            settleSubtree(children_[p.firstChild + row]);
        beforeTellingRows_();
        beginInsertRows(indexOf(parent), static_cast<int>(shown), static_cast<int>(items_[parent].childCount) - 1);
        items_[parent].settled = items_[parent].childCount;
        endInsertRows();
        if (sorted && shown > 0 && isGreater(childAt(parent, shown - 1), childAt(parent, shown)))
            mergeShownChildren(parent, shown);
    }

    void settleSubtree(ItemNumber top)
    {
        std::vector<ItemNumber> pending{top};
        while (!pending.empty()) {
            const ItemNumber item = pending.back();
            pending.pop_back();
            if (items_[item].settled != items_[item].childCount)
                sortChildren(item);
            items_[item].known = true;
            for (std::size_t row = 0; row < items_[item].childCount; ++row)
                pending.push_back(childAt(item, row));
        }
    }

    void mergeShownChildren(ItemNumber parent, std::uint32_t shown)
    {
        const QModelIndex index = indexOf(parent);
        emit layoutAboutToBeChanged({QPersistentModelIndex(index)}, QAbstractItemModel::VerticalSortHint);
        Item& p = items_[parent];
        const auto first = children_.begin() + p.firstChild;
        std::inplace_merge(first, first + shown, first + p.childCount,
                           [this](ItemNumber a, ItemNumber b) { return isGreater(b, a); });
        renumber(parent, 0);
        for (const QModelIndex& moved : persistentIndexList()) {
            const ItemNumber item = itemOf(moved);
            if (items_[item].parent == parent)
                changePersistentIndex(moved, indexOf(item));
        }
        emit layoutChanged({QPersistentModelIndex(index)}, QAbstractItemModel::VerticalSortHint);
    }

    void forgetSubtree(ItemNumber top)
    {
        std::vector<ItemNumber> pending{top};
        while (!pending.empty()) {
            const ItemNumber item = pending.back();
            pending.pop_back();
            items_[item].alive = false;
            --liveCount_;
            if (params_[item] == kWideParam)
                wideParams_.erase(item);
            for (std::size_t row = 0; row < items_[item].childCount; ++row)
                pending.push_back(childAt(item, row));
        }
    }

    // One icon per pair of pictures, shared by every item that shows them.
    QIcon iconFor(int image, int selectedImage) const
    {
        const auto key = std::make_pair(image, selectedImage);
        const auto found = icons_.find(key);
        if (found != icons_.end())
            return found->second;
        QIcon icon;
        const QImage normal = platform::imageListImage(imageList_, image);
        const QImage selected = platform::imageListImage(imageList_, selectedImage);
        if (!normal.isNull())
            icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
        if (!selected.isNull())
            icon.addPixmap(QPixmap::fromImage(selected), QIcon::Selected);
        return icons_.emplace(key, icon).first->second;
    }

    platform::BlockArray<Item> items_;
    platform::BlockArray<std::int32_t> params_;  // by item, kWideParam when in wideParams_
    std::unordered_map<ItemNumber, LPARAM> wideParams_;
    std::vector<std::pair<int, int>> pictures_{{0, 0}};  // image, selected image
    std::vector<ItemNumber> children_;
    std::vector<ItemNumber> waitingParents_;
    std::optional<ItemNumber> lastAppendParent_;  // since the waiting children were last shown
    std::function<void()> beforeTellingRows_;
    std::size_t liveCount_ = 0;
    LabelPool labels_;
    mutable std::u16string shownText_, comparedText_, otherComparedText_;  // widened labels
    HIMAGELIST imageList_ = nullptr;
    mutable std::map<std::pair<int, int>, QIcon> icons_;  // made when first shown
};

class TreeViewControl : public Control {
public:
    TreeViewControl(HWND window, const CREATESTRUCTW& create)
        : window_(window),
          model_([this] { view_.layOutLater(); }),
          view_(window, {[this](const QModelIndex&) { postSimpleReport(NM_DBLCLK); },
                         [this] { postSimpleReport(NM_RETURN); },
                         [this](const QModelIndex& index, std::optional<std::u16string> text) {
                             postLabelEditEnd(index, std::move(text));
                         },
                         [this] { showWaitingItems(); },
                         [this](const QModelIndex& index) { return parentLetsEdit(index); }})
    {
        const auto style = static_cast<DWORD>(create.style);
        view_.setModel(&model_);
        // The one column is as wide as its deepest item, so every level can
        // be scrolled to, by the stylus and by the keys.
        view_.header()->setStretchLastSection(false);
        view_.header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        view_.setRootIsDecorated((style & TVS_LINESATROOT) != 0);
        view_.setLabelEditing((style & TVS_EDITLABELS) != 0);
        waitingTimer_.setSingleShot(true);
        QObject::connect(&waitingTimer_, &QTimer::timeout, [this] { showWaitingItems(); });
        QObject::connect(view_.selectionModel(), &QItemSelectionModel::currentChanged, &view_,
                         [this](const QModelIndex& current, const QModelIndex& previous) {
                             onUserCaretChange(current, previous);
                         });
        QObject::connect(&view_, &QTreeView::expanded, &view_,
                         [this](const QModelIndex& index) { model_.setExpanded(TreeModel::itemOf(index), true); });
        QObject::connect(&view_, &QTreeView::collapsed, &view_,
                         [this](const QModelIndex& index) { model_.setExpanded(TreeModel::itemOf(index), false); });
    }

    ~TreeViewControl() override
    {
        const QScopedValueRollback quiet(quiet_, true);
        model_.releaseItems();
    }

    QWidget* widget() override { return &view_; }

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        const auto handle = reinterpret_cast<HTREEITEM>(lParam);
        if (message != TVM_INSERTITEMW)
            showWaitingItems();
        switch (message) {
        case TVM_INSERTITEMW: return result(insertItem(reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)));
        case TVM_DELETEITEM: return deleteItem(handle);
        case TVM_GETNEXTITEM: return result(nextItem(wParam, handle));
        case TVM_SELECTITEM: return selectItem(wParam, handle);
        case TVM_GETITEMW: return getItem(reinterpret_cast<TVITEMW*>(lParam));
        case TVM_SETITEMW: return setItem(reinterpret_cast<const TVITEMW*>(lParam));
        case TVM_EDITLABELW: return reinterpret_cast<LRESULT>(editLabel(handle));
        case TVM_EXPAND: return expand(wParam, handle);
        case TVM_GETCOUNT: return static_cast<LRESULT>(model_.liveCount());
        case TVM_SETIMAGELIST:
            return reinterpret_cast<LRESULT>(setImageList(wParam, reinterpret_cast<HIMAGELIST>(lParam)));
        default: return DefWindowProcW(window, message, wParam, lParam);
        }
    }

private:
    static HTREEITEM handleOf(ItemNumber item)
    {
        return reinterpret_cast<HTREEITEM>(static_cast<std::uintptr_t>(item));
    }

    static LRESULT result(ItemNumber item) { return reinterpret_cast<LRESULT>(handleOf(item)); }

    // The item of a handle the control gave out and has not deleted, or kTop.
    ItemNumber itemOf(HTREEITEM handle) const
    {
        const auto number = reinterpret_cast<std::uintptr_t>(handle);
        return number <= UINT32_MAX && model_.exists(static_cast<ItemNumber>(number)) ? static_cast<ItemNumber>(number)
                                                                                       : kTop;
    }

    ItemNumber caret() const { return TreeModel::itemOf(view_.currentIndex()); }

    void showWaitingItems()
    {
        waitingTimer_.stop();
        model_.showWaiting();
        applyPendingExpansions();
    }

    // Showing waiting items costs the view a layout of all its rows. A tree
    // that takes long to lay out shows what came at most every few layouts'
    // time, so that a fill spends the loop's time on items and not on
    // layouts; a tap or a key shows everything first all the same.
    std::chrono::milliseconds showDelay() const
    {
        const auto layout = std::chrono::duration_cast<std::chrono::milliseconds>(view_.lastLayoutTime());
        return view_.layoutTakesLong() ? kLayoutsBetweenShows * layout : std::chrono::milliseconds(0);
    }

    ItemNumber insertItem(const TVINSERTSTRUCTW* insert)
    {
        if (insert == nullptr)
            return kTop;
        const bool atTop = insert->hParent == nullptr || insert->hParent == TVI_ROOT;
        const ItemNumber parent = atTop ? kTop : itemOf(insert->hParent);
        if (!atTop && parent == kTop)
            return kTop;
        const ItemNumber item = model_.insert(parent, insert->hInsertAfter, labelOf(insert->item), insert->item,
                                              view_.layoutTakesLong());
        if (parent != kTop)
            expandLater(parent);
        if (!waitingTimer_.isActive())
            waitingTimer_.start(showDelay());
        return item;
    }

    // A parent shows its children as soon as it has one. Qt keeps no
    // expansion for an item without children, so an item expanded before
    // its first child came is expanded again.
    void expandLater(ItemNumber parent)
    {
        if (model_.expanded(parent) && model_.childCount(parent) > 1)
            return;
        model_.setExpanded(parent, true);
        pendingExpansions_.push_back(parent);
    }

    void applyPendingExpansions()
    {
        if (pendingExpansions_.empty())
            return;
        std::vector<QModelIndex> items;
        for (ItemNumber item : std::exchange(pendingExpansions_, {})) {
            if (model_.exists(item) && model_.expanded(item))
                items.push_back(model_.indexOf(item));
        }
        view_.expandItems(items);
    }

    bool isInside(ItemNumber item, ItemNumber top) const
    {
        for (; item != kTop; item = model_.parentOf(item)) {
            if (item == top)
                return true;
        }
        return false;
    }

    // The item goes with everything below it. Deleting the caret leaves no
    // caret and reports nothing: the program selects what it wants next.
    LRESULT deleteItem(HTREEITEM handle)
    {
        const ItemNumber item = itemOf(handle);
        if (item == kTop)
            return FALSE;
        if (isInside(TreeModel::itemOf(view_.editedIndex()), item))
            view_.cancelLabelEdit();
        const bool caretInside = isInside(caret(), item);
        const QScopedValueRollback quiet(quiet_, true);
        model_.remove(item);
        if (caretInside)
            view_.selectionModel()->clear();
        return TRUE;
    }

    ItemNumber nextItem(WPARAM relation, HTREEITEM handle) const
    {
        if (relation == TVGN_ROOT)
            return model_.childAt(kTop, 0);
        if (relation == TVGN_CARET)
            return caret();
        const ItemNumber item = itemOf(handle);
        if (item == kTop)
            return kTop;
        const ItemNumber parent = model_.parentOf(item);
        const std::size_t row = model_.rowOf(item);
        switch (relation) {
        case TVGN_NEXT: return model_.childAt(parent, row + 1);
        case TVGN_PREVIOUS: return row == 0 ? kTop : model_.childAt(parent, row - 1);
        case TVGN_PARENT: return parent;
        case TVGN_CHILD: return model_.childAt(item, 0);
        default: return kTop;
        }
    }

    LRESULT selectItem(WPARAM relation, HTREEITEM handle)
    {
        const ItemNumber item = itemOf(handle);
        if (relation != TVGN_CARET || (handle != nullptr && item == kTop))
            return FALSE;
        const ItemNumber old = caret();
        if (item == old)
            return TRUE;
        {
            const QScopedValueRollback quiet(quiet_, true);
            if (item != kTop) {
                const QModelIndex index = model_.indexOf(item);
                view_.setCurrentIndex(index);
                view_.scrollTo(index);
            } else {
                view_.selectionModel()->clear();
            }
        }
        NMTREEVIEWW report = caretChange(old, item);
        platform::notifyParent(window_, TVN_SELCHANGEDW, report.hdr);
        return TRUE;
    }

    UINT stateOf(ItemNumber item) const
    {
        return (view_.selectionModel()->isSelected(model_.indexOf(item)) ? TVIS_SELECTED : 0) |
               (model_.expanded(item) ? TVIS_EXPANDED : 0);
    }

    TVITEMW describe(ItemNumber item, bool selected) const
    {
        TVITEMW fields;
        if (!model_.exists(item))
            return fields;
        fields.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
        fields.hItem = handleOf(item);
        fields.lParam = model_.param(item);
        fields.state = (stateOf(item) & ~TVIS_SELECTED) | (selected ? TVIS_SELECTED : 0);
        fields.stateMask = TVIS_SELECTED | TVIS_EXPANDED;
        return fields;
    }

    NMTREEVIEWW caretChange(ItemNumber old, ItemNumber now) const
    {
        NMTREEVIEWW report;
        report.itemOld = describe(old, false);
        report.itemNew = describe(now, true);
        return report;
    }

    // A tap or a key moved Qt's current item; the selection follows it.
    void onUserCaretChange(const QModelIndex& current, const QModelIndex& previous)
    {
        if (quiet_)
            return;
        if (current.isValid() && !view_.selectionModel()->isSelected(current))
            view_.selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
        NMTREEVIEWW report = caretChange(TreeModel::itemOf(previous), TreeModel::itemOf(current));
        platform::postCallback([window = window_, report]() mutable {
            platform::notifyParent(window, TVN_SELCHANGEDW, report.hdr);
        });
    }

    void postSimpleReport(UINT code)
    {
        platform::postCallback([window = window_, code] {
            NMHDR header;
            platform::notifyParent(window, code, header);
        });
    }

    // The parent answers TRUE to keep the label editor closed. It must
    // answer before the editor opens, so the question is sent at once.
    bool parentLetsEdit(const QModelIndex& index)
    {
        const ItemNumber item = TreeModel::itemOf(index);
        NMTVDISPINFOW request;
        request.item.mask = TVIF_HANDLE | TVIF_PARAM;
        request.item.hItem = handleOf(item);
        request.item.lParam = model_.exists(item) ? model_.param(item) : 0;
        return platform::notifyParent(window_, TVN_BEGINLABELEDITW, request.hdr) == FALSE;
    }

    void postLabelEditEnd(const QModelIndex& index, std::optional<std::u16string> text)
    {
        const ItemNumber item = TreeModel::itemOf(index);
        NMTVDISPINFOW report;
        report.item.hItem = handleOf(item);
        report.item.lParam = model_.exists(item) ? model_.param(item) : 0;
        platform::postCallback([window = window_, report, text = std::move(text)]() mutable {
            if (text) {
                report.item.mask = TVIF_TEXT;
                report.item.pszText = text->data();
                report.item.cchTextMax = static_cast<int>(text->size()) + 1;
            }
            platform::notifyParent(window, TVN_ENDLABELEDITW, report.hdr);
        });
    }

    LRESULT getItem(TVITEMW* request)
    {
        const ItemNumber item = request ? itemOf(request->hItem) : kTop;
        if (item == kTop)
            return FALSE;
        if (request->mask & TVIF_TEXT)
            platform::copyLabel(model_.text(item, widenedText_), request->pszText, request->cchTextMax);
        if (request->mask & TVIF_PARAM)
            request->lParam = model_.param(item);
        if (request->mask & TVIF_IMAGE)
            request->iImage = model_.image(item);
        if (request->mask & TVIF_SELECTEDIMAGE)
            request->iSelectedImage = model_.selectedImage(item);
        if (request->mask & TVIF_STATE)
            request->state = stateOf(item);
        return TRUE;
    }

    LRESULT setItem(const TVITEMW* request)
    {
        const ItemNumber item = request ? itemOf(request->hItem) : kTop;
        if (item == kTop)
            return FALSE;
        if (request->mask & TVIF_TEXT)
            model_.setText(item, labelOf(*request));
        if (request->mask & TVIF_PARAM)
            model_.setParam(item, request->lParam);
        if (request->mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE)) {
            model_.setImages(item, (request->mask & TVIF_IMAGE) ? std::optional(request->iImage) : std::nullopt,
                             (request->mask & TVIF_SELECTEDIMAGE) ? std::optional(request->iSelectedImage)
                                                                  : std::nullopt);
        }
        return TRUE;
    }

    HWND editLabel(HTREEITEM handle)
    {
        const ItemNumber item = itemOf(handle);
        return item != kTop ? view_.editLabel(model_.indexOf(item)) : nullptr;
    }

    LRESULT expand(WPARAM action, HTREEITEM handle)
    {
        const ItemNumber item = itemOf(handle);
        if (item == kTop || (action != TVE_EXPAND && action != TVE_COLLAPSE))
            return FALSE;
        model_.setExpanded(item, action == TVE_EXPAND);
        view_.setExpanded(model_.indexOf(item), action == TVE_EXPAND);
        return TRUE;
    }

    HIMAGELIST setImageList(WPARAM which, HIMAGELIST list)
    {
        if (which != TVSIL_NORMAL)
            return nullptr;
        HIMAGELIST old = std::exchange(imageList_, list);
        model_.setImageList(list);
        view_.viewport()->update();
        return old;
    }

    HWND window_;
    std::u16string widenedText_;  // a label being copied out
    bool quiet_ = false;  // the program changes the caret: Qt's signals report nothing
    HIMAGELIST imageList_ = nullptr;
    std::vector<ItemNumber> pendingExpansions_;
    TreeModel model_;
    QTimer waitingTimer_;
    platform::ItemView view_;
};

}  // namespace

namespace platform {

std::unique_ptr<Control> makeTreeViewControl(HWND window, const CREATESTRUCTW& create)
{
    return std::make_unique<TreeViewControl>(window, create);
}

}  // namespace platform
