// The tree filled in steps: the window answers the stylus, the keys and
// Exit while the folders below the root are still being read, and once the
// fill is done the tree is the whole tree. The folders are read ahead on
// threads of the fill's own, which go with the window.

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/modes.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"
#include "tests/browser/browser_fixture.h"
#include "tests/support/process_threads.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;
using namespace platform::testing;
using Lines = std::vector<std::string>;

namespace {

// Forty folders f00 to f39 of sixty folders each and three notes: more
// entries than the fill reads in two steps.
constexpr int kTopFolders = 40;
constexpr int kInnerFolders = 60;
constexpr int kTreeItems = 1 + kTopFolders + kTopFolders * kInnerFolders;

std::string twoDigits(int number)
{
    return (number < 10 ? "0" : "") + std::to_string(number);
}

void writeTree(const ProgramRun& program)
{
    for (int top = 0; top < kTopFolders; ++top) {
        const std::string folder = "notes/f" + twoDigits(top);
        for (int inner = 0; inner < kInnerFolders; ++inner)
            makeFolder(program, folder + "/s" + twoDigits(inner));
        for (const char* note : {"a.txt", "b.txt", "c.pk"})
            program.writeFile(folder + "/" + note, folder);
    }
}

// More folders than the reader may read ahead of the loop: 120 folders of
// 100 folders each, two notes in each of the 120, and a chain of folders 30
// deep with a note at its end, which comes last.
constexpr int kWideTopFolders = 120;
constexpr int kWideInnerFolders = 100;
constexpr int kChainDepth = 30;

std::string threeDigits(int number)
{
    return (number < 100 ? "0" : "") + twoDigits(number);
}

void writeWideTree(const ProgramRun& program)
{
    for (int top = 0; top < kWideTopFolders; ++top) {
        const std::string folder = "notes/t" + threeDigits(top);
        for (int inner = 0; inner < kWideInnerFolders; ++inner)
            makeFolder(program, folder + "/s" + twoDigits(inner));
        for (const char* note : {"a.txt", "b.pk"})
            program.writeFile(folder + "/" + note, folder);
    }
    std::string chain = "notes/zz";
    for (int level = 1; level < kChainDepth; ++level)
        chain += "/c" + twoDigits(level);
    program.writeFile(chain + "/end.txt", "the end");
}

// Whether one of `threads` ends within a few seconds.
bool oneOfThemEnds(const std::set<std::string>& threads)
{
    for (int attempt = 0; attempt < 5000; ++attempt) {
        if (!std::ranges::includes(threadsNow(), threads))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

LRESULT treeItemCount()
{
    return SendMessageW(browserMode.tree.window, TVM_GETCOUNT, 0, 0);
}

bool filling()
{
    return browserMode.tree.window != nullptr && browserMode.tree.filling();
}

// Runs `act` inside the loop between two steps of the fill, once `ready`
// holds; then waits for `answered` to hold and calls `check` at that
// moment, while the fill goes on or once it is done.
void duringTheFill(std::function<bool()> ready, std::function<void()> act, std::function<bool()> answered,
                   std::function<void()> check);

void whenAnswered(std::function<bool()> answered, std::function<void()> check)
{
    QTimer::singleShot(0, [answered, check] {
        if (filling() && !answered())
            whenAnswered(answered, check);
        else
            check();
    });
}

void duringTheFill(std::function<bool()> ready, std::function<void()> act, std::function<bool()> answered,
                   std::function<void()> check)
{
    QTimer::singleShot(0, [ready, act, answered, check] {
        if (!filling() || !ready()) {
            duringTheFill(ready, act, answered, check);
            return;
        }
        act();
        whenAnswered(answered, check);
    });
}

bool lastFolderIsListed()
{
    return treeItem(u"ROOT/f39") != nullptr;
}

// Notes whether any widget was painted while the tree held "ROOT" alone.
class PaintBeforeFill : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && filling() && treeItemCount() == 1)
            seen = true;
        return QObject::eventFilter(object, event);
    }

