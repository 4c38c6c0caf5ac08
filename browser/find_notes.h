#pragma once
// Find across notes: the browser's Find dialog, which lists every note
// that holds the query as the user types it, and Find next / Find prev,
// which step through those notes one at a time.

#include <optional>
#include <string>

#include "browser/note_index.h"

class ModeBrowser;

class NoteFinder {
public:
    // The most result lines the dialog lists; the count line counts them all.
    static constexpr std::size_t kListedResults = 1000;

    // Opens the Find dialog; OK shows the result chosen.
    void find(ModeBrowser& browser);
    // Shows the result after (step 1) or before (step -1) the one shown
    // last, wrapping around at the ends; with no query yet, opens Find.
    void findAgain(ModeBrowser& browser, int step);

    // The path below the root of the note shown last, "\"-separated.
    const std::u16string& shownPath() const { return lastShownPath; }

    std::u16string lastQuery;

private:
    bool show(ModeBrowser& browser, NoteIndex::NoteId note);
    std::optional<std::size_t> positionOfLastShown(const ModeBrowser& browser, const NoteIndex::Found& found) const;

    std::u16string lastShownPath;
};

INT_PTR findNotesDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
