#pragma once
// The base of the panes inside the modes: the folder tree, the note list and
// the rendered view.

#include "platform/platform.h"

class Mode;
class Settings;

class Pane {
public:
    Pane() = default;
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;
    virtual ~Pane() { settings = nullptr; }

    void moveTo(int x, int y, int width, int height);
    void focus();
    bool hasFocus() const;

    HWND window = nullptr;
    RECT rectangle;              // as given to create, in the mode window's client coordinates
    Mode* owner = nullptr;       // the mode that holds this pane
    HINSTANCE instance = nullptr;
    const Settings* settings = nullptr;
};
