// In a real window, in the editor's text: Undo and Redo by their keys,
// Find in the note and F3, a query found nowhere answered by a click, the
// macros saved and inserted through the soft-key menu, and Copy, Cut and
// Paste by their keys through the desktop's clipboard. Every test saves with
// Ctrl+S and reads the note back from disk.

#include "tests/realwindow/harness.h"

#include <ostream>

using namespace realwindow;

namespace {

constexpr int kRecipesRow = 2;
constexpr int kEditorMenuKey = 1;
// Rows of the editor's menu and its Edit pop-up, as they read.
constexpr int kEditRow = 1;
constexpr int kInsertMacro1Row = 5;
constexpr int kSaveMacroRow = 10;
constexpr char kFirstLine[] = "= Pancakes =";

class EditingWindow : public RealWindowTest {
protected:
    std::filesystem::path pancakes() const { return notes_ / "Recipes" / "Pancakes.txt"; }

    // The program started and Pancakes.txt open in the editor's text.
    pid_t editPancakes()
    {
        original_ = readFile(pancakes());
        const pid_t pid = startAndWait();
        openInEditorText(kRecipesRow, 0);
        return pid;
    }

    // Ctrl+S, and the note on disk as it should then be.
    bool savesAs(const std::string& expected)
    {
        keys("ctrl+s");
        return waitUntil([&] { return readFile(pancakes()) == expected; });
    }

    std::string savedText() { return readFile(pancakes()); }

    // Shift+End from the start: the first line selected.
    void selectFirstLine()
    {
        keys("ctrl+Home");
        keys("shift+End");
    }

    // Ctrl+F, the query typed into the dialog and Enter.
    void findInNote(const std::string& query)
    {
        keys("ctrl+f");
        ASSERT_TRUE(waitUntil([&] { return dialogShown(); })) << "Ctrl+F did not open Find";
        type(query);
        keys("Return");
        ASSERT_TRUE(waitUntil([&] { return !dialogShown(); })) << "Enter did not close Find";
    }

