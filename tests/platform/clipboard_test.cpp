// Local memory and the clipboard: UTF-16 text under format 1 going to and
// coming from the system clipboard, in this process and to another one on a
// real X server.

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "platform/clipboard.h"

namespace {

HLOCAL localCopy(std::u16string_view text)
{
    HLOCAL memory = LocalAlloc(LMEM_FIXED, (text.size() + 1) * sizeof(char16_t));
    auto* characters = static_cast<char16_t*>(memory);
    std::copy(text.begin(), text.end(), characters);
    characters[text.size()] = 0;
    return memory;
}

// As the editor copies: the clipboard takes the memory.
void putOnClipboard(std::u16string_view text)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_NE(SetClipboardData(CF_TEXT, localCopy(text)), nullptr);
    EXPECT_TRUE(CloseClipboard());
}

// The whole block GetClipboardData hands out, terminator included.
std::optional<std::u16string> clipboardBlock()
{
    if (!OpenClipboard(nullptr))
        return std::nullopt;
    std::optional<std::u16string> block;
    if (HLOCAL data = GetClipboardData(CF_TEXT)) {
        const auto* characters = static_cast<const char16_t*>(data);
        block.emplace(characters, LocalSize(data) / sizeof(char16_t));
    }
    CloseClipboard();
    return block;
}

std::u16string withZero(std::u16string_view text)
{
    return std::u16string(text) + u'\0';
}

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CloseClipboard();
        QGuiApplication::clipboard()->clear();
    }
};

TEST(LocalMemory, KeepsItsSizeAndZeroesWhenAsked)
{
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{32770}}) {
        HLOCAL memory = LocalAlloc(LMEM_ZEROINIT, bytes);
        ASSERT_NE(memory, nullptr) << bytes;
        EXPECT_EQ(LocalSize(memory), bytes);
        const auto* first = static_cast<const unsigned char*>(memory);
        EXPECT_TRUE(std::all_of(first, first + bytes, [](unsigned char b) { return b == 0; })) << bytes;
        EXPECT_EQ(LocalFree(memory), nullptr);
    }
    EXPECT_EQ(LocalSize(nullptr), 0u);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST_F(ClipboardTest, OpensOnceAtATime)
{
    EXPECT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, WorksOnlyWhileOpen)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    HLOCAL memory = localCopy(u"refused");
    EXPECT_EQ(SetClipboardData(CF_TEXT, memory), nullptr);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    LocalFree(memory);  // refused memory stays the caller's
}

TEST_F(ClipboardTest, TextSetHereComesBackTheSameAndReachesTheSystemClipboard)
{
    const std::u16string texts[] = {
        u"",
        u"plain",
        u"한국어 메모\r\n둘째 줄",
        u"tab\tand\u00A0no-break space",
        std::u16string(16383, u'가'),
    };
    for (const std::u16string& text : texts) {
        putOnClipboard(text);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdU16String(), text);
        EXPECT_EQ(clipboardBlock(), withZero(text)) << "length " << text.size();
    }
}

TEST_F(ClipboardTest, TextOfAnotherProgramComesBackAsUtf16WithItsZero)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("다른 프로그램\nother"));
    EXPECT_EQ(clipboardBlock(), withZero(u"다른 프로그램\nother"));
}

TEST_F(ClipboardTest, NoTextGivesNoData)
{
    EXPECT_EQ(clipboardBlock(), std::nullopt);
}

TEST_F(ClipboardTest, FilesCopiedElsewhereAreNoText)
{
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(QStringLiteral("/notes/a.txt"))});
    QGuiApplication::clipboard()->setMimeData(files);
    EXPECT_EQ(clipboardBlock(), std::nullopt);
}

TEST_F(ClipboardTest, EmptyClipboardClearsTheSystemClipboard)
{
    putOnClipboard(u"before");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    CloseClipboard();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST_F(ClipboardTest, ALaterSetReplacesTheEarlierMemory)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    SetClipboardData(CF_TEXT, localCopy(u"first"));
    SetClipboardData(CF_TEXT, localCopy(u"second"));
    HLOCAL read = GetClipboardData(CF_TEXT);
    HLOCAL readAgain = GetClipboardData(CF_TEXT);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(readAgain, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(read)), u"second") << "the first read stays valid";
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(readAgain)), u"second");
    CloseClipboard();
}

