// The program on root folders built to trip it: symbolic-link loops, a
// folder nested 500 levels deep, names whose bytes are not UTF-8, a note
// that cannot be read, a pipe named like a note, and folders that cannot be
// listed. It starts, shows what it can, and every entry below the root stays
// as it was unless the user deletes it; what the user deletes is that entry
// and nothing else.
//
// Permissions do not stop root, so the runs with a note that cannot be read
// or a folder that cannot be listed start the driver in a child process that
// gives up root first, on a tree handed over to the unprivileged user (who
// could then change any of it). Those runs also keep a pipe from stopping
// the test: a program that blocks on it is killed and the test fails.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/modes.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"
#include "tests/browser/browser_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace platform::testing;
using Lines = std::vector<std::string>;

namespace {

constexpr std::size_t kDeepLevels = 500;
// Longer than any start, open or tap takes, even under the sanitizers.
constexpr std::chrono::seconds kHangLimit{60};

// Names are bytes here: some of them are not UTF-8.
const std::string kNotUtf8Note = "bad \xff\xfe.txt";
// What a decoding that loses the bytes would make of that name.
const std::string kLossyTwinNote = "bad \xef\xbf\xbd\xef\xbf\xbd.txt";
const std::string kNotUtf8Folder = "dir \xfe";
const std::string kLossyTwinFolder = "dir \xef\xbf\xbd";

const std::string kPlainText = "plain note";
const std::string kNotUtf8Text = "not UTF-8";
const std::string kInFolderText = "in a folder not UTF-8";
const std::string kBottomText = "at the bottom";

// Bytes outside printable ASCII as \xNN, so a listing that differs reads
// plainly in the failure message.
std::string escaped(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        }
    }
    return out;
}

// ---- The trees ------------------------------------------------------------

enum class Kind { Folder, Note, Link, Pipe };

struct Entry {
    Kind kind;
    std::string path;  // below the root
    std::string data;  // a note's text, a link's target
    std::optional<mode_t> mode;  // permissions set once the tree is built
};

void addEntry(const fs::path& root, const Entry& entry)
{
    const fs::path path = root / entry.path;
    switch (entry.kind) {
    case Kind::Folder: fs::create_directories(path); break;
    case Kind::Note: std::ofstream(path, std::ios::binary) << entry.data; break;
    case Kind::Link: fs::create_symlink(entry.data, path); break;
    case Kind::Pipe: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << escaped(entry.path); break;
    }
}

// "d/d/.../d", `levels` folders.
std::string deepChain(std::size_t levels)
{
    std::string chain = "d";
    for (std::size_t level = 1; level < levels; ++level)
        chain += "/d";
    return chain;
}

void makeEntries(const fs::path& root, const std::vector<Entry>& entries)
{
    fs::create_directories(root);
    for (const Entry& entry : entries)
        addEntry(root, entry);
}

// Inner entries first, so that a folder closed to its owner is closed after
// what is inside it.
void applyModes(const fs::path& root, const std::vector<Entry>& entries)
{
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (entry->mode) {
            ASSERT_EQ(chmod((root / entry->path).c_str(), *entry->mode), 0) << escaped(entry->path);
        }
    }
}

void build(const fs::path& root, const std::vector<Entry>& entries)
{
    makeEntries(root, entries);
    applyModes(root, entries);
}

Entry folderEntry(std::string path, std::optional<mode_t> mode = {})
{
    return {Kind::Folder, std::move(path), {}, mode};
}

Entry noteEntry(std::string path, std::string text, std::optional<mode_t> mode = {})
{
    return {Kind::Note, std::move(path), std::move(text), mode};
}

Entry linkEntry(std::string path, std::string target)
{
    return {Kind::Link, std::move(path), std::move(target), {}};
}

Entry pipeEntry(std::string path)
{
    return {Kind::Pipe, std::move(path), {}, {}};
}

const std::vector<Entry> kLinkLoops = {
    noteEntry("ok.txt", kPlainText),
    linkEntry("self.txt", "."),  // its own folder
    linkEntry("up.txt", ".."),  // the root's parent folder
    linkEntry("a.txt", "b.txt"),  // a chain that comes back to itself
    linkEntry("b.txt", "a.txt"),
    linkEntry("x.txt", "missing.txt"),
    folderEntry("loop"),
    linkEntry("loop/up", ".."),  // the parent of its own folder: a loop when followed
    noteEntry("loop/n.txt", "in the loop"),
};

