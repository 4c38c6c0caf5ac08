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
//
// Then the memory of one item of the tree and of the list: the heap in use
// after inserting N items into a shown control, less the heap before and
// the names' own characters, per item ("--items tree|list N", in a process
// of its own), and the time destroying the control then takes. The goal
// is 100 bytes.
//
// And the change watch's tables for the folders of a large tree (100,000
// folders, "folder 12/part 345"): the heap they take beyond one copy of
// the paths' characters, per folder, beside the same folders in two
// standard maps, by descriptor and by path, as an anchor. The goal is 50
// bytes.

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/modes.h"
#include "bench/generated_tree.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/watched_folders.h"
#include "platform/wstring.h"
#include "resources/resource_ids.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kOneStart = "--one-start";
constexpr const char* kJustStart = "start";
constexpr const char* kOpenLargest = "open";
constexpr const char* kItems = "--items";
constexpr double kGoalBytes = 150.0 * 1024 * 1024;
constexpr double kGoalBytesPerItem = 100.0;
constexpr int kNotesPerTreeFolder = 10;
constexpr double kGoalBytesPerWatchedFolder = 50.0;
constexpr int kWatchedTops = 100;
constexpr int kWatchedPartsInEach = 999;  // with the tops, 100,000 folders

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

// Small blocks and those mapped on their own.
std::size_t heapInUse()
{
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

std::u16string itemName(int number)
{
    return Utf8ToUtf16(generated_tree::numbered("note ", number, ".txt"));
}

HWND createShownControl(LPCWSTR className, DWORD style)
{
    WNDCLASSW parentClass;
    parentClass.lpfnWndProc = DefWindowProcW;
    parentClass.lpszClassName = u"MemoryBenchParent";
    RegisterClassW(&parentClass);
    HWND parent = CreateWindowExW(0, u"MemoryBenchParent", u"", WS_VISIBLE, 0, 0, 480, 588, nullptr, nullptr,
                                  nullptr, nullptr);
    return CreateWindowExW(0, className, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 240, 400, parent, nullptr, nullptr,
                           nullptr);
}

HTREEITEM insertTreeItem(HWND tree, HTREEITEM parent, HTREEITEM after, std::u16string name)
{
    TVINSERTSTRUCTW insert;
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = name.data();
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// "ROOT", then folders of ten notes each below it, as the tree shows them
// with every note; every item counts. Returns the characters of the names.
std::size_t fillTree(HWND tree, int items)
{
    const HTREEITEM root = insertTreeItem(tree, TVI_ROOT, TVI_SORT, u"ROOT");
    std::size_t characters = 4;
    HTREEITEM folder = nullptr;
    for (int n = 1; n < items; ++n) {
        const std::u16string name = itemName(n);
        characters += name.size();
        if (n % (kNotesPerTreeFolder + 1) == 1)
            folder = insertTreeItem(tree, root, TVI_SORT, name);
        else
            insertTreeItem(tree, folder, TVI_LAST, name);
    }
    return characters;
}

std::size_t fillList(HWND list, int items)
{
    std::size_t characters = 0;
    for (int n = 0; n < items; ++n) {
        std::u16string name = itemName(n);
        characters += name.size();
        LVITEMW item;
        item.mask = LVIF_TEXT;
        item.pszText = name.data();
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    return characters;
}

// Prints the heap bytes per item beyond the names' characters, and the
// seconds that destroying the filled control takes.
int measureItems(int argc, char** argv, const std::string& control, int items)
{
    QApplication application(argc, argv);
    const bool tree = control == "tree";
    HWND window = tree ? createShownControl(WC_TREEVIEWW, TVS_HASBUTTONS | TVS_LINESATROOT | TVS_EDITLABELS)
                       : createShownControl(WC_LISTVIEWW, LVS_REPORT | LVS_SORTASCENDING | LVS_SINGLESEL |
                                                              LVS_NOCOLUMNHEADER | LVS_EDITLABELS);
    platform::testing::runUntilIdle();
    const std::size_t before = heapInUse();
    const std::size_t characters = tree ? fillTree(window, items) : fillList(window, items);
    platform::testing::runUntilIdle();
    const double beyondNames = static_cast<double>(heapInUse() - before) -
                               static_cast<double>(characters * sizeof(char16_t));
    const auto start = std::chrono::steady_clock::now();
    DestroyWindow(GetParent(window));
    const double quitSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f %.6f\n", beyondNames / items, quitSeconds);
    return 0;
}

void BM_BytesPerItem(benchmark::State& state, const std::string& control)
{
    std::string command = "'";
    command += fs::read_symlink("/proc/self/exe").string();
    command += "' ";
    command += kItems;
    command += " " + control + " " + std::to_string(state.range(0));
    double bytes = 0;
    double quitSeconds = 0;
    for (auto _ : state) {
        FILE* child = popen(command.c_str(), "r");
        const bool read = child != nullptr && std::fscanf(child, "%lf %lf", &bytes, &quitSeconds) == 2;
        if (child == nullptr || pclose(child) != 0 || !read) {
            state.SkipWithError("the control was not filled");
            break;
        }
    }
    state.counters["bytes per item"] = bytes;
    state.counters["of goal"] = bytes / kGoalBytesPerItem;
    state.counters["destroy ms"] = quitSeconds * 1000;
}

// The registered folder itself, then the tree's folders in the order a
// walk finds them.
std::vector<std::string> watchedFolderPaths()
{
    std::vector<std::string> paths{""};
    for (int top = 0; top < kWatchedTops; ++top) {
        const std::string topFolder = generated_tree::numbered("folder ", top);
        paths.push_back(topFolder);
        for (int part = 0; part < kWatchedPartsInEach; ++part)
            paths.push_back(topFolder + generated_tree::numbered("/part ", part));
    }
    return paths;
}

// The heap in use while the folders are held. Each folder's descriptor is
// its place in `paths`, from 1, as a new watch gives them out.
std::size_t heapWhileInStandardMaps(const std::vector<std::string>& paths)
{
    std::unordered_map<int, std::string> folderOfWatch;
    std::map<std::string, int> watchOfFolder;
    for (std::size_t at = 0; at < paths.size(); ++at) {
        folderOfWatch[static_cast<int>(at + 1)] = paths[at];
        watchOfFolder[paths[at]] = static_cast<int>(at + 1);
    }
    return heapInUse();
}

std::size_t heapWhileInWatchedFolders(const std::vector<std::string>& paths)
{
    platform::WatchedFolders folders;
    for (std::size_t at = 0; at < paths.size(); ++at)
        folders.add(paths[at], static_cast<int>(at + 1));
    return heapInUse();
}

void BM_WatchTableBytes(benchmark::State& state, std::size_t (*heapWhileHeld)(const std::vector<std::string>&))
{
    const std::vector<std::string> paths = watchedFolderPaths();
    std::size_t characters = 0;
    for (const std::string& path : paths)
        characters += path.size();
    double bytes = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        const std::size_t held = heapWhileHeld(paths);
        bytes = (static_cast<double>(held - before) - static_cast<double>(characters)) /
                static_cast<double>(paths.size());
    }
    state.counters["bytes per folder"] = bytes;
    state.counters["of goal"] = bytes / kGoalBytesPerWatchedFolder;
    state.counters["folders"] = static_cast<double>(paths.size());
}

}  // namespace

BENCHMARK_CAPTURE(BM_WatchTableBytes, standard_maps, &heapWhileInStandardMaps)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WatchTableBytes, watched_folders, &heapWhileInWatchedFolders)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_BytesPerItem, tree, std::string("tree"))
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BytesPerItem, list, std::string("list"))
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
    if (argc == 4 && std::string(argv[1]) == kItems)
        return measureItems(1, argv, argv[2], std::atoi(argv[3]));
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
