// Find across notes on the start-up benchmark's tree (10,000 folders,
// 100,000 notes), with one note in ten of Hangul text and a few in CP949
// and UTF-16: the time to read every note in, the time from a change of
// the query to its results, and the memory the notes in memory take, each
// beside a tool that does the same from the disk.
//
//   bench_search_bench
//
// The program runs in a process of its own ("--one-run FOLDER"), started on
// the tree, which reports: its peak resident memory after start-up and
// after every note is read in, the reading time, and the time of every
// keystroke (each query typed one letter after the other, each letter a
// search as the Find dialog makes it, narrowing from the one before) and
// of each whole query searched afresh. The anchors run in the parent:
// `find ROOT -name '*.txt' -exec cat {} +`, `rg -F -i -l` and
// `grep -r -F -i -l`.

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/modes.h"
#include "bench/generated_tree.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kOneRun = "--one-run";
constexpr int kRounds = 5;
constexpr int kOtherEncodings = 20;

struct Query {
    const char* what;
    std::u16string text;
};

const std::vector<Query>& queries()
{
    static const std::vector<Query> list = {
        {"one letter", u"t"},
        {"two letters", u"te"},
        {"a word", u"quick"},
        {"a Hangul word", u"김치찌개"},
        {"found nowhere", u"zqxvj"},
    };
    return list;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A figure of /proc/self/status in bytes: "VmHWM:" the peak resident
// memory, "VmRSS:" the resident memory now.
long statusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field))
            return std::atol(line.c_str() + field.size()) * 1024;
    }
    return -1;
}

std::string utf16Bytes(const std::u16string& text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// One note in ten holds Hangul; a few are CP949 or UTF-16.
void addOtherNotes(const fs::path& root)
{
    const std::string hangul = "= 김치찌개 =\r\n잘 익은 김치와 돼지고기, 두부를 넣고 끓입니다.\r\n";
    for (int top = 0; top < generated_tree::kTopFolders; ++top) {
        for (int inner = 0; inner < generated_tree::kFoldersInEach; inner += 10)
            std::ofstream(root / generated_tree::numbered("folder ", top) / generated_tree::numbered("part ", inner) /
                          "note 1.txt")
                << hangul;
    }
    for (int i = 0; i < kOtherEncodings; ++i) {
        const fs::path folder = root / generated_tree::numbered("folder ", i);
        std::ofstream(folder / "cp949.txt", std::ios::binary) << "\xB1\xE8\xC4\xA1\xC2\xEE\xB0\xB3 recipe\r\n";
        std::ofstream(folder / "utf16.txt", std::ios::binary) << utf16Bytes(u"김치찌개 in UTF-16\r\n");
    }
}

std::uintmax_t bytesOfNotes(const fs::path& root)
{
    std::uintmax_t bytes = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            bytes += entry.file_size();
    }
    return bytes;
}

std::size_t noteCount(const fs::path& root)
{
    std::size_t notes = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        notes += entry.is_regular_file() && entry.path().extension() == ".txt" ? 1 : 0;
    return notes;
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

// What the program's process reports, one figure a line.
void reportFromTheProgram()
{
    const long startedPeak = statusBytes("VmHWM:");
    const long startedResident = statusBytes("VmRSS:");
    const Clock::time_point reading = Clock::now();
    browserMode.notes.startReading(browserMode.rootFolder);
    while (platform::testing::workItemsPending() > 0)
        platform::testing::runUntilIdle();
    const double readMs = millisecondsSince(reading);
    std::printf("started %ld\nresident %ld\nread %ld\nreadms %.1f\n", startedPeak, startedResident,
                statusBytes("VmHWM:"), readMs);
    for (int round = 0; round < kRounds; ++round) {
        for (const Query& query : queries()) {
            for (std::size_t length = 1; length <= query.text.size(); ++length) {
                const Clock::time_point start = Clock::now();
                const NoteIndex::Found found = browserMode.notes.find(query.text.substr(0, length));
                std::printf("key %.3f %zu\n", millisecondsSince(start), found.notes.size());
            }
            browserMode.notes.find(u"\n");  // forgets the last search: the next starts afresh
        }
    }
    for (const Query& query : queries()) {
        std::vector<double> times;
        std::size_t results = 0;
        for (int round = 0; round < kRounds; ++round) {
            browserMode.notes.find(u"\n");
            const Clock::time_point start = Clock::now();
            results = browserMode.notes.find(query.text).notes.size();
            times.push_back(millisecondsSince(start));
        }
        std::printf("whole %.3f %zu\n", percentile(times, 0.5), results);
    }
}

int runOnce(int argc, char** argv, const fs::path& folder)
{
    QApplication application(argc, argv);
    fs::current_path(folder);
    platform::testing::setManualTimers(true);
    platform::testing::setAnswerUnqueuedBoxes(true);
    QTimer::singleShot(0, [] {
        platform::testing::runUntilIdle();
        reportFromTheProgram();
        PostMessageW(FindWindowW(u"PAGELARK", u"Pagelark"), WM_CLOSE, 0, 0);
    });
    static HINSTANCE__ instance{&programResources};
    WCHAR commandLine[1] = {};
    WinMain(&instance, nullptr, commandLine, SW_SHOW);
    std::fflush(stdout);
    std::_Exit(0);  // the reading's threads have nothing left to do
}

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

// The median time of a shell command over the rounds.
double commandMilliseconds(const std::string& command)
{
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        const Clock::time_point start = Clock::now();
        if (std::system(command.c_str()) < 0)
            return -1;
        times.push_back(millisecondsSince(start));
    }
    return percentile(times, 0.5);
}

