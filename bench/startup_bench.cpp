// Start-up on a large root folder: 10,000 folders and 100,000 notes. The
// program is started in the root's parent folder and timed from the call of
// its entry function until the browser has painted for the first time, once
// with folders only in the tree ("all") and once with every note in it too
// ("treePreview"). Beside it, a plain recursive listing of the same tree
// (readdir and lstat), the floor of reading it.
//
// Then flat root folders of 1,000 to 1,000,000 notes, all in the root
// itself, which the list shows at start: the start to first paint (with
// the peak resident memory of that start), and a tap on "ROOT" (coming
// from the empty folder beside the notes) until the refilled list is
// painted. Their anchors, run in the same process: `find ROOT -printf ''`
// and a sorted `ls ROOT`.
//
//   bench_startup_bench [--benchmark_repetitions=N] [--benchmark_filter=flat]
//
// The roots (bench/generated_tree.h) are generated once per run, in a
// temporary folder. Each start runs in a new process of this program
// ("--one-start FOLDER" or "--taps FOLDER"), since the program's global
// objects start fresh only once per process.

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/modes.h"
#include "bench/generated_tree.h"
#include "bench/idle_watch.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/wstring.h"
#include "resources/resource_ids.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kOneStart = "--one-start";
constexpr const char* kTaps = "--taps";
constexpr int kTapsTimed = 5;
constexpr const char* kLargeRoot = "large";
constexpr int kFlatRootNotes[] = {1000, 10000, 100000, 300000, 1000000};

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
    const std::string root = (benchFolder() / kLargeRoot / "notes").string();
    Listing listing;
    for (auto _ : state) {
        listing = {};
        listFolder(AT_FDCWD, root.c_str(), listing);
        benchmark::DoNotOptimize(listing);
    }
    state.counters["folders"] = static_cast<double>(listing.folders);
    state.counters["files"] = static_cast<double>(listing.files);
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the program until its first screen has been painted, and on until
// the tree is filled and the loop idle; then `once`, then closes it. The
// time from the call of the entry function to the end of that first paint,
// which comes before the tree is filled.
double secondsToFirstPaint(const std::function<void()>& once)
{
    Clock::time_point painted;
    bool drawn = false;
    idle_watch::watchIdleSteps([&] {
        if (!std::exchange(drawn, true))
            painted = Clock::now();
        if (browserMode.tree.filling())
            return true;
        QTimer::singleShot(0, [&] {
            platform::testing::runUntilIdle();
            once();
            PostMessageW(FindWindowW(u"PAGELARK", u"Pagelark"), WM_CLOSE, 0, 0);
        });
        return false;
    });
    static HINSTANCE__ instance{&programResources};
    WCHAR commandLine[1] = {};
    const Clock::time_point start = Clock::now();
    WinMain(&instance, nullptr, commandLine, SW_SHOW);
    return std::chrono::duration<double>(painted - start).count();
}

// A tap on the tree's item, until the loop is idle again.
double secondsToTap(const std::vector<std::u16string>& labels)
{
    const Clock::time_point start = Clock::now();
    platform::testing::tapItem(browserMode.tree.window, labels, false);
    platform::testing::runUntilIdle();
    return secondsSince(start);
}

// The median of the taps on "ROOT", each after a tap on the empty folder.
double medianSecondsOfRootTaps()
{
    std::vector<double> taps;
    for (int n = 0; n < kTapsTimed; ++n) {
        secondsToTap({u"ROOT", Utf8ToUtf16(generated_tree::kFlatRootOther)});
        taps.push_back(secondsToTap({u"ROOT"}));
    }
    std::sort(taps.begin(), taps.end());
    return taps[taps.size() / 2];
}

// The program's global objects start fresh only in a process of their
// own: every start runs in a new process of this program, which reports a
// time and the number of tree items.
void BM_InChild(benchmark::State& state, const char* mode, const std::string& rootName, const std::string& layout)
{
    const fs::path folder = benchFolder() / rootName;
    generated_tree::writeSettings(folder, layout);
    std::string command = "'";
    command += fs::read_symlink("/proc/self/exe").string();
    command += "' ";
    command += mode;
    command += " '";
    command += folder.string();
    command += "'";
    double treeItems = 0;
    double peakKiB = 0;
    for (auto _ : state) {
        FILE* child = popen(command.c_str(), "r");
        double seconds = 0;
        if (child == nullptr || std::fscanf(child, "%lf %lf %lf", &seconds, &treeItems, &peakKiB) != 3) {
            state.SkipWithError("the program did not start");
            if (child != nullptr)
                pclose(child);
            break;
        }
        pclose(child);
        state.SetIterationTime(seconds);
    }
    state.counters["tree items"] = treeItems;
    state.counters["peak MiB"] = peakKiB / 1024;
}

