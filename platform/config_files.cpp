/*
 * Finds the configuration folder from the environment and reads or replaces small files in it,
 * turning POSIX and Qt results into Win32-style answers. A caller asks for the folder first,
 * builds a file path on it and passes that to the read or write function. The three calls share no
 * state except the last error, which only reading sets.
 */
#include "platform/config_files.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "platform/wstring.h"

namespace {

// An XDG folder is taken only as an absolute path.
std::string configFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return config;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return {};
    return std::string(home) + "/.config";
}

bool readAll(int descriptor, std::size_t cap, std::string* bytes)
{
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // The sum is tested before appending, so content never outgrows the cap: with a cap of 10,
        // ten bytes pass and an eleventh fails the read. The caller's string is untouched on
        // failure.
        if (got < 0 || content.size() + static_cast<std::size_t>(got) > cap)
            return false;
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    *bytes = std::move(content);
    return true;
}

}  // namespace

BOOL SHGetSpecialFolderPath(HWND, LPWSTR path, int folder, BOOL create)
{
    const std::string native = folder == CSIDL_APPDATA ? configFolder() : std::string();
    if (native.empty() || path == nullptr)
        return FALSE;
    std::error_code error;
    // create_directories() also returns false when the folder already exists, so is_directory() is
    // asked first.
    if (create && !std::filesystem::is_directory(native, error) && !std::filesystem::create_directories(native, error))
        return FALSE;
    const std::u16string text = Utf8ToUtf16(native);
    // The terminating zero needs a place too, so the longest path has MAX_PATH - 1 characters.
    if (text.size() >= static_cast<std::size_t>(MAX_PATH))
        return FALSE;
    std::copy(text.begin(), text.end(), path);
    path[text.size()] = 0;
    return TRUE;
}

bool ReadConfigFileW(LPCWSTR path, std::size_t cap, std::string* bytes)
{
    // Without O_NONBLOCK, opening a pipe would wait for a writer before its type could be checked.
    const int descriptor = open(nativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return false;
    }
    struct stat status {};
    const bool regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    const bool read = regular && readAll(descriptor, cap, bytes);
    close(descriptor);
    if (!read)
        SetLastError(ERROR_ACCESS_DENIED);
    return read;
}

bool WriteConfigFileW(LPCWSTR path, std::string_view bytes)
{
    QSaveFile file(QString::fromStdString(nativePath(path)));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto size = static_cast<qint64>(bytes.size());
    // Until commit() the bytes are in a temporary file, which is dropped after a short write.
    return file.write(bytes.data(), size) == size && file.commit();
}
