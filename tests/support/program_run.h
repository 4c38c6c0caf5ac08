#pragma once
// Starts the whole program in-process, in a temporary folder of its own
// with the given settings file, and drives it with steps that run inside
// its message loop, each once the loop is idle.

#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

class ProgramRun {
public:
    // Writes `settings` as Pagelark.ini into a fresh folder and enters it.
    explicit ProgramRun(const std::string& settings);
    ~ProgramRun();

    const std::filesystem::path& folder() const { return folder_.path(); }
    // The run's own configuration folder ($XDG_CONFIG_HOME while it runs).
    std::filesystem::path configFolder() const { return folder_ / "config"; }
    // Writes a file below the folder, making its parent folders.
    void writeFile(const std::string& relativePath, const std::string& content) const;

    // Runs WinMain with the steps; after the last one the main window is
    // closed if it is still there. Returns WinMain's result.
    int run(std::vector<std::function<void()>> steps);
    // The same, with a command line (a path to open) for WinMain.
    int run(std::vector<std::function<void()>> steps, std::u16string commandLine);
    // The number of steps that ran.
    std::size_t stepsRun() const { return next_; }

private:
    void runWhenIdle();
    void keepConfigurationInFolder();

    TempFolder folder_{"pagelark-run"};
    std::filesystem::path previousFolder_;
    std::optional<std::string> previousConfig_;
    std::vector<std::function<void()>> steps_;
    std::size_t next_ = 0;
    QObject timerContext_;  // pending steps go with the run
};

// Settings for tests: a small file naming a notes folder below the test's
// folder, the browser start mode and the "all" layout, plus `extra` lines.
std::string testSettings(const std::string& extra = {});
