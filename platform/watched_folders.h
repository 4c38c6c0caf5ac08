#pragma once
// Inside the platform: the folders that a change watch watches, each known
// by its path below the registered folder (names joined with "/", "" for
// the registered folder itself) and by its watch descriptor.
//
// Each path is held once, its characters in large blocks; two
// open-addressed indexes of entry numbers find a folder by descriptor and
// by path, and each folder links to the folders directly below it, so that
// a folder renamed or deleted takes its whole tree with it. A folder is
// held only below a folder held: the tree has no gaps.
//
// The tables take no lock: the watch's own locks keep them. Reading them
// changes nothing, so any number of threads may read at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/block_array.h"

namespace platform {

class WatchedFolders {
public:
    enum class Added {
        New,           // held from now on: a new folder, or a folder held under a new descriptor
        Known,         // the descriptor is held for this folder already
        Elsewhere,     // the descriptor is held for another path: the same folder seen twice
        ParentUnheld,  // the folder above it is not held
    };

    Added add(std::string_view folder, int watch);
    // The path lasts until the tables next change.
    std::optional<std::string_view> folderOf(int watch) const;
    std::optional<int> watchOf(std::string_view folder) const;
    // Drops the folder and every folder below it; `dropped` hears the
    // descriptor of each before it goes.
    void removeTree(std::string_view folder, const std::function<void(int watch)>& dropped);
    std::size_t size() const { return size_; }
    // In no particular order.
    std::vector<std::string> folders() const;

private:
    using Entry = std::uint32_t;
    static constexpr Entry kNone = UINT32_MAX;
    static constexpr int kFree = -1;  // descriptors are never negative
    static constexpr std::size_t kCompactAfterBytes = 65536;

    // One folder; an entry that holds none is on the free list, linked
    // through `next`.
    struct Folder {
        int watch = kFree;
        std::uint32_t pathAt = 0;
        std::uint32_t pathLength = 0;
        Entry firstBelow = kNone;
        Entry next = kNone;  // the next folder in the same folder
        Entry previous = kNone;
    };

    // The paths' characters, in blocks; a path longer than a block gets a
    // block of its own.
    class PathPool {
    public:
        std::uint32_t add(std::string_view path);
        std::string_view path(std::uint32_t at, std::uint32_t length) const;

    private:
        static constexpr std::uint32_t kBlockSize = 65536;

        std::vector<std::unique_ptr<char[]>> blocks_;
        std::uint32_t usedInLast_ = kBlockSize;
    };

    // Entry numbers, open-addressed with linear probing; the entries hold
    // the keys, so the index asks them through `keyHash` and `matches`.
    class EntryIndex {
    public:
        template <typename Matches>
        std::optional<Entry> find(std::size_t hash, const Matches& matches) const;
        // Room for one more, growing first if it would be too full.
        template <typename KeyHash>
        void insert(Entry entry, std::size_t hash, std::size_t count, const KeyHash& keyHash);
        template <typename KeyHash>
        void erase(Entry entry, std::size_t hash, const KeyHash& keyHash);

    private:
        template <typename KeyHash>
        void grow(const KeyHash& keyHash);
        void place(Entry entry, std::size_t hash);

        std::unique_ptr<Entry[]> slots_;
        std::size_t capacity_ = 0;  // a power of two
    };

    std::string_view pathOf(Entry entry) const;
    std::optional<Entry> entryOf(std::string_view folder) const;
    std::optional<Entry> entryOf(int watch) const;
    std::size_t hashOfPath(Entry entry) const;
    std::size_t hashOfWatch(Entry entry) const;
    Entry newEntry();
    void link(Entry entry, std::optional<Entry> parent);
    void unlink(Entry entry);
    void drop(Entry entry);
    void compactPathsIfSparse();

    BlockArray<Folder, 4096> folders_;
    Entry firstFree_ = kNone;
    std::size_t size_ = 0;
    EntryIndex byWatch_;
    EntryIndex byPath_;
    PathPool paths_;
    std::size_t heldPathBytes_ = 0;
    std::size_t unusedPathBytes_ = 0;  // of folders dropped, until the paths are compacted
};

}  // namespace platform
