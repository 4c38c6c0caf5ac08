/*
 * Carries the screen widget's title, icon and placement to and from the desktop. The placement is
 * read from window.ini at start, checked against the present screens and applied; on saving it is
 * written back only when it differs from what is stored. Both directions go through the same file
 * helper, and an empty path from it turns them into no-ops.
 */
#include "platform/desktop_window.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <optional>

#include "platform/gdi_objects.h"
#include "platform/user_folders.h"
#include "platform/window_object.h"
#include "platform/wstring.h"

namespace {

// Smaller than the smallest Pocket PC screen is no size to restore.
constexpr int kSmallestSide = 240;

QString stateFile()
{
    const std::u16string folder = platform::stateFolder();
    return folder.empty() ? QString() : QString::fromStdString(Utf16ToUtf8(folder)) + QStringLiteral("/window.ini");
}

std::optional<QRect> storedPlacement()
{
    const QString path = stateFile();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    QSettings state(path, QSettings::IniFormat);
    bool numbers[4] = {};
    // A missing key fails toInt() just as a malformed one does, so an incomplete file counts as no
    // placement at all.
    const QRect placement(state.value("Window/x").toInt(&numbers[0]), state.value("Window/y").toInt(&numbers[1]),
                          state.value("Window/width").toInt(&numbers[2]), state.value("Window/height").toInt(&numbers[3]));
    for (bool isNumber : numbers) {
        if (!isNumber)
            return std::nullopt;
    }
    return placement;
}

bool fitsOnAScreen(const QRect& placement)
{
    if (placement.width() < kSmallestSide || placement.height() < kSmallestSide)
        return false;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // One screen must hold the whole rectangle; a window that spanned two screens is not
        // restored.
        if (screen->geometry().contains(placement))
            return true;
    }
    return false;
}

QRect placementOf(const QWidget& screen)
{
    // pos() includes the window frame and size() does not, which is what move() and resize()
    // expect. Taking both from geometry() would shift the window by its frame at each run.
    return QRect(screen.pos(), screen.size());
}

}  // namespace

BOOL SHSetNavBarText(HWND, LPCWSTR text)
{
    platform::screenWidget()->setWindowTitle(QString::fromStdString(Utf16ToUtf8(text ? text : u"")));
    return TRUE;
}

namespace platform {

void useDesktopIcon(HICON icon)
{
    if (icon == nullptr)
        return;
    QIcon desktopIcon;
    for (const QImage& image : icon->images)
        desktopIcon.addPixmap(QPixmap::fromImage(image));
    QApplication::setWindowIcon(desktopIcon);
}

void restoreWindowState()
{
    const std::optional<QRect> placement = storedPlacement();
    if (!placement || !fitsOnAScreen(*placement))
        return;
    QWidget* screen = screenWidget();
    screen->move(placement->topLeft());
    screen->resize(placement->size());
}

void saveWindowState()
{
    const QWidget* screen = screenWidget();
    const QString path = stateFile();
    // A hidden screen is not saved, so call this while it is still showing. With nothing stored,
    // the comparison is unequal and the first placement is written.
    if (!screen->isVisible() || path.isEmpty() || storedPlacement() == placementOf(*screen))
        return;
    if (!QDir().mkpath(QFileInfo(path).path()))
        return;
    QSettings state(path, QSettings::IniFormat);
    const QRect placement = placementOf(*screen);
    state.setValue("Window/x", placement.x());
    state.setValue("Window/y", placement.y());
    state.setValue("Window/width", placement.width());
    state.setValue("Window/height", placement.height());
}

}  // namespace platform
