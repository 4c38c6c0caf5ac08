// In a real window: Find across the notes narrows its results with every
// key typed, Up and Down move through them while the keys still reach the
// query, Enter shows the chosen note in the tree, list and preview, and F3 /
// Shift+F3 step through the results. Find in the note selects the match in
// the edit control, and a query found nowhere is answered by a click.

#include "tests/realwindow/harness.h"

#include <fstream>

using namespace realwindow;

namespace {

// demo/'s tree in the "all" layout: ROOT, Journal, Recipes, 여행.
constexpr int kJournalRow = 1;
constexpr int kRecipesRow = 2;

// The "all" layout's panes, inside their borders, and the Find dialog's
// results between the query and the count line.
struct Area {
    int x, y, width, height;
};
constexpr Area kTree{30, 4, 160, 254};
constexpr Area kList{206, 4, 260, 254};
constexpr Area kResults{8, 80, 300, 460};
constexpr int kTreeRowHeight = 22;
constexpr int kListRowHeight = 20;

class FindWindow : public RealWindowTest {
protected:
    // Kiwi.txt matches "kiwi" by its name, Smoothie.txt by its text: the
    // name match comes first.
    void SetUp() override
    {
        RealWindowTest::SetUp();
        std::ofstream(notes_ / "Journal" / "Kiwi.txt", std::ios::binary) << "Buy two\n";
        std::ofstream(notes_ / "Recipes" / "Smoothie.txt", std::ios::binary) << "Blend one kiwi with milk\n";
    }

    void openFind()
    {
        keys("ctrl+f");
        ASSERT_TRUE(waitUntil([&] { return dialogShown(); })) << "Ctrl+F did not open Find";
    }

    std::size_t results() { return rowsIn(kResults, &FindWindow::itemRows).size(); }

    bool waitForResults(const std::function<bool(std::size_t)>& wanted)
    {
        return waitUntil([&] { return wanted(results()); });
    }

    // The row of the highlighted item of the tree or the list, -1 for none.
    int selectedRow(const Area& area, int rowHeight)
    {
        const std::vector<int> lit = rowsIn(area, &FindWindow::highlightedRows);
        return lit.size() == 1 ? (lit[0] - area.y) / rowHeight : -1;
    }

    // The tree's caret and the list's selection, as a person sees them.
    bool waitForShown(int treeRow, int listRow)
    {
        return waitUntil([&] {
            return selectedRow(kTree, kTreeRowHeight) == treeRow && selectedRow(kList, kListRowHeight) == listRow;
        });
    }

    // Enter on the list's selection opens it: the desktop title names it.
    bool opensAs(const std::string& title)
    {
        keys("Return");
        return waitUntil([&] { return windowName(mainWindow()) == title; });
    }

private:
    using Rows = std::vector<int> (RealWindowTest::*)(const std::string&, int, int, int, int);
    std::vector<int> rowsIn(const Area& area, Rows rows)
    {
        return (this->*rows)(mainWindow(), area.x, area.y, area.width, area.height);
    }
};

using find = FindWindow;  // ctest names these realwindow.find.*

constexpr auto kNone = [](std::size_t n) { return n == 0; };
constexpr auto kTwo = [](std::size_t n) { return n == 2; };
constexpr auto kMany = [](std::size_t n) { return n > 2; };

}  // namespace

TEST_F(find, TypingNarrowsTheResultsAndDeletingWidensThem)
{
    startAndWait();
    tapTree(0);
    openFind();
    EXPECT_TRUE(waitForResults(kNone)) << "an empty query has results";
    type("k");
    EXPECT_TRUE(waitForResults(kMany)) << "one letter did not list the notes holding it";
    type("iwi");
    EXPECT_TRUE(waitForResults(kTwo)) << "the results did not narrow to Kiwi.txt and Smoothie.txt";
    type("s");
    EXPECT_TRUE(waitForResults(kNone)) << "a query found nowhere still lists notes";
    keys("BackSpace");
    keys("BackSpace");
    keys("BackSpace");
    keys("BackSpace");
    EXPECT_TRUE(waitForResults(kMany)) << "deleting letters did not widen the results";
}

TEST_F(find, DownMovesTheSelectionWhileTheKeysStillReachTheQuery)
{
    startAndWait();
    tapTree(0);
    openFind();
    type("kiwi");
    ASSERT_TRUE(waitForResults(kTwo));
    keys("Down");
    keys("Down");
    EXPECT_TRUE(waitUntil([&] { return selectedRow(kResults, 28) == 1; })) << "Down did not reach the second result";
    // The edit kept the focus: a letter typed now changes the query.
    type("x");
    EXPECT_TRUE(waitForResults(kNone)) << "the key went to the results instead of the query";
    keys("BackSpace");
    ASSERT_TRUE(waitForResults(kTwo));
    keys("Down");
    keys("Down");
    ASSERT_TRUE(waitUntil([&] { return selectedRow(kResults, 28) == 1; }));
    keys("Return");
    ASSERT_TRUE(waitUntil([&] { return !dialogShown(); })) << "Enter did not close Find";
    EXPECT_TRUE(waitForShown(kRecipesRow, 1)) << "Recipes and Smoothie.txt are not shown";
    EXPECT_TRUE(opensAs("Smoothie.txt - Pagelark"));
}

TEST_F(find, EnterShowsTheFirstResultAndF3StepsOnWrappingAround)
{
    startAndWait();
    tapTree(0);
    openFind();
    type("kiwi");
    ASSERT_TRUE(waitForResults(kTwo));
    keys("Return");
    ASSERT_TRUE(waitUntil([&] { return !dialogShown(); })) << "Enter did not close Find";
    EXPECT_TRUE(waitForShown(kJournalRow, 2)) << "Journal and Kiwi.txt are not shown";
    keys("F3");
    EXPECT_TRUE(waitForShown(kRecipesRow, 1)) << "F3 did not step to Smoothie.txt";
    keys("F3");
    EXPECT_TRUE(waitForShown(kJournalRow, 2)) << "F3 did not wrap around to Kiwi.txt";
    keys("shift+F3");
    EXPECT_TRUE(waitForShown(kRecipesRow, 1)) << "Shift+F3 did not wrap back to Smoothie.txt";

    // Open again, the last query stands selected: typing replaces it.
    openFind();
    EXPECT_TRUE(waitForResults(kTwo)) << "the last query was not kept";
    type("smoothie");
    EXPECT_TRUE(waitUntil([&] { return results() == 1; })) << "the kept query was not selected";
    keys("Return");
    ASSERT_TRUE(waitUntil([&] { return !dialogShown(); }));
    EXPECT_TRUE(opensAs("Smoothie.txt - Pagelark"));
}

TEST_F(find, EscapeChangesNothing)
{
    startAndWait();
    tapTree(kRecipesRow);
    tapList(0);  // Pancakes.txt
    ASSERT_TRUE(waitForShown(kRecipesRow, 0));
    openFind();
    type("kiwi");
    ASSERT_TRUE(waitForResults(kTwo));
    keys("Down");
    keys("Escape");
    ASSERT_TRUE(waitUntil([&] { return !dialogShown(); })) << "Escape did not close Find";
    EXPECT_TRUE(waitForShown(kRecipesRow, 0));
    EXPECT_TRUE(opensAs("Pancakes.txt - Pagelark"));
}
