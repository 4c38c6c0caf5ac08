// The tree-view control through its real widget: what its parent is told,
// in order, for the program's requests and the user's taps and keys; the
// order of sorted inserts; reading items back; deleting; the label editor;
// and the image list the items take their pictures from.

#include <QApplication>
#include <QTest>
#include <QIcon>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/commctrl.h"
#include "platform/gdi_objects.h"
#include "platform/testing.h"
#include "tests/support/control_parent.h"
#include "platform/window.h"
#include "platform/window_object.h"
#include "platform/wstring.h"

namespace {

constexpr int kTreeId = 503;
constexpr LPCWSTR kParentClass = u"TreeViewTestParent";

// What the parent was told, with what it could read from the tree while
// the notification was being handled.
struct Notification {
    UINT code = 0;
    HTREEITEM oldItem = nullptr;
    HTREEITEM newItem = nullptr;  // the item of a label edit end
    LPARAM newParam = 0;
    bool newSelected = false;
    bool hasText = false;
    std::u16string text;
    HTREEITEM caretDuring = nullptr;
    std::u16string labelDuring;  // the label of the edited item while the end is reported
    bool operator==(const Notification&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Notification& n)
{
    return out << "code " << static_cast<int>(n.code) << " old " << n.oldItem << " new " << n.newItem << " param "
               << n.newParam << " selected " << n.newSelected << " text " << n.hasText << " \""
               << Utf16ToUtf8(n.text) << "\" caret " << n.caretDuring << " label \"" << Utf16ToUtf8(n.labelDuring)
               << "\"";
}

// Expected records.
Notification selectionChange(HTREEITEM old, HTREEITEM now, LPARAM param)
{
    Notification n;
    n.code = TVN_SELCHANGEDW;
    n.oldItem = old;
    n.newItem = now;
    n.newParam = param;
    n.newSelected = true;
    n.caretDuring = now;
    return n;
}

Notification plain(UINT code, HTREEITEM caret)
{
    Notification n;
    n.code = code;
    n.caretDuring = caret;
    return n;
}

// A label edit of the caret item, ended with the text or with none.
Notification editEnd(HTREEITEM item, const std::u16string& label, const char16_t* text = nullptr)
{
    Notification n = plain(TVN_ENDLABELEDITW, item);
    n.newItem = item;
    n.hasText = text != nullptr;
    n.text = text ? text : u"";
    n.labelDuring = label;
    return n;
}

std::vector<Notification>& notifications()
{
    static std::vector<Notification> received;
    return received;
}

std::u16string labelOf(HWND tree, HTREEITEM item)
{
    WCHAR buffer[256] = {};
    TVITEMW request;
    request.mask = TVIF_TEXT;
    request.hItem = item;
    request.pszText = buffer;
    request.cchTextMax = 256;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&request)))
        return u"<none>";
    return buffer;
}

HTREEITEM caretOf(HWND tree)
{
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

Notification describe(const NMHDR& header)
{
    Notification n;
    n.code = header.code;
    n.caretDuring = caretOf(header.hwndFrom);
    if (header.code == TVN_SELCHANGEDW) {
        const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
        n.oldItem = change.itemOld.hItem;
        n.newItem = change.itemNew.hItem;
        n.newParam = change.itemNew.lParam;
        n.newSelected = (change.itemNew.state & TVIS_SELECTED) != 0;
    } else if (header.code == TVN_ENDLABELEDITW) {
        const auto& edit = reinterpret_cast<const NMTVDISPINFOW&>(header);
        n.newItem = edit.item.hItem;
        n.hasText = (edit.item.mask & TVIF_TEXT) != 0 && edit.item.pszText != nullptr;
        n.text = n.hasText ? std::u16string(edit.item.pszText) : std::u16string();
        n.labelDuring = labelOf(header.hwndFrom, edit.item.hItem);
    }
    return n;
}

// The items the tree asked about before it opened a label editor, kept
// apart from the other notifications, and whether the parent keeps the
// editors closed.
std::vector<HTREEITEM>& editRequests()
{
    static std::vector<HTREEITEM> requested;
    return requested;
}

bool& refuseEdits()
{
    static bool refuse = false;
    return refuse;
}

LRESULT recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (message == WM_NOTIFY && header->code == TVN_BEGINLABELEDITW) {
        editRequests().push_back(reinterpret_cast<const NMTVDISPINFOW*>(header)->item.hItem);
        return refuseEdits() ? TRUE : FALSE;
    }
    if (message == WM_NOTIFY)
        notifications().push_back(describe(*header));
    return DefWindowProcW(window, message, wParam, lParam);
}

class TreeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent_ = createControlParent(kParentClass, recordingProcedure);
        tree_ = CreateWindowExW(0, WC_TREEVIEWW, u"",
                                WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_SHOWSELALWAYS | TVS_EDITLABELS |
                                    TVS_LINESATROOT | TVS_HASLINES | TVS_HASBUTTONS,
                                0, 0, 240, 400, parent_, reinterpret_cast<HMENU>(kTreeId), nullptr, nullptr);
        ASSERT_NE(tree_, nullptr);
        widget_ = qobject_cast<QTreeView*>(platform::clientWidgetOf(tree_));
        ASSERT_NE(widget_, nullptr);
        root_ = insert(u"ROOT", TVI_ROOT, TVI_SORT, 0x00000001);
        a_ = insert(u"a", root_, TVI_SORT, 0x00000002);
        b_ = insert(u"b", root_, TVI_SORT, 0x00000002);
        note_ = insert(u"n.txt", a_, TVI_LAST, 0x00010003);
        settle();
    }

    void TearDown() override
    {
        DestroyWindow(parent_);
        platform::testing::runUntilIdle();
        notifications().clear();
        editRequests().clear();
        refuseEdits() = false;
    }

    // Runs the loop and forgets what was reported until now.
    static void settle()
    {
        platform::testing::runUntilIdle();
        notifications().clear();
    }

    HTREEITEM insert(const std::u16string& text, HTREEITEM parent, HTREEITEM after, LPARAM data = 0)
    {
        std::u16string label = text;
        TVINSERTSTRUCTW insert;
        insert.hParent = parent;
        insert.hInsertAfter = after;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = label.data();
        insert.item.lParam = data;
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    }

    HTREEITEM next(WPARAM relation, HTREEITEM item) const
    {
        const LRESULT found = SendMessageW(tree_, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item));
        return reinterpret_cast<HTREEITEM>(found);
    }

    std::vector<std::u16string> childLabels(HTREEITEM parent) const
    {
        std::vector<std::u16string> labels;
        for (HTREEITEM child = next(TVGN_CHILD, parent); child != nullptr; child = next(TVGN_NEXT, child))
            labels.push_back(labelOf(tree_, child));
        return labels;
    }

    UINT stateOf(HTREEITEM item) const
    {
        TVITEMW request;
        request.mask = TVIF_STATE;
        request.hItem = item;
        SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&request));
        return request.state;
    }

    LRESULT select(HTREEITEM item)
    {
        return SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    }

    // The item as Qt shows it; none unless exactly one has the label.
    QModelIndex widgetItem(const std::u16string& label) const
    {
        const QAbstractItemModel& model = *widget_->model();
        const auto found = model.match(model.index(0, 0), Qt::DisplayRole, QString::fromStdU16String(label), -1,
                                       Qt::MatchExactly | Qt::MatchRecursive);
        return found.size() == 1 ? found.front() : QModelIndex();
    }

    QIcon iconOf(const std::u16string& label) const
    {
        return widgetItem(label).data(Qt::DecorationRole).value<QIcon>();
    }

    QPoint centreOf(const std::u16string& label) const { return widget_->visualRect(widgetItem(label)).center(); }

    void tap(const std::u16string& label)
    {
        QTest::mouseClick(widget_->viewport(), Qt::LeftButton, {}, centreOf(label));
        platform::testing::runUntilIdle();
    }

    void doubleTap(const std::u16string& label)
    {
        QTest::mouseDClick(widget_->viewport(), Qt::LeftButton, {}, centreOf(label));
        platform::testing::runUntilIdle();
    }

    static void press(WORD key)
    {
        platform::testing::pressKey(key);
        platform::testing::runUntilIdle();
    }

    HWND parent_ = nullptr;
    HWND tree_ = nullptr;
    QTreeView* widget_ = nullptr;
    HTREEITEM root_ = nullptr;
    HTREEITEM a_ = nullptr;
    HTREEITEM b_ = nullptr;
    HTREEITEM note_ = nullptr;
};

TEST_F(TreeViewTest, SortedInsertsFollowTheLocaleCollation)
{
    const HTREEITEM folder = insert(u"f", root_, TVI_SORT);
    for (const char16_t* name : {u"z", u"Ca.txt", u"m", u"b.txt", u"a.pk"})
        insert(name, folder, TVI_SORT);
    EXPECT_EQ(childLabels(folder), (std::vector<std::u16string>{u"a.pk", u"b.txt", u"Ca.txt", u"m", u"z"}));
}

