/*
 * Carries notes and folders between the browser and the clipboard. Copy and cut place the chosen
 * item's path there as a file list, together with a drop effect that tells the two apart. Paste
 * reads both back, and a Paste object copies or moves the paths one by one into the selected
 * folder, gathering what was skipped or missing as it goes. Afterwards the tree is reloaded, the
 * last pasted item is selected and the gathered problems are reported.
 */
#include "browser/note_transfer.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser/mode_browser.h"
#include "browser/note_names.h"
#include "platform/clipboard.h"
#include "platform/file_copy.h"
#include "platform/full_path.h"

namespace {

constexpr LPCWSTR kErrorCaption = u"Error";
constexpr LPCWSTR kWarningCaption = u"Warning";
constexpr LPCWSTR kIntoItself = u"Can not paste a folder into itself";

// What was read from the clipboard. Without a drop effect `cut` stays false, so a plain file list
// is copied and its sources are left in place.
struct FileList {
    std::vector<std::u16string> paths;
    bool cut = false;
};

UINT dropEffectFormat()
{
    return RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT);
}

bool isSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// The path without the separators a tree path ends with.
std::u16string_view trimmed(std::u16string_view path)
{
    // Stops at one character, so a path made of a lone separator is not trimmed to nothing.
    while (path.size() > 1 && isSeparator(path.back()))
        path.remove_suffix(1);
    return path;
}

// Trims first, because a folder path ending in a separator would otherwise give an empty name:
// "C:\notes\a\" gives "a".
std::u16string lastNameOf(std::u16string_view path)
{
    path = trimmed(path);
    std::size_t at = path.size();
    while (at > 0 && !isSeparator(path[at - 1]))
        --at;
    return std::u16string(path.substr(at));
}

// Cuts the last name off the trimmed path and keeps the separator before it: "C:\notes\a.txt"
// gives "C:\notes\".
std::u16string folderOf(std::u16string_view path)
{
    path = trimmed(path);
    return std::u16string(path.substr(0, path.size() - lastNameOf(path).size()));
}

// The list wins only while it has the focus and a current note; otherwise the tree's selection
// counts. The top item is refused, so the root folder itself can't be copied or cut. An empty
// result means there is nothing to take.
std::u16string chosenPath(const ModeBrowser& browser)
{
    if (browser.list.hasFocus() && !browser.list.currentName.empty())
        return joinedPath(browser.folderPath, browser.list.currentName);
    HTREEITEM item = browser.tree.selectedItem();
    if (item == nullptr || item == browser.tree.topItem())
        return {};
    return std::u16string(trimmed(browser.tree.fullPathOf(item)));
}

HLOCAL dropFilesOf(const std::u16string& path)
{
    // Two characters beyond the path: one ends the path, the other ends the list. The zeroed
    // allocation supplies both, so only the path itself is copied. A path of 10 characters takes
    // 24 bytes after the header.
    const std::size_t textBytes = (path.size() + 2) * sizeof(char16_t);
    HLOCAL block = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, sizeof(DROPFILES) + textBytes);
    DROPFILES header;
    // The offset from the start of the block to the first path, which follows the header directly.
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    std::memcpy(block, &header, sizeof header);
    std::memcpy(static_cast<char*>(block) + sizeof header, path.data(), path.size() * sizeof(char16_t));
    return block;
}

HLOCAL dropEffectOf(DWORD effect)
{
    HLOCAL block = LocalAlloc(LMEM_FIXED, sizeof effect);
    std::memcpy(block, &effect, sizeof effect);
    return block;
}

// Memory the clipboard refused stays the caller's.
void giveToClipboard(UINT format, HLOCAL block)
{
    if (SetClipboardData(format, block) == nullptr)
        LocalFree(block);
}

