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
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/full_path.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/wstring.h"

namespace {

// Allocates the text plus one terminator and nothing more: u"text" takes (4 + 1) * 2 = 10 bytes.
// The exact size matters because clipboardBlock works the length out from LocalSize. The caller
// owns the block until SetClipboardData accepts it.
HLOCAL localCopy(std::u16string_view text)
{
    HLOCAL memory = LocalAlloc(LMEM_FIXED, (text.size() + 1) * sizeof(char16_t));
    auto* characters = static_cast<char16_t*>(memory);
    std::copy(text.begin(), text.end(), characters);
    // LMEM_FIXED does not ask for zeroed memory and the copy stops at the last character, so the
    // terminator has to be written here.
    characters[text.size()] = 0;
    return memory;
}

// As the editor copies: the clipboard takes the memory.
void putOnClipboard(std::u16string_view text)
{
    // A failed ASSERT returns from this helper alone; the calling test carries on with whatever
    // the clipboard held before.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_NE(SetClipboardData(CF_TEXT, localCopy(text)), nullptr);
    EXPECT_TRUE(CloseClipboard());
}

// The whole block GetClipboardData hands out, terminator included.
std::optional<std::u16string> clipboardBlock()
{
    // nullopt stands both for a clipboard that would not open and for one without text, so callers
    // must not leave it open before calling.
    if (!OpenClipboard(nullptr))
        return std::nullopt;
    std::optional<std::u16string> block;
    if (HLOCAL data = GetClipboardData(CF_TEXT)) {
        const auto* characters = static_cast<const char16_t*>(data);
        // The length comes from the block size, not from a search for zero, so a missing or
        // doubled terminator shows up in the comparison. u"plain" gives 12 / 2 = 6 units. The copy
        // is made before closing, since the block belongs to the clipboard.
        block.emplace(characters, LocalSize(data) / sizeof(char16_t));
    }
    CloseClipboard();
    return block;
}

// Makes the zero part of the string's counted length, so that == checks it: u"plain" becomes 6
// units, matching what clipboardBlock returns.
std::u16string withZero(std::u16string_view text)
{
    return std::u16string(text) + u'\0';
}

// The clipboard is state shared by the whole process, so each test on this fixture starts with it
// closed and empty.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A test that left early through an ASSERT may have kept the clipboard open. The result is
        // ignored because closing a closed clipboard just returns false.
        CloseClipboard();
        // Cleared through Qt because EmptyClipboard works only while the clipboard is open.
        QGuiApplication::clipboard()->clear();
    }
};

TEST(LocalMemory, KeepsItsSizeAndZeroesWhenAsked)
{
    // Size 0 must still give a real block, told apart from a failure by its non-null pointer;
    // all_of is then trivially true over the empty range.
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{32770}}) {
        HLOCAL memory = LocalAlloc(LMEM_ZEROINIT, bytes);
        ASSERT_NE(memory, nullptr) << bytes;
        EXPECT_EQ(LocalSize(memory), bytes);
        const auto* first = static_cast<const unsigned char*>(memory);
        EXPECT_TRUE(std::all_of(first, first + bytes, [](unsigned char b) { return b == 0; })) << bytes;
        // Null is the success value of LocalFree, and freeing null counts as success too.
        EXPECT_EQ(LocalFree(memory), nullptr);
    }
    EXPECT_EQ(LocalSize(nullptr), 0u);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST_F(ClipboardTest, OpensOnceAtATime)
{
    EXPECT_TRUE(OpenClipboard(nullptr));
    // Opening does not nest: the second attempt is refused even with the same null owner, and the
    // one close below is enough to make a further close fail.
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, WorksOnlyWhileOpen)
{
    // The text is put there through Qt, leaving the clipboard closed for the calls below. Each of
    // them must be refused and must leave this text untouched.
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
    // The empty text must come back as a block holding just its terminator, not as no data. The
    // longest one makes 16383 + 1 = 16384 units, or 32768 bytes.
    const std::u16string texts[] = {
        u"",
        u"plain",
        u"한국어 메모\r\n둘째 줄",
        u"tab\tand\u00A0no-break space",
        std::u16string(16383, u'가'),
    };
    for (const std::u16string& text : texts) {
        putOnClipboard(text);
        // Qt sees the text without the terminator, while the block read back below includes it.
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdU16String(), text);
        EXPECT_EQ(clipboardBlock(), withZero(text)) << "length " << text.size();
    }
}

