// The single-instance look-up across processes. A top-level window with a
// class name and a title listens on a local socket named from both, in the
// user's runtime folder. Another process talks to it in lines:
//   "find"                    answered "here": the window exists
//   "foreground"              brings the window forward
//   "copydata KIND BASE64"    answered "ok", then WM_COPYDATA reaches the window
// Nothing is trusted that is not the user's own: a socket file of another
// user is never connected to nor removed, and the process at the other end
// of a connection must run as the same user. A socket left by a process that
// ended, or whose process does not answer within a second, is taken over.

#include <QByteArray>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/registry.h"
#include "platform/single_instance.h"
#include "platform/user_folders.h"
#include "platform/window_object.h"
#include "platform/wstring.h"

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr const char* kForegroundRequest = "foreground\n";
constexpr qint64 kLongestRequest = 1 << 20;

struct Instances {
    std::map<HWND, std::unique_ptr<QLocalServer>> servers;
    std::list<std::unique_ptr<HWND__>> remoteWindows;
    int foregroundRequests = 0;
};

Instances& instances()
{
    static Instances state;
    return state;
}

// Empty when the user has no private folder for it.
QString socketName(const std::u16string& className, const std::u16string& title)
{
    const std::u16string folder = platform::runtimeFolder();
    if (folder.empty())
        return {};
    const QByteArray key = QByteArray::fromStdString(Utf16ToUtf8(className + u'\n' + title));
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
    return QString::fromStdString(Utf16ToUtf8(folder)) + QStringLiteral("/pagelark-%1").arg(QString::fromLatin1(digest));
}

void say(const QString& text)
{
    std::fprintf(stderr, "pagelark: %s\n", text.toLocal8Bit().constData());
}

// True when nothing is there yet, or what is there is the user's own.
bool mayUse(const QString& name)
{
    struct stat status;
    if (lstat(name.toLocal8Bit().constData(), &status) != 0)
        return true;
    if (status.st_uid == getuid())
        return true;
    say(QStringLiteral("%1 belongs to another user; starting alone").arg(name));
    return false;
}

bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    const int descriptor = static_cast<int>(socket.socketDescriptor());
    return getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
}

// A connection to a running instance, or null when there is none to trust.
std::unique_ptr<QLocalSocket> connectToInstance(const QString& name)
{
    if (name.isEmpty() || !mayUse(name))
        return nullptr;
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(name);
    if (!socket->waitForConnected(kConnectTimeoutMs))
        return nullptr;
    if (!peerIsThisUser(*socket)) {
        say(QStringLiteral("%1 is served by another user; starting alone").arg(name));
        return nullptr;
    }
    return socket;
}

// Sends one request line and waits for one answer line.
bool ask(QLocalSocket& socket, const QByteArray& request, const QByteArray& answer)
{
    socket.write(request);
    if (!socket.waitForBytesWritten(kConnectTimeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kConnectTimeoutMs))
            return false;
    }
    return socket.readLine().trimmed() == answer;
}

bool anotherIsListening(const QString& name)
{
    const std::unique_ptr<QLocalSocket> socket = connectToInstance(name);
    return socket && ask(*socket, "find\n", "here");
}

