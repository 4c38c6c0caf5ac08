// Message boxes under test: queued answers, boxes answered with their first
// button, and the record of every box shown.

#include <algorithm>
#include <deque>
#include <optional>
#include <string>

#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/testing.h"

namespace {

using platform::testing::ShownMessageBox;

struct QueuedAnswer {
    int answer = 0;
    std::u16string caption;  // empty: for whichever box comes next
};

struct MessageBoxes {
    std::deque<QueuedAnswer> answers;
    std::deque<std::u16string> fileAnswers;
    bool answerUnqueued = false;
    std::vector<ShownMessageBox> shown;
};

MessageBoxes& boxes()
{
    static MessageBoxes state;
    return state;
}

int firstButtonAnswer(UINT type)
{
    switch (type & 0x0F) {
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    default: return IDOK;
    }
}

// The first queued answer meant for a box of that caption: one that names
// no caption, or names this one; answers meant for other boxes stay queued.
std::optional<int> takeAnswerMeantFor(std::u16string_view caption)
{
    auto& answers = boxes().answers;
    const auto meant = std::find_if(answers.begin(), answers.end(), [&](const QueuedAnswer& queued) {
        return queued.caption.empty() || queued.caption == caption;
    });
    if (meant == answers.end())
        return std::nullopt;
    const int answer = meant->answer;
    answers.erase(meant);
    return answer;
}

int answerAndRecord(const platform::MessageBoxRequest& box, const std::function<int()>& askUser)
{
    MessageBoxes& state = boxes();
    const std::optional<int> meant = takeAnswerMeantFor(box.caption);
    const bool queued = meant.has_value();
    int answer = 0;
    if (queued) {
        answer = *meant;
    } else if (state.answerUnqueued) {
        answer = firstButtonAnswer(box.type);
    } else {
        answer = askUser();
    }
    state.shown.push_back({std::u16string(box.caption), std::u16string(box.text), box.type, answer, queued});
    return answer;
}

// A file dialog takes the next queued path; a message-box answer queued for
// it, or answering every box at once, cancels it.
std::optional<std::optional<std::u16string>> answerFileDialog(std::u16string_view title)
{
    MessageBoxes& state = boxes();
    if (!state.fileAnswers.empty()) {
        std::u16string path = std::move(state.fileAnswers.front());
        state.fileAnswers.pop_front();
        return std::optional<std::u16string>(std::move(path));
    }
    if (takeAnswerMeantFor(title) || state.answerUnqueued)
        return std::optional<std::u16string>();
    return std::nullopt;
}

// Set when the test program starts, so that a box shown before the first
// answer is queued is recorded too.
[[maybe_unused]] const bool answering = [] {
    platform::registry().observers.messageBox = answerAndRecord;
    platform::registry().observers.fileDialog = answerFileDialog;
    return true;
}();

}  // namespace

namespace platform::testing {

void queueAnswer(int answer, std::u16string caption)
{
    boxes().answers.push_back({answer, std::move(caption)});
}

void queueFileAnswer(std::u16string path)
{
    boxes().fileAnswers.push_back(std::move(path));
}

void setAnswerUnqueuedBoxes(bool on)
{
    boxes().answerUnqueued = on;
}

const std::vector<ShownMessageBox>& shownMessageBoxes()
{
    return boxes().shown;
}

void clearShownMessageBoxes()
{
    boxes().shown.clear();
}

}  // namespace platform::testing