TEST_F(ClipboardTest, TextOfAnotherProgramComesBackAsUtf16WithItsZero)
{
    // The lone \n must come back as it is, not widened to \r\n.
    QGuiApplication::clipboard()->setText(QStringLiteral("다른 프로그램\nother"));
    EXPECT_EQ(clipboardBlock(), withZero(u"다른 프로그램\nother"));
}

TEST_F(ClipboardTest, NoTextGivesNoData)
{
    EXPECT_EQ(clipboardBlock(), std::nullopt);
}

TEST_F(ClipboardTest, FilesCopiedElsewhereAreNoText)
{
    // setMimeData takes ownership of the object, so it is not deleted here.
    auto* files = new QMimeData;
    // QMimeData::text() falls back to the URLs when there is no plain text, so reading text
    // through it alone would turn a copied file into text to paste.
    files->setUrls({QUrl::fromLocalFile(QStringLiteral("/notes/a.txt"))});
    QGuiApplication::clipboard()->setMimeData(files);
    EXPECT_EQ(clipboardBlock(), std::nullopt);
}

TEST_F(ClipboardTest, EmptyClipboardClearsTheSystemClipboard)
{
    putOnClipboard(u"before");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    // Asked before closing: the emptying must take effect within the same open session.
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    CloseClipboard();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST_F(ClipboardTest, ALaterSetReplacesTheEarlierMemory)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    SetClipboardData(CF_TEXT, localCopy(u"first"));
    // No EmptyClipboard in between, so setting a format again must itself replace the earlier
    // block, which by then belongs to the clipboard.
    SetClipboardData(CF_TEXT, localCopy(u"second"));
    HLOCAL read = GetClipboardData(CF_TEXT);
    // Reading twice must not invalidate the first pointer; both are dereferenced below while the
    // clipboard is still open.
    HLOCAL readAgain = GetClipboardData(CF_TEXT);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(readAgain, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(read)), u"second") << "the first read stays valid";
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(readAgain)), u"second");
    CloseClipboard();
}

// File lists: CF_HDROP with the drop effect, as the browser puts them there.

HLOCAL dropFilesOf(const std::vector<std::u16string>& paths)
{
    std::u16string text;
    for (const std::u16string& path : paths)
        text += path + u'\0';
    // Each path ends with its own zero and a further zero ends the list. {u"/n.txt"} gives 6 + 1 +
    // 1 = 8 units, 16 bytes behind the header.
    text += u'\0';
    HLOCAL block = LocalAlloc(LMEM_ZEROINIT, sizeof(DROPFILES) + text.size() * sizeof(char16_t));
    DROPFILES header;
    // A byte offset from the start of the block to the first path, here directly behind the
    // header.
    header.pFiles = sizeof(DROPFILES);
    // Marks the paths as UTF-16 rather than single-byte text.
    header.fWide = TRUE;
    std::memcpy(block, &header, sizeof header);
    std::memcpy(static_cast<char*>(block) + sizeof header, text.data(), text.size() * sizeof(char16_t));
    return block;
}

// The block holds the bare DWORD with no header; filesOnClipboard copies the same number of bytes
// back out.
HLOCAL dropEffectOf(DWORD effect)
{
    HLOCAL block = LocalAlloc(LMEM_FIXED, sizeof effect);
    std::memcpy(block, &effect, sizeof effect);
    return block;
}

void putFilesOnClipboard(const std::vector<std::u16string>& paths, DWORD effect)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // The effect goes in before the list it belongs to, so both must still be combined into one
    // offer when the list arrives afterwards.
    EXPECT_NE(SetClipboardData(RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT), dropEffectOf(effect)), nullptr);
    EXPECT_NE(SetClipboardData(CF_HDROP, dropFilesOf(paths)), nullptr);
    CloseClipboard();
}

// An effect of nullopt means that the clipboard offered none, which is different from any effect
// value. The defaulted comparison also checks the order of the paths.
struct ClipboardFiles {
    std::vector<std::u16string> paths;
    std::optional<DWORD> effect;
    bool operator==(const ClipboardFiles&) const = default;
};

