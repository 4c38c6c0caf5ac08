// The Option dialog through the whole program: what OK changes at once on
// screen, and that the settings file changes only in the changed keys'
// lines; refusals, Cancel and a file that cannot be written change nothing.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/modes.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/window_object.h"
#include "resources/resource_ids.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;
using namespace platform::testing;

namespace {

// A settings file as people keep one: comments, CR LF, keys in their own case.
const std::string kSettings =
    "; Pagelark settings\r\n"
    "[Directory]\r\n"
    "Directory.DefaultFile = notes   ; the notes\r\n"
    "[Init]\r\n"
    "init.mode = browser\r\n"
    "\r\n"
    "[BrowserMode]\r\n"
    "browser.mode = all\r\n"
    "[BrowserSize]\r\n"
    "browser.verRatio = 40\r\n"
    "browser.horRatio = 50\r\n"
    "[Font]\r\n"
    "h1.size = 20\r\n";

// Read in binary mode, so that CR LF stays visible and a changed line end counts as a difference.
std::string bytesOf(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

HWND mainWindow()
{
    return FindWindowW(u"PAGELARK", u"Pagelark");
}

// Asks for the open dialog anew at each call, so the dialog must be open already and no old handle
// is kept between steps.
void setField(WORD control, const std::u16string& text)
{
    SetWindowTextW(GetDlgItem(openDialog(), control), text.c_str());
}

// Holds up to 255 characters and the closing zero; a longer text would arrive cut. The buffer
// starts as zeros, so a field without text gives an empty string.
std::u16string field(WORD control)
{
    WCHAR text[256] = {};
    GetWindowTextW(GetDlgItem(openDialog(), control), text, 256);
    return text;
}

// Posting returns before the command is handled. The calling step can therefore finish, and the
// dialog is open for the next step. That is why the tests never use the dialog in the step that
// opens it.
void openOption()
{
    PostMessageW(mainWindow(), WM_COMMAND, IDM_BROWSER_OPTION, 0);
}

// Joins caption and text as "Error|..." so that a whole run's boxes can be compared, in order,
// with one list.
std::vector<std::u16string> messages()
{
    std::vector<std::u16string> texts;
    for (const ShownMessageBox& box : shownMessageBoxes())
        texts.push_back(box.caption + u"|" + box.text);
    return texts;
}

// The fields are checked against kSettings: the H2 and normal sizes aren't set there and must show
// as empty fields, not as 0 or a default.
TEST(OptionDialog, ShowsTheSettingsAndFillsTheScreenAboveTheBar)
{
    ProgramRun program(kSettings);
    std::u16string caption;
    RECT dialog{};
    RECT main{};
    std::vector<std::u16string> shown;
    program.run({
        [] { openOption(); },
        [&] {
            // A failed ASSERT leaves this step and not the test. It keeps the lines below from
            // using a null dialog, and the checks after the run then fail on the empty values.
            ASSERT_NE(openDialog(), nullptr);
            caption = openDialog()->text;
            GetWindowRect(openDialog(), &dialog);
            GetWindowRect(mainWindow(), &main);
            for (WORD control : {IDC_OPTION_LAYOUT, IDC_OPTION_FOLDER, IDC_OPTION_H1_SIZE, IDC_OPTION_H2_SIZE,
                                 IDC_OPTION_NORMAL_SIZE, IDC_OPTION_START_MODE})
                shown.push_back(field(control));
            closeDialog();
        },
    });
    EXPECT_EQ(caption, u"Option");
    // The main window ends where the soft-key bar begins, so sharing its lower edge means that the
    // dialog leaves the bar uncovered.
    EXPECT_EQ(dialog.bottom, main.bottom);
    EXPECT_EQ(dialog.right - dialog.left, screenWidth());
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"all", u"notes", u"20", u"", u"", u"browser"}));
}

