// The list-view control through its real widget: sorted inserts, finding
// and reading items, what its parent is told for taps, double taps, Enter,
// the program's selection and the label editor, and the silence of
// emptying it.

#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/commctrl.h"
#include "platform/testing.h"
#include "tests/support/control_parent.h"
#include "platform/window.h"
#include "platform/window_object.h"
#include "platform/wstring.h"

namespace {

// The tests drive a sorted, single-selection list view from both sides: with window messages as a
// program would, and with mouse and key events on the Qt widget behind it. The parent window's
// procedure turns WM_NOTIFY messages into Notification records in one shared list, which the tests
// compare with the expected sequence. Much of the behaviour turns on the message loop: taps are
// reported when it runs, program selections before the call returns, and inserts reach Qt's rows
// later than the messages show them. The fixture starts with "a.pk", "b.txt" and "Ca.txt" in rows
// 0 to 2 and no recorded notifications.
constexpr int kListId = 504;
constexpr LPCWSTR kParentClass = u"ListViewTestParent";

// A flat copy of what the parent was told. Fields that a code does not use keep their defaults, so
// whole records can be compared with ==.
struct Notification {
    UINT code = 0;
    int item = 0;
    UINT changed = 0;
    UINT newState = 0;
    UINT oldState = 0;
    // Separates an edit that ended without a text from one that ended with an empty text.
    bool hasText = false;
    std::u16string text;
    std::u16string labelDuring;  // the edited item's text while the end is reported
    bool operator==(const Notification&) const = default;
};

// Lets gtest print a readable record when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Notification& n)
{
    return out << "code " << static_cast<int>(n.code) << " item " << n.item << " changed " << n.changed << " state "
               << n.oldState << "->" << n.newState << " text " << n.hasText << " \"" << Utf16ToUtf8(n.text)
               << "\" label \"" << Utf16ToUtf8(n.labelDuring) << "\"";
}

// The window procedure is a plain function with no way to reach the fixture, so the records live
// in a static. It outlasts each test and has to be cleared between them.
std::vector<Notification>& notifications()
{
    static std::vector<Notification> received;
    return received;
}

// The room counts the terminating null, so 64 yields at most 63 characters. The message answers
// the length it wrote, and the buffer is cut to that; a row that does not exist gives an empty
// string.
std::u16string textOf(HWND list, int index, int room = 256)
{
    std::u16string buffer(static_cast<std::size_t>(room), u'\0');
    LVITEMW request;
    request.pszText = buffer.data();
    request.cchTextMax = room;
    const auto length =
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&request));
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

// Expected records.
Notification stateChange(int item, UINT oldState, UINT newState)
{
    Notification n;
    n.code = LVN_ITEMCHANGED;
    n.item = item;
    n.changed = LVIF_STATE;
    n.oldState = oldState;
    n.newState = newState;
    return n;
}

Notification activation(int item)
{
    Notification n;
    n.code = LVN_ITEMACTIVATE;
    n.item = item;
    return n;
}

// Leaving out the text describes a cancelled edit. The label is what the item still reads while
// the parent is being told.
Notification editEnd(int item, const std::u16string& label, const char16_t* text = nullptr)
{
    Notification n;
    n.code = LVN_ENDLABELEDITW;
    n.item = item;
    n.hasText = text != nullptr;
    n.text = text ? text : u"";
    n.labelDuring = label;
    return n;
}

// Selection and focus arrive as one change with both bits, not as two notifications.
constexpr UINT kSelected = LVIS_SELECTED | LVIS_FOCUSED;

