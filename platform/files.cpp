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
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/change_notify.h"
#include "platform/wstring.h"

// What a search keeps of an entry until it is handed out: where its name
// lies in the search's names, and what FindNextFileW reports besides.
struct FoundEntry {
    std::uint32_t nameStart = 0;
    std::uint32_t nameLength = 0;
    DWORD attributes = 0;
    FILETIME lastWrite;
    FILETIME lastAccess;
    std::uint64_t size = 0;
};

// One handle type for the two things the program opens: a folder search
// (the matching entries, handed out in order) and a file made by CreateFileW.
struct HANDLE__ {
    std::vector<FoundEntry> found;
    std::u16string names;  // every found name, one after the other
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

// Appends the name, decoded, to the search's names. Most names are ASCII,
// which needs no decoding.
void appendName(std::u16string& names, std::string_view name)
{
    const std::size_t start = names.size();
    names.resize(start + name.size());
    bool ascii = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        names[start + i] = byte;
        ascii &= byte < 0x80;
    }
    if (!ascii) {
        names.resize(start);
        names += Utf8ToUtf16(name);
    }
}

// A new entry whose name has been appended from `nameStart` on.
void addEntry(HANDLE__& search, std::size_t nameStart, const struct stat& status)
{
    FoundEntry entry;
    entry.nameStart = static_cast<std::uint32_t>(nameStart);
    entry.nameLength = static_cast<std::uint32_t>(search.names.size() - nameStart);
    entry.attributes = attributesOf(status);
    entry.lastWrite = fileTimeOf(status.st_mtim);
    entry.lastAccess = fileTimeOf(status.st_atim);
    entry.size = static_cast<std::uint64_t>(status.st_size);
    search.found.push_back(entry);
}

void handOut(const HANDLE__& search, const FoundEntry& entry, WIN32_FIND_DATAW* data)
{
    data->dwFileAttributes = entry.attributes;
    data->ftCreationTime = {};
    data->ftLastWriteTime = entry.lastWrite;
    data->ftLastAccessTime = entry.lastAccess;
    data->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(entry.size);
    data->dwOID = 0;
    // A name of at most NAME_MAX bytes never has more UTF-16 units than bytes.
    const std::size_t length = std::min<std::size_t>(entry.nameLength, MAX_PATH - 1);
    std::copy_n(search.names.begin() + entry.nameStart, length, data->cFileName);
    data->cFileName[length] = 0;
}

// What a folder search reports of an entry: its name and whether it is a
// folder, from the entry's type when the file system gives one (a walk of a
// large tree then costs no extra look-up per entry); sizes and times only
// when it had to look. False when the entry is gone since the folder was read.
bool statusOf(DIR* directory, const dirent& entry, struct stat& status)
{
    if (entry.d_type == DT_UNKNOWN)
        return fstatat(dirfd(directory), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0;
    status = {};
    status.st_mode = entry.d_type == DT_DIR ? S_IFDIR : (entry.d_type == DT_LNK ? S_IFLNK : S_IFREG | S_IWUSR);
    return true;
}

bool hasWildcards(const std::u16string& pattern)
{
    return pattern.find_first_of(u"*?") != std::u16string::npos;
}

// "*" matches any run of characters, "?" any one; "*.*" matches every name,
// with or without a dot, as the program expects.
bool matchesPattern(std::u16string_view name, const std::u16string& pattern)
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
bool isAddressable(std::string_view name)
{
    return name.find('\\') == std::string::npos;
}

bool isDotEntry(std::string_view name)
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
    appendName(search->names, name);
    addEntry(*search, 0, status);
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
    std::vector<std::string> subfolders;
    while (const dirent* entry = readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (isDotEntry(name) || !isAddressable(name))
            continue;
        const std::size_t nameStart = search->names.size();
        appendName(search->names, name);
        struct stat status {};
        const std::u16string_view wide = std::u16string_view(search->names).substr(nameStart);
        if ((everyName || matchesPattern(wide, pattern)) && statusOf(directory, *entry, status)) {
            addEntry(*search, nameStart, status);
            if (S_ISDIR(status.st_mode))
                subfolders.emplace_back(name);
        } else {
            search->names.resize(nameStart);
        }
    }
    closedir(directory);
    if (!subfolders.empty())
        platform::watchFoundFoldersSoon(folder, subfolders);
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
    std::unique_ptr<HANDLE__> search;
    if (hasWildcards(name)) {
        const std::string folder = folderOf(path);
        platform::watchBeforeListing(folder);
        search = findMatchingNames(folder, name);
    } else {
        search = findOneName(path);
    }
    if (!search)
        return INVALID_HANDLE_VALUE;
    handOut(*search, search->found[search->next++], found);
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
    handOut(*search, search->found[search->next++], found);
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