// Choosing a layout in the list puts its name in the field; OK lays the
// browser out again at once and writes only the changed lines.
TEST(OptionDialog, OkChangesTheLayoutAtOnceAndOnlyTheKeysLinesOfTheFile)
{
    ProgramRun program(kSettings);
    // OK refuses a notes folder that doesn't exist, so "notes" must be there even though this test
    // doesn't change it.
    fs::create_directories(program.folder() / "notes");
    RECT listBefore{};
    RECT listAfter{};
    RECT treeAfter{};
    bool dialogGone = false;
    program.run({
        [&] {
            // Taken before the dialog opens, while the layout is still "all", as the width to
            // compare with.
            listBefore = browserMode.listRect;
            openOption();
        },
        [] {
            // LVM_SETITEMSTATE looks at state and stateMask alone and takes the row from wParam,
            // so the other members stay unset.
            LVITEMW state;
            state.stateMask = LVIS_SELECTED;
            state.state = LVIS_SELECTED;
            // The rows count from 0 and the layout values from 1, hence the - 1. The field checked
            // next proves that the row belongs to the layout meant.
            SendMessageW(GetDlgItem(openDialog(), IDC_OPTION_LAYOUTS), LVM_SETITEMSTATE, LayoutFileOnlyNormal - 1,
                         reinterpret_cast<LPARAM>(&state));
            EXPECT_EQ(field(IDC_OPTION_LAYOUT), u"fileOnlyNormal");
            setField(IDC_OPTION_H1_SIZE, u"32");
            setField(IDC_OPTION_NORMAL_SIZE, u"14");
            pressDialogOk();
        },
        [&] {
            dialogGone = openDialog() == nullptr;
            // Read in the step after OK, with the program still running: the new layout must not
            // need a restart.
            listAfter = browserMode.listRect;
            treeAfter = browserMode.treeRect;
        },
    });
    EXPECT_TRUE(dialogGone);
    EXPECT_EQ(browserMode.layout, LayoutFileOnlyNormal);
    EXPECT_NE(listAfter.right - listAfter.left, listBefore.right - listBefore.left) << "the list fills the width";
    EXPECT_EQ(treeAfter.right - treeAfter.left, 0) << "the tree is not shown";
    EXPECT_EQ(settingsRecord.getInt(u"Font:h1.size"), 32);
    std::string expected = kSettings;
    // 18 and 12 are the lengths of the two texts replaced. normal.size has no line in kSettings,
    // so it is expected as a new line at the end of its section [Font], with the CR LF of the rest
    // of the file.
    expected.replace(expected.find("browser.mode = all"), 18, "browser.mode = fileOnlyNormal");
    expected.replace(expected.find("h1.size = 20"), 12, "h1.size = 32\r\nnormal.size = 14");
    EXPECT_EQ(bytesOf(program.folder() / "Pagelark.ini"), expected);
    EXPECT_EQ(messages(), std::vector<std::u16string>{});
}

// The old and the new root have one subfolder each, with different names, so the first child in
// the tree tells which root was read. The folder is typed with a closing backslash, which must be
// gone from both the record and the file.
TEST(OptionDialog, ANewNotesFolderIsReadIntoTheTree)
{
    ProgramRun program(kSettings);
    fs::create_directories(program.folder() / "notes/old");
    fs::create_directories(program.folder() / "other/new");
    std::u16string folderOfFirstChild;
    program.run({
        [] { openOption(); },
        [] {
            setField(IDC_OPTION_FOLDER, u"other\\");
            pressDialogOk();
        },
        [&] {
            HTREEITEM child = reinterpret_cast<HTREEITEM>(SendMessageW(
                browserMode.tree.window, TVM_GETNEXTITEM, TVGN_CHILD,
                reinterpret_cast<LPARAM>(browserMode.tree.topItem())));
            folderOfFirstChild = browserMode.tree.itemText(child).text;
        },
    });
    EXPECT_EQ(folderOfFirstChild, u"new");
    EXPECT_EQ(std::u16string(settingsRecord.defaultFile), u"other");
    std::string expected = kSettings;
    // Replaces the value alone: the spaces, the comment behind it and the key's own capitals must
    // survive the writing.
    expected.replace(expected.find("notes   ;"), 5, "other");
    EXPECT_EQ(bytesOf(program.folder() / "Pagelark.ini"), expected);
}

