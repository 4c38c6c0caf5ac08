#pragma once
// Every note below the root folder, held in memory in a form made for
// matching: its name and the first 1 MiB of its text, the text case-folded,
// as UTF-8, its line breaks as single line feeds. The notes are read on the
// platform's worker threads once the browser has painted, folder by folder
// in the walk the tree makes (no symbolic link is followed into a folder),
// and kept in the order the tree and the list show them; the program's own
// saves, new notes, renames and deletes update them at once.
//
// Each folder keeps its notes in one page of bytes, in the list's order,
// every name stored against the name before it (the length they share and
// the rest); the pages live in a few large chunks. A note costs little more
// than its text.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

class NoteIndex {
public:
    // The characters of a note's text that are searched; its name always is.
    static constexpr std::size_t kTextLimit = 1 << 20;

    // A note as a search finds it: its folder and its place in the folder's
    // list. It names the same note until the notes next change.
    struct NoteId {
        std::uint32_t folder = 0;
        std::uint32_t ordinal = 0;
        bool operator==(const NoteId&) const = default;
    };

    // The notes a query finds: first those whose name holds it, then those
    // whose text does, each group in the tree's order.
    struct Found {
        std::vector<NoteId> notes;
        std::size_t byName = 0;
    };

    struct Progress {
        std::size_t read = 0;
        std::size_t found = 0;  // the notes the walk has found so far
        bool reading = false;
    };

    // One folder listed or read on a worker thread.
    struct FolderRead;
    // Reads a folder's page one note after the other.
    struct Cursor;

    NoteIndex();
    ~NoteIndex();
    NoteIndex(const NoteIndex&) = delete;
    NoteIndex& operator=(const NoteIndex&) = delete;

    // Starts reading the notes below `rootFolder` the first time; later
    // calls do nothing.
    void startReading(LPCWSTR rootFolder);
    Progress progress() const;
    // Runs whenever notes were read in or changed; for the Find dialog.
    void setChangeHandler(std::function<void()> handler) { onChange = std::move(handler); }

    Found find(std::u16string_view query);
    // The note's path below the root folder, names joined by `separator`.
    std::u16string relativePathOf(NoteId note, char16_t separator) const;
    // The note's folder below the root folder; empty for the root itself.
    std::u16string folderOf(NoteId note, char16_t separator) const;
    std::u16string fullPathOf(NoteId note) const;
    std::u16string nameOf(NoteId note) const;
    // The first line (from 0) of the note's text that holds the query; 0
    // when only its name does.
    std::size_t firstLineHolding(NoteId note, std::u16string_view query) const;
    // The note at this path below the root folder ("\"-separated), if held.
    std::optional<NoteId> noteAt(std::u16string_view relativePath) const;

    // The program changed a note or a folder at a full path (as the panes
    // build them, doubled and trailing backslashes included).
    void noteWritten(const std::u16string& path);
    void pathRemoved(const std::u16string& path);
    void pathMoved(const std::u16string& from, const std::u16string& to);

private:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};

    // Where bytes lie in the store: the chunk in the high bits, the offset
    // in it in the low ones.
    using Place = std::uint32_t;

    // Folders form the tree through their links; a folder taken out of the
    // tree has no parent. Its name and its page lie in the store.
    struct Folder {
        std::uint32_t parent = kNone;
        std::uint32_t firstChild = kNone;
        std::uint32_t nextSibling = kNone;
        Place name = kNone;
        Place page = 0;
        std::uint32_t pageLength = 0;
    };

    struct Chunk {
        std::unique_ptr<char[]> bytes;
        std::uint32_t size = 0;
        std::uint32_t used = 0;
        bool own = false;  // holds one large page only
    };

    void dispatch();
    void take(FolderRead& read);
    void placeSubfolders(std::uint32_t folder, const std::vector<std::u16string>& names);
    bool takePage(const FolderRead& read);
    // `notesMoved`: notes found before may now be at other places.
    void changed(bool notesMoved);

    bool isReading() const;
    bool isAttached(std::uint32_t folder) const;
    std::optional<std::uint32_t> folderNamed(const std::vector<std::u16string>& names) const;
    std::uint32_t folderMade(const std::vector<std::u16string>& names);
    std::optional<std::uint32_t> childNamed(std::uint32_t parent, std::string_view name) const;
    std::uint32_t newChild(std::uint32_t parent, const std::u16string& name);
    void linkAfter(std::uint32_t parent, std::uint32_t previous, std::uint32_t child);
    void linkSorted(std::uint32_t parent, std::uint32_t child);
    void detach(std::uint32_t folder);
    void clearRoot();
    void retireBelow(std::uint32_t folder);
    std::uint32_t nextInTree(std::uint32_t folder, std::uint32_t top) const;

    std::string_view folderName(std::uint32_t folder) const;
    std::u16string folderPathOf(std::uint32_t folder, char16_t separator) const;
    std::string_view pageOf(std::uint32_t folder) const;
    void setPage(std::uint32_t folder, std::string_view page);
    void removeNote(std::uint32_t folder, const std::u16string& name);

    std::optional<Place> store(std::string_view bytes);
    std::optional<Place> adopt(Chunk chunk);
    std::string_view bytesFrom(Place place) const;
    static std::string_view bytesIn(const std::vector<Chunk>& in, Place place);
    static std::string_view nameRecordAt(std::string_view bytes);
    void retire(Place place, std::size_t length);
    void compactIfWasteful();

    const Cursor* entryAt(NoteId note) const;
    void stampChange(const std::vector<std::u16string>& relative);
    bool changedSince(std::u16string_view relative, std::uint64_t stamp) const;
    std::optional<std::vector<std::u16string>> relativeComponents(const std::u16string& path) const;

    std::u16string root;
    bool started = false;
    std::deque<Folder> folders;  // folder 0 is the root folder
    std::vector<Chunk> chunks;
    std::uint32_t filling = kNone;  // the chunk small pages go to
    std::size_t bytesHeld = 0;
    std::size_t bytesWasted = 0;  // in chunks, no longer held

    // The folders still to list, the next on top, and those listed whose
    // notes are still to read, with the count of notes the listing saw.
    std::vector<std::uint32_t> toList;
    std::deque<std::pair<std::uint32_t, std::size_t>> toRead;
    int readsRunning = 0;
    std::size_t notesFound = 0;
    std::size_t notesRead = 0;
    std::size_t notesAtLastChange = 0;
    std::function<void()> onChange;

    // The program's changes while notes are being read, so that a read
    // started before a change never brings back what it replaced.
    std::uint64_t changeCount = 0;
    std::map<std::u16string, std::uint64_t> changeStamps;

    // The last search, from which a longer query narrows down.
    std::uint64_t generation = 0;
    std::uint64_t lastGeneration = ~std::uint64_t{0};
    std::string lastQuery;
    std::vector<NoteId> lastMatches;  // every match, in the tree's order

    // Where the last look-up of a note ended, so that notes asked for in
    // order are each found in a step; good for one generation.
    mutable std::unique_ptr<Cursor> lastLookUp;
    mutable std::uint64_t lookUpGeneration = ~std::uint64_t{0};
};

// The query as matched: without leading and trailing blanks, case-folded.
std::u16string foldedQuery(std::u16string_view query);
std::u16string caseFolded(std::u16string text);
