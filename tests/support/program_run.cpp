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
    std::string pattern = (fs::temp_directory_path() / "pagelark-run-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    previousFolder_ = fs::current_path();
    fs::current_path(folder_);
    writeFile("Pagelark.ini", settings);
    platform::testing::setManualTimers(true);
    platform::testing::setAnswerUnqueuedBoxes(true);
}

ProgramRun::~ProgramRun()
{
    fs::current_path(previousFolder_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void ProgramRun::writeFile(const std::string& relativePath, const std::string& content) const
{
    const fs::path path = folder_ / fs::u8path(relativePath);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

int ProgramRun::run(std::vector<std::function<void()>> steps)
{
    steps_ = std::move(steps);
    next_ = 0;
    QTimer::singleShot(0, &timerContext_, [this] { runWhenIdle(); });
    static HINSTANCE__ instance{&programResources};
    WCHAR commandLine[1] = {};
    return WinMain(&instance, nullptr, commandLine, SW_SHOW);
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
    steps_[next_++]();
    QTimer::singleShot(0, &timerContext_, [this] { runWhenIdle(); });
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
