// Note files through the editor: loading every form a note file has,
// saving to the note's own file or under its first line, and saves that
// cannot be completed, which lose nothing.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/editor/editor_support.h"
#include "tests/support/child_process.h"

using namespace platform::testing;
using namespace editor_test;
using namespace std::string_literals;

namespace {

// The same file the tests write as "notes/a.txt" below the program's folder, spelled with the
// program's own separator.
constexpr LPCWSTR kNote = u"notes\\a.txt";

// The edit text of a note without a file of its own, saved by "Save".
void saveAsNewNote(const std::u16string& text)
{
    // Without a path the save has to find a name itself, from the first line when that setting is
    // on.
    editorMode.filePath.clear();
    SetWindowTextW(editorMode.editWindow, text.c_str());
    // Called on the mode itself and not through the main window, so it also works in tests that
    // never opened a note in the editor.
    editorMode.onCommand(WM_COMMAND, IDM_EDITOR_SAVE, 0);
}

// A new note file's bytes: UTF-8 with LF line ends.
std::string lfForm(std::u16string text)
{
    // After the CR is erased, the position stands on the LF and the search goes on from there:
    // "a\r\nb" is found at 1 and becomes "a\nb". A CR without an LF behind it stays.
    for (std::size_t at = text.find(u"\r\n"); at != std::u16string::npos; at = text.find(u"\r\n", at))
        text.erase(at, 1);
    return Utf16ToUtf8(text);
}

// Expects a note just opened, in the rendered view: the command switches between the two views,
// and from the text view it would lead away from the edit control. The tests look at the typed
// text in a following step.
void typeAtStart(const std::u16string& typed)
{
    command(IDM_EDITOR_SMART);
    select(0, 0);
    typeText(typed);
}

}  // namespace

// Each form loads as the same CR LF text and, saved unchanged, gives back
// the same bytes.
struct FormCase {
    // Becomes part of the test's name, so it may hold only letters and digits.
    const char* name;
    std::string bytes;
    std::u16string text;
};

// GoogleTest finds this by the argument's type and prints the short name in failures; otherwise it
// would dump the raw bytes of the struct.
void PrintTo(const FormCase& c, std::ostream* out)
{
    *out << c.name;
}

class NoteFileForm : public ::testing::TestWithParam<FormCase> {};

// The text is checked in both the edit control and the viewer, since loading fills both. The bytes
// are compared after the run has ended, so a write made while closing would show as well.
TEST_P(NoteFileForm, LoadsWithCrLfAndSavesBackTheSameBytes)
{
    const FormCase& c = GetParam();
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", c.bytes);
    program.run({[&] {
        openNoteInEditor(kNote);
        EXPECT_EQ(editText(), c.text);
        EXPECT_EQ(viewerText(), c.text);
        EXPECT_FALSE(editorMode.dirty);
        command(IDM_EDITOR_SAVE);
        EXPECT_EQ(messageBoxCount(), 0u);
    }});
    EXPECT_EQ(bytesOf(program.folder() / "notes/a.txt"), c.bytes);
}

// Bytes that do not decode become 0xDC00 plus the byte: 0x80 loads as U+DC80 and a NUL as U+DC00.
// No valid text gives such a lone half of a pair, so saving can turn it back into the same byte.
// The s suffix keeps NULs that would otherwise end the string, and literals are split where a
// following letter would be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    NoteFiles, NoteFileForm,
    ::testing::Values(
        FormCase{"Utf8Lf", "첫 줄\n* 둘째\n", u"첫 줄\r\n* 둘째\r\n"},
        FormCase{"Utf8MarkCrLf", "\xEF\xBB\xBF= 제목 =\r\nbody\r\n", u"= 제목 =\r\nbody\r\n"},
        FormCase{"Utf16Mark", "\xFF\xFE\x5C\xD5\x00\xAE\r\x00\n\x00" "a\x00"s, u"한글\r\na"},
        FormCase{"Cp949", "\xC7\xD1\xB1\xDB\nend\n", u"한글\r\nend\r\n"},
        FormCase{"UndecodableBytes", "ab\x80\xFF" "cd\n", u"ab\xDC80\xDCFF" "cd\r\n"},
        FormCase{"Utf16LeWithoutMark", "M\0i\0l\0k\0\n\0\xB0\xC6\x20\xC7\n\0"s, u"Milk\r\n우유\r\n"},
        FormCase{"Utf16BeWithoutMark", "\0M\0i\0l\0k\0\n\xC6\xB0\xC7\x20\0\n"s, u"Milk\r\n우유\r\n"},
        FormCase{"Utf8WithNuls", "key\0value\n둘\0\n"s, u"key\xDC00value\r\n둘\xDC00\r\n"}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// Naming by the first line is switched on here, yet it must not touch a note that already has a
// file. The tree is compared whole, so a second file called Renamed.txt would fail the test.
TEST(NoteFiles, AnOpenedNoteIsSavedToItsOwnFileWhateverItsFirstLine)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "first\nsecond\n");
    program.run({[&] { openNoteInEditor(kNote); },
                 [&] { typeAtStart(u"Renamed\n"); },
                 [&] {
                     ASSERT_TRUE(editorMode.dirty);
                     command(IDM_EDITOR_SAVE);
                     EXPECT_FALSE(editorMode.dirty);
                     EXPECT_EQ(editorMode.filePath, kNote);
                 }});
    const std::map<std::string, std::string> expected = {{"a.txt", "Renamed\nfirst\nsecond\n"}};
    EXPECT_EQ(treeOf(program.folder() / "notes"), expected);
}

