// The tree-view control ("SysTreeView32") on a QTreeWidget of one column.
//
// An HTREEITEM is the address of its item. The control keeps the set of its
// live handles and refuses any other, so a deleted item's handle is never
// followed. The caret is Qt's current item, and the selection follows it.
// TVI_SORT places an item before the first sibling whose label compares
// greater (lstrcmpW); while every child of a parent was placed that way the
// place is found by binary search.
//
// A parent shows its children as soon as it has one, but Qt keeps a
// persistent index for every expanded item and walks them all on each
// insert before the end of a list. So the parents that got children are
// expanded together, when the loop next runs or before any other message,
// and filling a tree of a hundred thousand items stays fast.

#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/image_list.h"
#include "platform/label_editing.h"
#include "platform/window_object.h"

namespace {

// The item states reported in TVIF_STATE.
constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_EXPANDED = 0x0020;

class TreeItem : public QTreeWidgetItem {
public:
    TreeItem(const QString& text, LPARAM param, int image, int selectedImage)
        : QTreeWidgetItem(QStringList{text}), param(param), image(image), selectedImage(selectedImage)
    {
        setFlags(flags() | Qt::ItemIsEditable);
    }

    LPARAM param;
    int image;
    int selectedImage;
    bool childrenInOrder = true;  // every child placed by TVI_SORT, and no label changed since
    bool expansionPending = false;
};

TreeItem* treeItem(QTreeWidgetItem* item)
{
    return static_cast<TreeItem*>(item);
}

HTREEITEM handleOf(QTreeWidgetItem* item)
{
    return reinterpret_cast<HTREEITEM>(treeItem(item));
}

QString labelOf(const TVITEMW& item)
{
    return (item.mask & TVIF_TEXT) && item.pszText ? QString::fromUtf16(item.pszText) : QString();
}

bool isInside(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor)
{
    for (; item != nullptr; item = item->parent()) {
        if (item == ancestor)
            return true;
    }
    return false;
}

class TreeViewControl : public Control {
public:
    TreeViewControl(HWND window, const CREATESTRUCTW& create)
        : window_(window),
          view_(window, {[this](QTreeWidgetItem*) { postSimpleReport(NM_DBLCLK); },
                         [this] { postSimpleReport(NM_RETURN); },
                         [this](const QModelIndex& index, std::optional<std::u16string> text) {
                             postLabelEditEnd(index, std::move(text));
                         },
                         [this](QTreeWidgetItem* item) { return parentLetsEdit(item); }})
    {
        const auto style = static_cast<DWORD>(create.style);
        // The one column is as wide as its deepest item, so every level can
        // be scrolled to, by the stylus and by the keys.
        view_.header()->setStretchLastSection(false);
        view_.header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        view_.setRootIsDecorated((style & TVS_LINESATROOT) != 0);
        view_.setLabelEditing((style & TVS_EDITLABELS) != 0);
        expansionTimer_.setSingleShot(true);
        expansionTimer_.setInterval(0);
        QObject::connect(&expansionTimer_, &QTimer::timeout, [this] { applyPendingExpansions(); });
        QObject::connect(&view_, &QTreeWidget::currentItemChanged, &view_,
                         [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                             onUserCaretChange(current, previous);
                         });
    }

    QWidget* widget() override { return &view_; }

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        const auto handle = reinterpret_cast<HTREEITEM>(lParam);
        if (message != TVM_INSERTITEMW)
            applyPendingExpansions();
        switch (message) {
        case TVM_INSERTITEMW: return result(insertItem(reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)));
        case TVM_DELETEITEM: return deleteItem(handle);
        case TVM_GETNEXTITEM: return result(nextItem(wParam, handle));
        case TVM_SELECTITEM: return selectItem(wParam, handle);
        case TVM_GETITEMW: return getItem(reinterpret_cast<TVITEMW*>(lParam));
        case TVM_SETITEMW: return setItem(reinterpret_cast<const TVITEMW*>(lParam));
        case TVM_EDITLABELW: return reinterpret_cast<LRESULT>(editLabel(handle));
        case TVM_EXPAND: return expand(wParam, handle);
        case TVM_GETCOUNT: return static_cast<LRESULT>(live_.size());
        case TVM_SETIMAGELIST:
            return reinterpret_cast<LRESULT>(setImageList(wParam, reinterpret_cast<HIMAGELIST>(lParam)));
        default: return DefWindowProcW(window, message, wParam, lParam);
        }
    }

