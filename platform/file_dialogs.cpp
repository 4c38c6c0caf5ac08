// The file dialogs over a non-native QFileDialog, shown with application
// modality and run in the platform's modal loop like every dialog, so
// timers, posted messages and the driver's steps keep flowing while it is
// open. Tests and the driver answer them through the testing interface.

#include "platform/full_path.h"
#include "platform/file_dialogs.h"

#include <QFileDialog>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>

#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/window_object.h"

struct ITEMIDLIST {
    std::u16string path;
};

namespace {

// "Notes\0*.txt\0All\0*.*\0\0" as Qt's name filters, "Notes (*.txt)".
QStringList nameFiltersOf(LPCWSTR filter)
{
    QStringList filters;
    while (filter != nullptr && filter[0] != 0) {
        const QString description = QString::fromUtf16(filter);
        filter += description.size() + 1;
        const QString patterns = QString::fromUtf16(filter);
        filter += patterns.size() + 1;
        filters.push_back(description + QStringLiteral(" (") + QString(patterns).replace(u';', u' ') +
                          QStringLiteral(")"));
    }
    return filters;
}

// A test harness may answer in the user's place.
std::optional<std::optional<std::u16string>> queuedAnswer(const std::u16string& title)
{
    const auto& intercept = platform::registry().observers.fileDialog;
    if (!intercept)
        return std::nullopt;
    return intercept(title);
}

std::optional<std::u16string> runFileDialog(QFileDialog& dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Over the program's screen, as the device's file dialogs are: the
    // desktop's own size for it runs past a narrow screen.
    const QWidget* screen = platform::screenWidget();
    dialog.setMinimumSize(0, 0);
    dialog.setGeometry(QRect(screen->mapToGlobal(QPoint(0, 0)), screen->size()));
    bool finished = false;
    QObject::connect(&dialog, &QFileDialog::finished, [&] {
        finished = true;
        platform::wakeWaitingLoop();
    });
    dialog.show();
    if (!platform::runModalLoop([&] { return finished; }) || dialog.result() != QDialog::Accepted ||
        dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdU16String();
}

std::optional<std::u16string> chosenPath(const std::u16string& title, LPCWSTR initialFolder, bool folders,
                                         const QStringList& filters)
{
    if (std::optional<std::optional<std::u16string>> answer = queuedAnswer(title))
        return *answer;
    QFileDialog dialog(platform::screenWidget(), QString::fromStdU16String(title));
    if (initialFolder != nullptr && initialFolder[0] != 0)
        dialog.setDirectory(QString::fromStdString(nativePath(initialFolder)));
    if (folders) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(filters);
    }
    return runFileDialog(dialog);
}

// Copies the text with its zero when it fits the buffer.
bool copyInto(const std::u16string& text, LPWSTR buffer, std::size_t size)
{
    if (buffer == nullptr || text.size() + 1 > size)
        return false;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return true;
}

}  // namespace

BOOL GetOpenFileNameW(OPENFILENAMEW* open)
{
    if (open == nullptr)
        return FALSE;
    const std::u16string title = open->lpstrTitle ? open->lpstrTitle : u"Open";
    QStringList filters = nameFiltersOf(open->lpstrFilter);
    if (open->nFilterIndex > 1 && open->nFilterIndex <= static_cast<DWORD>(filters.size()))
        filters.move(static_cast<qsizetype>(open->nFilterIndex - 1), 0);
    const std::optional<std::u16string> path = chosenPath(title, open->lpstrInitialDir, false, filters);
    return path && copyInto(*path, open->lpstrFile, open->nMaxFile);
}

LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* browse)
{
    if (browse == nullptr)
        return nullptr;
    const std::u16string title = browse->lpszTitle ? browse->lpszTitle : u"Folder";
    std::optional<std::u16string> path = chosenPath(title, nullptr, true, {});
    if (!path)
        return nullptr;
    if (browse->pszDisplayName != nullptr) {
        const std::u16string full = fullPath(*path);
        const std::u16string name = full.substr(full.rfind(u'/') + 1);
        if (!copyInto(name, browse->pszDisplayName, MAX_PATH))
            browse->pszDisplayName[0] = 0;
    }
    return new ITEMIDLIST{std::move(*path)};
}

BOOL SHGetPathFromIDListW(LPITEMIDLIST folder, LPWSTR path)
{
    return folder != nullptr && copyInto(folder->path, path, MAX_PATH);
}

void CoTaskMemFree(void* memory)
{
    delete static_cast<ITEMIDLIST*>(memory);
}
