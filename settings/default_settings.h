#pragma once
// The built-in settings: the value every key the program reads has at a
// first start, with a comment that says what it does. They are the values
// of the demo's settings file, sized for a 480 x 640 screen.

#include <span>
#include <string>
#include <string_view>

#include "platform/types.h"

struct DefaultSetting {
    LPCWSTR key;  // as settingsKeys() names it
    LPCWSTR value;
    LPCWSTR comment;
};

// One entry per key, in the order of settingsKeys(). The notes folder's
// value is empty here: the caller chooses it.
std::span<const DefaultSetting> defaultSettings();

// A settings file holding every built-in key with its comment, the notes
// folder set to `notesFolder`.
std::u16string defaultSettingsText(std::u16string_view notesFolder);