// A layout typed wrongly, a folder that does not exist, a size that is no
// number, a start mode of neither kind: refused, the dialog stays, nothing
// changes; then Cancel leaves it all as it was.
TEST(OptionDialog, BadFieldsAreRefusedAndCancelChangesNothing)
{
    // A wrong text for one field, the good text that is put back afterwards and the message
    // expected in between.
    struct Bad {
        WORD control;
        std::u16string text;
        std::u16string good;
        std::u16string message;
    };
    // Layout and start mode are matched with their capitals: "treefile" and "Browser" are refused
    // although "treeFile" and "browser" are valid.
    const std::vector<Bad> cases = {
        {IDC_OPTION_LAYOUT, u"treefile", u"all", u"Error|Unknown layout: choose one of the list"},
        {IDC_OPTION_FOLDER, u"no such folder", u"notes", u"Error|The notes folder does not exist"},
        {IDC_OPTION_H3_SIZE, u"12pt", u"10", u"Error|Font sizes are whole numbers from -128 to 127"},
        {IDC_OPTION_START_MODE, u"Browser", u"browser", u"Error|The start mode is browser or editor"},
    };
    ProgramRun program(kSettings);
    fs::create_directories(program.folder() / "notes");
    bool stillOpen = true;
    program.run({
        [] { openOption(); },
        [&] {
            // A valid size that differs from the settings, so that Cancel has a real change to
            // drop. Without it the last checks would pass even if Cancel saved the fields.
            setField(IDC_OPTION_H3_SIZE, u"10");
            for (const Bad& bad : cases) {
                setField(bad.control, bad.text);
                // Sent, not posted, so the refusal is over when the next line asks whether the
                // dialog is still open.
                SendMessageW(openDialog(), WM_COMMAND, IDOK, 0);
                // Once false it stays false, so a dialog closed by one case isn't hidden by a
                // later one.
                stillOpen = stillOpen && openDialog() != nullptr;
                // With the good text back, the next case has a single wrong field and gets its own
                // message, not this one again.
                setField(bad.control, bad.good);
            }
            closeDialog();
        },
    });
    EXPECT_TRUE(stillOpen);
    std::vector<std::u16string> expected;
    for (const Bad& bad : cases)
        expected.push_back(bad.message);
    EXPECT_EQ(messages(), expected);
    EXPECT_EQ(bytesOf(program.folder() / "Pagelark.ini"), kSettings);
    // Null means that the key is absent, which is different from a key with an empty value.
    EXPECT_EQ(settingsRecord.getString(u"Font:h3.size"), nullptr) << "Cancel drops the typed size";
    EXPECT_EQ(browserMode.layout, LayoutAll);
}

// The file must be written before anything else takes effect. When that fails, the screen and the
// record in memory both keep the old layout.
TEST(OptionDialog, ASettingsFileThatCannotBeWrittenChangesNothing)
{
    ProgramRun program(kSettings);
    fs::create_directories(program.folder() / "notes");
    program.run({
        [&] {
            // After the start has read the settings, a folder of the same name takes the file's
            // place. It can't be opened for writing whatever rights the user has.
            fs::remove(program.folder() / "Pagelark.ini");
            fs::create_directories(program.folder() / "Pagelark.ini");
            openOption();
        },
        [] {
            setField(IDC_OPTION_LAYOUT, u"treeFile");
            pressDialogOk();
        },
        [] { closeDialog(); },
    });
    EXPECT_EQ(messages(), std::vector<std::u16string>{u"Error|Can not write the settings file"});
    EXPECT_EQ(browserMode.layout, LayoutAll);
    EXPECT_EQ(std::u16string(settingsRecord.getString(u"BrowserMode:browser.mode")), u"all");
    // Nothing may be left behind inside that folder either.
    EXPECT_TRUE(fs::is_empty(program.folder() / "Pagelark.ini"));
}

// With no settings file loaded, the user's own is written.
TEST(OptionDialog, WithNoFileLoadedTheUsersConfigurationFileIsWritten)
{
    ProgramRun program(kSettings);
    fs::create_directories(program.folder() / "notes");
    const fs::path config = program.folder() / "config";
    // The config folder doesn't exist yet, so saving has to create it together with the pagelark
    // folder below it.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    program.run({
        [] {
            // An empty loadedPath is how the record says that no file was read. It is cleared
            // after the start, so the other values from kSettings stay in use.
            settingsRecord.loadedPath.clear();
            openOption();
        },
        [] {
            setField(IDC_OPTION_START_MODE, u"editor");
            pressDialogOk();
        },
    });
    unsetenv("XDG_CONFIG_HOME");
    // The new file holds the changed key under its section and none of the values left as they
    // were, with plain LF line ends.
    EXPECT_EQ(bytesOf(config / "pagelark/Pagelark.ini"), "[Init]\ninit.mode = editor\n");
    EXPECT_EQ(bytesOf(program.folder() / "Pagelark.ini"), kSettings);
}

}  // namespace
