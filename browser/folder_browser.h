#pragma once
// The folder tree: the folders below the root folder of the notes under a
// top item "ROOT", and in some layouts the notes of each folder too. Folders
// and notes are created, renamed and deleted here, and the selection tells
// the owner which folder to list or which note to preview.

#include <cstdint>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/pane.h"

enum class ItemKind : std::uint16_t { Folder = 0, Note = 1 };

struct FolderEntries;
class FolderReader;

class FolderBrowser : public Pane {
public:
    static constexpr int kWindowId = 503;
    // Item texts are read back with room for the longest name the file
    // system takes.
    static constexpr int kTextBufferLength = 260;
    // The folders below the root are inserted in steps of at least this
    // many entries, or half those inserted so far when that is more, as
    // far as they have been read, while the loop has nothing else to do.
    static constexpr std::size_t kEntriesPerFillStep = 2048;
    // And of at least this many times the time the loop spent on other
    // things since the last step.
    static constexpr int kFillShare = 3;
    // How long a step waits for the reader when nothing has been read: the
    // loop then sleeps rather than turning round and round.
    static constexpr std::chrono::microseconds kReaderPatience{1000};

    FolderBrowser();
    ~FolderBrowser() override;

    struct ItemText {
        std::u16string text;
        ItemKind kind = ItemKind::Folder;
    };

    void create(HINSTANCE instance, HWND parent, const Settings* settings, int left, int top, int right,
                int bottom);
    void loadImages();
    void setShowFiles(bool on) { showFiles = on; }

    HTREEITEM insertItem(LPCWSTR text, int level, ItemKind kind, HTREEITEM parent, bool sorted);
    ItemText itemText(HTREEITEM item) const;
    // Lists the folder at the path below the parent item, its subfolders
    // filled too, before it returns.
    void fill(const std::u16string& path, int level, HTREEITEM parent);
    // Reads the whole tree again from the root folder; nothing is selected.
    void reload();
    // The fill that create starts: the tree grows step by step while the
    // loop is idle, and a tap acts on what is there. Whatever changes the
    // tree's items finishes it first. The folders are read on threads of
    // the fill's own, which end with the fill, or with the tree's window.
    bool filling() const { return !pendingFolders.empty(); }
    void finishFill();

    // The path walks. A folder's path ends with a backslash, and so does a
    // note's full path; the top item stands for the root folder.
    std::u16string fullPathOf(HTREEITEM item) const;
    std::u16string folderPathOf(HTREEITEM item) const;
    std::u16string selectedRelativePath() const;
    std::u16string selectedFullPath() const;
    std::u16string selectedFolderPath() const;

    // Create a folder or an empty note with the first free default name in
    // the folder of the selected item; the name used, or none when nothing
    // is selected or the creation failed.
    std::optional<std::u16string> newFolder();
    std::optional<std::u16string> newFile();
    HTREEITEM insertChild(const std::u16string& name, ItemKind kind);
    HTREEITEM selectChildByName(const std::u16string& name);
    void editSelectedLabel();

    // What a delete acts on, taken when the user chose it: the entry goes
    // by this path whatever happens before the delete runs.
    struct DeleteTarget {
        HTREEITEM item = nullptr;
        std::u16string path;
        std::u16string label;
        ItemKind kind = ItemKind::Folder;
    };
    std::optional<DeleteTarget> selectedTarget() const;
    void deleteSelected();
    void deleteTarget(const DeleteTarget& target);
    bool removeFolderTree(const std::u16string& path);

    LRESULT onNotify(UINT message, WPARAM wParam, LPARAM header);

    // Following the disk: the children of the folder at `path` made like
    // what is on disk now, the caret and the other items kept; the item of
    // a path, and whether an item's folder or note is no longer on disk
    // (then the user is told and the tree follows the disk).
    void onFolderChanged(const std::u16string& path);
    HTREEITEM itemAtPath(std::u16string_view path) const;
    bool isGoneFromDisk(HTREEITEM item);

    // The caret item; null when nothing is selected.
    HTREEITEM selectedItem() const;
    void selectItem(HTREEITEM item);
    HTREEITEM topItem() const;
    HTREEITEM parentOf(HTREEITEM item) const;
    // The item reached by following labels joined by "/" from the top item,
    // as in "ROOT/a/n.txt"; null when there is none.
    HTREEITEM itemAtLabelPath(std::u16string_view labels) const;
    // Tells the owner about the selected item: a note to preview, a folder
    // to list.
    void reportSelection();

    LPCWSTR rootFolder = nullptr;
    int folderImage = 0;
    int noteImage = 0;
    bool showFiles = false;

private:
    // A folder found and inserted whose own entries are still to be read.
    struct PendingFolder {
        std::u16string path;
        int level = 0;
        HTREEITEM item = nullptr;
    };

    static LRESULT controlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
    void startFill(HTREEITEM rootItem);
    bool fillStep();
    void startReading();
    void endFillWhenDone();
    void stopFill();
    std::size_t readNextFolder(std::vector<PendingFolder>& pending, std::vector<PendingFolder>& found);
    std::size_t insertFolderRead(const FolderEntries& entries);
    std::size_t insertEntries(const PendingFolder& folder, const FolderEntries& entries,
                              std::vector<PendingFolder>& found);
    HTREEITEM nextItem(HTREEITEM item, WPARAM relation) const;
    HTREEITEM childNamed(HTREEITEM parent, std::u16string_view name) const;
    bool isLive(HTREEITEM item) const;
    int levelOf(HTREEITEM item) const;
    void removeItem(HTREEITEM item);
    void showWhatIsLeft(HTREEITEM folder, const std::u16string& path);
    int addImage(WORD bitmapId, HIMAGELIST images);
    std::u16string tailOf(HTREEITEM item, bool withNotes) const;
    bool holdsCaret(HTREEITEM item) const;
    void removeFollowingDisk(HTREEITEM item);
    void insertNotesInOrder(HTREEITEM parent, std::vector<std::u16string> notes);
    void openSelectedNote();
    bool keepsLabel(const NMTVDISPINFOW& request) const;
    void renameItem(const NMTVDISPINFOW& edit);

    // The fill's folders still to be inserted, the next one last: the
    // reader hands them over in this order.
    std::vector<PendingFolder> pendingFolders;
    std::optional<std::chrono::steady_clock::time_point> lastFillStepEnd;
    std::size_t entriesFilled = 0;
    std::unique_ptr<FolderReader> reader;
    WNDPROC controlProcedure = nullptr;  // the tree control's own, which the browser's hands on to
};
