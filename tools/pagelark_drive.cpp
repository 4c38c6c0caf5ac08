// pagelark-drive: runs the whole program in-process on the offscreen
// platform, in the current directory, and drives it with a script of steps,
// one a line. It prints what the script asks for and exits 0 when every step
// ran, 1 with a message naming the line when a step fails or is unknown.

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"
#include "tools/drive_program.h"
#include "tools/drive_script.h"

namespace {

using namespace platform::testing;

constexpr int kForegroundWaitMs = 20000;

// _Exit runs no destructors and need not flush stdio, so both streams are flushed by hand, stdout
// first to get the script's prints out ahead of the message.
[[noreturn]] void stop(const std::string& message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

[[noreturn]] void fail(int line, const std::string& message)
{
    stop("line " + std::to_string(line) + ": " + message);
}

// Looked up afresh at every call, so callers must be ready for null when no such window exists.
HWND mainWindow()
{
    return FindWindowW(u"PAGELARK", u"Pagelark");
}

std::optional<int> answerNamed(const std::string& name)
{
    static const std::map<std::string, int> answers = {
        {"IDOK", IDOK}, {"IDCANCEL", IDCANCEL}, {"IDYES", IDYES}, {"IDNO", IDNO}};
    const auto found = answers.find(name);
    return found == answers.end() ? std::nullopt : std::optional<int>(found->second);
}

// Runs the script from inside the program's own event loop. Each pass of runWhenIdle does one
// thing and arms at most one timer for the next pass, so steps never overlap. The handlers only
// start something or set a field such as pendingTicks_ or waitingForForeground_; the following
// passes carry it out before another step is taken. The timers capture this, so the driver must
// outlive the event loop.
class Driver {
public:
    explicit Driver(std::vector<Step> steps) : steps_(std::move(steps)) {}

    void start() { scheduleNext(); }
    // next_ is already past the last step while its ticks are still being fired, so both are
    // checked: a script ending in "tick 3" is not finished until the third tick is taken.
    bool finished() const { return next_ >= steps_.size() && pendingTicks_ == 0; }
    int lineOfNextStep() const { return next_ < steps_.size() ? steps_[next_].line : 0; }

private:
    void scheduleNext()
    {
        // A zero timer returns to the event loop first, which lets the program handle what the
        // step set off.
        QTimer::singleShot(0, [this] { runWhenIdle(); });
    }

    // A step runs once everything the previous one set going is done.
    void runWhenIdle()
    {
        // This check comes before all others, so whatever a step, a tick or the closing message
        // queued is handled before its outcome is judged.
        if (!queueIsEmpty() || workItemsPending() > 0) {
            scheduleNext();
            return;
        }
        reportUnansweredBoxes();
        if (waitingForForeground_) {
            waitForForeground();
            return;
        }
        if (pendingTicks_ > 0) {
            // One tick a pass: after "tick 3" the timers are fired three times, and the work from
            // each round is done before the next.
            --pendingTicks_;
            fireTimers();
            scheduleNext();
            return;
        }
        if (closeRequested_) {
            // The close was handled and the program is still there: it said
            // no (an unsaved-changes question answered Cancel), and nothing
            // else would ever end the run.
            if (mainWindow() != nullptr)
                stop("the program did not close at the end of the script");
            return;
        }
        // Reached once the last step and its ticks are done; closeRequested_ then sends later
        // passes to the check above, so the close is posted once.
        if (next_ >= steps_.size()) {
            endProgram();
            return;
        }
        // next_ moves on before the step runs, so from here on lineOfNextStep names the step after
        // this one. The reference stays good because steps_ does not change once the driver is
        // built.
        const Step& step = steps_[next_++];
        run(step);
        scheduleNext();
    }

    // Another start of the program asks this one to come to the front.
    void waitForForeground()
    {
        if (foregroundRequests() > 0) {
            waitingForForeground_ = false;
            scheduleNext();
        } else if (foregroundDeadline_.hasExpired()) {
            // waitLine_ is needed because next_ has already moved past the wait step.
            fail(waitLine_, "no request to come to the front arrived");
        } else {
            // Polls every 20 ms instead of with a zero timer, which would keep the processor busy
            // for as long as the wait lasts.
            QTimer::singleShot(20, [this] { runWhenIdle(); });
        }
    }

    // reportedBoxes_ keeps the place in the list between calls, so a box is noted once: with two
    // already seen and three in the list, only the third is looked at. Notes go to stderr to keep
    // stdout for what the script prints.
    void reportUnansweredBoxes()
    {
        const auto& shown = shownMessageBoxes();
        for (; reportedBoxes_ < shown.size(); ++reportedBoxes_) {
            const ShownMessageBox& box = shown[reportedBoxes_];
            if (!box.queued)
                std::fprintf(stderr, "note: message box \"%s\" answered with its first button\n",
                             Utf16ToUtf8(box.caption).c_str());
        }
    }

    void endProgram()
    {
        if (HWND main = mainWindow()) {
            // Posted and not sent, so the close goes through the program's message loop and the
            // next idle pass sees its result.
            PostMessageW(main, WM_CLOSE, 0, 0);
            closeRequested_ = true;
            scheduleNext();
        }
    }

    // A handler returns an error text, empty when it succeeded; the line number is added here, so
    // handlers leave it out.
    void run(const Step& step)
    {
        const std::string& verb = step.word(0);
        const auto handler = handlers().find(verb);
        if (handler == handlers().end())
            fail(step.line, "unknown step \"" + verb + "\"");
        std::string error = handler->second(*this, step);
        if (!error.empty())
            fail(step.line, error);
    }

    using Handler = std::function<std::string(Driver&, const Step&)>;

    // A new step needs an entry here and a method returning an error text. The entries are member
    // pointers, which is why run passes the driver itself as the first argument.
    static const std::map<std::string, Handler>& handlers()
    {
        static const std::map<std::string, Handler> table = {
            {"command", &Driver::command}, {"menu", &Driver::menu},       {"key", &Driver::key},
            {"type", &Driver::type},       {"answer", &Driver::answer},   {"resize", &Driver::resize},
            {"screenshot", &Driver::screenshot}, {"dialog", &Driver::dialog}, {"print", &Driver::print},
            {"tick", &Driver::tick},       {"focus", &Driver::focus},     {"stylus", &Driver::stylusStep},
            {"note", &Driver::note},       {"open", &Driver::open},       {"select", &Driver::select},
            {"activate", &Driver::activate}, {"clipboard", &Driver::clipboard}, {"wait", &Driver::wait},
            {"run", &Driver::runCommand},
            {"field", &Driver::field},     {"click", &Driver::click},
        };
        return table;
    }

    std::string command(const Step& step)
    {
        const auto id = step.number(1);
        if (!id)
            return "command needs a number";
        HWND main = mainWindow();
        if (main == nullptr)
            return "no main window";
        // With a high word and an lParam of zero the message looks like a menu choice. It is
        // handled after this step returns and before the next one runs.
        PostMessageW(main, WM_COMMAND, static_cast<WPARAM>(*id), 0);
        return {};
    }

    std::string menu(const Step& step)
    {
        // Texts left out of the step arrive here as empty strings.
        if (!chooseSoftKey(currentMenuBar(), step.text(1), step.text(2), step.text(3)))
            return "no such soft-key item";
        return {};
    }

    std::string key(const Step& step)
    {
        const auto virtualKey = virtualKeyNamed(step.word(1));
        if (!virtualKey)
            return "unknown key \"" + step.word(1) + "\"";
        // The same word is compared with both names, so a key is pressed with one modifier at
        // most.
        pressKey(*virtualKey, step.word(2) == "ctrl", step.word(2) == "shift");
        return {};
    }

    std::string type(const Step& step)
    {
        typeText(step.text(1));
        return {};
    }

    // Answers are queued ahead, so this step must come before the one that brings up the box or
    // file dialog. A box without a queued answer gets its first button and a note on stderr.
    std::string answer(const Step& step)
    {
        if (step.word(1) == "file") {
            if (step.words.size() != 3)
                return "answer file \"PATH\"";
            queueFileAnswer(step.text(2));
            return {};
        }
        const auto id = answerNamed(step.word(1));
        if (!id)
            return "unknown answer \"" + step.word(1) + "\"";
        if (step.words.size() > 3)
            return "answer takes an answer and at most a caption";
        queueAnswer(*id, step.text(2));
        return {};
    }

    std::string resize(const Step& step)
    {
        const auto width = step.number(1);
        const auto height = step.number(2);
        if (!width || !height)
            return "resize needs a width and a height";
        setScreenSize(*width, *height);
        return {};
    }

    std::string screenshot(const Step& step)
    {
        if (!saveScreenshot(step.word(1)))
            return "cannot save the screenshot";
        return {};
    }

    std::string dialog(const Step& step)
    {
        if (step.word(1) == "ok")
            return pressDialogOk() ? std::string() : "no dialog with a caption OK is open";
        if (step.word(1) == "close")
            return closeDialog() ? std::string() : "no dialog is open";
        return "dialog ok|close";
    }

    std::string tick(const Step& step)
    {
        const auto count = step.number(1);
        // Only sets the count; runWhenIdle fires the timers. A plain "tick" means one.
        pendingTicks_ = count ? *count : 1;
        return {};
    }

    std::string wait(const Step& step)
    {
        // The changes on disk the system has queued are heard now; the
        // next step runs once the program has handled them.
        if (step.word(1) == "changes") {
            deliverChanges();
            return {};
        }
        if (step.word(1) != "foreground")
            return "wait foreground|changes";
        // Nothing blocks here, since the program must go on handling messages for the request to
        // arrive. The next pass sees the flag and starts polling; the time limit runs from this
        // point.
        waitingForForeground_ = true;
        waitLine_ = step.line;
        foregroundDeadline_.setRemainingTime(kForegroundWaitMs);
        return {};
    }

    // Another program's turn: the command runs to its end while the
    // program waits, as a change on disk made meanwhile would.
    std::string runCommand(const Step& step)
    {
        if (step.word(1).empty())
            return "run needs a command";
        // Text still in the buffer would otherwise come out after the command's own output.
        std::fflush(stdout);
        // The event loop stands still until this returns, so the command must not wait for the
        // program to react. A command ending in & lets the shell return at once, and a later wait
        // step can then watch for its effect.
        const int status = std::system(step.word(1).c_str());
        // Fails when no child could be started, when a signal ended it, and on a nonzero exit
        // status.
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "the command failed: " + step.word(1);
        return {};
    }

    std::string focus(const Step& step) { return focusPane(step.word(1)); }

    std::string stylusStep(const Step& step)
    {
        const auto y = step.number(2);
        static const std::map<std::string, UINT> messages = {
            {"down", WM_LBUTTONDOWN}, {"move", WM_MOUSEMOVE}, {"up", WM_LBUTTONUP}};
        const auto message = messages.find(step.word(1));
        // !y asks whether a number was given, so a Y of 0 is accepted.
        if (message == messages.end() || !y)
            return "stylus down|move|up Y";
        HWND viewer = shownViewerWindow();
        if (viewer == nullptr)
            return "no viewer is shown";
        // The script gives only the height; x is fixed at 10.
        stylus(viewer, message->second, 10, *y);
        return {};
    }

    std::string note(const Step& step) { return setShownViewerText(step.text(1)); }
    std::string open(const Step& step) { return openNote(step.text(1)); }
    std::string select(const Step& step)
    {
        // The word edit switches to a text range: "select edit 3 7" passes 3 and 7, and a number
        // left out is passed on as missing.
        if (step.word(1) == "edit")
            return selectEditText(step.number(2), step.number(3));
        return selectItem(step.word(1), step.text(2), false);
    }
    std::string activate(const Step& step) { return selectItem(step.word(1), step.text(2), true); }
    std::string clipboard(const Step& step)
    {
        // "clipboard files" with nothing after it puts the word files itself on the clipboard as
        // text.
        if (step.word(1) != "files" || step.words.size() < 3)
            return putOnClipboard(step.text(1));
        const bool cut = step.word(2) == "cut";
        std::vector<std::u16string> paths;
        // Paths start after the optional cut: "clipboard files cut A B" starts at word 3,
        // "clipboard files A B" at word 2, and both give A and B.
        for (std::size_t i = cut ? 3 : 2; i < step.words.size(); ++i)
            paths.push_back(step.text(i));
        return putFilesOnClipboard(paths, cut);
    }

    std::string field(const Step& step)
    {
        const auto id = step.number(1);
        // The exact count tells an empty text from a missing one: field 5 "" has three words and
        // empties the control, while field 5 alone is refused.
        if (!id || step.words.size() != 3)
            return "field ID \"TEXT\"";
        return setDialogField(*id, step.text(2));
    }

    std::string click(const Step& step)
    {
        const auto id = step.number(1);
        if (!id)
            return "click ID";
        return clickDialogButton(*id);
    }

    std::string print(const Step& step)
    {
        const std::string what = step.word(1);
        std::string output;
        const std::string error = printState(what, step.text(2), &output);
        if (!error.empty())
            return error;
        std::fputs(output.c_str(), stdout);
        // Flushed at once, so the output keeps its order with what goes to stderr.
        std::fflush(stdout);
        return {};
    }

    std::vector<Step> steps_;
    // Index of the first step not yet taken; equal to the size of steps_ when none is left.
    std::size_t next_ = 0;
    int pendingTicks_ = 0;
    std::size_t reportedBoxes_ = 0;
    bool waitingForForeground_ = false;
    bool closeRequested_ = false;
    int waitLine_ = 0;
    QDeadlineTimer foregroundDeadline_;
};

bool parseScreen(const std::string& text, int* width, int* height)
{
    return std::sscanf(text.c_str(), "%dx%d", width, height) == 2 && *width > 0 && *height > 0;
}

int usage()
{
    // Status 2 keeps a wrong command line apart from a failed script, which gives 1.
    std::fprintf(stderr, "usage: pagelark-drive [--screen WxH] SCRIPT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // Must happen before QApplication is built, as Qt chooses its platform plugin there. A value
    // already in the environment is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int width = 480;
    int height = 640;
    std::string scriptPath;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--screen" && i + 1 < argc) {
            if (!parseScreen(argv[++i], &width, &height))
                return usage();
        } else if (scriptPath.empty()) {
            scriptPath = argument;
        } else {
            return usage();
        }
    }
    if (scriptPath.empty())
        return usage();

    std::ifstream file(scriptPath);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", scriptPath.c_str());
        return 1;
    }
    std::string parseError;
    // The whole script is parsed before the program starts, so a bad last line stops the run
    // before any step has had an effect.
    std::vector<Step> steps = parseScript(file, &parseError);
    if (!parseError.empty()) {
        std::fprintf(stderr, "%s\n", parseError.c_str());
        return 1;
    }

    QApplication application(argc, argv);
    // These settings come before WinMain, so they already hold while the program starts up and
    // creates its windows.
    setManualTimers(true);
    setAnswerUnqueuedBoxes(true);
    setScreenSize(width, height);

    Driver driver(std::move(steps));
    // Only arms the first timer; no step runs until WinMain gets to its event loop.
    driver.start();
    static HINSTANCE__ instance{&programResources};
    WCHAR commandLine[1] = {};
    const int result = WinMain(&instance, nullptr, commandLine, SW_SHOW);
    // WinMain returning early, for example because a step closed the program, is a failure even if
    // its own result was 0.
    if (!driver.finished())
        fail(driver.lineOfNextStep(), "the program ended before this step");
    return result == 0 ? 0 : 1;
}
