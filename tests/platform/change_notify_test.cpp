// Change notifications on real folders: what another program does on disk,
// and what the window registered for the folder hears of it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "tests/support/control_parent.h"

namespace {

namespace fs = std::filesystem;

struct Heard {
    Heard(LONG eventId, std::u16string path, std::u16string newPath = {}, bool isFolder = false)
        : event(eventId), item1(std::move(path)), item2(std::move(newPath)), folder(isFolder)
    {
    }

    LONG event;
    std::u16string item1;
    std::u16string item2;
    bool folder;

    bool operator==(const Heard&) const = default;
};

void PrintTo(const Heard& report, std::ostream* out)
{
    *out << "{event " << report.event << " \"" << Utf16ToUtf8(report.item1) << "\" \"" << Utf16ToUtf8(report.item2)
         << "\"" << (report.folder ? " folder" : "") << "}";
}

std::vector<Heard>& heard()
{
    static std::vector<Heard> reports;
    return reports;
}

std::u16string rootText;

std::u16string belowRoot(LPCWSTR path)
{
    if (path == nullptr)
        return {};
    const std::u16string text = path;
    const std::u16string prefix = rootText + u"\\";
    return text.starts_with(prefix) ? text.substr(prefix.size()) : text == rootText ? u"" : u"?" + text;
}

LRESULT recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_FILECHANGEINFO)
        return DefWindowProcW(window, message, wParam, lParam);
    const auto* notify = reinterpret_cast<const FILECHANGENOTIFY*>(lParam);
    heard().push_back({notify->fci.wEventId, belowRoot(notify->fci.dwItem1), belowRoot(notify->fci.dwItem2),
                       (notify->fci.dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    return 0;
}

class ChangeNotifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string folder = (fs::temp_directory_path() / "pagelark-changes-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        root_ = folder;
        rootText = Utf8ToUtf16(root_);
        heard().clear();
        window_ = createControlParent(u"ChangeNotifyTest", recordingProc);
    }

    void TearDown() override
    {
        SHChangeNotifyDeregister(window_);
        DestroyWindow(window_);
        platform::testing::limitChangeWatches(-1);
        platform::testing::holdWatchWalks(-1);
        fs::remove_all(root_);
    }

    BOOL watch(DWORD mask = SHCNE_ALLEVENTS, bool recursive = true, bool belowInBackground = false)
    {
        SHCHANGENOTIFYENTRY entry;
        entry.dwEventMask = mask;
        entry.pszWatchDir = rootText.c_str();
        entry.fRecursive = recursive ? TRUE : FALSE;
        entry.fWatchBelowInBackground = belowInBackground ? TRUE : FALSE;
        return SHChangeNotifyRegister(window_, &entry);
    }

    BOOL watchBelowInBackground() { return watch(SHCNE_ALLEVENTS, true, true); }

    // A registration whose walk waits once it has watched `folders` itself.
    void watchWithWalkHeldAt(int folders)
    {
        platform::testing::holdWatchWalks(folders);
        ASSERT_TRUE(watchBelowInBackground());
        ASSERT_TRUE(platform::testing::watchWalkHeld(window_)) << "the walk ended before the hold";
    }

    // The folders watched, below the root ("" for the root itself).
    std::vector<std::u16string> watched() const
    {
        std::vector<std::u16string> folders;
        for (const std::u16string& folder : platform::testing::watchedFolders(window_))
            folders.push_back(belowRoot(folder.c_str()));
        std::sort(folders.begin(), folders.end());
        return folders;
    }

    // Every folder on disk from the root down, links not followed.
    std::vector<std::u16string> foldersOnDisk() const
    {
        std::vector<std::u16string> folders;
        for (const std::string& folder : nativeFoldersOnDisk()) {
            std::u16string relative = Utf8ToUtf16(folder);
            std::replace(relative.begin(), relative.end(), u'/', u'\\');
            folders.push_back(relative);
        }
        std::sort(folders.begin(), folders.end());
        return folders;
    }

    // The same, as native paths below the root.
    std::vector<std::string> nativeFoldersOnDisk() const
    {
        std::vector<std::string> folders{""};
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
            if (entry.is_directory() && !entry.is_symlink())
                folders.push_back(fs::relative(entry.path(), root_).string());
        }
        return folders;
    }

    std::vector<Heard> reportsOf(const std::function<void()>& change)
    {
        heard().clear();
        change();
        platform::testing::deliverChanges();
        platform::testing::runUntilIdle();
        return heard();
    }

    // What the program's window being activated reports.
    std::vector<Heard> reportsOfActivation()
    {
        QWidget* screen = QApplication::topLevelWidgets().value(0);
        EXPECT_NE(screen, nullptr);
        return reportsOf([&] {
            QEvent activation(QEvent::WindowActivate);
            if (screen != nullptr)
                QApplication::sendEvent(screen, &activation);
        });
    }

    std::string at(const std::string& relative) const { return root_ + "/" + relative; }

    void write(const std::string& relative, const std::string& content = "text\n") const
    {
        std::ofstream(at(relative), std::ios::binary) << content;
    }

    // What an editor or a sync engine does: the new text goes to a
    // temporary file that then takes the note's name.
    void saveThroughTemporary(const std::string& relative, const std::string& content) const
    {
        const std::string temporary = "." + relative + ".tmp";
        write(temporary, content);
        fs::rename(at(temporary), at(relative));
    }

    std::string root_;
    HWND window_ = nullptr;
};

