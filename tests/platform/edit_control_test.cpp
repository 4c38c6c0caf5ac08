// The multi-line edit control through its real widget: text and positions
// as the program counts them (CR LF), change reports for the user's edits
// only, the text limit, and Korean typing.

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "platform/commctrl.h"
#include "platform/testing.h"
#include "tests/support/control_parent.h"
#include "platform/window.h"
#include "platform/window_object.h"

namespace {

// CreateWindowExW takes a child's id in its menu argument, and the control puts the same id in the
// low word of wParam when it reports to its parent. changeReport() relies on that.
constexpr int kEditId = 502;
constexpr LPCWSTR kParentClass = u"EditControlTestParent";

// One WM_COMMAND as the parent received it. Comparison covers both parameters, so a report with
// the right code but from another control, or with another id, does not pass as equal.
struct Command {
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool operator==(const Command&) const = default;
};

// Lets gtest print a readable message when two lists of commands differ. The stream keeps std::hex
// once set, so std::dec has to follow the code or lParam would come out in hexadecimal.
std::ostream& operator<<(std::ostream& out, const Command& command)
{
    return out << "WM_COMMAND(id " << LOWORD(command.wParam) << ", code 0x" << std::hex << HIWORD(command.wParam)
               << std::dec << ", lParam " << command.lParam << ")";
}

// The window procedure is a plain function and cannot reach the fixture, so both share this list.
// It outlives a single test, which is why SetUp and TearDown clear it.
std::vector<Command>& receivedCommands()
{
    static std::vector<Command> commands;
    return commands;
}

LRESULT recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_COMMAND is only noted here; it still goes on to DefWindowProcW like every other message.
    if (message == WM_COMMAND)
        receivedCommands().push_back({wParam, lParam});
    return DefWindowProcW(window, message, wParam, lParam);
}

// Holds a recording parent with one multi-line edit control in it. Tests change the control by
// messages, as the program does, or by keys, clipboard and input method events, as the user does.
// They then read back text and selection by messages and look at what reached the parent. Change
// reports arrive through the event queue, so the helpers for user input run it until idle before
// they return; a test that sends messages itself has to do so before it looks at the reports.
class EditControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent_ = createControlParent(kParentClass, recordingProcedure);
        edit_ = CreateWindowExW(0, WC_EDITW, u"",
                                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_AUTOVSCROLL | ES_MULTILINE, 10, 10,
                                300, 200, parent_, reinterpret_cast<HMENU>(kEditId), nullptr, nullptr);
        // A failed assertion here ends SetUp and gtest skips the test body, but TearDown still
        // runs and destroys the parent.
        ASSERT_NE(edit_, nullptr);
        SetFocus(edit_);
        platform::testing::runUntilIdle();
        // Cleared last, after the queue has run, so that nothing raised by creating or focusing
        // the control counts towards a test.
        receivedCommands().clear();
    }

    void TearDown() override
    {
        // The edit control is a child and goes with its parent. A test may therefore destroy edit_
        // itself without a second destroy happening here.
        DestroyWindow(parent_);
        platform::testing::runUntilIdle();
        receivedCommands().clear();
    }

    std::u16string text() const
    {
        std::u16string buffer(16385, u'\0');
        // The count includes the terminator, so at most 16383 code units come back and a longer
        // text would be cut. Resizing to the returned length drops the terminator and the unused
        // rest.
        const int length = GetWindowTextW(edit_, buffer.data(), 16384);
        buffer.resize(static_cast<std::size_t>(length));
        return buffer;
    }

    std::pair<WORD, WORD> selection() const
    {
        // Without pointers, EM_GETSEL packs the start in the low word and the end in the high
        // word, so this helper only holds for positions up to 65535.
        const LRESULT result = SendMessageW(edit_, EM_GETSEL, 0, 0);
        return {LOWORD(static_cast<UINT_PTR>(result)), HIWORD(static_cast<UINT_PTR>(result))};
    }

    // Passes the positions on unchecked, because tests also send reversed pairs, positions past
    // the end, and -1 as start or end.
    void select(int start, int end)
    {
        SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    }

    void limitText(WPARAM limit) { SendMessageW(edit_, EM_LIMITTEXT, limit, 0); }

    static void type(const std::u16string& typed)
    {
        platform::testing::typeText(typed);
        // Running the queue delivers the change reports of this input, so they cannot slip into
        // the next step.
        platform::testing::runUntilIdle();
    }

    static void press(WORD virtualKey, bool control = false)
    {
        platform::testing::pressKey(virtualKey, control);
        platform::testing::runUntilIdle();
    }

    static void paste(const QString& clipboardText)
    {
        // Replaces whatever the clipboard held and leaves the new text there. The paste then takes
        // the keyboard route, Ctrl+V, and not a message.
        QGuiApplication::clipboard()->setText(clipboardText);
        press('V', true);
    }

    // What an input method sends while the user composes a syllable, and
    // when the syllable is complete.
    void compose(const QString& composing)
    {
        // The event carries preedit text alone and no commit string, so the control shows a
        // syllable in progress without its text having changed.
        QInputMethodEvent event(composing, {});
        sendInputMethodEvent(event);
    }

    void commit(const QString& committed)
    {
        // The reverse of compose(): the preedit text is empty, which ends any composition, and the
        // commit string is what enters the text.
        QInputMethodEvent event;
        event.setCommitString(committed);
        sendInputMethodEvent(event);
    }

    void sendInputMethodEvent(QInputMethodEvent& event)
    {
        // Goes straight to the control's own widget, whichever widget has the focus. sendEvent
        // handles the event before it returns; only the report to the parent waits for the queue.
        QApplication::sendEvent(platform::clientWidgetOf(edit_), &event);
        platform::testing::runUntilIdle();
    }

    // The exact message expected for one edit: id in the low word, EN_CHANGE in the high word, and
    // the control's handle in lParam.
    Command changeReport() const { return {MAKEWPARAM(kEditId, EN_CHANGE), reinterpret_cast<LPARAM>(edit_)}; }

    // A count of 0 gives an empty list, so the same comparison also checks that no report came.
    std::vector<Command> changeReports(std::size_t count) const { return std::vector<Command>(count, changeReport()); }

    HWND parent_ = nullptr;
    HWND edit_ = nullptr;
};

