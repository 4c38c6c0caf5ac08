#pragma once
// The note list: the notes of the folder the tree last reported, sorted by
// name. Selecting one previews it, activating it opens it in the editor, and
// its label editor renames it on disk.

#include <optional>
#include <string>

#include "app/pane.h"

class FileBrowser : public Pane {
public:
    static constexpr int kWindowId = 504;
    // Item texts are read back with room for the longest name the file
    // system takes.
    static constexpr int kTextBufferLength = 260;

    void create(HINSTANCE instance, HWND parent, const Settings* settings, int left, int top, int right,
                int bottom);
    // Lists the notes of `folder`, a path that ends with a backslash. A
    // list the layout gives no room reads them only once it is given some,
    // or once an operation looks for one of its items.
    void showFolder(const std::u16string& folder);
    void fill(const std::u16string& folder);
    // Called when the list has been moved: a list that now shows lists the
    // folder's notes.
    void listNotesWhenShown();
    // Creates an empty note with the first free default name in `folder`;
    // the name used, or none when the creation failed.
    std::optional<std::u16string> newFile(const std::u16string& folder);
    void beginRename(const std::u16string& name);
    // Selects the item of that name, which makes it the current note.
    void selectNote(const std::u16string& name);
    void renameCurrent();
    void deleteCurrent();
    // The current note's path in the folder shown; empty when there is none.
    std::u16string currentPath() const;
    // Deletes the note at the path, when it is no folder, and lists the
    // folder shown again.
    void deleteNote(const std::u16string& path);

    LRESULT onNotify(UINT message, WPARAM wParam, LPARAM header);

    // Following the disk: the folder shown is listed again, the selected
    // note kept while it is there; a note another program renamed keeps
    // the selection under its new name.
    void onFolderChanged();
    void onNoteRenamed(const std::u16string& from, const std::u16string& to);
    // True, after telling the user and listing the folder again, when the
    // note of that name is no longer on disk.
    bool isGoneFromDisk(const std::u16string& path);

    // The name of the note the list acts on, taken in the folder shown;
    // empty when there is none.
    std::u16string currentName;

private:
    bool isShown() const;
    void listNotes();
    std::u16string itemText(int index) const;
    std::u16string pathOf(const std::u16string& name) const;
    void onItemChanged(const NMLISTVIEW& change);
    void onItemActivate();
    void onEndLabelEdit(const NMLVDISPINFOW& edit);

    // The folder whose notes are listed, as given to showFolder.
    std::u16string shownFolder;
    // The items are those of the shown folder's notes; false while a list
    // without room has not read them.
    bool notesListed = true;
};
