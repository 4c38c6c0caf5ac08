// The whole program started in-process: the main window, its soft-key bar,
// the accelerators, the About box, the start mode and the settings files.

#include <gtest/gtest.h>

#include <QWidget>

#include <cstdlib>
#include <functional>

#include "app/main_window.h"
#include "app/modes.h"
#include "editor/mode_editor.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/window_object.h"
#include "resources/resource_ids.h"
#include "tests/support/program_run.h"

using namespace platform::testing;

namespace {

// Null before the window is made and after it is destroyed; the exit tests use the latter as proof
// of a complete end.
HWND mainWindow()
{
    return FindWindowW(u"PAGELARK", u"Pagelark");
}

// A menu to open on the bar and the items it must list. An empty popup means the key's own menu;
// otherwise popup names the submenu inside it.
struct SoftKeyCase {
    std::u16string key;
    std::u16string popup;
    std::vector<std::u16string> items;
};

}  // namespace

// Both rectangles are copied inside the step, because the windows are gone once run() returns. On
// a screen 640 high the main window gets 588 and the bar the 52 below it, with neither gap nor
// overlap.
TEST(StartUp, MainWindowIsShorterThanTheScreenByTheBar)
{
    ProgramRun program(testSettings());
    RECT window{};
    RECT bar{};
    program.run({[&] {
        GetWindowRect(mainWindow(), &window);
        GetWindowRect(currentMenuBar(), &bar);
    }});
    EXPECT_EQ(bar.bottom - bar.top, 52);
    EXPECT_EQ(window.bottom - window.top, screenHeight() - 52);
    EXPECT_EQ(window.right - window.left, screenWidth());
    EXPECT_EQ(bar.top, window.bottom);
}

// The menus are read while the program runs and compared afterwards, case by case, so one wrong
// menu doesn't hide the others.
TEST(StartUp, BrowserBarShowsFileAndMenuWithTheirItems)
{
    const std::vector<SoftKeyCase> cases = {
        {u"File", u"", {u"New folder", u"New file", u"Open file"}},
        {u"Menu", u"", {u"Find", u"Edit", u"Option", u"About", u"Exit"}},
        {u"Menu", u"Find", {u"Find", u"Find next", u"Find prev"}},
        {u"Menu", u"Edit", {u"Copy", u"Cut", u"Paste", u"Delete", u"Rename"}},
    };
    ProgramRun program(testSettings());
    std::vector<std::u16string> keys;
    std::vector<std::vector<std::u16string>> items;
    program.run({[&] {
        keys = softKeyTexts(currentMenuBar());
        for (const SoftKeyCase& c : cases)
            items.push_back(softKeyItems(currentMenuBar(), c.key, c.popup));
    }});
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"File", u"Menu"}));
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(items[i], cases[i].items) << "case " << i;
}

// Each case starts the program anew, in a process of its own.
class ExitPath : public testing::TestWithParam<int> {};

// The first step uses one way out, and the second must never be reached. One step run, the result
// 0 and no main window left together show that the program ended at once and in order.
TEST_P(ExitPath, EndsTheProgramWithZero)
{
    // The parameter is an index into this list, so its order must stay the same as that of the
    // names in exitPathName().
    const std::vector<std::function<void()>> exits = {
        [] {
            SetFocus(mainWindow());
            pressKey('Q', true);
        },
        [] { chooseSoftKey(currentMenuBar(), u"Menu", u"Exit"); },
        [] { platform::screenWidget()->close(); },
        [] {
            // The focus decides which window receives the key. The keys must work from a child
            // control just as from the main window, so each of these controls is tried.
            SetFocus(browserMode.tree.window);
            pressKey('Q', true);
        },
        [] {
            SetFocus(browserMode.list.window);
            pressKey('Q', true);
        },
        [] {
            SetFocus(editorMode.editWindow);
            pressKey('Q', true);
        },
    };
    ProgramRun program(testSettings());
    const int result = program.run({exits[GetParam()], [] { ADD_FAILURE() << "the program kept running"; }});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(program.stepsRun(), 1u);
    EXPECT_EQ(mainWindow(), nullptr);
}

// Ctrl+Q with the focus in the main window, the tree, the list and the edit
// control; the menu's "Exit"; the desktop window's close button.
std::string exitPathName(const testing::TestParamInfo<int>& info)
{
    // These become part of the test names, where GoogleTest accepts letters, digits and
    // underscores, hence the words run together.
    const char* names[] = {"ControlQ", "MenuExit", "CloseButton", "ControlQInTheTree", "ControlQInTheList",
                           "ControlQInTheEditControl"};
    return names[info.param];
}