TEST_F(EditControlTest, ReportsTheUsersEditsAndNotTheProgramsText)
{
    struct Step {
        const char* what;
        std::function<void()> act;
        std::size_t reports;
    };
    // The steps build on each other's text. After "abc", a break and "def", selecting 1 to 3
    // covers "bc", and typing gives "ax" on the first line. Two syllables are two edits and so two
    // reports, while a paste of two is one.
    const Step steps[] = {
        {"program sets text", [&] { SetWindowTextW(edit_, u"abc\r\ndef"); }, 0},
        {"program selects", [&] { select(1, 3); }, 0},
        {"typing over the selection", [&] { type(u"x"); }, 1},
        {"typing two syllables", [&] { type(u"한글"); }, 2},
        {"backspace", [&] { press(VK_BACK); }, 1},
        {"return", [&] { press(VK_RETURN); }, 1},
        {"moving the caret",
         [&] {
             press(VK_HOME);
             press(VK_DOWN);
         },
         0},
        {"delete", [&] { press(VK_DELETE); }, 1},
        {"pasting with the keyboard", [&] { paste(QStringLiteral("붙여")); }, 1},
        {"input method composing", [&] { compose(QStringLiteral("ㄴ")); }, 0},
        {"input method commit", [&] { commit(QStringLiteral("넣기")); }, 1},
        {"program sets the limit", [&] { limitText(100); }, 0},
        {"program replaces the text", [&] { SetWindowTextW(edit_, u"new\r\ntext"); }, 0},
        {"program empties it", [&] { SetWindowTextW(edit_, u""); }, 0},
    };
    for (const Step& step : steps) {
        receivedCommands().clear();
        step.act();
        // Some steps only send messages and do not run the queue. Without this, a report wrongly
        // raised by the program's own change would arrive after the comparison and go unseen.
        platform::testing::runUntilIdle();
        EXPECT_EQ(receivedCommands(), changeReports(step.reports)) << step.what;
    }
}

