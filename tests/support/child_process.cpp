/*
 * Forks the test process and runs a function in the copy, after applying the redirections, limits,
 * folder and user the options ask for, while the parent reads the pipes, waits and kills it when
 * time runs out. The constructor forks; finish() drains the pipes, then polls waitpid() up to the
 * same deadline; stop() and the destructor end a child that still runs. The wait status can be
 * collected just once, so ended_ records it and hasEnded() and reap() do not wait again.
 * programBody() makes a function that replaces the child with a program.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// With a look every 20 ms, stop() checks about 100 times in these 2000 ms before it turns to
// SIGKILL.
constexpr std::chrono::milliseconds kStopGrace{2000};
constexpr std::chrono::milliseconds kPoll{20};

// Under the address sanitizer a process has already mapped a great deal,
// so the limit is on growth, not on the whole.
void limitAddressSpaceGrowth(rlim_t bytes)
{
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    // The first number in statm is the mapped size in pages. With 4096-byte pages, 1000 pages and
    // a growth of 1048576 bytes the limit is 4096000 + 1048576 = 5144576.
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + bytes;
    const rlimit space{limit, limit};
    setrlimit(RLIMIT_AS, &space);
}

bool giveUpRoot()
{
    // The user goes last: once root is given up, the process may no longer change its groups. The
    // first failure stops the chain and makes the result false.
    return setgroups(0, nullptr) == 0 && setgid(kUnprivilegedGroup) == 0 && setuid(kUnprivilegedUser) == 0;
}

void redirect(const ChildOptions& options, int out, int errors)
{
    const int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, STDIN_FILENO);
    if (options.output == ChildOptions::Output::Captured) {
        // The pipes are close-on-exec, but a copy made by dup2() is not, so a program started
        // later keeps these two and loses the originals.
        dup2(out, STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
    } else if (options.output == ChildOptions::Output::Discarded) {
        dup2(nothing, STDOUT_FILENO);
    }
}

// Output is redirected first, so that a later failure message reaches a captured stream. The
// folder is entered before root is given up, so it may be one the unprivileged user could not
// enter.
bool prepare(const ChildOptions& options, int out, int errors)
{
    // The child leads a group whose id is its own pid, which is what signal() relies on when it
    // negates pid_.
    if (options.ownProcessGroup)
        setpgid(0, 0);
    redirect(options, out, errors);
    if (options.fileSizeLimit) {
        const rlimit size{*options.fileSizeLimit, *options.fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &size);
    }
    if (options.addressSpaceGrowth)
        limitAddressSpaceGrowth(*options.addressSpaceGrowth);
    if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
        return false;
    return !options.unprivileged || giveUpRoot();
}

[[noreturn]] void runChild(const std::function<int()>& body, const ChildOptions& options, int out, int errors)
{
    if (!prepare(options, out, errors)) {
        constexpr char failed[] = "the child could not enter its folder or give up root\n";
        [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, failed, sizeof failed - 1);
        _exit(127);
    }
    try {
        // _exit() skips exit handlers and the flushing of stdio buffers copied from the parent,
        // which would otherwise happen twice. A body that buffers output must flush it itself.
        _exit(body());
    } catch (...) {
        _exit(125);  // never back into the test runner, which would go on in the child
    }
}

void closeDescriptor(int& descriptor)
{
    if (descriptor >= 0)
        close(descriptor);
    // With -1 stored, closing the same variable again does nothing.
    descriptor = -1;
}

// The pointers refer to the text of the strings beside them, so the strings must not change once
// the pointers are taken.
struct PreparedProgram {
    std::vector<std::string> argv;
    std::vector<std::string> environment;
    std::vector<char*> argvPointers;
    std::vector<char*> environmentPointers;
};

std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    // The exec functions find the end of the list by this null pointer.
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildOptions& ChildOptions::capturingOutput()
{
    output = Output::Captured;
    return *this;
}

ChildOptions& ChildOptions::discardingOutput()
{
    output = Output::Discarded;
    return *this;
}

ChildOptions& ChildOptions::entering(const std::filesystem::path& where)
{
    folder = where;
    return *this;
}

ChildOptions& ChildOptions::limitingFileSize(rlim_t bytes)
{
    fileSizeLimit = bytes;
    return *this;
}

ChildOptions& ChildOptions::limitingAddressSpaceGrowth(rlim_t bytes)
{
    addressSpaceGrowth = bytes;
    return *this;
}

ChildOptions& ChildOptions::asUnprivilegedUser(bool when)
{
    unprivileged = when;
    return *this;
}

ChildOptions& ChildOptions::inOwnProcessGroup()
{
    ownProcessGroup = true;
    return *this;
}

bool ChildOutcome::exitedWith(int code) const
{
    // A child killed at the time limit has a status too, so `ended` is asked first; the exit code
    // means something only when WIFEXITED holds.
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

std::string ChildOutcome::describe() const
{
    if (!ended)
        return "did not end in time";
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exited with " + std::to_string(WEXITSTATUS(status));
}

ChildProcess::ChildProcess(const std::function<int()>& body, const ChildOptions& options)
    : ownGroup_(options.ownProcessGroup)
{
    int out[2] = {-1, -1};
    int errors[2] = {-1, -1};
    if (options.output == ChildOptions::Output::Captured &&
        (pipe2(out, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0)) {
        // Either pipe may have failed, so some ends can still be -1, which are skipped. pid_ stays
        // -1 and started() reports false.
        for (int* descriptor : {&out[0], &out[1], &errors[0], &errors[1]})
            closeDescriptor(*descriptor);
        return;
    }
    pid_ = fork();
    if (pid_ == 0)
        runChild(body, options, out[1], errors[1]);
    // While the parent held a write end, reading would never come to the end of the output and
    // finish() would run to its deadline.
    closeDescriptor(out[1]);
    closeDescriptor(errors[1]);
    out_ = out[0];
    errors_ = errors[0];
    if (pid_ < 0) {
        closeDescriptor(out_);
        closeDescriptor(errors_);
    }
}

ChildProcess::~ChildProcess()
{
    // hasEnded() also collects a child that ended by itself; one that still runs is killed and
    // waited for, so no zombie stays behind.
    if (started() && !hasEnded()) {
        signal(SIGKILL);
        reap();
    }
    closeDescriptor(out_);
    closeDescriptor(errors_);
}

bool ChildProcess::hasEnded()
{
    // waitpid() gives 0 while the child runs, and its pid once, when the status is collected.
    if (!ended_ && started() && waitpid(pid_, &status_, WNOHANG) == pid_)
        ended_ = true;
    return ended_;
}

void ChildProcess::signal(int number) const
{
    // A negative pid addresses the whole group. The check matters, since kill() takes -1 as every
    // process it may signal.
    if (started())
        kill(ownGroup_ ? -pid_ : pid_, number);
}

void ChildProcess::reap()
{
    if (!ended_ && started() && waitpid(pid_, &status_, 0) == pid_)
        ended_ = true;
}

// Reads both pipes until the child closes them or the deadline passes.
void ChildProcess::collectUntil(Clock::time_point deadline, ChildOutcome& outcome)
{
    // poll() passes over negative descriptors, so a stream that is finished drops out. When
    // nothing is captured both are -1 and the loop is not entered.
    pollfd pipes[2] = {{out_, POLLIN, 0}, {errors_, POLLIN, 0}};
    std::string* targets[2] = {&outcome.out, &outcome.errors};
    while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
        // The cast cuts off fractions: 0.9 ms left becomes 0 and counts as the deadline passed.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            outcome.ended = false;
            break;
        }
        if (poll(pipes, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // Both pipes are served in each turn, so a child that fills one is not stuck while the
            // parent waits on the other. A hang-up also sets revents, and read() then returns what
            // is left before it returns 0.
            if (pipes[i].fd < 0 || pipes[i].revents == 0)
                continue;
            char chunk[65536];
            const ssize_t count = read(pipes[i].fd, chunk, sizeof chunk);
            if (count > 0) {
                targets[i]->append(chunk, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                close(pipes[i].fd);
                pipes[i].fd = -1;
            }
        }
    }
    closeDescriptor(out_);
    closeDescriptor(errors_);
}

ChildOutcome ChildProcess::finish(std::chrono::milliseconds limit)
{
    ChildOutcome outcome;
    if (!started())
        return outcome;
    // One deadline covers output and waiting: with a limit of 5 s, a child that closes its output
    // after 4 s has 1 s left to end.
    const Clock::time_point deadline = Clock::now() + limit;
    outcome.ended = true;
    // Output is over only when every holder of the pipe has closed it, so a process the child left
    // running can use up the limit.
    collectUntil(deadline, outcome);
    while (outcome.ended && !hasEnded()) {
        if (Clock::now() >= deadline)
            outcome.ended = false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!outcome.ended) {
        signal(SIGKILL);
        reap();
    }
    outcome.status = status_;
    return outcome;
}

void ChildProcess::stop()
{
    if (!started() || hasEnded())
        return;
    signal(SIGTERM);
    const Clock::time_point deadline = Clock::now() + kStopGrace;
    while (!hasEnded() && Clock::now() < deadline)
        std::this_thread::sleep_for(kPoll);
    if (!hasEnded()) {
        signal(SIGKILL);
        reap();
    }
}

ChildOutcome runInChild(const std::function<int()>& body, const ChildOptions& options,
                        std::chrono::milliseconds limit)
{
    ChildProcess child(body, options);
    return child.finish(limit);
}

std::vector<std::string> environmentWith(const std::vector<std::string>& overrides)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        // The name keeps its '=', so "PATH=" is not taken as replaced by an override such as
        // "PATH_INFO=x".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        const bool replaced = std::any_of(overrides.begin(), overrides.end(),
                                          [&](const std::string& o) { return o.starts_with(name); });
        if (!replaced)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), overrides.begin(), overrides.end());
    return environment;
}

std::function<int()> programBody(std::vector<std::string> argv, std::vector<std::string> environment, int program)
{
    // A std::function may be copied; the copies share this one object, so the pointers stay valid.
    // Building it here also spares the child allocations, which could hang after a fork if another
    // thread held the heap's lock.
    auto prepared = std::make_shared<PreparedProgram>();
    prepared->argv = std::move(argv);
    prepared->environment = std::move(environment);
    prepared->argvPointers = pointersTo(prepared->argv);
    prepared->environmentPointers = pointersTo(prepared->environment);
    return [prepared, program] {
        char* const* args = prepared->argvPointers.data();
        char* const* envp = prepared->environmentPointers.data();
        if (program >= 0)
            fexecve(program, args, envp);
        else
            execvpe(args[0], args, envp);
        // Reached only when the exec call failed, as a successful one does not return.
        return 127;
    };
}