// Notes follow the folders unsorted; a folder added later still goes before
// the first sibling whose label is greater, as a walk from the top finds it.
TEST_F(TreeViewTest, SortedInsertAmongUnsortedSiblingsGoesBeforeTheFirstGreater)
{
    const HTREEITEM folder = insert(u"f", root_, TVI_SORT);
    insert(u"z", folder, TVI_SORT);
    insert(u"m", folder, TVI_SORT);
    insert(u"a.pk", folder, TVI_LAST);
    insert(u"b.txt", folder, TVI_LAST);
    insert(u"n", folder, TVI_SORT);
    insert(u"first", folder, TVI_FIRST);
    EXPECT_EQ(childLabels(folder),
              (std::vector<std::u16string>{u"first", u"m", u"n", u"z", u"a.pk", u"b.txt"}));
}

// A fill inserts thousands of siblings in a row; they wait for the loop
// before Qt shows them, but the program walks them in order at once.
TEST_F(TreeViewTest, ManySortedSiblingsInARowAreWalkedInOrderAtOnce)
{
    const HTREEITEM folder = insert(u"f", root_, TVI_SORT);
    std::vector<std::u16string> names;
    for (int n = 0; n < 500; ++n)
        names.push_back(u"note " + Utf8ToUtf16(std::to_string((n * 7919) % 500)) + (n % 3 ? u".txt" : u".TXT"));
    for (const std::u16string& name : names)
        insert(name, folder, TVI_SORT);
    std::stable_sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        return lstrcmpW(a.c_str(), b.c_str()) < 0;
    });
    EXPECT_EQ(childLabels(folder), names);
    platform::testing::runUntilIdle();
    const QModelIndex shown = widgetItem(u"f");
    ASSERT_EQ(widget_->model()->rowCount(shown), 500);
    for (int row = 0; row < 500; ++row)
        EXPECT_EQ(widget_->model()->index(row, 0, shown).data().toString().toStdU16String(),
                  names[static_cast<std::size_t>(row)]);
}

// A fill appends the notes of a folder Qt already shows right after its
// sorted subfolders. Runs of appends wait for the loop as sorted inserts
// do; whatever order the kinds come in, the program walks the final order
// at once and Qt shows the same once the loop ran, the caret on its item
// and nothing reported.
TEST_F(TreeViewTest, RunsOfAppendsBelowAShownFolderEndInTheOrderTheProgramSees)
{
    struct Insert {
        const char16_t* label;
        HTREEITEM after;
    };
    struct Case {
        const char* name;
        std::vector<Insert> inserts;
        std::vector<std::u16string> order;
        bool shownChild = true;  // "0", shown and the caret, before the inserts
    };
    const std::vector<Case> cases = {
        {"folders then notes",
         {{u"q", TVI_SORT}, {u"c", TVI_SORT}, {u"z.txt", TVI_LAST}, {u"a.txt", TVI_LAST}, {u"m.txt", TVI_LAST}},
         {u"0", u"c", u"q", u"z.txt", u"a.txt", u"m.txt"}},
        {"a sorted insert after the appends",
         {{u"z.txt", TVI_LAST}, {u"a.txt", TVI_LAST}, {u"b", TVI_SORT}, {u"y.txt", TVI_LAST}, {u"x.txt", TVI_LAST}},
         {u"0", u"b", u"z.txt", u"a.txt", u"y.txt", u"x.txt"}},
        {"a first insert in the run",
         {{u"k.txt", TVI_LAST}, {u"j.txt", TVI_LAST}, {u"top", TVI_FIRST}, {u"e.txt", TVI_LAST}},
         {u"top", u"0", u"k.txt", u"j.txt", u"e.txt"}},
        {"folders then notes in a folder that shows none yet",
         {{u"q", TVI_SORT}, {u"c", TVI_SORT}, {u"k", TVI_SORT}, {u"z.txt", TVI_LAST}, {u"a.txt", TVI_LAST},
          {u"b", TVI_SORT}},
         {u"b", u"c", u"k", u"q", u"z.txt", u"a.txt"},
         false},
    };
    for (const bool large : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (large ? ", as in a large tree" : ""));
        platform::testing::setLayoutsTakingLong(large);
        const HTREEITEM folder = insert(u"f", root_, TVI_SORT);
        const HTREEITEM caret = c.shownChild ? insert(u"0", folder, TVI_SORT) : folder;
        select(caret);
        settle();
        for (const Insert& each : c.inserts)
            insert(each.label, folder, each.after);
        EXPECT_EQ(childLabels(folder), c.order);
        EXPECT_EQ(caretOf(tree_), caret);
        platform::testing::runUntilIdle();
        const QModelIndex parent = widgetItem(u"f");
        ASSERT_EQ(widget_->model()->rowCount(parent), static_cast<int>(c.order.size()));
        for (int row = 0; row < static_cast<int>(c.order.size()); ++row)
            EXPECT_EQ(widget_->model()->index(row, 0, parent).data().toString().toStdU16String(),
                      c.order[static_cast<std::size_t>(row)]);
        EXPECT_EQ(widget_->currentIndex(), widgetItem(c.shownChild ? u"0" : u"f"));
        EXPECT_TRUE(notifications().empty());
        SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(folder));
        settle();
    }
    platform::testing::setLayoutsTakingLong(false);
}