// NMHDR is the first member of the larger notification structures, so its code decides which one
// the reference may be cast to. For any other code only the code is recorded.
Notification describe(const NMHDR& header)
{
    Notification n;
    n.code = header.code;
    if (header.code == LVN_ITEMCHANGED) {
        const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
        n.item = change.iItem;
        n.changed = change.uChanged;
        n.newState = change.uNewState;
        n.oldState = change.uOldState;
    } else if (header.code == LVN_ITEMACTIVATE) {
        n.item = reinterpret_cast<const NMITEMACTIVATE&>(header).iItem;
    } else if (header.code == LVN_ENDLABELEDITW) {
        const auto& edit = reinterpret_cast<const NMLVDISPINFOW&>(header);
        n.item = edit.item.iItem;
        n.hasText = (edit.item.mask & LVIF_TEXT) != 0;
        // The mask and the pointer must tell the same story about whether there is a text.
        EXPECT_EQ(n.hasText, edit.item.pszText != nullptr);
        // Copied, because the record is kept after the message has been handled.
        n.text = edit.item.pszText ? std::u16string(edit.item.pszText) : std::u16string();
        // Asks the list for the item's text from inside the notification, which also shows that
        // the list answers messages at that moment.
        n.labelDuring = textOf(header.hwndFrom, edit.item.iItem);
    }
    return n;
}

// Records first, then leaves the reply to DefWindowProcW. The parent therefore never sets a new
// label itself, and an edited item keeps its text.
LRESULT recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY)
        notifications().push_back(describe(*reinterpret_cast<const NMHDR*>(lParam)));
    return DefWindowProcW(window, message, wParam, lParam);
}

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent_ = createControlParent(kParentClass, recordingProcedure);
        // LVS_SORTASCENDING makes an insert choose its own row, LVS_SINGLESEL keeps one item
        // selected at most, and LVS_EDITLABELS allows the label editor.
        list_ = CreateWindowExW(0, WC_LISTVIEWW, u"",
                                WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_NOCOLUMNHEADER | LVS_EDITLABELS |
                                    LVS_SORTASCENDING | LVS_SHOWSELALWAYS | LVS_SINGLESEL | LVS_REPORT,
                                0, 0, 240, 400, parent_, reinterpret_cast<HMENU>(kListId), nullptr, nullptr);
        ASSERT_NE(list_, nullptr);
        // Tests reach through to the Qt widget for clicks and rows. The cast gives null for any
        // other widget type, which the next line catches.
        widget_ = qobject_cast<QTreeView*>(platform::clientWidgetOf(list_));
        ASSERT_NE(widget_, nullptr);
        std::u16string header = u"Filename";
        LVCOLUMNW column;
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        column.fmt = LVCFMT_CENTER;
        column.cx = 100;
        column.pszText = header.data();
        ASSERT_EQ(SendMessageW(list_, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column)), 0);
        // Inserted out of order, so the starting rows already depend on the sorting.
        for (const char16_t* name : {u"b.txt", u"Ca.txt", u"a.pk"})
            insert(name);
        // Key presses go to the focused window, so the list needs the focus before a test starts.
        SetFocus(list_);
        settle();
    }

    // Destroying the parent takes the list with it. The loop runs before the records are cleared,
    // so late notifications cannot leak into the next test.
    void TearDown() override
    {
        DestroyWindow(parent_);
        platform::testing::runUntilIdle();
        notifications().clear();
    }

    // Run first, clear second: the other way round, notifications still waiting in the loop would
    // land in the test's records.
    static void settle()
    {
        platform::testing::runUntilIdle();
        notifications().clear();
    }

    // Answers the row that the sort order gave the item. The text is copied because pszText is a
    // pointer to writable characters.
    int insert(const std::u16string& text)
    {
        std::u16string label = text;
        LVITEMW item;
        item.mask = LVIF_TEXT;
        item.pszText = label.data();
        return static_cast<int>(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    }

    int count() const { return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }

    std::vector<std::u16string> texts() const
    {
        std::vector<std::u16string> all;
        for (int i = 0; i < count(); ++i)
            all.push_back(textOf(list_, i));
        return all;
    }

    // The search begins after the start row, so -1 covers the whole list and 0 passes over the
    // first item.
    int find(int start, UINT flags, const std::u16string& text) const
    {
        LVFINDINFOW info;
        info.flags = flags;
        info.psz = text.c_str();
        const LRESULT found =
            SendMessageW(list_, LVM_FINDITEMW, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(&info));
        return static_cast<int>(found);
    }

    // Starting from -1 includes row 0. With single selection the first hit is the only one, and -1
    // means nothing is selected.
    int selected() const
    {
        return static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }

    // Uses the rows as Qt shows them now, which can lag behind the list's own numbering while
    // inserts are waiting.
    QPoint centreOf(int index) const { return widget_->visualRect(widget_->model()->index(index, 0)).center(); }

    // The click goes to the viewport, the part of the view that receives mouse events. The loop
    // then runs, since the notifications come through it.
    void tap(int index)
    {
        QTest::mouseClick(widget_->viewport(), Qt::LeftButton, {}, centreOf(index));
        platform::testing::runUntilIdle();
    }

    static void press(WORD key)
    {
        platform::testing::pressKey(key);
        platform::testing::runUntilIdle();
    }

    HWND editLabel(int index)
    {
        return reinterpret_cast<HWND>(SendMessageW(list_, LVM_EDITLABELW, static_cast<WPARAM>(index), 0));
    }

    std::vector<std::u16string> insertExpectingPlaces(const std::vector<std::u16string>& arriving);
    void expectShown(const std::vector<std::u16string>& expected) const;

    HWND parent_ = nullptr;
    HWND list_ = nullptr;
    QTreeView* widget_ = nullptr;
};

