#pragma once
// A limit on how much more memory a (child) process may map, to show that
// an operation stays within it.

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

// The process may map at most `bytes` more than it has mapped now; under
// the address sanitizer that is already a great deal, hence the growth.
inline void limitAddressSpaceGrowth(rlim_t bytes)
{
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + bytes;
    const rlimit space{limit, limit};
    setrlimit(RLIMIT_AS, &space);
}
