// In a real window, in the browser: a note cut or copied and pasted through
// the soft-key menu lands on disk where the taps say, and the desktop's
// clipboard holds it for other programs; Option changes the layout at once
// and only its line of the settings file; Open file edits a note outside
// the notes folder.

#include "tests/realwindow/harness.h"

#include <fstream>
#include <sstream>

using namespace realwindow;

namespace {

constexpr int kJournalRow = 1;
constexpr int kRecipesRow = 2;
constexpr int kFileKey = 0;
constexpr int kMenuKey = 1;
// Rows of the browser's pop-ups, as they read.
constexpr int kOpenFileRow = 2;
constexpr int kEditRow = 1;
constexpr int kOptionRow = 2;
constexpr int kCopyRow = 0;
constexpr int kCutRow = 1;
constexpr int kPasteRow = 2;

class BrowserWindow : public RealWindowTest {
protected:
    std::filesystem::path recipe(const std::string& name) const { return notes_ / "Recipes" / name; }

    // Pancakes.txt chosen by taps, then Menu › Edit › Copy or Cut.
    void takePancakes(int row)
    {
        tapTree(kRecipesRow);
        tapList(0);
        chooseFromMenuRows(kMenuKey, {kEditRow, row});
    }
};

using browser = BrowserWindow;  // ctest names these realwindow.browser.*

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

}  // namespace

TEST_F(browser, CutAndPasteMoveTheNoteToTheTappedFolder)
{
    const std::string bytes = readFile(recipe("Pancakes.txt"));
    startAndWait();
    takePancakes(kCutRow);
    // Another program sees a file list to move, as a file manager's cut.
    EXPECT_TRUE(waitUntil([&] {
        return driveAnotherProgram("print clipboard\n").find("clipboard files cut \"" +
                                                             recipe("Pancakes.txt").string() + "\"") !=
               std::string::npos;
    })) << driveAnotherProgram("print clipboard\n");
    tapTree(kJournalRow);
    chooseFromMenuRows(kMenuKey, {kEditRow, kPasteRow});
    EXPECT_TRUE(waitUntil([&] { return readFile(notes_ / "Journal" / "Pancakes.txt") == bytes; }))
        << "the note did not arrive in Journal";
    EXPECT_FALSE(std::filesystem::exists(recipe("Pancakes.txt"))) << "the cut note stayed where it was";
}

TEST_F(browser, CopyAndPasteInTheSameFolderNumberTheCopy)
{
    const std::string bytes = readFile(recipe("Pancakes.txt"));
    startAndWait();
    takePancakes(kCopyRow);
    chooseFromMenuRows(kMenuKey, {kEditRow, kPasteRow});
    EXPECT_TRUE(waitUntil([&] { return readFile(recipe("Pancakes (1).txt")) == bytes; }))
        << "no copy beside the note";
    EXPECT_EQ(readFile(recipe("Pancakes.txt")), bytes);
}

TEST_F(browser, OptionChangesTheLayoutAtOnceAndOnlyItsLine)
{
    const std::filesystem::path settings = work_ / "Pagelark.ini";
    const std::vector<std::string> before = linesOf(readFile(settings));
    startAndWait();
    const Geometry g = geometry(mainWindow());
    const std::string list = grab(mainWindow(), 206, 4, 260, 254);
    chooseFromMenuRows(kMenuKey, {kOptionRow});
    ASSERT_TRUE(waitUntil([&] { return dialogShown(); })) << "Option did not open";
    click(mainWindow(), 300, 54);  // the layout's field, right of "Layout"
    keys("ctrl+a");
    type("TreeOnly");
    click(mainWindow(), g.width - 22, 13);  // the caption's OK
    ASSERT_TRUE(waitUntil([&] { return !dialogShown(); })) << "OK did not close Option";
    // The tree alone fills the screen: where the list was, the tree is.
    EXPECT_TRUE(waitForChange(mainWindow(), 206, 4, 260, 254, list)) << "the layout did not change";
    std::vector<std::string> after;
    ASSERT_TRUE(waitUntil([&] {
        after = linesOf(readFile(settings));
        return after != before;
    })) << "the settings file was not written";
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i].rfind("browser.mode", 0) == 0)
            EXPECT_EQ(after[i], "browser.mode = TreeOnly");
        else
            EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
    }
}

TEST_F(browser, OpenFileEditsANoteOutsideTheNotesFolder)
{
    const std::filesystem::path outside = root_ / "outside" / "Letter.txt";
    std::filesystem::create_directory(outside.parent_path());
    std::ofstream(outside, std::ios::binary) << "Dear Min-jun\n";
    startAndWait();
    chooseFromMenuRows(kFileKey, {kOpenFileRow});
    const std::optional<std::string> dialog = waitForWindow("Open file");
    ASSERT_TRUE(dialog) << "no file dialog";
    // Keys go to the dialog once it has the input focus.
    ASSERT_TRUE(waitUntil([&] {
        const std::string focus = xdotool({"getwindowfocus"}).out;
        return focus.substr(0, focus.find('\n')) == *dialog;
    }))
        << "the file dialog did not take the focus";
    EXPECT_LE(geometry(*dialog).width, geometry(mainWindow()).width) << "the file dialog runs past the screen";
    type(outside.string());  // the file name's field has the focus
    keys("Return");
    ASSERT_TRUE(waitUntil([&] { return windowName(mainWindow()) == "Letter.txt - Pagelark"; }))
        << "the chosen file did not open: " << windowName(mainWindow());
    const Geometry g = geometry(mainWindow());
    const std::string rendered = grab(mainWindow(), 0, 0, g.width, g.height - 52);
    click(mainWindow(), g.width / 4, g.height - 26);  // "Smart"
    ASSERT_TRUE(waitForChange(mainWindow(), 0, 0, g.width, g.height - 52, rendered)) << "the text did not open";
    click(mainWindow(), 200, 200);
    keys("ctrl+End");
    type("Thanks");
    keys("ctrl+s");
    EXPECT_TRUE(waitUntil([&] { return readFile(outside) == "Dear Min-jun\nThanks"; })) << readFile(outside);
}
