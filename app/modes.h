#pragma once
// The program's global objects, constructed before the entry function runs
// in this order: the settings record, the editor mode, the browser mode, the
// font registry; and the building of both modes at start-up.

#include "browser/mode_browser.h"
#include "editor/mode_editor.h"
#include "settings/settings.h"
#include "viewer/font_style.h"

extern Settings settingsRecord;
extern ModeEditor editorMode;
extern ModeBrowser browserMode;
extern FontRegistry fontRegistry;

void createModes(HINSTANCE instance, HWND mainWindow, Settings* settings);