TEST(NoteFiles, ANoteThatIsALinkIsSavedThroughIt)
{
    ProgramRun program(editorSettings());
    program.writeFile("elsewhere/real.txt", "old\n");
    fs::create_directories(program.folder() / "notes");
    // The target is relative to the folder holding the link, hence the step up out of notes.
    fs::create_symlink("../elsewhere/real.txt", program.folder() / "notes/a.txt");
    program.run({[&] { openNoteInEditor(kNote); }, [&] { typeAtStart(u"new "); }, [&] { command(IDM_EDITOR_SAVE); }});
    // A save that replaced the path itself would leave a plain file here and the old text in
    // real.txt.
    EXPECT_TRUE(fs::is_symlink(program.folder() / "notes/a.txt"));
    EXPECT_EQ(bytesOf(program.folder() / "elsewhere/real.txt"), "new old\n");
}

// A note without a file is saved in the root folder under its first line,
// shortened to the longest name the file system takes.
struct FirstLineCase {
    const char* name;
    std::u16string text;
    // The expected name in UTF-8, as the file system's limit counts bytes and not characters.
    std::string file;
};

void PrintTo(const FirstLineCase& c, std::ostream* out)
{
    *out << c.name;
}

class SaveByFirstLine : public ::testing::TestWithParam<FirstLineCase> {};

TEST_P(SaveByFirstLine, NamesTheFileAfterTheFirstLine)
{
    const FirstLineCase& c = GetParam();
    ProgramRun program(editorSettings());
    // No note is written beforehand in this test, so the root folder has to be made by hand.
    fs::create_directories(program.folder() / "notes");
    program.run({[&] {
        saveAsNewNote(c.text);
        EXPECT_EQ(messageBoxCount(), 0u);
        EXPECT_FALSE(editorMode.dirty);
        EXPECT_EQ(editorMode.filePath, u"notes\\" + Utf8ToUtf16(c.file));
    }});
    // The first line names the file and also stays in it: the whole text is expected, with LF line
    // ends.
    const std::map<std::string, std::string> expected = {{c.file, lfForm(c.text)}};
    EXPECT_EQ(treeOf(program.folder() / "notes"), expected);
}

// A file name may take 255 bytes, which leaves 251 before ".txt". The long cases show that the cut
// falls between whole characters, so the names of multi-byte characters end up a little shorter
// than the limit.
INSTANTIATE_TEST_SUITE_P(
    NoteFiles, SaveByFirstLine,
    ::testing::Values(
        FirstLineCase{"Plain", u"Shopping list\r\nbody", "Shopping list.txt"},
        FirstLineCase{"EmptyFirstLine", u"\r\nbody", ".txt"},
        FirstLineCase{"MarkupKept", u"== 장보기 ==\r\nbody", "== 장보기 ==.txt"},
        FirstLineCase{"OneLine", u"only line", "only line.txt"},
        FirstLineCase{"LongAscii", std::u16string(300, u'a'), std::string(251, 'a') + ".txt"},
        FirstLineCase{"LongKorean", std::u16string(100, u'가') + u"\r\nbody",
                      [] {
                          std::string name;
                          // Each syllable takes three bytes: 83 of them make 249, and an 84th
                          // would make 252, one more than the 251 there is room for.
                          for (int i = 0; i < 83; ++i)
                              name += "가";
                          return name + ".txt";
                      }()},
        FirstLineCase{"LongPairsNotCut",
                      [] {
                          std::u16string text;
                          for (int i = 0; i < 70; ++i)
                              text += u"😀";
                          return text;
                      }(),
                      [] {
                          std::string name;
                          // Each emoji takes four bytes: 62 make 248, and a 63rd would make 252.
                          // The 70 in the text are 280 bytes, so the name has to be cut.
                          for (int i = 0; i < 62; ++i)
                              name += "😀";
                          return name + ".txt";
                      }()}),
    [](const ::testing::TestParamInfo<FirstLineCase>& info) { return std::string(info.param.name); });