void BM_StartToFirstPaint(benchmark::State& state, const std::string& rootName, const std::string& layout)
{
    BM_InChild(state, kOneStart, rootName, layout);
}

void BM_TapOnRoot(benchmark::State& state, const std::string& rootName)
{
    BM_InChild(state, kTaps, rootName, "all");
}

// An anchor: a shell command on the root folder of the named root.
void BM_Command(benchmark::State& state, const std::string& rootName, const std::string& before,
                const std::string& after)
{
    const std::string command = before + " '" + (benchFolder() / rootName / "notes").string() + "' " + after;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the command failed");
            break;
        }
        state.SetIterationTime(secondsSince(start));
    }
}

void BM_Find(benchmark::State& state, const std::string& rootName)
{
    BM_Command(state, rootName, "find", "-printf ''");
}

void BM_SortedLs(benchmark::State& state, const std::string& rootName)
{
    BM_Command(state, rootName, "ls", "> /dev/null");
}

// The process's high-water mark of resident memory (VmHWM), 0 if unknown.
long peakResidentKiB()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    long kib = 0;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    }
    std::fclose(status);
    return kib;
}

int startOnce(int argc, char** argv, const fs::path& folder, bool taps)
{
    QApplication application(argc, argv);
    fs::current_path(folder);
    platform::testing::setManualTimers(true);
    platform::testing::setAnswerUnqueuedBoxes(true);
    LRESULT treeItems = 0;
    double tapSeconds = 0;
    const double startSeconds = secondsToFirstPaint([&] {
        treeItems = SendMessageW(browserMode.tree.window, TVM_GETCOUNT, 0, 0);
        if (taps)
            tapSeconds = medianSecondsOfRootTaps();
    });
    std::printf("%.6f %ld %ld\n", taps ? tapSeconds : startSeconds, static_cast<long>(treeItems), peakResidentKiB());
    return 0;
}

}  // namespace

BENCHMARK(BM_PlainListing)->Unit(benchmark::kMillisecond);
// Folders only in the tree, the root's notes in the list.
BENCHMARK_CAPTURE(BM_StartToFirstPaint, all, std::string(kLargeRoot), std::string("all"))
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// Every note in the tree as well.
BENCHMARK_CAPTURE(BM_StartToFirstPaint, treePreview, std::string(kLargeRoot), std::string("treePreview"))
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// For each flat root: its anchors beside the program's figures.
void registerFlatRootBenchmarks()
{
    for (const int notes : kFlatRootNotes) {
        const std::string root = "flat" + std::to_string(notes);
        const auto timed = [](benchmark::internal::Benchmark* benchmark, int iterations) {
            benchmark->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
        };
        timed(benchmark::RegisterBenchmark(("BM_Find/" + root).c_str(), BM_Find, root), 5);
        timed(benchmark::RegisterBenchmark(("BM_StartToFirstPaint/" + root).c_str(), BM_StartToFirstPaint, root,
                                           std::string("all")),
              3);
        timed(benchmark::RegisterBenchmark(("BM_SortedLs/" + root).c_str(), BM_SortedLs, root), 5);
        timed(benchmark::RegisterBenchmark(("BM_TapOnRoot/" + root).c_str(), BM_TapOnRoot, root), 1);
    }
}

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 3 && (std::string(argv[1]) == kOneStart || std::string(argv[1]) == kTaps))
        return startOnce(1, argv, argv[2], std::string(argv[1]) == kTaps);
    benchFolder() = generated_tree::makeRunFolder();
    if (benchFolder().empty())
        return 1;
    benchmark::Initialize(&argc, argv);
    generated_tree::generateRoot(benchFolder() / kLargeRoot / "notes");
    registerFlatRootBenchmarks();
    for (const int notes : kFlatRootNotes)
        generated_tree::generateFlatRoot(benchFolder() / ("flat" + std::to_string(notes)) / "notes", notes);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(benchFolder(), ignored);
    return 0;
}
