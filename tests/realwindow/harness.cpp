/*
 * Drives a GUI program on a private X server and judges it by window titles and by the pixels on
 * the screen. SetUp builds the test's folders and starts the server, whose display number then
 * goes into the environment of the programs started later, so nothing else here works before it.
 * Input goes out through xdotool, and what came of it is read back through window searches or
 * through grab, whose raw pixels bandsOf turns into the positions of text rows, highlights and
 * captions. Since the program reacts in its own time, the steps poll with waitUntil instead of
 * looking once. The processes in started_ are stopped or reaped by pid, and the server outlives
 * them.
 */
#include "tests/realwindow/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace realwindow {

namespace {

// The pause between two checks, not the whole interval: a condition that itself runs xdotool or a
// grab adds its own time.
constexpr std::chrono::milliseconds kPoll{20};

// A child in a process group of its own, its standard output discarded.
std::unique_ptr<ChildProcess> startInBackground(const std::function<int()>& body, const std::filesystem::path& folder = {})
{
    return std::make_unique<ChildProcess>(
        body, ChildOptions().discardingOutput().entering(folder).inOwnProcessGroup());
}

// Empty lines are dropped, so a program that printed nothing gives an empty vector. The callers
// rely on this when they take size() == 1 to mean that exactly one name came back.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            out.push_back(line);
    }
    return out;
}

// Pixels of a raw RGB grab, row by row.
struct Pixels {
    // Only a reference: the grabbed string must outlive the Pixels, so callers keep it in a local
    // variable and do not pass the result of grab directly.
    const std::string& rgb;
    int width;

    int red(int x, int y) const { return channel(x, y, 0); }
    int green(int x, int y) const { return channel(x, y, 1); }
    int blue(int x, int y) const { return channel(x, y, 2); }
    // An empty grab gives 0 rows, and a width of 0, as from a window whose geometry could not be
    // read, is caught before the division.
    int rows() const { return width == 0 ? 0 : static_cast<int>(rgb.size() / 3) / width; }

    int channel(int x, int y, int k) const
    {
        // Three bytes to a pixel: in a grab 160 wide, the green of x = 2, y = 1 is byte (160 + 2)
        // * 3 + 1 = 487. Without the cast to unsigned char, a value above 127 could come out
        // negative where char is signed, and bright pixels would pass as dark.
        return static_cast<unsigned char>(rgb[(static_cast<std::size_t>(y) * width + x) * 3 + k]);
    }
};

bool isDark(const Pixels& p, int x, int y)
{
    return p.red(x, y) < 100 && p.green(x, y) < 100 && p.blue(x, y) < 100;
}

// The item views' selection (#308cc6), told apart from the caption and
// soft-key blue (#1c4f9c) by its green.
bool isHighlight(const Pixels& p, int x, int y)
{
    // #308cc6 is 48, 140, 198 and passes. #1c4f9c is 28, 79, 156 and fails on green, and on blue
    // as well.
    return p.red(x, y) < 100 && p.green(x, y) > 110 && p.green(x, y) < 180 && p.blue(x, y) > 160;
}

bool isCaptionBlue(const Pixels& p, int x, int y)
{
    // Up to 11 steps off in each channel still count as the caption's colour.
    return std::abs(p.red(x, y) - 0x1c) < 12 && std::abs(p.green(x, y) - 0x4f) < 12 && std::abs(p.blue(x, y) - 0x9c) < 12;
}

// The centres of the bands of rows in which at least `share` of the pixels
// pass `test` (any one pixel when `share` is 0). A band of one or two rows
// is a line (a border, a separator), not text, and is left out.
std::vector<int> bandsOf(const Pixels& p, int top, double share, bool (*test)(const Pixels&, int, int))
{
    std::vector<int> centres;
    int start = -1;
    // A share of 0.3 in a grab 160 wide asks for 48 pixels. A share of 0 would ask for none and
    // make every row pass, hence the minimum of 1.
    const int needed = std::max(1, static_cast<int>(share * p.width));
    // Runs one step past the last row. That step counts no pixels, so it closes a band that
    // reaches the bottom edge, which would otherwise be lost.
    for (int y = 0; y <= p.rows(); ++y) {
        int count = 0;
        for (int x = 0; y < p.rows() && x < p.width && count < needed; ++x)
            count += test(p, x, y) ? 1 : 0;
        const bool inBand = count >= needed;
        if (inBand && start < 0)
            start = y;
        if (!inBand && start >= 0) {
            // Here y is the first row after the band. With start 10 and y 22 the band covers rows
            // 10 to 21 and its centre is 15; top, the grab's offset in the window, is added so
            // that the result can be clicked as it is. With top 4 that gives 19.
            if (y - start > 2)
                centres.push_back(top + (start + y - 1) / 2);
            start = -1;
        }
    }
    return centres;
}

}  // namespace

