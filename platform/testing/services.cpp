// The testing interface's view of the services' own counts and knobs.

#include <cstddef>
#include <optional>

#include "platform/registry.h"
#include "platform/testing.h"

namespace {

// A count the tests give, negative for none.
std::optional<std::size_t> countOrNone(int count)
{
    return count < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(count));
}

}  // namespace

namespace platform::testing {

int foregroundRequests()
{
    return platform::foregroundRequestsReceived();
}

int workItemsPending()
{
    return platform::pendingWorkItems();
}

void deliverChanges()
{
    platform::deliverChangesNow();
}

void limitChangeWatches(int folders)
{
    platform::limitChangeWatches(countOrNone(folders));
}

void holdWatchWalks(int folders)
{
    platform::holdWatchWalks(countOrNone(folders));
}

bool watchWalkHeld(HWND window)
{
    return platform::awaitWatchWalkOf(window);
}

std::vector<std::u16string> watchedFolders(HWND window)
{
    platform::awaitWatchWalkOf(window);
    return platform::watchedFoldersOf(window);
}

}  // namespace platform::testing