TEST_F(ListViewTest, InsertsInCollationOrderAndReturnsThePlace)
{
    EXPECT_EQ(texts(), (std::vector<std::u16string>{u"a.pk", u"b.txt", u"Ca.txt"}));
    EXPECT_EQ(insert(u"m"), 3);
    // "B.txt" goes after "b.txt", which differs from it only in case: "a.pk", "b.txt", "B.txt".
    EXPECT_EQ(insert(u"B.txt"), 2);
    EXPECT_EQ(texts(), (std::vector<std::u16string>{u"a.pk", u"b.txt", u"B.txt", u"Ca.txt", u"m"}));
    // An insert without an item structure answers -1.
    EXPECT_EQ(SendMessageW(list_, LVM_INSERTITEMW, 0, 0), -1);
    EXPECT_TRUE(widget_->isHeaderHidden());
}

TEST_F(ListViewTest, FindsByTextIgnoringCase)
{
    struct Case {
        const char* name;
        int start;
        UINT flags;
        std::u16string text;
        int expected;
    };
    // The rows are "a.pk", "b.txt" and "Ca.txt". Starting at 0, only rows 1 and 2 are examined and
    // the search does not wrap round, so "a" is not found. "pk" fails because LVFI_PARTIAL matches
    // the beginning of a text, not its middle.
    const Case cases[] = {
        {"beginning, other case", -1, LVFI_PARTIAL, u"CA", 2},
        {"whole text, other case", -1, LVFI_STRING, u"A.PK", 0},
        {"a beginning is not the whole text", -1, LVFI_STRING, u"a", -1},
        {"the start item is passed over", 0, LVFI_PARTIAL, u"a", -1},
        {"from the start on", 0, LVFI_PARTIAL, u"b", 1},
        {"no item begins so", -1, LVFI_PARTIAL, u"pk", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find(c.start, c.flags, c.text), c.expected) << c.name;
}

TEST_F(ListViewTest, AnItemNamedToTheLetterIsFoundBeforeOneThatDiffersInCase)
{
    insert(u"B.txt");
    EXPECT_EQ(texts(), (std::vector<std::u16string>{u"a.pk", u"b.txt", u"B.txt", u"Ca.txt"}));
    // Row 1 also matches when case is ignored, but the exact spelling in row 2 wins.
    EXPECT_EQ(find(-1, LVFI_PARTIAL, u"B.txt"), 2);
    EXPECT_EQ(find(-1, LVFI_PARTIAL, u"b.txt"), 1);
}

TEST_F(ListViewTest, ReadsLongTextsWholeOrCutToTheBuffer)
{
    // 200 characters: whole in the default buffer of 256, cut to 63 in one of 64.
    const std::u16string name = std::u16string(196, u'x') + u".txt";
    const int index = insert(name);
    EXPECT_EQ(textOf(list_, index), name);
    EXPECT_EQ(textOf(list_, index, 64), name.substr(0, 63));
    EXPECT_EQ(textOf(list_, 99), u"");

    WCHAR buffer[64];
    LVITEMW request;
    request.mask = LVIF_TEXT | LVIF_STATE;
    request.iItem = index;
    request.stateMask = LVIS_SELECTED;
    request.pszText = buffer;
    request.cchTextMax = 64;
    ASSERT_TRUE(SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&request)));
    // Building the string from the bare pointer relies on the cut text being null-terminated
    // within the 64 characters.
    EXPECT_EQ(std::u16string(buffer), name.substr(0, 63));
    EXPECT_EQ(request.state, 0u);
}

