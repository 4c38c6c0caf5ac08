// Change notifications over inotify: one watch per folder of the registered
// tree, added as folders appear and dropped as they go. The kernel's events
// are read as they come and gathered into a burst; once the tree has been
// quiet for a moment (or the burst has lasted long enough) each path that
// the burst touched is looked at on disk and reported by how it ended up:
// a temporary file that came and went is not reported at all, a save
// through one is one report for the note, a rename whose two names the
// kernel paired is one rename. Reports go through the program's queue.

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/change_notify.h"
#include "platform/full_path.h"
#include "platform/registry.h"
#include "platform/watched_folders.h"
#include "platform/window.h"
#include "platform/window_object.h"
#include "platform/wstring.h"

namespace {

// Another program's save is a handful of events within microseconds; a copy
// of many files keeps the burst going, and is reported at least this often.
constexpr int kQuietMs = 150;
constexpr qint64 kLongestBurstMs = 1000;
// More reports than this for one folder in one burst become one report
// that the folder's contents changed.
constexpr std::size_t kReportsPerFolder = 64;
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                     IN_MODIFY | IN_ATTRIB | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// What a burst did to one path: how the path stood when the burst first
// touched it.
struct PathChange {
    bool existedBefore = false;
    bool wasFolder = false;
};

struct Rename {
    std::string from;
    std::string to;
};

struct Report {
    LONG event = 0;
    std::string path;
    std::string newPath;
    bool folder = false;
};

std::string joined(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + '/' + name;
}

std::string parentOf(const std::string& relative)
{
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

struct ListingCloser {
    void operator()(DIR* listing) const { closedir(listing); }
};

// The names of `path` below `root`, joined with "/" ("" for the root
// itself); none when the path lies elsewhere or its names hold "." or "..",
// which only its full path tells.
std::optional<std::string> namesBelow(std::string_view path, std::string_view root)
{
    while (root.size() > 1 && root.back() == '/')
        root.remove_suffix(1);
    if (!path.starts_with(root))
        return std::nullopt;
    std::string_view rest = path.substr(root.size());
    if (!rest.empty() && rest.front() != '/' && root != "/")
        return std::nullopt;
    std::string names;
    while (!rest.empty()) {
        const std::size_t slash = std::min(rest.find('/'), rest.size());
        const std::string_view name = rest.substr(0, slash);
        rest.remove_prefix(std::min(slash + 1, rest.size()));
        if (name.empty())
            continue;
        if (name == "." || name == "..")
            return std::nullopt;
        if (!names.empty())
            names += '/';
        names += name;
    }
    return names;
}

class ChangeWatch;

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
// Folders found by listings wait at most this many for the walk; past it a
// listing watches its folder itself.
constexpr std::size_t kMostFoundWaiting = 16384;
// The walk goes on with its own listings once no listing has found
// folders for this long.
constexpr std::chrono::milliseconds kListingsPause{20};

// The service's state. The registrations change on the loop's thread only,
// under their lock, which the threads that list folders take to read them.
struct Service {
    std::atomic<std::size_t> watchLimit{kNoLimit};  // set by tests: the system's limit, simulated
    std::atomic<bool> toldOfLimit{false};
    // Set by tests: walks wait once they have watched this many folders.
    // The lock also guards each walk's own state, which the tests await.
    std::mutex walkLock;
    std::condition_variable walkChanged;
    std::optional<std::size_t> walksHeldAfter;
    std::shared_mutex registrationsLock;  // held shared by the threads that list folders
    std::map<HWND, std::unique_ptr<ChangeWatch>> registrations;  // last, so the watches go first
};

Service& service();

using Lock = std::lock_guard<std::mutex>;

// The walk below the registered folder runs on a thread of the watch's
// own. The watch descriptors and their folders are shared with the loop's
// reading of events and with the threads that list folders. Two locks
// keep them: the tables' own, held shared for a look-up and alone for a
// change, and one that adding watches holds shared and reading events
// holds alone, so that no event of a new watch is read before its folder
// is in the tables, and watches are added on many threads at once. While
// the loop reads events it is the tables' only writer, and reads them
// without their lock.
class ChangeWatch final : public QObject {
public:
    ChangeWatch(HWND window, const SHCHANGENOTIFYENTRY& entry)
        : window_(window), mask_(entry.dwEventMask), recursive_(entry.fRecursive != FALSE),
          folderText_(entry.pszWatchDir), root_(nativePath(folderText_)),
          rootFull_(nativePath(fullPath(folderText_))),
          programName_(qPrintable(QCoreApplication::applicationName()))
    {
        quiet_.setSingleShot(true);
        QObject::connect(&quiet_, &QTimer::timeout, [this] { flush(); });
        QCoreApplication::instance()->installEventFilter(this);
    }

    ~ChangeWatch() override
    {
        stopWalk();
        if (descriptor_ >= 0)
            close(descriptor_);
    }

    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // False when the folder itself cannot be watched for another reason
    // than the system's limit.
    bool start(bool belowInBackground)
    {
        descriptor_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (descriptor_ < 0)
            return false;
        notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
        const bool inBackground = recursive_ && belowInBackground;
        if (inBackground)
            addWatch({});
        else
            watchTree({});
        const bool watched = isWatched({});
        if (inBackground && watched)
            startWalk();
        return watched || incomplete_;
    }

    // Watches the folder, and those between it and the registered one, if
    // it lies in the tree and is not watched yet. Safe on any thread.
    void watchBeforeListing(const std::string& folder)
    {
        const std::optional<std::string> relative = relativeOf(folder);
        if (!relative || (!recursive_ && !relative->empty()))
            return;
        const std::optional<std::size_t> unwatched = firstUnwatchedOn(*relative);
        if (!unwatched)
            return;
        const std::shared_lock adding(adding_);
        for (std::size_t end = *unwatched;; end = relative->find('/', end + 1)) {
            if (addWatch(relative->substr(0, end)) == Added::Refused)
                return;
            if (end == std::string::npos)
                return;
        }
    }

    // Queues the folders a listing found for the walk's thread, which
    // watches them ahead of their own listings.
    void watchSoon(const std::string& folder, const std::vector<std::string>& names)
    {
        if (!acceptsFound_)
            return;
        const std::optional<std::string> relative = relativeOf(folder);
        if (!relative)
            return;
        {
            const Lock lock(foundLock_);
            lastFound_ = std::chrono::steady_clock::now();
            for (const std::string& name : names) {
                if (found_.size() == kMostFoundWaiting)
                    break;
                found_.push_back(joined(*relative, name));
            }
        }
        foundChanged_.notify_one();
    }

    std::vector<std::u16string> watchedFolders() const
    {
        std::vector<std::u16string> folders;
        {
            const std::shared_lock lock(mutex_);
            for (const std::string& folder : folders_.folders())
                folders.push_back(textOf(folder));
        }
        std::sort(folders.begin(), folders.end());
        return folders;
    }

    void deliverNow()
    {
        readEvents();
        flush();
    }

    // Waits until the walk has ended or waits at the tests' hold; true
    // for the hold.
    bool awaitWalk()
    {
        std::unique_lock lock(service().walkLock);
        service().walkChanged.wait(lock, [this] { return walkEnded_ || heldNow(); });
        return !walkEnded_;
    }

private:
    enum class Added { New, Known, Refused };

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (incomplete_ && event->type() == QEvent::WindowActivate && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow() && !*activationReported_) {
            *activationReported_ = true;
            deliver({SHCNE_UPDATEDIR, {}, {}, true});
            platform::postCallback([pending = activationReported_] { *pending = false; });
        }
        return false;
    }

    std::string nativeOf(const std::string& relative) const { return relative.empty() ? root_ : root_ + '/' + relative; }

    std::u16string textOf(const std::string& relative) const
    {
        if (relative.empty())
            return folderText_;
        std::u16string tail = Utf8ToUtf16(relative);
        std::replace(tail.begin(), tail.end(), u'/', u'\\');
        return folderText_ + u'\\' + tail;
    }

    // The folder's names below the registered one, from the path as given
    // when it starts with the registered path, from its full path if not.
    std::optional<std::string> relativeOf(const std::string& folder) const
    {
        if (auto names = namesBelow(folder, root_))
            return names;
        return namesBelow(nativePath(fullPath(Utf8ToUtf16(folder))), rootFull_);
    }

    // lstat, so a link is never taken for the folder it points to.
    std::optional<struct stat> statusOf(const std::string& relative) const
    {
        struct stat status {};
        if (lstat(nativeOf(relative).c_str(), &status) != 0)
            return std::nullopt;
        return status;
    }

    void reachedLimit()
    {
        incomplete_ = true;
        if (service().toldOfLimit.exchange(true))
            return;
        std::fprintf(stderr,
                     "%s: the system's limit of inotify watches (fs.inotify.max_user_watches) is reached; "
                     "changes made by other programs in the folders beyond it show when the window is activated\n",
                     programName_.c_str());
    }

    // Where the first folder on the way down to `relative` that is not
    // watched ends (npos for `relative` itself), in one look at the
    // tables; none when `relative` is watched.
    std::optional<std::size_t> firstUnwatchedOn(const std::string& relative) const
    {
        const std::shared_lock lock(mutex_);
        if (folders_.watchOf(relative))
            return std::nullopt;
        std::size_t end = relative.find('/');
        while (end != std::string::npos && folders_.watchOf(std::string_view(relative).substr(0, end)))
            end = relative.find('/', end + 1);
        return end;
    }

    bool isWatched(const std::string& relative) const
    {
        const std::shared_lock lock(mutex_);
        return folders_.watchOf(relative).has_value();
    }

    bool atLimit() const { return heldFolders_ >= service().watchLimit; }

    // With the adding lock held, shared or alone.
    Added addWatch(const std::string& relative)
    {
        if (atLimit()) {
            reachedLimit();
            return Added::Refused;
        }
        const int watch = inotify_add_watch(descriptor_, nativeOf(relative).c_str(), kWatchMask);
        if (watch < 0) {
            if (errno == ENOSPC)
                reachedLimit();
            return Added::Refused;
        }
        // The same folder seen again under another path (a bind mount)
        // is watched and walked once. A folder whose parent went meanwhile
        // is watched again, if it is still there, when the loop takes the
        // parent's events.
        using Held = platform::WatchedFolders::Added;
        const std::unique_lock lock(mutex_);
        const Held held = folders_.add(relative, watch);
        heldFolders_ = folders_.size();
        return held == Held::New ? Added::New : held == Held::Known ? Added::Known : Added::Refused;
    }

    // With the adding lock held: a folder that appears is watched
    // throughout before its events are read further.
    void watchTree(const std::string& top)
    {
        walk(top, [this](const std::string& folder) { return addWatch(folder); });
    }

    // Watches and lists `top` and the folders below it, each listed once
    // `watch` has watched it (a folder it refuses is not walked), until
    // none remains or the watch is stopping.
    template <typename Watch>
    void walk(const std::string& top, const Watch& watch)
    {
        std::vector<std::string> pending{top};
        while (!pending.empty() && !stopping_) {
            std::string folder = std::move(pending.back());
            pending.pop_back();
            if ((!recursive_ && !folder.empty()) || watch(folder) == Added::Refused)
                continue;
            const std::unique_ptr<DIR, ListingCloser> listing(opendir(nativeOf(folder).c_str()));
            if (!listing)
                continue;
            const auto firstFound = static_cast<std::ptrdiff_t>(pending.size());
            while (const dirent* entry = readdir(listing.get())) {
                if (stopping_)
                    return;
                if (isFolderEntry(folder, *entry))
                    pending.push_back(joined(folder, entry->d_name));
            }
            // The tree's fill reads folders depth first in their sorted
            // order; walked in about that order, the walk keeps ahead of the
            // fill, which then finds its folders watched.
            std::sort(pending.begin() + firstFound, pending.end(), std::greater<>());
        }
    }

    // The walk below the registered folder, on its own thread. A folder
    // made, renamed or deleted before the walk reaches it is taken by its
    // events, as after the walk: its new path is walked at once, and the
    // old one is no longer there to be watched. A folder that a listing
    // had watched first is found in place.
    void startWalk()
    {
        walkEnded_ = false;
        acceptsFound_ = true;
        walker_ = std::thread([this] {
            std::size_t added = 0;
            walk({}, [this, &added](const std::string& folder) {
                if (!waitWhileHeld(added))
                    return Added::Refused;
                watchFoundWhileListingsGoOn(added);
                if (stopping_)
                    return Added::Refused;
                return watchOnWalk(folder, added);
            });
            acceptsFound_ = false;
            {
                const Lock lock(foundLock_);
                found_.clear();
            }
            const Lock lock(service().walkLock);
            walkEnded_ = true;
            service().walkChanged.notify_all();
        });
    }

    // On the walk's thread: `added` counts the folders it watched first.
    Added watchOnWalk(const std::string& folder, std::size_t& added)
    {
        if (isWatched(folder))
            return Added::Known;
        const std::shared_lock adding(adding_);
        const Added result = addWatch(folder);
        added += result == Added::New ? 1 : 0;
        return result;
    }

    // While listings find folders (the tree's fill reads every folder on a
    // few threads), the walk watches those and lists nothing of its own:
    // listing the same folders twice at once slows both, and adding the
    // watches here leaves the listings only the listing. Once no listing
    // has found folders for a moment, the walk goes on.
    void watchFoundWhileListingsGoOn(std::size_t& added)
    {
        std::unique_lock lock(foundLock_);
        for (;;) {
            while (!found_.empty() && !stopping_) {
                const std::string folder = std::move(found_.front());
                found_.pop_front();
                lock.unlock();
                watchOnWalk(folder, added);
                lock.lock();
            }
            const auto pauseEnds = lastFound_ + kListingsPause;
            if (stopping_ || std::chrono::steady_clock::now() >= pauseEnds)
                return;
            foundChanged_.wait_until(lock, pauseEnds);
        }
    }

    // The stop is set under the hold's lock, so a walk waiting there
    // cannot miss it; it is cleared once the walk has ended, for the walks
    // of the loop's thread.
    void stopWalk()
    {
        if (!walker_.joinable())
            return;
        {
            const Lock lock(service().walkLock);
            stopping_ = true;
        }
        service().walkChanged.notify_all();
        foundChanged_.notify_all();
        walker_.join();
        stopping_ = false;
    }

    // Under the hold's lock: the walk waits at the tests' hold.
    bool heldNow() const
    {
        return waitingAt_ && service().walksHeldAfter && *waitingAt_ >= *service().walksHeldAfter;
    }

    // False once the watch is stopping.
    bool waitWhileHeld(std::size_t added)
    {
        std::unique_lock lock(service().walkLock);
        waitingAt_ = added;
        if (heldNow()) {
            service().walkChanged.notify_all();
            service().walkChanged.wait(lock, [this] { return stopping_ || !heldNow(); });
        }
        waitingAt_.reset();
        return !stopping_;
    }

    // A folder of many notes holds few folders: only those are looked at.
    bool isFolderEntry(const std::string& folder, const dirent& entry) const
    {
        const std::string_view name = entry.d_name;
        if (name == "." || name == ".." || (entry.d_type != DT_DIR && entry.d_type != DT_UNKNOWN))
            return false;
        if (entry.d_type == DT_DIR)
            return true;
        const auto status = statusOf(joined(folder, std::string(name)));
        return status && S_ISDIR(status->st_mode);
    }

    // With the adding lock held alone.
    void forgetTree(const std::string& top)
    {
        const std::unique_lock lock(mutex_);
        folders_.removeTree(top, [this](int watch) { inotify_rm_watch(descriptor_, watch); });
        heldFolders_ = folders_.size();
    }

    void readEvents()
    {
        bool took = false;
        {
            const std::unique_lock reading(adding_);
            took = takeQueuedEvents();
        }
        if (took)
            keepBurstOpen();
    }

    // With the adding lock held alone.
    bool takeQueuedEvents()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        bool took = false;
        for (;;) {
            const ssize_t length = read(descriptor_, buffer, sizeof buffer);
            if (length <= 0)
                return took;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                take(*event);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            took = true;
        }
    }

