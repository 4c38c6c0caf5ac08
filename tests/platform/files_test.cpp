// Folder searches and file operations on real files in a fresh folder.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/wstring.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The tests put real files, folders and links into a temporary folder with the standard library,
// run the Win32-style calls on them, and check the return value, the error code and what is left
// on disk. A path has two spellings here: native() gives slashes and bytes for the standard
// library, wide() gives UTF-16 with a backslash after the root for the calls under test. Folder
// searches go through search(), which gathers a whole search into a Listing. An expected error has
// to be read before another call can replace the last error.
class FilesTest : public ::testing::Test {
protected:
    std::string native(const std::string& relative) const { return root_ + "/" + relative; }

    // The program's form of a path below the folder: backslashes.
    std::u16string wide(const std::u16string& relative) const { return Utf8ToUtf16(root_) + u"\\" + relative; }

    // Binary mode keeps the bytes as given, and an existing file is replaced. The stream is a
    // temporary, so the file is flushed and closed at the end of the statement, before a call
    // under test looks at it.
    void writeFile(const std::string& relative, const std::string& content) const
    {
        std::ofstream(native(relative), std::ios::binary) << content;
    }

    // A missing file gives nullopt and an empty one gives "", so one comparison can tell "not
    // created" from "created empty".
    std::optional<std::string> contentOf(const std::string& relative) const
    {
        std::ifstream file(native(relative), std::ios::binary);
        if (!file)
            return std::nullopt;
        std::ostringstream content;
        // For an empty file this sets the fail bit on the string stream, but str() still answers
        // "".
        content << file.rdbuf();
        return content.str();
    }

    // symlink_status does not follow links, so a link whose target is missing still counts as
    // existing. Plain fs::exists on the path would answer false for it.
    bool exists(const std::string& relative) const { return fs::exists(fs::symlink_status(native(relative))); }

    // Must stay declared before root_: members are initialised in this order, and root_ reads the
    // path from folder_.
    const TempFolder folder_{"pagelark-files"};
    const std::string root_ = folder_.path().string();
};

// The map orders names by UTF-16 code unit, so a test's expected list does not depend on the order
// in which the disk returns entries: "a.txt", "a.txt.bak", "ab.txt", because '.' is less than 'b'.
struct Listing {
    bool found = false;
    DWORD error = 0;
    std::map<std::u16string, WIN32_FIND_DATAW> entries;
};

Listing search(const std::u16string& pattern)
{
    Listing listing;
    WIN32_FIND_DATAW data;
    // Clears any code left by an earlier call, so a failure that sets no error shows up as 0 and
    // not as a stale reason.
    SetLastError(ERROR_SUCCESS);
    HANDLE handle = FindFirstFileW(pattern.c_str(), &data);
    if (handle == INVALID_HANDLE_VALUE) {
        listing.error = GetLastError();
        return listing;
    }
    listing.found = true;
    // FindFirstFileW has already filled data with the first entry, so it is stored before the
    // first FindNextFileW overwrites it.
    do
        listing.entries[data.cFileName] = data;
    while (FindNextFileW(handle, &data));
    EXPECT_TRUE(FindClose(handle));
    return listing;
}

// A failed search has no entries and gives an empty list.
std::vector<std::u16string> namesOf(const Listing& listing)
{
    std::vector<std::u16string> names;
    for (const auto& [name, data] : listing.entries)
        names.push_back(name);
    return names;
}