TEST_F(ListViewTest, TapsReportTheSelectionThroughTheLoop)
{
    QTest::mouseClick(widget_->viewport(), Qt::LeftButton, {}, centreOf(1));
    // The click has been delivered but the loop has not run, so the parent has heard nothing yet.
    EXPECT_TRUE(notifications().empty());
    platform::testing::runUntilIdle();
    tap(2);
    // Moving the selection gives two records, the old item losing it before the new one gains it.
    const std::vector<Notification> expected = {
        stateChange(1, 0, kSelected),
        stateChange(1, kSelected, 0),
        stateChange(2, 0, kSelected),
    };
    EXPECT_EQ(notifications(), expected);
    EXPECT_EQ(selected(), 2);
}

TEST_F(ListViewTest, DoubleTapAndEnterActivate)
{
    QTest::mouseDClick(widget_->viewport(), Qt::LeftButton, {}, centreOf(1));
    platform::testing::runUntilIdle();
    press(VK_RETURN);
    // The double tap selects and then activates. Enter activates the same item again without
    // another state change.
    const std::vector<Notification> expected = {stateChange(1, 0, kSelected), activation(1), activation(1)};
    EXPECT_EQ(notifications(), expected);
}

TEST_F(ListViewTest, EnterWithoutASelectionActivatesNothing)
{
    // Gives the list a selected item before it is emptied, so the refilled list is checked for
    // leftovers of it.
    tap(1);
    std::u16string name = u"n.txt";
    ASSERT_TRUE(SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0));
    insert(name);
    settle();
    // After the refill nothing is selected; Down selects the only item, so Enter has something to
    // activate. Only the last record is compared because the selection is reported first.
    press(VK_DOWN);
    press(VK_RETURN);
    ASSERT_FALSE(notifications().empty());
    EXPECT_EQ(notifications().back(), activation(0));

    // Coming back to the refilled list makes its first item the focused
    // one, not a selected one.
    SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
    insert(name);
    // Another control takes the focus so that the list can receive it anew on the next line.
    SetFocus(CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE, 250, 0, 100, 100, parent_,
                             reinterpret_cast<HMENU>(7), nullptr, nullptr));
    SetFocus(list_);
    settle();
    press(VK_RETURN);
    EXPECT_TRUE(notifications().empty());
    EXPECT_EQ(selected(), -1);
}

TEST_F(ListViewTest, TheProgramsSelectionIsReportedBeforeItReturns)
{
    LVITEMW state;
    // stateMask names the bits to change and state gives their new values; the row travels in
    // wParam.
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ASSERT_TRUE(SendMessageW(list_, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state)));
    ASSERT_TRUE(SendMessageW(list_, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state)));
    const std::vector<Notification> expected = {
        stateChange(0, 0, kSelected),
        stateChange(0, kSelected, 0),
        stateChange(2, 0, kSelected),
    };
    // The loop has not been run since the messages were sent, so these records can only have been
    // made during the calls themselves.
    EXPECT_EQ(notifications(), expected);
    EXPECT_EQ(selected(), 2);
}

TEST_F(ListViewTest, DeletingAllItemsReportsNothing)
{
    tap(1);
    // Drops the tap's own records, so anything found later comes from emptying the list. The
    // selected item disappears without a record of losing its selection.
    notifications().clear();
    ASSERT_TRUE(SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0));
    platform::testing::runUntilIdle();
    EXPECT_TRUE(notifications().empty());
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(selected(), -1);
}

