// The end of the process, without freeing what the system reclaims anyway.
//
// Even then the end is not free: the kernel tears down the address space a
// page at a time and drops each change watch of the folders, about 1.3 us
// each, 130 ms for 100,000 folders. A keeper takes both over: a process
// started at the end that shares the program's memory and holds a copy of
// its change watches, and ends once the program has. The program's own
// files (the X connection, the socket of the second start, its output) are
// closed by the program's end as before; the keeper lets its copies go
// before the program ends.

#include "platform/process_end.h"

#include <dirent.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

namespace {

constexpr std::size_t kKeeperStack = 64 * 1024;
constexpr std::size_t kMostKept = 16;
constexpr long kLongestHandOverNanoseconds = 100'000'000;

// What the keeper is given. It runs on its own stack in the program's
// memory and makes system calls only: the C library's state belongs to the
// program's threads, which still run beside it.
struct KeeperOrders {
    pid_t program = 0;
    std::array<int, kMostKept> kept{};  // ascending
    std::size_t keptCount = 0;
    std::atomic<int> handedOver{0};  // set once the keeper holds only what it keeps
};

KeeperOrders orders;

long systemCall(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0)
{
    return syscall(number, a, b, c, d, e);
}

void closeFrom(unsigned first, unsigned last)
{
    if (first <= last)
        systemCall(SYS_close_range, first, last, 0);
}

// Closes every descriptor of the keeper's copy but those it keeps.
void closeAllButKept(const KeeperOrders& keeper)
{
    unsigned next = 0;
    for (std::size_t n = 0; n < keeper.keptCount; ++n) {
        const auto kept = static_cast<unsigned>(keeper.kept[n]);
        if (kept > next)
            closeFrom(next, kept - 1);
        next = kept + 1;
    }
    closeFrom(next, ~0U);
}

// Until the program has ended: its process descriptor reads as ready then.
// Where the system has none, its parent changes once it is gone.
void awaitEndOf(pid_t program)
{
    const long end = systemCall(SYS_pidfd_open, program, 0);
    if (end >= 0) {
        pollfd ready{static_cast<int>(end), POLLIN, 0};
        while (systemCall(SYS_ppoll, reinterpret_cast<long>(&ready), 1, 0, 0, sizeof(sigset_t)) < 0) {
        }
        return;
    }
    const timespec moment{0, 1'000'000};
    while (systemCall(SYS_getppid) == program)
        systemCall(SYS_nanosleep, reinterpret_cast<long>(&moment), 0);
}

int keep(void* given)
{
    KeeperOrders& keeper = *static_cast<KeeperOrders*>(given);
    const pid_t program = keeper.program;
    closeAllButKept(keeper);
    keeper.handedOver.store(1);
    systemCall(SYS_futex, reinterpret_cast<long>(&keeper.handedOver), FUTEX_WAKE, 1);
    awaitEndOf(program);
    return 0;
}

bool isChangeWatch(int directory, const char* name)
{
    char target[32] = {};
    const ssize_t length = readlinkat(directory, name, target, sizeof target - 1);
    return length > 0 && std::strcmp(target, "anon_inode:inotify") == 0;
}

// The program's change watches, from its table of open files.
bool findChangeWatches(KeeperOrders& keeper)
{
    DIR* table = opendir("/proc/self/fd");
    if (table == nullptr)
        return false;
    keeper.keptCount = 0;
    while (const dirent* entry = readdir(table)) {
        if (entry->d_name[0] == '.' || !isChangeWatch(dirfd(table), entry->d_name))
            continue;
        if (keeper.keptCount == kMostKept)
            break;
        keeper.kept[keeper.keptCount++] = std::atoi(entry->d_name);
    }
    closedir(table);
    std::sort(keeper.kept.begin(), keeper.kept.begin() + static_cast<std::ptrdiff_t>(keeper.keptCount));
    return true;
}

void awaitHandOver(KeeperOrders& keeper)
{
    timespec started{};
    clock_gettime(CLOCK_MONOTONIC, &started);
    while (keeper.handedOver.load() == 0) {
        const timespec patience{0, 1'000'000};
        systemCall(SYS_futex, reinterpret_cast<long>(&keeper.handedOver), FUTEX_WAIT, 0,
                   reinterpret_cast<long>(&patience));
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long waited = (now.tv_sec - started.tv_sec) * 1'000'000'000L + (now.tv_nsec - started.tv_nsec);
        if (waited > kLongestHandOverNanoseconds)
            return;
    }
}

}  // namespace

// The keeper shares the memory (CLONE_VM) and gets its own copy of the
// table of open files. It starts with every signal blocked, so that no
// handler of the program's ever runs on its stack. Without a keeper the
// program simply ends as it is.
void leaveTeardownToKeeper()
{
    if (!findChangeWatches(orders))
        return;
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    void* stack = mmap(nullptr, kKeeperStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return;
    orders.program = getpid();
    orders.handedOver.store(0);
    if (clone(keep, static_cast<char*>(stack) + kKeeperStack, CLONE_VM | SIGCHLD, &orders) < 0)
        return;
    awaitHandOver(orders);
}

void endProcess(int exitCode)
{
    std::fflush(nullptr);
    leaveTeardownToKeeper();
    _exit(exitCode);
}

void endProcessUnlessCheckingLeaks(int exitCode)
{
#ifndef PAGELARK_CHECKS_LEAKS
    endProcess(exitCode);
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