    bool seen = false;
};

}  // namespace

TEST(Fill, TheWindowIsPaintedBeforeTheTreeIsFilledAndTheTreeGrowsInSteps)
{
    ProgramRun program(browserSettings("all"));
    writeTree(program);
    PaintBeforeFill paints;
    qApp->installEventFilter(&paints);
    std::vector<LRESULT> counts;
    std::function<void()> count = [&] {
        if (!filling())
            return;
        counts.push_back(treeItemCount());
        QTimer::singleShot(0, count);
    };
    QTimer::singleShot(0, count);
    LRESULT filled = 0;
    program.run({[&] { filled = treeItemCount(); }});
    qApp->removeEventFilter(&paints);
    ASSERT_GE(counts.size(), 3u);
    EXPECT_EQ(counts.front(), 1);  // "ROOT" alone, before the first step
    for (std::size_t i = 1; i < counts.size(); ++i)
        EXPECT_LE(counts[i - 1], counts[i]);
    // Between two steps the tree held some of its items.
    EXPECT_TRUE(std::any_of(counts.begin(), counts.end(), [](LRESULT c) { return c > 1 && c < kTreeItems; }));
    EXPECT_EQ(filled, kTreeItems);
    EXPECT_TRUE(paints.seen);
}

// The tap selects a folder the fill has not read yet: the list shows its
// notes, and the fill goes on below it without moving the selection.
TEST(Fill, ATapDuringTheFillActsOnWhatIsThere)
{
    ProgramRun program(browserSettings("all"));
    writeTree(program);
    const Lines notes{"a.txt", "b.txt", "c.pk"};
    bool tapped = false;
    bool answeredWhileFilling = false;
    LRESULT innerAtOnce = -1;
    duringTheFill(
        lastFolderIsListed, [&] { tapped = tapItem(browserMode.tree.window, {u"ROOT", u"f39"}, false); },
        [&] { return listNames() == notes; },
        [&] {
            answeredWhileFilling = filling() && listNames() == notes;
            innerAtOnce = SendMessageW(browserMode.tree.window, TVM_GETNEXTITEM, TVGN_CHILD,
                                       reinterpret_cast<LPARAM>(treeItem(u"ROOT/f39")));
        });
    std::u16string selected;
    Lines listed;
    LRESULT filled = 0;
    bool innerFolderListed = false;
    program.run({[&] {
        selected = selectedTreeLabel();
        listed = listNames();
        filled = treeItemCount();
        innerFolderListed = treeItem(u"ROOT/f39/s59") != nullptr;
    }});
    EXPECT_TRUE(tapped);
    EXPECT_TRUE(answeredWhileFilling);
    EXPECT_EQ(innerAtOnce, 0);
    EXPECT_EQ(selected, u"f39");
    EXPECT_EQ(listed, notes);
    EXPECT_EQ(filled, kTreeItems);
    EXPECT_TRUE(innerFolderListed);
}

TEST(Fill, AKeyDuringTheFillMovesTheCaret)
{
    ProgramRun program(browserSettings("all"));
    writeTree(program);
    bool answeredWhileFilling = false;
    duringTheFill(
        lastFolderIsListed,
        [] {
            browserMode.tree.focus();
            pressKey(VK_DOWN);
        },
        [] { return selectedTreeLabel() == u"f00"; },
        [&] { answeredWhileFilling = filling() && selectedTreeLabel() == u"f00"; });
    std::u16string selected;
    Lines listed;
    program.run({[&] {
        selected = selectedTreeLabel();
        listed = listNames();
    }});
    EXPECT_TRUE(answeredWhileFilling);
    EXPECT_EQ(selected, u"f00");
    EXPECT_EQ(listed, (Lines{"a.txt", "b.txt", "c.pk"}));
}

