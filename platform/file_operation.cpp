// The shell's delete over the platform's one recursive removal
// (posix_io::removeTree), which reaches every entry from its open folder
// and never follows a link.

#include "platform/file_operation.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/posix_io.h"

namespace {

constexpr int ERROR_INVALID_PARAMETER = 87;

bool isDotName(std::string_view name)
{
    return name == "." || name == "..";
}

// The folder that holds the path's last name is reached as the path names
// it (links included); from there on nothing is followed.
int deletePath(LPCWSTR path)
{
    const std::string native = nativePath(path);
    const std::size_t slash = native.rfind('/');
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    if (name.empty() || isDotName(name))
        return ERROR_ACCESS_DENIED;
    const posix_io::FileDescriptor folder(open(posix_io::folderOf(native).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!folder.isOpen() || fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    return posix_io::removeTree(folder.get(), name.c_str(), posix_io::Removal::NameableOnly) ? 0
                                                                                            : ERROR_ACCESS_DENIED;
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
