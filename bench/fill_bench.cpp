// Start-up on a root folder of 100,000 folders and 1,000,000 notes (100
// folders of 999 folders each, ten empty notes in every one of them below
// the root): the time from the call of the entry function until the window
// is drawn and the loop first waits for input, and until the tree is
// filled, in "all" (folders only in the tree) and "treePreview" (every note
// in it too). While the tree fills, the longest time the loop goes without
// looking at the user's input. The anchor, in the same run:
// `find ROOT -printf ''`.
//
//   bench_fill_bench [--benchmark_filter=treePreview]
//
// The root is generated once per run, in a temporary folder. Each start
// runs in a new process of this program ("--one-start FOLDER"), since the
// program's global objects start fresh only once per process.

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
#include "platform/idle_work.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kOneStart = "--one-start";
constexpr int kTopFolders = 100;
constexpr int kFoldersInEach = 999;  // 100 + 100 * 999 = 100,000 folders
constexpr int kNotesPerFolder = 10;  // 1,000,000 notes below the root

fs::path& benchFolder()
{
    static fs::path folder;
    return folder;
}

fs::path rootFolder()
{
    return benchFolder() / "notes";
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

void generateMillionNotes()
{
    const std::string root = rootFolder().string();
    mkdir(root.c_str(), 0755);
    for (int top = 0; top < kTopFolders; ++top) {
        const std::string topFolder = root + "/" + generated_tree::numbered("folder ", top);
        makeFolderOfNotes(topFolder);
        for (int inner = 0; inner < kFoldersInEach; ++inner)
            makeFolderOfNotes(topFolder + "/" + generated_tree::numbered("part ", inner));
    }
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_FindAnchor(benchmark::State& state)
{
    std::string command = "find '";
    command += rootFolder().string();
    command += "' -printf ''";
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("find failed");
            break;
        }
        state.SetIterationTime(secondsSince(start));
    }
}

// What one start reports.
struct Start {
    double drawn = 0;          // seconds until the loop first had nothing but the fill to do
    double filled = 0;         // seconds until the tree was filled
    double longestGap = 0;     // seconds, the longest stretch of the fill without a look at input
    double treeItems = 0;
    double peakMebibytes = 0;
};

// Idle work of a window of its own, added before the program's: it runs
// once before each step of the fill, so the time between two of its calls
// is how long input would have waited. Its first call comes once the
// window has been painted and the loop has nothing else to do.
Start startOnce(const fs::path& folder)
{
    fs::current_path(folder);
    platform::testing::setManualTimers(true);
    platform::testing::setAnswerUnqueuedBoxes(true);
    WNDCLASSW benchClass{};
    benchClass.lpfnWndProc = DefWindowProcW;
    benchClass.lpszClassName = u"FillBench";
    RegisterClassW(&benchClass);
    HWND watcher = CreateWindowExW(0, u"FillBench", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);

    Start start;
    const Clock::time_point begin = Clock::now();
    Clock::time_point lastLook;
    bool drawn = false;
    platform::addIdleWork(watcher, [&] {
        const Clock::time_point now = Clock::now();
        if (!drawn) {
            drawn = true;
            start.drawn = std::chrono::duration<double>(now - begin).count();
        } else {
            start.longestGap = std::max(start.longestGap, std::chrono::duration<double>(now - lastLook).count());
        }
        lastLook = now;
        if (browserMode.tree.filling())
            return true;
        start.filled = std::chrono::duration<double>(now - begin).count();
        start.treeItems = static_cast<double>(SendMessageW(browserMode.tree.window, TVM_GETCOUNT, 0, 0));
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

void BM_StartOnAMillionNotes(benchmark::State& state, const std::string& layout)
{
    generated_tree::writeSettings(benchFolder(), layout);
    std::string command = "'";
    command += fs::read_symlink("/proc/self/exe").string();
    command += "' ";
    command += kOneStart;
    command += " '";
    command += benchFolder().string();
    command += "'";
    Start total;
    for (auto _ : state) {
        FILE* child = popen(command.c_str(), "r");
        Start one;
        if (child == nullptr || std::fscanf(child, "%lf %lf %lf %lf %lf", &one.drawn, &one.filled, &one.longestGap,
                                            &one.treeItems, &one.peakMebibytes) != 5) {
            state.SkipWithError("the program did not start");
            if (child != nullptr)
                pclose(child);
            break;
        }
        pclose(child);
        state.SetIterationTime(one.drawn);
        total.filled += one.filled;
        total.longestGap = std::max(total.longestGap, one.longestGap);
        total.treeItems = one.treeItems;
        total.peakMebibytes = std::max(total.peakMebibytes, one.peakMebibytes);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["filled ms"] = runs > 0 ? 1000 * total.filled / runs : 0;
    state.counters["longest gap ms"] = 1000 * total.longestGap;
    state.counters["tree items"] = total.treeItems;
    state.counters["peak MiB"] = total.peakMebibytes;
}

}  // namespace

BENCHMARK(BM_FindAnchor)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
// The time of a run is until the window is drawn and waits for input;
// "filled ms" is until the tree holds every folder (and note).
BENCHMARK_CAPTURE(BM_StartOnAMillionNotes, all, std::string("all"))
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartOnAMillionNotes, treePreview, std::string("treePreview"))
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 3 && std::string(argv[1]) == kOneStart) {
        int qtArgc = 1;
        QApplication application(qtArgc, argv);
        const Start start = startOnce(argv[2]);
        std::printf("%.6f %.6f %.6f %.0f %.1f\n", start.drawn, start.filled, start.longestGap, start.treeItems,
                    start.peakMebibytes);
        return 0;
    }
    benchFolder() = generated_tree::makeRunFolder();
    if (benchFolder().empty())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const Clock::time_point generating = Clock::now();
    generateMillionNotes();
    std::fprintf(stderr, "generated the root in %.1f s\n", secondsSince(generating));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(benchFolder(), ignored);
    return 0;
}