// GoogleTest prints failed comparisons through this operator; -1 stands for a missing effect.
std::ostream& operator<<(std::ostream& out, const ClipboardFiles& files)
{
    for (const std::u16string& path : files.paths)
        out << "[" << Utf16ToUtf8(path) << "] ";
    return out << "effect " << (files.effect ? static_cast<int>(*files.effect) : -1);
}

// Reads the list back through the calls the application would use. A clipboard that will not open
// gives the same empty result as one without files.
ClipboardFiles filesOnClipboard()
{
    ClipboardFiles files;
    if (!OpenClipboard(nullptr))
        return files;
    if (auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP))) {
        // Index 0xFFFFFFFF asks for the number of paths instead of a path.
        for (UINT i = 0; i < DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0); ++i) {
            // With no buffer the call returns the length without the terminator, so the string
            // gets exactly the path's size.
            std::u16string path(DragQueryFileW(drop, i, nullptr, 0), u'\0');
            // The size passed counts the terminator: u"/n.txt" has length 6 and passes 7. The
            // seventh unit lands on the string's own closing zero, where writing a zero is
            // allowed.
            DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
            files.paths.push_back(path);
        }
    }
    if (HLOCAL effect = GetClipboardData(RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT))) {
        DWORD value = 0;
        std::memcpy(&value, effect, sizeof value);
        files.effect = value;
    }
    CloseClipboard();
    return files;
}

// Looks at the raw bytes through Qt, past the functions under test. A type that is not offered
// gives an empty array, just like a clipboard with no data.
QByteArray systemData(const char* type)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->data(QString::fromLatin1(type)) : QByteArray();
}

// Stores the bytes exactly as given, so line ends and percent escapes reach the reader as a file
// manager would have written them. The clipboard takes over the object.
void putMimeData(const std::vector<std::pair<const char*, QByteArray>>& formats)
{
    auto* data = new QMimeData;
    for (const auto& [type, bytes] : formats)
        data->setData(QString::fromLatin1(type), bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

TEST_F(ClipboardTest, AFileListIsOfferedAsUrlsAndAsGnomesCopiedFiles)
{
    // A single E9 byte is not valid UTF-8, yet the name must survive the round trip. The space
    // after it also ends the hex escape; a hex digit there would be read as part of it.
    const std::u16string odd = Utf8ToUtf16("/notes/caf\xE9 #1.txt");
    // The first path also checks tidying: backslashes turn into slashes, the doubled one collapses
    // and the trailing one goes, leaving /notes/a/n.txt.
    putFilesOnClipboard({u"\\notes\\a\\\\n.txt\\", odd, u"/notes/한글 폴더"}, DROPEFFECT_COPY);
    // The odd byte is escaped as it stands, as %E9 and not as the UTF-8 pair for é; the space
    // becomes %20 and # becomes %23, which would otherwise start a fragment.
    const QByteArray urls = "file:///notes/a/n.txt\nfile:///notes/caf%E9%20%231.txt\n"
                            "file:///notes/%ED%95%9C%EA%B8%80%20%ED%8F%B4%EB%8D%94";
    // The two lists differ in their line ends: the URI list closes every line with \r\n, the last
    // included, while the GNOME list separates with \n and ends without one.
    EXPECT_EQ(systemData("text/uri-list"), QByteArray(urls).replace("\n", "\r\n") + "\r\n");
    EXPECT_EQ(systemData("x-special/gnome-copied-files"), "copy\n" + urls);
    EXPECT_EQ(systemData("application/x-kde-cutselection"), "0");
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("text/plain")));
    EXPECT_EQ(clipboardBlock(), std::nullopt) << "a file list is no text to paste";
    EXPECT_EQ(filesOnClipboard(),
              (ClipboardFiles{{u"/notes/a/n.txt", odd, u"/notes/한글 폴더"}, DROPEFFECT_COPY}));
    // The second list must replace all formats of the first, with the drop effect now showing as
    // "cut" and as "1".
    putFilesOnClipboard({u"/notes/b.txt"}, DROPEFFECT_MOVE);
    EXPECT_EQ(systemData("x-special/gnome-copied-files"), "cut\nfile:///notes/b.txt");
    EXPECT_EQ(systemData("application/x-kde-cutselection"), "1");
    EXPECT_EQ(filesOnClipboard(), (ClipboardFiles{{u"/notes/b.txt"}, DROPEFFECT_MOVE}));
}

