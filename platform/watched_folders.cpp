// The folders a change watch watches, by path and by descriptor.

#include "platform/watched_folders.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// An index grows before more than this many tenths of its slots are
// taken, so that probes stay short and every probe ends at an empty slot.
constexpr std::size_t kFullestTenths = 8;
// A power of two, which grow only doubles, so that capacity - 1 works as a bit mask for slot
// numbers.
constexpr std::size_t kSmallestIndex = 64;

// The parent of a/b is a; that of a, which has no slash, is the empty path, the one folder that
// add takes without a parent.
std::string_view parentOf(std::string_view folder)
{
    const std::size_t slash = folder.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash);
}

std::size_t hashOfText(std::string_view path)
{
    return std::hash<std::string_view>{}(path);
}

// Descriptors are given out in turn. As they stand they would fill the
// index in one long run, which a probe for one not held, or the closing of
// the gap one leaves, walks to its end; mixed, they spread over it.
std::size_t hashOfDescriptor(int watch)
{
    std::uint64_t mixed = static_cast<std::uint32_t>(watch);
    // An index uses only the low bits of a hash. The multiplications carry differences upward, and
    // the shifts after them fold the high bits back down.
    mixed ^= mixed >> 33;
    mixed *= 0xFF51AFD7ED558CCDu;
    mixed ^= mixed >> 33;
    mixed *= 0xC4CEB9FE1A85EC53u;
    mixed ^= mixed >> 33;
    return static_cast<std::size_t>(mixed);
}

}  // namespace

// The position returned is the block number times kBlockSize plus the offset within the block. The
// length is not stored, so the caller keeps it. An empty path takes no room: path() answers it by
// its length alone.
std::uint32_t WatchedFolders::PathPool::add(std::string_view path)
{
    if (path.empty())
        return 0;
    if (blocks_.empty() || kBlockSize - usedInLast_ < path.size()) {
        // A path longer than kBlockSize gets a block of its own size and starts at offset 0, so
        // dividing its position still finds the block.
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(path.size(), kBlockSize)));
        usedInLast_ = 0;
    }
    const auto at = static_cast<std::uint32_t>((blocks_.size() - 1) * kBlockSize + usedInLast_);
    std::memcpy(blocks_.back().get() + usedInLast_, path.data(), path.size());
    // Capped so that the block counts as full after such a path, and the subtraction above cannot
    // wrap below zero.
    usedInLast_ = static_cast<std::uint32_t>(std::min<std::size_t>(usedInLast_ + path.size(), kBlockSize));
    return at;
}

std::string_view WatchedFolders::PathPool::path(std::uint32_t at, std::uint32_t length) const
{
    if (length == 0)
        return {};
    return {blocks_[at / kBlockSize].get() + at % kBlockSize, length};
}

template <typename Matches>
std::optional<WatchedFolders::Entry> WatchedFolders::EntryIndex::find(std::size_t hash, const Matches& matches) const
{
    if (capacity_ == 0)
        return std::nullopt;
    const std::size_t mask = capacity_ - 1;
    // An empty slot proves that the entry is not held, because erase leaves no gap between an
    // entry's home slot and its place.
    for (std::size_t at = hash & mask; slots_[at] != kNone; at = (at + 1) & mask) {
        if (matches(slots_[at]))
            return slots_[at];
    }
    return std::nullopt;
}

template <typename KeyHash>
void WatchedFolders::EntryIndex::insert(Entry entry, std::size_t hash, std::size_t count, const KeyHash& keyHash)
{
    // count leaves out the new entry. With 64 slots the 51st entry fits (510 against 512), and the
    // 52nd makes the index grow to 128.
    if ((count + 1) * 10 > capacity_ * kFullestTenths)
        grow(keyHash);
    place(entry, hash);
}

