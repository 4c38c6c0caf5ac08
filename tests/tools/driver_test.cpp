// The driver as a process of its own, in a folder of its own: what it prints
// of the files below the root folder, and how it ends when the program will
// not close.

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <linux/capability.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kDriverTimeoutMs = 60000;

// A status of -1 stands for a driver that crashed or was killed; otherwise it is the exit code.
struct DriverOutcome {
    bool finished = false;
    int status = -1;
    std::string printed;
    std::string errors;
};

// Without these capabilities root, as everyone else, is kept out of a
// folder whose mode allows no one in. Dropped from the bounding set, they do
// not come back when the driver is started.
void giveUpReadingEverything()
{
    // This runs in the forked child before the driver starts, so the test process keeps its own
    // capabilities. Other users are passed over, as dropping from the bounding set needs a
    // privilege they normally lack.
    if (geteuid() == 0) {
        prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    }
}

class DriverRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        write("Pagelark.ini",
              "[Directory]\ndirectory.defaultfile = notes\n[Init]\ninit.mode = browser\n"
              "[BrowserMode]\nbrowser.mode = all\n");
        // The driver gets this folder both for temporary files and as XDG_RUNTIME_DIR, which is
        // expected to be open to its owner alone.
        fs::create_directories(path("run"));
        fs::permissions(path("run"), fs::perms::owner_all);
    }

    void TearDown() override
    {
        // Locked folders are opened again before the member `folder` is destroyed, as their
        // contents could not be removed otherwise.
        for (const fs::path& locked : lockedFolders)
            fs::permissions(locked, fs::perms::owner_all);
    }

    fs::path path(const std::string& relative) const { return fs::path(folder.path().toStdString()) / relative; }

    void write(const std::string& relative, const std::string& content) const
    {
        fs::create_directories(path(relative).parent_path());
        std::ofstream(path(relative), std::ios::binary) << content;
    }

    // Anything the folder is to hold must be written before this call; afterwards, a user without
    // root's powers cannot get in.
    void lock(const std::string& relative)
    {
        fs::permissions(path(relative), fs::perms::none);
        lockedFolders.push_back(path(relative));
    }

    DriverOutcome run(const std::string& script) const
    {
        write("script.drive", script);
        QProcess driver;
        driver.setWorkingDirectory(folder.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("TMPDIR", QString::fromStdString(path("run").string()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(path("run").string()));
        driver.setProcessEnvironment(environment);
        // The modifier is called between fork and exec, the one place where the change reaches the
        // driver and not the tests.
        driver.setChildProcessModifier(giveUpReadingEverything);
        driver.start(QStringLiteral(PAGELARK_BINARY_DIR "/pagelark-drive"), {QStringLiteral("script.drive")});
        DriverOutcome outcome;
        outcome.finished = driver.waitForFinished(kDriverTimeoutMs);
        if (!outcome.finished) {
            driver.kill();
            // The second wait lets the killed process be collected, so that its exit status and
            // the output it left can be read below.
            driver.waitForFinished();
        }
        outcome.status = driver.exitStatus() == QProcess::NormalExit ? driver.exitCode() : -1;
        outcome.printed = driver.readAllStandardOutput().toStdString();
        outcome.errors = driver.readAllStandardError().toStdString();
        return outcome;
    }

    QTemporaryDir folder;
    std::vector<fs::path> lockedFolders;
};

TEST_F(DriverRun, PrintFilesNamesLinksAndGoesPastFoldersItCannotRead)
{
    write("notes/a/n.txt", "abc");
    // The links cover a target outside the root folder, one that does not exist, and a folder
    // inside the root. Each is expected to be printed with its target as written here, not
    // resolved.
    fs::create_symlink("../outside.txt", path("notes/a/link.txt"));
    fs::create_symlink("/nowhere", path("notes/dangling"));
    fs::create_directory_symlink("a", path("notes/linked"));
    write("notes/locked/secret.txt", "hidden");
    write("notes/z/after.txt", "ok");
    write("outside.txt", "outside the root");
    // Locked last, once secret.txt is in it.
    lock("notes/locked");

    const DriverOutcome outcome = run("print files\n");

    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    // Entries come in name order, with a folder's contents right after it. The sizes are bytes:
    // "abc" gives 3 and "ok" gives 2. Nothing is listed below "linked", so links are not followed,
    // and "z" after "locked" shows that an unreadable folder does not end the listing or change
    // the status from 0.
    EXPECT_EQ(outcome.printed,
              "folder \"a\"\n"
              "link \"a/link.txt\" -> \"../outside.txt\"\n"
              "file \"a/n.txt\" 3\n"
              "link \"dangling\" -> \"/nowhere\"\n"
              "link \"linked\" -> \"a\"\n"
              "unreadable \"locked\"\n"
              "folder \"z\"\n"
              "file \"z/after.txt\" 2\n");
}

TEST_F(DriverRun, EndsWhenTheProgramWillNotClose)
{
    struct Case {
        const char* answer;
        int status;
        std::string errors;
    };
    // Refusing to close with IDCANCEL must end the driver with status 1 and a message, while IDNO
    // lets the program close and gives 0.
    const Case cases[] = {
        {"IDCANCEL", 1, "the program did not close at the end of the script\n"},
        {"IDNO", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Written anew for each case, so the second does not depend on what the first left.
        write("notes/n.txt", "kept");

        const DriverOutcome outcome =
            run(std::string("open \"n.txt\"\nmenu \"Smart\"\ntype \"changed\"\nanswer ") + c.answer + "\n");

        ASSERT_TRUE(outcome.finished) << "the driver did not end";
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_NE(outcome.errors.find(c.errors), std::string::npos) << outcome.errors;
        std::ifstream note(path("notes/n.txt"));
        // In both cases the typed text must not reach the file: neither answer saves it.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(note), {}), "kept");
    }
}

}  // namespace
