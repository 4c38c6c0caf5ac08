// The whole program started in-process with fresh user folders: where the
// settings come from, the first start, a path given at start, the desktop
// title and the window's kept size and position.

#include <gtest/gtest.h>

#include <QSettings>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>

#include "app/modes.h"
#include "app/start_settings.h"
#include "platform/desktop_window.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/window_object.h"
#include "resources/resource_ids.h"
#include "settings/default_settings.h"
#include "settings/settings.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;
using namespace platform::testing;

namespace {

// HOME is read again at each call, so the path follows a change made during a test. The variable
// must be set, because a path can't be made from a null pointer.
fs::path home()
{
    return std::getenv("HOME");
}

// This also follows XDG_CONFIG_HOME as it stands at the call. A test that points the variable
// elsewhere must do so before asking for this path or starting the program.
fs::path userSettingsFile()
{
    return fs::path(std::getenv("XDG_CONFIG_HOME")) / "pagelark" / "Pagelark.ini";
}

// Makes the missing folders above the file first, since opening a stream creates no folders. The
// stream is a temporary that closes at the end of its statement, so the content is on disk when
// the caller goes on. A file already there is replaced.
void writeAt(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A file that can't be opened gives an empty string and no error, so a comparison with expected
// text is what reveals it.
std::string readAt(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// A settings file naming notes below the test's folder, with a ratio that
// tells which file was read.
std::string settingsWithRatio(int ratio)
{
    // The position is found in one copy of the settings text and used in another, which works
    // because both calls return the same text. 13 is the length of "verRatio = 40". If that text
    // were gone from testSettings(), find would give npos and replace would throw.
    return testSettings().replace(testSettings().find("verRatio = 40"), 13, "verRatio = " + std::to_string(ratio));
}

// Class and window text must both match, so this gives null once the window is destroyed or if its
// own text changes.
HWND mainWindow()
{
    return FindWindowW(u"PAGELARK", u"Pagelark");
}

// The title of the Qt widget that stands for the screen. It is a different text from the one
// mainWindow() searches for, and the two are expected to differ while a note is open.
std::string desktopTitle()
{
    return platform::screenWidget()->windowTitle().toStdString();
}

}  // namespace

// One arrangement of settings files, with the paths the program is expected to open, in order, and
// the ratio it should end up with.
struct LookUpCase {
    const char* name;
    bool inCurrentFolder;
    // Without a value, no user's file is written before the start.
    std::optional<std::string> userFile;
    std::vector<std::u16string> opened;  // the user's file stands as u"USER"
    // 11 comes from the current folder's file and 22 from the user's; 0 means that neither was
    // loaded.
    int ratio;
};

// ctest names each case by it.
void PrintTo(const LookUpCase& c, std::ostream* out)
{
    *out << c.name;
}

class LookUp : public testing::TestWithParam<LookUpCase> {};

// The ratio proves which file won, and the list of opened paths proves that the look-up stopped
// there. The second check is needed because a file opened and then ignored would leave the same
// ratio.
TEST_P(LookUp, LoadsTheFirstThatLoadsAndLeavesTheRestUnopened)
{
    const LookUpCase& c = GetParam();
    ProgramRun program(settingsWithRatio(11));
    // ProgramRun puts the settings text into Pagelark.ini in its folder, so a case without that
    // file has to remove it again before the start.
    if (!c.inCurrentFolder)
        fs::remove(program.folder() / "Pagelark.ini");
    if (c.userFile)
        writeAt(userSettingsFile(), *c.userFile);
    // One empty step is enough: the settings are loaded during the start, and the test looks at
    // what is left after the end.
    program.run({[] {}});
    std::vector<std::u16string> expected;
    // The user's path depends on the environment of the running test, while the parameters are
    // built earlier. The placeholder is therefore exchanged for the real path here.
    for (const std::u16string& path : c.opened)
        expected.push_back(path == u"USER" ? userSettingsFile().u16string() : path);
    EXPECT_EQ(openedPaths(), expected);
    EXPECT_EQ(settingsRecord.verRatio, c.ratio);
    if (c.userFile) {
        EXPECT_EQ(readAt(userSettingsFile()), *c.userFile) << "the user's file was changed";
    }
}

// In the last case the ratio 22 stands in a good line before the overlong one, yet 0 is expected:
// a rejected file leaves none of its values behind. The look-up then goes on to a third path,
// which the first two cases never reach.
INSTANTIATE_TEST_SUITE_P(
    StartSettings, LookUp,
    testing::Values(
        LookUpCase{"currentFolderFirst", true, "[BrowserSize]\nbrowser.verRatio = 22\n", {u"Pagelark.ini"}, 11},
        LookUpCase{"thenTheUsersFile", false, "[BrowserSize]\nbrowser.verRatio = 22\n", {u"Pagelark.ini", u"USER"}, 22},
        // Rejected (a line longer than the parser takes): no defaults replace it.
        LookUpCase{"aRejectedUsersFileStays",
                   false,
                   "[BrowserSize]\nbrowser.verRatio = 22\n[x]\ny = " + std::string(2000, 'y') + "\n",
                   {u"Pagelark.ini", u"USER", u"\\PagelarkTest\\Pagelark.txt"},
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

// Neither the current folder nor the user's configuration folder holds a settings file here, and
// that makes it a first start. The test follows the message on standard error, the folder taken
// into the record, the welcome note and the text of the written file.
TEST(StartSettings, AFirstStartWritesEveryKeyWithItsCommentAndTheNotesFolder)
{
    ProgramRun program("");
    fs::remove(program.folder() / "Pagelark.ini");
    testing::internal::CaptureStderr();
    std::u16string rootFolder;
    // The folder is copied into a string of the test's own while the program is running, so the
    // later check doesn't depend on what the end of the program does to the record.
    program.run({[&] { rootFolder = settingsRecord.defaultFile; }});
    // Taking the text also ends the capture, so it has to come before the checks for their
    // failures to reach the real standard error.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("wrote the settings file " + userSettingsFile().string()), std::string::npos) << said;

    const fs::path notes = home() / "Notes";
    EXPECT_EQ(rootFolder, notes.u16string());
    EXPECT_TRUE(fs::is_regular_file(notes / "Welcome.txt"));
    const std::string written = readAt(userSettingsFile());
    for (const SettingsKey& key : settingsKeys()) {
        const std::string name = Utf16ToUtf8(key.name);
        // The section before the colon is cut off, because the file names it in a heading of its
        // own: "Font:h1.size" is searched as "h1.size = ". A name without a colon would be used
        // whole, as npos + 1 is 0.
        const std::string line = name.substr(name.find(':') + 1) + " = ";
        // The leading line break ties the match to the start of a line, so a key that is the tail
        // of a longer one isn't found there by mistake.
        const std::size_t at = written.find("\n" + line);
        ASSERT_NE(at, std::string::npos) << name << " is not written";
        // at is the line break that ends the line above the key. The last "\n# " up to it must be
        // the same position as the line break before that line. In "\n# size\nh1.size = 20" at is
        // 7 and both searches give 0; with another line in between, the second search would give a
        // later position.
        EXPECT_EQ(written.rfind("\n# ", at), written.rfind('\n', at - 1)) << name << " has no comment above it";
    }
}

// Loads the demo file and the built-in text through the same parser and compares them key by key,
// so a default changed in one place and not in the other fails here with the key's name.
TEST(StartSettings, BuiltInSettingsAreTheDemosValues)
{
    Settings demo;
    ASSERT_TRUE(demo.load(Utf8ToUtf16(PAGELARK_SOURCE_DIR "/demo/Pagelark.ini").c_str()));
    Settings builtIn;
    ASSERT_TRUE(builtIn.loadText(Utf16ToUtf8(defaultSettingsText(u"notes"))));
    // The loop below uses one index for both tables, so it must not start when their lengths
    // differ. The check on the names inside it also demands the same order.
    ASSERT_EQ(defaultSettings().size(), settingsKeys().size());
    for (std::size_t i = 0; i < settingsKeys().size(); ++i) {
        const SettingsKey& key = settingsKeys()[i];
        EXPECT_EQ(std::u16string(defaultSettings()[i].key), key.name);
        EXPECT_EQ(key.field(builtIn), key.field(demo)) << Utf16ToUtf8(key.name);
    }
}

// In a settings line a ";" after a space can begin a comment, as in "notes   ; the notes". The
// built-in text must therefore write the folder in a form that the parser reads back unshortened.
TEST(StartSettings, AFolderNameWithCommentCharactersIsKeptWhole)
{
    Settings builtIn;
    ASSERT_TRUE(builtIn.loadText(Utf16ToUtf8(defaultSettingsText(u"/home/a #1; b"))));
    EXPECT_EQ(std::u16string(builtIn.defaultFile), u"/home/a #1; b");
}

// The program must start even when its first settings file can't be saved: it reports that and
// runs on the built-in values.
TEST(StartSettings, AConfigurationFolderThatCannotBeWrittenStartsWithTheBuiltInSettings)
{
    writeAt(home() / "a-file", "x");
    ProgramRun program("");
    // A regular file stands where the configuration folder should be. Creating a folder below it
    // fails whatever rights the user has, so the test doesn't depend on permission bits.
    setenv("XDG_CONFIG_HOME", (home() / "a-file").c_str(), 1);
    fs::remove(program.folder() / "Pagelark.ini");
    testing::internal::CaptureStderr();
    program.run({[] {}});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot write the settings file"), std::string::npos) << said;
    // 42 is the built-in ratio. It differs from the 40 of the test settings and from the 0 of an
    // empty record, so it shows that the built-in text was loaded.
    EXPECT_EQ(settingsRecord.verRatio, 42);
    EXPECT_EQ(std::u16string(settingsRecord.defaultFile), (home() / "Notes").u16string());
    EXPECT_EQ(readAt(home() / "a-file"), "x");
}

TEST(StartSettings, TheWelcomeNoteIsKoreanForAKoreanUser)
{
    // LC_ALL takes precedence over the other locale variables, so the machine's own language
    // doesn't matter. It is set before the start and removed after the run, so that a later test
    // in the same process isn't started in Korean.
    setenv("LC_ALL", "ko_KR.UTF-8", 1);
    ProgramRun program("");
    fs::remove(program.folder() / "Pagelark.ini");
    program.run({[] {}});
    unsetenv("LC_ALL");
    EXPECT_TRUE(fs::is_regular_file(home() / "Notes" / u8"환영합니다.txt"));
    EXPECT_FALSE(fs::exists(home() / "Notes" / "Welcome.txt"));
}

// A value for the notes folder in the settings, and the folder that should exist afterwards.
struct NotesFolderCase {
    const char* name;
    const char* value;
    const char* madeBelowTestFolder;  // null: nothing is made
};

// ctest names each case by it.
void PrintTo(const NotesFolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class MissingNotesFolder : public testing::TestWithParam<NotesFolderCase> {};

// Lists everything below the test's folder before and after the look-up. For an empty value or the
// root, the two lists must be equal; otherwise the folder must be there and standard error must
// mention it.
TEST_P(MissingNotesFolder, IsMadeUnlessItIsEmptyOrTheRoot)
{
    const NotesFolderCase& c = GetParam();
    ProgramRun program(std::string("[Directory]\ndirectory.defaultfile = ") + c.value + "\n");
    // The first list is taken after ProgramRun has set up its own files, so these don't count as a
    // difference.
    std::vector<fs::path> before;
    for (const auto& entry : fs::recursive_directory_iterator(program.folder()))
        before.push_back(entry.path());
    // The look-up alone: a program started on the root folder "/" would show
    // the whole file system.
    testing::internal::CaptureStderr();
    Settings settings;
    loadStartSettings(settings);
    const std::string said = testing::internal::GetCapturedStderr();
    std::vector<fs::path> after;
    for (const auto& entry : fs::recursive_directory_iterator(program.folder()))
        after.push_back(entry.path());
    if (c.madeBelowTestFolder == nullptr) {
        EXPECT_EQ(after, before);
        return;
    }
    EXPECT_TRUE(fs::is_directory(program.folder() / c.madeBelowTestFolder));
    EXPECT_NE(said.find("made the missing notes folder"), std::string::npos) << said;
}

// The nested case lacks several levels at once, so the parents have to be made too. The last value
// is a single backslash, the root in the other way of writing it, and must be treated like "/".
INSTANTIATE_TEST_SUITE_P(StartSettings, MissingNotesFolder,
                         testing::Values(NotesFolderCase{"nested", "made/deep/notes", "made/deep/notes"},
                                         NotesFolderCase{"empty", "", nullptr},
                                         NotesFolderCase{"root", "/", nullptr},
                                         NotesFolderCase{"rootWritten", "\\", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// A path given at start and where the program should end up: in the editor with that note, or in
// the browser with a certain folder selected.
struct GivenPathCase {
    const char* name;
    const char* path;  // below the test's folder
    bool editor;
    const char* selectedFolder;  // the tree's selected label in the browser, null for the editor
    const char* said;            // on standard error, or null
};

// ctest names each case by it.
void PrintTo(const GivenPathCase& c, std::ostream* out)
{
    *out << c.name;
}

class GivenPath : public testing::TestWithParam<GivenPathCase> {};

// The same four files are made for all cases, so the path alone decides the outcome.
TEST_P(GivenPath, OpensANoteOrShowsAFolderAndRefusesTheRest)
{
    const GivenPathCase& c = GetParam();
    ProgramRun program(testSettings());
    program.writeFile("notes/a/n.txt", "= Note =\n");
    program.writeFile("notes/a/b/m.txt", "m\n");
    program.writeFile("notes/x.md", "x\n");
    program.writeFile("elsewhere/o.txt", "o\n");
    const fs::path path = program.folder() / c.path;
    // Null and ViewState::None are results that no case expects, so a step that never ran can't
    // pass for a good start.
    Mode* mode = nullptr;
    std::u16string selected;
    std::u16string file;
    ModeEditor::ViewState viewState = ModeEditor::ViewState::None;
    testing::internal::CaptureStderr();
    program.run({[&] {
                     mode = currentMode;
                     file = editorMode.filePath;
                     viewState = editorMode.viewState;
                     selected = browserMode.tree.itemText(browserMode.tree.selectedItem()).text;
                 }},
                path.u16string());
    const std::string said = testing::internal::GetCapturedStderr();
    // The cast gives both branches of the conditional the common type Mode*; two pointers to
    // different mode classes would not compile.
    EXPECT_EQ(mode, c.editor ? static_cast<Mode*>(&editorMode) : &browserMode);
    if (c.editor) {
        EXPECT_EQ(file, path.u16string());
        EXPECT_EQ(viewState, ModeEditor::ViewState::Rendered) << "a note opens in the rendered view";
    } else {
        EXPECT_EQ(selected, Utf8ToUtf16(c.selectedFolder));
    }
    // Null means that standard error isn't compared, not that it must be empty.
    if (c.said) {
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

// The last three cases are refusals: the browser comes up on the root and the reason is printed.
// notes/x.md does exist, so it is refused for its kind and not for being absent. A note outside
// the root is accepted, while a folder there is not, since the tree has no item for it.
INSTANTIATE_TEST_SUITE_P(
    StartPath, GivenPath,
    testing::Values(GivenPathCase{"note", "notes/a/n.txt", true, nullptr, nullptr},
                    GivenPathCase{"noteOutsideTheRoot", "elsewhere/o.txt", true, nullptr, nullptr},
                    GivenPathCase{"folder", "notes/a/b", false, "b", nullptr},
                    GivenPathCase{"theRoot", "notes", false, "ROOT", nullptr},
                    GivenPathCase{"folderOutsideTheRoot", "elsewhere", false, "ROOT", "not a folder below the notes"},
                    GivenPathCase{"missing", "notes/none.txt", false, "ROOT", "no such file or folder"},
                    GivenPathCase{"notANote", "notes/x.md", false, "ROOT", "not a note"}),
    [](const auto& info) { return std::string(info.param.name); });

// Records the desktop title four times: after the start, after typing, after command 32827, which
// must take the star away, and after 32830, which must leave no note in the title. The command
// before the typing is needed for the change to happen in the edit control.
TEST(DesktopTitle, NamesTheNoteAndMarksUnsavedChanges)
{
    ProgramRun program(testSettings());
    program.writeFile("notes/n.txt", "text\n");
    std::vector<std::string> titles;
    HWND found = nullptr;
    program.run({[&] { titles.push_back(desktopTitle()); },
                 [] { SendMessageW(mainWindow(), WM_COMMAND, 32891, 0); },
                 [] {
                     SetFocus(editorMode.editWindow);
                     typeText(u"more ");
                 },
                 [&] {
                     titles.push_back(desktopTitle());
                     // Looked up while the desktop title carries both star and note name, the
                     // moment when a title wrongly set on the main window would make the search
                     // fail.
                     found = mainWindow();
                 },
                 [] { SendMessageW(mainWindow(), WM_COMMAND, 32827, 0); },
                 [&] { titles.push_back(desktopTitle()); },
                 [] { SendMessageW(mainWindow(), WM_COMMAND, 32830, 0); },
                 [&] { titles.push_back(desktopTitle()); }},
                (program.folder() / "notes" / "n.txt").u16string());
    EXPECT_EQ(titles, (std::vector<std::string>{"n.txt - Pagelark", "*n.txt - Pagelark", "n.txt - Pagelark",
                                                 "Pagelark"}));
    EXPECT_NE(found, nullptr) << "the main window's own text must stay \"Pagelark\"";
}

// The content of a kept window file and the screen size expected after starting with it.
struct WindowStateCase {
    const char* name;
    const char* state;  // window.ini's content
    int width;
    int height;
};

// ctest names each case by it.
void PrintTo(const WindowStateCase& c, std::ostream* out)
{
    *out << c.name;
}

class WindowState : public testing::TestWithParam<WindowStateCase> {};

// The order matters: the file is written first, then restored, and only then does the program
// start and lay out its main window on the resulting screen.
TEST_P(WindowState, IsRestoredOnlyWhenItFitsOnAScreen)
{
    const WindowStateCase& c = GetParam();
    writeAt(fs::path(std::getenv("XDG_STATE_HOME")) / "pagelark" / "window.ini", c.state);
    platform::restoreWindowState();
    ProgramRun program(testSettings());
    RECT window{};
    program.run({[&] { GetWindowRect(mainWindow(), &window); }});
    EXPECT_EQ(screenWidth(), c.width);
    EXPECT_EQ(screenHeight(), c.height);
    EXPECT_EQ(window.right - window.left, c.width) << "the main window follows the screen";
    // The soft-key bar takes 52 off the height: a restored height of 560 leaves 508 for the main
    // window.
    EXPECT_EQ(window.bottom - window.top, c.height - 52);
}

// After the first, each case breaks one thing: the position, a width too small or too large, a
// value that is no number, a missing height. The whole state is then dropped, so the usual 480 by
// 640 appears even where the height of 560 was fine.
INSTANTIATE_TEST_SUITE_P(
    Desktop, WindowState,
    testing::Values(WindowStateCase{"fits", "[Window]\nx=30\ny=40\nwidth=500\nheight=560\n", 500, 560},
                    WindowStateCase{"outsideEveryScreen", "[Window]\nx=5000\ny=40\nwidth=500\nheight=560\n", 480, 640},
                    WindowStateCase{"tiny", "[Window]\nx=0\ny=0\nwidth=10\nheight=560\n", 480, 640},
                    WindowStateCase{"huge", "[Window]\nx=0\ny=0\nwidth=100000\nheight=560\n", 480, 640},
                    WindowStateCase{"notNumbers", "[Window]\nx=a\ny=0\nwidth=500\nheight=560\n", 480, 640},
                    WindowStateCase{"missingKey", "[Window]\nx=0\ny=0\nwidth=500\n", 480, 640}),
    [](const auto& info) { return std::string(info.param.name); });

// The size is set while the program runs and saved after it has ended, so it must outlast the
// program's own windows.
TEST(WindowState, IsKeptInTheStateFolderAtTheEnd)
{
    ProgramRun program(testSettings());
    program.run({[] { setScreenSize(400, 500); }});
    platform::saveWindowState();
    const fs::path file = fs::path(std::getenv("XDG_STATE_HOME")) / "pagelark" / "window.ini";
    // Read back with Qt's own INI reader, where "Window/width" means the key width in the section
    // [Window], the same form the restoring test writes by hand.
    QSettings state(QString::fromStdString(file.string()), QSettings::IniFormat);
    EXPECT_EQ(state.value("Window/width").toInt(), 400);
    EXPECT_EQ(state.value("Window/height").toInt(), 500);
    EXPECT_FALSE(fs::exists(program.folder() / "notes" / "window.ini"));
}
