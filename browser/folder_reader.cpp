#include "browser/folder_reader.h"

#include <algorithm>
#include <utility>

#include "browser/note_names.h"
#include "platform/platform.h"

namespace {

bool isFolderEntry(const WIN32_FIND_DATAW& found)
{
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool collatesBefore(const std::u16string& a, const std::u16string& b)
{
    return lstrcmpW(a.c_str(), b.c_str()) < 0;
}

std::size_t bytesOf(const std::vector<std::u16string>& names)
{
    std::size_t bytes = 0;
    for (const std::u16string& name : names)
        bytes += sizeof name + (name.size() + 1) * sizeof(char16_t);
    return bytes;
}

std::size_t bytesOf(const FolderEntries& entries)
{
    return sizeof entries + bytesOf(entries.subfolders) + bytesOf(entries.notes);
}

}  // namespace

FolderEntries entriesOf(const std::u16string& path, bool withNotes)
{
    FolderEntries entries;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(joinedPath(path, u"*.*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return entries;
    do {
        if (isFolderEntry(entry))
            entries.subfolders.emplace_back(entry.cFileName);
        else if (withNotes && isNoteFile(entry.cFileName))
            entries.notes.emplace_back(entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    std::stable_sort(entries.subfolders.begin(), entries.subfolders.end(), collatesBefore);
    std::stable_sort(entries.notes.begin(), entries.notes.end(), collatesBefore);
    return entries;
}

FolderReader::FolderReader(std::vector<std::u16string> paths, bool withNotes, ReadAhead bound)
    : bound_(bound), withNotes_(withNotes), pending_(std::move(paths)), thread_([this] { read(); })
{
}

FolderReader::~FolderReader()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    roomMade_.notify_one();
    thread_.join();
}

std::optional<FolderEntries> FolderReader::next(std::chrono::microseconds patience)
{
    if (taken_.empty()) {
        std::unique_lock lock(mutex_);
        if (!folderRead_.wait_for(lock, patience, [this] { return !ready_.empty(); }))
            return std::nullopt;
        takeReady(lock);
    }
    return takeFirst();
}

FolderEntries FolderReader::nextWaited()
{
    if (taken_.empty()) {
        std::unique_lock lock(mutex_);
        folderRead_.wait(lock, [this] { return !ready_.empty(); });
        takeReady(lock);
    }
    return takeFirst();
}

// Everything read so far at once, which leaves the reader room for as much.
void FolderReader::takeReady(std::unique_lock<std::mutex>& lock)
{
    taken_.swap(ready_);
    readyBytes_ = 0;
    lock.unlock();
    roomMade_.notify_one();
}

FolderEntries FolderReader::takeFirst()
{
    FolderEntries first = std::move(taken_.front());
    taken_.pop_front();
    return first;
}

// A folder's subfolders are read next, the first of them first.
void FolderReader::read()
{
    while (!pending_.empty()) {
        const std::u16string path = std::move(pending_.back());
        pending_.pop_back();
        FolderEntries entries = entriesOf(path, withNotes_);
        for (auto name = entries.subfolders.rbegin(); name != entries.subfolders.rend(); ++name)
            pending_.push_back(joinedPath(path, *name));
        if (!hand(std::move(entries)))
            return;
    }
}

// False once the reader is to stop.
bool FolderReader::hand(FolderEntries entries)
{
    {
        std::unique_lock lock(mutex_);
        roomMade_.wait(lock, [this] { return stopping_ || !isFull(); });
        if (stopping_)
            return false;
        readyBytes_ += bytesOf(entries);
        ready_.push_back(std::move(entries));
    }
    folderRead_.notify_one();
    return true;
}

bool FolderReader::isFull() const
{
    return !ready_.empty() && (ready_.size() >= bound_.folders || readyBytes_ >= bound_.bytes);
}
