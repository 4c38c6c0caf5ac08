// Message boxes under test: queued answers, boxes answered with their first
// button, and the record of every box shown.

#include <algorithm>
#include <deque>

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

int answerAndRecord(const platform::MessageBoxRequest& box, const std::function<int()>& askUser)
{
    MessageBoxes& state = boxes();
    // The first queued answer meant for this box: one that names no caption,
    // or names this box's; answers meant for other boxes stay queued.
    const auto meant = std::find_if(state.answers.begin(), state.answers.end(), [&](const QueuedAnswer& queued) {
        return queued.caption.empty() || queued.caption == box.caption;
    });
    const bool queued = meant != state.answers.end();
    int answer = 0;
    if (queued) {
        answer = meant->answer;
        state.answers.erase(meant);
    } else if (state.answerUnqueued) {
        answer = firstButtonAnswer(box.type);
    } else {
        answer = askUser();
    }
    state.shown.push_back({std::u16string(box.caption), std::u16string(box.text), box.type, answer, queued});
    return answer;
}

// Set when the test program starts, so that a box shown before the first
// answer is queued is recorded too.
[[maybe_unused]] const bool answering = [] {
    platform::registry().observers.messageBox = answerAndRecord;
    return true;
}();

}  // namespace

namespace platform::testing {

void queueAnswer(int answer, std::u16string caption)
{
    boxes().answers.push_back({answer, std::move(caption)});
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