void bringForward()
{
    ++instances().foregroundRequests;
    // A minimised window is restored first (as Windows' SetForegroundWindow
    // of a program's own window, with its ShowWindow(SW_RESTORE)), then it
    // comes to the top and takes the keyboard.
    QWidget* screen = platform::screenWidget();
    if (screen->isMinimized())
        screen->setWindowState((screen->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    screen->show();
    screen->raise();
    screen->activateWindow();
}

// The data goes with the posted callback, so it lives until the window has
// handled it.
void deliverCopyData(HWND window, ULONG_PTR kind, QByteArray data)
{
    platform::postCallback([window, kind, data = std::move(data)] {
        COPYDATASTRUCT copy;
        copy.dwData = kind;
        copy.cbData = static_cast<DWORD>(data.size());
        copy.lpData = const_cast<char*>(data.constData());
        SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    });
}

void handleRequest(HWND window, QLocalSocket* connection, const QByteArray& line)
{
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words[0] == "find") {
        connection->write("here\n");
    } else if (words[0] == "foreground") {
        bringForward();
    } else if (words[0] == "copydata" && words.size() == 3) {
        bool isNumber = false;
        const ULONG_PTR kind = words[1].toULongLong(&isNumber);
        if (!isNumber)
            return;
        connection->write("ok\n");
        deliverCopyData(window, kind, QByteArray::fromBase64(words[2]));
    }
}

void serve(HWND window, QLocalSocket* connection)
{
    if (!peerIsThisUser(*connection)) {
        connection->abort();
        connection->deleteLater();
        return;
    }
    QObject::connect(connection, &QLocalSocket::readyRead, [window, connection] {
        while (connection->canReadLine())
            handleRequest(window, connection, connection->readLine());
        if (connection->bytesAvailable() > kLongestRequest)
            connection->abort();
    });
    QObject::connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
}

HWND__* remoteWindow(HWND handle)
{
    auto* window = reinterpret_cast<HWND__*>(reinterpret_cast<UINT_PTR>(handle) & ~static_cast<UINT_PTR>(1));
    for (const std::unique_ptr<HWND__>& remote : instances().remoteWindows) {
        if (remote.get() == window)
            return window;
    }
    return nullptr;
}

}  // namespace

namespace platform {

void listenAsInstance(HWND window)
{
    if (window->text.empty() || window->windowClass == nullptr || window->windowClass->builtIn)
        return;
    const QString name = socketName(window->windowClass->name, window->text);
    if (name.isEmpty() || !mayUse(name) || anotherIsListening(name))
        return;
    QLocalServer::removeServer(name);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name))
        return;
    QLocalServer* raw = server.get();
    QObject::connect(raw, &QLocalServer::newConnection, [raw, window] {
        while (QLocalSocket* connection = raw->nextPendingConnection())
            serve(window, connection);
    });
    instances().servers[window] = std::move(server);
}

void stopListeningAsInstance(HWND window)
{
    instances().servers.erase(window);
}

bool isRemoteWindow(HWND window)
{
    return window != nullptr && remoteWindow(window) != nullptr;
}

LRESULT sendToRemoteWindow(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_COPYDATA || lParam == 0)
        return FALSE;
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    const std::unique_ptr<QLocalSocket> socket = connectToInstance(QString::fromStdString(remoteWindow(window)->remoteName));
    if (!socket)
        return FALSE;
    const QByteArray data(static_cast<const char*>(copy->lpData), static_cast<qsizetype>(copy->cbData));
    const QByteArray request = "copydata " + QByteArray::number(static_cast<qulonglong>(copy->dwData)) + ' ' +
                               data.toBase64() + '\n';
    return ask(*socket, request, "ok") ? TRUE : FALSE;
}

}  // namespace platform

HWND FindWindowW(LPCWSTR className, LPCWSTR title)
{
    const std::u16string wantedClass = className ? className : u"";
    const std::u16string wantedTitle = title ? title : u"";
    for (HWND window : platform::topLevelWindows()) {
        if (window->windowClass && window->windowClass->name == wantedClass && window->text == wantedTitle)
            return window;
    }
    const QString name = socketName(wantedClass, wantedTitle);
    if (name.isEmpty()) {
        say(QStringLiteral("no private runtime folder for the single-instance socket; starting alone"));
        return nullptr;
    }
    if (!anotherIsListening(name))
        return nullptr;
    auto remote = std::make_unique<HWND__>();
    remote->remoteName = name.toStdString();
    remote->text = wantedTitle;
    HWND handle = remote.get();
    instances().remoteWindows.push_back(std::move(remote));
    return handle;
}

BOOL SetForegroundWindow(HWND window)
{
    // The shell's convention: the lowest bit asks for the owned windows too.
    auto* target = reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(window) & ~static_cast<UINT_PTR>(1));
    if (target == nullptr)
        return FALSE;
    if (target->remoteName.empty()) {
        bringForward();
        return TRUE;
    }
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(target->remoteName));
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return FALSE;
    socket.write(kForegroundRequest);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    return TRUE;
}

namespace platform {

int foregroundRequestsReceived()
{
    return instances().foregroundRequests;
}

}  // namespace platform