// Siblings that Qt already shows take new ones in among them: the caret
// stays on its item, and nothing is reported.
TEST_F(TreeViewTest, SortedInsertsAmongShownSiblingsKeepTheCaretOnItsItem)
{
    select(b_);
    settle();
    const HTREEITEM first = insert(u"0", root_, TVI_SORT);
    insert(u"c", root_, TVI_SORT);
    insert(u"ab", root_, TVI_SORT);
    EXPECT_EQ(caretOf(tree_), b_);
    EXPECT_EQ(childLabels(root_), (std::vector<std::u16string>{u"0", u"a", u"ab", u"b", u"c"}));
    EXPECT_EQ(next(TVGN_PREVIOUS, a_), first);
    EXPECT_EQ(stateOf(b_) & TVIS_SELECTED, TVIS_SELECTED);
    platform::testing::runUntilIdle();
    EXPECT_TRUE(notifications().empty());
    EXPECT_EQ(widget_->currentIndex(), widgetItem(u"b"));
    EXPECT_EQ(widget_->currentIndex().row(), 3);
    EXPECT_TRUE(widget_->isExpanded(widgetItem(u"a")));
}

// An item that waits in a folder Qt does not know yet is found by a tap
// once the loop ran, and the tap is reported.
TEST_F(TreeViewTest, ATapReachesAnItemInsertedDeepInAWaitingFolder)
{
    select(root_);
    SetFocus(tree_);
    settle();
    const HTREEITEM folder = insert(u"f", root_, TVI_SORT);
    const HTREEITEM inner = insert(u"g", folder, TVI_SORT);
    const HTREEITEM leaf = insert(u"h.txt", inner, TVI_LAST, 0x00010004);
    ASSERT_TRUE(platform::testing::tapItem(tree_, {u"ROOT", u"f", u"g", u"h.txt"}, false));
    platform::testing::runUntilIdle();
    const std::vector<Notification> expected = {selectionChange(root_, leaf, 0x00010004)};
    EXPECT_EQ(notifications(), expected);
    EXPECT_EQ(next(TVGN_PARENT, leaf), inner);
}

TEST_F(TreeViewTest, WalksTheItemsByRelation)
{
    struct Case {
        const char* name;
        WPARAM relation;
        HTREEITEM from;
        HTREEITEM expected;
    };
    const Case cases[] = {
        {"root", TVGN_ROOT, nullptr, root_},
        {"first child", TVGN_CHILD, root_, a_},
        {"next sibling", TVGN_NEXT, a_, b_},
        {"after the last", TVGN_NEXT, b_, nullptr},
        {"previous sibling", TVGN_PREVIOUS, b_, a_},
        {"before the first", TVGN_PREVIOUS, a_, nullptr},
        {"parent", TVGN_PARENT, note_, a_},
        {"parent of the top", TVGN_PARENT, root_, nullptr},
        {"child of a leaf", TVGN_CHILD, note_, nullptr},
        {"caret before any selection", TVGN_CARET, nullptr, nullptr},
        {"child of no item", TVGN_CHILD, TVI_ROOT, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(next(c.relation, c.from), c.expected) << c.name;
}

TEST_F(TreeViewTest, ReadsTextDataAndCountBack)
{
    WCHAR buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    TVITEMW request;
    request.mask = TVIF_TEXT | TVIF_PARAM;
    request.hItem = note_;
    request.pszText = buffer;
    request.cchTextMax = 4;
    ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&request)));
    EXPECT_EQ(std::u16string(buffer), u"n.t");
    EXPECT_EQ(buffer[4], u'#');
    EXPECT_EQ(request.lParam, 0x00010003);
    EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 4);
}

TEST_F(TreeViewTest, SetItemChangesTheLabel)
{
    std::u16string label = u"renamed";
    TVITEMW change;
    change.mask = TVIF_TEXT;
    change.hItem = a_;
    change.pszText = label.data();
    ASSERT_TRUE(SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&change)));
    EXPECT_EQ(labelOf(tree_, a_), u"renamed");
}