const std::vector<Entry> kNamesNotUtf8 = {
    noteEntry(kNotUtf8Note, kNotUtf8Text),
    noteEntry(kLossyTwinNote, "twin"),
    folderEntry(kNotUtf8Folder),
    noteEntry(kNotUtf8Folder + "/n.txt", kInFolderText),
    folderEntry(kLossyTwinFolder),
    noteEntry(kLossyTwinFolder + "/n.txt", "twin"),
};

std::vector<Entry> deepTree()
{
    const std::string chain = deepChain(kDeepLevels);
    return {folderEntry(chain), noteEntry(chain + "/bottom.txt", kBottomText)};
}

// Everything at once, with what only an unprivileged run can show: a note
// without read permission, and folders that cannot be listed in three ways.
std::vector<Entry> everythingHostile()
{
    std::vector<Entry> entries = kLinkLoops;
    entries.insert(entries.end(), kNamesNotUtf8.begin(), kNamesNotUtf8.end());
    const std::vector<Entry> deep = deepTree();
    entries.insert(entries.end(), deep.begin(), deep.end());
    const std::vector<Entry> closed = {
        noteEntry("locked.txt", "secret", 0000),
        folderEntry("shut", 0000),  // neither read nor searched
        noteEntry("shut/s.txt", "s"),
        folderEntry("shut/inner"),
        folderEntry("blind", 0644),  // its names can be read, its entries not reached
        noteEntry("blind/t.txt", "t"),
        folderEntry("blind/inner"),
        folderEntry("sealed", 0311),  // searched, not read
        noteEntry("sealed/u.txt", "u"),
        pipeEntry("y.txt"),  // never tapped here; the pipe runs tap it
    };
    entries.insert(entries.end(), closed.begin(), closed.end());
    return entries;
}

// ---- Listings of the disk -------------------------------------------------

// The root and every entry below it, links not followed, by path: its
// kind, permissions, inode and time of last change, a note's size and
// bytes, a link's target. A rewrite shows even when it puts back the same
// bytes.
using Listing = std::map<std::string, std::string>;

