// Peak resident memory of the program on the large root folder (10,000
// folders, 100,000 notes): start-up with every note in the tree
// ("treePreview") and with folders only ("all"), each once just started
// and once after opening the largest note (16,000 characters) in the
// editor. Beside them, the same start on an empty root folder: what the
// program costs before it reads any notes. The goal is 150 MiB.
//
//   bench_memory_bench [--benchmark_repetitions=N]
//
// Each start runs in a new process of this program ("--one-start FOLDER
// start|open"), which reports its own high-water mark (VmHWM in
// /proc/self/status) when the program has ended. A child's mark counts
// only the program: it is read after exec, so nothing of the benchmark's
// own process is in it.

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/modes.h"
#include "bench/generated_tree.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kOneStart = "--one-start";
constexpr const char* kJustStart = "start";
constexpr const char* kOpenLargest = "open";
constexpr double kGoalBytes = 150.0 * 1024 * 1024;

fs::path& benchFolder()
{
    static fs::path folder;
    return folder;
}

// The high-water mark of this process's resident memory, in bytes.
long peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:"))
            return std::atol(line.c_str() + 6) * 1024;
    }
    return -1;
}

struct ChildReport {
    long treeItems = 0;
    long noteLength = 0;  // the editor's text length; -1 when no note was opened
    long peakBytes = 0;
};

std::optional<ChildReport> runChild(const fs::path& folder, const char* action)
{
    std::string command = "'";
    command += fs::read_symlink("/proc/self/exe").string();
    command += "' ";
    command += kOneStart;
    command += " '" + folder.string() + "' ";
    command += action;
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr)
        return std::nullopt;
    ChildReport report;
    const bool read = std::fscanf(child, "%ld %ld %ld", &report.treeItems, &report.noteLength, &report.peakBytes) == 3;
    const bool ended = pclose(child) == 0;
    if (!read || !ended)
        return std::nullopt;
    return report;
}

// One start per iteration, each in a process of its own; the counters give
// the highest mark of all of them.
void BM_PeakResident(benchmark::State& state, const std::string& rootName, const std::string& layout,
                     const char* action)
{
    const fs::path folder = benchFolder() / rootName;
    generated_tree::writeSettings(folder, layout);
    ChildReport highest;
    for (auto _ : state) {
        const std::optional<ChildReport> report = runChild(folder, action);
        if (!report) {
            state.SkipWithError("the program did not start and end");
            break;
        }
        highest.peakBytes = std::max(highest.peakBytes, report->peakBytes);
        highest.treeItems = report->treeItems;
        highest.noteLength = report->noteLength;
    }
    const auto bytes = static_cast<double>(highest.peakBytes);
    state.counters["peak"] = benchmark::Counter(bytes, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["of goal"] = benchmark::Counter(bytes / kGoalBytes, benchmark::Counter::kDefaults);
    state.counters["tree items"] = static_cast<double>(highest.treeItems);
    if (highest.noteLength >= 0)
        state.counters["note chars"] = static_cast<double>(highest.noteLength);
}

// Runs the program until its first screen has been painted and, for
// "open", until the largest note is shown in the editor; then closes it.
// Prints the tree's item count, the editor's text length and the mark.
int startOnce(int argc, char** argv, const fs::path& folder, const std::string& action)
{
    QApplication application(argc, argv);
    fs::current_path(folder);
    platform::testing::setManualTimers(true);
    platform::testing::setAnswerUnqueuedBoxes(true);
    LRESULT treeItems = 0;
    long noteLength = -1;
    QTimer::singleShot(0, [&] {
        platform::testing::runUntilIdle();
        treeItems = SendMessageW(browserMode.tree.window, TVM_GETCOUNT, 0, 0);
        if (action == kOpenLargest) {
            const std::u16string path =
                std::u16string(settingsRecord.defaultFile) + u"\\" + generated_tree::kLargestNote;
            openNoteInEditor(path.c_str());
            platform::testing::runUntilIdle();
            noteLength = GetWindowTextLengthW(editorMode.editWindow);
        }
        PostMessageW(FindWindowW(u"PAGELARK", u"Pagelark"), WM_CLOSE, 0, 0);
    });
    static HINSTANCE__ instance{&programResources};
    WCHAR commandLine[1] = {};
    WinMain(&instance, nullptr, commandLine, SW_SHOW);
    std::printf("%ld %ld %ld\n", static_cast<long>(treeItems), noteLength, peakResidentBytes());
    return 0;
}

}  // namespace

// What the program costs with nothing to read.
BENCHMARK_CAPTURE(BM_PeakResident, empty_all_start, std::string("empty"), std::string("all"), kJustStart)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// Folders only in the tree, the root's notes in the list.
BENCHMARK_CAPTURE(BM_PeakResident, all_start, std::string("large"), std::string("all"), kJustStart)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakResident, all_open_largest, std::string("large"), std::string("all"), kOpenLargest)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// Every note in the tree as well.
BENCHMARK_CAPTURE(BM_PeakResident, treePreview_start, std::string("large"), std::string("treePreview"),
                  kJustStart)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakResident, treePreview_open_largest, std::string("large"), std::string("treePreview"),
                  kOpenLargest)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 4 && std::string(argv[1]) == kOneStart)
        return startOnce(1, argv, argv[2], argv[3]);
    benchFolder() = generated_tree::makeRunFolder();
    if (benchFolder().empty())
        return 1;
    benchmark::Initialize(&argc, argv);
    fs::create_directories(benchFolder() / "empty" / "notes");
    generated_tree::generateRoot(benchFolder() / "large" / "notes");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(benchFolder(), ignored);
    return 0;
}
