// The ten layouts: the layout a setting names, the split positions and the
// three pane rectangles on a browser window of a given size, and whether
// the tree lists notes.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "browser/mode_browser.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"
#include "settings/settings.h"

// Found by argument-dependent lookup, as RECT lives in the global namespace.
static bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// GoogleTest prints both sides of a failed EXPECT_EQ through this operator; without it a RECT
// would show up as raw bytes.
static std::ostream& operator<<(std::ostream& out, const RECT& r)
{
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

constexpr LPCWSTR kHostClass = u"LayoutTestHost";

// Rows of kCases fill these fields by position, so reordering or inserting a field means changing
// each row. A rectangle written as {} expects all zeros, meaning the layout gives that pane no
// area.
struct LayoutCase {
    std::string name;
    std::string settings;  // the [BrowserMode] and [BrowserSize] sections
    int width = 0;
    int height = 0;
    BrowserLayout layout = LayoutNone;
    // Taken from the width and verRatio: 40 percent of 240 is 96. splitY pairs the height with
    // horRatio in the same way.
    std::int32_t splitX = 0;
    std::int32_t splitY = 0;
    RECT tree;
    RECT list;
    RECT preview;
    // True in the rows whose layout has a tree but no separate list pane.
    bool showFiles = false;
};

// The [BrowserSize] header comes last, so every key in lines falls into that section; each key
// needs its own newline.
std::string sizes(const std::string& layout, const std::string& lines)
{
    return "[BrowserMode]\nbrowser.mode = " + layout + "\n[BrowserSize]\n" + lines;
}

// Must stay defined above kCases, which copies it during dynamic initialization; that runs in
// order of definition within a source file.
const std::string kAllBorders2 =
    "browser.verRatio = 40\nbrowser.horRatio = 50\n"
    "browser.tree.border.top = 2\nbrowser.tree.border.left = 2\n"
    "browser.tree.border.right = 2\nbrowser.tree.border.bottom = 2\n"
    "browser.filelist.border.top = 2\nbrowser.filelist.border.left = 2\n"
    "browser.filelist.border.right = 2\nbrowser.filelist.border.bottom = 2\n"
    "browser.preview.border.top = 2\nbrowser.preview.border.left = 2\n"
    "browser.preview.border.right = 2\nbrowser.preview.border.bottom = 2\n";

// Four different widths, so a swapped edge shows: a 240 by 268 window gives left 2, top 1, right
// 240 - 3 = 237 and bottom 268 - 4 = 264.
const std::string kListBorders1234 =
    "browser.filelist.border.top = 1\nbrowser.filelist.border.left = 2\n"
    "browser.filelist.border.right = 3\nbrowser.filelist.border.bottom = 4\n";

// Borders shrink a pane from its split or window edge: with splitX 96 and borders of 2, the tree
// ends at 94 and the list starts at 98. Omitted borders count as 0. Layout names must match in
// case, yet an unmatched name still yields both splits. Fractions are dropped: 33 percent of 241
// is 79.53, giving 79. Nothing is clamped, so horRatio 0 with a bottom border of 4 puts the tree's
// bottom at -4. A preview border of -5 widens the pane past the window, while a tree border of -1
// is expected as 65535, its unsigned 16-bit value.
const std::vector<LayoutCase> kCases = {
    {"all", sizes("all", kAllBorders2), 240, 268, LayoutAll, 96, 134, {2, 2, 94, 132}, {98, 2, 238, 132},
     {2, 136, 238, 266}, false},
    {"TreeOnly", sizes("TreeOnly", "browser.tree.border.top = 1\nbrowser.tree.border.left = 2\n"
                                   "browser.tree.border.right = 3\nbrowser.tree.border.bottom = 4\n"),
     240, 268, LayoutTreeOnly, 0, 0, {2, 1, 237, 264}, {}, {}, true},
    {"one letter's case", sizes("TreeFile", kAllBorders2), 240, 268, LayoutNone, 96, 134, {}, {}, {}, false},
    {"unknown name", sizes("everything", kAllBorders2), 240, 268, LayoutNone, 96, 134, {}, {}, {}, false},
    {"fileOnlyNormal", sizes("fileOnlyNormal", kListBorders1234), 240, 268, LayoutFileOnlyNormal, 0, 0, {},
     {2, 1, 237, 264}, {}, false},
    {"fileOnlyDaily", sizes("fileOnlyDaily", kListBorders1234), 240, 268, LayoutFileOnlyDaily, 0, 0, {},
     {2, 1, 237, 264}, {}, false},
    {"horRatio 0", sizes("treePreview", "browser.horRatio = 0\nbrowser.tree.border.bottom = 4\n"
                                        "browser.preview.border.top = 3\n"),
     240, 268, LayoutTreePreview, 0, 0, {0, 0, 240, -4}, {}, {0, 3, 240, 268}, true},
    {"preview border -5", sizes("all", "browser.verRatio = 40\nbrowser.horRatio = 50\n"
                                       "browser.preview.border.top = -5\nbrowser.preview.border.left = -5\n"
                                       "browser.preview.border.right = -5\nbrowser.preview.border.bottom = -5\n"),
     240, 268, LayoutAll, 96, 134, {0, 0, 96, 134}, {96, 0, 240, 134}, {-5, 129, 245, 273}, false},
    {"tree border -1", sizes("TreeOnly", "browser.tree.border.left = -1\n"), 240, 268, LayoutTreeOnly, 0, 0,
     {65535, 0, 240, 268}, {}, {}, true},
    {"W 241, verRatio 33", sizes("all", "browser.verRatio = 33\nbrowser.horRatio = 50\n"), 241, 268, LayoutAll, 79,
     134, {0, 0, 79, 134}, {79, 0, 241, 134}, {0, 134, 241, 268}, false},
};

class Layouts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        // Saved before the switch so that TearDown can return to it. The relative folder "notes"
        // in the settings then resolves inside the temporary folder.
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path().toStdString());
        instance_.resources = &programResources;
        WNDCLASSW host;
        host.lpfnWndProc = DefWindowProcW;
        host.lpszClassName = kHostClass;
        RegisterClassW(&host);
        registerChildWindowClass(&instance_, u"ModeBrowser");
        registerChildWindowClass(&instance_, u"MemoViewer");
    }

    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // folder by the time QTemporaryDir removes it.
    void TearDown() override { std::filesystem::current_path(previousFolder_); }

    std::unique_ptr<Settings> settingsFrom(const std::string& text) const
    {
        const std::string path = folder_.filePath("layout.ini").toStdString();
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // load reads it. Opening truncates the file, which keeps one case's keys out of the next.
        std::ofstream(path) << "[Directory]\ndirectory.defaultfile = notes\n" << text;
        auto settings = std::make_unique<Settings>();
        // EXPECT rather than ASSERT, because the ASSERT macros need a function returning void.
        EXPECT_TRUE(settings->load(Utf8ToUtf16(path).c_str()));
        return settings;
    }

    // WS_POPUP asks for no caption or frame, so the given size is also the area the browser can
    // fill.
    HWND hostOfSize(int width, int height)
    {
        return CreateWindowExW(0, kHostClass, nullptr, WS_POPUP, 0, 0, width, height, nullptr, nullptr, &instance_,
                               nullptr);
    }

    QTemporaryDir folder_;
    std::filesystem::path previousFolder_;
    HINSTANCE__ instance_;
};

}  // namespace