// Labels are held one byte a character where they can be, two otherwise:
// each reads back as it was given, to the program and on the screen.
TEST_F(TreeViewTest, LabelsOfEveryAlphabetReadBackAsGiven)
{
    const std::u16string labels[] = {u"note 5.txt", u"caf\u00e9 \u00ff", u"\uba54\ubaa8.txt", u"mix\u00e9 \uba54",
                                     u"\U0001F600", std::u16string(200, u'w')};
    std::vector<HTREEITEM> items;
    for (const std::u16string& label : labels)
        items.push_back(insert(label, b_, TVI_LAST));
    settle();
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(labelOf(tree_, items[i]), labels[i]);
        EXPECT_EQ(widgetItem(labels[i]).data(Qt::DisplayRole).toString(), QString::fromStdU16String(labels[i]));
    }
}

// Items share their pairs of pictures; changing one item's pair leaves the
// others' as they were.
TEST_F(TreeViewTest, EachItemKeepsItsOwnPicturesAndData)
{
    const auto setPictures = [this](HTREEITEM item, UINT mask, int image, int selectedImage) {
        TVITEMW change;
        change.mask = mask;
        change.hItem = item;
        change.iImage = image;
        change.iSelectedImage = selectedImage;
        SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&change));
    };
    setPictures(a_, TVIF_IMAGE | TVIF_SELECTEDIMAGE, 1, 2);
    setPictures(b_, TVIF_IMAGE | TVIF_SELECTEDIMAGE, 1, 2);
    setPictures(b_, TVIF_SELECTEDIMAGE, 0, 7);
    setPictures(note_, TVIF_IMAGE, -5, 0);
    struct Expected {
        HTREEITEM item;
        int image, selectedImage;
        LPARAM data;
    };
    for (const Expected& expected : {Expected{a_, 1, 2, 2}, Expected{b_, 1, 7, 2}, Expected{note_, -5, 0, 0x00010003},
                                     Expected{root_, 0, 0, 1}}) {
        TVITEMW request;
        request.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
        request.hItem = expected.item;
        SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&request));
        EXPECT_EQ(request.iImage, expected.image) << "item " << expected.data;
        EXPECT_EQ(request.iSelectedImage, expected.selectedImage) << "item " << expected.data;
        EXPECT_EQ(request.lParam, expected.data) << "item " << expected.data;
    }
}

// Data words are kept in four bytes when they fit; any other value, a
// pointer for one, reads back whole, also after it is changed either way.
TEST_F(TreeViewTest, DataWordsOfEveryWidthReadBackAsGiven)
{
    const auto dataOf = [this](HTREEITEM item) {
        TVITEMW request;
        request.mask = TVIF_PARAM;
        request.hItem = item;
        SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&request));
        return request.lParam;
    };
    const auto setData = [this](HTREEITEM item, LPARAM data) {
        TVITEMW change;
        change.mask = TVIF_PARAM;
        change.hItem = item;
        change.lParam = data;
        SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&change));
    };
    const LPARAM pointer = reinterpret_cast<LPARAM>(&notifications());
    const std::vector<LPARAM> words = {0, -1, INT32_MAX, INT32_MIN, LPARAM{INT32_MIN} - 1, LPARAM{INT32_MAX} + 1,
                                       pointer};
    std::vector<HTREEITEM> items;
    for (const LPARAM word : words)
        items.push_back(insert(u"w", root_, TVI_LAST, word));
    for (std::size_t at = 0; at < words.size(); ++at)
        EXPECT_EQ(dataOf(items[at]), words[at]) << at;
    for (std::size_t at = 0; at < words.size(); ++at)
        setData(items[at], words[words.size() - 1 - at]);
    for (std::size_t at = 0; at < words.size(); ++at)
        EXPECT_EQ(dataOf(items[at]), words[words.size() - 1 - at]) << at;
    SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(items.front()));
    EXPECT_EQ(dataOf(insert(u"again", root_, TVI_LAST, 7)), 7);
}

// Read at once after the inserts, before the loop runs, and as Qt shows it.
TEST_F(TreeViewTest, ParentsShowTheirChildrenOnceInserted)
{
    const HTREEITEM folder = insert(u"f", root_, TVI_SORT);
    const HTREEITEM inner = insert(u"g", folder, TVI_SORT);
    insert(u"h", inner, TVI_SORT);
    EXPECT_EQ(stateOf(folder) & TVIS_EXPANDED, TVIS_EXPANDED);
    EXPECT_EQ(stateOf(inner) & TVIS_EXPANDED, TVIS_EXPANDED);
    platform::testing::runUntilIdle();
    EXPECT_TRUE(widget_->isExpanded(widgetItem(u"g")));

    SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(inner));
    EXPECT_EQ(stateOf(inner) & TVIS_EXPANDED, 0u);
    EXPECT_FALSE(widget_->isExpanded(widgetItem(u"g")));
}