TEST_F(EditControlTest, GivesTheTextWithCrLfLineBreaks)
{
    struct Case {
        std::u16string set;
        std::u16string read;
    };
    // A lone line feed or carriage return reads back as a full CR LF, so the 16 units of
    // "lone\nfeed\rreturn" become 18. The no-break space has its own case because Qt's
    // toPlainText() would turn it into an ordinary space.
    const Case cases[] = {
        {u"", u""},
        {u"one line", u"one line"},
        {u"a\r\nb", u"a\r\nb"},
        {u"lone\nfeed\rreturn", u"lone\r\nfeed\r\nreturn"},
        {u"\r\n\r\n", u"\r\n\r\n"},
        {u"ends with a break\r\n", u"ends with a break\r\n"},
        {u"tab\tand\u00A0no-break space", u"tab\tand\u00A0no-break space"},
        {u"한국어 메모\r\n둘째 줄", u"한국어 메모\r\n둘째 줄"},
    };
    for (const Case& c : cases) {
        SetWindowTextW(edit_, c.set.c_str());
        EXPECT_EQ(text(), c.read) << "set: " << QString::fromStdU16String(c.set).toStdString();
        // The length has to match the text as read, with each break counted as two, and not the
        // text as it was set.
        EXPECT_EQ(GetWindowTextLengthW(edit_), static_cast<int>(c.read.size()));
    }
}

TEST_F(EditControlTest, CopiesNoMoreThanTheCountAllows)
{
    SetWindowTextW(edit_, u"ab\r\ncd");
    struct Case {
        int count;
        std::u16string read;
    };
    // The count includes the terminator: 3 leaves room for "ab", and 4 cuts between the two halves
    // of the line break and gives "ab\r". A count larger than the text needs copies all of it.
    const Case cases[] = {{1, u""}, {3, u"ab"}, {4, u"ab\r"}, {7, u"ab\r\ncd"}, {100, u"ab\r\ncd"}};
    for (const Case& c : cases) {
        // Longer than the largest count tried and filled with a marker, so that any write past the
        // terminator shows.
        std::u16string buffer(110, u'#');
        EXPECT_EQ(GetWindowTextW(edit_, buffer.data(), c.count), static_cast<int>(c.read.size())) << c.count;
        EXPECT_EQ(buffer.substr(0, c.read.size() + 1), c.read + u'\0') << c.count;
        EXPECT_EQ(buffer.find_first_not_of(u'#', c.read.size() + 1), std::u16string::npos) << "wrote past the count";
    }
}

TEST_F(EditControlTest, TypedLineBreaksReadBackAsCrLf)
{
    type(u"ab\ncd");
    // Qt's text editing treats Shift+Return as a line separator inside the paragraph, not as a new
    // paragraph. The program must still read it as CR LF like any other break.
    QKeyEvent shiftReturn(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"));
    QApplication::sendEvent(QApplication::focusWidget(), &shiftReturn);
    platform::testing::runUntilIdle();
    type(u"e");

    EXPECT_EQ(text(), u"ab\r\ncd\r\ne");
    // Five letters and two breaks of two units each make 9, which is also where the caret stands
    // after the last letter.
    EXPECT_EQ(GetWindowTextLengthW(edit_), 9);
    EXPECT_EQ(selection(), std::make_pair(WORD{9}, WORD{9}));
}

// "ab", "cd", an empty line and "ef": breaks at 2, 6 and 8, length 12.
constexpr LPCWSTR kFourLines = u"ab\r\ncd\r\n\r\nef";

TEST_F(EditControlTest, SelectionCountsEachLineBreakAsTwo)
{
    struct Case {
        int start, end;
        WORD gotStart, gotEnd;
    };
    // A position between CR and LF moves back to before the break: 3 becomes 2 and 9 becomes 8.
    // Positions past the end stop at 12, an end of -1 means the end of the text, and a reversed
    // pair comes back in ascending order.
    const Case cases[] = {
        {0, 0, 0, 0},      {1, 4, 1, 4},    {4, 1, 1, 4},     {2, 3, 2, 2},     {3, 6, 2, 6},
        {0, -1, 0, 12},    {8, 8, 8, 8},    {9, 10, 8, 10},   {10, 12, 10, 12}, {5, 100, 5, 12},
        {100, 100, 12, 12}, {12, 0, 0, 12},
    };
    SetWindowTextW(edit_, kFourLines);
    for (const Case& c : cases) {
        select(c.start, c.end);
        EXPECT_EQ(selection(), std::make_pair(c.gotStart, c.gotEnd)) << "EM_SETSEL " << c.start << ", " << c.end;
        // 99 lies beyond the 12 units of the text, so a value the message failed to write cannot
        // match by chance.
        DWORD start = 99;
        DWORD end = 99;
        SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, c.gotStart);
        EXPECT_EQ(end, c.gotEnd);
    }
}

