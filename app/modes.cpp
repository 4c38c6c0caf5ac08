#include "app/modes.h"

#include "app/main_window.h"

// One translation unit, so the objects are constructed in the order written.
Settings settingsRecord;
ModeEditor editorMode;
ModeBrowser browserMode;
FontRegistry fontRegistry;

namespace {

// Both modes exist and are hidden; the settings name the one to show. A
// missing or unknown name starts the browser, where the notes are found.
Mode* startMode(LPCWSTR startName)
{
    if (startName != nullptr && lstrcmpW(startName, u"editor") == 0)
        return &editorMode;
    return &browserMode;
}

}  // namespace

void createModes(HINSTANCE instance, HWND mainWindow, Settings* settings)
{
    LPCWSTR startName = settings->getString(u"Init:init.mode");
    for (LPCWSTR className : {u"ModeBrowser", u"ModeEditor", u"FolderBrowser", u"FileBrowser", u"MemoViewer"})
        registerChildWindowClass(instance, className);
    browserMode.create(instance, mainWindow, settings);
    editorMode.create(instance, mainWindow, settings);
    browserMode.ModeBrowser::show(0);
    editorMode.ModeEditor::show(0);
    FontRegistry::instance()->init(settings);
    currentMode = startMode(startName);
    currentMode->show(1);
}