    std::string original_;
};

using editing = EditingWindow;  // ctest names these realwindow.editing.*

std::string replaced(std::string text, const std::string& what, const std::string& with, std::size_t from = 0)
{
    const std::size_t at = text.find(what, from);
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

// One undo case: keys and texts in turn at the end of the note, then what
// the saved note has gained at its end.
struct Step {
    enum { Type, Key } kind;
    const char* text;
};

struct UndoCase {
    const char* name;
    std::vector<Step> steps;
    const char* appended;
};

void PrintTo(const UndoCase& undoCase, std::ostream* out)
{
    *out << undoCase.name;
}

class undo : public EditingWindow, public ::testing::WithParamInterface<UndoCase> {};

}  // namespace

TEST_P(undo, TheSavedNoteHoldsTheTextAfterTheKeys)
{
    editPancakes();
    keys("ctrl+End");
    for (const Step& step : GetParam().steps) {
        if (step.kind == Step::Type)
            type(step.text);
        else
            keys(step.text);
    }
    EXPECT_TRUE(savesAs(original_ + GetParam().appended)) << "saved:\n" << savedText();
}

INSTANTIATE_TEST_SUITE_P(
    keys, undo,
    ::testing::Values(
        UndoCase{"TypingUndoneAsOneStep", {{Step::Type, "alpha"}, {Step::Key, "ctrl+z"}}, ""},
        UndoCase{"RedoneWithControlY", {{Step::Type, "alpha"}, {Step::Key, "ctrl+z"}, {Step::Key, "ctrl+y"}}, "alpha"},
        UndoCase{"RedoneWithControlShiftZ",
                 {{Step::Type, "alpha"}, {Step::Key, "ctrl+z"}, {Step::Key, "ctrl+shift+z"}},
                 "alpha"},
        UndoCase{"BackspaceUndoneApartFromTheTyping",
                 {{Step::Type, "alpha"}, {Step::Key, "BackSpace"}, {Step::Key, "ctrl+z"}},
                 "alpha"},
        UndoCase{"UndoPastTheHistoryStopsAtTheLoadedText",
                 {{Step::Type, "alpha"},
                  {Step::Key, "BackSpace"},
                  {Step::Key, "ctrl+z"},
                  {Step::Key, "ctrl+z"},
                  {Step::Key, "ctrl+z"}},
                 ""},
        UndoCase{"NewTypingAfterUndoDropsTheRedo",
                 {{Step::Type, "alpha"}, {Step::Key, "ctrl+z"}, {Step::Type, "beta"}, {Step::Key, "ctrl+y"}},
                 "beta"}),
    [](const ::testing::TestParamInfo<UndoCase>& info) { return std::string(info.param.name); });

TEST_F(editing, FindSelectsTheMatchAndF3TheNextOne)
{
    editPancakes();
    keys("ctrl+Home");
    findInNote("FLOUR");  // case is ignored
    type("X");            // replaces the selected match
    keys("F3");
    type("Y");
    const std::string once = replaced(original_, "flour", "X");
    EXPECT_TRUE(savesAs(replaced(once, "flour", "Y"))) << "saved:\n" << savedText();
}

TEST_F(editing, FindAndShiftF3WrapAroundTheEnds)
{
    editPancakes();
    keys("ctrl+End");
    findInNote("the");  // from the end on: around to the first
    type("A");
    keys("shift+F3");   // back from there: around to the last
    type("B");
    const std::string first = replaced(original_, "the", "A");
    const std::size_t last = first.rfind("the");
    ASSERT_NE(last, std::string::npos);
    EXPECT_TRUE(savesAs(replaced(first, "the", "B", last))) << "saved:\n" << savedText();
}

TEST_F(editing, AQueryFoundNowhereIsAnsweredByAClickAndNothingMoves)
{
    editPancakes();
    keys("ctrl+Home");
    const std::vector<std::string> before = visibleWindows();
    findInNote("zebra");
    const auto box = waitForNewWindow("Find", before);
    ASSERT_TRUE(box) << "no message box said the query was not found";
    clickMessageBoxButton("Find", 0);
    EXPECT_TRUE(waitUntil([&] { return !windowVisible("Find"); })) << "the click did not answer the box";
    // The caret is where it was, and the keys reach the note again.
    type("Q");
    EXPECT_TRUE(savesAs("Q" + original_)) << "saved:\n" << savedText();
}

TEST_F(editing, ASavedMacroIsInsertedAfterARestart)
{
    const pid_t first = editPancakes();
    // Two lines, so the macro holds a line break.
    keys("ctrl+Home");
    keys("shift+Down");
    keys("shift+Down");
    chooseFromMenuRows(kEditorMenuKey, {kEditRow, kSaveMacroRow});
    ASSERT_TRUE(waitUntil([&] { return dialogShown(); })) << "Save macro did not open";
    // "Macro 2" by a tap on its row, then the caption's OK.
    const Geometry g = geometry(mainWindow());
    std::vector<int> rows;
    ASSERT_TRUE(waitUntil([&] {
        rows = itemRows(mainWindow(), 30, 30, 60, g.height - 90);  // the rows' "Macro N"
        return rows.size() == 5;
    })) << "the dialog lists " << rows.size() << " macros";
    click(mainWindow(), 60, rows[1]);
    click(mainWindow(), g.width - 22, 13);
    ASSERT_TRUE(waitUntil([&] { return !dialogShown(); })) << "OK did not close Save macro";
    const std::filesystem::path macros = root_ / "home" / ".config" / "pagelark" / "macros.ini";
    ASSERT_TRUE(waitUntil([&] { return readFile(macros).find("== Ingredients ==") != std::string::npos; }))
        << "macros.ini: " << readFile(macros);

    // The keys reach the note again once the dialog is gone.
    keys("ctrl+End");
    type("saved");
    ASSERT_TRUE(savesAs(original_ + "saved")) << "saved:\n" << savedText();
    keys("ctrl+q");
    ASSERT_TRUE(waitForExit(first)) << "Ctrl+Q did not quit";

    startAndWait();
    openInEditorText(kRecipesRow, 0);
    keys("ctrl+End");
    chooseFromMenuRows(kEditorMenuKey, {kEditRow, kInsertMacro1Row + 1});
    EXPECT_TRUE(savesAs(original_ + "saved= Pancakes =\n== Ingredients ==\n")) << "saved:\n" << savedText();
}

TEST_F(editing, CopyAndPasteWithTheKeysGoThroughTheDesktopClipboard)
{
    editPancakes();
    selectFirstLine();
    keys("ctrl+c");
    // Another program reads what was copied.
    EXPECT_TRUE(waitUntil([&] {
        return driveAnotherProgram("print clipboard\n") == "clipboard \"" + std::string(kFirstLine) + "\"\n";
    })) << driveAnotherProgram("print clipboard\n");
    keys("ctrl+End");
    keys("ctrl+v");
    EXPECT_TRUE(savesAs(original_ + kFirstLine)) << "saved:\n" << savedText();
}

TEST_F(editing, CutTakesTheTextAndPasteBringsItBack)
{
    editPancakes();
    selectFirstLine();
    keys("ctrl+x");
    keys("ctrl+End");
    keys("ctrl+v");
    EXPECT_TRUE(savesAs(original_.substr(std::string(kFirstLine).size()) + kFirstLine)) << "saved:\n" << savedText();
}
