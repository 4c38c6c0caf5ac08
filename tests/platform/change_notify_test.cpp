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
#include <vector>

#include "platform/idle_work.h"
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
        fs::remove_all(root_);
    }

    BOOL watch(DWORD mask = SHCNE_ALLEVENTS, bool recursive = true, bool belowWhenIdle = false)
    {
        SHCHANGENOTIFYENTRY entry;
        entry.dwEventMask = mask;
        entry.pszWatchDir = rootText.c_str();
        entry.fRecursive = recursive ? TRUE : FALSE;
        entry.fWatchBelowWhenIdle = belowWhenIdle ? TRUE : FALSE;
        return SHChangeNotifyRegister(window_, &entry);
    }

    BOOL watchBelowWhenIdle() { return watch(SHCNE_ALLEVENTS, true, true); }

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
        std::vector<std::u16string> folders{u""};
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
            if (entry.is_directory() && !entry.is_symlink()) {
                std::u16string relative = Utf8ToUtf16(fs::relative(entry.path(), root_).string());
                std::replace(relative.begin(), relative.end(), u'/', u'\\');
                folders.push_back(relative);
            }
        }
        std::sort(folders.begin(), folders.end());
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

// More events than the kernel keeps: every folder is reported as changed.
TEST_F(ChangeNotifyTest, AnOverflowingQueueReportsEveryFolder)
{
    std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
    int queued = 16384;
    limit >> queued;
    if (queued > 200000)
        GTEST_SKIP() << "the kernel keeps too many events to overflow here";
    fs::create_directories(at("a/b"));
    ASSERT_TRUE(watch());
    const std::vector<Heard> reports = reportsOf([&] {
        for (int i = 0; i < queued / 2 + 100; ++i)
            close(open(at("a/" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644));
    });
    EXPECT_EQ(reports, (std::vector<Heard>{{SHCNE_UPDATEDIR, u"", u"", true},
                                           {SHCNE_UPDATEDIR, u"a", u"", true},
                                           {SHCNE_UPDATEDIR, u"a\\b", u"", true}}));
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

    QWidget* screen = QApplication::topLevelWidgets().value(0);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(reportsOf([&] {
                  QEvent activation(QEvent::WindowActivate);
                  QApplication::sendEvent(screen, &activation);
              }),
              (std::vector<Heard>{{SHCNE_UPDATEDIR, u"", u"", true}}));
}

// More folders than the first step of a walk, made at the registration,
// watches.
void makeManyFolders(const std::string& root)
{
    for (int i = 0; i < 2000; ++i)
        fs::create_directories(root + "/many/" + std::to_string(i));
}

// Watching in idle steps: the root is watched at once, the folders below it
// once the loop has run the walk.
TEST_F(ChangeNotifyTest, BelowTheRootFoldersAreWatchedInIdleSteps)
{
    fs::create_directories(at("a/b/c"));
    fs::create_directories(at("d"));
    fs::create_directory_symlink(at("a"), at("link-to-a"));
    makeManyFolders(root_);
    ASSERT_TRUE(watchBelowWhenIdle());
    ASSERT_FALSE(watched().empty());
    EXPECT_EQ(watched().front(), u"");
    EXPECT_LT(watched().size(), foldersOnDisk().size()) << "the walk was done at the registration";
    EXPECT_EQ(reportsOf([&] { write("r.txt"); }), (std::vector<Heard>{{SHCNE_CREATE, u"r.txt"}}));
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

// Changes made while the walk goes on: what the root's watch sees is
// reported, and once the walk is done every folder on disk is watched
// once, none that is gone, and a note made in any of them is reported.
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
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        SHChangeNotifyDeregister(window_);
        for (const fs::directory_entry& entry : fs::directory_iterator(root_))
            fs::remove_all(entry.path());
        fs::create_directories(at("a/b/c"));
        fs::create_directories(at("d/e"));
        makeManyFolders(root_);
        ASSERT_TRUE(watchBelowWhenIdle());
        ASSERT_LT(watched().size(), foldersOnDisk().size()) << "the walk was done at the registration";
        const std::vector<Heard> reports = reportsOf([&] { c.change(root_); });
        if (c.expected) {
            EXPECT_EQ(reports, *c.expected);
        }
        EXPECT_EQ(watched(), foldersOnDisk());
        EXPECT_EQ(kernelWatches(), watched().size()) << "a folder is watched twice or a watch is stale";
        for (const std::u16string& folder : {std::u16string(), std::u16string(u"d\\e"), std::u16string(u"many\\7")}) {
            std::string native = Utf16ToUtf8(folder);
            std::replace(native.begin(), native.end(), '\\', '/');
            const std::u16string note = folder.empty() ? u"x.txt" : folder + u"\\x.txt";
            EXPECT_EQ(reportsOf([&] { write(native.empty() ? "x.txt" : native + "/x.txt"); }),
                      (std::vector<Heard>{{SHCNE_CREATE, note}}));
        }
    }
}

