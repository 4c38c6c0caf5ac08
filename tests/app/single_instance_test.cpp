// Two real processes: a second start finds the first, brings it to the
// front and ends at once with 0, without a window and without reading its
// settings file.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <sys/stat.h>

#include "platform/platform.h"

namespace {

QString binary(const char* name)
{
    return QString::fromUtf8(PAGELARK_BINARY_DIR) + "/" + name;
}

void writeFile(const QString& path, const std::string& content)
{
    std::ofstream(path.toStdString()) << content;
}

}  // namespace

TEST(SingleInstance, SecondStartBringsTheFirstForwardAndEnds)
{
    QTemporaryDir first;
    QTemporaryDir second;
    writeFile(first.filePath("Pagelark.ini"), "[Init]\ninit.mode = browser\n[Directory]\ndirectory.defaultfile = notes\n");
    writeFile(first.filePath("wait.drive"), "wait foreground\nprint foreground\n");
    // The second start would block on this pipe if it ever opened its settings.
    ASSERT_EQ(mkfifo(second.filePath("Pagelark.ini").toLocal8Bit().constData(), 0600), 0);

    QProcess running;
    running.setWorkingDirectory(first.path());
    running.start(binary("pagelark-drive"), {first.filePath("wait.drive")});
    ASSERT_TRUE(running.waitForStarted());
    bool up = false;
    for (int attempt = 0; attempt < 200 && !up; ++attempt) {
        up = FindWindowW(u"PAGELARK", u"Pagelark") != nullptr;
        if (!up)
            running.waitForFinished(50);
    }
    ASSERT_TRUE(up) << "the first instance never came up";

    QProcess again;
    again.setWorkingDirectory(second.path());
    again.start(binary("pagelark"), {});
    ASSERT_TRUE(again.waitForFinished(15000)) << "the second start did not end";
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(again.exitCode(), 0);

    ASSERT_TRUE(running.waitForFinished(15000));
    EXPECT_EQ(running.exitCode(), 0) << running.readAllStandardError().toStdString();
    EXPECT_EQ(running.readAllStandardOutput().toStdString(), "foreground 1\n");
}