// The values must cover the indices of both lists: a new way out needs an entry in each and a
// further number here.
INSTANTIATE_TEST_SUITE_P(StartUp, ExitPath, testing::Values(0, 1, 2, 3, 4, 5), exitPathName);

// Builds two steps for each of four places of the focus, one to press the keys and one to read and
// close the box, and a last one to see that no box is left: nine steps in all.
TEST(StartUp, ControlAOpensTheAboutBoxWhicheverPaneHasTheFocus)
{
    ProgramRun program(testSettings());
    std::vector<std::u16string> captions;
    std::vector<std::function<void()>> steps;
    // Pointers to the handles, not the handles themselves: this loop runs before the program
    // starts, when the windows aren't made yet. Null stands for the main window, and the cast
    // gives the list a single type.
    for (HWND* pane : {&browserMode.viewer.window, &browserMode.tree.window, &browserMode.list.window,
                       static_cast<HWND*>(nullptr)}) {
        // pane is captured by value, because the loop variable has moved on by the time the step
        // runs.
        steps.push_back([pane] {
            SetFocus(pane ? *pane : mainWindow());
            pressKey('A', true);
        });
        steps.push_back([&captions] {
            std::u16string caption(64, 0);
            if (HWND dialog = openDialog())
                caption.resize(GetWindowTextW(dialog, caption.data(), 64));
            else
                caption = u"none";
            captions.push_back(caption);
            pressDialogOk();
        });
    }
    steps.push_back([] { EXPECT_EQ(openDialog(), nullptr); });
    program.run(steps);
    EXPECT_EQ(captions, std::vector<std::u16string>(4, u"PagelarkTest 정보"));
}

// Runs the dialog procedure without the rest of the program, so the test has to supply the
// instance and find the template itself.
TEST(AboutBox, CaptionOkEndsWithIdOkAndClosingEndsWithWmClose)
{
    // Static because appInstance still points to it after the test has returned.
    static HINSTANCE__ instance{&programResources};
    appInstance = &instance;
    const auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(
        LoadResource(&instance, FindResourceW(&instance, MAKEINTRESOURCEW(IDD_ABOUT), RT_DIALOG)));
    ASSERT_NE(dialogTemplate, nullptr);
    const std::vector<std::pair<bool (*)(), INT_PTR>> endings = {{pressDialogOk, IDOK}, {closeDialog, WM_CLOSE}};
    for (const auto& [end, expected] : endings) {
        // DialogBoxIndirectParamW doesn't return until the dialog ends. The closing action is
        // therefore queued beforehand and runs in the dialog's own message loop.
        post([end] { end(); });
        EXPECT_EQ(DialogBoxIndirectParamW(&instance, dialogTemplate, nullptr, aboutDialogProc, 0), expected);
    }
}

// The soft-key bars alive: top-level windows of the shell's bar class.
std::vector<HWND> liveSoftKeyBars()
{
    std::vector<HWND> bars;
    for (HWND window : topLevelWindows()) {
        // Asks IsWindow first, so that the class name is read from a live window and a destroyed
        // bar isn't counted.
        if (IsWindow(window) && className(window) == u"menu_worker")
            bars.push_back(window);
    }
    return bars;
}

// Both modes' windows must exist from the start although just one mode is shown. The seven handles
// are the two mode windows and the controls inside them.
TEST(StartUp, OneSoftKeyBarIsAliveAndBothModesExist)
{
    ProgramRun program(testSettings());
    std::size_t bars = 0;
    std::vector<bool> exist;
    program.run({[&] {
        bars = liveSoftKeyBars().size();
        for (HWND window : {browserMode.window, browserMode.tree.window, browserMode.list.window,
                            browserMode.viewer.window, editorMode.window, editorMode.editWindow,
                            editorMode.viewer.window})
            exist.push_back(IsWindow(window) != FALSE);
    }});
    EXPECT_EQ(bars, 1u);
    EXPECT_EQ(exist, std::vector<bool>(7, true));
}