bool isDirectory(const WIN32_FIND_DATAW& data)
{
    // The attributes are a set of bits, so only the folder bit is tested and others may be set
    // beside it.
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

TEST_F(FilesTest, SearchReportsEveryEntryOnceAndLinksAsFiles)
{
    writeFile("a.txt", "hello");
    writeFile("노트.txt", "");
    writeFile(".hidden", "");
    fs::create_directory(native("sub"));
    // A search stays in its own folder: this file must not turn up in the expected names.
    writeFile("sub/inner.txt", "");
    // The target is relative to the folder that holds the link, so "sub" is enough.
    fs::create_directory_symlink("sub", native("folder link"));
    fs::create_symlink("a.txt", native("file link"));

    // Three spellings of "everything". "*.*" must also match "sub", which has no dot, and the
    // third puts a doubled backslash before the pattern. "." and ".." are not among the expected
    // names.
    for (const std::u16string pattern : {u"*.*", u"*", u"\\*.*"}) {
        SCOPED_TRACE(Utf16ToUtf8(pattern));
        const Listing listing = search(wide(pattern));
        ASSERT_TRUE(listing.found);
        EXPECT_EQ(namesOf(listing), (std::vector<std::u16string>{u".hidden", u"a.txt", u"file link", u"folder link",
                                                                 u"sub", u"노트.txt"}));
        EXPECT_TRUE(isDirectory(listing.entries.at(u"sub")));
        // The link points to a folder but lacks the folder bit, so code that descends wherever the
        // bit is set does not go through the link.
        EXPECT_FALSE(isDirectory(listing.entries.at(u"folder link")));
        EXPECT_FALSE(isDirectory(listing.entries.at(u"a.txt")));
    }
    const Listing one = search(wide(u"a.txt"));
    ASSERT_TRUE(one.found);
    // "hello" is five bytes.
    EXPECT_EQ(one.entries.at(u"a.txt").nFileSizeLow, 5u);
}

// One search and its outcome. When names are expected the error is 0, the value a Listing keeps if
// the search succeeds.
struct PatternCase {
    const char16_t* pattern;
    std::vector<std::u16string> names;  // empty: the search fails
    DWORD error;
};

TEST_F(FilesTest, SearchMatchesThePatternOrFailsWithTheReason)
{
    writeFile("a.txt", "");
    writeFile("ab.txt", "");
    writeFile("노트.txt", "");
    writeFile("a.txt.bak", "");
    fs::create_directory(native("sub"));
    fs::create_directory(native("empty"));

    // "*.txt" has to match up to the end of the name, which leaves out "a.txt.bak". "?" stands for
    // exactly one character, so "?.txt" takes "a.txt" but neither "ab.txt" nor the two-character
    // Hangul name. A missing name in an existing folder is ERROR_FILE_NOT_FOUND; a missing folder
    // on the way is ERROR_PATH_NOT_FOUND. An empty folder counts as no match, since "." and ".."
    // are not entries.
    const PatternCase cases[] = {
        {u"a.txt", {u"a.txt"}, 0},
        {u"sub", {u"sub"}, 0},
        {u"*.txt", {u"a.txt", u"ab.txt", u"노트.txt"}, 0},
        {u"?.txt", {u"a.txt"}, 0},
        {u"a*", {u"a.txt", u"a.txt.bak", u"ab.txt"}, 0},
        {u"missing.txt", {}, ERROR_FILE_NOT_FOUND},
        {u"empty\\*.*", {}, ERROR_FILE_NOT_FOUND},
        {u"empty\\..", {}, ERROR_FILE_NOT_FOUND},
        {u"nowhere\\*.*", {}, ERROR_PATH_NOT_FOUND},
        {u"nowhere\\a.txt", {}, ERROR_PATH_NOT_FOUND},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.pattern));
        const Listing listing = search(wide(c.pattern));
        EXPECT_EQ(listing.found, !c.names.empty());
        EXPECT_EQ(namesOf(listing), c.names);
        EXPECT_EQ(listing.error, c.error);
    }
}

TEST_F(FilesTest, NameWithBytesThatAreNotUtf8RoundTripsToTheSameFile)
{
    // The byte 0xff never occurs in UTF-8, and 0xc3 opens a two-byte sequence that "(" cannot
    // continue, so the name has no ordinary UTF-16 form.
    const std::string name = "bad\xff\xc3(name.txt";
    writeFile(name, "x");
    writeFile("bad.txt", "y");

    const Listing listing = search(wide(u"bad?*"));
    ASSERT_EQ(listing.entries.size(), 2u);
    std::u16string found;
    for (const auto& [entry, data] : listing.entries) {
        // The odd name is picked by elimination, so the test does not fix which characters stand
        // for the bad bytes.
        if (entry != u"bad.txt")
            found = entry;
    }
    ASSERT_FALSE(found.empty());

    // Whatever form the search reported must lead back to the same bytes on disk: it is searched
    // for again, then deleted, and the original name must be gone while its neighbour stays.
    EXPECT_TRUE(search(wide(found)).found);
    EXPECT_TRUE(DeleteFileW(wide(found).c_str()));
    EXPECT_FALSE(exists(name));
    EXPECT_TRUE(exists("bad.txt"));
}

struct CreateCase {
    const char* label;
    std::string file;  // below the folder, as it is on disk
    std::optional<std::string> before;  // the file's content beforehand, if it exists
    DWORD disposition;
    DWORD error;                       // 0: the call succeeds
    std::optional<std::string> after;  // the file's content afterwards
};