TEST_F(EditControlTest, StartMinusOneDeselects)
{
    SetWindowTextW(edit_, kFourLines);
    select(1, 6);
    select(-1, 0);
    const auto [start, end] = selection();
    // Only an empty selection is required; where the caret ends up is left open.
    EXPECT_EQ(start, end);
    type(u"x");
    // 12 units plus the typed one make 13. Had the selection from 1 to 6 still been there, its
    // five units would have been replaced and 8 would remain.
    EXPECT_EQ(text().size(), 13u) << "typing after deselecting replaced text";
}

// Typing shows where a position lands in the text itself, apart from what
// EM_GETSEL reports.
TEST_F(EditControlTest, TypingReplacesTheSelectionSetInProgramPositions)
{
    struct Case {
        int start, end;
        std::u16string read;
        WORD caret;
    };
    // Position 3 is inside the first break, so X lands before it and the caret reads 3. Selecting
    // 2 to 10 takes in three breaks and "cd", eight units, and leaves "ab", X and "ef".
    const Case cases[] = {
        {0, 0, u"Xab\r\ncd\r\n\r\nef", 1},    {3, 3, u"abX\r\ncd\r\n\r\nef", 3},
        {4, 4, u"ab\r\nXcd\r\n\r\nef", 5},    {8, 8, u"ab\r\ncd\r\nX\r\nef", 9},
        {12, 12, u"ab\r\ncd\r\n\r\nefX", 13}, {1, 5, u"aXd\r\n\r\nef", 2},
        {2, 10, u"abXef", 3},                 {0, -1, u"X", 1},
    };
    for (const Case& c : cases) {
        SetWindowTextW(edit_, kFourLines);
        select(c.start, c.end);
        type(u"X");
        EXPECT_EQ(text(), c.read) << "EM_SETSEL " << c.start << ", " << c.end;
        EXPECT_EQ(selection(), std::make_pair(c.caret, c.caret));
    }
}

