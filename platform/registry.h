#pragma once
// Inside the platform: the windows that more than one service looks for
// (the soft-key bars, the open dialogs; the window core keeps the top-level
// windows, see window_object.h), and the observers through which a test harness watches the platform. The program
// sets no observer; with none set, the platform keeps no record of what it
// did.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi.h"
#include "platform/types.h"

namespace platform {

struct MessageBoxRequest {
    std::u16string_view caption;
    std::u16string_view text;
    UINT type = 0;
};

struct Observers {
    std::function<void(const LOGFONTW&)> fontCreated;
    std::function<void(std::u16string_view path)> pathOpened;
    // Stands between MessageBoxW and the user: gives the box's answer,
    // asking the user through `askUser` or not.
    std::function<int(const MessageBoxRequest&, const std::function<int()>& askUser)> messageBox;
    // Stands between the file dialogs and the user: the path chosen, none
    // for a cancelled dialog, or no answer at all to let the user choose.
    std::function<std::optional<std::optional<std::u16string>>(std::u16string_view title)> fileDialog;
};

// One item of a soft-key bar's menu: a key, or an item below one.
struct MenuNode {
    std::u16string text;
    WORD id = 0;
    bool separator = false;
    std::vector<MenuNode> children;
    bool popup() const { return !children.empty(); }
};

struct Registry {
    std::vector<HWND> menuBars;  // in the order they were made
    int menuBarsCreated = 0;
    std::vector<HWND> openDialogs;  // the innermost last
    Observers observers;
};

Registry& registry();

// The newest soft-key bar that is left: the one in effect.
HWND currentMenuBar();
// The keys of a soft-key bar; null for a window that is none.
const std::vector<MenuNode>* softKeysOf(HWND bar);
// Sends a bar's command to its owner, as a choice of the user's.
void chooseSoftKeyCommand(HWND bar, WORD id);
// A path the program opened for reading, told to the observer.
void notePathOpened(std::u16string_view path);

// What the services count and hold back, for a test harness to read and
// to hurry: requests from other starts to come to the front, work items
// not yet handed back, change reports waiting for their burst to end, and
// a lower limit of folder watches than the system's (none: the system's).
int foregroundRequestsReceived();
int pendingWorkItems();
void deliverChangesNow();
void limitChangeWatches(std::optional<std::size_t> folders);
// Walks below registered folders wait once they have watched this many
// folders (none: they go on); awaiting a window's walk waits until it has
// ended (false) or waits there (true).
void holdWatchWalks(std::optional<std::size_t> folders);
bool awaitWatchWalkOf(HWND window);
// The folders a window's registration watches, one for each watch.
std::vector<std::u16string> watchedFoldersOf(HWND window);

}  // namespace platform