// A first line naming a note that is there, or a link, never replaces it nor
// writes through the link: the new note takes the next free default name.
using Tree = std::map<std::string, std::string>;

struct TakenNameCase {
    const char* name;
    // Puts the obstacle into the notes folder before the program starts.
    std::function<void(const fs::path& notes)> prepare;
    Tree expected;  // the notes folder afterwards
};

void PrintTo(const TakenNameCase& c, std::ostream* out)
{
    *out << c.name;
}

class SaveOntoATakenName : public ::testing::TestWithParam<TakenNameCase> {};

TEST_P(SaveOntoATakenName, TakesTheNextFreeNumber)
{
    const TakenNameCase& c = GetParam();
    ProgramRun program(editorSettings());
    // The target of the ALink case, which must come out unchanged.
    program.writeFile("outside.txt", "outside\n");
    fs::create_directories(program.folder() / "notes");
    c.prepare(program.folder() / "notes");
    program.run({[&] {
        saveAsNewNote(u"Welcome\r\nnew");
        EXPECT_EQ(messageBoxCount(), 0u);
        EXPECT_FALSE(editorMode.dirty);
        // The new note is the one expected entry with the new text, so its name need not be listed
        // a second time in each case.
        const auto saved = std::find_if(c.expected.begin(), c.expected.end(),
                                        [](const auto& entry) { return entry.second == "Welcome\nnew"; });
        // Stops the step here if a case lists no such entry, as the next line reads through the
        // iterator.
        ASSERT_NE(saved, c.expected.end());
        EXPECT_EQ(editorMode.filePath, u"notes\\" + Utf8ToUtf16(saved->first));
    }});
    EXPECT_EQ(treeOf(program.folder() / "notes"), c.expected);
    EXPECT_EQ(bytesOf(program.folder() / "outside.txt"), "outside\n");
    // Writing through the dangling link would have created its target, which treeOf does not see
    // because it lies outside the notes folder.
    EXPECT_FALSE(fs::exists(program.folder() / "made.txt"));
}

// Whatever stands at the name counts as taken, be it a note, a folder or a link, even one that
// leads nowhere. The number goes before the extension and starts at 1.
INSTANTIATE_TEST_SUITE_P(
    NoteFiles, SaveOntoATakenName,
    ::testing::Values(
        TakenNameCase{"ANote",
                      [](const fs::path& notes) { std::ofstream(notes / "Welcome.txt") << "old\n"; },
                      Tree{{"Welcome.txt", "old\n"}, {"Welcome (1).txt", "Welcome\nnew"}}},
        TakenNameCase{"TwoNotes",
                      [](const fs::path& notes) {
                          std::ofstream(notes / "Welcome.txt") << "old\n";
                          std::ofstream(notes / "Welcome (1).txt") << "older\n";
                      },
                      Tree{{"Welcome.txt", "old\n"}, {"Welcome (1).txt", "older\n"}, {"Welcome (2).txt", "Welcome\nnew"}}},
        TakenNameCase{"ALink",
                      [](const fs::path& notes) { fs::create_symlink("../outside.txt", notes / "Welcome.txt"); },
                      Tree{{"Welcome.txt", "-> ../outside.txt"}, {"Welcome (1).txt", "Welcome\nnew"}}},
        TakenNameCase{"ADanglingLink",
                      [](const fs::path& notes) { fs::create_symlink("../made.txt", notes / "Welcome.txt"); },
                      Tree{{"Welcome.txt", "-> ../made.txt"}, {"Welcome (1).txt", "Welcome\nnew"}}},
        TakenNameCase{"AFolder", [](const fs::path& notes) { fs::create_directory(notes / "Welcome.txt"); },
                      Tree{{"Welcome.txt", "/"}, {"Welcome (1).txt", "Welcome\nnew"}}}),
    [](const ::testing::TestParamInfo<TakenNameCase>& info) { return std::string(info.param.name); });