// Qt keeps no expansion for an item without children: the control expands
// it again once its first child is there.
TEST_F(TreeViewTest, AnItemExpandedBeforeItHadChildrenShowsTheFirstThatComes)
{
    SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(b_));
    platform::testing::runUntilIdle();
    EXPECT_EQ(stateOf(b_) & TVIS_EXPANDED, TVIS_EXPANDED);
    insert(u"late.txt", b_, TVI_LAST);
    insert(u"c", b_, TVI_SORT);
    platform::testing::runUntilIdle();
    EXPECT_TRUE(widget_->isExpanded(widgetItem(u"b")));
    EXPECT_TRUE(widget_->visualRect(widgetItem(u"late.txt")).isValid());
    EXPECT_TRUE(widget_->visualRect(widgetItem(u"c")).isValid());
    EXPECT_EQ(childLabels(b_), (std::vector<std::u16string>{u"c", u"late.txt"}));
}

TEST_F(TreeViewTest, SelectItemReportsBeforeItReturns)
{
    ASSERT_TRUE(select(a_));
    const std::vector<Notification> expected = {
        selectionChange(nullptr, a_, 0x00000002),
    };
    EXPECT_EQ(notifications(), expected);

    notifications().clear();
    ASSERT_TRUE(select(note_));
    ASSERT_TRUE(select(note_));
    const std::vector<Notification> second = {
        selectionChange(a_, note_, 0x00010003),
    };
    EXPECT_EQ(notifications(), second);
}

// The folder goes with its note; no report, no caret, and the stale
// handles are refused. The program's next selection is reported in full.
TEST_F(TreeViewTest, DeletingTheSelectedFolderReportsNothingAndLeavesNoCaret)
{
    select(note_);
    notifications().clear();
    ASSERT_TRUE(SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a_)));
    platform::testing::runUntilIdle();
    EXPECT_TRUE(notifications().empty());
    EXPECT_EQ(caretOf(tree_), nullptr);
    EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(labelOf(tree_, note_), u"<none>");
    EXPECT_EQ(next(TVGN_PARENT, note_), nullptr);
    EXPECT_FALSE(SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a_)));
    EXPECT_FALSE(select(a_));
    EXPECT_EQ(childLabels(root_), (std::vector<std::u16string>{u"b"}));

    select(root_);
    const std::vector<Notification> expected = {
        selectionChange(nullptr, root_, 0x00000001),
    };
    EXPECT_EQ(notifications(), expected);
}

// How the folder tree deletes: the selected item goes, then the program
// selects its previous sibling, and that selection must be reported.
TEST_F(TreeViewTest, SelectingTheNeighbourOfADeletedCaretIsReported)
{
    select(b_);
    notifications().clear();
    ASSERT_TRUE(SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(b_)));
    EXPECT_EQ(caretOf(tree_), nullptr);
    select(a_);
    const std::vector<Notification> expected = {selectionChange(nullptr, a_, 0x00000002)};
    EXPECT_EQ(notifications(), expected);
}

TEST_F(TreeViewTest, TapSelectsThroughTheLoop)
{
    select(a_);
    notifications().clear();
    QTest::mouseClick(widget_->viewport(), Qt::LeftButton, {}, centreOf(u"b"));
    EXPECT_TRUE(notifications().empty());
    platform::testing::runUntilIdle();
    const std::vector<Notification> expected = {
        selectionChange(a_, b_, 0x00000002),
    };
    EXPECT_EQ(notifications(), expected);
}

TEST_F(TreeViewTest, DoubleTapSelectsThenReportsTheDoubleTap)
{
    doubleTap(u"n.txt");
    const std::vector<Notification> expected = {
        selectionChange(nullptr, note_, 0x00010003),
        plain(NM_DBLCLK, note_),
    };
    EXPECT_EQ(notifications(), expected);
}

TEST_F(TreeViewTest, EnterIsReported)
{
    select(note_);
    SetFocus(tree_);
    settle();
    press(VK_RETURN);
    const std::vector<Notification> expected = {plain(NM_RETURN, note_)};
    EXPECT_EQ(notifications(), expected);
}

TEST_F(TreeViewTest, ArrowKeysMoveTheCaret)
{
    select(a_);
    SetFocus(tree_);
    settle();
    press(VK_DOWN);
    ASSERT_EQ(notifications().size(), 1u);
    EXPECT_EQ(notifications()[0].code, TVN_SELCHANGEDW);
    EXPECT_EQ(notifications()[0].oldItem, a_);
    EXPECT_EQ(notifications()[0].newItem, note_);
    EXPECT_EQ(caretOf(tree_), note_);
}

class TreeLabelEditTest : public TreeViewTest {
protected:
    // F2 on the selected folder a, as the user opens the editor.
    HWND openWithF2()
    {
        select(a_);
        SetFocus(tree_);
        settle();
        press(VK_F2);
        return GetFocus();
    }

