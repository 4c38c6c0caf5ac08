#pragma once
// The base of the two modes of the main window, and the mode in effect.

#include <string>

#include "platform/platform.h"

class Mode {
public:
    virtual ~Mode() = default;

    virtual void show(int visible);
    virtual void setFolder(LPCWSTR relativePath);
    virtual void setFolderPath(LPCWSTR path);
    virtual void setFile(LPCWSTR path);
    virtual LRESULT paint(HDC dc, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual LRESULT onCommand(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual LRESULT onSize(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual LRESULT onChildMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    HWND window = nullptr;
    std::u16string relativeFolder;  // the current folder, relative to the root
    std::u16string folderPath;      // the current folder's full path
    std::u16string filePath;        // the current note file's full path
    LPCWSTR rootFolder = nullptr;   // the settings record's root folder text
};

// The mode whose window is shown and whose soft-key bar is in effect.
extern Mode* currentMode;