Ran runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    const ChildOutcome outcome = runInChild(programBody(argv, environmentWith(environment)),
                                            ChildOptions().capturingOutput());
    // The child's error output is passed on, so that a complaint from xdotool or import shows up
    // in the test's log.
    std::fputs(outcome.errors.c_str(), stderr);
    Ran ran;
    ran.out = outcome.out;
    // A program that did not end by itself, or was killed by a signal, has no exit code, so status
    // keeps its -1.
    if (outcome.ended && WIFEXITED(outcome.status))
        ran.status = WEXITSTATUS(outcome.status);
    return ran;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    const auto end = Clock::now() + deadline;
    for (;;) {
        // The condition is checked before the clock, so it runs at least once even with a deadline
        // of zero, and once more after the last sleep. The clock is not read while the condition
        // runs, so a slow condition can overrun the deadline.
        if (condition())
            return true;
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(kPoll);
    }
}

std::string readFile(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty string, the same as an empty file. Binary mode
    // keeps the line ends as they are on disk.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void RealWindowTest::SetUp()
{
    for (const char* sub : {"home", "runtime", "tmp"})
        std::filesystem::create_directory(root_ / sub);
    // The XDG base directory rules want the runtime folder open to its owner alone.
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    work_ = root_ / "demo";
    // The tests add and change notes, so they work on a copy and leave the source tree's demo/ as
    // it is.
    std::filesystem::copy(std::filesystem::path(PAGELARK_SOURCE_DIR) / "demo", work_,
                          std::filesystem::copy_options::recursive);
    notes_ = work_ / "notes";

    // Xvfb picks a free display and writes its number to the descriptor.
    int fds[2];
    // Both ends close on exec, so programs started later do not inherit them. The write end is the
    // exception, and only in Xvfb's own process.
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const std::function<int()> xvfb = programBody(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
        environmentWith({}));
    // Clears close-on-exec in the child just before Xvfb is executed, so that the descriptor
    // number on its command line is still open there.
    xvfb_ = startInBackground([&xvfb, keep = fds[1]] {
        fcntl(keep, F_SETFD, 0);
        return xvfb();
    });
    // The parent has to give up its write end: while it is open, the read below would see no end
    // of file if Xvfb died before writing, and the loop would wait out the whole deadline.
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    // Reads byte by byte up to the newline, so "99" and a newline become display ":99". End of
    // file, a read error or a timeout end the loop too, and an empty number then fails the test.
    // The timeout starts afresh for each byte.
    while (poll(&wait, 1, static_cast<int>(kDeadline.count())) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start (is it installed? tools/install-deps installs it)";
    display_ = ":" + number;
}

void RealWindowTest::TearDown()
{
    // Taken first, while the program and the X server are still there to be photographed.
    if (HasFailure())
        screenshot("failure");
    // The programs go before the server, so that they are not cut off from their display while
    // still running.
    for (const std::unique_ptr<ChildProcess>& child : started_)
        child->stop();
    // Null when SetUp failed before it could start the server; TearDown runs even then.
    if (xvfb_)
        xvfb_->stop();
    if (HasFailure() && std::getenv("PAGELARK_KEEP_REALWINDOW") != nullptr)
        folder_.keep();
}

std::vector<std::string> RealWindowTest::environment() const
{
    // The XDG folders are named outright besides HOME, because values inherited from the person
    // running the tests would otherwise take precedence over it. The fixed locale keeps the
    // results the same from one desktop to another.
    return {"DISPLAY=" + display_,
            "QT_QPA_PLATFORM=xcb",
            "HOME=" + (root_ / "home").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
            "TMPDIR=" + (root_ / "tmp").string(),
            "XDG_CONFIG_HOME=" + (root_ / "home" / ".config").string(),
            "LC_ALL=C.UTF-8"};
}

pid_t RealWindowTest::startOnDisplay(const std::vector<std::string>& argv)
{
    // The process stays in started_ until hasEnded reports its end or TearDown stops it. The pid
    // returned is the key for hasEnded and waitForExit.
    started_.push_back(startInBackground(programBody(argv, environmentWith(environment())), work_));
    return started_.back()->pid();
}

pid_t RealWindowTest::startPagelark()
{
    // Another build may stand in, to show that a test fails without a mend.
    const char* other = std::getenv("PAGELARK_REALWINDOW_BINARY");
    return startOnDisplay({other ? std::string(other) : std::string(PAGELARK_BINARY_DIR) + "/pagelark"});
}

bool RealWindowTest::hasEnded(pid_t pid, int* status)
{
    const auto child = std::find_if(started_.begin(), started_.end(),
                                    [pid](const std::unique_ptr<ChildProcess>& c) { return c->pid() == pid; });
    // A pid that is not in the list gives false. That includes a process whose end was already
    // reported, since it is erased below: the end of a process can be learnt only once.
    if (child == started_.end() || !(*child)->hasEnded())
        return false;
    // Copied out before the erase destroys the ChildProcess that holds it.
    const int raw = (*child)->status();
    started_.erase(child);
    // A process killed by a signal reports -1, which no exit code can equal.
    if (status != nullptr)
        *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
}

bool RealWindowTest::waitForExit(pid_t pid, std::chrono::milliseconds deadline, int* status)
{
    return waitUntil([&] { return hasEnded(pid, status); }, deadline);
}

Ran RealWindowTest::xdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv, {"DISPLAY=" + display_});
}

