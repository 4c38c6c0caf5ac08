// Saving a large note over an existing one while the saving process is
// killed with SIGKILL: at random moments, and just before each step of the
// save reaches the file system. The note always holds the whole old text or
// the whole new text, and a killed save leaves at most its own temporary
// file behind, which harms neither the note nor later saves.

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/textstream.h"
#include "platform/wstring.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Microseconds = std::chrono::microseconds;

constexpr int kRoundsAnywhere = 25;
constexpr int kRoundsWhileWriting = 25;
constexpr int kTimedSaves = 3;
constexpr int kEventWaitMilliseconds = 10000;

// Half a megabyte of text, mostly Korean, every line numbered and marked, so
// that a piece of one note or a mix of both matches neither.
std::u16string largeNote(char16_t mark, int lines)
{
    std::u16string text;
    for (int line = 0; line < lines; ++line) {
        text += mark;
        text += Utf8ToUtf16(std::to_string(line));
        text += u" 오늘 회의에서 정한 일과 다음 주까지 끝낼 일을 적어 둔다. 자료는 공유 폴더에 있다.\r\n";
    }
    return text;
}

bool saveText(const std::u16string& path, const std::u16string& text)
{
    TextStream* stream = _wfopen(path.c_str(), u"w");
    if (stream == nullptr)
        return false;
    const bool written = fputws(text.c_str(), stream) >= 0;
    return fclose(stream) == 0 && written;
}

void killSelf(int)
{
    kill(getpid(), SIGKILL);
}

// From now on, the first call of any of these system calls, before it is
// made, kills the process with SIGKILL.
bool killAtFirstCallOf(const std::vector<unsigned>& calls)
{
    struct sigaction trap {};
    trap.sa_handler = killSelf;
    if (sigaction(SIGSYS, &trap, nullptr) != 0)
        return false;
    std::vector<sock_filter> filter{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (std::size_t i = 0; i < calls.size(); ++i)
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, calls[i], static_cast<__u8>(calls.size() - i), 0));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Some architectures keep the old open and rename calls beside the newer
// ones that take a folder.
std::vector<unsigned> openCalls()
{
    std::vector<unsigned> calls{SYS_openat};
#ifdef SYS_open
    calls.push_back(SYS_open);
#endif
    return calls;
}

std::vector<unsigned> renameCalls()
{
    std::vector<unsigned> calls{SYS_renameat, SYS_renameat2};
#ifdef SYS_rename
    calls.push_back(SYS_rename);
#endif
    return calls;
}

