#pragma once
// The settings record: the settings file loaded once at start-up. Some keys
// are copied into fixed fields; the others are looked up live.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/types.h"

struct _dictionary_;

class Settings {
public:
    Settings() = default;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Loads the file; true when it gave a dictionary. On false the fields
    // keep what they held.
    bool load(LPCWSTR path);
    // Loads settings written in the file's syntax, as load does a file.
    bool loadText(std::string_view text);
    // The key's value converted as wcstol with base 0 does; 0 when absent.
    int getInt(LPCWSTR key) const;
    // The key's text, valid for the whole run; null when absent.
    LPCWSTR getString(LPCWSTR key) const;
    // Gives the key a new text, both for the look-ups and in the field the
    // key is copied into (the Option dialog's changes).
    void setValue(LPCWSTR key, std::u16string_view value);

    // The settings file that was loaded, as it was named; empty when none was.
    std::u16string loadedPath;

    _dictionary_* dictionary = nullptr;

    std::int16_t wysiwygTitleLocation = 0;
    std::int8_t wysiwygTitleSize = 0;
    WCHAR wysiwygTitleFont[32] = {};
    std::uint16_t wysiwygViewerBorderTop = 0;
    std::uint16_t wysiwygViewerBorderLeft = 0;
    std::uint16_t wysiwygViewerBorderRight = 0;
    std::uint16_t wysiwygViewerBorderBottom = 0;
    RECT wysiwygViewerBorders;
    std::int8_t wysiwygViewerRatio = 0;

    std::int16_t editTitleLocation = 0;
    std::int8_t editTitleSize = 0;
    WCHAR editTitleFont[32] = {};
    std::uint16_t editViewerBorderTop = 0;
    std::uint16_t editViewerBorderLeft = 0;
    std::uint16_t editViewerBorderRight = 0;
    std::uint16_t editViewerBorderBottom = 0;
    RECT editViewerBorders;

    WCHAR editorWysiwyg[16] = {};

    std::uint16_t treeBorderTop = 0;
    std::uint16_t treeBorderLeft = 0;
    std::uint16_t treeBorderRight = 0;
    std::uint16_t treeBorderBottom = 0;
    std::uint16_t fileListBorderTop = 0;
    std::uint16_t fileListBorderLeft = 0;
    std::uint16_t fileListBorderRight = 0;
    std::uint16_t fileListBorderBottom = 0;
    std::int16_t previewBorderTop = 0;
    std::int16_t previewBorderLeft = 0;
    std::int16_t previewBorderRight = 0;
    std::int16_t previewBorderBottom = 0;
    std::uint8_t verRatio = 0;
    std::uint8_t horRatio = 0;
    RECT treeBorders;
    RECT fileListBorders;
    RECT previewBorders;

    WCHAR browserMode[32] = {};
    WCHAR defaultFile[64] = {};  // the root folder of the notes
    std::int32_t syncFirstLine = 0;
    WCHAR initMode[8] = {};

    std::int8_t h1Size = 0;
    std::int8_t h2Size = 0;
    std::int8_t h3Size = 0;
    std::int8_t h4Size = 0;
    std::int8_t h5Size = 0;
    std::int8_t normalSize = 0;
    std::int16_t h1Weight = 0;
    std::int16_t h2Weight = 0;
    std::int16_t h3Weight = 0;
    std::int16_t h4Weight = 0;
    std::int16_t h5Weight = 0;
    std::int16_t normalWeight = 0;
    std::int8_t indentHead = 0;
    std::int8_t indentGap = 0;
    std::int8_t indentNumberGap = 0;
    WCHAR faceName[32] = {};

    std::uint8_t timeMillies = 0;  // drag-scrolling timer period
    std::uint8_t decrease = 0;     // drag-scrolling slow-down per tick

private:
    // Keeps the dictionary and fills the fields from it; false for none.
    bool take(_dictionary_* loaded);

    // getString's answers, by the UTF-8 text each was converted from. Never
    // emptied, so every answer stays valid for the whole run.
    mutable std::map<std::string, std::u16string, std::less<>> convertedTexts;
};

// A field of the record as it stands: an integer field's number, or a text
// field's text.
using SettingsFieldValue = std::variant<long long, std::u16string_view>;

// A key of the settings file and the field of the record it is copied into.
struct SettingsKey {
    LPCWSTR name;  // as the program names it, "Section:dotted.key"
    // Fills the field from the key's stored text, null when it is absent.
    void (*copy)(Settings& settings, const char* storedText);
    SettingsFieldValue (*field)(const Settings& settings);
};

// Every key the program reads, in the order the loader copies them.
std::span<const SettingsKey> settingsKeys();