std::vector<std::string> RealWindowTest::visibleWindows()
{
    return lines(xdotool({"search", "--onlyvisible", "--class", "pagelark"}).out);
}

// The main window's title names the open note before the program's name
// ("Pancakes.txt - Pagelark"), so a window titled "Pagelark" is found by
// either form.
bool RealWindowTest::isTitled(const std::string& window, const std::string& title)
{
    const std::vector<std::string> name = lines(xdotool({"getwindowname", window}).out);
    // No name comes back when the window closed between the search and this question. That counts
    // as no match, not as an error.
    if (name.size() != 1)
        return false;
    const std::string suffix = " - " + title;
    // "Pancakes.txt - Pagelark" matches "Pagelark" by its ending " - Pagelark". The size is
    // compared first because size() - suffix.size() would wrap around for a shorter name.
    return name[0] == title
           || (name[0].size() > suffix.size() && name[0].compare(name[0].size() - suffix.size(), suffix.size(), suffix) == 0);
}

bool RealWindowTest::windowVisible(const std::string& title)
{
    for (const std::string& window : visibleWindows()) {
        if (isTitled(window, title))
            return true;
    }
    return false;
}

std::optional<std::string> RealWindowTest::waitForWindow(const std::string& title, std::chrono::milliseconds deadline)
{
    std::optional<std::string> found;
    // The result of the wait is not needed: found stays empty when the deadline passes.
    waitUntil(
        [&] {
            for (const std::string& window : visibleWindows()) {
                if (isTitled(window, title)) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        deadline);
    return found;
}

Geometry RealWindowTest::geometry(const std::string& window)
{
    Geometry g;
    // The output is one NAME=value pair to a line, and names not listed below are skipped. For a
    // window that is gone there are no such lines, and the geometry stays all zeros.
    for (const std::string& line : lines(xdotool({"getwindowgeometry", "--shell", window}).out)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (name == "X")
            g.x = value;
        else if (name == "Y")
            g.y = value;
        else if (name == "WIDTH")
            g.width = value;
        else if (name == "HEIGHT")
            g.height = value;
    }
    return g;
}

std::optional<std::string> RealWindowTest::waitForNewPopup(const std::vector<std::string>& before)
{
    std::optional<std::string> found;
    waitUntil([&] {
        for (const std::string& window : visibleWindows()) {
            // A pop-up bears the bare name "pagelark" in lower case, which sets it apart from the
            // main window's "Pagelark". The caller must take `before` ahead of the click that
            // opens the pop-up, or the new one would count as old.
            if (std::find(before.begin(), before.end(), window) == before.end() &&
                lines(xdotool({"getwindowname", window}).out) == std::vector<std::string>{"pagelark"}) {
                found = window;
                return true;
            }
        }
        return false;
    });
    return found;
}

void RealWindowTest::click(const std::string& window, int x, int y, int count)
{
    // With a count of 2 the clicks come 80 ms apart, which makes a double click.
    xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "--repeat",
             std::to_string(count), "--delay", "80", "1"});
}

