#include "browser/folder_reader.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "browser/note_names.h"

namespace {

bool isFolderEntry(const WIN32_FIND_DATAW& found)
{
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void addName(ListingScratch& scratch, std::vector<std::uint32_t>& starts, std::u16string_view name)
{
    starts.push_back(static_cast<std::uint32_t>(scratch.names.size()));
    scratch.names += name;
    scratch.names += u'\0';
}

// In the user's collation order; names that collate equal keep the order
// they were listed in, which their places in the buffer follow.
void sortByName(std::vector<std::uint32_t>& starts, const std::u16string& names)
{
    std::sort(starts.begin(), starts.end(), [&names](std::uint32_t a, std::uint32_t b) {
        const int order = lstrcmpW(names.c_str() + a, names.c_str() + b);
        return order != 0 ? order < 0 : a < b;
    });
}

// Answers where the next name goes.
std::uint32_t copyNames(const ListingScratch& scratch, const std::vector<std::uint32_t>& from, std::uint32_t at,
                        std::u16string& names, std::vector<std::uint32_t>& starts)
{
    for (std::uint32_t start : from) {
        const std::u16string_view name(scratch.names.c_str() + start);
        starts.push_back(at);
        std::copy(name.begin(), name.end(), names.begin() + at);
        at += static_cast<std::uint32_t>(name.size() + 1);
    }
    return at;
}

// The sorted names in a buffer of their own, the subfolders first.
FolderEntries packedEntries(const ListingScratch& scratch)
{
    std::u16string names(scratch.names.size(), u'\0');
    std::vector<std::uint32_t> starts;
    starts.reserve(scratch.subfolders.size() + scratch.notes.size());
    const std::uint32_t notesStart = copyNames(scratch, scratch.subfolders, 0, names, starts);
    copyNames(scratch, scratch.notes, notesStart, names, starts);
    return {std::move(names), std::move(starts), scratch.subfolders.size()};
}

}  // namespace

FolderEntries::FolderEntries(std::u16string names, std::vector<std::uint32_t> starts, std::size_t subfolders)
    : names_(std::move(names)), starts_(std::move(starts)), subfolders_(subfolders)
{
}

std::size_t FolderEntries::bytes() const
{
    return sizeof *this + names_.capacity() * sizeof(char16_t) + starts_.capacity() * sizeof(std::uint32_t);
}

FolderEntries entriesOf(const std::u16string& path, bool withNotes, ListingScratch& scratch)
{
    scratch.names.clear();
    scratch.subfolders.clear();
    scratch.notes.clear();
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(joinedPath(path, u"*.*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    do {
        if (isFolderEntry(entry))
            addName(scratch, scratch.subfolders, entry.cFileName);
        else if (withNotes && isNoteFile(entry.cFileName))
            addName(scratch, scratch.notes, entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    sortByName(scratch.subfolders, scratch.names);
    sortByName(scratch.notes, scratch.names);
    return packedEntries(scratch);
}

FolderEntries entriesOf(const std::u16string& path, bool withNotes)
{
    ListingScratch scratch;
    return entriesOf(path, withNotes, scratch);
}

unsigned defaultReaderCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores > 1 ? cores - 1 : 1U, 1U, 3U);
}

FolderReader::FolderReader(std::vector<std::u16string> paths, bool withNotes, ReadAhead bound, unsigned readers)
    : bound_(bound), withNotes_(withNotes)
{
    if (!paths.empty())
        units_.push_back(Unit{std::move(paths)});
    const unsigned count = std::max(readers, 1U);
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        threads_.emplace_back([this] { readUnits(); });
}

FolderReader::~FolderReader()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    roomMade_.notify_all();
    workFound_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

std::optional<FolderEntries> FolderReader::next(std::chrono::microseconds patience)
{
    if (nextTaken_ == taken_.size()) {
        std::unique_lock lock(mutex_);
        if (!folderRead_.wait_for(lock, patience, [this] { return hasReady(); }))
            return std::nullopt;
        takeReady(lock);
    }
    return takeFirst();
}

FolderEntries FolderReader::nextWaited()
{
    if (nextTaken_ == taken_.size()) {
        std::unique_lock lock(mutex_);
        folderRead_.wait(lock, [this] { return hasReady(); });
        takeReady(lock);
    }
    return takeFirst();
}

// A unit stays in the list while it is read or holds folders read, so the
// first one is the one the loop takes from.
bool FolderReader::hasReady() const
{
    return !units_.empty() && !units_.front().read.empty();
}

// Everything read so far that comes next in order, at once, which leaves
// the readers room for as much.
void FolderReader::takeReady(std::unique_lock<std::mutex>& lock)
{
    taken_.clear();
    nextTaken_ = 0;
    while (!units_.empty()) {
        Unit& first = units_.front();
        std::move(first.read.begin(), first.read.end(), std::back_inserter(taken_));
        readFolders_ -= first.read.size();
        readBytes_ -= first.readBytes;
        first.read.clear();
        first.readBytes = 0;
        if (!first.isDone())
            break;
        units_.pop_front();
    }
    lock.unlock();
    roomMade_.notify_all();
}

FolderEntries FolderReader::takeFirst()
{
    return std::move(taken_[nextTaken_++]);
}

void FolderReader::readUnits()
{
    Scratch scratch;
    std::unique_lock lock(mutex_);
    while (const std::optional<UnitList::iterator> unit = takeUnit(lock)) {
        if (!readUnit(*unit, scratch, lock))
            return;
    }
}

// None once everything is read, or the readers are to stop.
std::optional<FolderReader::UnitList::iterator> FolderReader::takeUnit(std::unique_lock<std::mutex>& lock)
{
    for (;;) {
        if (stopping_)
            return std::nullopt;
        const auto from = std::find_if(units_.begin(), units_.end(), [](const Unit& unit) { return !unit.toRead.empty(); });
        if (from != units_.end()) {
            ++busyReaders_;
            const UnitList::iterator unit = splitAtFirstToRead(from);
            if (idleReaders_ > 0)
                workFound_.notify_one();
            return unit;
        }
        if (busyReaders_ == 0) {
            workFound_.notify_all();
            return std::nullopt;
        }
        ++idleReaders_;
        workFound_.wait(lock);
        --idleReaders_;
    }
}

// The first folder that `from` has still to read becomes a unit of its
// own, with a reader: after what the reader of `from` lists now and all
// below it, before the folders that `from` was to read after it, which
// follow as a unit without a reader.
FolderReader::UnitList::iterator FolderReader::splitAtFirstToRead(UnitList::iterator from)
{
    std::u16string first = std::move(from->toRead.back());
    from->toRead.pop_back();
    UnitList::iterator rest = from;
    if (from->hasReader) {
        rest = std::next(from);
        if (!from->toRead.empty())
            rest = units_.insert(rest, Unit{std::move(from->toRead)});
        from->toRead.clear();
    }
    const UnitList::iterator unit = units_.emplace(rest);
    unit->toRead.push_back(std::move(first));
    unit->hasReader = true;
    if (rest != units_.end() && rest->isDone() && rest->read.empty())
        units_.erase(rest);
    return unit;
}

// False once the readers are to stop.
bool FolderReader::readUnit(UnitList::iterator unit, Scratch& scratch, std::unique_lock<std::mutex>& lock)
{
    while (!unit->toRead.empty()) {
        const std::u16string path = std::move(unit->toRead.back());
        unit->toRead.pop_back();
        lock.unlock();
        FolderEntries entries = entriesOf(path, withNotes_, scratch.listing);
        scratch.subfolderPaths.clear();
        for (std::size_t i = entries.subfolderCount(); i-- > 0;)
            scratch.subfolderPaths.push_back(joinedPath(path, entries.subfolder(i)));
        lock.lock();
        std::move(scratch.subfolderPaths.begin(), scratch.subfolderPaths.end(), std::back_inserter(unit->toRead));
        if (idleReaders_ > 0 && !unit->toRead.empty())
            workFound_.notify_one();
        if (!hand(unit, std::move(entries), lock))
            return false;
    }
    finishUnit(unit);
    return true;
}

bool FolderReader::hand(UnitList::iterator unit, FolderEntries entries, std::unique_lock<std::mutex>& lock)
{
    roomMade_.wait(lock, [this, unit] { return stopping_ || !mustWait(unit); });
    if (stopping_)
        return false;
    const std::size_t bytes = entries.bytes();
    readFolders_ += 1;
    readBytes_ += bytes;
    unit->readBytes += bytes;
    unit->read.push_back(std::move(entries));
    if (unit == units_.begin())
        folderRead_.notify_one();
    return true;
}

// The first unit waits only while it holds what the loop is to take; the
// others wait for the bound in all and for half of it among themselves.
bool FolderReader::mustWait(UnitList::iterator unit) const
{
    const bool full = exceeds(readFolders_, readBytes_, 1);
    const Unit& first = units_.front();
    if (unit == units_.begin())
        return full && !first.read.empty();
    return full || exceeds(readFolders_ - first.read.size(), readBytes_ - first.readBytes, 2);
}

bool FolderReader::exceeds(std::size_t folders, std::size_t bytes, std::size_t share) const
{
    return folders * share >= bound_.folders || bytes * share >= bound_.bytes;
}

// A unit whose folders have all been taken has nothing more for the loop.
void FolderReader::finishUnit(UnitList::iterator unit)
{
    unit->hasReader = false;
    --busyReaders_;
    if (unit == units_.begin() && unit->read.empty()) {
        units_.erase(unit);
        roomMade_.notify_all();
        folderRead_.notify_one();
    } else if (unit->read.empty()) {
        units_.erase(unit);
    }
    if (idleReaders_ > 0)
        workFound_.notify_one();
}