// Twenty trips into the editor and back leave one bar alive, the current
// mode's; the bars of the modes left are destroyed, not hidden.
TEST(StartUp, SwitchingModesKeepsOneBarAlive)
{
    // Each trip adds three steps and two records, one in the editor and one back in the browser,
    // so twenty trips give 40 records.
    ProgramRun program(testSettings());
    program.writeFile("notes/n.txt", "text");
    std::vector<std::size_t> alive;
    std::vector<std::vector<std::u16string>> keys;
    std::vector<std::function<void()>> steps;
    const auto record = [&] {
        alive.push_back(liveSoftKeyBars().size());
        keys.push_back(softKeyTexts(currentMenuBar()));
    };
    for (int trip = 0; trip < 20; ++trip) {
        steps.push_back([&] { openNoteInEditor((program.folder() / "notes" / "n.txt").u16string().c_str()); });
        steps.push_back([&] {
            record();
            // The editor's bar is recorded before leaving. The browser's is recorded in the
            // following step, after the switch has been carried out.
            returnToBrowser();
        });
        steps.push_back(record);
    }
    program.run(steps);
    // Stops here if steps were lost, as the even and odd positions below would then no longer
    // match the modes.
    ASSERT_EQ(alive.size(), 40u);
    EXPECT_EQ(alive, std::vector<std::size_t>(40, 1u));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Even records were taken in the editor and odd ones in the browser.
        const std::vector<std::u16string> expected =
            i % 2 == 0 ? std::vector<std::u16string>{u"Smart", u"Menu"} : std::vector<std::u16string>{u"File", u"Menu"};
        EXPECT_EQ(keys[i], expected) << "after step " << i;
    }
}

// The procedure that was in place before the counting one. It is kept outside the test because a
// window procedure is a plain function and can't capture anything.
WNDPROC browserProcedure = nullptr;
int browserSizes = 0;

// Counts WM_SIZE and hands all messages on unchanged, so the browser still lays itself out as
// usual.
LRESULT countingBrowserProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SIZE)
        ++browserSizes;
    return CallWindowProcW(browserProcedure, window, message, wParam, lParam);
}

// A screen resize passes through several windows. If more than one of them sized the browser, it
// would lay itself out repeatedly, and the counts would rise above 1.
TEST(StartUp, OneScreenResizeSendsTheBrowserOneSize)
{
    ProgramRun program(testSettings());
    std::vector<int> sizes;
    program.run({
        [] {
            // SetWindowLongW returns the procedure it replaces. It has to be stored, since the
            // counting one forwards to it.
            browserProcedure = reinterpret_cast<WNDPROC>(SetWindowLongW(
                browserMode.window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(countingBrowserProc)));
        },
        [&] {
            // Set to zero right before the resize, so that earlier sizes don't count. The number
            // is read in the next step, when the resize has been handled.
            browserSizes = 0;
            setScreenSize(600, 700);
        },
        [&] {
            sizes.push_back(browserSizes);
            browserSizes = 0;
            setScreenSize(400, 500);
        },
        [&] {
            sizes.push_back(browserSizes);
            // Gives the window its own procedure back before the program ends.
            SetWindowLongW(browserMode.window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(browserProcedure));
        },
    });
    EXPECT_EQ(sizes, (std::vector<int>{1, 1}));
}

// The browser's "About" (32875) opens the same About box as Ctrl+A's 40002,
// with a bar of its own and no keys; the browser's bar comes back after it.
TEST(StartUp, TheBrowsersAboutOpensTheAboutBoxAsControlADoes)
{
    ProgramRun program(testSettings());
    std::vector<std::u16string> captions;
    std::vector<std::u16string> keysWhileOpen;
    std::vector<std::u16string> keysAfter;
    // Serves both openings. It must close the box, or the second command would arrive while the
    // first box is still open.
    const auto recordAndClose = [&] {
        HWND dialog = openDialog();
        captions.push_back(dialog ? dialog->text : u"none");
        keysWhileOpen = softKeyTexts(currentMenuBar());
        pressDialogOk();
    };
    program.run({
        [] { PostMessageW(mainWindow(), WM_COMMAND, IDM_BROWSER_ABOUT, 0); },
        recordAndClose,
        [] { PostMessageW(mainWindow(), WM_COMMAND, IDM_ABOUT_KEY, 0); },
        recordAndClose,
        [&] {
            // Read with both boxes closed: the browser's bar must be the current one again.
            keysAfter = softKeyTexts(currentMenuBar());
            EXPECT_EQ(openDialog(), nullptr);
        },
    });
    EXPECT_EQ(captions, (std::vector<std::u16string>{u"PagelarkTest 정보", u"PagelarkTest 정보"}));
    EXPECT_TRUE(keysWhileOpen.empty()) << "the About box puts up a bar of its own, with no keys";
    EXPECT_EQ(keysAfter, (std::vector<std::u16string>{u"File", u"Menu"}));
}

// The mode's paths: the root folder text and the relative path, joined as
// they are, with nothing added between them.
TEST(Modes, SetFolderJoinsTheRootAndTheRelativePathAsTheyAre)
{
    // The root in the test settings is "notes". With "\a\" the result is "notes\a\", but with "a\"
    // it is "notesa\", so the caller has to supply the backslash in front.
    ProgramRun program(testSettings());
    std::u16string withBackslash;
    std::u16string without;
    program.run({[&] {
        editorMode.setFolder(u"\\a\\");
        withBackslash = editorMode.folderPath;
        editorMode.setFolder(u"a\\");
        without = editorMode.folderPath;
    }});
    EXPECT_EQ(withBackslash, u"notes\\a\\");
    EXPECT_EQ(without, u"notesa\\");
}