void putChosenItem(ModeBrowser& browser, DWORD effect)
{
    if (browser.rootFolder == nullptr || browser.rootFolder[0] == 0)
        return;
    // The path is worked out before the clipboard is opened and emptied, so with nothing chosen
    // the old contents survive.
    const std::u16string path = chosenPath(browser);
    if (path.empty() || !OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    giveToClipboard(dropEffectFormat(), dropEffectOf(effect));
    giveToClipboard(CF_HDROP, dropFilesOf(path));
    CloseClipboard();
}

FileList clipboardFiles()
{
    FileList files;
    if (!OpenClipboard(nullptr))
        return files;
    if (auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP))) {
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // The first call returns the length without the terminator. The second is given one
            // more, for the terminator, which lands on the string's own closing null.
            std::u16string path(DragQueryFileW(drop, i, nullptr, 0), u'\0');
            DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
            files.paths.push_back(std::move(path));
        }
    }
    if (HLOCAL effect = GetClipboardData(dropEffectFormat())) {
        DWORD value = 0;
        std::memcpy(&value, effect, sizeof value);
        // The effect is a set of flags, so the move bit is tested instead of comparing the whole
        // value.
        files.cut = (value & DROPEFFECT_MOVE) != 0;
    }
    // The handles belong to the clipboard, so paths and effect have been copied out before it
    // closes.
    CloseClipboard();
    return files;
}

// After a cut has been pasted the list is gone, so a second Paste moves
// nothing.
void emptyClipboard()
{
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

// How one path fared. Only Failed ends the whole paste; after the others the next path is tried.
enum class Outcome { Pasted, Skipped, Missing, IntoItself, Failed };

// A note keeps its extension after the number: "a (1).txt".
std::u16string_view extensionOf(const std::u16string& name, bool folder)
{
    // Folders have no extension, so a folder "v1.2" is numbered as "v1.2 (1)" and not "v1 (1).2".
    // The view returned points into `name`, which must outlive it.
    const std::size_t dot = name.rfind(u'.');
    return folder || dot == std::u16string::npos || dot == 0 ? std::u16string_view() : std::u16string_view(name).substr(dot);
}

// One paste into one folder. Call take for each path until it returns false, then tellSkipped
// once. Skipped and missing items are gathered for that call, while a failure or a folder pasted
// into itself is shown at once.
class Paste {
public:
    Paste(HWND owner, std::u16string folder, bool move) : owner_(owner), folder_(std::move(folder)), move_(move) {}

    // False when the paste must stop.
    bool take(const std::u16string& path)
    {
        const std::u16string name = lastNameOf(path);
        switch (transfer(path, name)) {
        case Outcome::Pasted: return true;
        case Outcome::Skipped: ++skipped_; return true;
        case Outcome::Missing:
            missing_.push_back(name);
            return true;
        case Outcome::IntoItself:
            MessageBoxW(owner_, kIntoItself, kErrorCaption, MB_ICONERROR);
            return true;
        case Outcome::Failed:
            tellFailure(name);
            return false;
        }
        return false;
    }

    void tellSkipped() const
    {
        if (!missing_.empty()) {
            const std::u16string text = missing_.size() == 1
                                            ? u"Can not find \"" + missing_.front() + u"\""
                                            : u"Can not find " + decimal(missing_.size()) + u" of the items to paste";
            MessageBoxW(owner_, text.c_str(), kErrorCaption, MB_ICONERROR);
        }
        if (skipped_ > 0) {
            const std::u16string text =
                u"Skipped " + decimal(skipped_) + u" item(s): only notes and folders can be pasted";
            MessageBoxW(owner_, text.c_str(), kWarningCaption, MB_ICONWARNING);
        }
    }

    // The name of the last item pasted; empty when none was.
    const std::u16string& lastPasted() const { return lastPasted_; }
    bool lastWasFolder() const { return lastWasFolder_; }

private:
    static std::u16string decimal(std::size_t number)
    {
        std::u16string text;
        for (char digit : std::to_string(number))
            text += static_cast<char16_t>(digit);
        return text;
    }

    void tellFailure(const std::u16string& name) const
    {
        const std::u16string text = (move_ ? u"Can not move \"" : u"Can not copy \"") + name + u"\"";
        MessageBoxW(owner_, text.c_str(), kErrorCaption, MB_ICONERROR);
    }

    Outcome transfer(const std::u16string& path, const std::u16string& name)
    {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return Outcome::Missing;
        const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!folder && !isNoteFile(name.c_str()))
            return Outcome::Skipped;
        // Cut and pasted where it already is: it stays as it is.
        if (move_ && fullPath(folderOf(path)) == fullPath(folder_))
            return pasted(name, folder);
        const std::u16string_view extension = extensionOf(name, folder);
        const std::u16string_view stem = std::u16string_view(name).substr(0, name.size() - extension.size());
        // Neither call replaces an existing target, so a taken name shows up as an error and the
        // next number is tried. With "a.txt" and "a (1).txt" present, numbers 0 and 1 fail and 2
        // gives "a (2).txt".
        for (std::uint64_t number = 0;; ++number) {
            std::u16string target = defaultName(stem, number, extension);
            const std::u16string targetPath = joinedPath(folder_, target);
            // MOVEFILE_COPY_ALLOWED lets a file move to another volume, where a plain rename can't
            // reach.
            const BOOL done = move_ ? MoveFileExW(path.c_str(), targetPath.c_str(), MOVEFILE_COPY_ALLOWED)
                                    : CopyFileW(path.c_str(), targetPath.c_str(), TRUE);
            if (done)
                return pasted(target, folder);
            // Only a taken name goes round the loop again; every other error returns, since
            // another number would not cure it.
            switch (GetLastError()) {
            case ERROR_FILE_EXISTS:
            case ERROR_ALREADY_EXISTS: break;
            case ERROR_NOT_SUPPORTED: return Outcome::Skipped;
            case DE_DESTSUBTREE: return Outcome::IntoItself;
            default: return Outcome::Failed;
            }
        }
    }

    Outcome pasted(const std::u16string& name, bool folder)
    {
        // Holds the name actually used, number included, because the selection afterwards looks
        // the item up by it.
        lastPasted_ = name;
        lastWasFolder_ = folder;
        return Outcome::Pasted;
    }

    HWND owner_;
    std::u16string folder_;
    bool move_;
    std::size_t skipped_ = 0;
    std::vector<std::u16string> missing_;
    std::u16string lastPasted_;
    bool lastWasFolder_ = false;
};