TEST_F(EditControlTest, LimitRefusesWhatWouldGoBeyondIt)
{
    enum class Input { Typing, Paste, InputMethod };
    struct Case {
        const char* what;
        WPARAM limit;
        std::u16string text;
        int start, end;
        Input input;
        QString entered;
        std::u16string read;
    };
    // The limit is measured on the resulting text, with a break counted as two. Pasting "x\ny"
    // after "ab" needs 2 + 4 = 6, so a limit of 5 refuses it and 6 lets it in. Replaced text is
    // taken off first: 5 - 3 + 3 still fits 5. Typing is judged character by character and keeps
    // what fits, while a paste or commit is taken whole or not at all.
    const Case cases[] = {
        {"typing stops at the limit", 5, u"abc", 3, 3, Input::Typing, QStringLiteral("defg"), u"abcde"},
        {"a line break counts two", 4, u"abc", 3, 3, Input::Typing, QStringLiteral("\n"), u"abc"},
        {"a line break that fits", 5, u"abc", 3, 3, Input::Typing, QStringLiteral("\n"), u"abc\r\n"},
        {"typing over a selection", 3, u"abc", 0, 2, Input::Typing, QStringLiteral("xy"), u"xyc"},
        {"a paste beyond is refused whole", 5, u"abc", 3, 3, Input::Paste, QStringLiteral("xyz"), u"abc"},
        {"a paste that fits", 6, u"abc", 3, 3, Input::Paste, QStringLiteral("xyz"), u"abcxyz"},
        {"pasted breaks count two", 5, u"ab", 2, 2, Input::Paste, QStringLiteral("x\ny"), u"ab"},
        {"pasted breaks that fit", 6, u"ab", 2, 2, Input::Paste, QStringLiteral("x\ny"), u"abx\r\ny"},
        {"a paste over a selection", 5, u"abcde", 1, 4, Input::Paste, QStringLiteral("xyz"), u"axyze"},
        {"a commit beyond is refused", 3, u"ab", 2, 2, Input::InputMethod, QStringLiteral("한글"), u"ab"},
        {"a commit that fits", 3, u"ab", 2, 2, Input::InputMethod, QStringLiteral("한"), u"ab한"},
        {"0 lifts the limit", 0, u"abc", 3, 3, Input::Paste, QString(100, u'x'), u"abc" + std::u16string(100, u'x')},
        {"program text beyond stays whole", 2, u"abcdef", 6, 6, Input::Typing, QStringLiteral("g"), u"abcdef"},
    };
    for (const Case& c : cases) {
        // The limit is set before the text, which shows that it binds the user's input alone: with
        // a limit of 2, "abcdef" set by the program stays whole.
        limitText(c.limit);
        SetWindowTextW(edit_, c.text.c_str());
        select(c.start, c.end);
        receivedCommands().clear();
        switch (c.input) {
        case Input::Typing: type(c.entered.toStdU16String()); break;
        case Input::Paste: paste(c.entered); break;
        case Input::InputMethod: commit(c.entered); break;
        }
        EXPECT_EQ(text(), c.read) << c.what;
        // Input that was refused must not be reported as a change, and input that altered the text
        // must be.
        EXPECT_EQ(receivedCommands().empty(), c.read == c.text) << c.what;
    }
}

TEST_F(EditControlTest, DeletingBelowALimitStillWorks)
{
    limitText(3);
    SetWindowTextW(edit_, u"abcdef");
    select(6, 6);
    press(VK_BACK);
    // Five units are still more than the limit of 3. An edit that shortens the text has to go
    // through even when the result remains too long.
    EXPECT_EQ(text(), u"abcde");
    EXPECT_EQ(receivedCommands(), changeReports(1));
}

TEST_F(EditControlTest, KoreanTypedTextArrives)
{
    type(u"안녕하세요\n세계");
    EXPECT_EQ(text(), u"안녕하세요\r\n세계");
    EXPECT_EQ(selection(), std::make_pair(WORD{9}, WORD{9}));
    // Seven syllables and one line break are eight edits, although the text is nine units long,
    // since the break is one edit but two positions.
    EXPECT_EQ(receivedCommands(), changeReports(8));
}

TEST_F(EditControlTest, ChangeReportOfADestroyedControlIsDropped)
{
    QInputMethodEvent event;
    event.setCommitString(QStringLiteral("나"));
    // commit() is not used here because it runs the queue, which would deliver the report before
    // the control is gone. The report has to be still waiting when DestroyWindow is called.
    QApplication::sendEvent(platform::clientWidgetOf(edit_), &event);
    DestroyWindow(edit_);
    platform::testing::runUntilIdle();
    EXPECT_TRUE(receivedCommands().empty());
}

}  // namespace

// ---------------------------------------------------------------- undo

