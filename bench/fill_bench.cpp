// Start-up on generated trees of 1,000 to 1,000,000 notes, ten empty notes
// in every folder below the root (the root holds folders only): the time
// from the call of the entry function until the window is drawn and the
// loop first waits for input, and until the tree is filled, in "all"
// (folders only in the tree) and "treePreview" (every note in it too).
// While the tree fills, the longest time the loop goes without looking at
// the user's input; then the time from the close of the window until the
// process has ended, and the peak resident memory. The anchor, in the same
// run and on the same tree: `find ROOT -printf ''`.
//
//   bench_fill_bench [--benchmark_filter=1000000]
//
// Each tree is generated once per run, in a temporary folder. Each start
// runs in a new process of this program ("--one-start FOLDER [tree]"),
// since the program's global objects start fresh only once per process.
// With "tree" Find's index reads an empty folder instead of the notes, so
// that the figures are the tree's own.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/modes.h"
#include "bench/generated_tree.h"
#include "bench/idle_watch.h"
#include "browser/mode_browser.h"
#include "platform/platform.h"
#include "platform/process_end.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kOneStart = "--one-start";
constexpr const char* kTreeOnly = "tree";
constexpr int kNotesPerFolder = 10;

// A tree of `topFolders` folders of `foldersInEach` folders each.
struct TreeSize {
    int notes;
    int topFolders;
    int foldersInEach;
};

constexpr TreeSize kSizes[] = {
    {1000, 10, 9},        // 100 folders
    {10000, 10, 99},      // 1,000 folders
    {100000, 100, 99},    // 10,000 folders
    {1000000, 100, 999},  // 100,000 folders
};

fs::path& benchFolder()
{
    static fs::path folder;
    return folder;
}

fs::path runFolder(const TreeSize& size)
{
    return benchFolder() / std::to_string(size.notes);
}

void makeFolderOfNotes(const std::string& folder)
{
    mkdir(folder.c_str(), 0755);
    for (int n = 0; n < kNotesPerFolder; ++n) {
        const std::string note = folder + "/" + generated_tree::numbered("note ", n, ".txt");
        const int descriptor = open(note.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (descriptor >= 0)
            close(descriptor);
    }
}

void generateTree(const TreeSize& size)
{
    fs::create_directories(runFolder(size) / "notes");
    const std::string root = (runFolder(size) / "notes").string();
    for (int top = 0; top < size.topFolders; ++top) {
        const std::string topFolder = root + "/" + generated_tree::numbered("folder ", top);
        makeFolderOfNotes(topFolder);
        for (int inner = 0; inner < size.foldersInEach; ++inner)
            makeFolderOfNotes(topFolder + "/" + generated_tree::numbered("part ", inner));
    }
}

double secondsBetween(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

void BM_Find(benchmark::State& state, TreeSize size)
{
    std::string command = "find '";
    command += (runFolder(size) / "notes").string();
    command += "' -printf ''";
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("find failed");
            break;
        }
        state.SetIterationTime(secondsBetween(start, Clock::now()));
    }
}

// What one start reports.
struct Start {
    double drawn = 0;       // seconds until the loop first had nothing but the fill to do
    double filled = 0;      // seconds until the tree was filled
    double longestGap = 0;  // seconds, the longest stretch of the fill without a look at input
    double treeItems = 0;
    double peakMebibytes = 0;
    double closed = 0;  // the steady clock, in seconds, when the window was told to close
    double left = 0;    // seconds from the close until the program was done, before the process ends
};

// The watch's first call marks the window drawn; while the tree fills, each
// call is a look at input.
Start startOnce(const fs::path& folder, bool treeOnly)
{
    fs::current_path(folder);
    platform::testing::setManualTimers(true);
    platform::testing::setAnswerUnqueuedBoxes(true);
    if (treeOnly) {
        fs::create_directories(folder / "empty");
        browserMode.notes.startReading(u"empty");
    }
    Start start;
    const Clock::time_point begin = Clock::now();
    Clock::time_point lastLook;
    bool drawn = false;
    idle_watch::watchIdleSteps([&] {
        const Clock::time_point now = Clock::now();
        if (!drawn) {
            drawn = true;
            start.drawn = secondsBetween(begin, now);
        } else {
            start.longestGap = std::max(start.longestGap, secondsBetween(lastLook, now));
        }
        lastLook = now;
        if (browserMode.tree.filling())
            return true;
        start.filled = secondsBetween(begin, now);
        start.treeItems = static_cast<double>(SendMessageW(browserMode.tree.window, TVM_GETCOUNT, 0, 0));
        start.closed = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
        PostMessageW(FindWindowW(u"PAGELARK", u"Pagelark"), WM_CLOSE, 0, 0);
        return false;
    });
    static HINSTANCE__ instance{&programResources};
    WCHAR commandLine[1] = {};
    WinMain(&instance, nullptr, commandLine, SW_SHOW);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    start.peakMebibytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return start;
}