// Once saved under its first line the note has a file of its own: saving
// again writes it, whatever the first line says by then.
TEST(NoteFiles, ANoteSavedUnderItsFirstLineIsSavedToThatFileAfterwards)
{
    ProgramRun program(editorSettings());
    fs::create_directories(program.folder() / "notes");
    program.run({[&] { saveAsNewNote(u"Welcome\r\nfirst"); },
                 [&] {
                     // Replaces the text but leaves the path from the first save, so the new first
                     // line must not lead to a Hello.txt.
                     SetWindowTextW(editorMode.editWindow, u"Hello\r\nsecond");
                     editorMode.onCommand(WM_COMMAND, IDM_EDITOR_SAVE, 0);
                     EXPECT_EQ(messageBoxCount(), 0u);
                     EXPECT_EQ(editorMode.filePath, u"notes\\Welcome.txt");
                 }});
    const Tree expected = {{"Welcome.txt", "Hello\nsecond"}};
    EXPECT_EQ(treeOf(program.folder() / "notes"), expected);
}

// The number goes after the name shortened to fit, never past the longest
// name the file system takes.
TEST(NoteFiles, ALongFirstLineOntoATakenNameIsShortenedForTheNumber)
{
    ProgramRun program(editorSettings());
    // 251 letters and ".txt" are exactly 255 bytes, the name the 300 letters would be shortened
    // to.
    program.writeFile("notes/" + std::string(251, 'a') + ".txt", "old\n");
    program.run({[&] {
        saveAsNewNote(std::u16string(300, u'a'));
        EXPECT_EQ(messageBoxCount(), 0u);
    }});
    // The " (1)" takes four bytes, so four more letters go: 247 + 4 + 4 is 255 again. Only the
    // name is cut; the note keeps its 300 letters.
    const std::map<std::string, std::string> expected = {{std::string(251, 'a') + ".txt", "old\n"},
                                                         {std::string(247, 'a') + " (1).txt", std::string(300, 'a')}};
    EXPECT_EQ(treeOf(program.folder() / "notes"), expected);
}

// First lines that would reach outside the root folder, or name no file in
// it, are refused: nothing is written anywhere and the note stays dirty.
class RefusedFirstLine : public ::testing::TestWithParam<std::u16string> {};

// The folders and the outside file are there so that a line taken as a path would succeed: "a/b"
// has its folder a, "sub\keep" has sub, and "..\x" would hit the file x.
TEST_P(RefusedFirstLine, WritesNothingAndTellsTheUser)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/sub/keep.txt", "keep\n");
    program.writeFile("notes/a/keep.txt", "keep\n");
    program.writeFile("x", "outside\n");
    // Taken over the whole run folder and not just notes, so that a write beside the root folder
    // shows too.
    const std::map<std::string, std::string> before = treeOf(program.folder());
    program.run({[&] {
        // Set by hand, so that the check after the save shows the failure did not clear it.
        editorMode.dirty = true;
        saveAsNewNote(GetParam() + u"\r\nbody");
        ASSERT_EQ(messageBoxCount(), 1u);
        EXPECT_EQ(lastMessageBox()->caption, u"Error");
        EXPECT_EQ(lastMessageBox()->type, MB_OK | MB_ICONERROR);
        EXPECT_EQ(lastMessageBox()->text, u"Can not save file");
        EXPECT_TRUE(editorMode.dirty);
        forgetChanges();
    }});
    EXPECT_EQ(treeOf(program.folder()), before);
}