void RealWindowTest::keys(const std::string& keySequence)
{
    xdotool({"key", "--clearmodifiers", keySequence});
}

void RealWindowTest::type(const std::string& text)
{
    // Like keys, this names no window: the text goes to whatever has the input focus at that
    // moment.
    xdotool({"type", "--delay", "20", text});
}

std::string RealWindowTest::mainWindow()
{
    // Searched anew on each call, which takes up to the deadline when there is no such window. The
    // result is then an empty string.
    const auto window = waitForWindow("Pagelark");
    return window.value_or("");
}

// The "all" layout of demo/Pagelark.ini on the 480 x 640 screen: the tree at
// the top left, the list at the top right, rows 22 and 20 pixels high.
void RealWindowTest::tapTree(int row)
{
    // The tree fills in steps after the first paint: a tap before its row is
    // drawn would land on nothing.
    EXPECT_TRUE(waitUntil([&] {
        // itemRows returns centres in window coordinates, so subtracting the tree's top, 4, and
        // dividing by the row height gives the row: a centre at 59 is (59 - 4) / 22 = 2.
        const std::vector<int> rows = itemRows(mainWindow(), 30, 4, 160, 254);
        return std::any_of(rows.begin(), rows.end(), [&](int top) { return (top - 4) / 22 == row; });
    })) << "the tree shows no row " << row;
    // 15 is the middle of row 0, that is 4 + 22 / 2; row 2 is tapped at 59.
    click(mainWindow(), 70, 15 + 22 * row);
    // The caret on the row tapped: the tap has been taken.
    EXPECT_TRUE(waitUntil([&] {
        const std::vector<int> caret = highlightedRows(mainWindow(), 30, 4, 160, 254);
        return caret.size() == 1 && (caret[0] - 4) / 22 == row;
    })) << "the tree's caret did not go to row " << row;
}

void RealWindowTest::tapList(int row, int count)
{
    // 14 is the middle of the first row, 4 + 20 / 2. Unlike tapTree this waits for nothing, before
    // or after, so the caller has to know that the list is already filled.
    click(mainWindow(), 260, 14 + 20 * row, count);
}

// The soft keys share the bar's width; a pop-up's items share its height.
void RealWindowTest::chooseFromMenu(int key, const std::vector<int>& items, const std::vector<int>& itemCounts)
{
    const std::string main = mainWindow();
    const Geometry screen = geometry(main);
    std::vector<std::string> before = visibleWindows();
    // Aims at the middle of the left or right half: on a screen 480 wide, key 0 is at 120 and key
    // 1 at 360. The bar is 52 pixels high, so 26 is its middle.
    click(main, screen.width / 4 + key * screen.width / 2, screen.height - 26);
    for (std::size_t level = 0; level < items.size(); ++level) {
        const auto popup = waitForNewPopup(before);
        ASSERT_TRUE(popup) << "no pop-up at level " << level;
        const Geometry g = geometry(*popup);
        // Takes all items, separators included, as equally high. In a pop-up 100 high with 4 items
        // each has 25 pixels, and item 2 is clicked at 25 * 2 + 12 = 62. itemCounts needs a
        // nonzero entry for each level.
        const int itemHeight = g.height / itemCounts[level];
        // Now holds the pop-up just found, so that the next level can only find the submenu this
        // click opens.
        before = visibleWindows();
        click(*popup, 30, itemHeight * items[level] + itemHeight / 2);
    }
}

void RealWindowTest::clickMessageBoxButton(const std::string& caption, int fromRight)
{
    const auto box = waitForWindow(caption);
    ASSERT_TRUE(box) << "no message box \"" << caption << "\"";
    // Wait until the box is laid out at its final size.
    Geometry g;
    waitUntil([&] {
        g = geometry(*box);
        return g.width > 100 && g.height > 50;
    });
    // Buttons of 80 pixels, 6 apart, right-aligned 11 pixels from the edge.
    click(*box, g.width - 51 - 86 * fromRight, g.height - 24);
}