TEST_F(Layouts, SettingNamesTheLayoutAndTheBordersPlaceThePanes)
{
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Declared before the browser, which receives only a raw pointer, so the settings are
        // destroyed after it.
        const std::unique_ptr<Settings> settings = settingsFrom(c.settings);
        HWND host = hostOfSize(c.width, c.height);
        ModeBrowser browser;
        browser.create(&instance_, host, settings.get());
        EXPECT_EQ(browser.layout, c.layout);
        EXPECT_EQ(browser.splitX, c.splitX);
        EXPECT_EQ(browser.splitY, c.splitY);
        EXPECT_EQ(browser.treeRect, c.tree);
        EXPECT_EQ(browser.listRect, c.list);
        EXPECT_EQ(browser.previewRect, c.preview);
        EXPECT_EQ(browser.tree.showFiles, c.showFiles);
        // Destroying the host and draining the messages inside the loop body lets both finish
        // while this case's browser and settings still exist.
        DestroyWindow(host);
        platform::testing::runUntilIdle();
    }
}

// The rectangles are computed anew from the window's size whenever it
// changes, and the panes are moved to them.
TEST_F(Layouts, ResizingMovesThePanesToTheNewRectangles)
{
    const std::unique_ptr<Settings> settings = settingsFrom(sizes("all", kAllBorders2));
    // Starts at another size on purpose: here the splits would be 192 and 294, so the rectangles
    // expected below can't be left over from creation.
    HWND host = hostOfSize(480, 588);
    ModeBrowser browser;
    browser.create(&instance_, host, settings.get());
    SetWindowPos(browser.window, HWND_TOP, 0, 0, 240, 268, 0);
    platform::testing::runUntilIdle();
    EXPECT_EQ(browser.treeRect, (RECT{2, 2, 94, 132}));
    // Checks where the pane windows really are, since treeRect could be right without any window
    // having moved.
    EXPECT_EQ(platform::testing::placement(browser.tree.window), (RECT{2, 2, 94, 132}));
    EXPECT_EQ(platform::testing::placement(browser.list.window), (RECT{98, 2, 238, 132}));
    EXPECT_EQ(platform::testing::placement(browser.viewer.window), (RECT{2, 136, 238, 266}));
    DestroyWindow(host);
    platform::testing::runUntilIdle();
}