// A first line as a test name: its letters, and its dots and slashes
// spelled out.
std::string spelledOut(const std::u16string& line)
{
    std::string name;
    // Spells out what test names may not contain, and keeps the names distinct: "..\x" becomes
    // DotDotBackslashx. The cast at the end is enough for ASCII lines only.
    for (const char16_t c : line) {
        if (c == u'.')
            name += "Dot";
        else if (c == u'/')
            name += "Slash";
        else if (c == u'\\')
            name += "Backslash";
        else
            name += static_cast<char>(c);
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(NoteFiles, RefusedFirstLine,
                         ::testing::Values(u"..\\x", u"a/b", u"sub\\keep", u"..", u".", u"/x", u"\\"),
                         [](const auto& info) { return spelledOut(info.param); });

TEST(NoteFiles, NoFileAndNoFirstLineNamingWritesNothing)
{
    // The same key follows the value 1 that editorSettings puts first, and the later one has to
    // win; the step checks that before it relies on it.
    ProgramRun program(editorSettings("[Filename]\nfilename.syncfirstline = 0\n"));
    program.writeFile("notes/keep.txt", "keep\n");
    const std::map<std::string, std::string> before = treeOf(program.folder());
    program.run({[&] {
        ASSERT_FALSE(editorMode.syncFirstLine);
        editorMode.dirty = true;
        saveAsNewNote(u"Shopping list\r\n");
        ASSERT_EQ(messageBoxCount(), 1u);
        EXPECT_EQ(lastMessageBox()->caption, u"Error");
        EXPECT_TRUE(editorMode.dirty);
        forgetChanges();
    }});
    EXPECT_EQ(treeOf(program.folder()), before);
}

TEST(NoteFiles, AnUnreadableNoteIsNotEntered)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "a\n");
    fs::create_directories(program.folder() / "notes/folder.txt");
    program.run({[&] {
                     // A readable note is opened and left first, so the editor holds a known path,
                     // text and view that the failed opens below must leave as they are.
                     openNoteInEditor(kNote);
                     command(IDM_EDITOR_SMART);
                     command(IDM_EDITOR_CLOSE);
                 },
                 [&] {
                     for (LPCWSTR path : {u"notes\\missing.txt", u"notes\\folder.txt"}) {
                         SCOPED_TRACE(Utf16ToUtf8(path));
                         // Makes the count below speak of this path alone.
                         clearShownMessageBoxes();
                         openNoteInEditor(path);
                         ASSERT_EQ(messageBoxCount(), 1u);
                         EXPECT_EQ(lastMessageBox()->caption, u"Error");
                         EXPECT_EQ(lastMessageBox()->type, MB_OK | MB_ICONERROR);
                         EXPECT_EQ(currentMode, &browserMode);
                         EXPECT_TRUE(IsWindowVisible(browserMode.window));
                         EXPECT_FALSE(IsWindowVisible(editorMode.window));
                         EXPECT_EQ(editorMode.filePath, kNote);
                         EXPECT_EQ(editText(), u"a\r\n");
                         EXPECT_EQ(editorMode.viewState, ModeEditor::ViewState::Text);
                     }
                 }});
}

// A save that cannot be completed tells the user, keeps the note dirty, the
// old file whole, and the editor shown, whichever command asked for it.
struct FailedSaveCase {
    const char* name;
    // Sent through the main window, as a menu or key would send it.
    WORD command;
    int answer;  // to the unsaved-changes question; 0 for none
};

void PrintTo(const FailedSaveCase& c, std::ostream* out)
{
    *out << c.name;
}

// Shared by the tests below, which differ only in how they make the save fail; each of them runs
// with every command in the list.
class FailedSave : public ::testing::TestWithParam<FailedSaveCase> {
protected:
    // Runs the command on a dirty note and checks what stays.
    void expectNothingLost(ProgramRun& program, const std::function<void()>& spoil, const std::u16string& message)
    {
        const FailedSaveCase& c = GetParam();
        program.writeFile("notes/a.txt", "old\n");
        std::map<std::string, std::string> before;
        program.run({[&] { openNoteInEditor(kNote); },
                     [&] { typeAtStart(u"new "); },
                     [&] {
                         // Spoiled after the typing and before the snapshot, so the obstacle
                         // itself belongs to the state that must not change.
                         spoil();
                         before = treeOf(program.folder());
                         // Has to be queued before the command, because the question comes up
                         // while the command runs.
                         if (c.answer != 0)
                             queueAnswer(c.answer);
                         command(c.command);
                     },
                     [&] {
                         ASSERT_NE(lastMessageBox(), nullptr);
                         EXPECT_EQ(lastMessageBox()->caption, u"Error");
                         EXPECT_EQ(lastMessageBox()->text, message);
                         EXPECT_EQ(lastMessageBox()->type, MB_OK | MB_ICONERROR);
                         EXPECT_TRUE(editorMode.dirty);
                         EXPECT_EQ(currentMode, &editorMode);
                         EXPECT_NE(mainWindow(), nullptr);
                         EXPECT_EQ(treeOf(program.folder()), before);
                         forgetChanges();
                     }});
        // Had an exit command ended the program despite the failed save, the step with the checks
        // would not have run, and only this count would tell.
        EXPECT_EQ(program.stepsRun(), 4u);
    }
};

TEST_P(FailedSave, AFolderWhereTheFileWouldGo)
{
    ProgramRun program(editorSettings());
    expectNothingLost(
        program,
        [&] {
            fs::remove(program.folder() / "notes/a.txt");
            // The folder is not empty, so it can not be swapped for a file by simply removing it.
            fs::create_directories(program.folder() / "notes/a.txt/inside");
        },
        u"Can not save file");
}