// Linear probing needs no marks of erased slots: the entries after the
// hole that may fill it move back.
template <typename KeyHash>
void WatchedFolders::EntryIndex::erase(Entry entry, std::size_t hash, const KeyHash& keyHash)
{
    const std::size_t mask = capacity_ - 1;
    std::size_t hole = hash & mask;
    // The entry must be in the index under this hash, as nothing else ends the walk.
    while (slots_[hole] != entry)
        hole = (hole + 1) & mask;
    for (std::size_t at = (hole + 1) & mask; slots_[at] != kNone; at = (at + 1) & mask) {
        const std::size_t home = keyHash(slots_[at]) & mask;
        // An entry whose home lies after the hole must stay, or a probe from its home would miss
        // it. With the hole at 5 and an entry at 7, home 6 stays and home 5 moves. The second form
        // serves a run that wraps past the last slot.
        const bool homeAfterHole = hole <= at ? hole < home && home <= at : hole < home || home <= at;
        if (homeAfterHole)
            continue;
        slots_[hole] = slots_[at];
        hole = at;
    }
    slots_[hole] = kNone;
}

template <typename KeyHash>
void WatchedFolders::EntryIndex::grow(const KeyHash& keyHash)
{
    const std::unique_ptr<Entry[]> old = std::move(slots_);
    const std::size_t oldCapacity = capacity_;
    capacity_ = std::max(kSmallestIndex, capacity_ * 2);
    slots_ = std::make_unique_for_overwrite<Entry[]>(capacity_);
    // The new slots start without set values, and 0 is a real entry, so each is marked empty
    // before place probes them.
    std::fill_n(slots_.get(), capacity_, kNone);
    for (std::size_t at = 0; at < oldCapacity; ++at) {
        if (old[at] != kNone)
            place(old[at], keyHash(old[at]));
    }
}

void WatchedFolders::EntryIndex::place(Entry entry, std::size_t hash)
{
    const std::size_t mask = capacity_ - 1;
    std::size_t at = hash & mask;
    while (slots_[at] != kNone)
        at = (at + 1) & mask;
    slots_[at] = entry;
}

WatchedFolders::Added WatchedFolders::add(std::string_view folder, int watch)
{
    if (const std::optional<Entry> held = entryOf(watch))
        return pathOf(*held) == folder ? Added::Known : Added::Elsewhere;
    std::optional<Entry> parent;
    if (!folder.empty()) {
        parent = entryOf(parentOf(folder));
        if (!parent)
            return Added::ParentUnheld;
    }
    const auto keyHash = [this](Entry entry) { return hashOfWatch(entry); };
    // A folder already held under another watch keeps its entry, its path and its place in the
    // tree.
    if (const std::optional<Entry> same = entryOf(folder)) {
        // The hash is read from the record, so the old watch must leave the index before it is
        // overwritten. The index then holds one entry fewer, hence size_ - 1 below.
        byWatch_.erase(*same, hashOfWatch(*same), keyHash);
        folders_[*same].watch = watch;
        byWatch_.insert(*same, hashOfWatch(*same), size_ - 1, keyHash);
        return Added::New;
    }
    const Entry entry = newEntry();
    // This also clears the next that chained a reused entry to the free ones. Both indexes hash
    // through the record, so it is filled before the inserts.
    folders_[entry] = {watch, paths_.add(folder), static_cast<std::uint32_t>(folder.size())};
    link(entry, parent);
    byWatch_.insert(entry, hashOfWatch(entry), size_, keyHash);
    byPath_.insert(entry, hashOfPath(entry), size_, [this](Entry held) { return hashOfPath(held); });
    ++size_;
    heldPathBytes_ += folder.size();
    return Added::New;
}

// The view points into the path pool and must not be kept across removeTree, which may replace the
// pool's blocks.
std::optional<std::string_view> WatchedFolders::folderOf(int watch) const
{
    const std::optional<Entry> entry = entryOf(watch);
    return entry ? std::optional(pathOf(*entry)) : std::nullopt;
}

std::optional<int> WatchedFolders::watchOf(std::string_view folder) const
{
    const std::optional<Entry> entry = entryOf(folder);
    return entry ? std::optional(folders_[*entry].watch) : std::nullopt;
}

void WatchedFolders::removeTree(std::string_view folder, const std::function<void(int watch)>& dropped)
{
    const std::optional<Entry> top = entryOf(folder);
    if (!top)
        return;
    // Only the top needs unlinking, as everything below goes with it. It comes before any drop,
    // while the parent can be looked up by this entry's path.
    unlink(*top);
    std::vector<Entry> pending{*top};
    while (!pending.empty()) {
        const Entry entry = pending.back();
        pending.pop_back();
        // Gathered before drop clears the link that leads to them.
        for (Entry below = folders_[entry].firstBelow; below != kNone; below = folders_[below].next)
            pending.push_back(below);
        dropped(folders_[entry].watch);
        drop(entry);
    }
    compactPathsIfSparse();
}