struct ProgramFigures {
    long startedPeak = 0;
    long startedResident = 0;
    long readPeak = 0;
    double readMs = 0;
    std::vector<double> keys;
    std::vector<double> whole;
    std::vector<std::size_t> wholeResults;
};

ProgramFigures runTheProgram(const fs::path& folder)
{
    const std::string command = quoted(fs::read_symlink("/proc/self/exe").string()) + " " + kOneRun + " " +
                                quoted(folder.string());
    ProgramFigures figures;
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr)
        return figures;
    char word[16];
    while (std::fscanf(child, "%15s", word) == 1) {
        const std::string what = word;
        double value = 0;
        std::size_t count = 0;
        if (what == "started" && std::fscanf(child, "%ld", &figures.startedPeak) == 1) {
        } else if (what == "resident" && std::fscanf(child, "%ld", &figures.startedResident) == 1) {
        } else if (what == "read" && std::fscanf(child, "%ld", &figures.readPeak) == 1) {
        } else if (what == "readms" && std::fscanf(child, "%lf", &figures.readMs) == 1) {
        } else if (what == "key" && std::fscanf(child, "%lf %zu", &value, &count) == 2) {
            figures.keys.push_back(value);
        } else if (what == "whole" && std::fscanf(child, "%lf %zu", &value, &count) == 2) {
            figures.whole.push_back(value);
            figures.wholeResults.push_back(count);
        }
    }
    pclose(child);
    return figures;
}

std::string toolQuery(const std::u16string& query)
{
    return quoted(Utf16ToUtf8(query));
}

}  // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 3 && std::string(argv[1]) == kOneRun)
        return runOnce(1, argv, argv[2]);
    const fs::path folder = generated_tree::makeRunFolder();
    if (folder.empty())
        return 1;
    const fs::path root = folder / "notes";
    generated_tree::generateRoot(root);
    addOtherNotes(root);
    generated_tree::writeSettings(folder, "all");
    const std::uintmax_t noteBytes = bytesOfNotes(root);
    const std::string rootArgument = quoted(root.string());

    const double catMs = commandMilliseconds("find " + rootArgument + " -name '*.txt' -exec cat {} + > /dev/null");
    const ProgramFigures program = runTheProgram(folder);
    if (program.keys.empty() || program.whole.size() != queries().size()) {
        std::fprintf(stderr, "the program did not report\n");
        return 1;
    }
    std::printf("notes: %.1f MiB in files\n", static_cast<double>(noteBytes) / (1 << 20));
    std::printf("reading every note in: %.0f ms; find -exec cat: %.0f ms; ratio %.2f\n", program.readMs, catMs,
                program.readMs / catMs);
    std::printf("peak resident memory: %.1f MiB after start-up, %.1f MiB with every note read in; growth %.1f MiB = "
                "%.2f x the notes' bytes, %.1f bytes a note\n",
                program.startedPeak / 1048576.0, program.readPeak / 1048576.0,
                (program.readPeak - program.startedPeak) / 1048576.0,
                static_cast<double>(program.readPeak - program.startedPeak) / static_cast<double>(noteBytes),
                static_cast<double>(program.readPeak - program.startedPeak) / static_cast<double>(noteCount(root)));
    std::printf("resident after start-up: %.1f MiB; peak with every note read in above it: %.1f MiB = %.2f x\n",
                program.startedResident / 1048576.0, (program.readPeak - program.startedResident) / 1048576.0,
                static_cast<double>(program.readPeak - program.startedResident) / static_cast<double>(noteBytes));
    std::printf("per keystroke (%zu): median %.2f ms, 95th percentile %.2f ms\n", program.keys.size(),
                percentile(program.keys, 0.5), percentile(program.keys, 0.95));
    std::printf("%-16s %10s %9s %10s %10s %8s\n", "query", "results", "program", "rg", "grep", "vs rg");
    for (std::size_t i = 0; i < queries().size(); ++i) {
        const Query& query = queries()[i];
        const double rg = commandMilliseconds("rg -F -i -l " + toolQuery(query.text) + " " + rootArgument + " > /dev/null");
        const double grep = commandMilliseconds("grep -r -F -i -l " + toolQuery(query.text) + " " + rootArgument +
                                                " > /dev/null");
        std::printf("%-16s %10zu %7.2fms %8.1fms %8.1fms %7.3fx\n", query.what, program.wholeResults[i],
                    program.whole[i], rg, grep, program.whole[i] / rg);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