struct ChangeCase {
    const char* name;
    std::function<void(const std::string&)> before;  // the folder as it stands when watching starts
    std::function<void(const std::string&)> change;  // what another program does
    std::vector<Heard> expected;
};

void writeAt(const std::string& path, const std::string& content = "text\n")
{
    std::ofstream(path, std::ios::binary) << content;
}

void nothing(const std::string&) {}

// The watches the kernel holds for the process's inotify instances.
std::size_t kernelWatches()
{
    std::size_t watches = 0;
    for (const fs::directory_entry& descriptor : fs::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream info(descriptor.path());
        for (std::string line; std::getline(info, line);)
            watches += line.starts_with("inotify wd:") ? 1 : 0;
    }
    return watches;
}

TEST_F(ChangeNotifyTest, EachChangeOfAnotherProgramIsOneReportOfHowItEnded)
{
    const std::vector<ChangeCase> cases = {
        {"new note", nothing, [](const std::string& r) { writeAt(r + "/n.txt"); }, {{SHCNE_CREATE, u"n.txt"}}},
        {"note written in place", [](const std::string& r) { writeAt(r + "/n.txt"); },
         [](const std::string& r) { writeAt(r + "/n.txt", "other text\n"); }, {{SHCNE_UPDATEITEM, u"n.txt"}}},
        {"note saved through a temporary file", [](const std::string& r) { writeAt(r + "/n.txt"); },
         [](const std::string& r) {
             writeAt(r + "/.syncthing.n.txt.tmp", "new\n");
             fs::rename(r + "/.syncthing.n.txt.tmp", r + "/n.txt");
         },
         {{SHCNE_CREATE, u"n.txt"}}},
        {"note deleted", [](const std::string& r) { writeAt(r + "/n.txt"); },
         [](const std::string& r) { fs::remove(r + "/n.txt"); }, {{SHCNE_DELETE, u"n.txt"}}},
        {"note renamed", [](const std::string& r) { writeAt(r + "/a.txt"); },
         [](const std::string& r) { fs::rename(r + "/a.txt", r + "/b.txt"); }, {{SHCNE_RENAMEITEM, u"a.txt", u"b.txt"}}},
        {"temporary file that came and went", nothing,
         [](const std::string& r) {
             writeAt(r + "/~n.txt");
             fs::remove(r + "/~n.txt");
         },
         {}},
        {"folder made with folders and notes inside", nothing,
         [](const std::string& r) {
             fs::create_directories(r + "/d/e");
             writeAt(r + "/d/e/x.txt");
         },
         {{SHCNE_MKDIR, u"d", u"", true}}},
        {"folder removed with its notes", [](const std::string& r) {
             fs::create_directories(r + "/d");
             writeAt(r + "/d/x.txt");
         },
         [](const std::string& r) { fs::remove_all(r + "/d"); },
         {{SHCNE_RMDIR, u"d", u"", true}, {SHCNE_DELETE, u"d\\x.txt"}}},
        {"folder renamed", [](const std::string& r) { fs::create_directories(r + "/a/sub"); },
         [](const std::string& r) { fs::rename(r + "/a", r + "/b"); }, {{SHCNE_RENAMEFOLDER, u"a", u"b", true}}},
        {"folder moved in from outside", nothing,
         [](const std::string& r) {
             fs::create_directories(r + "-outside/f");
             fs::rename(r + "-outside/f", r + "/f");
             fs::remove_all(r + "-outside");
         },
         {{SHCNE_MKDIR, u"f", u"", true}}},
        {"note moved out", [](const std::string& r) { writeAt(r + "/n.txt"); },
         [](const std::string& r) {
             fs::rename(r + "/n.txt", r + "-gone.txt");
             fs::remove(r + "-gone.txt");
         },
         {{SHCNE_DELETE, u"n.txt"}}},
        {"note replaced by a folder of its name", [](const std::string& r) { writeAt(r + "/n.txt"); },
         [](const std::string& r) {
             fs::remove(r + "/n.txt");
             fs::create_directory(r + "/n.txt");
         },
         {{SHCNE_DELETE, u"n.txt"}, {SHCNE_MKDIR, u"n.txt", u"", true}}},
        {"link to the folder above", [](const std::string& r) { fs::create_directory(r + "/d"); },
         [](const std::string& r) { fs::create_directory_symlink(r, r + "/d/loop"); }, {{SHCNE_CREATE, u"d\\loop"}}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SHChangeNotifyDeregister(window_);
        for (const fs::directory_entry& entry : fs::directory_iterator(root_))
            fs::remove_all(entry.path());
        c.before(root_);
        ASSERT_TRUE(watch());
        EXPECT_EQ(reportsOf([&] { c.change(root_); }), c.expected);
    }
}

TEST_F(ChangeNotifyTest, FoldersThatAppearAreWatchedAndFoldersThatGoAreNot)
{
    ASSERT_TRUE(watch());
    reportsOf([&] { fs::create_directories(at("d/e/f")); });
    EXPECT_EQ(reportsOf([&] { write("d/e/f/x.txt"); }), (std::vector<Heard>{{SHCNE_CREATE, u"d\\e\\f\\x.txt"}}));
    reportsOf([&] { fs::rename(at("d"), at("r")); });
    EXPECT_EQ(reportsOf([&] { write("r/e/f/y.txt"); }), (std::vector<Heard>{{SHCNE_CREATE, u"r\\e\\f\\y.txt"}}));
    reportsOf([&] { fs::rename(at("r"), root_ + "-away"); });
    EXPECT_EQ(reportsOf([&] { writeAt(root_ + "-away/e/z.txt"); }), std::vector<Heard>{});
    fs::remove_all(root_ + "-away");
}

// The loop in the folder is a link: it is reported as an entry and never
// walked, so a note beside it is reported once, under its own path.
TEST_F(ChangeNotifyTest, LinksAreNeverFollowed)
{
    fs::create_directory(at("d"));
    fs::create_directory_symlink(root_, at("d/loop"));
    fs::create_directory_symlink(at("d"), at("link-to-d"));
    ASSERT_TRUE(watch());
    EXPECT_EQ(reportsOf([&] { write("d/x.txt"); }), (std::vector<Heard>{{SHCNE_CREATE, u"d\\x.txt"}}));
    EXPECT_EQ(reportsOf([&] { write("y.txt"); }), (std::vector<Heard>{{SHCNE_CREATE, u"y.txt"}}));
}

TEST_F(ChangeNotifyTest, AFolderCrowdedWithChangesIsOneReport)
{
    fs::create_directory(at("many"));
    ASSERT_TRUE(watch());
    const std::vector<Heard> reports = reportsOf([&] {
        for (int i = 0; i < 500; ++i)
            write("many/" + std::to_string(i) + ".txt");
        write("one.txt");
    });
    EXPECT_EQ(reports, (std::vector<Heard>{{SHCNE_UPDATEDIR, u"many", u"", true}, {SHCNE_CREATE, u"one.txt"}}));
}

// More events than the kernel keeps: every folder is reported as changed,
// also those that a walk on its thread had not reached, which is then
// over.
TEST_F(ChangeNotifyTest, AnOverflowingQueueReportsEveryFolder)
{
    std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
    int queued = 16384;
    limit >> queued;
    if (queued > 200000)
        GTEST_SKIP() << "the kernel keeps too many events to overflow here";
    for (const bool inBackground : {false, true}) {
        SCOPED_TRACE(inBackground ? "walked on its thread, held below a" : "walked at the registration");
        SHChangeNotifyDeregister(window_);
        fs::remove_all(at("a"));
        fs::create_directories(at("a/b"));
        if (inBackground)
            watchWithWalkHeldAt(1);
        else
            ASSERT_TRUE(watch());
        const std::vector<Heard> reports = reportsOf([&] {
            for (int i = 0; i < queued / 2 + 100; ++i)
                close(open(at("a/" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644));
        });
        EXPECT_EQ(reports, (std::vector<Heard>{{SHCNE_UPDATEDIR, u"", u"", true},
                                               {SHCNE_UPDATEDIR, u"a", u"", true},
                                               {SHCNE_UPDATEDIR, u"a\\b", u"", true}}));
        EXPECT_FALSE(platform::testing::watchWalkHeld(window_)) << "the walk goes on after the overflow";
        EXPECT_EQ(watched(), foldersOnDisk());
        EXPECT_EQ(kernelWatches(), watched().size());
    }
}

TEST_F(ChangeNotifyTest, OnlyTheEventsAskedForAreReported)
{
    write("old.txt");
    ASSERT_TRUE(watch(SHCNE_CREATE | SHCNE_MKDIR));
    EXPECT_EQ(reportsOf([&] {
                  fs::remove(at("old.txt"));
                  write("new.txt");
              }),
              (std::vector<Heard>{{SHCNE_CREATE, u"new.txt"}}));
}

TEST_F(ChangeNotifyTest, WithoutRecursionOnlyTheFolderItselfIsWatched)
{
    fs::create_directory(at("d"));
    ASSERT_TRUE(watch(SHCNE_ALLEVENTS, false));
    EXPECT_EQ(reportsOf([&] {
                  write("d/x.txt");
                  write("y.txt");
              }),
              (std::vector<Heard>{{SHCNE_CREATE, u"y.txt"}}));
}

TEST_F(ChangeNotifyTest, AMissingFolderCannotBeWatched)
{
    rootText += u"\\missing";
    EXPECT_FALSE(watch());
    EXPECT_FALSE(SHChangeNotifyDeregister(window_));
}

// Without deliverChanges: the burst ends by itself once the folder is quiet,
// and a save through a temporary file is one report.
TEST_F(ChangeNotifyTest, ABurstIsReportedWhenTheFolderIsQuiet)
{
    write("n.txt");
    ASSERT_TRUE(watch());
    saveThroughTemporary("n.txt", "new text\n");
    QElapsedTimer waited;
    waited.start();
    while (heard().empty() && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50), platform::testing::runUntilIdle();
    const qint64 settle = waited.elapsed() + 400;
    while (waited.elapsed() < settle)
        QApplication::processEvents(QEventLoop::AllEvents, 50), platform::testing::runUntilIdle();
    EXPECT_EQ(heard(), (std::vector<Heard>{{SHCNE_CREATE, u"n.txt"}}));
}

TEST_F(ChangeNotifyTest, AtTheWatchLimitTheFolderIsReportedOnActivationAndTheUserIsToldOnce)
{
    fs::create_directories(at("a"));
    fs::create_directories(at("b"));
    platform::testing::limitChangeWatches(2);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(watch());
    ASSERT_EQ(watched().size(), 2u);
    const std::vector<Heard> inWatched = reportsOf([&] {
        write("a/x.txt");
        write("b/x.txt");
    });
    SHChangeNotifyDeregister(window_);
    ASSERT_TRUE(watch());
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(inWatched.size(), 1u) << "one of a and b is beyond the limit";
    EXPECT_NE(told.find("max_user_watches"), std::string::npos) << told;
    EXPECT_EQ(told.find("max_user_watches"), told.rfind("max_user_watches")) << "told once: " << told;

    EXPECT_EQ(reportsOfActivation(), (std::vector<Heard>{{SHCNE_UPDATEDIR, u"", u"", true}}));
}

// By default, enough folders that the walk below the root takes a while.
void makeManyFolders(const std::string& root, int count = 2000)
{
    for (int i = 0; i < count; ++i)
        fs::create_directories(root + "/many/" + std::to_string(i));
}

// The threads of the process.
std::size_t threadsOfProcess()
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// Lists a folder as the program does: through a folder search.
bool listFolder(const std::u16string& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + u"\\*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

// A walk on the watch's own thread: the root is watched at the
// registration, the folders below it as the walk goes on.
TEST_F(ChangeNotifyTest, BelowTheRootFoldersAreWatchedOnTheWatchsOwnThread)
{
    fs::create_directories(at("a/b/c"));
    fs::create_directories(at("d"));
    fs::create_directory_symlink(at("a"), at("link-to-a"));
    makeManyFolders(root_);
    watchWithWalkHeldAt(0);
    EXPECT_EQ(watched(), std::vector<std::u16string>{u""});
    EXPECT_EQ(reportsOf([&] { write("r.txt"); }), (std::vector<Heard>{{SHCNE_CREATE, u"r.txt"}}));
    platform::testing::holdWatchWalks(-1);
    EXPECT_EQ(watched(), foldersOnDisk());
    EXPECT_EQ(kernelWatches(), watched().size());
    EXPECT_EQ(reportsOf([&] { write("a/b/c/x.txt"); }), (std::vector<Heard>{{SHCNE_CREATE, u"a\\b\\c\\x.txt"}}));
}

struct WalkCase {
    const char* name;
    std::function<void(const std::string&)> change;  // made while the walk goes on
    // What is reported of it; below the root, that depends on whether the
    // walk had reached the folder.
    std::optional<std::vector<Heard>> expected;
};

// Changes made while the walk waits, before it has reached the folders or
// part way: what the root's watch sees is reported, and once the walk is
// done every folder on disk is watched once, none that is gone, and a note
// made in any of them is reported.
TEST_F(ChangeNotifyTest, FoldersChangedBeforeTheWalkReachesThemEndWatchedAsTheDiskIs)
{
    const std::vector<WalkCase> cases = {
        {"folder made in the root", [](const std::string& r) { fs::create_directories(r + "/n/m"); },
         std::vector<Heard>{{SHCNE_MKDIR, u"n", u"", true}}},
        {"folder made below the root", [](const std::string& r) { fs::create_directories(r + "/a/n/m"); }, std::nullopt},
        {"folder of the root renamed", [](const std::string& r) { fs::rename(r + "/a", r + "/z"); },
         std::vector<Heard>{{SHCNE_RENAMEFOLDER, u"a", u"z", true}}},
        {"folder below the root renamed", [](const std::string& r) { fs::rename(r + "/a/b", r + "/a/y"); }, std::nullopt},
        {"folder of the root deleted", [](const std::string& r) { fs::remove_all(r + "/a"); }, std::nullopt},
        {"folder below the root deleted", [](const std::string& r) { fs::remove_all(r + "/a/b"); }, std::nullopt},
        {"folder moved from below the root into it", [](const std::string& r) { fs::rename(r + "/a/b", r + "/b"); },
         std::nullopt},
    };
    for (const int heldAt : {0, 3}) {
        for (const WalkCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", the walk held at " + std::to_string(heldAt));
            SHChangeNotifyDeregister(window_);
            for (const fs::directory_entry& entry : fs::directory_iterator(root_))
                fs::remove_all(entry.path());
            fs::create_directories(at("a/b/c"));
            fs::create_directories(at("d/e"));
            makeManyFolders(root_, 20);
            watchWithWalkHeldAt(heldAt);
            const std::vector<Heard> reports = reportsOf([&] { c.change(root_); });
            if (c.expected) {
                EXPECT_EQ(reports, *c.expected);
            }
            platform::testing::holdWatchWalks(-1);
            EXPECT_EQ(watched(), foldersOnDisk());
            EXPECT_EQ(kernelWatches(), watched().size()) << "a folder is watched twice or a watch is stale";
            for (const std::string folder : {"", "d/e", "many/7"}) {
                std::u16string note = Utf8ToUtf16(folder.empty() ? "x.txt" : folder + "/x.txt");
                std::replace(note.begin(), note.end(), u'/', u'\\');
                EXPECT_EQ(reportsOf([&] { write(folder.empty() ? "x.txt" : folder + "/x.txt"); }),
                          (std::vector<Heard>{{SHCNE_CREATE, note}}));
            }
        }
    }
}

// One round of changes to a tree of folders t0..t59, each holding i0..i59:
// a folder made, renamed or deleted. A folder changed in an earlier round
// may be there no more.
void changeFolders(const std::string& root, int round)
{
    const std::string top = root + "/t" + std::to_string(59 - round % 60);
    const std::string inner = top + "/i" + std::to_string(round % 60);
    std::error_code gone;
    switch (round % 3) {
    case 0: fs::create_directories(inner + "/new", gone); break;
    case 1: fs::rename(inner, top + "/moved" + std::to_string(round), gone); break;
    default: fs::remove_all(inner, gone); break;
    }
}

void makeFoldersToChange(const std::string& root)
{
    for (int top = 0; top < 60; ++top) {
        for (int inner = 0; inner < 60; ++inner)
            fs::create_directories(root + "/t" + std::to_string(top) + "/i" + std::to_string(inner));
    }
}

// Folders made, renamed and deleted each time the walk waits, further on
// each time: whatever the walk had reached, it ends with the disk's
// folders each watched once.
TEST_F(ChangeNotifyTest, FoldersChangedAsTheWalkGoesOnEndWatchedAsTheDiskIs)
{
    makeFoldersToChange(root_);
    watchWithWalkHeldAt(0);
    int rounds = 0;
    for (; platform::testing::watchWalkHeld(window_); ++rounds) {
        changeFolders(root_, rounds);
        platform::testing::deliverChanges();
        platform::testing::holdWatchWalks((rounds + 1) * 50);
    }
    reportsOf([] {});
    EXPECT_GT(rounds, 2) << "the walk never waited: nothing changed while it went on";
    EXPECT_EQ(watched(), foldersOnDisk());
    EXPECT_EQ(kernelWatches(), watched().size());
}

// The same changes made while the walk runs on its thread, not waiting:
// the walk and the loop's reading of events race, and end as the disk is.
TEST_F(ChangeNotifyTest, FoldersChangedWhileTheWalkRunsEndWatchedAsTheDiskIs)
{
    makeFoldersToChange(root_);
    ASSERT_TRUE(watchBelowInBackground());
    for (int round = 0; round < 180; ++round) {
        changeFolders(root_, round);
        platform::testing::deliverChanges();
    }
    reportsOf([] {});
    EXPECT_EQ(watched(), foldersOnDisk());
    EXPECT_EQ(kernelWatches(), watched().size());
}

struct ListingCase {
    const char* name;
    std::u16string folder;  // after the root's path
    std::vector<std::u16string> watched;
};

// A folder search of a folder the walk has not reached watches it, and
// the folders between it and the root, before it reads it: a change made
// there at once, or above it, is reported. The walk then finds the watches
// in place. Searches elsewhere watch nothing.
TEST_F(ChangeNotifyTest, AFolderSearchWatchesTheFolderBeforeTheWalkReachesIt)
{
    const std::vector<std::u16string> deep = {u"", u"deep", u"deep\\er", u"deep\\er\\est"};
    const std::vector<ListingCase> cases = {
        {"backslashes", u"\\deep\\er\\est", deep},
        {"slashes, some doubled", u"/deep//er/est/", deep},
        {"through ..", u"\\deep\\er\\..\\er\\est", deep},
        {"the root", u"", {u""}},
        {"the folder above the root", u"\\..", {u""}},
        {"a folder whose name begins like the root's", u"-beside", {u""}},
    };
    fs::create_directories(root_ + "-beside");
    writeAt(root_ + "-beside/n.txt");
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.name);
        SHChangeNotifyDeregister(window_);
        fs::remove_all(at("deep"));
        fs::create_directories(at("deep/er/est"));
        write("deep/er/est/n.txt");
        makeManyFolders(root_, 20);
        watchWithWalkHeldAt(0);
        EXPECT_TRUE(listFolder(rootText + c.folder));
        EXPECT_EQ(watched(), c.watched);
        platform::testing::holdWatchWalks(-1);
        EXPECT_EQ(watched(), foldersOnDisk());
        EXPECT_EQ(kernelWatches(), watched().size()) << "a folder is watched twice";
    }
    fs::remove_all(root_ + "-beside");

    SHChangeNotifyDeregister(window_);
    watchWithWalkHeldAt(0);
    ASSERT_TRUE(listFolder(rootText + u"\\deep\\er\\est"));
    EXPECT_EQ(reportsOf([&] { write("deep/er/est/x.txt"); }),
              (std::vector<Heard>{{SHCNE_CREATE, u"deep\\er\\est\\x.txt"}}));
    EXPECT_EQ(reportsOf([&] { fs::rename(at("deep/er"), at("deep/re")); }),
              (std::vector<Heard>{{SHCNE_RENAMEFOLDER, u"deep\\er", u"deep\\re", true}}));
    EXPECT_EQ(reportsOf([&] { write("deep/re/est/y.txt"); }),
              (std::vector<Heard>{{SHCNE_CREATE, u"deep\\re\\est\\y.txt"}}));
}

