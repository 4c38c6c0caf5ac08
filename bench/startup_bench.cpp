// Start-up on a large root folder: 10,000 folders and 100,000 notes. The
// program is started in the root's parent folder and timed from the call of
// its entry function until the browser has painted for the first time, once
// with folders only in the tree ("all") and once with every note in it too
// ("treePreview"). Beside it, a plain recursive listing of the same tree
// (readdir and lstat), the floor of reading it.
//
//   bench_startup_bench [--benchmark_repetitions=N]
//
// The root (bench/generated_tree.h) is generated once per run, in a
// temporary folder. Each start runs in a new process of this program
// ("--one-start FOLDER"), since the program's global objects start fresh
// only once per process.

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/modes.h"
#include "bench/generated_tree.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kOneStart = "--one-start";

fs::path& benchFolder()
{
    static fs::path folder;
    return folder;
}

struct Listing {
    long folders = 0;
    long files = 0;
};

void listFolder(int parent, const char* name, Listing& listing)
{
    const int descriptor = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    DIR* folder = fdopendir(descriptor);
    if (folder == nullptr) {
        close(descriptor);
        return;
    }
    while (const dirent* entry = readdir(folder)) {
        const std::string entryName = entry->d_name;
        if (entryName == "." || entryName == "..")
            continue;
        struct stat status {};
        if (fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(status.st_mode)) {
            ++listing.folders;
            listFolder(dirfd(folder), entry->d_name, listing);
        } else {
            ++listing.files;
        }
    }
    closedir(folder);
}

void BM_PlainListing(benchmark::State& state)
{
    const std::string root = (benchFolder() / "notes").string();
    Listing listing;
    for (auto _ : state) {
        listing = {};
        listFolder(AT_FDCWD, root.c_str(), listing);
        benchmark::DoNotOptimize(listing);
    }
    state.counters["folders"] = static_cast<double>(listing.folders);
    state.counters["files"] = static_cast<double>(listing.files);
}

// Runs the program until its first screen has been painted; the time from
// the call of the entry function to the end of that paint.
double secondsToFirstPaint(LRESULT* treeItems)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point painted;
    QTimer::singleShot(0, [&] {
        platform::testing::runUntilIdle();
        painted = Clock::now();
        *treeItems = SendMessageW(browserMode.tree.window, TVM_GETCOUNT, 0, 0);
        PostMessageW(FindWindowW(u"PAGELARK", u"Pagelark"), WM_CLOSE, 0, 0);
    });
    static HINSTANCE__ instance{&programResources};
    WCHAR commandLine[1] = {};
    const Clock::time_point start = Clock::now();
    WinMain(&instance, nullptr, commandLine, SW_SHOW);
    return std::chrono::duration<double>(painted - start).count();
}

// The program's global objects start fresh only in a process of their
// own: every start runs in a new process of this program, which reports the
// time and the number of tree items.
void BM_StartToFirstPaint(benchmark::State& state, const std::string& layout)
{
    generated_tree::writeSettings(benchFolder(), layout);
    std::string command = "'";
    command += fs::read_symlink("/proc/self/exe").string();
    command += "' ";
    command += kOneStart;
    command += " '";
    command += benchFolder().string();
    command += "'";
    double treeItems = 0;
    for (auto _ : state) {
        FILE* child = popen(command.c_str(), "r");
        double seconds = 0;
        if (child == nullptr || std::fscanf(child, "%lf %lf", &seconds, &treeItems) != 2) {
            state.SkipWithError("the program did not start");
            if (child != nullptr)
                pclose(child);
            break;
        }
        pclose(child);
        state.SetIterationTime(seconds);
    }
    state.counters["tree items"] = treeItems;
}

int startOnce(int argc, char** argv, const fs::path& folder)
{
    QApplication application(argc, argv);
    fs::current_path(folder);
    platform::testing::setManualTimers(true);
    platform::testing::setAnswerUnqueuedBoxes(true);
    LRESULT treeItems = 0;
    const double seconds = secondsToFirstPaint(&treeItems);
    std::printf("%.6f %ld\n", seconds, static_cast<long>(treeItems));
    return 0;
}

}  // namespace

BENCHMARK(BM_PlainListing)->Unit(benchmark::kMillisecond);
// Folders only in the tree, the root's notes in the list.
BENCHMARK_CAPTURE(BM_StartToFirstPaint, all, std::string("all"))
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// Every note in the tree as well.
BENCHMARK_CAPTURE(BM_StartToFirstPaint, treePreview, std::string("treePreview"))
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 3 && std::string(argv[1]) == kOneStart)
        return startOnce(1, argv, argv[2]);
    benchFolder() = generated_tree::makeRunFolder();
    if (benchFolder().empty())
        return 1;
    benchmark::Initialize(&argc, argv);
    generated_tree::generateRoot(benchFolder() / "notes");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(benchFolder(), ignored);
    return 0;
}