    static bool isEditorOf(HWND editor, HWND tree)
    {
        return editor != nullptr && editor != tree && GetParent(editor) == tree && IsWindow(editor);
    }
};

TEST_F(TreeLabelEditTest, EnterReportsTheTypedTextAndLeavesTheLabel)
{
    const HWND editor = openWithF2();
    ASSERT_TRUE(isEditorOf(editor, tree_));
    platform::testing::typeText(u"새 이름");
    press(VK_RETURN);
    const std::vector<Notification> expected = {
        editEnd(a_, u"a", u"새 이름"),
    };
    EXPECT_EQ(notifications(), expected);
    EXPECT_EQ(labelOf(tree_, a_), u"a");
    EXPECT_FALSE(IsWindow(editor));
    EXPECT_EQ(GetFocus(), tree_);
}

// Before an editor opens, by the user's key or the program's message, the
// parent is asked (TVN_BEGINLABELEDITW) and may keep it closed.
TEST_F(TreeLabelEditTest, TheParentIsAskedFirstAndMayKeepTheEditorClosed)
{
    refuseEdits() = true;
    openWithF2();
    EXPECT_EQ(GetFocus(), tree_);
    EXPECT_EQ(SendMessageW(tree_, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(root_)), 0);
    EXPECT_EQ(GetFocus(), tree_);
    EXPECT_EQ(editRequests(), (std::vector<HTREEITEM>{a_, root_}));
    refuseEdits() = false;
    const auto editor = reinterpret_cast<HWND>(SendMessageW(tree_, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(b_)));
    EXPECT_TRUE(isEditorOf(editor, tree_));
    EXPECT_EQ(editRequests().back(), b_);
    EXPECT_TRUE(notifications().empty());
}

TEST_F(TreeLabelEditTest, EscapeReportsNoText)
{
    ASSERT_TRUE(isEditorOf(openWithF2(), tree_));
    platform::testing::typeText(u"x");
    press(VK_ESCAPE);
    const std::vector<Notification> expected = {
        editEnd(a_, u"a"),
    };
    EXPECT_EQ(notifications(), expected);
    EXPECT_EQ(GetFocus(), tree_);
}

TEST_F(TreeLabelEditTest, LosingTheFocusCancels)
{
    const HWND editor = openWithF2();
    ASSERT_TRUE(isEditorOf(editor, tree_));
    const HWND other = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE, 250, 0, 100, 100, parent_,
                                       reinterpret_cast<HMENU>(7), nullptr, nullptr);
    SetFocus(other);
    platform::testing::runUntilIdle();
    const std::vector<Notification> expected = {
        editEnd(a_, u"a"),
    };
    EXPECT_EQ(notifications(), expected);
    EXPECT_FALSE(IsWindow(editor));
    EXPECT_EQ(GetFocus(), other);
}

TEST_F(TreeLabelEditTest, TheProgramOpensTheEditorOnAnyItem)
{
    SetFocus(tree_);
    settle();
    const auto editor = reinterpret_cast<HWND>(SendMessageW(tree_, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(b_)));
    ASSERT_TRUE(isEditorOf(editor, tree_));
    EXPECT_EQ(GetFocus(), editor);
    platform::testing::typeText(u"c");
    press(VK_RETURN);
    ASSERT_EQ(notifications().size(), 1u);
    EXPECT_EQ(notifications()[0].newItem, b_);
    EXPECT_EQ(notifications()[0].text, u"c");
    EXPECT_EQ(SendMessageW(tree_, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(TVI_ROOT)), 0);
}

// New folder in a layout without the tree opens the editor all the same:
// the keys reach it through the platform's focus.
TEST_F(TreeLabelEditTest, AHiddenTreesEditorTakesTheKeys)
{
    select(a_);
    ShowWindow(tree_, SW_HIDE);
    settle();
    const auto editor = reinterpret_cast<HWND>(SendMessageW(tree_, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(a_)));
    ASSERT_TRUE(isEditorOf(editor, tree_));
    EXPECT_EQ(GetFocus(), editor);
    platform::testing::typeText(u"new");
    press(VK_RETURN);
    const std::vector<Notification> expected = {editEnd(a_, u"a", u"new")};
    EXPECT_EQ(notifications(), expected);
    EXPECT_FALSE(IsWindow(editor));
}

// A tap on the selected item of a tree without the focus only gives it the
// focus.
TEST_F(TreeLabelEditTest, TapOnTheSelectedItemOfAnUnfocusedTreeOpensNoEditor)
{
    select(a_);
    const HWND other = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE, 250, 0, 100, 100, parent_,
                                       reinterpret_cast<HMENU>(7), nullptr, nullptr);
    SetFocus(other);
    settle();
    tap(u"a");
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    platform::testing::runUntilIdle();
    EXPECT_EQ(GetFocus(), tree_);
    EXPECT_TRUE(notifications().empty());
}