private:
    static LRESULT result(HTREEITEM item) { return reinterpret_cast<LRESULT>(item); }

    TreeItem* itemOf(HTREEITEM handle) const
    {
        return live_.count(handle) != 0 ? reinterpret_cast<TreeItem*>(handle) : nullptr;
    }

    TreeItem* caret() const { return treeItem(view_.currentItem()); }

    QTreeWidgetItem* parentOrRoot(QTreeWidgetItem* item) const
    {
        return item->parent() ? item->parent() : view_.invisibleRootItem();
    }

    bool& childrenInOrder(QTreeWidgetItem* parent)
    {
        return parent == view_.invisibleRootItem() ? topLevelInOrder_ : treeItem(parent)->childrenInOrder;
    }

    HTREEITEM insertItem(const TVINSERTSTRUCTW* insert)
    {
        if (insert == nullptr)
            return nullptr;
        QTreeWidgetItem* parent = insert->hParent == nullptr || insert->hParent == TVI_ROOT
                                      ? view_.invisibleRootItem()
                                      : itemOf(insert->hParent);
        if (parent == nullptr)
            return nullptr;
        const TVITEMW& fields = insert->item;
        auto item = std::make_unique<TreeItem>(labelOf(fields), (fields.mask & TVIF_PARAM) ? fields.lParam : 0,
                                               (fields.mask & TVIF_IMAGE) ? fields.iImage : 0,
                                               (fields.mask & TVIF_SELECTEDIMAGE) ? fields.iSelectedImage : 0);
        item->setIcon(0, iconFor(*item));
        const int position = positionFor(parent, insert->hInsertAfter, item->text(0));
        TreeItem* inserted = item.release();
        parent->insertChild(position, inserted);
        live_.insert(handleOf(inserted));
        if (parent != view_.invisibleRootItem())
            expandLater(treeItem(parent));
        return handleOf(inserted);
    }

    void expandLater(TreeItem* parent)
    {
        if (parent->expansionPending || parent->isExpanded())
            return;
        parent->expansionPending = true;
        pendingExpansions_.push_back(handleOf(parent));
        expansionTimer_.start();
    }

    void applyPendingExpansions()
    {
        if (pendingExpansions_.empty())
            return;
        std::vector<QTreeWidgetItem*> items;
        for (HTREEITEM handle : std::exchange(pendingExpansions_, {})) {
            if (TreeItem* item = itemOf(handle)) {
                item->expansionPending = false;
                items.push_back(item);
            }
        }
        view_.expandItems(items);
    }

    int positionFor(QTreeWidgetItem* parent, HTREEITEM after, const QString& label)
    {
        const int count = parent->childCount();
        if (after == TVI_SORT)
            return childrenInOrder(parent) ? sortedPosition(parent, label) : firstGreater(parent, label);
        if (count > 0)
            childrenInOrder(parent) = false;
        return after == TVI_FIRST ? 0 : count;
    }

    static int sortedPosition(QTreeWidgetItem* parent, const QString& label)
    {
        int low = 0;
        int high = parent->childCount();
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (platform::compareLabels(parent->child(middle)->text(0), label) > 0)
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    }

    static int firstGreater(QTreeWidgetItem* parent, const QString& label)
    {
        const int count = parent->childCount();
        for (int i = 0; i < count; ++i) {
            if (platform::compareLabels(parent->child(i)->text(0), label) > 0)
                return i;
        }
        return count;
    }

    // The item goes with everything below it. Deleting the caret leaves no
    // caret and reports nothing: the program selects what it wants next.
    LRESULT deleteItem(HTREEITEM handle)
    {
        TreeItem* item = itemOf(handle);
        if (item == nullptr)
            return FALSE;
        if (isInside(view_.editedItem(), item))
            view_.cancelLabelEdit();
        const bool caretInside = isInside(view_.currentItem(), item);
        forgetSubtree(item);
        const QScopedValueRollback quiet(quiet_, true);
        delete item;
        if (caretInside)
            view_.selectionModel()->clear();
        return TRUE;
    }

    void forgetSubtree(QTreeWidgetItem* top)
    {
        std::vector<QTreeWidgetItem*> pending{top};
        while (!pending.empty()) {
            QTreeWidgetItem* item = pending.back();
            pending.pop_back();
            live_.erase(handleOf(item));
            for (int i = 0; i < item->childCount(); ++i)
                pending.push_back(item->child(i));
        }
    }

    HTREEITEM nextItem(WPARAM relation, HTREEITEM handle) const
    {
        if (relation == TVGN_ROOT)
            return view_.topLevelItemCount() > 0 ? handleOf(view_.topLevelItem(0)) : nullptr;
        if (relation == TVGN_CARET)
            return handleOf(caret());
        TreeItem* item = itemOf(handle);
        if (item == nullptr)
            return nullptr;
        switch (relation) {
        case TVGN_NEXT: return sibling(item, 1);
        case TVGN_PREVIOUS: return sibling(item, -1);
        case TVGN_PARENT: return handleOf(item->parent());
        case TVGN_CHILD: return handleOf(item->child(0));
        default: return nullptr;
        }
    }

    // The row comes from the model, which remembers where it last found an
    // item, so walking the siblings one by one stays linear.
    HTREEITEM sibling(QTreeWidgetItem* item, int step) const
    {
        const int row = view_.indexFromItem(item).row() + step;
        return handleOf(parentOrRoot(item)->child(row));
    }

    LRESULT selectItem(WPARAM relation, HTREEITEM handle)
    {
        TreeItem* item = itemOf(handle);
        if (relation != TVGN_CARET || (handle != nullptr && item == nullptr))
            return FALSE;
        TreeItem* old = caret();
        if (item == old)
            return TRUE;
        {
            const QScopedValueRollback quiet(quiet_, true);
            if (item != nullptr) {
                view_.setCurrentItem(item);
                view_.scrollToItem(item);
            } else {
                view_.selectionModel()->clear();
            }
        }
        NMTREEVIEWW report = caretChange(old, item);
        platform::notifyParent(window_, TVN_SELCHANGEDW, report.hdr);
        return TRUE;
    }

    UINT stateOf(QTreeWidgetItem* item) const
    {
        return (item->isSelected() ? TVIS_SELECTED : 0) | (item->isExpanded() ? TVIS_EXPANDED : 0);
    }

    TVITEMW describe(TreeItem* item, bool selected) const
    {
        TVITEMW fields;
        if (item == nullptr)
            return fields;
        fields.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
        fields.hItem = handleOf(item);
        fields.lParam = item->param;
        fields.state = (stateOf(item) & ~TVIS_SELECTED) | (selected ? TVIS_SELECTED : 0);
        fields.stateMask = TVIS_SELECTED | TVIS_EXPANDED;
        return fields;
    }

    NMTREEVIEWW caretChange(TreeItem* old, TreeItem* now) const
    {
        NMTREEVIEWW report;
        report.itemOld = describe(old, false);
        report.itemNew = describe(now, true);
        return report;
    }

    // A tap or a key moved Qt's current item; the selection follows it.
    void onUserCaretChange(QTreeWidgetItem* current, QTreeWidgetItem* previous)
    {
        if (quiet_)
            return;
        if (current != nullptr && !current->isSelected())
            view_.selectionModel()->select(view_.indexFromItem(current), QItemSelectionModel::ClearAndSelect);
        NMTREEVIEWW report = caretChange(treeItem(previous), treeItem(current));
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
    bool parentLetsEdit(QTreeWidgetItem* widgetItem)
    {
        TreeItem* item = treeItem(widgetItem);
        NMTVDISPINFOW request;
        request.item.mask = TVIF_HANDLE | TVIF_PARAM;
        request.item.hItem = handleOf(item);
        request.item.lParam = item ? item->param : 0;
        return platform::notifyParent(window_, TVN_BEGINLABELEDITW, request.hdr) == FALSE;
    }

    void postLabelEditEnd(const QModelIndex& index, std::optional<std::u16string> text)
    {
        TreeItem* item = treeItem(view_.itemFromIndex(index));
        NMTVDISPINFOW report;
        report.item.hItem = handleOf(item);
        report.item.lParam = item ? item->param : 0;
        platform::postCallback([window = window_, report, text = std::move(text)]() mutable {
            if (text) {
                report.item.mask = TVIF_TEXT;
                report.item.pszText = text->data();
                report.item.cchTextMax = static_cast<int>(text->size()) + 1;
            }
            platform::notifyParent(window, TVN_ENDLABELEDITW, report.hdr);
        });
    }

    LRESULT getItem(TVITEMW* request) const
    {
        TreeItem* item = request ? itemOf(request->hItem) : nullptr;
        if (item == nullptr)
            return FALSE;
        if (request->mask & TVIF_TEXT)
            platform::copyLabel(item->text(0), request->pszText, request->cchTextMax);
        if (request->mask & TVIF_PARAM)
            request->lParam = item->param;
        if (request->mask & TVIF_IMAGE)
            request->iImage = item->image;
        if (request->mask & TVIF_SELECTEDIMAGE)
            request->iSelectedImage = item->selectedImage;
        if (request->mask & TVIF_STATE)
            request->state = stateOf(item);
        return TRUE;
    }

    LRESULT setItem(const TVITEMW* request)
    {
        TreeItem* item = request ? itemOf(request->hItem) : nullptr;
        if (item == nullptr)
            return FALSE;
        if (request->mask & TVIF_TEXT) {
            item->setText(0, labelOf(*request));
            childrenInOrder(parentOrRoot(item)) = false;
        }
        if (request->mask & TVIF_PARAM)
            item->param = request->lParam;
        if (request->mask & TVIF_IMAGE)
            item->image = request->iImage;
        if (request->mask & TVIF_SELECTEDIMAGE)
            item->selectedImage = request->iSelectedImage;
        if (request->mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE))
            item->setIcon(0, iconFor(*item));
        return TRUE;
    }

    HWND editLabel(HTREEITEM handle)
    {
        TreeItem* item = itemOf(handle);
        return item ? view_.editLabel(item) : nullptr;
    }

    LRESULT expand(WPARAM action, HTREEITEM handle)
    {
        TreeItem* item = itemOf(handle);
        if (item == nullptr || (action != TVE_EXPAND && action != TVE_COLLAPSE))
            return FALSE;
        item->setExpanded(action == TVE_EXPAND);
        return TRUE;
    }

    HIMAGELIST setImageList(WPARAM which, HIMAGELIST list)
    {
        if (which != TVSIL_NORMAL)
            return nullptr;
        HIMAGELIST old = std::exchange(imageList_, list);
        icons_.clear();
        for (HTREEITEM handle : live_) {
            TreeItem* item = reinterpret_cast<TreeItem*>(handle);
            item->setIcon(0, iconFor(*item));
        }
        return old;
    }

    // One icon per pair of pictures, shared by every item that shows them.
    QIcon iconFor(const TreeItem& item)
    {
        const auto key = std::make_pair(item.image, item.selectedImage);
        const auto found = icons_.find(key);
        if (found != icons_.end())
            return found->second;
        QIcon icon;
        const QImage normal = platform::imageListImage(imageList_, item.image);
        const QImage selected = platform::imageListImage(imageList_, item.selectedImage);
        if (!normal.isNull())
            icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
        if (!selected.isNull())
            icon.addPixmap(QPixmap::fromImage(selected), QIcon::Selected);
        return icons_.emplace(key, icon).first->second;
    }

    HWND window_;
    std::unordered_set<HTREEITEM> live_;
    bool topLevelInOrder_ = true;
    bool quiet_ = false;  // the program changes the caret: Qt's signals report nothing
    HIMAGELIST imageList_ = nullptr;
    std::map<std::pair<int, int>, QIcon> icons_;
    std::vector<HTREEITEM> pendingExpansions_;
    QTimer expansionTimer_;
    platform::ItemView view_;
};

}  // namespace

namespace platform {

std::unique_ptr<Control> makeTreeViewControl(HWND window, const CREATESTRUCTW& create)
{
    return std::make_unique<TreeViewControl>(window, create);
}

}  // namespace platform
