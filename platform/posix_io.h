#pragma once
// The platform's own layer over POSIX file calls, beneath the services with
// Windows names: an owning file descriptor, reading a regular file whole
// with a cap on its size, writing all of a text, the folder of a path,
// listing and removing folder trees by descriptor, and a file in memory for
// a library that reads only from a path. Paths here are native (UTF-8,
// "/"-separated) unless a function takes UTF-16.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace posix_io {

// A file descriptor, closed when it goes; -1 holds none.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }
    // Closes it now; false when the close reports an error (a write that
    // did not reach the file can show only here).
    bool close();

private:
    int descriptor_ = -1;
};

enum class ReadResult {
    Read,
    CannotOpen,
    NotRegularFile,  // a folder, a pipe, a device or a socket
    TooLarge,
    ReadFailed,
};

// Reads the whole file if it is a regular one of at most maxBytes bytes.
// The open never waits (a pipe without a writer is refused, not waited
// for) and symbolic links are followed; what a link names is checked, not
// the link. On anything but Read, bytes is left empty.
ReadResult readRegularFile(const std::string& path, std::size_t maxBytes, std::string* bytes);
// The same for a program path ("\" or "/" separated, UTF-16), told to the
// platform's observer of opened paths.
ReadResult readRegularFile(std::u16string_view path, std::size_t maxBytes, std::string* bytes);

// Reads the start of a regular file, at most maxBytes bytes of it, opened
// as readRegularFile opens it; `cut` tells whether the file goes on beyond
// them. A longer file is no failure here.
ReadResult readStartOfRegularFile(const std::string& path, std::size_t maxBytes, std::string* bytes, bool* cut);

// Writes every byte, going on after interruptions; false on a failed write.
bool writeAll(int descriptor, std::string_view bytes);

// Replaces the file at the path with the bytes, atomically: a new file in
// the same folder, flushed, then renamed over it, with the mode of the file
// it replaces (0600 for a new one). A link is written through: the file it
// names gets the bytes and the link stays. False, changing nothing, when
// any step fails or the path names no regular file.
bool replaceFile(const std::string& path, std::string_view bytes);

// The names in an open folder, "." and ".." left out, read whole before the
// caller touches any; false when the folder cannot be read.
bool namesIn(int folder, std::vector<std::string>* names);

// What a removal of a folder tree takes.
enum class Removal {
    Everything,
    // Entries whose names hold a backslash are left, and so the folders
    // holding them: no program path can name them, so the user never saw them.
    NameableOnly,
};

// Removes the entry `name` of the open folder with everything below it; an
// entry already gone counts as removed. Each folder is opened without
// following a link and its entries are looked at and removed by name
// relative to it, so no path is resolved again below the entry: a link
// goes as a link, even one that takes a folder's place during the walk,
// and nothing it leads to is touched. A folder is held open for every level
// of the walk, so a tree deeper than the process may open files is not
// removed whole. True when the entry is gone.
bool removeTree(int folder, const char* name, Removal removal);

// Makes the folder and any missing folders above it, private to the user;
// true when it is a folder afterwards.
bool makeFolders(const std::string& path);

// The folder that holds the path's last name: "." for a bare name, "/" for
// a name at the root.
std::string folderOf(const std::string& path);

// An anonymous file in memory holding the bytes; none when it cannot be
// made. pathOf names an open descriptor for as long as it stays open.
FileDescriptor memoryFileHolding(std::string_view bytes);
std::string pathOf(const FileDescriptor& file);

}  // namespace posix_io
