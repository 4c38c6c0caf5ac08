#pragma once
// Helpers for the editor's tests: the whole program runs in a folder of its
// own (tests/support/program_run.h) and these reach into it from the steps.

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "app/modes.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"
#include "tests/support/program_run.h"

namespace editor_test {

namespace fs = std::filesystem;

// The notes below the run's folder are "notes\..." to the program, the
// root folder being "notes"; first lines name files there.
inline std::string editorSettings(const std::string& extra = {})
{
    return testSettings("[Filename]\nfilename.syncfirstline = 1\n" + extra);
}

inline HWND mainWindow()
{
    return FindWindowW(u"PAGELARK", u"Pagelark");
}

// A menu or key command, as the soft-key bar sends it.
inline void command(WORD id)
{
    SendMessageW(mainWindow(), WM_COMMAND, id, 0);
}

inline std::u16string editText()
{
    const int length = GetWindowTextLengthW(editorMode.editWindow);
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(editorMode.editWindow, text.data(), length + 1)));
    return text;
}

inline std::u16string viewerText()
{
    return editorMode.viewer.text ? std::u16string(editorMode.viewer.text.get()) : std::u16string();
}

// The selection as EM_GETSEL gives it: start, then end.
inline std::pair<int, int> selection()
{
    const auto packed = static_cast<UINT_PTR>(SendMessageW(editorMode.editWindow, EM_GETSEL, 0, 0));
    return {LOWORD(packed), HIWORD(packed)};
}

inline void select(int start, int end)
{
    SendMessageW(editorMode.editWindow, EM_SETSEL, static_cast<WPARAM>(start), end);
}

// A rectangle as left, top, right, bottom, to compare and print.
using Corners = std::array<LONG, 4>;

inline Corners corners(const RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// Where a child the editor hides stands: at -1, -1 with no size.
inline constexpr Corners kParked = {-1, -1, -1, -1};

inline std::optional<std::string> bytesOf(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline ino_t inodeOf(const fs::path& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Every entry below the folder with its content ("/" for folders, the
// link's target for links), to see that nothing else was written.
inline std::map<std::string, std::string> treeOf(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        if (entry.is_symlink())
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            entries[name] = "/";
        else
            entries[name] = bytesOf(entry.path()).value_or("?");
    }
    return entries;
}

// The end of a run closes the main window, which asks about a dirty note;
// a test that has seen what it needs lets the run end without the question.
inline void forgetChanges()
{
    editorMode.dirty = false;
}

inline std::size_t messageBoxCount()
{
    return platform::testing::shownMessageBoxes().size();
}

inline const platform::testing::ShownMessageBox* lastMessageBox()
{
    const auto& shown = platform::testing::shownMessageBoxes();
    return shown.empty() ? nullptr : &shown.back();
}

}  // namespace editor_test