TEST_F(FilesTest, CreateFileFollowsItsDisposition)
{
    fs::create_directory(native("f"));
    // One byte over the limit, since 'n' takes one byte in UTF-8: the shortest name that must be
    // refused.
    const std::string tooLong(kMaxNameBytes + 1, 'n');
    const CreateCase cases[] = {
        {"new name", "f/new.txt", std::nullopt, CREATE_NEW, 0, ""},
        {"taken name", "f/a.txt", "keep", CREATE_NEW, ERROR_FILE_EXISTS, "keep"},
        {"missing folder", "nowhere/a.txt", std::nullopt, CREATE_NEW, ERROR_PATH_NOT_FOUND, std::nullopt},
        {"name too long", "f/" + tooLong, std::nullopt, CREATE_NEW, ERROR_FILENAME_EXCED_RANGE, std::nullopt},
        {"always over a file", "f/a.txt", "drop", CREATE_ALWAYS, 0, ""},
        {"always, new name", "f/b.txt", std::nullopt, CREATE_ALWAYS, 0, ""},
        {"existing", "f/a.txt", "keep", OPEN_EXISTING, 0, "keep"},
        {"not existing", "f/a.txt", std::nullopt, OPEN_EXISTING, ERROR_FILE_NOT_FOUND, std::nullopt},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::error_code ignored;
        // Several cases share "f/a.txt", so what the previous one left is removed first. The
        // error_code form keeps the missing folder and the overlong name from throwing.
        fs::remove(native(c.file), ignored);
        if (c.before)
            writeFile(c.file, *c.before);
        SetLastError(ERROR_SUCCESS);
        HANDLE file = CreateFileW(Utf8ToUtf16(native(c.file)).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (c.error == 0) {
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            EXPECT_TRUE(CloseHandle(file));
        } else {
            EXPECT_EQ(file, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), c.error);
        }
        // Runs for failures too: a refused CREATE_NEW must leave "keep" in the file, while
        // CREATE_ALWAYS turns "drop" into an empty file.
        EXPECT_EQ(contentOf(c.file), c.after);
    }
}

TEST_F(FilesTest, CreateNewTakesNoNameThatALinkHolds)
{
    // The link's target does not exist, so a check that follows links would take the name for a
    // free one.
    fs::create_symlink("nothing-here", native("dangling"));

    HANDLE file = CreateFileW(wide(u"dangling").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);

    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    // Had the create gone through the link, it would have made the target file.
    EXPECT_FALSE(exists("nothing-here"));
}