// Folders listed on several threads at once, as Find's index does, while
// the walk runs: each ends watched once.
TEST_F(ChangeNotifyTest, FolderSearchesOnOtherThreadsDuringTheWalkWatchEachFolderOnce)
{
    makeFoldersToChange(root_);
    const std::vector<std::string> folders = nativeFoldersOnDisk();
    ASSERT_TRUE(watchBelowInBackground());
    std::vector<std::thread> listers;
    for (std::size_t first = 0; first < 4; ++first) {
        listers.emplace_back([&, first] {
            for (std::size_t i = first; i < folders.size(); i += 2)
                listFolder(Utf8ToUtf16(at(folders[folders.size() - 1 - i])));
        });
    }
    for (std::thread& lister : listers)
        lister.join();
    EXPECT_EQ(watched(), foldersOnDisk());
    EXPECT_EQ(kernelWatches(), watched().size());
}

// At the system's limit a folder search watches no more than the walk did,
// and the folder is still reported when the window is activated.
TEST_F(ChangeNotifyTest, AtTheWatchLimitAFolderSearchAddsNoWatch)
{
    fs::create_directories(at("a/b"));
    fs::create_directories(at("c"));
    write("a/b/n.txt");
    write("c/n.txt");
    platform::testing::limitChangeWatches(2);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(watchBelowInBackground());
    ASSERT_EQ(watched().size(), 2u);
    for (const char* folder : {"a", "a/b", "c"})
        EXPECT_TRUE(listFolder(Utf8ToUtf16(at(folder))));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(watched().size(), 2u);
    EXPECT_EQ(kernelWatches(), 2u);
    EXPECT_EQ(reportsOfActivation(), (std::vector<Heard>{{SHCNE_UPDATEDIR, u"", u"", true}}));
}