// The time of a run is until the window is drawn and waits for input;
// "filled ms" is until the tree holds every folder (and note), "quit ms"
// from the close until the process has ended, "left ms" until the program
// was done and only the process end remained (the kernel then drops the
// folders' change watches, about 1.3 us each).
void BM_Start(benchmark::State& state, TreeSize size, const std::string& layout, bool treeOnly)
{
    generated_tree::writeSettings(runFolder(size), layout);
    std::string command = "'";
    command += fs::read_symlink("/proc/self/exe").string();
    command += "' ";
    command += kOneStart;
    command += " '";
    command += runFolder(size).string();
    command += "'";
    if (treeOnly) {
        command += ' ';
        command += kTreeOnly;
    }
    Start total;
    double quitSeconds = 0;
    for (auto _ : state) {
        FILE* child = popen(command.c_str(), "r");
        Start one;
        if (child == nullptr || std::fscanf(child, "%lf %lf %lf %lf %lf %lf %lf", &one.drawn, &one.filled,
                                            &one.longestGap, &one.treeItems, &one.peakMebibytes, &one.closed,
                                            &one.left) != 7) {
            state.SkipWithError("the program did not start");
            if (child != nullptr)
                pclose(child);
            break;
        }
        pclose(child);
        quitSeconds += std::chrono::duration<double>(Clock::now().time_since_epoch()).count() - one.closed;
        total.left += one.left;
        state.SetIterationTime(one.drawn);
        total.filled += one.filled;
        total.longestGap = std::max(total.longestGap, one.longestGap);
        total.treeItems = one.treeItems;
        total.peakMebibytes = std::max(total.peakMebibytes, one.peakMebibytes);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["filled ms"] = runs > 0 ? 1000 * total.filled / runs : 0;
    state.counters["longest gap ms"] = 1000 * total.longestGap;
    state.counters["quit ms"] = runs > 0 ? 1000 * quitSeconds / runs : 0;
    state.counters["left ms"] = runs > 0 ? 1000 * total.left / runs : 0;
    state.counters["tree items"] = total.treeItems;
    state.counters["peak MiB"] = total.peakMebibytes;
}

// For each size: the anchor, then the starts.
void registerBenchmarks()
{
    const auto timed = [](benchmark::internal::Benchmark* benchmark) {
        benchmark->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    };
    for (const TreeSize& size : kSizes) {
        const std::string notes = std::to_string(size.notes);
        timed(benchmark::RegisterBenchmark(("BM_Find/" + notes).c_str(), BM_Find, size));
        for (const char* layout : {"all", "treePreview"}) {
            timed(benchmark::RegisterBenchmark(("BM_Start/" + notes + "/" + layout).c_str(), BM_Start, size,
                                               std::string(layout), false));
        }
        timed(benchmark::RegisterBenchmark(("BM_Start/" + notes + "/treePreview/treeOnly").c_str(), BM_Start,
                                           size, std::string("treePreview"), true));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == kOneStart) {
        Start start;
        {
            int qtArgc = 1;
            QApplication application(qtArgc, argv);
            start = startOnce(argv[2], argc == 4 && std::string(argv[3]) == kTreeOnly);
        }
        start.left = std::chrono::duration<double>(Clock::now().time_since_epoch()).count() - start.closed;
        std::printf("%.6f %.6f %.6f %.0f %.1f %.6f %.6f\n", start.drawn, start.filled, start.longestGap,
                    start.treeItems, start.peakMebibytes, start.closed, start.left);
        std::fflush(stdout);
        platform::endProcessUnlessCheckingLeaks(0);  // as the program ends
        return 0;
    }
    benchFolder() = generated_tree::makeRunFolder();
    if (benchFolder().empty())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const Clock::time_point generating = Clock::now();
    for (const TreeSize& size : kSizes)
        generateTree(size);
    std::fprintf(stderr, "generated the trees in %.1f s\n", secondsBetween(generating, Clock::now()));
    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(benchFolder(), ignored);
    return 0;
}
