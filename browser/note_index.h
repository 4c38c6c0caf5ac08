#pragma once
// Every note below the root folder, held in memory in a form made for
// matching: its name without ".txt" and the first 1 MiB of its text, both
// case-folded, as UTF-8, the text's line breaks as single line feeds. The
// notes are read on the platform's worker threads once the browser has
// painted, in the walk the tree makes (no symbolic link is followed into a
// folder), and kept in the order the tree and the list show them; the
// program's own saves, new notes, renames and deletes update them at once.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

class NoteIndex {
public:
    // The characters of a note's text that are searched; its name always is.
    static constexpr std::size_t kTextLimit = 1 << 20;

    using NoteId = std::uint32_t;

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

    // The reading's own records, filled on the worker threads.
    struct Walk;
    struct WalkedFolders;
    struct Batch;
    struct PreparedNote;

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
    bool holds(NoteId note) const;

    // The program changed a note or a folder at a full path (as the panes
    // build them, doubled and trailing backslashes included).
    void noteWritten(const std::u16string& path);
    void pathRemoved(const std::u16string& path);
    void pathMoved(const std::u16string& from, const std::u16string& to);

private:
    struct Folder {
        std::uint32_t parent = 0;
        std::u16string name;
    };
    // A note's bytes in the store: its name, its folded name and its folded
    // text, each followed by a NUL, which no query holds.
    struct Record {
        std::uint32_t folder = 0;
        std::uint32_t chunk = 0;
        std::uint32_t offset = 0;
        std::uint16_t nameLength = 0;
        std::uint16_t foldedNameLength = 0;
        std::uint32_t textLength = 0;
    };
    void readBelow(const std::vector<std::u16string>& folder);
    void takeWalk(const Walk& walk);
    void takeBatch(const Batch& batch);
    void changed();

    std::uint32_t folderAt(const std::vector<std::u16string>& names, bool create);
    std::vector<std::uint32_t> chainOf(std::uint32_t folder) const;
    bool isBelow(std::uint32_t folder, std::uint32_t ancestor) const;
    std::u16string folderPathOf(std::uint32_t folder, char16_t separator) const;
    bool comesBefore(std::uint32_t folderA, std::u16string_view nameA, NoteId b) const;
    std::size_t positionFor(std::uint32_t folder, std::u16string_view name) const;
    std::optional<std::size_t> positionOf(std::uint32_t folder, std::u16string_view name) const;
    void insert(const PreparedNote& note);
    void removeAt(std::size_t position);
    void removeBelow(std::uint32_t folder);
    void stampChange(const std::vector<std::u16string>& relative);
    bool changedSince(const std::vector<std::u16string>& folder, const std::u16string& name, std::uint64_t stamp) const;
    std::optional<std::vector<std::u16string>> relativeComponents(const std::u16string& path) const;

    std::string_view nameBytes(const Record& record) const;
    std::string_view foldedNameBytes(const Record& record) const;
    std::string_view textBytes(const Record& record) const;
    std::uint32_t store(std::string_view bytes, std::uint32_t* chunk);

    std::u16string root;
    bool started = false;
    std::vector<Folder> folders{Folder{}};  // folder 0 is the root folder
    std::map<std::pair<std::uint32_t, std::u16string>, std::uint32_t> folderNamed;
    std::vector<Record> records;
    std::vector<NoteId> order;  // the notes held, in the tree's order
    std::vector<std::string> chunks;
    std::size_t notesFound = 0;
    std::size_t notesRead = 0;
    int jobsRunning = 0;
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
};

// The query as matched: without leading and trailing blanks, case-folded.
std::u16string foldedQuery(std::u16string_view query);
std::u16string caseFolded(std::u16string text);