pid_t RealWindowTest::startAndWait()
{
    const pid_t pid = startPagelark();
    // An EXPECT, since the pid must be returned even when no window came, and ASSERT works only in
    // functions returning void.
    EXPECT_TRUE(waitForWindow("Pagelark")) << "the main window did not appear";
    return pid;
}

std::string RealWindowTest::windowName(const std::string& window)
{
    // The whole title, where isTitled accepts an ending; an empty string when the window is gone.
    const std::vector<std::string> name = lines(xdotool({"getwindowname", window}).out);
    return name.size() == 1 ? name[0] : std::string();
}

std::optional<std::string> RealWindowTest::waitForNewWindow(const std::string& title,
                                                            const std::vector<std::string>& before)
{
    std::optional<std::string> found;
    waitUntil([&] {
        for (const std::string& window : visibleWindows()) {
            if (std::find(before.begin(), before.end(), window) == before.end() && isTitled(window, title)) {
                found = window;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::string RealWindowTest::softKeys()
{
    const Geometry g = geometry(mainWindow());
    return grab(mainWindow(), 0, g.height - 52, g.width, 52);
}

void RealWindowTest::openInEditorText(int treeRow, int listRow)
{
    // Each picture is taken before the action meant to change it; taken afterwards, it could
    // already show the new state and the wait would run out. For the same reason the folder at
    // treeRow must not be the one already shown, as the list would then not change.
    const std::string list = grab(mainWindow(), 206, 4, 260, 254);
    tapTree(treeRow);
    EXPECT_TRUE(waitForChange(mainWindow(), 206, 4, 260, 254, list)) << "the list did not show the folder";
    const std::string browserKeys = softKeys();
    tapList(listRow, 2);
    const Geometry g = geometry(mainWindow());
    ASSERT_TRUE(waitForChange(mainWindow(), 0, g.height - 52, g.width, 52, browserKeys)) << "the editor did not open";
    // Leaves out the bar, so that only a change in the editor's own area counts as the text view
    // opening.
    const std::string screenBefore = grab(mainWindow(), 0, 0, g.width, g.height - 52);
    click(mainWindow(), g.width / 4, g.height - 26);  // "Smart"
    ASSERT_TRUE(waitForChange(mainWindow(), 0, 0, g.width, g.height - 52, screenBefore))
        << "the text view did not open";
    click(mainWindow(), 200, 200);
}

void RealWindowTest::chooseFromMenuRows(int key, const std::vector<int>& rows)
{
    const std::string main = mainWindow();
    const Geometry screen = geometry(main);
    std::vector<std::string> before = visibleWindows();
    click(main, screen.width / 4 + key * screen.width / 2, screen.height - 26);
    for (std::size_t level = 0; level < rows.size(); ++level) {
        const auto popup = waitForNewPopup(before);
        ASSERT_TRUE(popup) << "no pop-up at level " << level;
        // A pop-up is mapped before it is painted: its rows count once two
        // grabs agree.
        std::vector<int> items;
        ASSERT_TRUE(waitUntil([&] {
            const Geometry g = geometry(*popup);
            std::vector<int> now = itemRows(*popup, 0, 0, g.width, g.height);
            // Settled means that two successive grabs agree and the wanted row is among them. Two
            // empty grabs agree too, but fail the size check, which also keeps the index below
            // within range.
            const bool settled = now == items && static_cast<int>(now.size()) > rows[level];
            items = std::move(now);
            return settled;
        })) << "pop-up at level " << level << " shows " << items.size() << " rows";
        before = visibleWindows();
        click(*popup, 30, items[static_cast<std::size_t>(rows[level])]);
    }
}

std::vector<int> RealWindowTest::textRows(const std::string& window, int x, int y, int width, int height)
{
    const std::string rgb = grab(window, x, y, width, height);
    return bandsOf(Pixels{rgb, width}, y, 0, isDark);
}

std::vector<int> RealWindowTest::highlightedRows(const std::string& window, int x, int y, int width, int height)
{
    const std::string rgb = grab(window, x, y, width, height);
    // Asks for 30 percent of the width, so that a few pixels of a similar blue do not pass for a
    // selected row.
    return bandsOf(Pixels{rgb, width}, y, 0.3, isHighlight);
}

std::vector<int> RealWindowTest::itemRows(const std::string& window, int x, int y, int width, int height)
{
    // Text and highlight come from two separate grabs, so a screen that is still changing can
    // differ between them. Sorting puts the rows back in order from top to bottom.
    std::vector<int> rows = textRows(window, x, y, width, height);
    const std::vector<int> lit = highlightedRows(window, x, y, width, height);
    rows.insert(rows.end(), lit.begin(), lit.end());
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool RealWindowTest::dialogShown()
{
    const std::string main = mainWindow();
    const Geometry g = geometry(main);
    // The soft-key bar is cut off because it has the caption's blue and would look like a dialog
    // that is always open.
    const std::string rgb = grab(main, 0, 0, g.width, g.height - 52);
    // The blue must fill 60 percent of the width, 288 of 480 pixels, in more than two successive
    // rows.
    return !bandsOf(Pixels{rgb, g.width}, 0, 0.6, isCaptionBlue).empty();
}

std::function<int()> RealWindowTest::anotherProgram(const std::string& script)
{
    // Static, so the number goes on rising through all tests in this process, and no run meets the
    // script or runtime folder of an earlier one.
    static int runs = 0;
    const std::string run = std::to_string(++runs);
    const std::filesystem::path other = root_ / "other";
    const std::filesystem::path runtime = other / ("runtime" + run);
    // Creates `other` on the way, which serves as the driver's home and, in driveAnotherProgram,
    // as its current folder.
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::filesystem::path file = other / ("script" + run + ".drive");
    // The unnamed stream is closed at the end of this statement, so the script is complete on disk
    // before the driver can read it.
    std::ofstream(file, std::ios::binary) << script;
    return programBody({std::string(PAGELARK_BINARY_DIR) + "/pagelark-drive", file.string()},
                       environmentWith({"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb", "HOME=" + other.string(),
                                        "XDG_RUNTIME_DIR=" + runtime.string(),
                                        "XDG_CONFIG_HOME=" + (other / ".config").string(),
                                        "TMPDIR=" + (root_ / "tmp").string(), "LC_ALL=C.UTF-8"}));
}

std::string RealWindowTest::driveAnotherProgram(const std::string& script)
{
    // Must come before the child is run, since it creates the folder the child enters.
    const std::function<int()> body = anotherProgram(script);
    const ChildOutcome outcome = runInChild(body, ChildOptions().capturingOutput().entering(root_ / "other"));
    EXPECT_TRUE(outcome.exitedWith(0)) << "the driver " << outcome.describe() << ": " << outcome.errors;
    return outcome.out;
}

void RealWindowTest::screenshot(const std::string& name)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info->name();
    std::replace(test.begin(), test.end(), '/', '-');  // a parameterised case's name
    // Goes to the system's temporary folder and not to root_, so the picture does not depend on
    // the test's own folder being kept.
    const std::string file =
        (std::filesystem::temp_directory_path() / ("pagelark-realwindow-" + test + "-" + name + ".png")).string();
    runProgram({"import", "-window", "root", file}, {"DISPLAY=" + display_});
    std::fprintf(stderr, "screenshot: %s\n", file.c_str());
}

std::string RealWindowTest::grab(const std::string& window, int x, int y, int width, int height)
{
    const Geometry g = geometry(window);
    // Cropped from the root window, so the offsets are the window's position plus x and y: for a
    // window at 10, 20 the list at 206, 4 becomes "260x254+216+24". Being a picture of the screen,
    // it also shows whatever lies over the window.
    const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(g.x + x) +
                             "+" + std::to_string(g.y + y);
    return runProgram({"import", "-window", "root", "-crop", crop, "-depth", "8", "rgb:-"}, {"DISPLAY=" + display_})
        .out;
}

bool RealWindowTest::waitForChange(const std::string& window, int x, int y, int width, int height,
                                   const std::string& before)
{
    // `before` must come from a grab of the same rectangle, since the raw bytes are compared as a
    // whole.
    return waitUntil([&] { return grab(window, x, y, width, height) != before; });
}

}  // namespace realwindow
