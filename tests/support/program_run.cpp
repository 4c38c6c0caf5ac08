/*
 * Runs WinMain inside the test process, from a temporary folder, and feeds it steps through short
 * Qt timers that fire in its own message loop. The constructor changes the current folder and
 * XDG_CONFIG_HOME for the whole process and the destructor puts both back, so runs must not
 * overlap. runWhenIdle() schedules itself again until the steps are used up, then asks the main
 * window to close.
 */
#include "tests/support/program_run.h"

#include <QTimer>

#include <cstdlib>
#include <fstream>

#include "platform/platform.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"

namespace fs = std::filesystem;

ProgramRun::ProgramRun(const std::string& settings)
{
    previousFolder_ = fs::current_path();
    fs::current_path(folder_.path());
    writeFile("Pagelark.ini", settings);
    keepConfigurationInFolder();
    platform::testing::setManualTimers(true);
    platform::testing::setAnswerUnqueuedBoxes(true);
}

ProgramRun::~ProgramRun()
{
    if (previousConfig_)
        setenv("XDG_CONFIG_HOME", previousConfig_->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    // The folder is left before the member folder_ is destroyed and removes it.
    fs::current_path(previousFolder_);
}

// The user's configuration (the macros) stays inside the run's folder.
void ProgramRun::keepConfigurationInFolder()
{
    // When the variable was unset, previousConfig_ stays empty, and the destructor unsets it again
    // instead of setting it to an empty text.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"))
        previousConfig_ = config;
    setenv("XDG_CONFIG_HOME", configFolder().c_str(), 1);
}

void ProgramRun::writeFile(const std::string& relativePath, const std::string& content) const
{
    const fs::path path = folder_ / fs::u8path(relativePath);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

int ProgramRun::run(std::vector<std::function<void()>> steps)
{
    return run(std::move(steps), std::u16string());
}

int ProgramRun::run(std::vector<std::function<void()>> steps, std::u16string commandLine)
{
    steps_ = std::move(steps);
    next_ = 0;
    // Set before WinMain, which does not return until the program ends.
    QTimer::singleShot(1, &timerContext_, [this] { runWhenIdle(); });
    static HINSTANCE__ instance{&programResources};
    return WinMain(&instance, nullptr, commandLine.data(), SW_SHOW);
}

void ProgramRun::runWhenIdle()
{
    if (!platform::testing::queueIsEmpty() || platform::testing::workItemsPending() > 0) {
        QTimer::singleShot(0, &timerContext_, [this] { runWhenIdle(); });
        return;
    }
    if (next_ >= steps_.size()) {
        if (HWND main = FindWindowW(u"PAGELARK", u"Pagelark"))
            PostMessageW(main, WM_CLOSE, 0, 0);
        return;
    }
    // next_ moves on before the step runs, so stepsRun() already counts the current one. The next
    // timer is set after the step returns, so a step with a message loop of its own is not
    // overtaken.
    steps_[next_++]();
    // A timer, not a posted call: the loop falls idle (and runs its idle
    // hooks) before the next step, as it does between the user's actions.
    QTimer::singleShot(1, &timerContext_, [this] { runWhenIdle(); });
}

std::string testSettings(const std::string& extra)
{
    return "[Directory]\ndirectory.defaultfile = notes\n"
           "[Init]\ninit.mode = browser\n"
           "[BrowserMode]\nbrowser.mode = all\n"
           "[BrowserSize]\nbrowser.verRatio = 40\nbrowser.horRatio = 50\n"
           "[Scroll]\ntime.millies = 30\ndecrease = 5\n" +
           extra;
}