// Inserts the names in a row, each expected to answer the place it takes
// among those before it (after every item that does not compare greater);
// answers the whole expected order, which the program sees at once.
std::vector<std::u16string> ListViewTest::insertExpectingPlaces(const std::vector<std::u16string>& arriving)
{
    std::vector<std::u16string> expected = texts();
    for (const std::u16string& name : arriving) {
        // upper_bound places a name after those that compare equal, so equal names keep their
        // order of arrival. The comparison is lstrcmpW, the collation, and not the code unit order
        // of std::u16string.
        const auto place = std::upper_bound(expected.begin(), expected.end(), name,
                                            [](const std::u16string& a, const std::u16string& b) {
                                                return lstrcmpW(a.c_str(), b.c_str()) < 0;
                                            });
        // Taken before the insert, which may move the vector's storage and leave the iterator
        // invalid.
        const int row = static_cast<int>(place - expected.begin());
        expected.insert(place, name);
        EXPECT_EQ(insert(name), row) << Utf16ToUtf8(name);
    }
    // Read back by messages without running the loop, so the rows must be right while Qt still
    // waits for them.
    EXPECT_EQ(texts(), expected);
    return expected;
}

// Once the loop has run, Qt shows the same rows.
void ListViewTest::expectShown(const std::vector<std::u16string>& expected) const
{
    platform::testing::runUntilIdle();
    // An assertion, so that a wrong row count stops here and the loop does not read rows that are
    // not there.
    ASSERT_EQ(widget_->model()->rowCount(), static_cast<int>(expected.size()));
    for (std::size_t row = 0; row < expected.size(); ++row)
        EXPECT_EQ(widget_->model()->index(static_cast<int>(row), 0).data().toString().toStdU16String(), expected[row]);
}

// Sorted inserts wait for the loop before Qt shows them; the program sees
// each at once, in its place.
TEST_F(ListViewTest, SortedInsertsInARowAnswerTheirPlaceAndAreSeenAtOnce)
{
    std::vector<std::u16string> arriving = {u"n 7.txt", u"A.txt", u"n 3.txt", u"z.txt", u"b.txt",
                                            u"0.txt",   u"Ca.txt", u"가.txt",  u"n 5.pk", u"a.pk"};
    // Enough more, in a scrambled order, to fill the waiting order's blocks many times over.
    for (int n = 0; n < 1500; ++n)
        arriving.push_back(u"n " + Utf8ToUtf16(std::to_string((n * 7919) % 1500)) + (n % 2 ? u".txt" : u".TXT"));
    const std::vector<std::u16string> expected = insertExpectingPlaces(arriving);
    // 3 items from the fixture, 10 named above and 1500 generated.
    EXPECT_EQ(count(), 1513);
    // Row 1511 is the last but one; only the Hangul name sorts after "z.txt".
    EXPECT_EQ(find(-1, LVFI_STRING, u"z.txt"), 1511);
    expectShown(expected);
}

// Most comparisons of a run of inserts look only at the start of each name
// when both are of printable ASCII. Names alike for that long, alike but
// for case, one the start of another, and names with other characters at
// any point must still land where the collation puts them.
TEST_F(ListViewTest, NamesAlikeForLongAndMixedNamesKeepTheCollationOrderInOneRun)
{
    const std::u16string stems[] = {u"", u"n", u"note 1234", u"Note 1234", u"Meeting notes 2024", u"meeting notes 2024-05",
                                    u"note 123\u00e9", u"\uac00 note 1234"};
    const std::u16string ends[] = {u"", u".txt", u".TXT", u" .txt", u"-1.txt", u"1.txt", u"\u00e9.txt",
                                   u"a", u"A", u"\uac00", u"_", u"~"};
    std::vector<std::u16string> arriving;
    for (const std::u16string& stem : stems) {
        for (const std::u16string& end : ends) {
            // Each name goes in twice, so equal names are placed as well: 8 stems with 12 ends
            // make 192 inserts, one of the names being empty.
            arriving.push_back(stem + end);
            arriving.push_back(stem + end);
        }
    }
    // A fixed seed, so a failure can be repeated with the same order.
    std::mt19937 random(16);
    std::shuffle(arriving.begin(), arriving.end(), random);
    expectShown(insertExpectingPlaces(arriving));
}

