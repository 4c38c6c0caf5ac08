#pragma once
// Writing changed settings back into a settings file, touching only the
// lines of the keys that changed: every other line, comment and byte stays
// as it was, and the file is replaced atomically.

#include <span>
#include <string>
#include <string_view>

// A key as the program names it ("BrowserMode:browser.mode") and its new text.
struct SettingChange {
    std::u16string key;
    std::u16string value;
};

// The file's bytes with the changes made. The line of a key found (in its
// section, the case of either ignored) keeps its spelling, spacing, comment
// and line end; only the value changes, quoted when it must be. A key not
// found is added after the last line of its section; a section not found
// is added at the end. New lines end as the file's first line does.
std::string withSettingChanges(std::string_view bytes, std::span<const SettingChange> changes);

// Rewrites the file at `path` (made when missing, its folder included) with
// the changes; false when it cannot be read or written, the file then being
// as it was.
bool writeSettingChanges(const std::u16string& path, std::span<const SettingChange> changes);

// The user's own settings file, Pagelark.ini in the user's configuration
// folder (platform/user_folders.h); empty when that folder cannot be known.
std::u16string userSettingsFile();
