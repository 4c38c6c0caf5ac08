/*
 * Steps move between two stacks: recording extends or pushes the newest undo step, undoing moves
 * it to redo_, and redoing moves it back. The character total covers both stacks, so those moves
 * leave it alone. Recording, dropping and clearing adjust it.
 */
#include "platform/edit_history.h"

#include <utility>

bool EditHistory::joinsLastStep(const EditStep& step) const
{
    if (!runOpen_ || undo_.empty() || !step.removed.isEmpty() || step.inserted.isEmpty())
        return false;
    const EditStep& last = undo_.back();
    // After "ab" typed at position 4, a typed "c" joins at position 6 and nowhere else.
    return step.position == last.position + last.inserted.size() && step.inserted.front() != QChar::ParagraphSeparator;
}

void EditHistory::record(EditStep step, bool typed)
{
    characters_ += sizeOf(step);
    for (const EditStep& dropped : redo_)
        characters_ -= sizeOf(dropped);
    redo_.clear();
    if (typed && joinsLastStep(step))
        undo_.back().inserted += step.inserted;
    else
        undo_.push_back(std::move(step));
    runOpen_ = typed;
    dropOldest();
}

void EditHistory::dropOldest()
{
    // A single step above kMaxCharacters is dropped too, leaving nothing to undo.
    while (!undo_.empty() && (undo_.size() > kMaxSteps || characters_ > kMaxCharacters)) {
        characters_ -= sizeOf(undo_.front());
        undo_.pop_front();
    }
}

void EditHistory::clear()
{
    undo_.clear();
    redo_.clear();
    characters_ = 0;
    runOpen_ = false;
}

std::optional<EditStep> EditHistory::takeUndo()
{
    runOpen_ = false;
    if (undo_.empty())
        return std::nullopt;
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    return redo_.back();
}

std::optional<EditStep> EditHistory::takeRedo()
{
    runOpen_ = false;
    if (redo_.empty())
        return std::nullopt;
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    return undo_.back();
}
