// The whole program started in-process: the main window, its soft-key bar,
// the accelerators, the About box, the start mode and the settings files.

#include <gtest/gtest.h>

#include <QWidget>

#include <cstdlib>

#include "app/main_window.h"
#include "app/modes.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/window_object.h"
#include "resources/resource_ids.h"
#include "tests/support/program_run.h"

using namespace platform::testing;

namespace {

HWND mainWindow()
{
    return FindWindowW(u"PAGELARK", u"Pagelark");
}

struct SoftKeyCase {
    std::u16string key;
    std::u16string popup;
    std::vector<std::u16string> items;
};

}  // namespace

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

TEST_P(ExitPath, EndsTheProgramWithZero)
{
    const std::vector<std::function<void()>> exits = {
        [] {
            SetFocus(mainWindow());
            pressKey('Q', true);
        },
        [] { chooseSoftKey(currentMenuBar(), u"Menu", u"Exit"); },
        [] { platform::screenWidget()->close(); },
    };
    ProgramRun program(testSettings());
    const int result = program.run({exits[GetParam()], [] { ADD_FAILURE() << "the program kept running"; }});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(program.stepsRun(), 1u);
    EXPECT_EQ(mainWindow(), nullptr);
}

// Ctrl+Q, the menu's "Exit", the desktop window's close button.
std::string exitPathName(const testing::TestParamInfo<int>& info)
{
    const char* names[] = {"ControlQ", "MenuExit", "CloseButton"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(StartUp, ExitPath, testing::Values(0, 1, 2), exitPathName);

TEST(StartUp, ControlAOpensTheAboutBoxOnlyWhileTheMainWindowHasTheFocus)
{
    ProgramRun program(testSettings());
    HWND dialogWithChildFocused = nullptr;
    HWND dialogWithMainFocused = nullptr;
    std::u16string caption(64, 0);
    program.run({
        [] {
            SetFocus(browserMode.viewer.window);
            pressKey('A', true);
        },
        [&] {
            dialogWithChildFocused = openDialog();
            SetFocus(mainWindow());
            pressKey('A', true);
        },
        [&] {
            dialogWithMainFocused = openDialog();
            if (dialogWithMainFocused)
                caption.resize(GetWindowTextW(dialogWithMainFocused, caption.data(), 64));
            pressDialogOk();
        },
        [] { EXPECT_EQ(openDialog(), nullptr); },
    });
    EXPECT_EQ(dialogWithChildFocused, nullptr);
    ASSERT_NE(dialogWithMainFocused, nullptr);
    EXPECT_EQ(caption, u"PagelarkTest 정보");
}

TEST(AboutBox, CaptionOkEndsWithIdOkAndClosingEndsWithWmClose)
{
    static HINSTANCE__ instance{&programResources};
    appInstance = &instance;
    const auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(
        LoadResource(&instance, FindResourceW(&instance, MAKEINTRESOURCEW(IDD_ABOUT), RT_DIALOG)));
    ASSERT_NE(dialogTemplate, nullptr);
    const std::vector<std::pair<bool (*)(), INT_PTR>> endings = {{pressDialogOk, IDOK}, {closeDialog, WM_CLOSE}};
    for (const auto& [end, expected] : endings) {
        post([end] { end(); });
        EXPECT_EQ(DialogBoxIndirectParamW(&instance, dialogTemplate, nullptr, aboutDialogProc, 0), expected);
    }
}

TEST(StartUp, FourSoftKeyBarsAreCreatedAndBothModesExist)
{
    ProgramRun program(testSettings());
    int created = 0;
    std::vector<bool> exist;
    program.run({[&] {
        created = menuBarsCreated();
        for (HWND window : {browserMode.window, browserMode.tree.window, browserMode.list.window,
                            browserMode.viewer.window, editorMode.window, editorMode.editWindow,
                            editorMode.viewer.window})
            exist.push_back(IsWindow(window) != FALSE);
    }});
    EXPECT_EQ(created, 4);
    EXPECT_EQ(exist, std::vector<bool>(7, true));
}

// A command the mode takes never reaches the main window's own handling:
// the browser's "About" (32875) opens nothing, Ctrl+A's 40002 the About box.
TEST(StartUp, CommandsTheModeTakesNeverReachTheMainWindow)
{
    ProgramRun program(testSettings());
    HWND afterMenuAbout = nullptr;
    HWND afterKeyAbout = nullptr;
    std::vector<std::u16string> keysWhileOpen;
    std::vector<std::u16string> keysAfter;
    program.run({
        [] { PostMessageW(mainWindow(), WM_COMMAND, IDM_BROWSER_ABOUT, 0); },
        [&] {
            afterMenuAbout = openDialog();
            PostMessageW(mainWindow(), WM_COMMAND, IDM_ABOUT_KEY, 0);
        },
        [&] {
            afterKeyAbout = openDialog();
            keysWhileOpen = softKeyTexts(currentMenuBar());
            pressDialogOk();
        },
        [&] { keysAfter = softKeyTexts(currentMenuBar()); },
    });
    EXPECT_EQ(afterMenuAbout, nullptr);
    EXPECT_NE(afterKeyAbout, nullptr);
    EXPECT_TRUE(keysWhileOpen.empty()) << "the About box puts up a bar of its own, with no keys";
    EXPECT_EQ(keysAfter, (std::vector<std::u16string>{u"File", u"Menu"}));
}

// The mode's paths: the root folder text and the relative path, joined as
// they are, with nothing added between them.
TEST(Modes, SetFolderJoinsTheRootAndTheRelativePathAsTheyAre)
{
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

struct StartModeCase {
    std::string name;
    std::string initModeLine;
    bool editorShown;
};

class StartMode : public testing::TestWithParam<StartModeCase> {};

std::string startModeName(const testing::TestParamInfo<StartModeCase>& info)
{
    return info.param.name;
}

TEST_P(StartMode, ShowsTheNamedModeWithItsBar)
{
    const StartModeCase& c = GetParam();
    std::string settings = testSettings();
    settings.replace(settings.find("init.mode = browser"), 19, c.initModeLine);
    ProgramRun program(settings);
    bool editorVisible = false;
    bool browserVisible = false;
    std::vector<std::u16string> keys;
    Mode* mode = nullptr;
    program.run({[&] {
        editorVisible = (GetWindowLongW(editorMode.window, GWL_STYLE) & WS_VISIBLE) != 0;
        browserVisible = (GetWindowLongW(browserMode.window, GWL_STYLE) & WS_VISIBLE) != 0;
        keys = softKeyTexts(currentMenuBar());
        mode = currentMode;
    }});
    EXPECT_EQ(editorVisible, c.editorShown);
    EXPECT_EQ(browserVisible, !c.editorShown);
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
    ProgramRun program("[Init]\ninit.mode = " + std::string(2000, 'b') + "\n");
    program.writeFile("notes/must-stay.txt", "x");
    LPCWSTR mode = u"unset";
    int ratio = -1;
    Mode* shown = nullptr;
    program.run({[&] {
        mode = settingsRecord.getString(u"Init:init.mode");
        ratio = settingsRecord.getInt(u"BrowserSize:browser.verRatio");
        shown = currentMode;
    }});
    EXPECT_EQ(openedPaths(), (std::vector<std::u16string>{u"Pagelark.ini", u"\\PagelarkTest\\Pagelark.txt"}));
    EXPECT_EQ(mode, nullptr);
    EXPECT_EQ(ratio, 0);
    EXPECT_EQ(settingsRecord.verRatio, 0);
    EXPECT_EQ(shown, &browserMode);
    EXPECT_TRUE(std::filesystem::exists(program.folder() / "notes" / "must-stay.txt"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "pagelark"));
}