TEST_F(ClipboardTest, ARelativePathIsOfferedFromTheTopOfTheFileSystem)
{
    // Dot segments are resolved too: notes\.\a\..\b.txt comes down to notes/b.txt before it is
    // made absolute.
    putFilesOnClipboard({u"notes\\.\\a\\..\\b.txt"}, DROPEFFECT_COPY);
    EXPECT_EQ(filesOnClipboard().paths, std::vector<std::u16string>{fullPath(u"notes/b.txt")});
    // The line above has fullPath on its expected side, so it alone would not show that the result
    // is absolute.
    EXPECT_TRUE(fullPath(u"notes/b.txt").starts_with(u"/"));
}

// What file managers put there, and what comes of it.
TEST_F(ClipboardTest, AFileManagersListComesBackAsPathsWithItsDropEffect)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, QByteArray>> formats;
        ClipboardFiles expected;
    };
    // A list without any cut mark counts as a copy. An empty host and localhost are local; another
    // host, another scheme or a relative URL is dropped, and when nothing remains there is no
    // effect either. A file URL offered as plain text is no file list.
    const std::vector<Case> cases = {
        {"gnome cut", {{"x-special/gnome-copied-files", "cut\nfile:///a/n.txt\nfile:///a/b%20c\n"}},
         {{u"/a/n.txt", u"/a/b c"}, DROPEFFECT_MOVE}},
        {"gnome copy", {{"x-special/gnome-copied-files", "copy\nfile:///a/n.txt"}}, {{u"/a/n.txt"}, DROPEFFECT_COPY}},
        {"uri list", {{"text/uri-list", "# a comment\r\nfile:///a/n.txt\r\nfile://localhost/a/m.txt\r\n"}},
         {{u"/a/n.txt", u"/a/m.txt"}, DROPEFFECT_COPY}},
        {"kde cut", {{"text/uri-list", "file:///a/n.txt\r\n"}, {"application/x-kde-cutselection", "1"}},
         {{u"/a/n.txt"}, DROPEFFECT_MOVE}},
        {"bytes that are no UTF-8", {{"text/uri-list", "file:///a/caf%E9.txt\r\n"}},
         {{Utf8ToUtf16("/a/caf\xE9.txt")}, DROPEFFECT_COPY}},
        {"no local files", {{"text/uri-list", "https://example.org/n.txt\r\nfile://host/a/n.txt\r\nfile:relative\r\n"}},
         {{}, std::nullopt}},
        {"text only", {{"text/plain", "file:///a/n.txt"}}, {{}, std::nullopt}},
    };
    for (const Case& c : cases) {
        putMimeData(c.formats);
        EXPECT_EQ(filesOnClipboard(), c.expected) << c.name;
    }
}

TEST_F(ClipboardTest, TextAndAFileListLiveSideBySideAndEmptyClearsBoth)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, localCopy(u"text"));
    // No drop effect is set with this list, so reading it back below must give a copy.
    SetClipboardData(CF_HDROP, dropFilesOf({u"/n.txt"}));
    CloseClipboard();
    EXPECT_EQ(clipboardBlock(), withZero(u"text"));
    EXPECT_EQ(filesOnClipboard(), (ClipboardFiles{{u"/n.txt"}, DROPEFFECT_COPY}));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(clipboardBlock(), std::nullopt);
    EXPECT_EQ(filesOnClipboard(), ClipboardFiles{});
}