TEST_F(ListViewTest, TheSelectionStaysOnItsItemWhenInsertsGoBeforeIt)
{
    LVITEMW state;
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ASSERT_TRUE(SendMessageW(list_, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state)));
    settle();
    insert(u"0.txt");
    insert(u"a.txt");
    insert(u"x.txt");
    // "0.txt" and "a.txt" go before "b.txt" and move it from row 1 to 3; "x.txt" goes after it and
    // changes nothing.
    EXPECT_EQ(selected(), 3);
    EXPECT_EQ(textOf(list_, 3), u"b.txt");
    LVITEMW request;
    request.mask = LVIF_STATE;
    request.iItem = 3;
    request.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ASSERT_TRUE(SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&request)));
    EXPECT_EQ(request.state, kSelected);
    platform::testing::runUntilIdle();
    // The row number changed but the selected item did not, so the parent must hear nothing, even
    // once Qt has taken in the rows.
    EXPECT_TRUE(notifications().empty());
    EXPECT_EQ(widget_->currentIndex().row(), 3);
}

// The rows move under the stylus when the waiting items are shown; the tap
// reports the row the program then sees.
TEST_F(ListViewTest, ATapWhileInsertsWaitReportsTheRowOfTheItemTapped)
{
    // Measured before the insert, when "Ca.txt" is in the third row. With "0.txt" in front, the
    // same point lies on "b.txt", now row 2, and that is the item the tap selects.
    const QPoint thirdRow = centreOf(2);
    insert(u"0.txt");
    QTest::mouseClick(widget_->viewport(), Qt::LeftButton, {}, thirdRow);
    platform::testing::runUntilIdle();
    const std::vector<Notification> expected = {stateChange(2, 0, kSelected)};
    EXPECT_EQ(notifications(), expected);
    EXPECT_EQ(textOf(list_, 2), u"b.txt");
}

// Adds nothing to the fixture; it gives the label editor's tests a suite name of their own.
class ListLabelEditTest : public ListViewTest {};

TEST_F(ListLabelEditTest, EnterReportsTheTypedTextAndLeavesTheItem)
{
    const HWND editor = editLabel(1);
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(editor, list_);
    EXPECT_EQ(GetFocus(), editor);
    platform::testing::typeText(u"새 파일.txt");
    press(VK_RETURN);
    // Typing replaced the old label as a whole: the reported text holds no part of "b.txt".
    const std::vector<Notification> expected = {editEnd(1, u"b.txt", u"새 파일.txt")};
    EXPECT_EQ(notifications(), expected);
    // The new text is only offered to the parent. Its default reply does not accept it, so the
    // item stays as it was.
    EXPECT_EQ(textOf(list_, 1), u"b.txt");
    EXPECT_FALSE(IsWindow(editor));
    EXPECT_EQ(GetFocus(), list_);
}

TEST_F(ListLabelEditTest, EscapeReportsNoText)
{
    ASSERT_NE(editLabel(0), nullptr);
    platform::testing::typeText(u"x");
    press(VK_ESCAPE);
    // The typed "x" is thrown away: the end is still reported, but with no text.
    const std::vector<Notification> expected = {editEnd(0, u"a.pk")};
    EXPECT_EQ(notifications(), expected);
}

TEST_F(ListLabelEditTest, NoItemNoEditor)
{
    EXPECT_EQ(editLabel(-1), nullptr);
    // The rows are 0 to 2, so 3 is the first one past the end. A refused edit leaves the focus on
    // the list and reports nothing.
    EXPECT_EQ(editLabel(3), nullptr);
    EXPECT_EQ(GetFocus(), list_);
    platform::testing::runUntilIdle();
    EXPECT_TRUE(notifications().empty());
}

TEST_F(ListLabelEditTest, F2OpensTheEditorOnTheSelectedItem)
{
    tap(2);
    notifications().clear();
    press(VK_F2);
    // No message returns the handle when a key opens the editor, so it is found as the window that
    // now has the focus.
    const HWND editor = GetFocus();
    ASSERT_NE(editor, list_);
    EXPECT_EQ(GetParent(editor), list_);
    platform::testing::typeText(u"d.txt");
    press(VK_RETURN);
    const std::vector<Notification> expected = {editEnd(2, u"Ca.txt", u"d.txt")};
    EXPECT_EQ(notifications(), expected);
}

}  // namespace