// Exit ends the program between two steps; nothing is left for the loop.
TEST(Fill, ExitDuringTheFillEndsTheProgram)
{
    ProgramRun program(browserSettings("all"));
    writeTree(program);
    LRESULT itemsAtExit = 0;
    duringTheFill(
        lastFolderIsListed,
        [&] {
            itemsAtExit = treeItemCount();
            SendMessageW(mainWindow(), WM_COMMAND, IDM_EXIT, 0);
        },
        [] { return true; }, [] {});
    EXPECT_EQ(program.run({}), 0);
    EXPECT_EQ(program.stepsRun(), 0u);
    EXPECT_GT(itemsAtExit, 1);
    EXPECT_LT(itemsAtExit, kTreeItems);
    EXPECT_EQ(FindWindowW(u"PAGELARK", u"Pagelark"), nullptr);
    EXPECT_TRUE(queueIsEmpty());
}

// The reader meets its bound again and again while the loop inserts; the
// tree ends as the whole fill in one go on the loop's thread makes it.
TEST(Fill, ATreeLargerThanTheReadAheadFillsAsTheFillAtOnceDoes)
{
    ProgramRun program(browserSettings("treePreview"));
    writeWideTree(program);
    Lines inSteps;
    Lines atOnce;
    program.run({[&] {
        inSteps = treeLines();
        browserMode.tree.reload();
        browserMode.tree.selectItem(browserMode.tree.topItem());
        atOnce = treeLines();
    }});
    const std::size_t folders = 1 + kWideTopFolders * (1 + kWideInnerFolders) + kChainDepth;
    EXPECT_EQ(inSteps.size(), folders + 2 * kWideTopFolders + 1);
    EXPECT_EQ(inSteps, atOnce);
    ASSERT_FALSE(inSteps.empty());
    EXPECT_EQ(inSteps.back(), std::string(2 * kChainDepth + 2, ' ') + "note \"end.txt\"");
}

// Exit while the readers wait for the loop to take what they have read:
// their threads end with the window, and nothing of the fill is left.
TEST(Fill, ClosingTheWindowDuringTheFillEndsTheReader)
{
    ProgramRun program(browserSettings("all"));
    writeWideTree(program);
    bool aThreadEnded = false;
    duringTheFill([] { return treeItemCount() > 1; },
                  [&] {
                      const std::set<std::string> threads = threadsNow();
                      SendMessageW(mainWindow(), WM_COMMAND, IDM_EXIT, 0);
                      aThreadEnded = oneOfThemEnds(threads);
                  },
                  [] { return true; }, [] {});
    EXPECT_EQ(program.run({}), 0);
    EXPECT_TRUE(aThreadEnded);
    EXPECT_FALSE(browserMode.tree.filling());
}

// Folders go and move on disk after the reader has listed them and before
// the loop has inserted what it read: the tree follows the disk.
TEST(Fill, FoldersChangedAfterTheReaderListedThemFollowTheDisk)
{
    ProgramRun program(browserSettings("all"));
    writeTree(program);
    const fs::path notes = program.folder() / "notes";
    duringTheFill(
        lastFolderIsListed,
        [&] {
            // Time for the reader to list the whole tree, which is within its bound.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            fs::remove_all(notes / "f39");
            fs::remove_all(notes / "f38/s59");
            fs::rename(notes / "f37", notes / "g37");
        },
        [] { return true; }, [] {});
    LRESULT filled = 0;
    std::vector<HTREEITEM> gone;
    std::vector<HTREEITEM> moved;
    program.run({[&] {
        deliverChanges();
        runUntilIdle();
        filled = treeItemCount();
        gone = {treeItem(u"ROOT/f39"), treeItem(u"ROOT/f38/s59"), treeItem(u"ROOT/f37")};
        moved = {treeItem(u"ROOT/g37"), treeItem(u"ROOT/g37/s59"), treeItem(u"ROOT/f38/s58")};
    }});
    EXPECT_EQ(filled, kTreeItems - (1 + kInnerFolders) - 1);
    EXPECT_EQ(gone, (std::vector<HTREEITEM>{nullptr, nullptr, nullptr}));
    EXPECT_EQ(std::count(moved.begin(), moved.end(), nullptr), 0);
}
