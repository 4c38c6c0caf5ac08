// Folder searches and file operations on POSIX. A search reads the whole
// folder when it starts, so deleting entries while walking it is safe.

#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "platform/wstring.h"

// One handle type for the two things the program opens: a folder search
// (the matching entries, handed out in order) and a file made by CreateFileW.
struct HANDLE__ {
    std::vector<WIN32_FIND_DATAW> found;
    std::size_t next = 0;
    int descriptor = -1;

    HANDLE__() = default;
    HANDLE__(const HANDLE__&) = delete;
    HANDLE__& operator=(const HANDLE__&) = delete;
    ~HANDLE__()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
};

namespace {

// Error values the program never tells apart, named here for what they say.
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;

thread_local DWORD lastError = ERROR_SUCCESS;

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isFolder(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The Windows error for a failed call on `path`. A missing name is a missing
// file when its folder is there, a missing path otherwise.
DWORD errorFor(int error, const std::string& path)
{
    switch (error) {
    case ENOENT:
        return isFolder(folderOf(path)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
        return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
    case EILSEQ:
        return ERROR_INVALID_NAME;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    default:
        return ERROR_GEN_FAILURE;
    }
}

BOOL failWith(int error, const std::string& path)
{
    SetLastError(errorFor(error, path));
    return FALSE;
}

FILETIME fileTimeOf(const timespec& time)
{
    // FILETIME counts 100-nanosecond steps since 1601-01-01.
    constexpr std::int64_t secondsFrom1601To1970 = 11644473600;
    const std::int64_t steps = (time.tv_sec + secondsFrom1601To1970) * 10000000 + time.tv_nsec / 100;
    const auto value = static_cast<std::uint64_t>(steps < 0 ? 0 : steps);
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// A symbolic link is lstat'ed, so it never counts as a folder.
DWORD attributesOf(const struct stat& status)
{
    if (S_ISDIR(status.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    if (!S_ISLNK(status.st_mode) && (status.st_mode & S_IWUSR) == 0)
        return FILE_ATTRIBUTE_READONLY;
    return FILE_ATTRIBUTE_NORMAL;
}

WIN32_FIND_DATAW findDataOf(const std::string& name, const struct stat& status)
{
    WIN32_FIND_DATAW data;
    data.dwFileAttributes = attributesOf(status);
    data.ftLastWriteTime = fileTimeOf(status.st_mtim);
    data.ftLastAccessTime = fileTimeOf(status.st_atim);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    // A name of at most NAME_MAX bytes never has more UTF-16 units than bytes.
    const std::u16string wide = Utf8ToUtf16(name);
    const std::size_t length = std::min(wide.size(), static_cast<std::size_t>(MAX_PATH - 1));
    std::copy_n(wide.begin(), length, data.cFileName);
    data.cFileName[length] = 0;
    return data;
}

// What a folder search reports of an entry: its name and whether it is a
// folder, from the entry's type when the file system gives one (a walk of a
// large tree then costs no extra look-up per entry); sizes and times only
// when it had to look.
std::optional<WIN32_FIND_DATAW> entryDataOf(DIR* directory, const dirent& entry)
{
    if (entry.d_type == DT_UNKNOWN) {
        struct stat status {};
        if (fstatat(dirfd(directory), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;  // gone since the folder was read
        return findDataOf(entry.d_name, status);
    }
    struct stat typeOnly {};
    typeOnly.st_mode = entry.d_type == DT_DIR ? S_IFDIR : (entry.d_type == DT_LNK ? S_IFLNK : S_IFREG | S_IWUSR);
    return findDataOf(entry.d_name, typeOnly);
}

bool hasWildcards(const std::u16string& pattern)
{
    return pattern.find_first_of(u"*?") != std::u16string::npos;
}

// "*" matches any run of characters, "?" any one; "*.*" matches every name,
// with or without a dot, as the program expects.
bool matchesPattern(const std::u16string& name, const std::u16string& pattern)
{
    if (pattern == u"*.*")
        return true;
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starAt = std::u16string::npos;
    std::size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starAt = p++;
            resumeAt = n;
        } else if (starAt != std::u16string::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// A name with a backslash in it could never be named again through a path,
// where the backslash separates: "..\\x" would lead out of its folder. Such
// entries are not reported.
bool isAddressable(const std::string& name)
{
    return name.find('\\') == std::string::npos;
}

bool isDotEntry(const std::string& name)
{
    return name == "." || name == "..";
}

std::unique_ptr<HANDLE__> findOneName(const std::string& path)
{
    const std::string name = lastNameOf(path);
    struct stat status {};
    if (name.empty() || isDotEntry(name)) {
        SetLastError(isFolder(folderOf(path)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    if (lstat(path.c_str(), &status) != 0) {
        SetLastError(errorFor(errno, path));
        return nullptr;
    }
    auto search = std::make_unique<HANDLE__>();
    search->found.push_back(findDataOf(name, status));
    return search;
}

std::unique_ptr<HANDLE__> findMatchingNames(const std::string& folder, const std::u16string& pattern)
{
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : errorFor(errno, folder));
        return nullptr;
    }
    auto search = std::make_unique<HANDLE__>();
    const bool everyName = pattern == u"*.*" || pattern == u"*";
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (isDotEntry(name) || !isAddressable(name) || (!everyName && !matchesPattern(Utf8ToUtf16(name), pattern)))
            continue;
        if (std::optional<WIN32_FIND_DATAW> data = entryDataOf(directory, *entry))
            search->found.push_back(*data);
    }
    closedir(directory);
    if (search->found.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return search;
}

bool isValidHandle(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

int openFlagsFor(DWORD access, DWORD disposition)
{
    int flags = O_CLOEXEC;
    const bool reads = (access & GENERIC_READ) != 0;
    const bool writes = (access & GENERIC_WRITE) != 0;
    flags |= reads && writes ? O_RDWR : (writes ? O_WRONLY : O_RDONLY);
    if (disposition == CREATE_NEW)
        flags |= O_CREAT | O_EXCL;
    else if (disposition == CREATE_ALWAYS)
        flags |= O_CREAT | O_TRUNC;
    return flags;
}

bool isUnsupportedFlag(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// For file systems without RENAME_NOREPLACE: a hard link claims the new
// name only when it is free, then the old name goes. Folders cannot be
// moved this way, and a plain rename could overwrite, so they fail.
BOOL moveByLink(const std::string& from, const std::string& to, int renameError)
{
    struct stat status {};
    if (lstat(from.c_str(), &status) != 0)
        return failWith(errno, from);
    if (S_ISDIR(status.st_mode))
        return failWith(renameError, from);
    if (link(from.c_str(), to.c_str()) != 0)
        return failWith(errno, to);
    if (unlink(from.c_str()) != 0) {
        const int error = errno;
        unlink(to.c_str());
        return failWith(error, from);
    }
    return TRUE;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* found)
{
    const std::string path = nativePath(pattern);
    const std::u16string name = Utf8ToUtf16(lastNameOf(path));
    std::unique_ptr<HANDLE__> search =
        hasWildcards(name) ? findMatchingNames(folderOf(path), name) : findOneName(path);
    if (!search)
        return INVALID_HANDLE_VALUE;
    *found = search->found[search->next++];
    return search.release();
}

BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* found)
{
    if (!isValidHandle(search)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (search->next >= search->found.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *found = search->found[search->next++];
    return TRUE;
}

BOOL FindClose(HANDLE search)
{
    return CloseHandle(search);
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD disposition, DWORD, HANDLE)
{
    if (disposition != CREATE_NEW && disposition != CREATE_ALWAYS && disposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string native = nativePath(path);
    const int descriptor = open(native.c_str(), openFlagsFor(access, disposition), 0666);
    if (descriptor < 0) {
        const bool taken = errno == EEXIST && disposition == CREATE_NEW;
        SetLastError(taken ? ERROR_FILE_EXISTS : errorFor(errno, native));
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_unique<HANDLE__>();
    file->descriptor = descriptor;
    return file.release();
}

BOOL CloseHandle(HANDLE handle)
{
    if (!isValidHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete handle;
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES*)
{
    const std::string native = nativePath(path);
    if (mkdir(native.c_str(), 0777) != 0)
        return failWith(errno, native);
    return TRUE;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to)
{
    const std::string source = nativePath(from);
    const std::string target = nativePath(to);
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return TRUE;
    const int error = errno;
    if (isUnsupportedFlag(error))
        return moveByLink(source, target, error);
    struct stat status {};
    const bool sourceExists = lstat(source.c_str(), &status) == 0;
    return failWith(error, sourceExists ? target : source);
}

BOOL DeleteFileW(LPCWSTR path)
{
    const std::string native = nativePath(path);
    if (unlink(native.c_str()) != 0)
        return failWith(errno, native);
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path)
{
    const std::string native = nativePath(path);
    if (rmdir(native.c_str()) != 0)
        return failWith(errno, native);
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path)
{
    const std::string native = nativePath(path);
    struct stat status {};
    if (lstat(native.c_str(), &status) != 0) {
        SetLastError(errorFor(errno, native));
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributesOf(status);
}

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD error)
{
    lastError = error;
}