// A registration ended or replaced while its walk goes on, waiting or
// running, ends the walk at once and leaves no thread behind: the next
// walk watches the new tree alone.
TEST_F(ChangeNotifyTest, ARegistrationEndedDuringItsWalkLeavesNoWalk)
{
    fs::create_directories(at("a/b"));
    makeManyFolders(root_);
    const std::size_t threadsBefore = threadsOfProcess();
    for (const int heldAt : {0, 100, -1}) {
        SCOPED_TRACE("the walk held at " + std::to_string(heldAt));
        platform::testing::holdWatchWalks(heldAt);
        ASSERT_TRUE(watchBelowInBackground());
        ASSERT_TRUE(SHChangeNotifyDeregister(window_));
        EXPECT_EQ(threadsOfProcess(), threadsBefore);
        EXPECT_EQ(kernelWatches(), 0u);
        ASSERT_TRUE(watchBelowInBackground());
        ASSERT_TRUE(watchBelowInBackground());
        platform::testing::holdWatchWalks(-1);
        EXPECT_EQ(watched(), foldersOnDisk());
        EXPECT_EQ(kernelWatches(), watched().size());
        ASSERT_TRUE(SHChangeNotifyDeregister(window_));
        EXPECT_EQ(threadsOfProcess(), threadsBefore);
    }
}

}  // namespace