TEST(DragQueryFile, CountsMeasuresAndCopiesWithinTheBuffer)
{
    HLOCAL block = dropFilesOf({u"/a/first.txt", u"/b"});
    // The block is used directly as the handle without passing through the clipboard, so it stays
    // the test's to free.
    auto drop = static_cast<HDROP>(block);
    EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    EXPECT_EQ(DragQueryFileW(drop, 0, nullptr, 0), 12u);
    // Two paths have indices 0 and 1; index 2 is the first one past the end and gives 0.
    EXPECT_EQ(DragQueryFileW(drop, 2, nullptr, 0), 0u);
    // Filled with x so that a terminator left unwritten would show in the comparisons.
    WCHAR buffer[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
    // The capacity of 6 includes the terminator, so 5 of the 12 characters fit and the return
    // value counts those copied.
    EXPECT_EQ(DragQueryFileW(drop, 0, buffer, 6), 5u);
    EXPECT_EQ(std::u16string(buffer), u"/a/fi");
    EXPECT_EQ(DragQueryFileW(drop, 1, buffer, 6), 2u);
    EXPECT_EQ(std::u16string(buffer), u"/b");
    LocalFree(block);
    // A block that ends before its list does: no path runs past it.
    HLOCAL cut = LocalAlloc(LMEM_ZEROINIT, sizeof(DROPFILES) + 4);
    DROPFILES header;
    // The list is said to start 100 bytes behind the header, but the block has only 4 bytes there,
    // so the offset itself must be checked against the block's size.
    header.pFiles = sizeof(DROPFILES) + 100;
    header.fWide = TRUE;
    std::memcpy(cut, &header, sizeof header);
    EXPECT_EQ(DragQueryFileW(static_cast<HDROP>(cut), 0xFFFFFFFF, nullptr, 0), 0u);
    LocalFree(cut);
}

TEST(RegisterClipboardFormat, GivesTheSameFormatForTheSameName)
{
    const UINT effect = RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT);
    // Registered formats lie from 0xC000 upwards, clear of the predefined ones such as CF_TEXT.
    EXPECT_GE(effect, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT), effect);
    EXPECT_NE(RegisterClipboardFormatW(u"Another"), effect);
}

// Across processes, on an X server of the test's own.

constexpr const char* kPeerVariable = "PAGELARK_CLIPBOARD_PEER";
constexpr char16_t kSharedText[] = u"클립보드 clipboard\r\n둘째 줄";
// In milliseconds. It bounds each single wait, not a whole test, and also how long a peer keeps
// offering.
constexpr int kWaitMs = 10000;

// Only the presence of the variable counts, not its value. It keeps the peer tests idle when
// someone runs disabled tests by hand.
bool isPeer()
{
    return std::getenv(kPeerVariable) != nullptr;
}

// An Xvfb that picks a free display itself (-displayfd) and says which once
// it accepts connections; it is stopped with the object.
class XServer {
public:
    // Asks the server to stop, forces it after three seconds, then waits again so that the process
    // is gone before its QProcess is destroyed.
    ~XServer()
    {
        process_.terminate();
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(3000);
    }

