/*
 * Holds the pointer to the current mode and the base versions of showing a mode and setting its
 * paths.
 */
#include "app/mode.h"

Mode* currentMode = nullptr;

void Mode::show(int visible)
{
    ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
}

void Mode::setFolder(LPCWSTR relativePath)
{
    relativeFolder = relativePath;
    // The two parts are joined without a separator, so the relative path must bring its own.
    folderPath = rootFolder ? rootFolder : u"";
    folderPath += relativeFolder;
}

void Mode::setFolderPath(LPCWSTR path)
{
    folderPath = path;
}

void Mode::setFile(LPCWSTR path)
{
    filePath = path;
}
