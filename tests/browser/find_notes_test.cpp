// Find across notes, through the real dialog and controls: the order of the
// results, case folding and the encodings, narrowing and widening as the
// user types, showing a result in the browser and in the editor, Find next
// and Find prev around the ends, the index following the program's own
// saves, renames, new notes and deletes, and bad input.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/modes.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"
#include "tests/browser/browser_fixture.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;
using namespace platform::testing;
using Lines = std::vector<std::string>;

namespace {

HWND findControl(int id)
{
    HWND dialog = openDialog();
    return dialog ? GetDlgItem(dialog, id) : nullptr;
}

// Opens Find as the menu does; the dialog's loop runs the next steps.
void openFind()
{
    PostMessageW(mainWindow(), WM_COMMAND, IDM_BROWSER_FIND, 0);
}

// Replaces the query, as the user selects it all and types over it.
void typeQuery(const std::u16string& text)
{
    SendMessageW(findControl(IDC_FIND_QUERY), EM_SETSEL, 0, -1);
    if (text.empty())
        pressKey(VK_BACK);
    else
        typeText(text);
}

Lines resultLines()
{
    HWND results = findControl(IDC_FIND_RESULTS);
    const int count = static_cast<int>(SendMessageW(results, LVM_GETITEMCOUNT, 0, 0));
    Lines lines;
    for (int i = 0; i < count; ++i) {
        WCHAR text[512] = {};
        LVITEMW item;
        item.pszText = text;
        item.cchTextMax = 512;
        SendMessageW(results, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        lines.push_back(utf8(text));
    }
    return lines;
}

int selectedResult()
{
    return static_cast<int>(
        SendMessageW(findControl(IDC_FIND_RESULTS), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::string windowText(HWND window)
{
    WCHAR text[512] = {};
    GetWindowTextW(window, text, 512);
    return utf8(text);
}

std::string countLine()
{
    return windowText(findControl(IDC_FIND_COUNT));
}

int scrollPosition(HWND window)
{
    SCROLLINFO info;
    info.fMask = SIF_POS;
    GetScrollInfo(window, SB_VERT, &info);
    return info.nPos;
}

// A note of `lines` lines, "line 0" to "line N", with `word` on line `at`.
std::string numberedLines(int lines, int at, const std::string& word)
{
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "line " + std::to_string(i) + (i == at ? " " + word : "") + "\n";
    return text;
}

// A text as UTF-16 with its byte-order mark, little or big end first.
std::string utf16(const std::u16string& text, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

template <std::size_t size>
std::string bytesOf(const char (&literal)[size])
{
    return std::string(literal, size - 1);
}

WPARAM listRow(const std::string& name)
{
    const Lines names = listNames();
    return static_cast<WPARAM>(std::find(names.begin(), names.end(), name) - names.begin());
}

std::string selectedListName()
{
    const int row = static_cast<int>(
        SendMessageW(browserMode.list.window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return row < 0 ? std::string() : listNames()[static_cast<std::size_t>(row)];
}

}  // namespace

// Notes whose name holds the query come first, then those whose text does;
// each group in the tree's order: a folder's notes, then its subfolders.
TEST(FindNotes, NameMatchesFirstThenTextMatchesEachInTreeOrder)
{
    ProgramRun program(browserSettings("all"));
    program.writeFile("notes/zeta.txt", "a plain apple here");
    program.writeFile("notes/Apple pie.txt", "nothing");
    program.writeFile("notes/b/APPLE.txt", "");
    program.writeFile("notes/b/c/list.txt", "APPLES");
    program.writeFile("notes/a/crab.txt", "crab apple");
    program.writeFile("notes/a/apples.doc", "apple");
    program.writeFile("notes/a/apple/inner.txt", "nothing");
    program.writeFile("notes/a/apple.txt.bak", "apple");
    Lines results;
    std::string count;
    program.run({[] { openFind(); },
                 [] { typeQuery(u"apple"); },
                 [&] {
                     results = resultLines();
                     count = countLine();
                     closeDialog();
                 }});
    EXPECT_EQ(results, (Lines{"Apple pie.txt", "APPLE.txt — b", "zeta.txt", "crab.txt — a", "list.txt — b/c"}));
    EXPECT_EQ(count, "5 notes");
}

struct FoldingCase {
    const char* name;
    std::string bytes;  // the note's file
    std::u16string query;
    Lines found;
};

// Each note is decoded as the editor reads it, and the query and the text
// are compared with their case folded.
TEST(FindNotes, CaseFoldingAndEncodings)
{
    const std::vector<FoldingCase> cases = {
        {"utf8", "Viel ÄRGER heute", u"ärger", {"utf8-upper-query.txt", "utf8.txt"}},
        {"utf8-upper-query", "viel ärger heute", u"ÄRGER", {"utf8-upper-query.txt", "utf8.txt"}},
        {"utf8-mark", "\xEF\xBB\xBFGreek \xCE\xA3\xCE\x8A\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3", u"σίσυφος",
         {"utf8-mark.txt"}},
        {"utf16le", utf16(u"Hand 한글 written", false), u"hand 한글", {"utf16le.txt"}},
        {"utf16be", utf16(u"ONE WORD", true), u"one word", {"utf16be.txt"}},
        {"cp949", "\xB1\xE8\xC4\xA1\xC2\xEE\xB0\xB3 recipe", u"김치", {"cp949.txt"}},
        {"hangul-as-typed", "오늘의 한글 노트", u"한글 노트", {"hangul-as-typed.txt"}},
        {"stand-ins-keep-words", "bad \xFF\xFE\xFD bytes, then a term", u"A TERM", {"stand-ins-keep-words.txt"}},
        {"blanks-dropped", "a needle here", u"  \tneedle\u3000 ", {"blanks-dropped.txt"}},
        {"no-match", "nothing to see", u"absent", {}},
        {"across-a-line-break", "first\nsecond", u"first second", {}},
    };
    ProgramRun program(browserSettings("all"));
    for (const FoldingCase& c : cases)
        program.writeFile(std::string("notes/") + c.name + ".txt", c.bytes);
    std::vector<Lines> found(cases.size());
    std::vector<std::function<void()>> steps = {[] { openFind(); }};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        steps.push_back([&, i] { typeQuery(cases[i].query); });
        steps.push_back([&, i] { found[i] = resultLines(); });
    }
    steps.push_back([] { closeDialog(); });
    program.run(steps);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(found[i], cases[i].found);
    }
}

// Every letter typed updates the results at once; a longer query narrows
// them, a shorter one widens them again.
TEST(FindNotes, ResultsFollowTheQueryAsItIsTyped)
{
    ProgramRun program(browserSettings("all"));
    program.writeFile("notes/cat.txt", "category");
    program.writeFile("notes/dog.txt", "a dogma about the cat");
    program.writeFile("notes/bird.txt", "a catalogue");
    program.writeFile("notes/fish.txt", "water");
    std::vector<Lines> seen;
    std::vector<std::string> counts;
    const auto look = [&] {
        seen.push_back(resultLines());
        counts.push_back(countLine());
    };
    program.run({[] { openFind(); },
                 [] { typeText(u"c"); }, look,
                 [] { typeText(u"at"); }, look,
                 [] { typeText(u"e"); }, look,
                 [] { typeText(u"x"); }, look,
                 [] { pressKey(VK_BACK); }, look,
                 [] { pressKey(VK_BACK); }, look,
                 [] { typeQuery(u""); }, look,
                 [] { closeDialog(); }});
    const Lines all = {"cat.txt", "bird.txt", "dog.txt"};
    EXPECT_EQ(seen, (std::vector<Lines>{all, all, {"cat.txt"}, {}, {"cat.txt"}, all, {}}));
    EXPECT_EQ(counts, (std::vector<std::string>{"3 notes", "3 notes", "1 note", "0 notes", "1 note", "3 notes",
                                                "0 notes"}));
}

// Up and Down move through the results while the query keeps the focus;
// Enter shows the one chosen: its folder in the tree, the note in the list,
// and the preview with the line that holds the match at the top.
TEST(FindNotes, EnterShowsTheChosenResultInTheListAndThePreview)
{
    ProgramRun program(browserSettings("all"));
    program.writeFile("notes/a/first.txt", "a marker on top");
    program.writeFile("notes/b/c/long.txt", numberedLines(120, 70, "MARKER"));
    bool focusInDialog = false;
    int selectedAfterKeys = -1;
    program.run({[] { openFind(); },
                 [] { typeText(u"marker"); },
                 [] { pressKey(VK_DOWN); },
                 [] { pressKey(VK_DOWN); },
                 [] { pressKey(VK_UP); },
                 [] { pressKey(VK_DOWN); },
                 [&] {
                     focusInDialog = GetFocus() == findControl(IDC_FIND_QUERY);
                     selectedAfterKeys = selectedResult();
                     pressKey(VK_RETURN);
                 },
                 [] { runUntilIdle(); },
                 [&] {
                     EXPECT_EQ(openDialog(), nullptr);
                     EXPECT_EQ(utf8(selectedTreeLabel()), "c");
                     EXPECT_EQ(selectedListName(), "long.txt");
                     EXPECT_EQ(GetFocus(), browserMode.list.window);
                     ASSERT_GT(browserMode.viewer.lineTops.size(), 70u);
                     EXPECT_EQ(scrollPosition(browserMode.viewer.window), browserMode.viewer.lineTops[70]);
                     EXPECT_GT(browserMode.viewer.lineTops[70], 0);
                 }});
    EXPECT_TRUE(focusInDialog);
    EXPECT_EQ(selectedAfterKeys, 1);
}

// OK with no result moved to shows the first; the query is kept and comes
// back selected. Escape changes nothing, not even the query kept.
TEST(FindNotes, OkShowsTheFirstResultAndEscapeChangesNothing)
{
    ProgramRun program(browserSettings("all"));
    program.writeFile("notes/one.txt", "kiwi");
    program.writeFile("notes/two.txt", "kiwi");
    program.run({[] { openFind(); },
                 [] { typeText(u"KIWI"); },
                 [] { pressDialogOk(); },
                 [] {
                     EXPECT_EQ(selectedListName(), "one.txt");
                     tapListItem(u"two.txt");
                     openFind();
                 },
                 [] {
                     EXPECT_EQ(windowText(findControl(IDC_FIND_QUERY)), "KIWI");
                     DWORD start = 0;
                     DWORD end = 0;
                     SendMessageW(findControl(IDC_FIND_QUERY), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                                  reinterpret_cast<LPARAM>(&end));
                     EXPECT_EQ(start, 0u);
                     EXPECT_EQ(end, 4u);
                     typeText(u"other");
                 },
                 [] { pressKey(VK_ESCAPE); },
                 [] {
                     EXPECT_EQ(openDialog(), nullptr);
                     EXPECT_EQ(selectedListName(), "two.txt");
                     EXPECT_EQ(browserMode.finder.lastQuery, u"KIWI");
                 }});
}

// In a layout without a list or a preview the note opens in the editor,
// rendered, with the line that holds the match at the top.
TEST(FindNotes, TreeOnlyOpensTheResultInTheEditor)
{
    ProgramRun program(browserSettings("TreeOnly"));
    program.writeFile("notes/deep/long.txt", numberedLines(100, 60, "needle"));
    program.run({[] { openFind(); },
                 [] { typeText(u"Needle"); },
                 [] { pressDialogOk(); },
                 [] { runUntilIdle(); },
                 [] {
                     EXPECT_EQ(currentMode, &editorMode);
                     EXPECT_EQ(editorMode.viewState, ModeEditor::ViewState::Rendered);
                     EXPECT_EQ(utf8(editorMode.filePath).ends_with("deep\\long.txt"), true) << utf8(editorMode.filePath);
                     ASSERT_GT(editorMode.viewer.lineTops.size(), 60u);
                     EXPECT_GT(editorMode.viewer.lineTops[60], 0);
                     EXPECT_EQ(scrollPosition(editorMode.viewer.window), editorMode.viewer.lineTops[60]);
                 }});
}

// F3 and Shift+F3 step from the result shown last, around both ends;
// before any query they open Find.
TEST(FindNotes, FindNextAndPrevWrapAroundTheResults)
{
    ProgramRun program(browserSettings("all"));
    program.writeFile("notes/x/a.txt", "plum");
    program.writeFile("notes/x/b.txt", "plum");
    program.writeFile("notes/y/c.txt", "plum");
    bool openedByF3 = false;
    std::vector<std::string> shown;
    const auto look = [&] { shown.push_back(utf8(selectedTreeLabel()) + "/" + selectedListName()); };
    program.run({[] { pressKey(VK_F3); },
                 [&] {
                     openedByF3 = openDialog() != nullptr;
                     typeText(u"plum");
                 },
                 [] { pressDialogOk(); }, look,
                 [] { pressKey(VK_F3); }, look,
                 [] { pressKey(VK_F3); }, look,
                 [] { pressKey(VK_F3); }, look,
                 [] { pressKey(VK_F3, false, true); }, look,
                 [] { pressKey(VK_F3, false, true); }, look,
                 [] { chooseCommand(IDM_BROWSER_FIND_PREV); }, look,
                 [] { chooseCommand(IDM_BROWSER_FIND_NEXT); }, look});
    EXPECT_TRUE(openedByF3);
    EXPECT_EQ(shown, (std::vector<std::string>{"x/a.txt", "x/b.txt", "y/c.txt", "x/a.txt", "y/c.txt", "x/b.txt",
                                               "x/a.txt", "x/b.txt"}));
}

TEST(FindNotes, CtrlFOpensFindWhicheverPaneHasTheFocus)
{
    ProgramRun program(browserSettings("all"));
    program.writeFile("notes/n.txt", "text");
    std::vector<bool> opened;
    const auto look = [&] {
        opened.push_back(openDialog() != nullptr);
        closeDialog();
    };
    program.run({[] { SetFocus(browserMode.tree.window); }, [] { pressKey('F', true); }, look,
                 [] { tapListItem(u"n.txt"); }, [] { pressKey('F', true); }, look,
                 [] { SetFocus(browserMode.viewer.window); }, [] { pressKey('F', true); }, look});
    EXPECT_EQ(opened, (std::vector<bool>{true, true, true}));
}

// Saves, new notes, renames and deletes made in the program reach the
// results at once.
TEST(FindNotes, TheProgramsOwnChangesReachTheResults)
{
    ProgramRun program(browserSettings("all"));
    program.writeFile("notes/a/old.txt", "first words");
    program.writeFile("notes/a/gone.txt", "doomed words");
    program.writeFile("notes/f/inner.txt", "folder words");
    std::vector<Lines> seen;
    const auto findNow = [&](const std::u16string& query) {
        return [&, query] {
            openFind();
            platform::testing::post([query] { typeText(query); });
        };
    };
    const auto look = [&] {
        seen.push_back(resultLines());
        closeDialog();
    };
    program.run({
        // A save.
        [] { tapTreeItem(u"ROOT/a"); },
        [] { doubleTapListItem(u"old.txt"); },
        [] {
            SendMessageW(mainWindow(), WM_COMMAND, IDM_EDITOR_SMART, 0);
            SetFocus(editorMode.editWindow);
            typeText(u"zebra ");
        },
        [] { chooseCommand(IDM_EDITOR_SAVE_CLOSE); },
        findNow(u"zebra"), look,
        // A rename in the list.
        [] { tapListItem(u"old.txt"); },
        [] { SendMessageW(browserMode.list.window, LVM_EDITLABELW, listRow("old.txt"), 0); },
        [] { typeLabel(u"fresh.txt"); },
        findNow(u"fresh"), look,
        findNow(u"zebra"), look,
        // A delete in the list.
        [] { tapListItem(u"gone.txt"); },
        [] { deleteAnswering(IDOK); },
        findNow(u"doomed"), look,
        // A new note.
        [] { chooseCommand(IDM_BROWSER_NEW_FILE); },
        [] { typeLabel(u"새 노트.txt"); },
        findNow(u"새"), look,
        // A folder renamed in the tree, then deleted.
        [] { tapTreeItem(u"ROOT/f"); },
        [] { SendMessageW(browserMode.tree.window, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(treeItem(u"ROOT/f"))); },
        [] { typeLabel(u"g"); },
        findNow(u"folder"), look,
        [] {
            SetFocus(browserMode.tree.window);
            deleteAnswering(IDOK);
        },
        findNow(u"folder"), look,
    });
    EXPECT_EQ(seen, (std::vector<Lines>{{"old.txt — a"},
                                        {"fresh.txt — a"},
                                        {"fresh.txt — a"},
                                        {},
                                        {"새 노트.txt — a"},
                                        {"inner.txt — g"},
                                        {}}));
}

// A note deleted behind the program's back is dropped when it would be
// shown, without a word; the others stay.
TEST(FindNotes, ANoteGoneFromTheDiskIsDroppedWhenShown)
{
    ProgramRun program(browserSettings("all"));
    program.writeFile("notes/a.txt", "shared");
    program.writeFile("notes/b.txt", "shared");
    Lines afterwards;
    program.run({[] { openFind(); },
                 [] { typeText(u"shared"); },
                 [&] {
                     fs::remove(program.folder() / "notes/a.txt");
                     pressDialogOk();
                 },
                 [] {
                     EXPECT_EQ(selectedListName(), "");
                     openFind();
                 },
                 [&] {
                     afterwards = resultLines();
                     closeDialog();
                 },
                 [] { pressKey(VK_F3); },
                 [] { EXPECT_EQ(selectedListName(), "b.txt"); }});
    EXPECT_EQ(afterwards, (Lines{"b.txt"}));
    EXPECT_TRUE(messageTexts().empty());
}

// Notes that cannot be read, a pipe and a binary file named like notes, and
// queries of any length or of nothing but blanks or punctuation: no
// message, no hang, and the other results stay right.
TEST(FindNotes, BadInputLeavesTheOtherResultsRight)
{
    ProgramRun program(browserSettings("all"));
    program.writeFile("notes/good.txt", "plain words");
    program.writeFile("notes/locked.txt", "plain secret");
    program.writeFile("notes/binary.txt", bytesOf("\0\x01\xFF plain\0\x80\x81 words"));
    fs::permissions(program.folder() / "notes/locked.txt", fs::perms::none);
    ASSERT_EQ(mkfifo((program.folder() / "notes/pipe plain.txt").c_str(), 0600), 0);
    std::vector<Lines> seen;
    const auto look = [&] { seen.push_back(resultLines()); };
    program.run({[] { openFind(); },
                 [] { typeText(u"plain"); }, look,
                 [] { typeQuery(u"   \t "); }, look,
                 [] { typeQuery(u"!?."); }, look,
                 [] { typeQuery(std::u16string(300, u'w')); }, look,
                 [] { typeQuery(u"\xD800"); }, look,
                 [] { typeQuery(u"words"); }, look,
                 [] { closeDialog(); }});
    fs::permissions(program.folder() / "notes/locked.txt", fs::perms::owner_all);
    const bool privileged = geteuid() == 0;
    Lines plain = {"pipe plain.txt", "binary.txt", "good.txt"};
    if (privileged)
        plain.push_back("locked.txt");
    // The binary file is read whole, as the editor reads it, its NULs kept.
    EXPECT_EQ(seen, (std::vector<Lines>{plain, {}, {}, {}, {}, {"binary.txt", "good.txt"}}));
    EXPECT_TRUE(messageTexts().empty());
}
