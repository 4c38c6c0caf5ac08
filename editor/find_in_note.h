#pragma once
// Find in the note: the editor's Find dialog, which asks for the query, and
// Find next / Find prev, which look for it in the edit text from the
// selection on, forwards or backwards, wrapping around at the ends. A match
// is selected in the edit control; the rendered view scrolls so that its
// line stands at the top.

#include <optional>
#include <string>

class ModeEditor;

class TextFinder {
public:
    void find(ModeEditor& editor);
    // With no query yet, opens Find.
    void findAgain(ModeEditor& editor, int step);

    std::u16string lastQuery;

private:
    void findFrom(ModeEditor& editor, int step);
};