    void keepBurstOpen()
    {
        if (!burstAge_.isValid())
            burstAge_.start();
        const qint64 left = kLongestBurstMs - burstAge_.elapsed();
        quiet_.start(static_cast<int>(std::clamp<qint64>(left, 0, kQuietMs)));
    }

    void take(const inotify_event& event)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            overflowed_ = true;
            return;
        }
        const std::optional<std::string_view> folder = folders_.folderOf(event.wd);
        if (!folder)
            return;
        // The folders below one whose watch the system ended cannot be
        // held without it.
        if (event.mask & IN_IGNORED) {
            forgetTree(std::string(*folder));
            return;
        }
        if (event.len == 0 || event.name[0] == 0)
            return;
        const std::string path = joined(std::string(*folder), event.name);
        const bool isFolder = (event.mask & IN_ISDIR) != 0;
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
            noteChange(path, false, isFolder);
            if (isFolder)
                watchTree(path);
            pairRename(event, path);
        } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
            noteChange(path, true, isFolder);
            if (isFolder)
                forgetTree(path);
            if (event.mask & IN_MOVED_FROM)
                movedFrom_[event.cookie] = path;
        } else {
            noteChange(path, true, isFolder);
        }
    }

    void noteChange(const std::string& path, bool existedBefore, bool isFolder)
    {
        const auto [change, first] = burst_.try_emplace(path);
        if (first)
            change->second = {existedBefore, isFolder};
    }

    void pairRename(const inotify_event& event, const std::string& path)
    {
        if ((event.mask & IN_MOVED_TO) == 0)
            return;
        const auto from = movedFrom_.find(event.cookie);
        if (from == movedFrom_.end())
            return;
        renames_.push_back({from->second, path});
        movedFrom_.erase(from);
    }

    void flush()
    {
        quiet_.stop();
        burstAge_.invalidate();
        std::vector<Report> reports = overflowed_ ? everyFolderUpdated() : reportsOfBurst();
        burst_.clear();
        movedFrom_.clear();
        renames_.clear();
        overflowed_ = false;
        for (const Report& report : withCrowdedFoldersJoined(std::move(reports)))
            deliver(report);
    }

    // The kernel dropped events: every folder is read again, and folders
    // made meanwhile are watched.
    std::vector<Report> everyFolderUpdated()
    {
        stopWalk();
        const std::unique_lock reading(adding_);
        watchTree({});
        std::vector<std::string> folders = folders_.folders();
        std::sort(folders.begin(), folders.end());
        std::vector<Report> reports;
        for (std::string& folder : folders)
            reports.push_back({SHCNE_UPDATEDIR, std::move(folder), {}, true});
        return reports;
    }

    std::vector<Report> reportsOfBurst() const
    {
        std::vector<Report> reports;
        std::set<std::string> renamed;
        for (const Rename& rename : renames_) {
            // A file made in this burst and renamed is reported under its
            // new name only, as made.
            const auto now = statusOf(rename.to);
            if (!now || statusOf(rename.from) || !burst_.at(rename.from).existedBefore)
                continue;
            const bool isFolder = S_ISDIR(now->st_mode);
            reports.push_back({isFolder ? SHCNE_RENAMEFOLDER : SHCNE_RENAMEITEM, rename.from, rename.to, isFolder});
            renamed.insert(rename.from);
            renamed.insert(rename.to);
        }
        for (const auto& [path, change] : burst_) {
            if (renamed.contains(path))
                continue;
            const auto now = statusOf(path);
            const std::optional<bool> isFolder = now ? std::optional<bool>(S_ISDIR(now->st_mode)) : std::nullopt;
            const bool kindChanged = isFolder && *isFolder != change.wasFolder;
            if (change.existedBefore && (!isFolder || kindChanged))
                reports.push_back({change.wasFolder ? SHCNE_RMDIR : SHCNE_DELETE, path, {}, change.wasFolder});
            if (!isFolder)
                continue;
            if (!change.existedBefore || kindChanged)
                reports.push_back({*isFolder ? SHCNE_MKDIR : SHCNE_CREATE, path, {}, *isFolder});
            else if (!*isFolder)
                reports.push_back({SHCNE_UPDATEITEM, path, {}, false});
        }
        return reports;
    }

    static std::vector<Report> withCrowdedFoldersJoined(std::vector<Report> reports)
    {
        std::map<std::string, std::size_t> perFolder;
        for (const Report& report : reports)
            ++perFolder[parentOf(report.path)];
        std::vector<Report> joinedReports;
        std::set<std::string> reported;
        for (Report& report : reports) {
            const std::string folder = parentOf(report.path);
            if (report.event == SHCNE_UPDATEDIR || perFolder[folder] <= kReportsPerFolder)
                joinedReports.push_back(std::move(report));
            else if (reported.insert(folder).second)
                joinedReports.push_back({SHCNE_UPDATEDIR, folder, {}, true});
        }
        return joinedReports;
    }

    void deliver(const Report& report)
    {
        if ((mask_ & static_cast<DWORD>(report.event)) == 0)
            return;
        FILECHANGENOTIFY notify;
        notify.fci.wEventId = report.event;
        notify.fci.dwAttributes = report.folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        const std::string& current = report.newPath.empty() ? report.path : report.newPath;
        if (const auto now = statusOf(current)) {
            notify.fci.nFileSize = static_cast<DWORD>(now->st_size);
            const auto steps = static_cast<std::uint64_t>(now->st_mtim.tv_sec) * 10000000u +
                               static_cast<std::uint64_t>(now->st_mtim.tv_nsec) / 100u + 116444736000000000u;
            notify.fci.ftModified = {static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
        }
        platform::postCallback([window = window_, notify, item1 = textOf(report.path),
                                item2 = report.newPath.empty() ? std::u16string() : textOf(report.newPath)]() mutable {
            notify.fci.dwItem1 = item1.c_str();
            notify.fci.dwItem2 = item2.empty() ? nullptr : item2.c_str();
            SendMessageW(window, WM_FILECHANGEINFO, 0, reinterpret_cast<LPARAM>(&notify));
        });
    }

    HWND window_;
    DWORD mask_;
    bool recursive_;
    std::u16string folderText_;
    std::string root_;
    std::string rootFull_;
    std::string programName_;
    int descriptor_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer quiet_;
    QElapsedTimer burstAge_;
    std::shared_mutex adding_;  // held shared to add watches, alone to read events
    mutable std::shared_mutex mutex_;  // the lock of the tables, held shared to look up
    platform::WatchedFolders folders_;
    std::atomic<std::size_t> heldFolders_{0};  // folders_.size(), read without the lock
    std::map<std::string, PathChange> burst_;
    std::unordered_map<std::uint32_t, std::string> movedFrom_;
    std::vector<Rename> renames_;
    bool overflowed_ = false;
    // A report for an activation waits in the queue; others join it.
    std::shared_ptr<bool> activationReported_ = std::make_shared<bool>(false);
    std::atomic<bool> incomplete_ = false;  // some folder goes unwatched: the system's limit was reached
    std::thread walker_;  // the walk below the folder, while it goes on or until it is joined
    std::atomic<bool> stopping_ = false;
    // Folders listings found, for the walk to watch first, while it runs.
    std::atomic<bool> acceptsFound_ = false;
    std::mutex foundLock_;
    std::condition_variable foundChanged_;
    std::deque<std::string> found_;                  // under foundLock_
    std::chrono::steady_clock::time_point lastFound_;  // under foundLock_
    // Under the hold's lock: the walk has ended; the folders it had
    // watched when it waited at the hold.
    bool walkEnded_ = true;
    std::optional<std::size_t> waitingAt_;
};