    bool start()
    {
        // Descriptor 1 is standard output, so the display number arrives through the pipe that
        // start reads.
        const QStringList arguments = {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                       QStringLiteral("-nolisten"),  QStringLiteral("tcp"),
                                       QStringLiteral("-screen"),    QStringLiteral("0"),
                                       QStringLiteral("320x240x24")};
        process_.start(QStringLiteral("Xvfb"), arguments);
        QByteArray said;
        // The number may come in pieces, so it is complete only with its newline. The loop also
        // ends when the server exits, fails to launch or stays silent too long.
        while (!said.contains('\n') && process_.waitForReadyRead(kWaitMs))
            said += process_.readAllStandardOutput();
        // "99\n" becomes ":99". Without an answer this is a bare ":", so display() is of use only
        // after start has returned true.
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
    // Starts from the inherited environment so that the peer still finds its libraries; the
    // entries set below replace inherited ones.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QString::fromLatin1(kPeerVariable), QStringLiteral("1"));
    peer.setProcessEnvironment(environment);
    // The peer tests carry the DISABLED_ prefix so that ordinary runs pass over them. The flag
    // lifts that and the filter narrows the run to the one test.
    const QStringList arguments = {QStringLiteral("--gtest_also_run_disabled_tests"),
                                   QStringLiteral("--gtest_filter=ClipboardPeer.") + test};
    peer.start(QCoreApplication::applicationFilePath(), arguments);
}

// Searches everything gathered so far because the marker can be split between two reads. The
// output stays with the caller, who can show it when the wait fails.
bool waitForOutput(QProcess& process, const QByteArray& marker, QByteArray& output)
{
    while (!output.contains(marker) && process.waitForReadyRead(kWaitMs))
        output += process.readAllStandardOutput();
    return output.contains(marker);
}

// The text a peer printed after "text:", as UTF-8 in hexadecimal.
std::optional<QString> printedText(const QByteArray& output)
{
    // GoogleTest writes its own progress to the same stream, so the line is found by its prefix.
    // Hexadecimal keeps line breaks inside the text from splitting it.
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
    // Declared before the peers, so it is destroyed after them and outlives their connections.
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";

    QProcess offering;
    startPeer(offering, server.display(), QStringLiteral("DISABLED_OffersTextUntilStdinCloses"));
    QByteArray offered;
    // The reader may start only once the text is on offer, or it could find an empty clipboard.
    ASSERT_TRUE(waitForOutput(offering, "offering", offered)) << offered.toStdString();

    QProcess reading;
    startPeer(reading, server.display(), QStringLiteral("DISABLED_PrintsTheClipboardsText"));
    reading.closeWriteChannel();
    ASSERT_TRUE(reading.waitForFinished(kWaitMs));
    const QByteArray output = reading.readAllStandardOutput();
    // On X11 the owning program hands over the data on request, so the offering peer must live
    // until the reader is done. Closing its input then lets it quit.
    offering.closeWriteChannel();
    offering.waitForFinished(kWaitMs);

    EXPECT_EQ(printedText(output), QString::fromUtf16(kSharedText)) << output.toStdString();
}

// Like printedText, but returns raw bytes, since the URL lists and paths are compared byte for
// byte.
std::optional<QByteArray> printedLine(const QByteArray& output, const QByteArray& prefix)
{
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith(prefix))
            return QByteArray::fromHex(line.mid(prefix.size()).trimmed());
    }
    return std::nullopt;
}

// One peer offers until its input closes, another reads and prints.
QByteArray runPeers(const QString& offer, const QString& read)
{
    XServer server;
    // Failures come back as text in place of the output. Such text has no line with the expected
    // prefix, so the caller's comparison fails and prints the reason.
    if (!server.start())
        return "Xvfb did not start";
    QProcess offering;
    startPeer(offering, server.display(), offer);
    QByteArray offered;
    if (!waitForOutput(offering, "offering", offered))
        return "no offer: " + offered;
    QProcess reading;
    startPeer(reading, server.display(), read);
    reading.closeWriteChannel();
    reading.waitForFinished(kWaitMs);
    const QByteArray output = reading.readAllStandardOutput();
    offering.closeWriteChannel();
    offering.waitForFinished(kWaitMs);
    return output;
}

// Joined with a newline, which neither path contains, so sharedPathList can split it again. The
// statics are built on first use and last as long as the process, which keeps the returned
// reference valid.
const std::u16string& sharedPaths()
{
    static const std::u16string paths[] = {u"/notes/a/n.txt", Utf8ToUtf16("/notes/caf\xE9 폴더")};
    static const std::u16string joined = paths[0] + u'\n' + paths[1];
    return joined;
}

TEST(ClipboardAcrossProcesses, AFileListCutHereIsAFileManagersCutList)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    const QByteArray output = runPeers(QStringLiteral("DISABLED_OffersACutFileListUntilStdinCloses"),
                                       QStringLiteral("DISABLED_PrintsTheFileManagersFormats"));
    const QByteArray urls = "file:///notes/a/n.txt\nfile:///notes/caf%E9%20%ED%8F%B4%EB%8D%94";
    EXPECT_EQ(printedLine(output, "gnome:"), "cut\n" + urls) << output.toStdString();
    EXPECT_EQ(printedLine(output, "uris:"), QByteArray(urls).replace("\n", "\r\n") + "\r\n") << output.toStdString();
}

TEST(ClipboardAcrossProcesses, AFileManagersCutListIsAFileListHere)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    const QByteArray output = runPeers(QStringLiteral("DISABLED_OffersAFileManagersCutListUntilStdinCloses"),
                                       QStringLiteral("DISABLED_PrintsTheFileList"));
    EXPECT_EQ(printedLine(output, "files:"), QByteArray::fromStdString(Utf16ToUtf8(sharedPaths())))
        << output.toStdString();
    // DROPEFFECT_MOVE is 2; the peer prints its decimal digit in hexadecimal as 32, which
    // printedLine turns back into "2".
    EXPECT_EQ(printedLine(output, "effect:"), QByteArray("2"))
        << output.toStdString();
}

