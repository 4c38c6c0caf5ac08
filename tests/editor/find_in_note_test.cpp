// Find in the note, through the real dialog and the edit control: OK looks
// from the caret on, Find next and Find prev step forwards and backwards
// around the ends, the rendered view puts the match's line at the top, and
// a query found nowhere is told and moves nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/editor/editor_support.h"

using namespace editor_test;
using namespace platform::testing;

namespace {

constexpr LPCWSTR kNote = u"notes\\a.txt";
using Selection = std::pair<int, int>;

void openFind()
{
    PostMessageW(mainWindow(), WM_COMMAND, IDM_EDITOR_FIND, 0);
}

// Opens Find, types the query over the one kept and presses OK.
std::vector<std::function<void()>> findSteps(const std::u16string& query)
{
    return {[] { openFind(); },
            [query] {
                HWND edit = GetDlgItem(openDialog(), IDC_FIND_QUERY);
                SendMessageW(edit, EM_SETSEL, 0, -1);
                typeText(query);
            },
            [] { pressDialogOk(); }};
}

std::vector<std::function<void()>> joined(std::vector<std::vector<std::function<void()>>> parts)
{
    std::vector<std::function<void()>> steps;
    for (auto& part : parts)
        steps.insert(steps.end(), part.begin(), part.end());
    return steps;
}

int scrollPosition(HWND window)
{
    SCROLLINFO info;
    info.fMask = SIF_POS;
    GetScrollInfo(window, SB_VERT, &info);
    return info.nPos;
}

}  // namespace

// Positions count CR LF as two characters, as the edit control's do; the
// case of the letters does not matter.
TEST(FindInNote, OkSelectsTheNextMatchFromTheCaretAndTheKeysStepOnAroundTheEnds)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "ärger\none ÄRGER\ntwo Ärger\n");
    std::vector<Selection> seen;
    const auto look = [&] { seen.push_back(selection()); };
    program.run(joined({
        {[] { openNoteInEditor(kNote); }, [] { command(IDM_EDITOR_SMART); }, [] { select(3, 3); }},
        findSteps(u"ÄRGER"),
        {look,
         [] { pressKey(VK_F3); }, look,
         [] { pressKey(VK_F3); }, look,
         [] { pressKey(VK_F3, false, true); }, look,
         [] { pressKey(VK_F3, false, true); }, look,
         [] { command(IDM_EDITOR_FIND_PREV); }, look,
         [] { command(IDM_EDITOR_FIND_NEXT); }, look},
    }));
    EXPECT_EQ(seen, (std::vector<Selection>{{11, 16}, {22, 27}, {0, 5}, {22, 27}, {11, 16}, {0, 5}, {11, 16}}));
    EXPECT_EQ(messageBoxCount(), 0u);
}

// In the rendered view the match is selected in the edit text all the
// same, and the viewer scrolls its line to the top.
TEST(FindInNote, TheRenderedViewScrollsTheMatchesLineToTheTop)
{
    ProgramRun program(editorSettings());
    std::string text;
    for (int i = 0; i < 120; ++i)
        text += "line " + std::to_string(i) + (i == 80 || i == 90 ? " target" : "") + "\n";
    program.writeFile("notes/a.txt", text);
    std::vector<int> tops;
    const auto look = [&] {
        ASSERT_GT(editorMode.viewer.lineTops.size(), 90u);
        tops.push_back(scrollPosition(editorMode.viewer.window));
    };
    program.run(joined({
        {[] { openNoteInEditor(kNote); }},
        findSteps(u"TARGET"),
        {[] { runUntilIdle(); }, look,
         [] {
             EXPECT_EQ(editorMode.viewState, ModeEditor::ViewState::Rendered);
             EXPECT_EQ(GetFocus(), editorMode.viewer.window);
             pressKey(VK_F3);
         },
         [] { runUntilIdle(); }, look,
         [] { pressKey(VK_F3, false, true); },
         [] { runUntilIdle(); }, look},
    }));
    ASSERT_EQ(tops.size(), 3u);
    EXPECT_EQ(tops, (std::vector<int>{editorMode.viewer.lineTops[80], editorMode.viewer.lineTops[90],
                                      editorMode.viewer.lineTops[80]}));
    EXPECT_GT(tops[0], 0);
}

TEST(FindInNote, AQueryFoundNowhereIsToldAndMovesNothing)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "some text\n");
    Selection after;
    program.run(joined({
        {[] { openNoteInEditor(kNote); }, [] { command(IDM_EDITOR_SMART); }, [] { select(2, 4); }},
        findSteps(u"absent"),
        {[&] { after = selection(); }},
    }));
    ASSERT_NE(lastMessageBox(), nullptr);
    EXPECT_EQ(lastMessageBox()->caption, u"Find");
    EXPECT_EQ(lastMessageBox()->text, u"Can not find \"absent\"");
    EXPECT_EQ(after, (Selection{2, 4}));
}

// The dialog holds the last query, selected; closing it otherwise, or F3
// before any query, looks for nothing.
TEST(FindInNote, TheDialogKeepsTheLastQueryAndClosingItFindsNothing)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "alpha beta alpha\n");
    std::string keptQuery;
    bool openedByF3 = false;
    Selection afterClose;
    program.run(joined({
        {[] { openNoteInEditor(kNote); }, [] { command(IDM_EDITOR_SMART); },
         [] { pressKey(VK_F3); },
         [&] {
             openedByF3 = openDialog() != nullptr;
             closeDialog();
         }},
        findSteps(u"beta"),
        {[] { openFind(); },
         [&] {
             WCHAR text[64] = {};
             GetWindowTextW(GetDlgItem(openDialog(), IDC_FIND_QUERY), text, 64);
             keptQuery = Utf16ToUtf8(text);
             typeText(u"alpha");
         },
         [] { pressKey(VK_ESCAPE); },
         [&] { afterClose = selection(); }},
    }));
    EXPECT_TRUE(openedByF3);
    EXPECT_EQ(keptQuery, "beta");
    EXPECT_EQ(afterClose, (Selection{6, 10}));
    EXPECT_EQ(editorMode.finder.lastQuery, u"beta");
}