std::string contentOf(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return "unreadable";
    std::string bytes;
    char chunk[4096];
    ssize_t count = 0;
    while ((count = read(descriptor, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<std::size_t>(count));
    close(descriptor);
    return count < 0 ? "unreadable" : "\"" + escaped(bytes) + "\"";
}

std::string targetOf(const std::string& path)
{
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length < 0)
        return "unreadable";
    return "\"" + escaped(std::string_view(target, static_cast<std::size_t>(length))) + "\"";
}

std::string describe(const std::string& path, const struct stat& status)
{
    std::ostringstream line;
    if (S_ISDIR(status.st_mode))
        line << "folder";
    else if (S_ISREG(status.st_mode))
        line << "file size=" << status.st_size << " content=" << contentOf(path);
    else if (S_ISLNK(status.st_mode))
        line << "link target=" << targetOf(path);
    else if (S_ISFIFO(status.st_mode))
        line << "pipe";
    else
        line << "other";
    line << " mode=" << std::oct << (status.st_mode & 07777) << std::dec << " inode=" << status.st_ino
         << " changed=" << status.st_mtim.tv_sec << "." << status.st_mtim.tv_nsec;
    return line.str();
}

// One folder open at a time, however deep the tree.
void listInto(const std::string& path, const std::string& relative, Listing& listing)
{
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr) {
        listing[relative + "/*"] = "unlistable";
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(directory);
    for (const std::string& name : names) {
        const std::string entryPath = path + "/" + name;
        const std::string entryRelative = relative.empty() ? escaped(name) : relative + "/" + escaped(name);
        struct stat status {};
        if (lstat(entryPath.c_str(), &status) != 0) {
            listing[entryRelative] = "unreachable";
            continue;
        }
        listing[entryRelative] = describe(entryPath, status);
        if (S_ISDIR(status.st_mode))
            listInto(entryPath, entryRelative, listing);
    }
}

Listing listingOf(const fs::path& root)
{
    Listing listing;
    struct stat status {};
    if (lstat(root.c_str(), &status) != 0)
        return listing;
    listing["."] = describe(root.string(), status);
    listInto(root.string(), "", listing);
    return listing;
}

// The listing without an entry and everything below it.
Listing withoutTree(Listing listing, const std::string& path)
{
    const std::string key = escaped(path);
    listing.erase(key);
    for (auto entry = listing.lower_bound(key + "/"); entry != listing.end() && entry->first.starts_with(key + "/");)
        entry = listing.erase(entry);
    return listing;
}

// A folder's own line changes when an entry in it is deleted.
Listing withoutLine(Listing listing, const std::string& path)
{
    listing.erase(escaped(path));
    return listing;
}

// Long line lists and listings compared with their first difference or
// every changed entry named, where gtest would print the first few dozen.
::testing::AssertionResult sameLines(const Lines& actual, const Lines& expected)
{
    const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (differ.first == actual.end() && differ.second == expected.end())
        return ::testing::AssertionSuccess();
    const auto at = static_cast<std::size_t>(differ.first - actual.begin());
    auto failure = ::testing::AssertionFailure() << "line " << at + 1 << " of " << actual.size() << " (expected "
                                                 << expected.size() << ")";
    failure << "\n  printed:  " << (differ.first != actual.end() ? escaped(*differ.first) : "(nothing)");
    failure << "\n  expected: " << (differ.second != expected.end() ? escaped(*differ.second) : "(nothing)");
    return failure;
}

::testing::AssertionResult sameListing(const Listing& actual, const Listing& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "the entries below the root are not as expected:";
    for (const auto& [path, description] : expected) {
        const auto found = actual.find(path);
        if (found == actual.end())
            failure << "\n  missing:    " << path << "  " << description;
        else if (found->second != description)
            failure << "\n  changed:    " << path << "  " << description << "\n          ->  " << found->second;
    }
    for (const auto& [path, description] : actual) {
        if (expected.count(path) == 0)
            failure << "\n  unexpected: " << path << "  " << description;
    }
    return failure;
}

// Folders closed to their owner are opened again so that they can go.
void openUpAndRemove(const fs::path& folder)
{
    std::error_code ignored;
    const auto openUp = [&](const fs::path& path, auto& self) -> void {
        if (!fs::is_directory(fs::symlink_status(path, ignored)))
            return;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const fs::directory_entry& entry : fs::directory_iterator(path, ignored))
            self(entry.path(), self);
    };
    openUp(folder, openUp);
    fs::remove_all(folder, ignored);
}

// ---- The program in-process -----------------------------------------------

std::u16string labels(const std::string& bytes)
{
    return Utf8ToUtf16("ROOT/" + bytes);
}

