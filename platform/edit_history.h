#pragma once
// The undo history of the edit control: each step is one change of the
// document, told by where it begins, what it removed and what it inserted,
// in document positions (a line break is one character there). Undoing a
// step puts back what it removed; redoing it inserts again what it put in.
//
// The history keeps at most kMaxSteps steps and kMaxCharacters characters of
// removed and inserted text together; past either, the oldest steps go.

#include <QString>

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

struct EditStep {
    int position = 0;
    QString removed;
    QString inserted;
};

class EditHistory {
public:
    static constexpr std::size_t kMaxSteps = 1000;
    static constexpr std::size_t kMaxCharacters = 1 << 20;

    // A typed step that continues the typing before it joins it, unless it
    // starts a new line: a run of typed characters is undone at once.
    void record(EditStep step, bool typed);
    // The next typed step begins a step of its own (the caret moved, or
    // something other than typing happened).
    void endRun() { runOpen_ = false; }
    void clear();

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // The step to undo or redo, moved to the other list.
    std::optional<EditStep> takeUndo();
    std::optional<EditStep> takeRedo();

private:
    static std::size_t sizeOf(const EditStep& step) { return static_cast<std::size_t>(step.removed.size() + step.inserted.size()); }
    bool joinsLastStep(const EditStep& step) const;
    void dropOldest();

    std::deque<EditStep> undo_;
    std::vector<EditStep> redo_;
    std::size_t characters_ = 0;
    bool runOpen_ = false;
};
