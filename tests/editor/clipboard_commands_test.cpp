// Copy, Cut and Paste of the editor's menu through the real edit control
// and the clipboard.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include "tests/editor/editor_support.h"

using namespace platform::testing;
using namespace editor_test;

namespace {

// Asked of Qt anew on each call, because the clipboard exists only while a QGuiApplication does,
// so the helpers below work only inside a step of a run.
QClipboard* systemClipboard()
{
    return QGuiApplication::clipboard();
}

std::u16string clipboardText()
{
    return systemClipboard()->text().toStdU16String();
}

void setClipboardText(const std::u16string& text)
{
    systemClipboard()->setText(QString::fromStdU16String(text));
}

// A note whose text the step sets, shown in the edit control.
class ClipboardCommands : public ::testing::Test {
protected:
    // Sets text straight into the edit control, so a step starts from exactly these characters,
    // with CR LF where the test wrote it and not as a load would convert a file.
    void run(const std::u16string& text, const std::function<void()>& step)
    {
        program_.writeFile("notes/a.txt", "");
        program_.run({[&] {
            openNoteInEditor(u"notes\\a.txt");
            command(IDM_EDITOR_SMART);
            SetWindowTextW(editorMode.editWindow, text.c_str());
            step();
            forgetChanges();
        }});
        // Checked outside the step: had the step never run, none of its expectations would have
        // been evaluated and the test would pass empty.
        EXPECT_EQ(program_.stepsRun(), 1u);
    }

    ProgramRun program_{editorSettings()};
};

}  // namespace

TEST_F(ClipboardCommands, CopyAndCutWithNoSelectionPutAnEmptyText)
{
    run(u"hello", [] {
        for (WORD id : {IDM_EDITOR_COPY, IDM_EDITOR_CUT}) {
            SCOPED_TRACE(id);
            // Refilled on each pass, so the empty text found afterwards was put there by this
            // command and is not left over from the one before.
            setClipboardText(u"before");
            select(2, 2);
            command(id);
            EXPECT_EQ(clipboardText(), u"");
            EXPECT_EQ(editText(), u"hello");
            EXPECT_EQ(selection(), std::make_pair(2, 2));
            EXPECT_FALSE(editorMode.dirty);
        }
    });
}

TEST_F(ClipboardCommands, CutTakesTheSelectionAndLeavesTheCaretWhereItBegan)
{
    run(u"one\r\ntwo three", [] {
        // CR and LF count as two positions: "one" is 0 to 2, the break 3 and 4, "two " 5 to 8, so
        // the selection takes the break along.
        select(3, 9);
        command(IDM_EDITOR_CUT);
        EXPECT_EQ(clipboardText(), u"\r\ntwo ");
        EXPECT_EQ(editText(), u"onethree");
        EXPECT_EQ(selection(), std::make_pair(3, 3));
        EXPECT_TRUE(editorMode.dirty) << "a cut note would be closed without the question";
    });
}

TEST_F(ClipboardCommands, PasteReplacesTheSelectionAndPutsTheCaretAfterIt)
{
    run(u"hello world", [] {
        setClipboardText(u"there, 세상");
        // "world" is 6 to 11. The nine pasted units end at 6 + 9 = 15.
        select(6, 11);
        command(IDM_EDITOR_PASTE);
        EXPECT_EQ(editText(), u"hello there, 세상");
        EXPECT_EQ(selection(), std::make_pair(15, 15));
        EXPECT_TRUE(editorMode.dirty);
    });
}

TEST_F(ClipboardCommands, CopyThenPasteGivesBackTheSameCharacters)
{
    const std::u16string text = u"안녕 😀\r\n== 세상 ==\t*";
    run(text, [&] {
        // Counted in UTF-16 units, as the edit control counts: the emoji takes two, the whole text
        // 17, so the caret ends at 34.
        const int length = static_cast<int>(text.size());
        select(0, length);
        command(IDM_EDITOR_COPY);
        select(length, length);
        command(IDM_EDITOR_PASTE);
        EXPECT_EQ(editText(), text + text);
        EXPECT_EQ(selection(), std::make_pair(2 * length, 2 * length));
    });
}

// Text other programs put there breaks lines with LF; the caret still lands
// after it.
TEST_F(ClipboardCommands, PastedLineBreaksCountAsTheEditorCountsThem)
{
    run(u"ab", [] {
        // Five characters go in, but the lone LF and the lone CR each become CR LF, which makes
        // seven; the caret lands at 1 + 7 = 8, not at 6.
        setClipboardText(u"x\ny\rz");
        select(1, 1);
        command(IDM_EDITOR_PASTE);
        EXPECT_EQ(editText(), u"ax\r\ny\r\nzb");
        EXPECT_EQ(selection(), std::make_pair(8, 8));
    });
}

TEST_F(ClipboardCommands, PasteWithNothingOnTheClipboardKeepsTheSelection)
{
    run(u"hello", [] {
        systemClipboard()->clear();
        select(1, 4);
        command(IDM_EDITOR_PASTE);
        EXPECT_EQ(editText(), u"hello");
        EXPECT_EQ(selection(), std::make_pair(1, 4));
        EXPECT_FALSE(editorMode.dirty);
    });
}

TEST_F(ClipboardCommands, PasteBeyondTheLimitIsRefusedWhole)
{
    // With no selection the paste would give 16380 + 4 = 16384 units, one too many, and not even
    // the part that fits may go in.
    const std::u16string text(16380, u'a');
    run(text, [&] {
        setClipboardText(u"1234");
        select(10, 10);
        command(IDM_EDITOR_PASTE);
        EXPECT_EQ(editText(), text);
        EXPECT_EQ(selection(), std::make_pair(10, 10));
        EXPECT_FALSE(editorMode.dirty);

        // Replacing one character gives 16380 - 1 + 4 = 16383, which still fits: the selection
        // that goes away counts in the paste's favour.
        select(10, 11);
        command(IDM_EDITOR_PASTE);
        EXPECT_EQ(GetWindowTextLengthW(editorMode.editWindow), 16383);
        EXPECT_EQ(selection(), std::make_pair(14, 14));
    });
}
