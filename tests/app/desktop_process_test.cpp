// Pagelark started as a user starts it, in processes of its own with fresh
// user folders (the tests' main gives this process new ones, and the
// programs started here inherit them): the command line, the first and the
// second start, a path handed to a running Pagelark, and single-instance
// sockets that are stale, unanswering or another user's.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// The folder is a string literal set when the tests are built, so the programs started are those
// of that build and not ones found through PATH.
QString binary(const char* name)
{
    return QString::fromUtf8(PAGELARK_BINARY_DIR) + "/" + name;
}

// The stream is a temporary, closed at the end of the statement, so the whole content is in the
// file before a program is started on it. Binary mode keeps the line ends as given.
void writeAt(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The tests pass a relative folder, which the started program resolves against its working
// directory. That keeps the notes inside the test's temporary folder. The start mode is fixed too,
// which is why several tests expect "mode browser".
std::string notesSettings(const std::string& folder)
{
    return "[Directory]\ndirectory.defaultfile = " + folder + "\n[Init]\ninit.mode = browser\n"
           "[BrowserMode]\nbrowser.mode = all\n";
}

// An exit code of -1 stands for a program that crashed, did not start or ran too long, so it
// cannot pass for the 0 or 2 the tests expect.
struct Finished {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Waits up to 30 seconds. A program still running then is killed and waited for once more, so that
// it is gone before the next step, and the result comes back with -1 and no output.
Finished runToEnd(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.start(program, arguments);
    Finished result;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // After a crash exitCode() has no meaning, so it is read only after a normal exit.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

// The working folder matters: script names, paths and notes folders in these tests are relative to
// it, and the Pagelark.ini the tests write stands there.
Finished runIn(const fs::path& folder, const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    return runToEnd(process, program, arguments);
}

// Looks from the test's own process for the running program's window, up to 200 times with 50 ms
// between, so about 10 seconds. Tests call it before they act on a running Pagelark, since
// QProcess::start returns long before the window is there.
bool waitForInstance()
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (FindWindowW(u"PAGELARK", u"Pagelark") != nullptr)
            return true;
        usleep(50000);
    }
    return false;
}

// The single-instance socket's path, as the platform names it.
std::string socketPath()
{
    // The name ends in the first 16 hex digits of the SHA-1 of window class and title, joined by a
    // line feed. It must match the platform's own naming exactly; otherwise the socket tests would
    // place their sockets where no start looks.
    const QByteArray digest =
        QCryptographicHash::hash("PAGELARK\nPagelark", QCryptographicHash::Sha1).toHex().left(16);
    return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/pagelark-" + digest.toStdString();
}

// Binding creates the socket file, but nothing listens yet; each test decides whether to close it,
// listen on it or hand it to another user. The caller owns the descriptor. The result is -1 when
// binding fails, for one when the path already exists.
int boundSocket(const std::string& path)
{
    const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy() writes no terminating zero; the zeroed address and the one byte held back supply it.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// What the whole tree below a folder holds: each path with its content.
std::map<std::string, std::string> contentsBelow(const fs::path& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::stringstream bytes;
        // Folders and special files are entered with no content, so their coming or going still
        // shows in a comparison. Only regular files are opened, as opening a pipe would block.
        if (entry.is_regular_file())
            bytes << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        contents[entry.path().string()] = bytes.str();
    }
    return contents;
}

}  // namespace

// Both texts are looked for anywhere in the stream, so a case names only the part that identifies
// the answer.
struct OptionCase {
    const char* name;
    QStringList arguments;
    int exitCode;
    const char* out;  // what standard output holds
    const char* err;  // what standard error holds
};

// ctest names each case by it.
void PrintTo(const OptionCase& c, std::ostream* out)
{
    *out << c.name;
}

class CommandLineOption : public testing::TestWithParam<OptionCase> {};

// Runs in an empty folder without a settings file, so that files made by a start that went too far
// would show up.
TEST_P(CommandLineOption, EndsAtOnceWithItsAnswer)
{
    const OptionCase& c = GetParam();
    QTemporaryDir folder;
    const Finished result = runIn(folder.path().toStdString(), binary("pagelark"), c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_empty(folder.path().toStdString())) << "an option alone writes nothing";
    // The configuration folder belongs to the whole test process, so this holds only if no earlier
    // test in the same process has made a start that wrote the user's settings file.
    EXPECT_FALSE(fs::exists(fs::path(std::getenv("XDG_CONFIG_HOME")) / "pagelark"));
}