// Folders made, renamed and deleted between the steps of a walk that takes
// many: whatever the walk had reached, it ends with the disk's folders each
// watched once.
TEST_F(ChangeNotifyTest, FoldersChangedBetweenTheWalksStepsEndWatchedAsTheDiskIs)
{
    for (int top = 0; top < 60; ++top) {
        for (int inner = 0; inner < 60; ++inner)
            fs::create_directories(at("t" + std::to_string(top) + "/i" + std::to_string(inner)));
    }
    ASSERT_TRUE(watchBelowWhenIdle());
    int steps = 0;
    for (; platform::runIdleStep(); ++steps) {
        const std::string top = "t" + std::to_string(59 - steps % 60);
        const std::string inner = top + "/i" + std::to_string(steps % 60);
        std::error_code gone;  // a folder changed in an earlier round may be there no more
        switch (steps % 3) {
        case 0: fs::create_directories(at(inner + "/new"), gone); break;
        case 1: fs::rename(at(inner), at(top + "/moved" + std::to_string(steps)), gone); break;
        default: fs::remove_all(at(inner), gone); break;
        }
        platform::testing::deliverChanges();
    }
    reportsOf([] {});
    EXPECT_GT(steps, 2) << "the walk took one step: nothing changed while it went on";
    EXPECT_EQ(watched(), foldersOnDisk());
    EXPECT_EQ(kernelWatches(), watched().size());
}

// Idle work added after the registration runs once the walk is done, and
// work that cannot wait finishes the walk at once.
TEST_F(ChangeNotifyTest, WorkAddedAfterTheRegistrationFindsEveryFolderWatched)
{
    fs::create_directories(at("a/b"));
    makeManyFolders(root_);
    ASSERT_TRUE(watchBelowWhenIdle());
    std::size_t watchedAtFirstStep = 0;
    platform::addIdleWork(window_, [&] {
        watchedAtFirstStep = watched().size();
        return false;
    });
    platform::testing::runUntilIdle();
    EXPECT_EQ(watchedAtFirstStep, foldersOnDisk().size());

    SHChangeNotifyDeregister(window_);
    ASSERT_TRUE(watchBelowWhenIdle());
    ASSERT_LT(watched().size(), foldersOnDisk().size());
    platform::finishLeadingIdleWork();
    EXPECT_EQ(watched(), foldersOnDisk());
}

// A registration replaced or ended while its walk goes on leaves no walk
// behind: the next walk watches the new tree alone.
TEST_F(ChangeNotifyTest, ARegistrationEndedDuringItsWalkWalksNoMore)
{
    fs::create_directories(at("a/b"));
    makeManyFolders(root_);
    ASSERT_TRUE(watchBelowWhenIdle());
    ASSERT_TRUE(SHChangeNotifyDeregister(window_));
    platform::testing::runUntilIdle();
    EXPECT_EQ(kernelWatches(), 0u);
    ASSERT_TRUE(watchBelowWhenIdle());
    ASSERT_TRUE(watchBelowWhenIdle());
    platform::testing::runUntilIdle();
    EXPECT_EQ(watched(), foldersOnDisk());
    EXPECT_EQ(kernelWatches(), watched().size());
}

}  // namespace