// The peers: run only by the test above, in processes of their own.

TEST(ClipboardPeer, DISABLED_OffersTextUntilStdinCloses)
{
    if (!isPeer())
        GTEST_SKIP() << "started by ClipboardAcrossProcesses";
    putOnClipboard(kSharedText);
    // The flush matters: output to a pipe is buffered, and the parent waits for this word before
    // it starts the reader.
    std::cout << "offering" << std::endl;
    QEventLoop loop;
    // Closing the parent's end makes descriptor 0 readable at end of file, which activates the
    // notifier and ends the loop.
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    // Qt answers other programs' requests for the clipboard from the event loop, so without it the
    // text could not be fetched.
    loop.exec();
}

TEST(ClipboardPeer, DISABLED_PrintsTheClipboardsText)
{
    if (!isPeer())
        GTEST_SKIP() << "started by ClipboardAcrossProcesses";
    // Reads through Qt alone, so this peer stands for a program that knows nothing of the
    // functions under test.
    std::cout << "text:" << QGuiApplication::clipboard()->text().toUtf8().toHex().toStdString() << std::endl;
}


// Call it after the clipboard has been filled, because the parent starts the reader as soon as it
// sees the word printed here.
void offerUntilStdinCloses()
{
    std::cout << "offering" << std::endl;
    QEventLoop loop;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
}

std::vector<std::u16string> sharedPathList()
{
    const std::u16string& joined = sharedPaths();
    const std::size_t split = joined.find(u'\n');
    return {joined.substr(0, split), joined.substr(split + 1)};
}

TEST(ClipboardPeer, DISABLED_OffersACutFileListUntilStdinCloses)
{
    if (!isPeer())
        GTEST_SKIP() << "started by ClipboardAcrossProcesses";
    putFilesOnClipboard(sharedPathList(), DROPEFFECT_MOVE);
    offerUntilStdinCloses();
}

TEST(ClipboardPeer, DISABLED_PrintsTheFileManagersFormats)
{
    if (!isPeer())
        GTEST_SKIP() << "started by ClipboardAcrossProcesses";
    std::cout << "gnome:" << systemData("x-special/gnome-copied-files").toHex().toStdString() << "\n"
              << "uris:" << systemData("text/uri-list").toHex().toStdString() << std::endl;
}

TEST(ClipboardPeer, DISABLED_OffersAFileManagersCutListUntilStdinCloses)
{
    if (!isPeer())
        GTEST_SKIP() << "started by ClipboardAcrossProcesses";
    // No KDE cut mark is given, so the first line of the GNOME list is the one sign that this is a
    // move.
    putMimeData({{"x-special/gnome-copied-files", "cut\nfile:///notes/a/n.txt\nfile:///notes/caf%E9%20%ED%8F%B4%EB%8D%94"},
                 {"text/uri-list", "file:///notes/a/n.txt\r\nfile:///notes/caf%E9%20%ED%8F%B4%EB%8D%94\r\n"}});
    offerUntilStdinCloses();
}

TEST(ClipboardPeer, DISABLED_PrintsTheFileList)
{
    if (!isPeer())
        GTEST_SKIP() << "started by ClipboardAcrossProcesses";
    const ClipboardFiles files = filesOnClipboard();
    std::u16string joined;
    // The separator goes in front of every path but the first, giving the same form as
    // sharedPaths.
    for (const std::u16string& path : files.paths)
        joined += (joined.empty() ? u"" : u"\n") + path;
    // A missing effect is printed as "none", which the parent cannot mistake for a number.
    const QByteArray effect = files.effect ? QByteArray::number(*files.effect) : QByteArray("none");
    std::cout << "files:" << QByteArray::fromStdString(Utf16ToUtf8(joined)).toHex().toStdString() << "\n"
              << "effect:" << effect.toHex().toStdString() << std::endl;
}

}  // namespace
