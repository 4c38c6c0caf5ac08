// In a real window: answers given by a click act at once, keys reach the
// main window's accelerators from any pane, and a second start brings back
// a minimised window. Each test starts the real binary under an X server of
// its own and checks the files on disk.

#include "tests/realwindow/harness.h"

#include <filesystem>

using namespace realwindow;

namespace {

// demo/'s tree in the "all" layout: ROOT, Journal, Recipes, 여행.
constexpr int kRecipesRow = 2;
constexpr int kBrowserMenuKey = 1;
constexpr int kEditorMenuKey = 1;
constexpr int kEditorMenuItems = 5;  // File, Edit, Find, a separator, Exit
constexpr int kOk = 1;  // message-box buttons from the right: OK Cancel, or Yes No Cancel
constexpr int kYes = 2;
constexpr int kNo = 1;

class Answers : public RealWindowTest {
protected:
    // Recipes in the tree, then the note in the list, each by a tap.
    void showRecipe(int listRow)
    {
        tapTree(kRecipesRow);
        tapList(listRow);
    }

    // Opens Pancakes.txt in the editor, turns to its text and types at its end.
    void editPancakes(const std::string& text)
    {
        openInEditorText(kRecipesRow, 0);
        keys("ctrl+End");
        type(text);
    }
};

}  // namespace

TEST_F(Answers, DeleteAnsweredByAClickActsAtOnceOnTheItemAsked)
{
    startAndWait();
    showRecipe(0);  // Pancakes.txt
    chooseFromMenu(kBrowserMenuKey, {1, 3}, {5, 5});  // Menu › Edit › Delete
    clickMessageBoxButton("확인", kOk);
    // No more input: the note asked about goes, at once; the other stays.
    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(notes_ / "Recipes" / "Pancakes.txt"); }))
        << "Pancakes.txt was not deleted without further input";
    // Input after the answer changes nothing.
    tapList(0);
    click(mainWindow(), 200, 400);
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(std::filesystem::exists(notes_ / "Recipes" / "김치찌개.txt"));
}

TEST_F(Answers, TheUnsavedQuestionAnsweredYesByAClickSavesAtOnce)
{
    startAndWait();
    editPancakes("Yes typed");
    chooseFromMenu(kEditorMenuKey, {0, 1}, {kEditorMenuItems, 3});  // Menu › File › Close
    clickMessageBoxButton("Warning", kYes);
    EXPECT_TRUE(waitUntil([&] {
        return readFile(notes_ / "Recipes" / "Pancakes.txt").find("Yes typed") != std::string::npos;
    })) << "the note was not saved without further input";
}

TEST_F(Answers, TheUnsavedQuestionAnsweredNoByAClickQuitsAtOnceWithoutSaving)
{
    const pid_t pid = startAndWait();
    const std::string before = readFile(notes_ / "Recipes" / "Pancakes.txt");
    editPancakes("No typed");
    keys("ctrl+q");  // from the edit control
    clickMessageBoxButton("Warning", kNo);
    int status = -1;
    EXPECT_TRUE(waitForExit(pid, kDeadline, &status)) << "the program did not quit without further input";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(notes_ / "Recipes" / "Pancakes.txt"), before);
}

TEST_F(Answers, ControlQQuitsFromTheTree)
{
    const pid_t pid = startAndWait();
    tapTree(kRecipesRow);
    keys("ctrl+q");
    int status = -1;
    EXPECT_TRUE(waitForExit(pid, kDeadline, &status));
    EXPECT_EQ(status, 0);
}

TEST_F(Answers, ControlQQuitsFromTheEditControl)
{
    const pid_t pid = startAndWait();
    editPancakes("");
    keys("ctrl+q");  // nothing typed: nothing to ask
    int status = -1;
    EXPECT_TRUE(waitForExit(pid, kDeadline, &status));
    EXPECT_EQ(status, 0);
}
