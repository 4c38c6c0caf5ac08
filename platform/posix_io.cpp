/*
 * Reads, replaces and removes files through POSIX calls, with FileDescriptor closing each
 * descriptor on every way out. Reading goes through openRegularFile and then readAtMost, which
 * holds the size cap whatever the file's reported size. Saving writes a temporary file and renames
 * it over the target, so a reader finds either the old contents or the new. Tree removal works
 * relative to open folders and does not follow symbolic links.
 */
#include "platform/posix_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/files.h"
#include "platform/registry.h"

namespace posix_io {

// Leaves -1 in the source, the mark for "holds nothing", so only one object ever closes the
// descriptor.
FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1))
{
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        close();
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor()
{
    close();
}

// The descriptor is forgotten before the result is known, so a failed close is never repeated on a
// number the system may have given out again. Nothing to close counts as success.
bool FileDescriptor::close()
{
    if (descriptor_ < 0)
        return true;
    return ::close(std::exchange(descriptor_, -1)) == 0;
}

namespace {

// Reads to the end, but never more than one byte past the cap, so that a
// file growing while it is read cannot take more memory than that.
ReadResult readAtMost(int descriptor, std::size_t maxBytes, std::string* bytes)
{
    char chunk[65536];
    for (;;) {
        // Cannot wrap, since the loop returns once the size passes the cap. Asking for left + 1
        // bytes tells a full file from one too long: with a cap of 10 and 10 bytes read, one more
        // is asked for, and getting none means the end.
        const std::size_t left = maxBytes - bytes->size();
        const ssize_t count = read(descriptor, chunk, left < sizeof chunk ? left + 1 : sizeof chunk);
        if (count == 0)
            return ReadResult::Read;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return ReadResult::ReadFailed;
        bytes->append(chunk, static_cast<std::size_t>(count));
        if (bytes->size() > maxBytes)
            return ReadResult::TooLarge;
    }
}

// Opens the file if it is a regular one, its size in `size`.
ReadResult openRegularFile(const std::string& path, FileDescriptor* file, std::size_t* size)
{
    // Without O_NONBLOCK opening a pipe would wait for a writer for ever;
    // the pipe is then refused as no regular file.
    *file = FileDescriptor(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file->isOpen())
        return ReadResult::CannotOpen;
    struct stat status {};
    // Asks about the open descriptor, not the path, so the file checked is the one that is read.
    if (fstat(file->get(), &status) != 0)
        return ReadResult::ReadFailed;
    if (!S_ISREG(status.st_mode))
        return ReadResult::NotRegularFile;
    *size = static_cast<std::size_t>(status.st_size);
    return ReadResult::Read;
}

bool isDotName(std::string_view name)
{
    return name == "." || name == "..";
}

// A backslash counts as a separator in the program's paths, so no such path can name an entry that
// contains one.
bool isNameable(std::string_view name)
{
    return name.find('\\') == std::string_view::npos;
}

// An entry that is gone already counts as removed.
bool unlinkEntry(int folder, const char* name, int flags)
{
    return unlinkat(folder, name, flags) == 0 || errno == ENOENT;
}

}  // namespace

// The size test saves reading a file known to be too large, but the file may grow or report a
// wrong size, so readAtMost checks again. Any failure leaves bytes empty.
ReadResult readRegularFile(const std::string& path, std::size_t maxBytes, std::string* bytes)
{
    bytes->clear();
    FileDescriptor file;
    std::size_t size = 0;
    ReadResult result = openRegularFile(path, &file, &size);
    if (result == ReadResult::Read && size > maxBytes)
        result = ReadResult::TooLarge;
    if (result == ReadResult::Read) {
        bytes->reserve(size);
        result = readAtMost(file.get(), maxBytes, bytes);
    }
    if (result != ReadResult::Read)
        bytes->clear();
    return result;
}

ReadResult readRegularFile(std::u16string_view path, std::size_t maxBytes, std::string* bytes)
{
    // Noted before the attempt, so a path that fails to open is noted too.
    platform::notePathOpened(path);
    return readRegularFile(nativePath(path), maxBytes, bytes);
}

// A longer file counts as a success here, with *cut set. The cut is made by bytes and can split a
// multi-byte character.
ReadResult readStartOfRegularFile(const std::string& path, std::size_t maxBytes, std::string* bytes, bool* cut)
{
    bytes->clear();
    *cut = false;
    FileDescriptor file;
    std::size_t size = 0;
    ReadResult result = openRegularFile(path, &file, &size);
    if (result == ReadResult::Read) {
        bytes->reserve(std::min(size, maxBytes) + 1);
        result = readAtMost(file.get(), maxBytes, bytes);
    }
    if (result == ReadResult::TooLarge) {
        *cut = true;
        bytes->resize(maxBytes);
        result = ReadResult::Read;
    }
    return result;
}

// One write may take only part of the bytes, so it goes on with the rest. A count of zero is a
// failure, as the loop might otherwise never end.
bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = write(descriptor, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Returns true only once the new contents stand under the name. Until the rename the old file is
// untouched, and a failure removes the temporary file.
bool replaceFile(const std::string& path, std::string_view bytes)
{
    std::string target = path;
    // Resolving links first means a symbolic link stays a link and the file behind it is replaced.
    // For a file that doesn't exist yet, the path is used as given.
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    mode_t mode = 0600;
    struct stat status {};
    if (stat(target.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode))
            return false;
        // The new file takes over the old one's permission bits; a file that is new altogether
        // gets 0600.
        mode = status.st_mode & 07777;
    }
    // Must be in the target's own folder, since rename cannot cross file systems.
    std::string temporary = folderOf(target) + "/.pagelark-save-XXXXXX";
    FileDescriptor file(mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.isOpen())
        return false;
    // The order matters: data must be on disk before the rename, or a crash could leave the name
    // on an incomplete file. close is checked because it can report a late write error.
    const bool written = writeAll(file.get(), bytes) && fchmod(file.get(), mode) == 0 && fsync(file.get()) == 0 &&
                         file.close() && rename(temporary.c_str(), target.c_str()) == 0;
    if (!written) {
        unlink(temporary.c_str());
        return false;
    }
    // Makes the rename itself last through a crash. The file is already replaced, so a failure
    // here isn't reported.
    const FileDescriptor folder(open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isOpen())
        fsync(folder.get());
    return true;
}

bool namesIn(int folder, std::vector<std::string>* names)
{
    // closedir closes the descriptor it was given, so it gets a copy. The copy shares the read
    // position, so folder should be freshly opened, as in removeTree.
    const int listing = dup(folder);
    DIR* directory = listing < 0 ? nullptr : fdopendir(listing);
    if (directory == nullptr) {
        if (listing >= 0)
            ::close(listing);
        return false;
    }
    while (const dirent* entry = readdir(directory)) {
        if (!isDotName(entry->d_name))
            names->emplace_back(entry->d_name);
    }
    closedir(directory);
    return true;
}

// Removes a file, a link itself, or a folder with its contents. True means the name is gone, or
// was never there.
bool removeTree(int folder, const char* name, Removal removal)
{
    struct stat status {};
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(status.st_mode))
        return unlinkEntry(folder, name, 0);
    const FileDescriptor inner(openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner.isOpen()) {
        // No longer a folder since it was looked at: what stands there now
        // goes by itself.
        const bool replaced = errno == ELOOP || errno == ENOTDIR;
        return replaced && unlinkEntry(folder, name, 0);
    }
    // An unreadable folder is not emptied, and so its removal fails.
    std::vector<std::string> names;
    namesIn(inner.get(), &names);
    // All names are collected before the first removal, so the listing isn't read while it
    // changes. Results of the inner calls are ignored: anything left behind makes the removal of
    // this folder fail.
    for (const std::string& entry : names) {
        if (removal == Removal::Everything || isNameable(entry))
            removeTree(inner.get(), entry.c_str(), removal);
    }
    return unlinkEntry(folder, name, AT_REMOVEDIR);
}

// For /a/b/c it makes /a, /a/b and /a/b/c. mkdir also fails for a folder that exists, so only the
// final stat decides.
bool makeFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    mkdir(path.c_str(), 0700);
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Returns an empty FileDescriptor on failure. Writing leaves the file's position at the end.
FileDescriptor memoryFileHolding(std::string_view bytes)
{
    FileDescriptor file(memfd_create("pagelark", MFD_CLOEXEC));
    if (file.isOpen() && !writeAll(file.get(), bytes))
        return FileDescriptor();
    return file;
}

// Works only in this process and while the file stays open. Opening the path starts at the
// beginning, whatever the descriptor's own position.
std::string pathOf(const FileDescriptor& file)
{
    return "/proc/self/fd/" + std::to_string(file.get());
}

}  // namespace posix_io