std::vector<std::string> WatchedFolders::folders() const
{
    std::vector<std::string> held;
    held.reserve(size_);
    for (Entry entry = 0; entry < folders_.size(); ++entry) {
        if (folders_[entry].watch != kFree)
            held.emplace_back(pathOf(entry));
    }
    return held;
}

std::string_view WatchedFolders::pathOf(Entry entry) const
{
    return paths_.path(folders_[entry].pathAt, folders_[entry].pathLength);
}

std::optional<WatchedFolders::Entry> WatchedFolders::entryOf(std::string_view folder) const
{
    return byPath_.find(hashOfText(folder), [&](Entry entry) { return pathOf(entry) == folder; });
}

std::optional<WatchedFolders::Entry> WatchedFolders::entryOf(int watch) const
{
    return byWatch_.find(hashOfDescriptor(watch), [&](Entry entry) { return folders_[entry].watch == watch; });
}

std::size_t WatchedFolders::hashOfPath(Entry entry) const
{
    return hashOfText(pathOf(entry));
}

std::size_t WatchedFolders::hashOfWatch(Entry entry) const
{
    return hashOfDescriptor(folders_[entry].watch);
}

WatchedFolders::Entry WatchedFolders::newEntry()
{
    if (firstFree_ == kNone) {
        folders_.push_back({});
        return static_cast<Entry>(folders_.size() - 1);
    }
    const Entry entry = firstFree_;
    firstFree_ = folders_[entry].next;
    return entry;
}

// The new folder goes in front of its siblings, so none of them has to be walked.
void WatchedFolders::link(Entry entry, std::optional<Entry> parent)
{
    if (!parent)
        return;
    Folder& folder = folders_[entry];
    folder.next = folders_[*parent].firstBelow;
    if (folder.next != kNone)
        folders_[folder.next].previous = entry;
    folders_[*parent].firstBelow = entry;
}

// The first folder below another is found through that one's path.
void WatchedFolders::unlink(Entry entry)
{
    const Folder& folder = folders_[entry];
    if (folder.previous != kNone) {
        // With no previous sibling it is the first below its parent, whose firstBelow must pass to
        // the next one.
        folders_[folder.previous].next = folder.next;
    } else if (folder.pathLength > 0) {
        const std::optional<Entry> parent = entryOf(parentOf(pathOf(entry)));
        if (parent)
            folders_[*parent].firstBelow = folder.next;
    }
    if (folder.next != kNone)
        folders_[folder.next].previous = folder.previous;
}

void WatchedFolders::drop(Entry entry)
{
    // Both erasures hash the record's watch and path, so they come before it is cleared.
    byWatch_.erase(entry, hashOfWatch(entry), [this](Entry held) { return hashOfWatch(held); });
    byPath_.erase(entry, hashOfPath(entry), [this](Entry held) { return hashOfPath(held); });
    heldPathBytes_ -= folders_[entry].pathLength;
    unusedPathBytes_ += folders_[entry].pathLength;
    folders_[entry] = {};
    folders_[entry].next = firstFree_;
    firstFree_ = entry;
    --size_;
}

// Once the room of dropped paths outgrows the paths held, the held ones
// are copied into new blocks, and the old go.
void WatchedFolders::compactPathsIfSparse()
{
    // The second condition keeps a small set from being copied at every few removals.
    if (unusedPathBytes_ <= heldPathBytes_ || unusedPathBytes_ < kCompactAfterBytes)
        return;
    PathPool compacted;
    for (Entry entry = 0; entry < folders_.size(); ++entry) {
        // pathOf still reads the old pool here. Entry numbers and path texts stay the same, so
        // neither index has to be rebuilt.
        if (folders_[entry].watch != kFree)
            folders_[entry].pathAt = compacted.add(pathOf(entry));
    }
    paths_ = std::move(compacted);
    unusedPathBytes_ = 0;
}

}  // namespace platform
