#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <list>
#include <map>
#include <memory>
#include <unistd.h>

#include "platform/single_instance.h"
#include "platform/testing.h"
#include "platform/window_object.h"
#include "platform/wstring.h"

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr const char* kForegroundRequest = "foreground\n";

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

QString socketName(const std::u16string& className, const std::u16string& title)
{
    const QByteArray key = QByteArray::fromStdString(Utf16ToUtf8(className + u'\n' + title));
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
    return QDir(QDir::tempPath()).filePath(QStringLiteral("pagelark-%1-%2").arg(getuid()).arg(QString::fromLatin1(digest)));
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

bool anotherIsListening(const QString& name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    return probe.waitForConnected(kConnectTimeoutMs);
}

}  // namespace

namespace platform {

void listenAsInstance(HWND window)
{
    if (window->text.empty() || window->windowClass == nullptr || window->windowClass->builtIn)
        return;
    const QString name = socketName(window->windowClass->name, window->text);
    if (anotherIsListening(name))
        return;
    QLocalServer::removeServer(name);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name))
        return;
    QLocalServer* raw = server.get();
    QObject::connect(raw, &QLocalServer::newConnection, [raw] {
        while (QLocalSocket* connection = raw->nextPendingConnection()) {
            QObject::connect(connection, &QLocalSocket::readyRead, [connection] {
                if (connection->readAll().contains("foreground"))
                    bringForward();
            });
            QObject::connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        }
    });
    instances().servers[window] = std::move(server);
}

void stopListeningAsInstance(HWND window)
{
    instances().servers.erase(window);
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

namespace platform::testing {

int foregroundRequests()
{
    return instances().foregroundRequests;
}

}  // namespace platform::testing
