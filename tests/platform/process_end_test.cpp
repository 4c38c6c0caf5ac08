// The process end leaves its teardown to a keeper: the keeper holds the
// change watches and nothing else of the program's files, and ends on its
// own once the program has.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process_end.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The test process takes in the processes its children leave behind, so
// that it sees the keeper and reaps it.
class ProcessEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        folder_ = fs::temp_directory_path() / ("process-end-" + std::to_string(getpid()));
        fs::create_directories(folder_);
    }

    void TearDown() override
    {
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        fs::remove_all(folder_);
    }

    fs::path folder_;
};

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
};

// The files a process holds of the program's: a keeper's own descriptor
// of the program's process aside.
std::vector<std::string> programFilesHeldBy(pid_t process)
{
    std::vector<std::string> links;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/" + std::to_string(process) + "/fd")) {
        std::string link = fs::read_symlink(entry.path()).string();
        if (link != "anon_inode:[pidfd]")
            links.push_back(std::move(link));
    }
    return links;
}

std::vector<pid_t> childrenOf(pid_t process)
{
    std::ifstream list("/proc/" + std::to_string(process) + "/task/" + std::to_string(process) + "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; list >> child;)
        children.push_back(child);
    return children;
}

bool readsEndWithin(int descriptor, std::chrono::milliseconds patience)
{
    pollfd ready{descriptor, POLLIN, 0};
    char byte = 0;
    return poll(&ready, 1, static_cast<int>(patience.count())) == 1 && read(descriptor, &byte, 1) == 0;
}

// Reaps `process` within the patience; its exit code, or -1.
int exitCodeWithin(pid_t process, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(process, &status, WNOHANG) == process)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(1ms);
    }
    return -1;
}

}  // namespace

// The program's side: two change watches, a file of its own, and its end
// held until the test has looked at the keeper.
TEST_F(ProcessEnd, TheKeeperHoldsOnlyTheChangeWatchesAndEndsAfterTheProgram)
{
    Pipe handed;
    Pipe go;
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        for (int n = 0; n < 2; ++n) {
            const int watches = inotify_init1(IN_CLOEXEC);
            if (watches < 0 || inotify_add_watch(watches, folder_.c_str(), IN_CREATE) < 0)
                _exit(2);
        }
        const int own = open((folder_ / "note.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (own < 0)
            _exit(3);
        platform::leaveTeardownToKeeper();
        char byte = 1;
        if (write(handed.write, &byte, 1) != 1 || read(go.read, &byte, 1) != 1)
            _exit(4);
        _exit(7);
    }
    char byte = 0;
    ASSERT_EQ(read(handed.read, &byte, 1), 1);
    const std::vector<pid_t> keepers = childrenOf(program);
    ASSERT_EQ(keepers.size(), 1u);
    EXPECT_EQ(programFilesHeldBy(keepers[0]),
              (std::vector<std::string>{"anon_inode:inotify", "anon_inode:inotify"}));

    ASSERT_EQ(write(go.write, &byte, 1), 1);
    EXPECT_EQ(exitCodeWithin(program, 5s), 7);
    EXPECT_EQ(exitCodeWithin(keepers[0], 5s), 0) << "the keeper outlived the program";
}

// The whole end: the exit code, the output flushed, and no process left.
TEST_F(ProcessEnd, EndProcessFlushesTheOutputAndLeavesNothingRunning)
{
    Pipe output;
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        dup2(output.write, STDOUT_FILENO);
        const int watches = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(watches, folder_.c_str(), IN_CREATE);
        std::fputs("written", stdout);
        platform::endProcess(5);
    }
    close(output.write);
    char text[16] = {};
    ASSERT_EQ(read(output.read, text, sizeof text - 1), 7);
    EXPECT_STREQ(text, "written");
    EXPECT_TRUE(readsEndWithin(output.read, 5s)) << "the output stayed open after the program ended";
    EXPECT_EQ(exitCodeWithin(program, 5s), 5);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (waitpid(-1, nullptr, WNOHANG) >= 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a keeper is still running";
}