// A line to put in place of the init.mode line, and which mode must then be shown. An empty line
// leaves the key out of the settings.
struct StartModeCase {
    std::string name;
    std::string initModeLine;
    bool editorShown;
};

void PrintTo(const StartModeCase& c, std::ostream* out)
{
    *out << c.name;
}

class StartMode : public testing::TestWithParam<StartModeCase> {};

std::string startModeName(const testing::TestParamInfo<StartModeCase>& info)
{
    return info.param.name;
}

TEST_P(StartMode, ShowsTheNamedModeWithItsBar)
{
    const StartModeCase& c = GetParam();
    std::string settings = testSettings();
    // 19 is the length of "init.mode = browser". If testSettings() lost this text, replace would
    // throw instead of testing the wrong settings.
    settings.replace(settings.find("init.mode = browser"), 19, c.initModeLine);
    ProgramRun program(settings);
    bool editorVisible = false;
    bool browserVisible = false;
    std::vector<std::u16string> keys;
    Mode* mode = nullptr;
    program.run({[&] {
        // The window's own WS_VISIBLE bit is read because both mode windows exist all the time and
        // differ only in being shown.
        editorVisible = (GetWindowLongW(editorMode.window, GWL_STYLE) & WS_VISIBLE) != 0;
        browserVisible = (GetWindowLongW(browserMode.window, GWL_STYLE) & WS_VISIBLE) != 0;
        keys = softKeyTexts(currentMenuBar());
        mode = currentMode;
    }});
    EXPECT_EQ(editorVisible, c.editorShown);
    EXPECT_EQ(browserVisible, !c.editorShown);
    // The cast gives the two branches a common pointer type.
    EXPECT_EQ(mode, c.editorShown ? static_cast<Mode*>(&editorMode) : &browserMode);
    const std::vector<std::u16string> expectedKeys =
        c.editorShown ? std::vector<std::u16string>{u"Smart", u"Menu"} : std::vector<std::u16string>{u"File", u"Menu"};
    EXPECT_EQ(keys, expectedKeys);
}

// A value that names neither mode, or none at all, starts the browser.
INSTANTIATE_TEST_SUITE_P(StartUp, StartMode,
                         testing::Values(StartModeCase{"Editor", "init.mode = editor", true},
                                         StartModeCase{"Browser", "init.mode = browser", false},
                                         StartModeCase{"CapitalB", "init.mode = Browser", false},
                                         StartModeCase{"Absent", "", false}),
                         startModeName);

// No steps are needed, as the files are opened during the start. The fallback path must be missing
// from the list.
TEST(StartUp, SecondSettingsFileIsNotOpenedWhenTheFirstLoads)
{
    ProgramRun program(testSettings());
    program.run({});
    EXPECT_EQ(openedPaths(), (std::vector<std::u16string>{u"Pagelark.ini"}));
}

// A settings file that is there but rejected is no first start: nothing is
// written and the record stays empty.
TEST(StartUp, WithOnlyARejectedSettingsFileEveryLookUpIsEmpty)
{
    // The value of 2000 characters makes the line too long for the parser, so the whole file is
    // rejected although it is there.
    ProgramRun program("[Init]\ninit.mode = " + std::string(2000, 'b') + "\n");
    program.writeFile("notes/must-stay.txt", "x");
    // These starting values differ from the expected null and 0, so the checks can't pass unless
    // the step has really asked the record.
    LPCWSTR mode = u"unset";
    int ratio = -1;
    Mode* shown = nullptr;
    program.run({[&] {
        mode = settingsRecord.getString(u"Init:init.mode");
        ratio = settingsRecord.getInt(u"BrowserSize:browser.verRatio");
        shown = currentMode;
    }});
    // The look-up goes on after the rejected file to the last path. No user's file exists in this
    // test, and none appears among the opened ones.
    EXPECT_EQ(openedPaths(), (std::vector<std::u16string>{u"Pagelark.ini", u"\\PagelarkTest\\Pagelark.txt"}));
    EXPECT_EQ(mode, nullptr);
    EXPECT_EQ(ratio, 0);
    EXPECT_EQ(settingsRecord.verRatio, 0);
    // With no start mode to be found, the browser is shown, as for an unknown value.
    EXPECT_EQ(shown, &browserMode);
    EXPECT_TRUE(std::filesystem::exists(program.folder() / "notes" / "must-stay.txt"));
    // Even the folder must be missing: making it would already be part of a first start.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "pagelark"));
}
