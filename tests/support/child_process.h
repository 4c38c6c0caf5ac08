#pragma once
// A function or a program run in a child process: to survive what it does
// (a limit it runs into, a hang, a crash) or to do it as another user. The
// child may enter a folder, take resource limits and give up root before
// the function runs; its exit status and, when asked, its output come back.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// "nobody": the user a child runs as when it gives up root.
constexpr uid_t kUnprivilegedUser = 65534;
constexpr gid_t kUnprivilegedGroup = 65534;

struct ChildOptions {
    enum class Output {
        Inherited,  // the child writes where this process does
        Captured,   // standard output and errors come back in the outcome
        Discarded,  // standard output goes nowhere; errors are still shown
    };
    Output output = Output::Inherited;
    std::filesystem::path folder;               // entered first, when not empty
    std::optional<rlim_t> fileSizeLimit;        // RLIMIT_FSIZE, in bytes
    std::optional<rlim_t> addressSpaceGrowth;   // bytes it may map beyond what it has
    bool unprivileged = false;                  // becomes kUnprivilegedUser, with no groups
    bool ownProcessGroup = false;               // so that stopping it stops what it starts

    // Each sets one of the above, to be written in a row:
    // ChildOptions().capturingOutput().limitingFileSize(4096).
    ChildOptions& capturingOutput();
    ChildOptions& discardingOutput();
    ChildOptions& entering(const std::filesystem::path& where);
    ChildOptions& limitingFileSize(rlim_t bytes);
    ChildOptions& limitingAddressSpaceGrowth(rlim_t bytes);
    ChildOptions& asUnprivilegedUser(bool when = true);
    ChildOptions& inOwnProcessGroup();
};

struct ChildOutcome {
    bool ended = false;  // false: it was killed at the time limit
    int status = -1;     // as waitpid() reports it
    std::string out;
    std::string errors;

    bool exitedWith(int code) const;
    // "exited with N", "killed by signal N" or "did not end in time".
    std::string describe() const;
};

class ChildProcess {
public:
    // Forks; the child prepares itself as the options say, then ends with
    // what `body` returns (127 when it could not prepare itself).
    ChildProcess(const std::function<int()>& body, const ChildOptions& options = {});
    // A child that has not ended is killed.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Whether it has ended, without waiting; the status once it has.
    bool hasEnded();
    int status() const { return status_; }
    // Sends a signal (to its process group when it has one of its own).
    void signal(int number) const;
    // Collects its output until it ends or the time passes, when it is
    // killed; then waits for it.
    ChildOutcome finish(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Asks it to end (SIGTERM), waits a little, then kills it.
    void stop();

private:
    void collectUntil(std::chrono::steady_clock::time_point deadline, ChildOutcome& outcome);
    void reap();

    pid_t pid_ = -1;
    int status_ = -1;
    bool ended_ = false;
    bool ownGroup_ = false;
    int out_ = -1;
    int errors_ = -1;
};

// Runs `body` in a child to its end (or the limit).
ChildOutcome runInChild(const std::function<int()>& body, const ChildOptions& options = {},
                        std::chrono::milliseconds limit = std::chrono::seconds(60));

// The environment of this process with `overrides` ("NAME=VALUE") put over it.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides);

// A body that replaces the child with a program, with the given
// environment: argv[0] found on PATH, or the program already opened as
// `program` (for a user who may not reach it by name). The arguments are
// made ready before the fork.
std::function<int()> programBody(std::vector<std::string> argv, std::vector<std::string> environment,
                                 int program = -1);