namespace {

void pressWithModifiers(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* focus = QApplication::focusWidget();
    // In a helper this assertion only leaves the helper; the calling test is marked failed but
    // carries on.
    ASSERT_NE(focus, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(focus, &press);
    QApplication::sendEvent(focus, &release);
    platform::testing::runUntilIdle();
}

}  // namespace

TEST_F(EditControlTest, UndoAndRedoWalkTheUsersEditsStepByStep)
{
    struct Step {
        const char* what;
        std::function<void()> act;
        std::u16string text;
    };
    const auto undoKey = [] { pressWithModifiers(Qt::Key_Z, Qt::ControlModifier); };
    const auto redoKey = [] { pressWithModifiers(Qt::Key_Y, Qt::ControlModifier); };
    const auto redoShiftKey = [] { pressWithModifiers(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); };
    const auto undoMessage = [&] { SendMessageW(edit_, EM_UNDO, 0, 0); };
    const auto redoMessage = [&] { SendMessageW(edit_, EM_REDO, 0, 0); };
    // Each step starts from the text and history the one before it left, so neither order nor
    // texts can be changed singly. Typing in one go is one step; a line break, a moved caret, a
    // deletion, a cut or a paste starts another. At "a new edit forgets", positions 4 to 8 cover "
    // one", so "!" gives "note!", and the steps undone just before can no longer be redone.
    const Step steps[] = {
        {"a loaded note", [&] { SetWindowTextW(edit_, u"note"); select(4, 4); }, u"note"},
        {"nothing to undo yet", undoKey, u"note"},
        {"typing a run", [&] { type(u" one"); }, u"note one"},
        {"a line break begins a new run", [&] { type(u"\n"); type(u"two"); }, u"note one\r\ntwo"},
        {"undo takes the second line and its break", undoKey, u"note one"},
        {"undo takes the whole first run", undoKey, u"note"},
        {"undo at the loaded text does nothing", undoMessage, u"note"},
        {"redo by Ctrl+Y", redoKey, u"note one"},
        {"redo by Ctrl+Shift+Z", redoShiftKey, u"note one\r\ntwo"},
        {"nothing left to redo", redoMessage, u"note one\r\ntwo"},
        {"backspace is a step", [&] { press(VK_BACK); }, u"note one\r\ntw"},
        {"a moved caret ends the run", [&] { select(0, 0); type(u"my "); }, u"my note one\r\ntw"},
        {"delete is a step", [&] { press(VK_DELETE); }, u"my ote one\r\ntw"},
        {"undo the delete", undoMessage, u"my note one\r\ntw"},
        {"undo the typing at the start", undoMessage, u"note one\r\ntw"},
        {"a new edit forgets what could be redone", [&] { select(4, 8); type(u"!"); }, u"note!\r\ntw"},
        {"redo has nothing", redoKey, u"note!\r\ntw"},
        {"undo typing over a selection gives the selection back", undoKey, u"note one\r\ntw"},
        {"undo the backspace", undoKey, u"note one\r\ntwo"},
        {"a paste is a step", [&] { select(0, 4); paste(QStringLiteral("한글\n메모")); }, u"한글\r\n메모 one\r\ntwo"},
        {"undo the paste", undoKey, u"note one\r\ntwo"},
        {"Ctrl+X cuts as a step", [&] { select(5, 8); press('X', true); }, u"note \r\ntwo"},
        {"undo the cut", undoKey, u"note one\r\ntwo"},
        {"Korean commits run like typing", [&] { select(4, 4); commit(QStringLiteral("한")); commit(QStringLiteral("글")); }, u"note한글 one\r\ntwo"},
        {"undo them at once", undoKey, u"note one\r\ntwo"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(text(), step.text) << step.what;
    }
}

TEST_F(EditControlTest, SettingTheTextStartsANewHistory)
{
    SetWindowTextW(edit_, u"first note");
    select(10, 10);
    type(u" edited");
    EXPECT_EQ(SendMessageW(edit_, EM_CANUNDO, 0, 0), TRUE);
    SetWindowTextW(edit_, u"second note");
    EXPECT_EQ(SendMessageW(edit_, EM_CANUNDO, 0, 0), FALSE);
    // With an empty history the message reports FALSE and must leave the text alone.
    EXPECT_EQ(SendMessageW(edit_, EM_UNDO, 0, 0), FALSE);
    EXPECT_EQ(text(), u"second note");

    select(0, 0);
    type(u"x");
    // Drops the history but not the text: the typed "x" stays and can no longer be undone.
    SendMessageW(edit_, EM_EMPTYUNDOBUFFER, 0, 0);
    EXPECT_EQ(SendMessageW(edit_, EM_CANUNDO, 0, 0), FALSE);
    EXPECT_EQ(SendMessageW(edit_, EM_UNDO, 0, 0), FALSE);
    EXPECT_EQ(text(), u"xsecond note");
}

TEST_F(EditControlTest, ReplacingTheSelectionIsOneQuietStep)
{
    SetWindowTextW(edit_, u"keep this");
    select(5, 9);
    receivedCommands().clear();
    // TRUE in wParam asks for a change that can be undone. The new text covers 5 to 13: four
    // letters, a break counted as two, and two syllables after "keep ".
    SendMessageW(edit_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"that\r\n둘째"));
    platform::testing::runUntilIdle();
    EXPECT_EQ(text(), u"keep that\r\n둘째");
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ(selection(), (std::pair<WORD, WORD>(13, 13))) << "the caret goes after the new text";
    EXPECT_EQ(SendMessageW(edit_, EM_CANREDO, 0, 0), FALSE);

    EXPECT_EQ(SendMessageW(edit_, EM_UNDO, 0, 0), TRUE);
    EXPECT_EQ(text(), u"keep this");
    EXPECT_EQ(SendMessageW(edit_, EM_CANREDO, 0, 0), TRUE);
    EXPECT_EQ(SendMessageW(edit_, EM_REDO, 0, 0), TRUE);
    EXPECT_EQ(text(), u"keep that\r\n둘째");
    // Reports wait in the queue, so it must run before their absence proves anything about the
    // replace, undo and redo above.
    platform::testing::runUntilIdle();
    EXPECT_TRUE(receivedCommands().empty()) << "the program's own changes raise no report";

    // No selection is set first: the redo left the caret after the restored text, so "!" goes to
    // the end. FALSE makes this change one that cannot be undone, and the earlier step goes with
    // it.
    SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"!"));
    EXPECT_EQ(text(), u"keep that\r\n둘째!");
    EXPECT_EQ(SendMessageW(edit_, EM_CANUNDO, 0, 0), FALSE) << "a change that cannot be undone ends the history";
}

