#pragma once
// The browser mode: the folder tree, the note list and a rendered preview,
// laid out in one of ten layouts chosen in the settings file.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "app/mode.h"
#include "browser/file_browser.h"
#include "browser/find_notes.h"
#include "browser/folder_browser.h"
#include "browser/note_index.h"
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
    // Back from the editor: the preview shows the note edited there (or,
    // when that had no file, its own note) as it now is on disk.
    void previewFromDisk(const std::u16string& editedPath);

    // Following the disk: the browser window hears of every change below
    // the notes folder, hands it to the editor, and once the burst has been
    // heard brings the tree, the list and the preview in line with the disk.
    static constexpr UINT WM_FOLLOWDISK = WM_APP + 0x0102;
    void watchNotesFolder();
    void onDiskChange(const FILECHANGEINFO& change);
    void followDisk();
    // Find's index starts reading after the first paint.
    void startIndexAfterFirstPaint();

    HWND mainWindow = nullptr;
    HINSTANCE instance = nullptr;
    Settings* settings = nullptr;
    FolderBrowser tree;
    FileBrowser list;
    MemoViewer viewer;
    NoteIndex notes;
    NoteFinder finder;
    BrowserLayout layout = LayoutNone;
    std::int32_t splitX = 0;
    std::int32_t splitY = 0;
    RECT treeRect;
    RECT listRect;
    RECT previewRect;

private:
    void noteFolderChanged(LPCWSTR folder);
    void notePreviewRenamed(const FILECHANGEINFO& change);
    void readPreviewAgain();

    // What the changes heard since the last followDisk left to do.
    std::map<std::string, std::u16string> changedFolders;  // by native path
    bool listChanged = false;
    bool previewChanged = false;
    std::u16string caretAfterRename;  // where the caret goes once its folder's new name is shown
    bool followPosted = false;
    bool followingDisk = false;  // re-selections made to follow the disk show nothing anew
    bool indexStartQueued = false;

    // The pane that the browser's Delete and Rename act on.
    enum class Target { None, Tree, List };

    Target commandTarget() const;
    RECT previewBorders() const;
    bool listShowsNotes() const;
    bool hasNotesFolder() const;
    void newFile();
    void newFileInTree();
    void newFileInList(const std::u16string& folder);
    void newFolder();
    void deleteChosen();
    void deleteInTree();
    void deleteInList();
    bool userConfirmsDelete(const std::u16string& name) const;
    void forgetDeletedFile();
    void renameChosen();
};

LRESULT browserWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The ten layouts' names in the settings file, in number order, and the
// layout a name gives (LayoutNone for any other text).
std::span<const LPCWSTR> layoutNames();
BrowserLayout layoutNamed(LPCWSTR name);
