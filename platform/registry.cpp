/*
 * Shares one registry, built at its first use, and tells its observer, if set, of opened paths.
 */
#include "platform/registry.h"

namespace platform {

Registry& registry()
{
    static Registry instance;
    return instance;
}

void notePathOpened(std::u16string_view path)
{
    if (const auto& observe = registry().observers.pathOpened)
        observe(path);
}

}  // namespace platform
