/*
 * Turns the running browser and the disk into plain text that tests can compare, and plays the
 * user's part by taps, typing and commands. The readers go through the global browserMode and ask
 * its controls for their current state, so they are meant for steps of a running program, while
 * the disk readers also work after it has ended. The taps, typeLabel and chooseCommand run the
 * message loop until idle before they return, so a reader called next sees the settled result.
 */
#include "tests/browser/browser_fixture.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/modes.h"
#include "platform/testing.h"
#include "platform/window_object.h"
#include "resources/resource_ids.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;
using namespace platform::testing;

namespace {

// Splits at each slash: "ROOT/a" gives "ROOT" and "a". A name without a slash gives one label, and
// an empty string gives one empty label.
std::vector<std::u16string> labelsOf(const std::u16string& path)
{
    std::vector<std::u16string> labels;
    std::size_t start = 0;
    for (std::size_t slash = path.find(u'/'); slash != std::u16string::npos; slash = path.find(u'/', start)) {
        labels.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    labels.push_back(path.substr(start));
    return labels;
}

// A stylus tap on a control gives it the focus before it selects.
void tap(HWND control, const std::u16string& labels, bool twice)
{
    SetFocus(control);
    // A tap that finds no item is recorded as a failure with its path, but the test goes on.
    EXPECT_TRUE(tapItem(control, labelsOf(labels), twice)) << utf8(labels);
    runUntilIdle();
}

// Walks depth first: an item's line, then its children one level deeper, then its next sibling. A
// null item ends the walk, so leaves and an empty tree add nothing.
void appendTreeLines(HTREEITEM item, int depth, HTREEITEM caret, std::vector<std::string>& lines)
{
    for (; item != nullptr; item = reinterpret_cast<HTREEITEM>(SendMessageW(
                                browserMode.tree.window, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        const FolderBrowser::ItemText label = browserMode.tree.itemText(item);
        // Two spaces per level: an item at depth 2, such as a note in a first-level folder, starts
        // after four.
        std::string line(2 * static_cast<std::size_t>(depth), ' ');
        line += label.kind == ItemKind::Note ? "note \"" : "folder \"";
        line += utf8(label.text) + "\"";
        if (item == caret)
            line += " selected";
        lines.push_back(line);
        const auto child = reinterpret_cast<HTREEITEM>(
            SendMessageW(browserMode.tree.window, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        appendTreeLines(child, depth + 1, caret, lines);
    }
}

}  // namespace

std::string browserSettings(const std::string& layout, const std::string& extra)
{
    // Every line ends with a newline, so `extra` starts on a fresh one. Lines in it without a
    // section header of their own fall under [Scroll].
    return "[Directory]\ndirectory.defaultfile = notes\n"
           "[Init]\ninit.mode = browser\n"
           "[BrowserMode]\nbrowser.mode = " +
           layout +
           "\n"
           "[BrowserSize]\nbrowser.verRatio = 40\nbrowser.horRatio = 50\n"
           "[Scroll]\ntime.millies = 30\ndecrease = 5\n" +
           extra;
}

void makeFolder(const ProgramRun& program, const std::string& relativePath)
{
    // Parents are made as needed, and a folder that already exists is no error. The path is read
    // as UTF-8.
    fs::create_directories(program.folder() / fs::u8path(relativePath));
}

std::vector<std::string> treeLines()
{
    std::vector<std::string> lines;
    appendTreeLines(browserMode.tree.topItem(), 0, browserMode.tree.selectedItem(), lines);
    return lines;
}

std::vector<std::string> listNames()
{
    std::vector<std::string> names;
    const auto count = SendMessageW(browserMode.list.window, LVM_GETITEMCOUNT, 0, 0);
    for (LRESULT index = 0; index < count; ++index) {
        // Room for 511 characters and the terminator. A longer item text would come back cut.
        WCHAR buffer[512] = {};
        LVITEMW item;
        item.pszText = buffer;
        item.cchTextMax = 512;
        SendMessageW(browserMode.list.window, LVM_GETITEMTEXTW, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&item));
        names.push_back(utf8(buffer));
    }
    return names;
}

std::vector<std::string> entriesBelow(const fs::path& root)
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::error_code error;
    // A root that cannot be opened, such as a deleted one, gives the end iterator at once and so
    // an empty list.
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator(); ++it) {
        const std::u8string relative = it->path().lexically_relative(root).u8string();
        // u8string() yields char8_t characters in C++20, so they are copied into an ordinary
        // string.
        const std::string path(relative.begin(), relative.end());
        // The link test has to come first: is_directory() follows links, so a link to a folder
        // would otherwise be called a folder.
        const char* kind = it->is_symlink() ? "link" : it->is_directory() ? "folder" : "file";
        // The bare path is kept as the sort key. Sorting the finished lines would group them by
        // "file", "folder" and "link" instead.
        entries.emplace_back(path, std::string(kind) + " \"" + path + "\"");
    }
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> lines;
    for (const auto& entry : entries)
        lines.push_back(entry.second);
    return lines;
}

std::string fileContent(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    // If the file did not open, nothing is inserted and the result is empty, just as for an empty
    // file.
    content << file.rdbuf();
    return content.str();
}

HTREEITEM treeItem(const std::u16string& labels)
{
    return browserMode.tree.itemAtLabelPath(labels);
}

std::u16string selectedTreeLabel()
{
    HTREEITEM item = browserMode.tree.selectedItem();
    // itemText is asked only when there is a caret item.
    return item == nullptr ? u"(none)" : browserMode.tree.itemText(item).text;
}

void tapTreeItem(const std::u16string& labels)
{
    tap(browserMode.tree.window, labels, false);
}

void doubleTapTreeItem(const std::u16string& labels)
{
    tap(browserMode.tree.window, labels, true);
}

void tapListItem(const std::u16string& name)
{
    tap(browserMode.list.window, name, false);
}

void doubleTapListItem(const std::u16string& name)
{
    tap(browserMode.list.window, name, true);
}

bool labelEditorOpenIn(HWND control)
{
    HWND focus = GetFocus();
    // The parent check ties the editor to one pane: an editor open in the list gives false for the
    // tree.
    return focus != nullptr && className(focus) == u"edit" && GetParent(focus) == control;
}

std::u16string labelEditorText()
{
    HWND focus = GetFocus();
    // qobject_cast gives null for a widget that is not a line edit, so focus elsewhere reads as
    // "(none)".
    auto* editor = focus != nullptr ? qobject_cast<QLineEdit*>(platform::clientWidgetOf(focus)) : nullptr;
    return editor != nullptr ? editor->text().toStdU16String() : u"(none)";
}

void typeLabel(const std::u16string& text)
{
    // The keys go to whatever has the focus, so the editor must already be open.
    typeText(text);
    pressKey(VK_RETURN);
    runUntilIdle();
}

void chooseCommand(WORD command)
{
    // SendMessageW returns only when the command has been handled, including any box it waits on.
    SendMessageW(mainWindow(), WM_COMMAND, command, 0);
    runUntilIdle();
}

void deleteAnswering(int answer)
{
    // Queued first, because the question is asked and answered before chooseCommand returns.
    queueAnswer(answer);
    chooseCommand(IDM_BROWSER_DELETE);
}

std::vector<std::string> messageTexts()
{
    std::vector<std::string> texts;
    for (const ShownMessageBox& box : shownMessageBoxes())
        texts.push_back(utf8(box.caption) + "|" + utf8(box.text));
    return texts;
}

HWND mainWindow()
{
    return FindWindowW(u"PAGELARK", u"Pagelark");
}

std::string previewText()
{
    // No text and an empty text both give an empty string.
    return browserMode.viewer.text ? utf8(browserMode.viewer.text.get()) : std::string();
}

std::string utf8(const std::u16string& text)
{
    return Utf16ToUtf8(text);
}