// Across processes, on an X server of the test's own.

constexpr const char* kPeerVariable = "PAGELARK_CLIPBOARD_PEER";
constexpr char16_t kSharedText[] = u"클립보드 clipboard\r\n둘째 줄";
constexpr int kWaitMs = 10000;

bool isPeer()
{
    return std::getenv(kPeerVariable) != nullptr;
}

// An Xvfb that picks a free display itself (-displayfd) and says which once
// it accepts connections; it is stopped with the object.
class XServer {
public:
    ~XServer()
    {
        process_.terminate();
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(3000);
    }

    bool start()
    {
        const QStringList arguments = {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                       QStringLiteral("-nolisten"),  QStringLiteral("tcp"),
                                       QStringLiteral("-screen"),    QStringLiteral("0"),
                                       QStringLiteral("320x240x24")};
        process_.start(QStringLiteral("Xvfb"), arguments);
        QByteArray said;
        while (!said.contains('\n') && process_.waitForReadyRead(kWaitMs))
            said += process_.readAllStandardOutput();
        display_ = QStringLiteral(":") + QString::fromLatin1(said.trimmed());
        return said.contains('\n');
    }

    QString display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};

// This test program again, running one peer test on Qt's xcb platform.
void startPeer(QProcess& peer, const QString& display, const QString& test)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QString::fromLatin1(kPeerVariable), QStringLiteral("1"));
    peer.setProcessEnvironment(environment);
    const QStringList arguments = {QStringLiteral("--gtest_also_run_disabled_tests"),
                                   QStringLiteral("--gtest_filter=ClipboardPeer.") + test};
    peer.start(QCoreApplication::applicationFilePath(), arguments);
}

bool waitForOutput(QProcess& process, const QByteArray& marker, QByteArray& output)
{
    while (!output.contains(marker) && process.waitForReadyRead(kWaitMs))
        output += process.readAllStandardOutput();
    return output.contains(marker);
}

// The text a peer printed after "text:", as UTF-8 in hexadecimal.
std::optional<QString> printedText(const QByteArray& output)
{
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("text:"))
            return QString::fromUtf8(QByteArray::fromHex(line.mid(5).trimmed()));
    }
    return std::nullopt;
}

TEST(ClipboardAcrossProcesses, TextCopiedHereIsPlainTextForAnotherProgram)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";

    QProcess offering;
    startPeer(offering, server.display(), QStringLiteral("DISABLED_OffersTextUntilStdinCloses"));
    QByteArray offered;
    ASSERT_TRUE(waitForOutput(offering, "offering", offered)) << offered.toStdString();

    QProcess reading;
    startPeer(reading, server.display(), QStringLiteral("DISABLED_PrintsTheClipboardsText"));
    reading.closeWriteChannel();
    ASSERT_TRUE(reading.waitForFinished(kWaitMs));
    const QByteArray output = reading.readAllStandardOutput();
    offering.closeWriteChannel();
    offering.waitForFinished(kWaitMs);

    EXPECT_EQ(printedText(output), QString::fromUtf16(kSharedText)) << output.toStdString();
}

// The peers: run only by the test above, in processes of their own.

TEST(ClipboardPeer, DISABLED_OffersTextUntilStdinCloses)
{
    if (!isPeer())
        GTEST_SKIP() << "started by ClipboardAcrossProcesses";
    putOnClipboard(kSharedText);
    std::cout << "offering" << std::endl;
    QEventLoop loop;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(ClipboardPeer, DISABLED_PrintsTheClipboardsText)
{
    if (!isPeer())
        GTEST_SKIP() << "started by ClipboardAcrossProcesses";
    std::cout << "text:" << QGuiApplication::clipboard()->text().toUtf8().toHex().toStdString() << std::endl;
}

}  // namespace
