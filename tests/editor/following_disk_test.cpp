// The editor and a note that another program changes while it is open: read
// again when clean, kept in a conflict copy beside it when dirty, written
// again when deleted. The whole program runs on real files.

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/disk_changes.h"
#include "tests/editor/editor_support.h"

namespace {

using namespace editor_test;
using namespace platform::testing;

constexpr LPCWSTR kNote = u"notes\\a.txt";

void settle()
{
    deliverChanges();
    runUntilIdle();
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

void typeAtStart(const std::u16string& typed)
{
    command(IDM_EDITOR_SMART);
    select(0, 0);
    typeText(typed);
}

// The files of the notes folder whose names hold "(conflict ".
std::vector<fs::path> conflictCopies(const fs::path& notes)
{
    std::vector<fs::path> copies;
    for (const fs::directory_entry& entry : fs::directory_iterator(notes)) {
        if (entry.path().filename().string().find(" (conflict ") != std::string::npos)
            copies.push_back(entry.path());
    }
    return copies;
}

// "a (conflict YYYY-MM-DD HHMM).txt", the date and time in digits.
bool isConflictName(const std::string& name, const std::string& stem, const std::string& extension)
{
    const std::string start = stem + " (conflict ";
    if (!name.starts_with(start) || !name.ends_with(")" + extension))
        return false;
    const std::string stamp = name.substr(start.size(), name.size() - start.size() - extension.size() - 1);
    if (stamp.size() != 15 || stamp[4] != '-' || stamp[7] != '-' || stamp[10] != ' ')
        return false;
    return std::all_of(stamp.begin(), stamp.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == ' '; });
}

TEST(EditorFollowingDisk, ACleanNoteIsReadAgainKeepingTheCaretAndTheView)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "first line\nsecond line\n");
    program.run({[&] {
        openNoteInEditor(kNote);
        command(IDM_EDITOR_SMART);
        select(3, 5);
        writeBytes(program.folder() / "notes/a.txt", "first line\nsecond line, longer\nthird\n");
        settle();
        EXPECT_EQ(editText(), u"first line\r\nsecond line, longer\r\nthird\r\n");
        EXPECT_EQ(selection(), std::make_pair(3, 5));
        EXPECT_EQ(editorMode.viewState, ModeEditor::ViewState::Text);
        EXPECT_FALSE(editorMode.dirty);
        EXPECT_TRUE(shownMessageBoxes().empty());
        command(IDM_EDITOR_SMART);
        EXPECT_EQ(viewerText(), u"first line\r\nsecond line, longer\r\nthird\r\n");
        writeBytes(program.folder() / "notes/a.txt", "short\n");
        settle();
        EXPECT_EQ(viewerText(), u"short\r\n");
        EXPECT_EQ(editorMode.viewState, ModeEditor::ViewState::Rendered);
    }});
}

// The note is UTF-16 with CR LF; another program changes it while the user
// types. Save keeps both: the other text in the note, the user's beside it
// in the note's own form, and the editor goes on with the copy.
TEST(EditorFollowingDisk, SavingADirtyNoteThatChangedOnDiskKeepsBothTexts)
{
    ProgramRun program(editorSettings());
    const std::string utf16Note("\xFF\xFEo\0l\0d\0\r\0\n\0", 12);
    program.writeFile("notes/a.txt", utf16Note);
    const fs::path notes = program.folder() / "notes";
    program.run({[&] {
                     openNoteInEditor(kNote);
                     typeAtStart(u"mine ");
                 },
                 [&] {
                     ASSERT_TRUE(editorMode.dirty);
                     writeBytes(notes / "a.txt", "theirs\n");
                     settle();
                     EXPECT_EQ(editText(), u"mine old\r\n") << "nothing is read into a dirty note";
                     queueAnswer(IDOK);
                     command(IDM_EDITOR_SAVE);
                 },
                 [&] {
                     EXPECT_EQ(bytesOf(notes / "a.txt"), "theirs\n");
                     const std::vector<fs::path> copies = conflictCopies(notes);
                     ASSERT_EQ(copies.size(), 1u);
                     const std::string name = copies[0].filename().string();
                     EXPECT_TRUE(isConflictName(name, "a", ".txt")) << name;
                     EXPECT_EQ(bytesOf(copies[0]), std::string("\xFF\xFEm\0i\0n\0e\0 \0o\0l\0d\0\r\0\n\0", 22));
                     ASSERT_NE(lastMessageBox(), nullptr);
                     EXPECT_EQ(lastMessageBox()->caption, u"Warning");
                     EXPECT_NE(lastMessageBox()->text.find(Utf8ToUtf16(name)), std::u16string::npos);
                     EXPECT_FALSE(editorMode.dirty);
                     EXPECT_TRUE(isSamePath(editorMode.filePath, u"notes\\" + Utf8ToUtf16(name)));
                     // Going on with the copy: the next save writes it, and nothing else.
                     select(0, 0);
                     typeText(u"more ");
                 },
                 [&] {
                     const std::vector<fs::path> copies = conflictCopies(notes);
                     ASSERT_EQ(copies.size(), 1u);
                     command(IDM_EDITOR_SAVE);
                     EXPECT_EQ(conflictCopies(notes).size(), 1u);
                     EXPECT_EQ(bytesOf(copies[0]), std::string("\xFF\xFEm\0o\0r\0e\0 \0m\0i\0n\0e\0 \0o\0l\0d\0\r\0\n\0", 32));
                     EXPECT_EQ(bytesOf(notes / "a.txt"), "theirs\n");
                 }});
}

