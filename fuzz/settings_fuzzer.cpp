// The settings loader under any file: the input is written as the settings
// file, loaded into a fresh record, and every key of the record is looked up
// with getInt and getString, as typed and in capitals, as are section names
// and a key that is absent. Every text the record holds and every text
// getString answers must end inside its storage.

#include <iniparser.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;

// Besides every key of the record: section names, which hold no text, and
// keys that are never there.
constexpr LPCWSTR kOtherKeys[] = {
    u"Font",
    u"Scroll",
    u"Directory:",
    u":",
    u"",
};

// The settings file, in a folder of its own that goes when the run ends,
// made the current one.
class SettingsFile {
public:
    SettingsFile()
    {
        std::string pattern = (fs::temp_directory_path() / "pagelark-settings-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0)
            std::abort();
        folder = pattern;
    }
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;
    ~SettingsFile()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    void write(const std::uint8_t* data, std::size_t size) const
    {
        std::ofstream file(folder / "p.ini", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!file)
            std::abort();
    }

    fs::path folder;
    const std::u16string path = u"p.ini";
};

SettingsFile& settingsFile()
{
    static SettingsFile file;
    return file;
}

// The library's complaints about malformed lines are expected here.
int ignoreParserError(const char*, ...)
{
    return 0;
}

template <std::size_t Size>
void requireTerminated(const WCHAR (&field)[Size])
{
    if (std::char_traits<char16_t>::find(field, Size, u'\0') == nullptr) {
        std::fprintf(stderr, "a text field of the record has no terminator\n");
        std::abort();
    }
}

void requireTerminatedFields(const Settings& settings)
{
    requireTerminated(settings.wysiwygTitleFont);
    requireTerminated(settings.editTitleFont);
    requireTerminated(settings.editorWysiwyg);
    requireTerminated(settings.browserMode);
    requireTerminated(settings.defaultFile);
    requireTerminated(settings.initMode);
    requireTerminated(settings.faceName);
}

std::u16string inCapitals(std::u16string_view key)
{
    std::u16string capitals(key);
    for (char16_t& c : capitals) {
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return capitals;
}

// The answer is read to its end, so a text that does not end inside its
// storage shows.
std::size_t lookUp(const Settings& settings, LPCWSTR key)
{
    std::size_t seen = static_cast<std::size_t>(settings.getInt(key));
    if (LPCWSTR text = settings.getString(key))
        seen += std::char_traits<char16_t>::length(text);
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    iniparser_set_error_callback(ignoreParserError);
    settingsFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const SettingsFile& file = settingsFile();
    file.write(data, size);
    Settings settings;
    if (settings.load(file.path.c_str())) {
        requireTerminatedFields(settings);
        volatile std::size_t seen = 0;
        for (const SettingsKey& key : settingsKeys())
            seen = seen + lookUp(settings, key.name) + lookUp(settings, inCapitals(key.name).c_str());
        for (LPCWSTR key : kOtherKeys)
            seen = seen + lookUp(settings, key) + lookUp(settings, inCapitals(key).c_str());
    }
    // The program loads its record once and keeps it; here each input has a
    // record of its own, whose dictionary goes with it.
    iniparser_freedict(settings.dictionary);
    settings.dictionary = nullptr;
    return 0;
}