Service& service()
{
    static Service instance;
    return instance;
}

// Takes the window's registration out of the service; the caller ends it
// outside the lock, its walk joined.
std::unique_ptr<ChangeWatch> takenRegistration(HWND window)
{
    const std::unique_lock lock(service().registrationsLock);
    auto taken = service().registrations.extract(window);
    return taken.empty() ? nullptr : std::move(taken.mapped());
}

ChangeWatch* registrationOf(HWND window)
{
    const auto registration = service().registrations.find(window);
    return registration == service().registrations.end() ? nullptr : registration->second.get();
}

}  // namespace

BOOL SHChangeNotifyRegister(HWND window, const SHCHANGENOTIFYENTRY* entry)
{
    if (!IsWindow(window) || entry == nullptr || entry->pszWatchDir == nullptr || entry->pszWatchDir[0] == 0)
        return FALSE;
    takenRegistration(window).reset();
    auto watch = std::make_unique<ChangeWatch>(window, *entry);
    if (!watch->start(entry->fWatchBelowInBackground != FALSE))
        return FALSE;
    const std::unique_lock lock(service().registrationsLock);
    service().registrations[window] = std::move(watch);
    return TRUE;
}

BOOL SHChangeNotifyDeregister(HWND window)
{
    return takenRegistration(window) != nullptr ? TRUE : FALSE;
}

