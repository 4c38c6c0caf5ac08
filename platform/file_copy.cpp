// Copying and moving on POSIX, by descriptor walks: every entry is reached
// from its open folder by name (openat, fstatat, mkdirat, symlinkat) with
// O_NOFOLLOW and AT_SYMLINK_NOFOLLOW, so no link met on the way is followed
// and an entry swapped for a link between look and open is refused. Only
// the folders holding the two top names are opened by path.

#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/posix_io.h"

namespace {

using posix_io::FileDescriptor;

constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;

// Covers the set-user-ID, set-group-ID and sticky bits as well as read, write and execute.
constexpr mode_t kPermissionBits = 07777;
// A folder is private while it is filled; it gets the source's mode once whole.
constexpr mode_t kFolderWhileCopying = 0700;

DWORD errorFor(int error)
{
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EILSEQ:
    case EINVAL: return ERROR_INVALID_NAME;
    default: return ERROR_GEN_FAILURE;
    }
}

BOOL fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// An entry named from its open folder.
struct Place {
    // Stays on the same folder even if its path is renamed later, so every call made with `name`
    // works in one place.
    FileDescriptor folder;
    std::string name;
};

bool isDotName(const std::string& name)
{
    return name.empty() || name == "." || name == "..";
}

// Splits at the last slash: "/a/b.txt" gives the name "b.txt". On failure errno holds the reason,
// which callers pass to errorFor.
bool openPlace(LPCWSTR path, Place* place)
{
    const std::string native = nativePath(path);
    const std::size_t slash = native.rfind('/');
    place->name = slash == std::string::npos ? native : native.substr(slash + 1);
    place->folder = FileDescriptor(open(posix_io::folderOf(native).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!place->folder.isOpen())
        return false;
    // No system call has failed here, so errno is set by hand; callers turn EINVAL into
    // ERROR_INVALID_NAME.
    if (isDotName(place->name)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

// Inode numbers are unique only within one device, so both must match.
bool sameEntry(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `folder` is `tree` or lies anywhere below it, walking up
// through "..". An error on the way counts as inside: nothing is copied.
bool liesWithin(int folder, const struct stat& tree)
{
    // The walk closes each descriptor it leaves, so it starts from a duplicate and the caller's
    // folder stays open.
    FileDescriptor at(dup(folder));
    struct stat status {};
    struct stat parent {};
    while (at.isOpen() && fstat(at.get(), &status) == 0) {
        if (sameEntry(status, tree))
            return true;
        FileDescriptor up(openat(at.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!up.isOpen() || fstat(up.get(), &parent) != 0)
            return true;
        // At the root, ".." is the root itself. For folder /a/b/c and tree /x, the walk passes b
        // and a and ends here with false; for tree /a it returns true on reaching a.
        if (sameEntry(parent, status))
            return false;  // the top of the file system
        at = std::move(up);
    }
    return true;
}

bool copyBytes(int from, int to)
{
    char chunk[1 << 16];
    for (;;) {
        const ssize_t count = read(from, chunk, sizeof chunk);
        if (count == 0)
            return true;
        // A signal can interrupt a read before it delivers anything; that is no failure, so the
        // read is tried again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 || !posix_io::writeAll(to, std::string_view(chunk, static_cast<std::size_t>(count))))
            return false;
    }
}

// One copy: the first error it met, in errno's terms.
class TreeCopy {
public:
    // Callers learn the reason for a false result from the public fields, through
    // reportCopyFailure.
    bool copy(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName)
    {
        struct stat status {};
        if (fstatat(fromFolder, fromName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return failed(errno);
        // Must come before anything is created. Copying /a to /a/b/new would otherwise find "new"
        // while walking b and copy it into itself, level after level.
        if (S_ISDIR(status.st_mode) && liesWithin(toFolder, status)) {
            withinSource = true;
            return false;
        }
        if (copyEntry(fromFolder, fromName, status, toFolder, toName, 0))
            return true;
        // The first name claimed is always the top one, since children are made only inside a
        // folder already created. An existing target therefore never sets `claimed` and is not
        // removed.
        if (claimed)
            posix_io::removeTree(toFolder, toName.c_str(), posix_io::Removal::Everything);
        return false;
    }

    // Stays 0 when one of the flags below tells the reason instead.
    int error = 0;
    bool withinSource = false;
    bool unsupported = false;
    bool tooDeep = false;

private:
    // The argument is read before the caller's descriptors close on return, so closing them cannot
    // change the error that is kept.
    bool failed(int errorNumber)
    {
        error = errorNumber;
        return false;
    }

    bool copyEntry(int fromFolder, const std::string& fromName, const struct stat& status, int toFolder,
                   const std::string& toName, int depth)
    {
        if (S_ISREG(status.st_mode))
            return copyFile(fromFolder, fromName, status, toFolder, toName);
        if (S_ISLNK(status.st_mode))
            return copyLink(fromFolder, fromName, status, toFolder, toName);
        if (S_ISDIR(status.st_mode))
            return copyFolder(fromFolder, fromName, status, toFolder, toName, depth);
        // Pipes, sockets and devices end here. One of them anywhere in a tree fails the whole
        // copy; it is not skipped.
        unsupported = true;
        return false;
    }

    // Creating the target is what claims its name; only from then on is
    // there something to remove after a failure.
    void noteClaimed() { claimed = true; }

    bool copyFile(int fromFolder, const std::string& fromName, const struct stat& status, int toFolder,
                  const std::string& toName)
    {
        // Without O_NONBLOCK, a pipe swapped in for the file would hold the open until a writer
        // came.
        const FileDescriptor source(
            openat(fromFolder, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (!source.isOpen() || fstat(source.get(), &opened) != 0)
            return failed(errno);
        if (!sameEntry(opened, status) || !S_ISREG(opened.st_mode))
            return failed(ENOENT);  // swapped since it was looked at
        // O_EXCL makes an existing name fail with EEXIST, so nothing is overwritten. Mode 0600
        // keeps the contents private until they are complete.
        FileDescriptor target(openat(toFolder, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                     0600));
        if (!target.isOpen())
            return failed(errno);
        noteClaimed();
        // The mode is set after the bytes, because writing to a file can clear its set-user-ID and
        // set-group-ID bits. The close is checked too, since some file systems report a failed
        // write only then.
        if (!copyBytes(source.get(), target.get()) || fchmod(target.get(), opened.st_mode & kPermissionBits) != 0 ||
            fsync(target.get()) != 0 || !target.close())
            return failed(errno);
        return true;
    }

    bool copyLink(int fromFolder, const std::string& fromName, const struct stat& status, int toFolder,
                  const std::string& toName)
    {
        // readlinkat cuts long text silently, so one spare byte reveals growth: for a size of 5
        // the buffer holds 6, a length of 5 passes and 6 is refused.
        std::string text(static_cast<std::size_t>(status.st_size) + 1, '\0');
        const ssize_t length = readlinkat(fromFolder, fromName.c_str(), text.data(), text.size());
        if (length < 0)
            return failed(errno);
        if (static_cast<std::size_t>(length) >= text.size())
            return failed(ENOENT);  // it changed since it was looked at
        text.resize(static_cast<std::size_t>(length));
        if (symlinkat(text.c_str(), toFolder, toName.c_str()) != 0)
            return failed(errno);
        noteClaimed();
        return true;
    }

    bool copyFolder(int fromFolder, const std::string& fromName, const struct stat& status, int toFolder,
                    const std::string& toName, int depth)
    {
        // The top folder has depth 0, so a limit of 3 would allow folders at depths 0, 1 and 2.
        // Each level keeps its source and target descriptors open until its children are done.
        if (depth >= MAX_COPY_DEPTH) {
            tooDeep = true;
            return false;
        }
        const FileDescriptor source(
            openat(fromFolder, fromName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (!source.isOpen() || fstat(source.get(), &opened) != 0)
            return failed(errno);
        if (!sameEntry(opened, status))
            return failed(ENOENT);
        std::vector<std::string> names;
        // Listing comes before mkdirat, so an unreadable folder fails without leaving an empty
        // target behind at this level.
        if (!posix_io::namesIn(source.get(), &names))
            return failed(errno);
        // A folder already there gives EEXIST; the two are not merged.
        if (mkdirat(toFolder, toName.c_str(), kFolderWhileCopying) != 0)
            return failed(errno);
        noteClaimed();
        const FileDescriptor target(
            openat(toFolder, toName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!target.isOpen())
            return failed(errno);
        for (const std::string& name : names) {
            struct stat entry {};
            if (fstatat(source.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
                return failed(errno);
            // The inner call has already recorded its error or flag, so only the result is passed
            // up.
            if (!copyEntry(source.get(), name, entry, target.get(), name, depth + 1))
                return false;
        }
        // The mode waits until the children exist: a source folder of mode 0555 would otherwise
        // give a target in which an ordinary user could create nothing.
        if (fchmod(target.get(), opened.st_mode & kPermissionBits) != 0 || fsync(target.get()) != 0)
            return failed(errno);
        return true;
    }

    // Set at any depth and never cleared, so one TreeCopy serves one copy.
    bool claimed = false;
};

// The flags are tested first because `error` is still 0 with them, and errorFor(0) would give
// ERROR_GEN_FAILURE.
BOOL reportCopyFailure(const TreeCopy& copy)
{
    if (copy.withinSource)
        return fail(DE_DESTSUBTREE);
    if (copy.unsupported)
        return fail(ERROR_NOT_SUPPORTED);
    if (copy.tooDeep)
        return fail(ERROR_FILENAME_EXCED_RANGE);
    return fail(errorFor(copy.error));
}

// What renameat2 gives when the kernel lacks the call or the file system does not support its
// flag. EINVAL also means a folder moved into itself, but MoveFileExW has ruled that out by then.
bool isUnsupportedFlag(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool isMovable(const struct stat& status)
{
    return S_ISREG(status.st_mode) || S_ISLNK(status.st_mode) || S_ISDIR(status.st_mode);
}

BOOL copyThenRemove(Place& from, Place& to)
{
    TreeCopy copy;
    if (!copy.copy(from.folder.get(), from.name, to.folder.get(), to.name))
        return reportCopyFailure(copy);
    // The source is removed only after the new name has been synced; if this fails, the source
    // stays.
    if (fsync(to.folder.get()) != 0)
        return fail(errorFor(errno));
    posix_io::removeTree(from.folder.get(), from.name.c_str(), posix_io::Removal::Everything);
    return TRUE;
}

}  // namespace

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists)
{
    // Every target is created exclusively, so there is no way to overwrite and a request for it is
    // refused.
    if (!failIfExists)
        return fail(ERROR_INVALID_PARAMETER);
    Place from;
    Place to;
    if (!openPlace(existing, &from) || !openPlace(target, &to))
        return fail(errorFor(errno));
    TreeCopy copy;
    if (!copy.copy(from.folder.get(), from.name, to.folder.get(), to.name))
        return reportCopyFailure(copy);
    // Syncing the file secures its contents; its name is secured by syncing the folder that holds
    // it.
    if (fsync(to.folder.get()) != 0)
        return fail(errorFor(errno));
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags)
{
    Place from;
    Place to;
    if (!openPlace(existing, &from) || !openPlace(target, &to))
        return fail(errorFor(errno));
    struct stat status {};
    if (fstatat(from.folder.get(), from.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(errorFor(errno));
    // Checked before renaming, so that a pipe or device is refused even where a plain rename would
    // succeed.
    if (!isMovable(status))
        return fail(ERROR_NOT_SUPPORTED);
    // Rename refuses a folder moved into itself too, but with a bare EINVAL.
    if (S_ISDIR(status.st_mode) && liesWithin(to.folder.get(), status))
        return fail(DE_DESTSUBTREE);
    // The check for an existing target and the rename are one atomic step, so a target created in
    // between is not replaced.
    if (renameat2(from.folder.get(), from.name.c_str(), to.folder.get(), to.name.c_str(), RENAME_NOREPLACE) == 0)
        return TRUE;
    const int error = errno;
    if (error == EEXIST)
        return fail(ERROR_ALREADY_EXISTS);
    // EXDEV means the two folders are on different file systems. Without MOVEFILE_COPY_ALLOWED
    // nothing is copied, and EXDEV reaches the caller as ERROR_GEN_FAILURE.
    if ((error == EXDEV || isUnsupportedFlag(error)) && (flags & MOVEFILE_COPY_ALLOWED))
        return copyThenRemove(from, to);
    return fail(errorFor(error));
}