TEST(EditorFollowingDisk, YesToTheUnsavedQuestionAlsoKeepsBothAndATakenConflictNameIsNumbered)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "old\n");
    const fs::path notes = program.folder() / "notes";
    std::string first;
    program.run({[&] {
                     openNoteInEditor(kNote);
                     typeAtStart(u"mine ");
                 },
                 [&] {
                     writeBytes(notes / "a.txt", "theirs\n");
                     queueAnswer(IDYES);
                     queueAnswer(IDOK);
                     command(IDM_EDITOR_CLOSE);
                 },
                 [&] {
                     EXPECT_EQ(currentMode, &browserMode);
                     ASSERT_EQ(conflictCopies(notes).size(), 1u);
                     EXPECT_EQ(bytesOf(conflictCopies(notes)[0]), "mine old\n");
                     openNoteInEditor(kNote);
                     typeAtStart(u"again ");
                 },
                 [&] {
                     writeBytes(notes / "a.txt", "theirs twice\n");
                     // The copy's name is taken when both saves fall in one minute.
                     first = conflictCopies(notes)[0].filename().string();
                     queueAnswer(IDOK);
                     command(IDM_EDITOR_SAVE);
                     const std::vector<fs::path> copies = conflictCopies(notes);
                     ASSERT_EQ(copies.size(), 2u);
                     EXPECT_EQ(bytesOf(notes / first), "mine old\n");
                     for (const fs::path& copy : copies) {
                         if (copy.filename() != first) {
                             EXPECT_EQ(bytesOf(copy), "again theirs\n");
                         }
                     }
                 }});
}

TEST(EditorFollowingDisk, ANoteDeletedByAnotherProgramIsWrittenAgainOnSave)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "old\n");
    const fs::path notes = program.folder() / "notes";
    program.run({[&] {
        openNoteInEditor(kNote);
        typeAtStart(u"kept ");
    },
    [&] {
        fs::remove(notes / "a.txt");
        settle();
        command(IDM_EDITOR_SAVE);
        EXPECT_EQ(bytesOf(notes / "a.txt"), "kept old\n");
        EXPECT_TRUE(conflictCopies(notes).empty());
        EXPECT_TRUE(shownMessageBoxes().empty());
    }});
}

// The program's own saves are what it last wrote: saving again, changed or
// not, writes the note and makes no copy.
TEST(EditorFollowingDisk, TheProgramsOwnSavesAreNoConflict)
{
    ProgramRun program(editorSettings());
    program.writeFile("notes/a.txt", "old\r\n");
    const fs::path notes = program.folder() / "notes";
    program.run({[&] {
        openNoteInEditor(kNote);
        command(IDM_EDITOR_SAVE);
        typeAtStart(u"new ");
    },
    [&] {
        settle();
        command(IDM_EDITOR_SAVE);
        command(IDM_EDITOR_SAVE);
        settle();
        EXPECT_EQ(bytesOf(notes / "a.txt"), "new old\r\n");
        EXPECT_TRUE(conflictCopies(notes).empty());
        EXPECT_TRUE(shownMessageBoxes().empty());
        EXPECT_EQ(editText(), u"new old\r\n");
    }});
}

// The folders below the notes folder are watched on a thread of the watch
// after the start; a note given on the command line is read by the editor
// only once its folder is watched, so a change made at once is not missed,
// however far the walk has come (here: not beyond the notes folder).
TEST(EditorFollowingDisk, ANoteGivenAtStartLiesInAWatchedFolderOnceOpen)
{
    ProgramRun program(editorSettings());
    holdWatchWalks(0);
    for (int i = 0; i < 100; ++i)
        fs::create_directories(program.folder() / ("notes/f" + std::to_string(i) + "/inner"));
    program.writeFile("notes/f50/inner/a.txt", "first\n");
    std::optional<bool> watchedWhenOpen;
    std::function<void()> poll = [&] {
        if (editorMode.filePath.empty()) {
            QTimer::singleShot(0, poll);
            return;
        }
        const std::vector<std::u16string> watched = watchedFolders(browserMode.window);
        watchedWhenOpen = std::any_of(watched.begin(), watched.end(),
                                      [](const std::u16string& folder) { return folder.ends_with(u"f50\\inner"); });
    };
    QTimer::singleShot(0, poll);
    program.run({[&] {
                     ASSERT_TRUE(watchedWhenOpen.has_value()) << "the note did not open";
                     EXPECT_TRUE(*watchedWhenOpen);
                     writeBytes(program.folder() / "notes/f50/inner/a.txt", "second\n");
                     settle();
                     EXPECT_EQ(editText(), u"second\r\n");
                 }},
                u"notes/f50/inner/a.txt");
    holdWatchWalks(-1);
}

}  // namespace