namespace platform {

void watchBeforeListing(const std::string& folder)
{
    const std::shared_lock lock(service().registrationsLock);
    for (const auto& [window, watch] : service().registrations)
        watch->watchBeforeListing(folder);
}

void watchFoundFoldersSoon(const std::string& folder, const std::vector<std::string>& names)
{
    const std::shared_lock lock(service().registrationsLock);
    for (const auto& [window, watch] : service().registrations)
        watch->watchSoon(folder, names);
}

void watchFolderBeforeReading(std::u16string_view folder)
{
    watchBeforeListing(nativePath(folder));
}

// The loop's thread reads the registrations without their lock: no other
// thread changes them.
void deliverChangesNow()
{
    for (auto& [window, watch] : service().registrations)
        watch->deliverNow();
}

void limitChangeWatches(std::optional<std::size_t> folders)
{
    service().watchLimit = folders.value_or(kNoLimit);
}

void holdWatchWalks(std::optional<std::size_t> folders)
{
    {
        const Lock lock(service().walkLock);
        service().walksHeldAfter = folders;
    }
    service().walkChanged.notify_all();
}

bool awaitWatchWalkOf(HWND window)
{
    ChangeWatch* watch = registrationOf(window);
    return watch != nullptr && watch->awaitWalk();
}

std::vector<std::u16string> watchedFoldersOf(HWND window)
{
    const ChangeWatch* watch = registrationOf(window);
    return watch == nullptr ? std::vector<std::u16string>() : watch->watchedFolders();
}

}  // namespace platform
