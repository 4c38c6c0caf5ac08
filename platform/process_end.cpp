// The end of the process, without freeing what the system reclaims anyway.

#include "platform/process_end.h"

#include <unistd.h>

#include <cstdio>

#include "platform/window_object.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAGELARK_CHECKS_LEAKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PAGELARK_CHECKS_LEAKS 1
#endif

namespace platform {

void endProcessUnlessCheckingLeaks(int exitCode)
{
#ifndef PAGELARK_CHECKS_LEAKS
    std::fflush(nullptr);
    _exit(exitCode);
#else
    (void)exitCode;
#endif
}

bool windowsAreLeftToProcessEnd()
{
#ifndef PAGELARK_CHECKS_LEAKS
    return quitAskedFor();
#else
    return false;
#endif
}

}  // namespace platform