std::string editorText()
{
    std::u16string text(ModeEditor::kEditLimit + 1, u'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(editorMode.editWindow, text.data(), static_cast<int>(text.size()))));
    return utf8(text);
}

// ---- The driver in a child process ----------------------------------------

struct DriverOutcome {
    bool ended = false;  // false when it was still running at the limit and was killed
    int status = 0;
    Lines printed;
    std::string errors;
};

std::ostream& operator<<(std::ostream& out, const DriverOutcome& outcome)
{
    return out << (outcome.ended ? "" : "still running at the limit, killed\n") << "status " << outcome.status
               << "\n" << outcome.errors;
}

// The driver gives up root: as root, no permission would stop it.
bool dropsRoot()
{
    return geteuid() == 0;
}

Lines linesOf(const std::string& text)
{
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The environment of this process with the driver's needs on top: the
// offscreen screen, the collation the expectations are written for, and
// a temporary folder of the run's own (relative: the child gets in by its
// working folder, not by the path above it).
std::vector<std::string> driverEnvironment()
{
    return environmentWith({"HOME=tmp", "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=offscreen", "TMPDIR=tmp"});
}

// A run of the driver in a folder of its own: Pagelark.ini naming the root
// folder "notes" there, and the script. The driver is started in that
// folder, as "nobody" when the tests run as root; the root folder is handed
// over to that user first.
class DriverRun {
public:
    explicit DriverRun(const std::string& layout)
    {
        fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
        std::ofstream(folder_ / "Pagelark.ini") << browserSettings(layout);
        fs::create_directory(folder_ / "tmp");
    }
    ~DriverRun() { openUpAndRemove(folder_); }
    DriverRun(const DriverRun&) = delete;
    DriverRun& operator=(const DriverRun&) = delete;

    fs::path root() const { return folder_ / "notes"; }

    // Builds the tree below the root folder, owned by the user the driver
    // runs as.
    void buildRoot(const std::vector<Entry>& entries) const
    {
        makeEntries(root(), entries);
        if (dropsRoot())
            handOver();
        applyModes(root(), entries);
    }

    DriverOutcome run(const std::string& script) const
    {
        std::ofstream(folder_ / "run.drive", std::ios::binary) << script;
        DriverOutcome outcome;
        // Opened while the path to it can be followed: the unprivileged
        // user may not reach the build folder by name.
        const int program = open(PAGELARK_BINARY_DIR "/pagelark-drive", O_RDONLY | O_CLOEXEC);
        if (program < 0) {
            outcome.errors = "the driver could not be started: " + std::string(std::strerror(errno));
            return outcome;
        }
        const ChildOutcome ran =
            runInChild(programBody({"pagelark-drive", "run.drive"}, driverEnvironment(), program),
                       ChildOptions().capturingOutput().entering(folder_).asUnprivilegedUser(dropsRoot()),
                       kHangLimit);
        close(program);
        outcome.ended = ran.ended;
        outcome.status = ran.status;
        outcome.printed = linesOf(ran.out);
        outcome.errors = ran.errors;
        return outcome;
    }

private:
    void handOver() const
    {
        std::error_code error;
        const auto give = [](const fs::path& path) {
            ASSERT_EQ(lchown(path.c_str(), kUnprivilegedUser, kUnprivilegedGroup), 0) << escaped(path.string());
        };
        give(folder_ / "tmp");
        give(root());
        for (auto it = fs::recursive_directory_iterator(root(), error); it != fs::recursive_directory_iterator();
             it.increment(error))
            give(it->path());
        ASSERT_FALSE(error) << error.message();
    }

    const TempFolder temporary_{"pagelark-hostile"};
    const fs::path folder_ = temporary_.path();
};

// A script and the lines it must print, built side by side.
class Script {
public:
    // A step that prints nothing.
    Script& step(const std::string& line)
    {
        text_ += line + "\n";
        return *this;
    }
    Script& print(const std::string& what, const Lines& lines)
    {
        step("print " + what);
        expected_.insert(expected_.end(), lines.begin(), lines.end());
        return *this;
    }
    const std::string& text() const { return text_; }
    const Lines& expected() const { return expected_; }

private:
    std::string text_;
    Lines expected_;
};

std::string quoted(const std::string& bytes)
{
    return "\"" + bytes + "\"";
}

// `print viewer` as compared here: the scroll position and range follow the
// viewer's own layout passes, so only what it draws counts.
Lines withoutScrollState(Lines printed)
{
    for (std::string& line : printed) {
        if (line.starts_with("viewer pos="))
            line = "viewer";
    }
    return printed;
}

Lines emptyPreview()
{
    return {"viewer"};
}

Lines previewOf(const std::string& text)
{
    return {"viewer", "draw x=0 y=0 font=normal format=wordbreak " + quoted(text)};
}

// The notes of the root folder in the control's order, the collation's.
const Lines kRootNotes = {"a.txt",  "b.txt",    kNotUtf8Note, kLossyTwinNote, "locked.txt",
                          "ok.txt", "self.txt", "up.txt",     "x.txt",        "y.txt"};

// The tree of everythingHostile() as `print tree` shows it: below each
// folder its folders in the collation order, then its notes (in layouts
// that show them); every level of the deep chain.
Lines hostileTreeLines(bool withNotes)
{
    Lines lines = {"folder \"ROOT\" selected"};
    const auto add = [&](std::size_t depth, const std::string& kind, const std::string& name) {
        if (withNotes || kind == "folder")
            lines.push_back(std::string(2 * depth, ' ') + kind + " " + quoted(name));
    };
    add(1, "folder", "blind");
    add(2, "folder", "inner");
    add(2, "note", "t.txt");
    for (std::size_t level = 1; level <= kDeepLevels; ++level)
        add(level, "folder", "d");
    add(kDeepLevels + 1, "note", "bottom.txt");
    for (const std::string& name : {kNotUtf8Folder, kLossyTwinFolder}) {
        add(1, "folder", name);
        add(2, "note", "n.txt");
    }
    add(1, "folder", "loop");
    add(2, "note", "n.txt");
    add(1, "folder", "sealed");
    add(1, "folder", "shut");
    for (const std::string& name : kRootNotes)
        add(1, "note", name);
    return lines;
}

// Notes that cannot be read: one without read permission, links that loop,
// dangle or lead to a folder, and (in the folder blind) one that is named
// but cannot be reached.
const Lines kUnreadableRootNotes = {"locked.txt", "a.txt", "b.txt", "self.txt", "up.txt", "x.txt"};
const std::string kUnreachableNote = "t.txt";
const std::size_t kUnreadableNotes = kUnreadableRootNotes.size() + 1;
const Lines kUnlistableFolders = {"shut", "sealed", "blind/inner"};

std::string messageOpeningFailed()
{
    return "message \"Error\" \"Can not open file\" answer=IDOK";
}

// Taps in the tree on everything hostile: each unreadable note previews
// empty after a readable one and, activated, tells it cannot be opened and
// stays in the browser; the note whose name is not UTF-8 previews and opens
// as itself.
Script treeTaps()
{
    Script script;
    script.print("tree", hostileTreeLines(true));
    script.step("select tree \"ROOT/ok.txt\"").print("viewer", previewOf(kPlainText));
    Lines unreadable = kUnreadableRootNotes;
    unreadable.push_back("blind/" + kUnreachableNote);
    for (const std::string& path : unreadable) {
        script.step("select tree \"ROOT/" + path + "\"").print("viewer", emptyPreview());
        script.step("activate tree \"ROOT/" + path + "\"").print("mode", {"mode browser"});
    }
    for (const std::string& name : kUnlistableFolders)
        script.step("select tree \"ROOT/" + name + "\"");
    script.step("select tree \"ROOT/" + kNotUtf8Folder + "/n.txt\"").print("viewer", previewOf(kInFolderText));
    script.step("select tree \"ROOT/loop/n.txt\"").print("viewer", previewOf("in the loop"));
    script.step("select tree \"ROOT/" + kNotUtf8Note + "\"").print("viewer", previewOf(kNotUtf8Text));
    script.step("activate tree \"ROOT/" + kNotUtf8Note + "\"").print("mode", {"mode editor"});
    script.print("edit", {"edit " + quoted(kNotUtf8Text)});
    script.step("command " + std::to_string(IDM_EDITOR_CLOSE)).print("mode", {"mode browser"});
    script.print("messages", Lines(kUnreadableNotes, messageOpeningFailed()));
    return script;
}

// `print list` of items none of which is selected.
Lines listLines(const Lines& names)
{
    Lines lines;
    for (const std::string& name : names)
        lines.push_back("item " + quoted(name));
    return lines;
}

// The same in the list, folder by folder: a folder that cannot be listed
// lists nothing.
Script listTaps()
{
    Script script;
    script.print("tree", hostileTreeLines(false));
    script.print("list", listLines(kRootNotes));
    script.step("select list \"ok.txt\"").print("viewer", previewOf(kPlainText));
    const auto unreadable = [&](const std::string& name) {
        script.step("select list \"" + name + "\"").print("viewer", emptyPreview());
        script.step("activate list \"" + name + "\"").print("mode", {"mode browser"});
    };
    for (const std::string& name : kUnreadableRootNotes)
        unreadable(name);
    script.step("select tree \"ROOT/blind\"").print("list", listLines({kUnreachableNote}));
    unreadable(kUnreachableNote);
    for (const std::string& path : kUnlistableFolders)
        script.step("select tree \"ROOT/" + path + "\"").print("list", {});
    script.step("select tree \"ROOT/d\"").print("list", {});
    script.step("select tree \"ROOT/" + kNotUtf8Folder + "\"").print("list", listLines({"n.txt"}));
    script.step("select list \"n.txt\"").print("viewer", previewOf(kInFolderText));
    script.step("select tree \"ROOT\"").print("list", listLines(kRootNotes));
    script.step("select list \"" + kNotUtf8Note + "\"").print("viewer", previewOf(kNotUtf8Text));
    script.step("activate list \"" + kNotUtf8Note + "\"").print("mode", {"mode editor"});
    script.print("edit", {"edit " + quoted(kNotUtf8Text)});
    script.step("command " + std::to_string(IDM_EDITOR_CLOSE)).print("mode", {"mode browser"});
    script.print("messages", Lines(kUnreadableNotes, messageOpeningFailed()));
    return script;
}

struct LayoutCase {
    std::string layout;
    Script (*taps)();
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& c)
{
    return out << c.layout;
}

class HostileTreeRun : public ::testing::TestWithParam<LayoutCase> {};

}  // namespace

// ---- Everything at once, unprivileged -------------------------------------

TEST_P(HostileTreeRun, ShowsWhatItCanAndLeavesEveryEntryAsItWas)
{
    DriverRun run(GetParam().layout);
    run.buildRoot(everythingHostile());
    const Listing before = listingOf(run.root());
    const Script script = GetParam().taps();

    const DriverOutcome outcome = run.run(script.text());

    ASSERT_TRUE(outcome.ended) << outcome;
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome;
    EXPECT_TRUE(sameLines(withoutScrollState(outcome.printed), script.expected()));
    EXPECT_TRUE(sameListing(listingOf(run.root()), before));
}

INSTANTIATE_TEST_SUITE_P(Layout, HostileTreeRun,
                         ::testing::Values(LayoutCase{"TreeOnly", treeTaps}, LayoutCase{"all", listTaps}),
                         [](const auto& info) { return info.param.layout; });

// ---- A pipe named like a note ---------------------------------------------

class PipeNamedLikeANote : public ::testing::TestWithParam<std::string> {};

// Reading it would wait for a writer that never comes.
TEST_P(PipeNamedLikeANote, PreviewsEmptyDoesNotOpenAndNeverBlocks)
{
    const bool inTree = GetParam() == "TreeOnly";
    const std::string control = inTree ? "tree \"ROOT/" : "list \"";
    DriverRun run(GetParam());
    run.buildRoot({noteEntry("ok.txt", kPlainText), pipeEntry("y.txt")});
    const Listing before = listingOf(run.root());
    Script script;
    script.step("select " + control + "ok.txt\"").print("viewer", previewOf(kPlainText));
    script.step("select " + control + "y.txt\"").print("viewer", emptyPreview());
    script.step("activate " + control + "y.txt\"").print("mode", {"mode browser"});
    script.print("messages", {messageOpeningFailed()});

    const DriverOutcome outcome = run.run(script.text());

    ASSERT_TRUE(outcome.ended) << outcome;
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome;
    EXPECT_TRUE(sameLines(withoutScrollState(outcome.printed), script.expected()));
    EXPECT_TRUE(sameListing(listingOf(run.root()), before));
}

INSTANTIATE_TEST_SUITE_P(Layout, PipeNamedLikeANote, ::testing::Values("TreeOnly", "all"),
                         [](const auto& info) { return info.param; });

// ---- Link loops, in-process -----------------------------------------------

// Deleting removes links, never what they point at: a folder holding a link
// to its parent goes with the link alone, and so does a link to the root's
// parent folder.
TEST(HostileLinks, DeletingRemovesTheLinksNotWhatTheyLeadTo)
{
    ProgramRun program(browserSettings("TreeOnly"));
    const fs::path root = program.folder() / "notes";
    build(root, kLinkLoops);
    const Listing before = listingOf(root);
    const Listing parentBefore = listingOf(program.folder());
    Lines treeBefore;
    program.run({
        [&] {
            treeBefore = treeLines();
            tapTreeItem(u"ROOT/loop");
        },
        [] { deleteAnswering(IDOK); },
        [] { tapTreeItem(u"ROOT/up.txt"); },
        [] { deleteAnswering(IDOK); },
    });
    EXPECT_EQ(treeBefore, (Lines{"folder \"ROOT\" selected", "  folder \"loop\"", "    note \"n.txt\"",
                                 "  note \"a.txt\"", "  note \"b.txt\"", "  note \"ok.txt\"", "  note \"self.txt\"",
                                 "  note \"up.txt\"", "  note \"x.txt\""}));
    const Listing expected = withoutTree(withoutTree(before, "loop"), "up.txt");
    EXPECT_TRUE(sameListing(withoutLine(listingOf(root), "."), withoutLine(expected, ".")));
    EXPECT_TRUE(sameListing(withoutTree(listingOf(program.folder()), "notes"), withoutTree(parentBefore, "notes")));
    EXPECT_EQ(messageTexts(), (Lines{"확인|정말 삭제하시겠습니까?\nloop", "확인|정말 삭제하시겠습니까?\nup.txt"}));
}

// Deleting "ROOT" empties and removes the root folder: its links to itself
// and to its parent go as links, and what they lead to stays.
TEST(HostileLinks, DeletingRootStopsAtTheLinks)
{
    ProgramRun program(browserSettings("all"));
    build(program.folder() / "notes", kLinkLoops);
    build(program.folder() / "beside", {noteEntry("keep.txt", "kept")});
    const Listing parentBefore = listingOf(program.folder());
    program.run({[] {
        browserMode.tree.focus();
        deleteAnswering(IDOK);
    }});
    EXPECT_FALSE(fs::exists(fs::symlink_status(program.folder() / "notes")));
    const Listing expected = withoutTree(parentBefore, "notes");
    EXPECT_TRUE(sameListing(withoutLine(listingOf(program.folder()), "."), withoutLine(expected, ".")));
    EXPECT_EQ(messageTexts(), (Lines{"확인|정말 삭제하시겠습니까?\nROOT"}));
}

// ---- Names that are not UTF-8, in-process ---------------------------------

struct NameCase {
    std::string layout;
    std::string folder;  // where the note is; empty for the root folder
};

std::ostream& operator<<(std::ostream& out, const NameCase& c)
{
    return out << c.layout << " " << escaped(c.folder);
}

class NoteNamedNotUtf8 : public ::testing::TestWithParam<NameCase> {};

// Beside each note and folder with such a name stands one named as a lossy
// decoding would name it: previewing, opening and deleting act on the note
// the user chose, and on nothing else.
TEST_P(NoteNamedNotUtf8, PreviewsOpensAndDeletesThatSameNote)
{
    const bool inTree = GetParam().layout == "TreeOnly";
    const std::string& folderName = GetParam().folder;
    const std::string notePath = folderName.empty() ? kNotUtf8Note : folderName + "/n.txt";
    const std::string noteName = folderName.empty() ? kNotUtf8Note : "n.txt";
    const std::string text = folderName.empty() ? kNotUtf8Text : kInFolderText;
    ProgramRun program(browserSettings(GetParam().layout));
    const fs::path root = program.folder() / "notes";
    build(root, kNamesNotUtf8);
    const Listing before = listingOf(root);
    const std::u16string labelsInTree = labels(notePath);
    const std::u16string nameInList = Utf8ToUtf16(noteName);
    std::string preview;
    std::string opened;
    program.run({
        [&] {
            if (!inTree && !folderName.empty())
                tapTreeItem(labels(folderName));
        },
        [&] { inTree ? tapTreeItem(labelsInTree) : tapListItem(nameInList); },
        [&] {
            preview = previewText();
            inTree ? doubleTapTreeItem(labelsInTree) : doubleTapListItem(nameInList);
        },
        [&] {
            opened = currentMode == &editorMode ? editorText() : "(not opened)";
            chooseCommand(IDM_EDITOR_CLOSE);
        },
        [&] {
            if (inTree)
                browserMode.tree.focus();
            else
                browserMode.list.focus();
            deleteAnswering(IDOK);
        },
    });
    EXPECT_EQ(preview, text);
    EXPECT_EQ(opened, text);
    const std::string parent = folderName.empty() ? "." : folderName;
    EXPECT_TRUE(sameListing(withoutLine(listingOf(root), parent), withoutLine(withoutTree(before, notePath), parent)));
}

INSTANTIATE_TEST_SUITE_P(Place, NoteNamedNotUtf8,
                         ::testing::Values(NameCase{"TreeOnly", ""}, NameCase{"TreeOnly", kNotUtf8Folder},
                                           NameCase{"all", ""}, NameCase{"all", kNotUtf8Folder}),
                         [](const auto& info) {
                             return std::string(info.param.layout == "TreeOnly" ? "Tree" : "List") +
                                    (info.param.folder.empty() ? "InTheRoot" : "InAFolderNotUtf8");
                         });

TEST(FolderNamedNotUtf8, DeletingItRemovesThatFolderAndItsNotes)
{
    ProgramRun program(browserSettings("all"));
    const fs::path root = program.folder() / "notes";
    build(root, kNamesNotUtf8);
    const Listing before = listingOf(root);
    Lines listed;
    program.run({
        [] { tapTreeItem(labels(kNotUtf8Folder)); },
        [&] {
            listed = listNames();
            deleteAnswering(IDOK);
        },
    });
    EXPECT_EQ(listed, (Lines{"n.txt"}));
    EXPECT_TRUE(sameListing(withoutLine(listingOf(root), "."), withoutLine(withoutTree(before, kNotUtf8Folder), ".")));
}

// ---- 500 levels, in-process -----------------------------------------------

// The tree of deepTree() with the note at the bottom selected.
Lines deepTreeLines()
{
    Lines lines = {"folder \"ROOT\""};
    for (std::size_t level = 1; level <= kDeepLevels; ++level)
        lines.push_back(std::string(2 * level, ' ') + "folder \"d\"");
    lines.push_back(std::string(2 * (kDeepLevels + 1), ' ') + "note \"bottom.txt\" selected");
    return lines;
}

// The keyboard reaches the bottom: End goes to the last item.
TEST(DeepTree, ShowsEveryLevelAndOpensTheNoteAtTheBottom)
{
    ProgramRun program(browserSettings("TreeOnly"));
    const fs::path root = program.folder() / "notes";
    build(root, deepTree());
    const Listing before = listingOf(root);
    Lines tree;
    std::string preview;
    std::string opened;
    program.run({
        [] {
            browserMode.tree.focus();
            pressKey(VK_END);
        },
        [&] {
            tree = treeLines();
            preview = previewText();
            pressKey(VK_RETURN);
        },
        [&] { opened = currentMode == &editorMode ? editorText() : "(not opened)"; },
    });
    EXPECT_TRUE(sameLines(tree, deepTreeLines()));
    EXPECT_EQ(preview, kBottomText);
    EXPECT_EQ(opened, kBottomText);
    EXPECT_TRUE(sameListing(listingOf(root), before));
}

// An item far to the right is scrolled into view under the stylus.
TEST(DeepTree, TheStylusReachesTheNoteAtTheBottom)
{
    ProgramRun program(browserSettings("TreeOnly"));
    build(program.folder() / "notes", deepTree());
    std::string preview;
    program.run({
        [] { tapTreeItem(labels(deepChain(kDeepLevels) + "/bottom.txt")); },
        [&] { preview = previewText(); },
    });
    EXPECT_EQ(preview, kBottomText);
}

TEST(DeepTree, DeletingTheTopFolderRemovesEveryLevel)
{
    ProgramRun program(browserSettings("all"));
    const fs::path root = program.folder() / "notes";
    build(root, deepTree());
    build(root, {noteEntry("other.txt", kPlainText)});
    const Listing before = listingOf(root);
    Lines tree;
    program.run({
        [] { tapTreeItem(u"ROOT/d"); },
        [] { deleteAnswering(IDOK); },
        [&] { tree = treeLines(); },
    });
    EXPECT_EQ(tree, (Lines{"folder \"ROOT\" selected"}));
    EXPECT_TRUE(sameListing(withoutLine(listingOf(root), "."), withoutLine(withoutTree(before, "d"), ".")));
}