// The labels from "ROOT" down to the folder of the item, joined by "/".
std::u16string folderLabelsOf(const FolderBrowser& tree, HTREEITEM item)
{
    // A note can't hold the pasted item, so the walk starts at its parent.
    if (tree.itemText(item).kind == ItemKind::Note)
        item = tree.parentOf(item);
    std::u16string labels;
    // Climbs to the top and puts each label in front: from "b" inside "a" the text grows "b",
    // "a/b", "ROOT/a/b".
    for (; item != nullptr; item = tree.parentOf(item))
        labels = labels.empty() ? tree.itemText(item).text : tree.itemText(item).text + u'/' + labels;
    return labels;
}

// The tree read again, with the pasted item selected: in the tree when it
// shows it, else its folder in the tree and the note in the list.
void showPasted(ModeBrowser& browser, const std::u16string& folderLabels, const Paste& paste)
{
    browser.tree.reload();
    const std::u16string itemLabels = folderLabels + u'/' + paste.lastPasted();
    // Folders are looked for in the tree in any case, notes only when it shows files.
    const bool inTree = paste.lastWasFolder() || browser.tree.showFiles;
    HTREEITEM item = inTree ? browser.tree.itemAtLabelPath(itemLabels) : nullptr;
    // Falls back to the folder when the item isn't found, and below to the top item when the
    // folder isn't either.
    if (item == nullptr)
        item = browser.tree.itemAtLabelPath(folderLabels);
    browser.tree.selectItem(item != nullptr ? item : browser.tree.topItem());
    if (!inTree)
        browser.list.selectNote(paste.lastPasted());
}

}  // namespace

void copyChosenItem(ModeBrowser& browser)
{
    putChosenItem(browser, DROPEFFECT_COPY);
}

void cutChosenItem(ModeBrowser& browser)
{
    putChosenItem(browser, DROPEFFECT_MOVE);
}

void pasteIntoChosenFolder(ModeBrowser& browser)
{
    HTREEITEM caret = browser.tree.selectedItem();
    if (browser.rootFolder == nullptr || browser.rootFolder[0] == 0 || caret == nullptr)
        return;
    const FileList files = clipboardFiles();
    if (files.paths.empty())
        return;
    // Taken before the paste as text, since the tree is reloaded afterwards and the place is then
    // found again by its labels, not by the old item.
    const std::u16string folderLabels = folderLabelsOf(browser.tree, caret);
    Paste paste(browser.window, browser.tree.selectedFolderPath(), files.cut);
    for (const std::u16string& path : files.paths) {
        if (!paste.take(path))
            break;
    }
    // A cut that pasted nothing keeps its list, so it can be tried again elsewhere.
    if (files.cut && !paste.lastPasted().empty())
        emptyClipboard();
    if (!paste.lastPasted().empty())
        showPasted(browser, folderLabels, paste);
    // Comes last, so the tree already shows the result when the boxes open; it also runs after a
    // failure ended the loop early.
    paste.tellSkipped();
}
