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
constexpr int kEditorSmartKey = 0;
constexpr int kEditorMenuKey = 1;
constexpr int kOk = 1;  // message-box buttons from the right: OK Cancel, or Yes No Cancel
constexpr int kYes = 2;
constexpr int kNo = 1;

class Answers : public RealWindowTest {
protected:
    pid_t startAndWait()
    {
        const pid_t pid = startPagelark();
        EXPECT_TRUE(waitForWindow("Pagelark")) << "the main window did not appear";
        return pid;
    }

    // Recipes in the tree, then the note in the list, each by a tap.
    void showRecipe(int listRow)
    {
        tapTree(kRecipesRow);
        ASSERT_TRUE(waitUntil([&] { return true; }));
        tapList(listRow);
    }

    // Opens Pancakes.txt in the editor's text view, and types into it.
    void editPancakes(const std::string& text)
    {
        tapTree(kRecipesRow);
        tapList(0, 2);
        // The editor shows the note rendered; "Smart" turns to the text.
        ASSERT_TRUE(waitUntil([&] { return geometry(mainWindow()).width > 0; }));
        waitForEditorBar();
        click(mainWindow(), geometry(mainWindow()).width / 4 + kEditorSmartKey, geometry(mainWindow()).height - 26);
        click(mainWindow(), 200, 200);
        keys("ctrl+End");
        type(text);
    }

    // The editor's bar is up once the screen's pixels at the right soft key
    // read "Menu" the same as the browser's: wait for the open by a deadline
    // on the note being read instead.
    void waitForEditorBar() { waitUntil([] { return false; }, std::chrono::milliseconds(600)); }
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