// An answered request ends with 0 and prints to standard output; a command line that cannot be
// used ends with 2 and explains itself on standard error.
INSTANTIATE_TEST_SUITE_P(
    Desktop, CommandLineOption,
    testing::Values(OptionCase{"help", {"--help"}, 0, "Usage: pagelark [options] [PATH]", ""},
                    OptionCase{"helpShort", {"-h"}, 0, "--settings <FILE>", ""},
                    OptionCase{"version", {"--version"}, 0, "pagelark " PAGELARK_VERSION "\n", ""},
                    OptionCase{"unknown", {"--bogus"}, 2, "", "Usage: pagelark"},
                    OptionCase{"settingsWithoutFile", {"--settings"}, 2, "", "Usage: pagelark"},
                    OptionCase{"twoPaths", {"a.txt", "b.txt"}, 2, "", "more than one PATH"}),
    [](const auto& info) { return std::string(info.param.name); });

// The folder holds the script but no Pagelark.ini, so the first start has to make the user's
// settings file. The same script then runs twice, and the runs are compared by their output and by
// what lies below the home folder.
TEST(DesktopStart, TheFirstStartWritesAndShowsTheWelcomeNoteAndTheSecondWritesNothing)
{
    QTemporaryDir folder;
    const fs::path here = folder.path().toStdString();
    writeAt(here / "look.drive", "select tree \"ROOT\"\nprint list\nselect list \"Welcome.txt\"\nprint viewer\n");
    const Finished first = runIn(here, binary("pagelark-drive"), {"look.drive"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const fs::path home = std::getenv("HOME");
    const fs::path userFile = fs::path(std::getenv("XDG_CONFIG_HOME")) / "pagelark" / "Pagelark.ini";
    EXPECT_NE(first.err.find("wrote the settings file " + userFile.string()), std::string::npos) << first.err;
    EXPECT_TRUE(fs::is_regular_file(userFile));
    EXPECT_NE(first.out.find("item \"Welcome.txt\""), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("font=h1 format=wordbreak \"Welcome to Pagelark \""), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("font=h2 format=wordbreak \"The markup \""), std::string::npos) << first.out;

    // Taken after the first start, so that it holds everything that start made. The second must
    // leave the same paths with the same contents.
    const auto before = contentsBelow(home);
    const Finished second = runIn(here, binary("pagelark-drive"), {"look.drive"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.err.find("wrote"), std::string::npos) << second.err;
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(contentsBelow(home), before);
}

// The two settings files differ only in the notes folder they name, so the folder that gets made
// tells which file was read. Pagelark.ini stands in the working folder as the one that must be
// passed over.
TEST(DesktopStart, ASettingsFileNamedOnTheCommandLineIsTheOnlyOneRead)
{
    QTemporaryDir folder;
    const fs::path here = folder.path().toStdString();
    writeAt(here / "Pagelark.ini", notesSettings("current-notes"));
    writeAt(here / "other.ini", notesSettings("named-notes"));
    QProcess pagelark;
    pagelark.setWorkingDirectory(folder.path());
    pagelark.start(binary("pagelark"), {"--settings", "other.ini"});
    // This program runs until it is killed, so the test waits for its window and not for its end.
    // The checks below count on the notes folder being made by then.
    ASSERT_TRUE(waitForInstance()) << pagelark.readAllStandardError().toStdString();
    EXPECT_TRUE(fs::is_directory(here / "named-notes"));
    EXPECT_FALSE(fs::exists(here / "current-notes"));
    EXPECT_FALSE(fs::exists(fs::path(std::getenv("XDG_CONFIG_HOME")) / "pagelark"));
    pagelark.kill();
    pagelark.waitForFinished();
    // Read after the process has ended, when all it wrote has arrived.
    EXPECT_NE(pagelark.readAllStandardError().toStdString().find("made the missing notes folder named-notes"),
              std::string::npos);
}

// The path is relative to the test's folder, and the message expected is the path, a colon and the
// text: "no-such.txt: no such file or folder".
struct BadPathCase {
    const char* name;
    const char* path;
    const char* said;
};

// ctest names each case by it.
void PrintTo(const BadPathCase& c, std::ostream* out)
{
    *out << c.name;
}

class BadPath : public testing::TestWithParam<BadPathCase> {};

// A path that cannot be opened must cost no more than a message: the window still has to appear.
TEST_P(BadPath, IsToldAboutAndTheProgramStillStarts)
{
    const BadPathCase& c = GetParam();
    QTemporaryDir folder;
    const fs::path here = folder.path().toStdString();
    writeAt(here / "Pagelark.ini", notesSettings("notes"));
    // Opening a pipe for reading blocks while nobody writes to it. A start that simply opened the
    // path would hang here, and its window might never be found.
    ASSERT_EQ(mkfifo((here / "pipe.txt").c_str(), 0600), 0);
    QProcess pagelark;
    pagelark.setWorkingDirectory(folder.path());
    pagelark.start(binary("pagelark"), {c.path});
    // A failure here does not end the test, so the process is still killed and the message below
    // still checked.
    EXPECT_TRUE(waitForInstance());
    pagelark.kill();
    pagelark.waitForFinished();
    const std::string said = pagelark.readAllStandardError().toStdString();
    EXPECT_NE(said.find(std::string(c.path) + ": " + c.said), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Desktop, BadPath,
                         testing::Values(BadPathCase{"missing", "no-such.txt", "no such file or folder"},
                                         BadPathCase{"pipe", "pipe.txt", "not a file or folder"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The prints are script lines the running program carries out once the path has reached it; they
// show the state the path led to.
struct HandOverCase {
    const char* name;
    const char* path;
    const char* prints;
    const char* shown;  // a line the running one prints
};

// ctest names each case by it.
void PrintTo(const HandOverCase& c, std::ostream* out)
{
    *out << c.name;
}

class HandOver : public testing::TestWithParam<HandOverCase> {};

// The first program runs a script that waits to be brought to the foreground. The second start is
// what releases it, and the prints that follow tell whether the path was opened there.
TEST_P(HandOver, ASecondStartHandsItsPathToTheRunningOne)
{
    const HandOverCase& c = GetParam();
    QTemporaryDir folder;
    const fs::path here = folder.path().toStdString();
    writeAt(here / "Pagelark.ini", notesSettings("notes"));
    writeAt(here / "notes" / "a" / "n.txt", "handed over\n");
    writeAt(here / "wait.drive", std::string("wait foreground\n") + c.prints);
    QProcess running;
    running.setWorkingDirectory(folder.path());
    running.start(binary("pagelark-drive"), {"wait.drive"});
    // The second start must come after the first one can be found, or it would meet no running
    // program to hand its path to.
    ASSERT_TRUE(waitForInstance());

    const Finished second = runIn(here, binary("pagelark"), {c.path});
    // An exit code of 0 shows that the second program ended by itself. Had it stayed open with a
    // window of its own, runToEnd would have stopped it after 30 seconds and given -1.
    EXPECT_EQ(second.exitCode, 0) << second.err;
    ASSERT_TRUE(running.waitForFinished(30000));
    const std::string shown = running.readAllStandardOutput().toStdString();
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown << running.readAllStandardError().toStdString();
}

// A note opens in the editor and a folder is selected in the tree with the browser still showing.
// The note is written with "\n" but expected as "\r\n", as the editor's text has it, and the print
// shows both characters as escapes.
INSTANTIATE_TEST_SUITE_P(
    Desktop, HandOver,
    testing::Values(HandOverCase{"note", "notes/a/n.txt", "print mode\nprint edit\n",
                                 "mode editor\nedit \"handed over\\r\\n\""},
                    HandOverCase{"folder", "notes/a", "print mode\nprint tree\n", "mode browser\nfolder \"ROOT\"\n  folder \"a\" selected"}),
    [](const auto& info) { return std::string(info.param.name); });

// Closing the descriptor does not remove the socket file, so the path exists while connections to
// it are refused. The first start has to get past it and still become reachable itself, which the
// second start proves by bringing it to the foreground.
TEST(DesktopStart, AStaleSocketNeverStopsAStart)
{
    const int stale = boundSocket(socketPath());
    ASSERT_GE(stale, 0);
    close(stale);  // bound, never listened to: what a crashed Pagelark leaves
    QTemporaryDir folder;
    const fs::path here = folder.path().toStdString();
    writeAt(here / "Pagelark.ini", notesSettings("notes"));
    writeAt(here / "wait.drive", "wait foreground\nprint foreground\n");
    QProcess running;
    running.setWorkingDirectory(folder.path());
    running.start(binary("pagelark-drive"), {"wait.drive"});
    ASSERT_TRUE(waitForInstance());
    // Started without a path, the second program only brings the running one forward, which ends
    // the script's wait.
    const Finished second = runIn(here, binary("pagelark"), {});
    EXPECT_EQ(second.exitCode, 0);
    ASSERT_TRUE(running.waitForFinished(30000));
    EXPECT_EQ(running.readAllStandardOutput().toStdString(), "foreground 1\n");
}

// The kernel completes a connection to a listening socket before it is accepted, so here
// connecting works and only the answer never comes. The start has to give up waiting and run its
// script itself, within runToEnd's 30 seconds.
TEST(DesktopStart, APeerThatDoesNotAnswerIsTakenOver)
{
    const int silent = boundSocket(socketPath());
    ASSERT_GE(silent, 0);
    ASSERT_EQ(listen(silent, 4), 0);  // connections wait in the backlog, unanswered
    QTemporaryDir folder;
    const fs::path here = folder.path().toStdString();
    writeAt(here / "Pagelark.ini", notesSettings("notes"));
    writeAt(here / "look.drive", "print mode\n");
    const Finished started = runIn(here, binary("pagelark-drive"), {"look.drive"});
    // Kept open until the program has ended; closed earlier, the socket would be a stale one,
    // which is the test above.
    close(silent);
    EXPECT_EQ(started.exitCode, 0) << started.err;
    EXPECT_EQ(started.out, "mode browser\n");
}

// The socket of another user: as root, a child makes it and then becomes
// "nobody", who listens on it and answers every request as Pagelark would.
struct OtherUserCase {
    const char* name;
    bool fileOfNobody;  // else root's, the tests' own user: a start may take it over
    const char* said;
};

// ctest names each case by it.
void PrintTo(const OtherUserCase& c, std::ostream* out)
{
    *out << c.name;
}

class OtherUsersSocket : public testing::TestWithParam<OtherUserCase> {};

// The child plays a running Pagelark owned by another user. A start that believed its answer would
// hand over and end without running its script, so the printed mode shows that it went on alone.
TEST_P(OtherUsersSocket, IsNeverTrustedAndTheStartGoesOnAlone)
{
    const OtherUserCase& c = GetParam();
    // Giving the file away and changing to another user both need root's rights.
    if (getuid() != 0)
        GTEST_SKIP() << "making a socket as another user needs root";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string path = socketPath();
    // The child writes one byte here once it listens, which keeps the start below from running
    // before the socket can answer.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        const int server = boundSocket(path);
        // The order matters. Binding and chown need root, and the group must change before the
        // user, since setgid would no longer be allowed afterwards. Listening comes last because
        // on Linux a connecting client sees the credentials held at the time of listen(), which
        // must be those of nobody.
        if (server < 0 || (c.fileOfNobody && chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) ||
            setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0 || listen(server, 4) != 0)
            _exit(1);
        (void)!write(ready[1], "r", 1);
        // Serves until the parent kills it, so it never returns into the test framework's code.
        for (;;) {
            const int connection = accept(server, nullptr, nullptr);
            char request[256];
            (void)!read(connection, request, sizeof request);
            (void)!write(connection, "here\nok\n", 8);
            close(connection);
        }
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    QTemporaryDir folder;
    const fs::path here = folder.path().toStdString();
    writeAt(here / "Pagelark.ini", notesSettings("notes"));
    writeAt(here / "look.drive", "print mode\n");
    const Finished started = runIn(here, binary("pagelark-drive"), {"look.drive"});
    struct stat status {};
    // Looked at before the child is killed and the checks run, so that it shows what the start
    // left behind.
    const bool socketStays = lstat(path.c_str(), &status) == 0;
    kill(child, SIGKILL);
    // Collects the killed child, so that no zombie process is left to the tests that follow.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(started.exitCode, 0) << started.err;
    EXPECT_EQ(started.out, "mode browser\n");
    EXPECT_NE(started.err.find(c.said), std::string::npos) << started.err;
    // Only a file that belongs to nobody has to survive. When the file is root's, the start may
    // replace it, so nothing is asked about it.
    if (c.fileOfNobody) {
        EXPECT_TRUE(socketStays) << "another user's socket was removed";
        EXPECT_EQ(status.st_uid, nobody->pw_uid);
    }
}

// The cases separate the two ways a socket can be foreign: by the owner of its file, and by the
// user of the process that listens on it while the file is the tests' own. Each has its own
// message.
INSTANTIATE_TEST_SUITE_P(Desktop, OtherUsersSocket,
                         testing::Values(OtherUserCase{"fileOfNobody", true, "belongs to another user; starting alone"},
                                         OtherUserCase{"servedByNobody", false, "is served by another user; starting alone"}),
                         [](const auto& info) { return std::string(info.param.name); });
