#pragma once
// The browser mode: the folder tree, the note list and a rendered preview,
// laid out in one of ten layouts chosen in the settings file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/mode.h"
#include "browser/file_browser.h"
#include "browser/folder_browser.h"
#include "viewer/memo_viewer.h"

class Settings;

enum BrowserLayout : std::uint8_t {
    LayoutNone = 0,
    LayoutTreeOnly = 1,
    LayoutTreeFile = 2,
    LayoutTreePreview = 3,
    LayoutFileOnlyNormal = 4,
    LayoutFileOnlyDaily = 5,
    LayoutFileOnlyCategory = 6,
    LayoutFilePrevNormal = 7,
    LayoutFilePrevDaily = 8,
    LayoutFilePrevCategory = 9,
    LayoutAll = 10,
};

class ModeBrowser : public Mode {
public:
    static constexpr int kWindowId = 501;

    void create(HINSTANCE instance, HWND mainWindow, Settings* settings);

    void show(int visible) override;
    void setFolder(LPCWSTR relativePath) override;
    void setFile(LPCWSTR path) override;
    LRESULT paint(HDC dc, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT onCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT onSize(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT onChildMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void computeLayout();
    static bool isNoteFile(LPCWSTR name);

    HWND mainWindow = nullptr;
    HINSTANCE instance = nullptr;
    Settings* settings = nullptr;
    FolderBrowser tree;
    FileBrowser list;
    MemoViewer viewer;
    BrowserLayout layout = LayoutNone;
    std::int32_t splitX = 0;
    std::int32_t splitY = 0;
    RECT treeRect;
    RECT listRect;
    RECT previewRect;

private:
    // The pane that the browser's Delete and Rename act on.
    enum class Target { None, Tree, List };

    Target commandTarget() const;
    bool listShowsNotes() const;
    bool hasNotesFolder() const;
    void newFile();
    void newFileInTree();
    void newFileInList(const std::u16string& folder);
    void newFolder();
    void deleteChosen();
    void renameChosen();
};

LRESULT browserWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The ten layouts' names in the settings file, in number order, and the
// layout a name gives (LayoutNone for any other text).
std::span<const LPCWSTR> layoutNames();
BrowserLayout layoutNamed(LPCWSTR name);

// A folder path and a name joined with a backslash. Folder paths end with
// one already, so the result may hold a doubled backslash, which the file
// system takes as one.
std::u16string joinedPath(std::u16string_view folder, std::u16string_view name);

// Names that a rename must refuse: empty, "." and "..", and those holding a
// separator, which would move the entry into another folder.
bool isUnsafeName(std::u16string_view name);

// Creating a folder or a note under the first free default name: "새 폴더",
// "새 폴더 (1)", "새 폴더 (2)", ... and "새 파일.txt", "새 파일 (1).txt", ...
enum class Creation { Made, Taken, Failed };
using Creator = Creation (*)(const std::u16string& path);
Creation createFolder(const std::u16string& path);
Creation createEmptyNote(const std::u16string& path);
std::u16string defaultName(std::u16string_view stem, std::uint64_t number, std::u16string_view extension);
// Tries the default names in `folder` (joined with a backslash) until one is
// created; the name used. A creation that fails for another reason than a
// taken name shows `failure` in an error box on `owner` and yields none.
std::optional<std::u16string> createUnderDefaultName(const std::u16string& folder, std::u16string_view stem,
                                                     std::u16string_view extension, Creator create, HWND owner,
                                                     LPCWSTR failure);