TEST_P(FailedSave, AFirstLineThatLeavesTheRootFolder)
{
    ProgramRun program(editorSettings());
    expectNothingLost(
        program,
        [] {
            // Without its path the dirty note has to be named by its first line, which here points
            // to the folder above notes. That folder is part of the snapshot.
            editorMode.filePath.clear();
            SetWindowTextW(editorMode.editWindow, u"..\\escape\r\n");
        },
        u"Can not save file");
}

// The two save commands ask nothing, so no answer is queued for them. Close and exit reach the
// save only through a Yes to the unsaved-changes question.
INSTANTIATE_TEST_SUITE_P(NoteFiles, FailedSave,
                         ::testing::Values(FailedSaveCase{"Save", IDM_EDITOR_SAVE, 0},
                                           FailedSaveCase{"SaveClose", IDM_EDITOR_SAVE_CLOSE, 0},
                                           FailedSaveCase{"CloseYes", IDM_EDITOR_CLOSE, IDYES},
                                           FailedSaveCase{"ExitYes", IDM_EDITOR_EXIT, IDYES}),
                         [](const ::testing::TestParamInfo<FailedSaveCase>& info) {
                             return std::string(info.param.name);
                         });

// The disk fills up while the note is written: in a child process whose
// file size limit the new text does not fit.
TEST(NoteFiles, RunningOutOfSpaceKeepsTheOldFileAndTheEditor)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "old\n");
    ChildOutcome outcome;
    program.run({[&] { openNoteInEditor(kNote); },
                 [&] {
                     // The 8000 letters are one byte each in UTF-8, about twice the 4096 bytes the
                     // child may write to a file.
                     SetWindowTextW(editorMode.editWindow, std::u16string(8000, u'n').c_str());
                     typeAtStart(u"more ");
                 },
                 [&] {
                     ASSERT_TRUE(editorMode.dirty);
                     outcome = runInChild(
                         [] {
                             // The signal for passing the file size limit ends a process by
                             // default. Ignored, it lets the write fail with an error, which the
                             // program can then handle like a full disk.
                             signal(SIGXFSZ, SIG_IGN);
                             command(IDM_EDITOR_SAVE_CLOSE);
                             const ShownMessageBox* shown = lastMessageBox();
                             // Judged inside the child, whose message boxes and editor state the
                             // parent does not see; the exit code carries the answer back.
                             const bool kept = shown != nullptr && shown->caption == u"Error" && editorMode.dirty &&
                                               currentMode == &editorMode;
                             return kept ? 0 : 1;
                         },
                         ChildOptions().limitingFileSize(4096));
                     // The save ran in the child only, so the note is still dirty in this process.
                     forgetChanges();
                 }});
    ASSERT_TRUE(outcome.ended && WIFEXITED(outcome.status)) << "the saving process " << outcome.describe();
    EXPECT_EQ(WEXITSTATUS(outcome.status), 0) << "the failed save was not reported, or the editor went on";
    const std::map<std::string, std::string> expected = {{"a.txt", "old\n"}};
    // The whole folder is compared, so a half-written file left beside the note would fail the
    // test as well.
    EXPECT_EQ(treeOf(program.folder() / "notes"), expected);
}

// A note longer than the editor holds, and a file that is no text, say so
// when they open, show in the rendered view only (its first 16384
// characters), take no typing, and are never saved.
struct ViewOnlyCase {
    const char* name;
    std::string bytes;
    std::u16string shown;   // what the rendered view holds
    std::u16string opened;  // the message at open
    std::u16string refused; // the message when saving
};

void PrintTo(const ViewOnlyCase& c, std::ostream* out)
{
    *out << c.name;
}

// 200 lines of 99 letters and an LF are 20000 characters, more than the editor takes. The letter
// changes from line to line, so text from the wrong place would not compare equal.
std::string twentyThousandCharacters()
{
    std::string content;
    for (int line = 0; line < 200; ++line)
        content += std::string(99, static_cast<char>('a' + line % 26)) + "\n";
    return content;
}

// Loaded, each line has a CR as well and counts 101. The cut at 16384 therefore falls after 162
// whole lines, which are 16362 characters, and 22 letters of the next.
std::u16string firstCharactersOfTwentyThousand()
{
    std::u16string loaded;
    for (int line = 0; line < 200; ++line)
        loaded += std::u16string(99, static_cast<char16_t>(u'a' + line % 26)) + u"\r\n";
    return loaded.substr(0, 16384);
}

