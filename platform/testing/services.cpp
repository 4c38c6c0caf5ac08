// The testing interface's view of the services' own counts and knobs.

#include <cstddef>
#include <optional>

#include "platform/registry.h"
#include "platform/testing.h"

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
    platform::limitChangeWatches(folders < 0 ? std::nullopt
                                             : std::optional<std::size_t>(static_cast<std::size_t>(folders)));
}

std::vector<std::u16string> watchedFolders(HWND window)
{
    return platform::watchedFoldersOf(window);
}

}  // namespace platform::testing