// The driver's taps come one after another at no fixed pace: a tap of its
// own on the selected item opens nothing later on.
TEST_F(TreeLabelEditTest, TheDriversTapOnTheSelectedItemOpensNoEditor)
{
    select(a_);
    SetFocus(tree_);
    settle();
    ASSERT_TRUE(platform::testing::tapItem(tree_, {u"ROOT", u"a"}, false));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    platform::testing::runUntilIdle();
    EXPECT_EQ(GetFocus(), tree_);
    EXPECT_TRUE(notifications().empty());
}

TEST_F(TreeLabelEditTest, DeletingTheEditedItemCancelsTheEdit)
{
    const HWND editor = openWithF2();
    ASSERT_TRUE(isEditorOf(editor, tree_));
    SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(root_));
    platform::testing::runUntilIdle();
    EXPECT_FALSE(IsWindow(editor));
    ASSERT_EQ(notifications().size(), 1u);
    EXPECT_EQ(notifications()[0].code, TVN_ENDLABELEDITW);
    EXPECT_FALSE(notifications()[0].hasText);
    EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 0);
}

// A tree goes at once with its items, its caret, its expanded folders and
// an open editor; its parent is told nothing of it.
TEST_F(TreeLabelEditTest, DestroyingTheTreeWithAnOpenEditorReportsNothing)
{
    for (int n = 0; n < 50; ++n) {
        const HTREEITEM folder = insert(u"folder " + std::u16string(1, static_cast<char16_t>(u'A' + n % 26)), root_, TVI_SORT);
        insert(u"note.txt", folder, TVI_LAST);
    }
    const HWND editor = openWithF2();
    ASSERT_TRUE(isEditorOf(editor, tree_));
    DestroyWindow(tree_);
    platform::testing::runUntilIdle();
    EXPECT_FALSE(IsWindow(editor));
    EXPECT_FALSE(IsWindow(tree_));
    EXPECT_TRUE(notifications().empty());
}

// A second tap on the selected item opens the editor once the double-tap
// interval has passed.
TEST_F(TreeLabelEditTest, TapOnTheSelectedItemOpensTheEditor)
{
    select(a_);
    SetFocus(tree_);
    settle();
    tap(u"a");
    EXPECT_TRUE(QTest::qWaitFor([this] { return isEditorOf(GetFocus(), tree_); }));
}

// The first tap of a double tap on the selected item must not open the
// editor: the double tap opens notes.
TEST_F(TreeLabelEditTest, DoubleTapOnTheSelectedItemOpensNoEditor)
{
    select(note_);
    SetFocus(tree_);
    settle();
    doubleTap(u"n.txt");
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    platform::testing::runUntilIdle();
    const std::vector<Notification> expected = {plain(NM_DBLCLK, note_)};
    EXPECT_EQ(notifications(), expected);
    EXPECT_EQ(GetFocus(), tree_);
}

TEST(ImageList, HoldsCopiesOfTheBitmapsAdded)
{
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR, 1, 0);
    ASSERT_NE(list, nullptr);
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    auto bitmap = std::make_unique<PlatformBitmap>(picture);
    EXPECT_EQ(ImageList_Add(list, bitmap.get(), nullptr), 0);
    bitmap->image.fill(Qt::blue);
    EXPECT_EQ(ImageList_Add(list, bitmap.get(), nullptr), 1);
    bitmap.reset();
    EXPECT_EQ(ImageList_Add(list, nullptr, nullptr), -1);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
}

TEST_F(TreeViewTest, ItemsShowThePicturesOfTheImageList)
{
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR, 1, 0);
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::green);
    PlatformBitmap bitmap(picture);
    ImageList_Add(list, &bitmap, nullptr);
    EXPECT_EQ(SendMessageW(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(list)), 0);

    std::u16string label = u"pictured";
    TVINSERTSTRUCTW insert;
    insert.hParent = root_;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = label.data();
    const LRESULT inserted = SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
    const auto item = reinterpret_cast<HTREEITEM>(inserted);
    EXPECT_FALSE(iconOf(u"pictured").isNull());
    const QImage shown = iconOf(u"pictured").pixmap(16, 16).toImage();
    EXPECT_EQ(shown.pixelColor(8, 8), QColor(Qt::green));

    TVITEMW request;
    request.mask = TVIF_IMAGE;
    request.hItem = item;
    request.iImage = -1;
    SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&request));
    EXPECT_EQ(request.iImage, 0);
}

}  // namespace