class ViewOnlyNote : public ::testing::TestWithParam<ViewOnlyCase> {};

TEST_P(ViewOnlyNote, SaysSoAtOpenTakesNoTypingAndIsNeverSaved)
{
    const ViewOnlyCase& c = GetParam();
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", c.bytes);
    const fs::path note = program.folder() / "notes/a.txt";
    // Tells a file left alone from one replaced by a new file with the same bytes.
    const ino_t inode = inodeOf(note);
    program.run({[&] {
                     openNoteInEditor(kNote);
                     ASSERT_EQ(messageBoxCount(), 1u);
                     EXPECT_EQ(lastMessageBox()->caption, u"Warning");
                     EXPECT_EQ(lastMessageBox()->text, c.opened);
                     EXPECT_EQ(lastMessageBox()->type, MB_OK | MB_ICONWARNING);
                     EXPECT_EQ(viewerText(), c.shown);
                     // For an ordinary note this command switches to the edit text; here the
                     // rendered view has to stay and the edit control stays parked.
                     command(IDM_EDITOR_SMART);
                     EXPECT_EQ(editorMode.viewState, ModeEditor::ViewState::Rendered);
                     EXPECT_EQ(corners(editorMode.editRect), kParked);
                     typeText(u"typed");
                     pressKey(VK_DELETE);
                 },
                 [&] {
                     EXPECT_FALSE(editorMode.dirty);
                     EXPECT_EQ(viewerText(), c.shown);
                     // The command that saves and closes must not close either, since the refused
                     // save counts as failed.
                     for (WORD save : {IDM_EDITOR_SAVE, IDM_EDITOR_SAVE_CLOSE}) {
                         clearShownMessageBoxes();
                         command(save);
                         ASSERT_NE(lastMessageBox(), nullptr);
                         EXPECT_EQ(lastMessageBox()->caption, u"Error");
                         EXPECT_EQ(lastMessageBox()->text, c.refused);
                         EXPECT_EQ(currentMode, &editorMode);
                     }
                     // No answer is queued: the note is still clean, so closing it asks nothing.
                     command(IDM_EDITOR_CLOSE);
                     EXPECT_EQ(currentMode, &browserMode);
                 }});
    EXPECT_EQ(program.stepsRun(), 2u);
    EXPECT_EQ(bytesOf(note), c.bytes);
    EXPECT_EQ(inodeOf(note), inode);
}

// In the Binary case the s suffix keeps the NULs in the string, and the viewer is expected to hold
// each of them as U+DC00. The literal is split before ELF because E is also a hex digit and would
// join the escape.
INSTANTIATE_TEST_SUITE_P(
    NoteFiles, ViewOnlyNote,
    ::testing::Values(
        ViewOnlyCase{"TooLong", twentyThousandCharacters(), firstCharactersOfTwentyThousand(),
                     u"The note is too long to edit: it opens in the rendered view only, and typing is not possible",
                     u"Can not save file: the note is too long to edit"},
        ViewOnlyCase{"Binary", "\x7F" "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x3E\x00"s,
                     u"\x7F" "ELF\x02\x01\x01\xDC00\xDC00\xDC00\xDC00\xDC00\xDC00\xDC00\xDC00\xDC00\x03\xDC00>\xDC00",
                     u"The file is not a text note: it opens in the rendered view only, and it is never saved",
                     u"Can not save file: it is not a text note"}),
    [](const ::testing::TestParamInfo<ViewOnlyCase>& info) { return std::string(info.param.name); });

