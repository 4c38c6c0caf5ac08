#pragma once
// The tree's fill reads the folders below the root on a thread of its own,
// ahead of the loop, which inserts what has been read. The reader lists
// each folder and sorts its entries, in the order the fill inserts them:
// depth first, a folder's subfolders in their sorted order, each with
// everything below it before the next. It runs ahead by a bounded amount,
// so the read-ahead does not grow with the tree.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// What a folder holds, as the tree shows it: its subfolders and its notes,
// each in the user's collation order.
struct FolderEntries {
    std::vector<std::u16string> subfolders;
    std::vector<std::u16string> notes;

    std::size_t count() const { return subfolders.size() + notes.size(); }
};

// The folder at `path` as it is on disk, its notes only when `withNotes`;
// nothing when it cannot be read.
FolderEntries entriesOf(const std::u16string& path, bool withNotes);

// How far the reader may run ahead: it waits while this many folders, or
// this many bytes of names, have been read and not taken. A folder larger
// than that is handed over alone.
struct ReadAhead {
    std::size_t folders = 4096;
    std::size_t bytes = std::size_t{4} << 20;
};

class FolderReader {
public:
    // Starts reading the folders at `paths`, the first to read last.
    FolderReader(std::vector<std::u16string> paths, bool withNotes, ReadAhead bound = {});
    // Stops the reader where it stands and waits for its thread to end.
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // The next folder in reading order when it is read within `patience`.
    std::optional<FolderEntries> next(std::chrono::microseconds patience);
    // The next folder in reading order, waited for however long it takes.
    FolderEntries nextWaited();

private:
    void read();
    bool hand(FolderEntries entries);
    bool isFull() const;
    void takeReady(std::unique_lock<std::mutex>& lock);
    FolderEntries takeFirst();

    const ReadAhead bound_;
    const bool withNotes_;
    std::vector<std::u16string> pending_;  // the reader's folders still to read, the next last

    std::mutex mutex_;
    std::condition_variable folderRead_;
    std::condition_variable roomMade_;
    std::deque<FolderEntries> ready_;  // under mutex_
    std::size_t readyBytes_ = 0;       // under mutex_
    bool stopping_ = false;            // under mutex_

    std::deque<FolderEntries> taken_;  // the loop's own: taken from ready_ all at once

    std::thread thread_;  // last: it starts once the rest is set up
};