// What a save changes in a folder: files created there, truncated, written
// to, closed after writing, or renamed into it.
class FolderWatch {
public:
    explicit FolderWatch(const fs::path& folder) : descriptor_(inotify_init1(IN_CLOEXEC))
    {
        if (descriptor_ >= 0)
            inotify_add_watch(descriptor_, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    ~FolderWatch() { close(descriptor_); }

    bool isOpen() const { return descriptor_ >= 0; }

    // The kinds of the changes that come next, within `milliseconds`; 0 for
    // none.
    std::uint32_t nextChanges(int milliseconds) const
    {
        pollfd ready{descriptor_, POLLIN, 0};
        if (poll(&ready, 1, milliseconds) != 1)
            return 0;
        alignas(inotify_event) char events[4096];
        const ssize_t count = read(descriptor_, events, sizeof events);
        std::uint32_t kinds = 0;
        for (ssize_t at = 0; at < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            kinds |= event->mask;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        return kinds;
    }

    bool waitForChange() const { return nextChanges(kEventWaitMilliseconds) != 0; }

private:
    int descriptor_;
};

ChildOutcome killAfter(ChildProcess& child, Microseconds delay)
{
    std::this_thread::sleep_for(delay);
    child.signal(SIGKILL);
    return child.finish();
}

class SaveCrashTest : public ::testing::Test {
protected:
    enum class Content { Old, New, Neither };

    struct Tally {
        int oldKept = 0;
        int newInPlace = 0;
        int leftTemporary = 0;
    };

    void SetUp() override
    {
        notePath_ = Utf8ToUtf16((folder_ / "note.txt").string());
        ASSERT_TRUE(saveText(notePath_, newText_));
        newBytes_ = noteBytes();
        ASSERT_TRUE(saveText(notePath_, oldText_));
        oldBytes_ = noteBytes();
        ASSERT_NE(oldBytes_, newBytes_);
        ASSERT_GT(oldBytes_.size(), 500'000u);
    }

    std::string noteBytes() const
    {
        std::ifstream file(folder_ / "note.txt", std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    Content noteContent() const
    {
        const std::string bytes = noteBytes();
        if (bytes == oldBytes_)
            return Content::Old;
        return bytes == newBytes_ ? Content::New : Content::Neither;
    }

    std::set<std::string> otherFiles() const
    {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
            if (entry.path().filename() != "note.txt")
                names.insert(entry.path().filename().string());
        }
        return names;
    }

    // The old note's bytes, put back directly: the platform's saving is what
    // is tested, not this.
    void restoreOldNote() const
    {
        std::ofstream(folder_ / "note.txt", std::ios::binary | std::ios::trunc) << oldBytes_;
    }

    // A child process that saves the new text over the note, killed at the
    // first of `fatalCalls` if any are given. A save draws the name of its
    // temporary file from a generator of its thread's own; children forked
    // from one thread that had saved would all draw the names that thread
    // draws next. So each is forked from a new thread and draws afresh, as
    // each start of the program does.
    std::unique_ptr<ChildProcess> startSaving(const std::vector<unsigned>& fatalCalls = {}) const
    {
        std::unique_ptr<ChildProcess> child;
        std::thread([&] {
            child = std::make_unique<ChildProcess>([&] {
                if (!fatalCalls.empty() && !killAtFirstCallOf(fatalCalls))
                    return 2;
                return saveText(notePath_, newText_) ? 0 : 1;
            });
        }).join();
        return child;
    }

    // How long a save takes in a child: from fork to its end, and from its
    // first change in the folder to its last, when the new text is in place.
    // The shortest of a few, so that the kills spread over the save itself.
    void timeSaves(Microseconds& whole, Microseconds& writing) const
    {
        whole = writing = Microseconds::max();
        for (int save = 0; save < kTimedSaves; ++save) {
            restoreOldNote();
            const FolderWatch watch(folder_);
            ASSERT_TRUE(watch.isOpen());
            const Clock::time_point start = Clock::now();
            const std::unique_ptr<ChildProcess> child = startSaving();
            ASSERT_TRUE(child->started());
            ASSERT_TRUE(watch.waitForChange());
            const Clock::time_point changed = Clock::now();
            Clock::time_point replaced = changed;
            while (!child->hasEnded()) {
                if (watch.nextChanges(1) & (IN_CLOSE_WRITE | IN_MOVED_TO))
                    replaced = Clock::now();
            }
            const Clock::time_point ended = Clock::now();
            const ChildOutcome outcome = child->finish();
            ASSERT_TRUE(outcome.exitedWith(0)) << outcome.describe();
            ASSERT_EQ(noteContent(), Content::New);
            whole = std::min(whole, std::chrono::duration_cast<Microseconds>(ended - start));
            writing = std::min(writing, std::chrono::duration_cast<Microseconds>(replaced - changed));
        }
    }

    // One save from the old note, ended by `save`, which answers the status
    // of its child; then what the note and the folder hold.
    void checkedSave(const std::string& when, const std::function<ChildOutcome()>& save, Tally& tally) const
    {
        restoreOldNote();
        const std::set<std::string> before = otherFiles();
        const ChildOutcome outcome = save();
        const int status = outcome.status;
        const Content content = noteContent();
        std::set<std::string> left = otherFiles();
        for (const std::string& name : before)
            left.erase(name);

        SCOPED_TRACE(when + ": " + outcome.describe());
        ASSERT_NE(content, Content::Neither) << "the note holds neither the whole old nor the whole new text";
        ASSERT_LE(left.size(), 1u) << "one save left more than one file";
        if (!left.empty()) {
            EXPECT_EQ(content, Content::Old) << "a save left a file behind although it replaced the note";
            EXPECT_FALSE(left.begin()->ends_with(".txt") || left.begin()->ends_with(".pk"))
                << *left.begin() << " would be listed as a note";
            ++tally.leftTemporary;
        }
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "a save that was not killed failed";
            EXPECT_EQ(content, Content::New) << "a save that ran to its end did not replace the note";
        } else {
            EXPECT_EQ(WTERMSIG(status), SIGKILL);
        }
        ++(content == Content::Old ? tally.oldKept : tally.newInPlace);
    }

    // What the killed saves left behind harms no later save, which leaves
    // nothing of its own.
    void expectLaterSaveUnharmed(const Tally& tally) const
    {
        restoreOldNote();
        ASSERT_TRUE(saveText(notePath_, newText_));
        EXPECT_EQ(noteContent(), Content::New);
        EXPECT_LE(otherFiles().size(), static_cast<std::size_t>(tally.leftTemporary));
    }

    const TempFolder temporary_{"pagelark-save-crash"};
    const fs::path folder_ = temporary_.path();
    std::u16string notePath_;
    const std::u16string oldText_ = largeNote(u'o', 4200);
    const std::u16string newText_ = largeNote(u'n', 4450);
    std::string oldBytes_;
    std::string newBytes_;
};

TEST_F(SaveCrashTest, KilledAtRandomMomentsLeavesTheWholeOldOrTheWholeNewNote)
{
    Microseconds whole{};
    Microseconds writing{};
    ASSERT_NO_FATAL_FAILURE(timeSaves(whole, writing));
    writing = std::max(writing, Microseconds(100));

    // Kills anywhere in the save and a little past it; then from its first
    // change in the folder to a little past its end, while the new text is
    // written, flushed and put in place.
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> anywhere(0, whole.count() * 6 / 5);
    std::uniform_int_distribution<long> whileWriting(0, writing.count() * 3 / 2);
    Tally tally;
    for (int round = 0; round < kRoundsAnywhere && !HasFatalFailure(); ++round) {
        const Microseconds delay(anywhere(random));
        checkedSave("killed " + std::to_string(delay.count()) + " us after the start",
                    [&] { return killAfter(*startSaving(), delay); }, tally);
    }
    for (int round = 0; round < kRoundsWhileWriting && !HasFatalFailure(); ++round) {
        const Microseconds delay(whileWriting(random));
        checkedSave("killed " + std::to_string(delay.count()) + " us after the first change",
                    [&] {
                        const FolderWatch watch(folder_);
                        const std::unique_ptr<ChildProcess> child = startSaving();
                        watch.waitForChange();
                        return killAfter(*child, delay);
                    },
                    tally);
    }
    RecordProperty("save_microseconds", static_cast<int>(whole.count()));
    RecordProperty("writing_microseconds", static_cast<int>(writing.count()));
    RecordProperty("old_kept", tally.oldKept);
    RecordProperty("new_in_place", tally.newInPlace);
    RecordProperty("temporary_files_left", tally.leftTemporary);

    expectLaterSaveUnharmed(tally);
}

// Each step of a save that reaches the file system, from opening the old
// note to putting the new one in place; the child is killed just before it.
TEST_F(SaveCrashTest, KilledBeforeEachStepLeavesTheWholeOldOrTheWholeNewNote)
{
    struct Step {
        const char* name;
        std::vector<unsigned> calls;
    };
    const Step steps[] = {
        {"open", openCalls()},
        {"write", {SYS_write, SYS_pwrite64, SYS_writev}},
        {"fchmod", {SYS_fchmod}},
        {"fsync", {SYS_fsync, SYS_fdatasync}},
        {"rename", renameCalls()},
    };
    Tally tally;
    for (const Step& step : steps) {
        checkedSave(std::string("killed before its first ") + step.name,
                    [&] { return startSaving(step.calls)->finish(); }, tally);
    }
    RecordProperty("temporary_files_left", tally.leftTemporary);

    expectLaterSaveUnharmed(tally);
}

}  // namespace
