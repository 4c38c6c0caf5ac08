#include "platform/hooks.h"

#include <algorithm>
#include <list>

#include "platform/window_object.h"

struct HHOOK__ {
    HOOKPROC procedure = nullptr;
};

namespace {

// The newest hook first, as the system calls them.
std::list<HHOOK__>& idleHooks()
{
    static std::list<HHOOK__> hooks;
    return hooks;
}

}  // namespace

HHOOK SetWindowsHookExW(int kind, HOOKPROC procedure, HINSTANCE, DWORD)
{
    if (kind != WH_FOREGROUNDIDLE || procedure == nullptr)
        return nullptr;
    idleHooks().push_front(HHOOK__{procedure});
    return &idleHooks().front();
}

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    auto& hooks = idleHooks();
    const auto found = std::find_if(hooks.begin(), hooks.end(), [hook](const HHOOK__& h) { return &h == hook; });
    if (found == hooks.end())
        return FALSE;
    hooks.erase(found);
    return TRUE;
}

// Each procedure passes the call on with CallNextHookEx, which calls the
// next older one.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    auto& hooks = idleHooks();
    auto next = std::find_if(hooks.begin(), hooks.end(), [hook](const HHOOK__& h) { return &h == hook; });
    if (next == hooks.end() || ++next == hooks.end())
        return 0;
    return next->procedure(code, wParam, lParam);
}

namespace platform {

void runForegroundIdleHooks()
{
    if (!idleHooks().empty())
        idleHooks().front().procedure(HC_ACTION, 0, 0);
}

}  // namespace platform
