/*
 * Fills the settings record at start and makes sure the notes folder it names is there. A path
 * stored by setSettingsFile has to be set before loadStartSettings runs, since it decides whether
 * the look-up happens. The look-up tries its candidates in turn, and a first start follows only if
 * none loads and none exists. Failures to create folders or files are reported on stderr and the
 * start goes on.
 */
#include "app/start_settings.h"

#include <cstdio>

#include "app/welcome_note.h"
#include "platform/platform.h"
#include "platform/user_folders.h"
#include "settings/default_settings.h"
#include "settings/settings.h"
#include "settings/settings_writer.h"

namespace {

constexpr LPCWSTR kNotesFolderKey = u"Directory:directory.defaultfile";

std::u16string& namedSettingsFile()
{
    // Built on first use and returned by reference, so setSettingsFile and loadStartSettings share
    // this one string.
    static std::u16string path;
    return path;
}

// The format must hold exactly one %s, which receives the path as UTF-8.
void say(const char* format, const std::u16string& path)
{
    std::fprintf(stderr, format, Utf16ToUtf8(path).c_str());
    std::fputc('\n', stderr);
}

bool exists(const std::u16string& path)
{
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isFolder(const std::u16string& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folder and every missing folder above it; true when it is there.
bool createFolderPath(const std::u16string& path)
{
    // The search starts at index 1 so that a leading separator does not yield an empty name:
    // "/a/b/c" creates "/a", then "/a/b", and the call after the loop creates the whole path.
    // Results are ignored because folders that already exist fail too; the final isFolder decides.
    for (std::size_t end = path.find_first_of(u"/\\", 1); end != std::u16string::npos;
         end = path.find_first_of(u"/\\", end + 1))
        CreateDirectoryW(path.substr(0, end).c_str(), nullptr);
    CreateDirectoryW(path.c_str(), nullptr);
    return isFolder(path);
}

std::u16string folderOf(const std::u16string& path)
{
    // Without a separator the position is npos and the whole path comes back.
    return path.substr(0, path.find_last_of(u"/\\"));
}

// Writes a file that does not exist yet; an existing one is never touched.
bool writeNewFile(const std::u16string& path, LPCWSTR text)
{
    // CREATE_NEW fails if the file exists, so the "w" open below, which truncates, and the delete
    // on failure only reach a file made here.
    HANDLE claimed = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (claimed == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(claimed);
    TextStream* file = _wfopen(path.c_str(), u"w");
    const bool written = file != nullptr && fputws(text, file) >= 0;
    // fclose comes before the test of written, so the stream is closed even after a failed write,
    // and an error on the last flush counts as failure.
    if (file != nullptr && fclose(file) == 0 && written)
        return true;
    DeleteFileW(path.c_str());
    return false;
}

bool loadFirstThatLoads(Settings& settings)
{
    if (settings.load(u"Pagelark.ini"))
        return true;
    const std::u16string userFile = userSettingsFile();
    if (exists(userFile) && settings.load(userFile.c_str()))
        return true;
    return settings.load(u"\\PagelarkTest\\Pagelark.txt");
}

bool anySettingsFileExists()
{
    return exists(u"Pagelark.ini") || exists(userSettingsFile()) || exists(u"\\PagelarkTest\\Pagelark.txt");
}

void createNotesFolderWithWelcome(const std::u16string& folder)
{
    // An existing folder gets no welcome note, even if it is empty.
    if (isFolder(folder))
        return;
    if (!createFolderPath(folder)) {
        say("pagelark: cannot create the notes folder %s", folder);
        return;
    }
    const WelcomeNote note = welcomeNote();
    const std::u16string path = folder + u"/" + note.fileName;
    if (writeNewFile(path, note.text))
        say("pagelark: made the notes folder %s with a welcome note", folder);
    else
        say("pagelark: cannot write the welcome note %s", path);
}

void startFirstTime(Settings& settings)
{
    const std::u16string home = platform::homeFolder();
    // Without a home folder this stays empty, and no notes folder is made below.
    const std::u16string notesFolder = home.empty() ? home : home + u"/Notes";
    const std::u16string text = defaultSettingsText(notesFolder);
    const std::u16string userFile = userSettingsFile();
    if (!userFile.empty() && createFolderPath(folderOf(userFile)) && writeNewFile(userFile, text.c_str())) {
        say("pagelark: first start: wrote the settings file %s", userFile);
        settings.load(userFile.c_str());
    } else {
        say("pagelark: first start: cannot write the settings file %s; using the built-in settings",
            userFile.empty() ? u"(no configuration folder)" : userFile);
        // The same text is loaded from memory, so this session has settings even though nothing
        // was saved.
        settings.loadText(Utf16ToUtf8(text));
    }
    if (!notesFolder.empty())
        createNotesFolderWithWelcome(notesFolder);
}

// The root folder text is cut to the record's field; only a folder that the
// field names whole is created.
void createMissingNotesFolder(const Settings& settings)
{
    const LPCWSTR named = settings.getString(kNotesFolderKey);
    if (named == nullptr || named[0] == 0 || nativePath(named) == "/" || isFolder(named))
        return;
    if (std::u16string_view(named) != settings.defaultFile) {
        say("pagelark: the notes folder's name is too long to be used: %s", named);
        return;
    }
    if (createFolderPath(named))
        say("pagelark: made the missing notes folder %s", named);
    else
        say("pagelark: cannot make the notes folder %s", named);
}

}  // namespace

void setSettingsFile(std::u16string path)
{
    namedSettingsFile() = std::move(path);
}

void loadStartSettings(Settings& settings)
{
    const std::u16string& named = namedSettingsFile();
    if (!named.empty())
        settings.load(named.c_str());
    else if (!loadFirstThatLoads(settings) && !anySettingsFileExists())
        startFirstTime(settings);
    // Runs after each branch, so a folder named by an existing settings file is made too, but
    // without a welcome note.
    createMissingNotesFolder(settings);
}
