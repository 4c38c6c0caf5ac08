// Deleting folder trees with directory descriptors. Each folder is opened
// without following a link (O_NOFOLLOW | O_DIRECTORY) and its entries are
// looked at (fstatat with AT_SYMLINK_NOFOLLOW) and removed (unlinkat) by
// name relative to it, so no path is ever resolved again below the named
// entry: another process that swaps a folder for a link during the walk
// gets its link removed, and nothing the link leads to is touched.

#include "platform/file_operation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace {

constexpr int ERROR_INVALID_PARAMETER = 87;

// An open folder, closed when it goes.
class Folder {
public:
    explicit Folder(int descriptor) : descriptor_(descriptor) {}
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder()
    {
        if (descriptor_ >= 0)
            close(descriptor_);
    }

    bool isOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

bool isDotName(std::string_view name)
{
    return name == "." || name == "..";
}

// A name with a backslash could never be named through a path, where the
// backslash separates: the file system's searches do not report it, and a
// delete leaves it alone (so the folder that holds it stays).
bool isNameable(std::string_view name)
{
    return name.find('\\') == std::string_view::npos;
}

// The entries' names, read whole before anything is removed; none when the
// folder cannot be read (its removal then fails, as it is not empty).
std::vector<std::string> namesIn(const Folder& folder)
{
    std::vector<std::string> names;
    const int listing = dup(folder.descriptor());
    if (listing < 0)
        return names;
    DIR* directory = fdopendir(listing);
    if (directory == nullptr) {
        close(listing);
        return names;
    }
    while (const dirent* entry = readdir(directory)) {
        if (!isDotName(entry->d_name) && isNameable(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    closedir(directory);
    return names;
}

// An entry that is gone already counts as removed.
bool unlinkEntry(const Folder& folder, const char* name, int flags)
{
    return unlinkat(folder.descriptor(), name, flags) == 0 || errno == ENOENT;
}

bool removeEntry(const Folder& folder, const char* name);

bool removeContents(const Folder& folder)
{
    bool removedAll = true;
    for (const std::string& name : namesIn(folder))
        removedAll = removeEntry(folder, name.c_str()) && removedAll;
    return removedAll;
}

// A folder goes with everything in it; anything else, a link included, by
// itself.
bool removeEntry(const Folder& folder, const char* name)
{
    struct stat status {};
    if (fstatat(folder.descriptor(), name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(status.st_mode))
        return unlinkEntry(folder, name, 0);
    const Folder inner(openat(folder.descriptor(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner.isOpen()) {
        // No longer a folder since it was looked at: what stands there now
        // goes by itself.
        const bool replaced = errno == ELOOP || errno == ENOTDIR;
        return replaced && unlinkEntry(folder, name, 0);
    }
    removeContents(inner);
    return unlinkEntry(folder, name, AT_REMOVEDIR);
}

// The folder that holds the path's last name is reached as the path names
// it (links included); from there on nothing is followed.
int deletePath(LPCWSTR path)
{
    const std::string native = nativePath(path);
    const std::size_t slash = native.rfind('/');
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
    if (name.empty() || isDotName(name))
        return ERROR_ACCESS_DENIED;
    const Folder folder(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!folder.isOpen() || fstatat(folder.descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    return removeEntry(folder, name.c_str()) ? 0 : ERROR_ACCESS_DENIED;
}

}  // namespace

int SHFileOperationW(SHFILEOPSTRUCTW* operation)
{
    if (operation == nullptr || operation->wFunc != FO_DELETE || operation->pFrom == nullptr)
        return ERROR_INVALID_PARAMETER;
    operation->fAnyOperationsAborted = FALSE;
    int result = 0;
    for (LPCWSTR path = operation->pFrom; *path != 0; path += std::u16string_view(path).size() + 1) {
        const int pathResult = deletePath(path);
        if (result == 0)
            result = pathResult;
    }
    return result;
}
