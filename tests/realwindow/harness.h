#pragma once
// The real-window tests' harness: an X server of the test's own (Xvfb on a
// free display), the real `pagelark` binary started in a copy of demo/ with
// a HOME, XDG_RUNTIME_DIR and TMPDIR of its own, and real X input through
// xdotool. Every wait has a deadline; nothing sleeps for a fixed long time.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace realwindow {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kDeadline{10000};

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Runs a program to its end with the given extra environment; its standard
// output, and its exit status (-1 when it could not run or was killed).
struct Ran {
    int status = -1;
    std::string out;
};
Ran runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

// Polls `condition` every 20 ms until it holds or the deadline passes.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = kDeadline);

class RealWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts an extra process on the test's display (a window manager).
    pid_t startOnDisplay(const std::vector<std::string>& argv);
    // Starts Pagelark in the work folder; one more start is a second instance.
    pid_t startPagelark();
    // True once the process has ended (it is then reaped); its exit status.
    bool hasEnded(pid_t pid, int* status = nullptr);
    bool waitForExit(pid_t pid, std::chrono::milliseconds deadline = kDeadline, int* status = nullptr);

    // xdotool on the test's display.
    Ran xdotool(const std::vector<std::string>& arguments);
    // The visible window whose title is exactly `title`, waited for.
    std::optional<std::string> waitForWindow(const std::string& title, std::chrono::milliseconds deadline = kDeadline);
    bool windowVisible(const std::string& title);
    bool isTitled(const std::string& window, const std::string& title);
    std::vector<std::string> visibleWindows();
    Geometry geometry(const std::string& window);
    // A soft-key pop-up (or its submenu) that was not open before, waited for.
    std::optional<std::string> waitForNewPopup(const std::vector<std::string>& before);

    // Input, in coordinates relative to a window.
    void click(const std::string& window, int x, int y, int count = 1);
    void keys(const std::string& keySequence);
    void type(const std::string& text);

    // The program's own steps, each by real input.
    std::string mainWindow();
    void tapTree(int row);  // rows of the "all" layout's tree, from ROOT = 0
    void tapList(int row, int count = 1);
    // Chooses from the soft-key bar: the key (0 left, 1 right), then items by
    // their index in each pop-up (separators counted by the caller).
    void chooseFromMenu(int key, const std::vector<int>& items, const std::vector<int>& itemCounts);
    // A message box by caption, and a click on one of its buttons counted
    // from the right (0 is the rightmost).
    void clickMessageBoxButton(const std::string& caption, int fromRight);

    // Started, and its main window up.
    pid_t startAndWait();
    // The title the desktop shows for a window ("*Pancakes.txt - Pagelark").
    std::string windowName(const std::string& window);
    // A visible window titled `title` that is not one of `before`.
    std::optional<std::string> waitForNewWindow(const std::string& title, const std::vector<std::string>& before);
    // The soft-key bar's pixels: they change when the other mode's bar is up.
    std::string softKeys();
    // Opens the note at `listRow` of the folder at `treeRow` in the editor by
    // a double tap, turns to its text with "Smart" and taps into the text.
    void openInEditorText(int treeRow, int listRow);
    // Like chooseFromMenu, with items counted as a person reads them: the
    // rows of text in each pop-up, separators left out.
    void chooseFromMenuRows(int key, const std::vector<int>& rows);

    // The centres of the bands of pixel rows in a rectangle of a window that
    // hold dark (text) pixels, or the selection's highlight.
    std::vector<int> textRows(const std::string& window, int x, int y, int width, int height);
    std::vector<int> highlightedRows(const std::string& window, int x, int y, int width, int height);
    // Both: the rows of a list or pop-up, the selected one included.
    std::vector<int> itemRows(const std::string& window, int x, int y, int width, int height);
    // A dialog inside the main window shows its caption bar above the soft keys.
    bool dialogShown();

    // The driver as another program on the test's display, with a home and
    // a folder of its own, run to its end: its output.
    std::string driveAnotherProgram(const std::string& script);

    void screenshot(const std::string& name);
    // The screen's pixels in a rectangle of a window, as raw RGB bytes.
    std::string grab(const std::string& window, int x, int y, int width, int height);
    // Waits until a rectangle's pixels differ from `before`.
    bool waitForChange(const std::string& window, int x, int y, int width, int height, const std::string& before);

    TempFolder folder_{"pagelark-realwindow"};
    std::filesystem::path root_ = folder_.path();  // the test's own folder
    std::filesystem::path work_;  // a copy of demo/, the program's current folder
    std::filesystem::path notes_;
    std::string display_;

private:
    std::vector<std::string> environment() const;
    // The driver's command line and environment for a script; each run has a
    // runtime folder of its own.
    std::function<int()> anotherProgram(const std::string& script);
    std::unique_ptr<ChildProcess> xvfb_;
    std::vector<std::unique_ptr<ChildProcess>> started_;
};

std::string readFile(const std::filesystem::path& path);

}  // namespace realwindow