TEST_F(EditControlTest, TheUsersUndoIsReportedAsAnEdit)
{
    SetWindowTextW(edit_, u"");
    type(u"ab");
    receivedCommands().clear();
    pressWithModifiers(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), u"");
    // "ab" was typed as one run, so a single Ctrl+Z empties the text and gives one report. The
    // same undo sent as EM_UNDO by the program gives none.
    EXPECT_EQ(receivedCommands(), changeReports(1));
}

TEST_F(EditControlTest, ControlAStillSelectsAllTheText)
{
    SetWindowTextW(edit_, u"one\r\ntwo");
    press('A', true);
    EXPECT_EQ(selection(), (std::pair<WORD, WORD>(0, 8)));
}

// Many small edits keep the newest steps within the history's bound, and
// every one of them still undoes correctly.
TEST_F(EditControlTest, TheHistoryKeepsTheNewestStepsWithinItsBound)
{
    const int edits = 10000;
    const int kept = 1000;
    const std::size_t width = 100;
    std::u16string expected(width, u'.');
    SetWindowTextW(edit_, expected.c_str());
    std::u16string afterOldestKept;
    for (int i = 0; i < edits; ++i) {
        // Taken before edit 9000 is applied, so it is the text that must return once the newest
        // 1000 edits, 9000 to 9999, are undone.
        if (i == edits - kept)
            afterOldestKept = expected;
        const std::size_t at = static_cast<std::size_t>(i) % width;
        // Each pass over the 100 positions uses the next letter: edit 250 writes "c" at position
        // 50. Every edit therefore really changes a character. The second element is the
        // terminator the message needs.
        const char16_t letter[] = {static_cast<char16_t>(u'a' + (static_cast<std::size_t>(i) / width) % 26), 0};
        expected[at] = letter[0];
        // Exactly one character is selected, so the length stays at 100 and expected can be kept
        // in step by index.
        select(static_cast<int>(at), static_cast<int>(at) + 1);
        SendMessageW(edit_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(letter));
    }
    ASSERT_EQ(text(), expected);
    int undone = 0;
    // EM_UNDO returns 0 once no step is left, which ends the loop. The count also shows that
    // neighbouring replacements were kept as separate steps and not merged like typing.
    while (SendMessageW(edit_, EM_UNDO, 0, 0))
        ++undone;
    EXPECT_EQ(undone, kept);
    EXPECT_EQ(text(), afterOldestKept);
    while (SendMessageW(edit_, EM_REDO, 0, 0)) {
    }
    // Redoing everything must lead back to the final text, so the kept steps hold in both
    // directions.
    EXPECT_EQ(text(), expected);
}