TEST_F(FilesTest, CreateDirectoryFailsWhenTheNameExists)
{
    writeFile("file", "");
    fs::create_directory(native("folder"));

    // A file and a folder holding the name give the same error, unlike the missing parent below,
    // which is not created on the way.
    for (const char16_t* name : {u"file", u"folder"}) {
        SCOPED_TRACE(Utf16ToUtf8(name));
        EXPECT_FALSE(CreateDirectoryW(wide(name).c_str(), nullptr));
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    }
    EXPECT_FALSE(CreateDirectoryW(wide(u"nowhere\\new").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, DoubledAndTrailingSeparatorsNameTheSamePath)
{
    // The path ends up with two backslashes before "new" and two after it.
    ASSERT_TRUE(CreateDirectoryW(wide(u"\\new\\\\").c_str(), nullptr));
    // Looked up with the plain name, so a folder whose name had taken in a backslash would fail
    // here.
    ASSERT_TRUE(fs::is_directory(native("new")));
    HANDLE file = CreateFileW(wide(u"new\\\\\\f.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    ASSERT_TRUE(exists("new/f.txt"));

    // Slashes and backslashes are mixed, and some spellings end in separators although they name a
    // file. The search must still report the bare name "f.txt".
    for (const char16_t* spelling : {u"new\\f.txt", u"\\\\new\\\\f.txt", u"new//f.txt\\", u"/new/f.txt\\\\"}) {
        SCOPED_TRACE(Utf16ToUtf8(spelling));
        EXPECT_EQ(GetFileAttributesW(wide(spelling).c_str()), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(namesOf(search(wide(spelling))), std::vector<std::u16string>{u"f.txt"});
    }
    EXPECT_EQ(GetFileAttributesW(wide(u"\\\\new\\").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(namesOf(search(wide(u"new\\\\*.*"))), std::vector<std::u16string>{u"f.txt"});
}

struct MoveCase {
    const char* label;
    const char16_t* from;
    const char16_t* to;
    DWORD error;  // 0: the move succeeds
};

TEST_F(FilesTest, MoveNeverOverwrites)
{
    // A plain POSIX rename would replace an existing file, a link or an empty folder without a
    // word; these cases require a refusal. The two successful moves come last, and the checks
    // after the loop rely on "full" to "moved" being the final one.
    const MoveCase cases[] = {
        {"file onto file", u"a.txt", u"b.txt", ERROR_ALREADY_EXISTS},
        {"file onto folder", u"a.txt", u"empty", ERROR_ALREADY_EXISTS},
        {"folder onto empty folder", u"full", u"empty", ERROR_ALREADY_EXISTS},
        {"folder onto file", u"full", u"b.txt", ERROR_ALREADY_EXISTS},
        {"file onto link", u"a.txt", u"dangling", ERROR_ALREADY_EXISTS},
        {"into a missing folder", u"a.txt", u"nowhere\\a.txt", ERROR_PATH_NOT_FOUND},
        {"missing source", u"missing.txt", u"c.txt", ERROR_FILE_NOT_FOUND},
        {"file to a free name", u"a.txt", u"c.txt", 0},
        {"folder to a free name", u"full", u"moved", 0},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the targets of the successful moves and rebuilds the sources, so a case does not
        // depend on what the one before it moved.
        fs::remove_all(native("c.txt"));
        fs::remove_all(native("moved"));
        writeFile("a.txt", "from a");
        writeFile("b.txt", "from b");
        fs::create_directories(native("empty"));
        fs::create_directories(native("full"));
        writeFile("full/inner.txt", "inner");
        // create_symlink throws if the name is taken. exists() sees the dangling link itself, so
        // it is made only once.
        if (!exists("dangling"))
            fs::create_symlink("nothing-here", native("dangling"));

        const BOOL moved = MoveFileW(wide(c.from).c_str(), wide(c.to).c_str());

        // The result is compared with a bool, so success has to be exactly 1 and not just any
        // nonzero value.
        EXPECT_EQ(moved, c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(GetLastError(), c.error);
            EXPECT_EQ(contentOf("a.txt"), "from a");
            EXPECT_EQ(contentOf("full/inner.txt"), "inner");
        }
        EXPECT_EQ(contentOf("b.txt"), "from b");
        // Also shows that "full" was not moved inside "empty" instead of being refused.
        EXPECT_TRUE(fs::is_empty(native("empty")));
        EXPECT_TRUE(fs::is_symlink(native("dangling")));
    }
    EXPECT_EQ(contentOf("moved/inner.txt"), "inner");
    EXPECT_FALSE(exists("full"));
}

TEST_F(FilesTest, MoveToAFreeNameTakesTheContentAlong)
{
    writeFile("a.txt", "from a");

    ASSERT_TRUE(MoveFileW(wide(u"a.txt").c_str(), wide(u"c.txt").c_str()));

    EXPECT_FALSE(exists("a.txt"));
    EXPECT_EQ(contentOf("c.txt"), "from a");
}

TEST_F(FilesTest, RemoveDirectoryFailsWhileAnythingIsInside)
{
    fs::create_directory(native("folder"));
    writeFile("folder/note.txt", "x");

    // The call must neither empty the folder nor remove part of it; the note is read back below.
    EXPECT_FALSE(RemoveDirectoryW(wide(u"folder").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_EQ(contentOf("folder/note.txt"), "x");

    ASSERT_TRUE(DeleteFileW(wide(u"folder\\note.txt").c_str()));
    // Succeeds once the folder is empty, here with a trailing separator.
    EXPECT_TRUE(RemoveDirectoryW(wide(u"folder\\").c_str()));
    EXPECT_FALSE(exists("folder"));
}

TEST_F(FilesTest, DeleteRemovesALinkAndNotWhatItPointsTo)
{
    fs::create_directory(native("folder"));
    writeFile("folder/note.txt", "x");
    writeFile("file.txt", "y");
    fs::create_directory_symlink("folder", native("folder link"));
    fs::create_symlink("file.txt", native("file link"));
    // A link to a folder is reported as a normal file, as in searches, so it is removed with
    // DeleteFileW and not RemoveDirectoryW.
    EXPECT_EQ(GetFileAttributesW(wide(u"folder link").c_str()), FILE_ATTRIBUTE_NORMAL);

    EXPECT_TRUE(DeleteFileW(wide(u"folder link").c_str()));
    EXPECT_TRUE(DeleteFileW(wide(u"file link").c_str()));

    EXPECT_FALSE(exists("folder link"));
    EXPECT_FALSE(exists("file link"));
    EXPECT_EQ(contentOf("folder/note.txt"), "x");
    EXPECT_EQ(contentOf("file.txt"), "y");
}

TEST_F(FilesTest, DeleteFailsOnAFolderAndAMissingFile)
{
    fs::create_directory(native("folder"));

    // A folder is refused with a different error than a missing name, so a caller can tell the two
    // apart.
    EXPECT_FALSE(DeleteFileW(wide(u"folder").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::is_directory(native("folder")));
    EXPECT_FALSE(DeleteFileW(wide(u"missing.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace

// "\" separates names in every path the program builds, so an entry whose
// name holds one could only be reached as some other path ("..\x" one folder
// up); searches leave such entries out.
TEST_F(FilesTest, NamesWithABackslashAreNotReported)
{
    writeFile("plain.txt", "");
    // On disk the backslash is an ordinary character, so this makes one folder directly inside the
    // test folder, and the next line one file beside it. Neither climbs out of it.
    fs::create_directory(native("..\\.."));
    writeFile("..\\x.txt", "");
    const Listing listing = search(wide(u"*.*"));
    ASSERT_TRUE(listing.found);
    EXPECT_EQ(namesOf(listing), (std::vector<std::u16string>{u"plain.txt"}));
}
