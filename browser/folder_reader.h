#pragma once
// The tree's fill reads the folders below the root on threads of its own,
// ahead of the loop, which inserts what has been read. The readers list
// the folders and sort their entries; the loop receives them in the order
// the fill inserts them: depth first, a folder's subfolders in their sorted
// order, each with everything below it before the next. They run ahead by a
// bounded amount in all, so the read-ahead does not grow with the tree.
//
// The work is cut into units, each a stretch of that order: the subtrees of
// a few folders. A reader without a unit takes the first folder not yet
// started of the earliest unit, the one the loop needs soonest, as a unit
// of its own; the unit it came from keeps what comes before it, and what
// comes after it becomes a unit that nobody reads yet. The loop takes the
// units' folders in the units' order.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"

// What a folder holds, as the tree shows it: its subfolders and its notes,
// each in the user's collation order. The names are kept in one buffer,
// each ended by a null, the subfolders first.
class FolderEntries {
public:
    FolderEntries() = default;
    FolderEntries(std::u16string names, std::vector<std::uint32_t> starts, std::size_t subfolders);

    std::size_t subfolderCount() const { return subfolders_; }
    std::size_t noteCount() const { return starts_.size() - subfolders_; }
    std::size_t count() const { return starts_.size(); }
    LPCWSTR subfolder(std::size_t index) const { return names_.c_str() + starts_[index]; }
    LPCWSTR note(std::size_t index) const { return names_.c_str() + starts_[subfolders_ + index]; }
    // What the entries hold in memory.
    std::size_t bytes() const;

private:
    std::u16string names_;
    std::vector<std::uint32_t> starts_;  // where each name starts in names_
    std::size_t subfolders_ = 0;
};

// What a listing gathers before it is sorted. A reader keeps one from
// folder to folder, so that its listings allocate nothing once it has grown.
struct ListingScratch {
    std::u16string names;
    std::vector<std::uint32_t> subfolders;
    std::vector<std::uint32_t> notes;
};

// The folder at `path` as it is on disk, its notes only when `withNotes`;
// nothing when it cannot be read.
FolderEntries entriesOf(const std::u16string& path, bool withNotes, ListingScratch& scratch);
FolderEntries entriesOf(const std::u16string& path, bool withNotes);

// How far the readers may run ahead in all: they wait while this many
// folders, or this many bytes of names, have been read and not taken. A
// folder larger than that is handed over alone. The unit the loop takes
// from waits only for itself; the units after it share half the bound.
struct ReadAhead {
    std::size_t folders = 4096;
    std::size_t bytes = std::size_t{4} << 20;
};

// As many readers as the processor has cores to spare beside the loop's, a
// few at most: the listings contend in the kernel past that.
unsigned defaultReaderCount();

class FolderReader {
public:
    // Starts reading the folders at `paths`, the first to read last.
    FolderReader(std::vector<std::u16string> paths, bool withNotes, ReadAhead bound = {},
                 unsigned readers = defaultReaderCount());
    // Stops the readers where they stand and waits for their threads to end.
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // The next folder in reading order when it is read within `patience`.
    std::optional<FolderEntries> next(std::chrono::microseconds patience);
    // The next folder in reading order, waited for however long it takes.
    FolderEntries nextWaited();

private:
    // A stretch of the reading order: the folders read and not yet taken,
    // then the subtrees of the folder its reader lists now, if any, then
    // those of `toRead`.
    struct Unit {
        explicit Unit(std::vector<std::u16string> paths = {}) : toRead(std::move(paths)) {}

        std::vector<std::u16string> toRead;  // the next last
        std::vector<FolderEntries> read;
        std::size_t readBytes = 0;
        bool hasReader = false;

        bool isDone() const { return !hasReader && toRead.empty(); }
    };
    using UnitList = std::list<Unit>;

    // A reader's own buffers, kept from folder to folder.
    struct Scratch {
        ListingScratch listing;
        std::vector<std::u16string> subfolderPaths;
    };

    void readUnits();
    std::optional<UnitList::iterator> takeUnit(std::unique_lock<std::mutex>& lock);
    UnitList::iterator splitAtFirstToRead(UnitList::iterator from);
    bool readUnit(UnitList::iterator unit, Scratch& scratch, std::unique_lock<std::mutex>& lock);
    bool hand(UnitList::iterator unit, FolderEntries entries, std::unique_lock<std::mutex>& lock);
    bool mustWait(UnitList::iterator unit) const;
    bool exceeds(std::size_t folders, std::size_t bytes, std::size_t share) const;
    void finishUnit(UnitList::iterator unit);
    bool hasReady() const;
    void takeReady(std::unique_lock<std::mutex>& lock);
    FolderEntries takeFirst();

    const ReadAhead bound_;
    const bool withNotes_;

    std::mutex mutex_;
    std::condition_variable folderRead_;
    std::condition_variable roomMade_;
    std::condition_variable workFound_;
    UnitList units_;                // under mutex_; the loop takes from the first
    std::size_t readFolders_ = 0;   // under mutex_: of all units
    std::size_t readBytes_ = 0;     // under mutex_
    unsigned busyReaders_ = 0;      // under mutex_
    unsigned idleReaders_ = 0;      // under mutex_
    bool stopping_ = false;         // under mutex_

    // The loop's own: taken from the units all at once.
    std::vector<FolderEntries> taken_;
    std::size_t nextTaken_ = 0;

    std::vector<std::thread> threads_;  // last: they start once the rest is set up
};