// Root saving another user's note leaves it theirs, with its mode.
TEST(NoteFiles, SavingKeepsTheNotesOwnerAndMode)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "old\n");
    const fs::path note = program.folder() / "notes/a.txt";
    ASSERT_EQ(chown(note.c_str(), 65534, 65534), 0);
    // Narrower than the mode a new file usually gets, so a save that made a new file without
    // carrying the mode over would be noticed.
    fs::permissions(note, fs::perms(0640));
    program.run({[&] { openNoteInEditor(kNote); }, [&] { typeAtStart(u"new "); }, [&] { command(IDM_EDITOR_SAVE); }});
    struct stat status {};
    ASSERT_EQ(stat(note.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    // The mask drops the file type and leaves the permission bits with the set-id and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(bytesOf(note), "new old\n");
}

// A tap on a huge note in the browser, or opening it in the editor, reads
// only what the viewer shows: in a child process that may take little more
// memory than it has.
struct HugeNoteCase {
    const char* name;
    // The way the note is reached; the function after it reads the text from the viewer that way
    // fills.
    std::function<void(LPCWSTR path)> open;
    std::function<std::u16string()> shown;
};

void PrintTo(const HugeNoteCase& c, std::ostream* out)
{
    *out << c.name;
}

class HugeNote : public ::testing::TestWithParam<HugeNoteCase> {};

TEST_P(HugeNote, IsReadWithinAFewMegabytes)
{
    ProgramRun program(editorSettings());
    std::string start;
    // Over 70000 bytes of real text, well past the 16384 characters shown, so the zeros that
    // follow do not reach the viewer.
    for (int line = 0; start.size() < 70000; ++line)
        start += "= line " + std::to_string(line) + " =\n";
    program.writeFile("notes/huge.txt", start);
    // Grows the file to 200 MiB with zero bytes, which most Linux file systems keep as a hole
    // without using the disk space.
    fs::resize_file(program.folder() / "notes/huge.txt", 200u << 20);
    ChildOutcome outcome;
    program.run({[&] {
        outcome = runInChild(
            [&] {
                GetParam().open(u"notes\\huge.txt");
                const std::u16string shown = GetParam().shown();
                // The shown text has to be exactly as long as the viewer's limit and begin with
                // the first lines, their LF turned into CR LF.
                return shown.size() == 16384 && shown.starts_with(u"= line 0 =\r\n= line 1 =\r\n") ? 0 : 1;
            },
            ChildOptions().limitingAddressSpaceGrowth(64u << 20));
    }});
    ASSERT_TRUE(outcome.ended && WIFEXITED(outcome.status)) << "the reading process " << outcome.describe();
    EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
}

INSTANTIATE_TEST_SUITE_P(
    NoteFiles, HugeNote,
    ::testing::Values(
        HugeNoteCase{"Preview", [](LPCWSTR path) { browserMode.setFile(path); },
                     [] { return std::u16string(browserMode.viewer.text.get()); }},
        HugeNoteCase{"Editor", [](LPCWSTR path) { openNoteInEditor(path); }, [] { return viewerText(); }}),
    [](const ::testing::TestParamInfo<HugeNoteCase>& info) { return std::string(info.param.name); });

// The longest note the editor holds loads whole, and typing stops at it.
TEST(NoteFiles, TheLongestEditableNoteLoadsWholeAndTypingStopsAtTheLimit)
{
    ProgramRun program(editorSettings());
    // 16378 letters and a line end, which loads as CR LF, make 16380 characters.
    program.writeFile("notes/a.txt", std::string(16378, 'a') + "\n");
    program.run({[&] {
                     openNoteInEditor(kNote);
                     EXPECT_EQ(GetWindowTextLengthW(editorMode.editWindow), 16380);
                     command(IDM_EDITOR_SMART);
                     select(0, 0);
                     // Only three of the four fit: 16380 + 3 is 16383, and the 4 is dropped.
                     typeText(u"1234");
                 },
                 [&] {
                     EXPECT_EQ(GetWindowTextLengthW(editorMode.editWindow), 16383);
                     // Typed in a step of its own, to show that the full note goes on refusing
                     // input.
                     typeText(u"5");
                 },
                 [&] {
                     EXPECT_EQ(GetWindowTextLengthW(editorMode.editWindow), 16383) << "typed beyond the limit";
                     // A note filled up to the limit is still an editable one and saves without a
                     // message.
                     command(IDM_EDITOR_SAVE);
                     EXPECT_EQ(messageBoxCount(), 0u);
                 }});
    EXPECT_EQ(bytesOf(program.folder() / "notes/a.txt"), "123" + std::string(16378, 'a') + "\n");
}

// With no notes folder named, a note saved by its first line would land at
// the top of the file system: it is refused like any other unsavable note.
TEST(NoteFiles, WithoutANotesFolderNothingIsSavedByFirstLine)
{
    // Passes the settings bare, without the editorSettings helper, so that no notes folder is
    // named.
    ProgramRun program("[Filename]\nfilename.syncfirstline = 1\n");
    program.run({[&] {
        editorMode.dirty = true;
        saveAsNewNote(u"Shopping list\r\n");
        ASSERT_EQ(messageBoxCount(), 1u);
        EXPECT_EQ(lastMessageBox()->caption, u"Error");
        EXPECT_TRUE(editorMode.dirty);
        forgetChanges();
    }});
    // Looks at the real top of the file system, outside the run's folder, where an empty root
    // joined with the name would lead.
    EXPECT_FALSE(std::filesystem::exists("/Shopping list.txt"));
}
