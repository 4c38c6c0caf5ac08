/*
 * Operates the running program by command and describes its state as lines of text. The action
 * functions return an empty string when the request went through and a message when it could not
 * be carried out. printState chooses a printer by name and passes the text back through its out
 * parameter, keeping the return value for errors. Everything works on the program's own globals,
 * such as currentMode, browserMode, editorMode and settingsRecord, and asks the live windows for
 * what only they know. Opening a note and clicking a button are posted, so their effects come
 * after the function has returned.
 */
#include "tools/drive_program.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "app/main_window.h"
#include "app/find_dialogs.h"
#include "app/modes.h"
#include "platform/platform.h"
#include "platform/painter_dc.h"
#include "platform/testing.h"
#include "platform/testing/recording_dc.h"
#include "resources/resource_ids.h"

namespace {

using namespace platform::testing;

// Keeps any text on one output line: a"b becomes "a\"b" and a line break becomes \r\n in letters.
// Working on UTF-8 bytes is enough, because the bytes of a multi-byte character are all above the
// ASCII range and cannot match a case.
std::string quotedText(std::u16string_view text)
{
    std::string out = "\"";
    for (char c : Utf16ToUtf8(text)) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

std::string answerName(int answer)
{
    switch (answer) {
    case IDOK: return "IDOK";
    case IDCANCEL: return "IDCANCEL";
    case IDYES: return "IDYES";
    case IDNO: return "IDNO";
    default: return std::to_string(answer);
    }
}

std::string rectText(const RECT& r)
{
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

bool sameKey(std::u16string_view a, std::u16string_view b)
{
    return asciiLowered(a) == asciiLowered(b);
}

// The value holds either a number or a string view; numbers are printed bare and strings quoted,
// so 5 and "5" stay distinct.
std::string fieldText(const SettingsFieldValue& value)
{
    if (const auto* number = std::get_if<long long>(&value))
        return std::to_string(*number);
    return quotedText(std::get<std::u16string_view>(value));
}

// Shows one key in three ways: as getInt reads it, as getString reads it, and as the field of
// settingsRecord that belongs to it.
std::string printSetting(const std::u16string& key)
{
    std::string line = "setting " + Utf16ToUtf8(key) + " int=" + std::to_string(settingsRecord.getInt(key.c_str()));
    LPCWSTR value = settingsRecord.getString(key.c_str());
    line += " string=" + (value ? quotedText(value) : std::string("null"));
    // Stays a bare dash when no known key matches; a string field holding a dash would appear in
    // quotes.
    std::string field = "-";
    for (const SettingsKey& known : settingsKeys()) {
        if (sameKey(known.name, key))
            field = fieldText(known.field(settingsRecord));
    }
    return line + " field=" + field + "\n";
}

std::string printMode()
{
    if (currentMode == &browserMode)
        return "mode browser\n";
    if (currentMode == &editorMode)
        return "mode editor\n";
    return "mode none\n";
}

// Names the focused pane by comparing window handles.
std::string focusName(HWND focus)
{
    // Tested first, because a pane whose window handle is still null would otherwise match a null
    // focus.
    if (focus == nullptr)
        return "other";
    if (focus == browserMode.tree.window)
        return "tree";
    if (focus == browserMode.list.window)
        return "list";
    // An edit control directly inside the tree or the list is the one that edits an item's label
    // in place.
    if (className(focus) == u"edit" && (GetParent(focus) == browserMode.tree.window ||
                                        GetParent(focus) == browserMode.list.window))
        return "label";
    if (focus == browserMode.viewer.window || focus == editorMode.viewer.window)
        return "viewer";
    if (focus == editorMode.editWindow)
        return "edit";
    if (focus == FindWindowW(u"PAGELARK", u"Pagelark"))
        return "main";
    return "other";
}

std::string printMessages()
{
    std::string out;
    for (const ShownMessageBox& box : shownMessageBoxes())
        out += "message " + quotedText(box.caption) + " " + quotedText(box.text) + " answer=" + answerName(box.answer) + "\n";
    return out;
}

std::string printDialog()
{
    HWND dialog = openDialog();
    if (dialog == nullptr)
        return "dialog none\n";
    // Room for 255 characters and the terminator; a longer caption is cut.
    WCHAR caption[256];
    GetWindowTextW(dialog, caption, 256);
    return "dialog " + quotedText(caption) + "\n";
}

std::string windowLine(const char* name, HWND window)
{
    // Reads the window's own style bit, so a visible child of a hidden parent is still printed as
    // visible.
    const bool visible = (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
    return std::string("window ") + name + " " + rectText(placement(window)) + (visible ? " visible\n" : " hidden\n");
}

// The first three lines are the rectangles browserMode has stored; the others are the placements
// of the actual windows, so a layout that was computed but not applied shows as a difference.
std::string printRects()
{
    std::string out = "tree " + rectText(browserMode.treeRect) + "\n";
    out += "list " + rectText(browserMode.listRect) + "\n";
    out += "preview " + rectText(browserMode.previewRect) + "\n";
    out += windowLine("browser", browserMode.window);
    out += windowLine("tree", browserMode.tree.window);
    out += windowLine("list", browserMode.list.window);
    out += windowLine("browser-viewer", browserMode.viewer.window);
    out += windowLine("editor", editorMode.window);
    out += windowLine("edit", editorMode.editWindow);
    out += windowLine("editor-viewer", editorMode.viewer.window);
    return out;
}

MemoViewer* shownViewer()
{
    if (currentMode == &editorMode)
        return &editorMode.viewer;
    if (currentMode == &browserMode)
        return &browserMode.viewer;
    return nullptr;
}

// The name points at a string literal, so copies of this struct need not own it.
struct NamedFont {
    const char* name;
    HFONT font;
};

// Obtains each font through font() with the registry's settings; styles that are absent are left
// out.
std::vector<NamedFont> registryFonts()
{
    FontRegistry* registry = FontRegistry::instance();
    std::vector<NamedFont> fonts;
    const std::pair<const char*, const std::unique_ptr<FontStyle>*> members[] = {
        {"h1", &registry->h1}, {"h2", &registry->h2}, {"h3", &registry->h3},
        {"h4", &registry->h4}, {"h5", &registry->h5}, {"normal", &registry->normal}};
    for (const auto& [name, style] : members) {
        if (*style)
            fonts.push_back({name, (*style)->font(registry->settings)});
    }
    return fonts;
}

// Measures the font currently selected into the context, so the caller has to select it first.
RecordingMetrics measuredMetrics(PainterDC& dc)
{
    TEXTMETRICW metrics;
    dc.textMetrics(&metrics);
    return {metrics.tmHeight, metrics.tmExternalLeading, metrics.tmAveCharWidth};
}

// A recording context that answers with the real fonts' measures.
void measureLikeTheScreen(RecordingDC* recording, const std::vector<NamedFont>& fonts)
{
    // Nothing is drawn here; a single pixel is enough to give the painter a device to measure on.
    QImage image(1, 1, QImage::Format_RGB32);
    QPainter painter(&image);
    PainterDC dc(&painter);
    // Taken before any selectObject, so these are the measures of the context's own font.
    recording->setDefaultMetrics(measuredMetrics(dc));
    for (const NamedFont& font : fonts) {
        dc.selectObject(font.font);
        recording->setMetrics(font.font, measuredMetrics(dc));
    }
}

std::string fontName(HFONT font, const std::vector<NamedFont>& fonts)
{
    for (const NamedFont& named : fonts) {
        if (named.font == font)
            return named.name;
    }
    return "other";
}

// Lays the viewer's text out again, on a viewer of the same size that
// nobody sees, and prints what that layout pass draws.
std::string printViewer()
{
    MemoViewer* viewer = shownViewer();
    if (viewer == nullptr)
        return "viewer none\n";
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_POS;
    GetScrollInfo(viewer->window, SB_VERT, &info);
    std::string out = "viewer pos=" + std::to_string(info.nPos) + " max=" + std::to_string(info.nMax) + "\n";
    // Without a text there is nothing to lay out, and the scroll line stands alone.
    if (!viewer->text)
        return out;

    // Created without WS_VISIBLE, so neither it nor the viewer inside it appears on the screen.
    HWND hiddenParent = CreateWindowExW(0, u"MemoViewer", u"", 0, 0, 0, 0, 0, nullptr, nullptr, appInstance, nullptr);
    MemoViewer copy;
    // The same rectangle gives the copy the same wrap width as the shown viewer.
    const RECT& r = viewer->rectangle;
    copy.create(appInstance, hiddenParent, viewer->settings, r.left, r.top, r.right, r.bottom);
    copy.setText(viewer->text.get());
    RecordingDC dc;
    const std::vector<NamedFont> fonts = registryFonts();
    // Has to happen before paint: the line breaks and y positions depend on the measures the
    // context answers with.
    measureLikeTheScreen(&dc, fonts);
    copy.paint(&dc);
    // The calls are already stored in dc, so the windows can go before the lines are built.
    DestroyWindow(hiddenParent);

    for (const RecordedCall& call : dc.drawCalls()) {
        out += "draw x=" + std::to_string(call.rect.left) + " y=" + std::to_string(call.rect.top) +
               " font=" + fontName(call.font, fonts) + " format=" +
               ((call.format & DT_WORDBREAK) ? "wordbreak " : "0 ") + quotedText(call.text) + "\n";
    }
    return out;
}

std::string printEdit()
{
    const int length = GetWindowTextLengthW(editorMode.editWindow);
    // One extra unit for the terminator: a text of 5 units needs 6. The resize then cuts the
    // string to the count actually copied, which leaves the terminator out.
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(editorMode.editWindow, text.data(), length + 1)));
    return "edit " + quotedText(text) + "\n";
}

std::string printMacros()
{
    std::string out;
    // Macros are numbered from 1, and kCount itself is a valid number.
    for (int number = 1; number <= MacroStore::kCount; ++number)
        out += "macro " + std::to_string(number) + " " + quotedText(editorMode.macros.text(number)) + "\n";
    return out;
}

// Registering a name again returns the same format number, so printing and putFilesOnClipboard
// agree without sharing a variable.
UINT dropEffectFormat()
{
    return RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT);
}

// "clipboard files [cut] "PATH" ..." for a file list.
std::string fileListLine(HDROP drop)
{
    std::string line = "clipboard files";
    // The effect is optional: with none on the clipboard, or one lacking the move bit, the list is
    // printed without "cut".
    if (const auto* effect = static_cast<const DWORD*>(GetClipboardData(dropEffectFormat()));
        effect != nullptr && (*effect & DROPEFFECT_MOVE) != 0)
        line += " cut";
    // The index 0xFFFFFFFF asks DragQueryFileW for the number of files instead of a name.
    for (UINT i = 0; i < DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0); ++i) {
        // The returned length excludes the terminator. For "a.txt" the string gets 5 units and the
        // next call is offered 6; the sixth is the string's own terminating slot.
        std::u16string path(DragQueryFileW(drop, i, nullptr, 0), u'\0');
        DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
        line += " " + quotedText(path);
    }
    return line + "\n";
}

// Prints one line for each format present, so text and files together give two. A clipboard that
// cannot be opened reads the same as an empty one.
std::string printClipboard()
{
    if (!OpenClipboard(nullptr))
        return "clipboard none\n";
    std::string lines;
    // CF_TEXT holds WCHAR text here, which is also how putOnClipboard stores it.
    if (const auto* data = static_cast<const WCHAR*>(GetClipboardData(CF_TEXT)))
        lines += "clipboard " + quotedText(data) + "\n";
    if (auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP)))
        lines += fileListLine(drop);
    // The pointers from GetClipboardData belong to the clipboard, so both formats are turned into
    // text before this call.
    CloseClipboard();
    return lines.empty() ? "clipboard none\n" : lines;
}

// `field ID "TEXT"` for a control of the open dialog.
std::string printField(const std::u16string& id, std::string* out)
{
    // The id is parsed as decimal; an argument that does not start with a number becomes control
    // 0. When no control is found, out is left untouched.
    HWND control = openDialog() ? GetDlgItem(openDialog(), static_cast<int>(wcstol(id.c_str(), nullptr, 10))) : nullptr;
    if (control == nullptr)
        return "no field " + Utf16ToUtf8(id) + " in an open dialog";
    std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    *out = "field " + Utf16ToUtf8(id) + " " + quotedText(text) + "\n";
    return {};
}

// Fetches label and item data with one query; the label is limited to 1023 characters by the
// buffer.
std::u16string itemLabel(HWND tree, HTREEITEM item, LPARAM* data)
{
    WCHAR text[1024] = {};
    TVITEMW query;
    query.mask = TVIF_TEXT | TVIF_PARAM | TVIF_HANDLE;
    query.hItem = item;
    query.pszText = text;
    query.cchTextMax = 1024;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query));
    *data = query.lParam;
    return text;
}

// Prints depth first: the loop walks the siblings and the recursion takes each item's children,
// indented two more spaces. A null first item, as below a leaf, prints nothing. Collapsed folders
// are listed in full, since the walk follows items and not what is on view.
void printTreeLevel(HWND tree, HTREEITEM first, int level, HTREEITEM caret, std::string* out)
{
    for (HTREEITEM item = first; item != nullptr;
         item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        LPARAM data = 0;
        const std::u16string label = itemLabel(tree, item, &data);
        // The high word of the item data tells the kinds apart: 1 is a note, any other value is
        // printed as a folder.
        const bool note = HIWORD(static_cast<DWORD>(data)) == 1;
        *out += std::string(static_cast<std::size_t>(level) * 2, ' ') + (note ? "note " : "folder ") + quotedText(label) +
                (item == caret ? " selected\n" : "\n");
        const auto child = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        printTreeLevel(tree, child, level + 1, caret, out);
    }
}

std::string printTree()
{
    HWND tree = browserMode.tree.window;
    // This is the first top-level item; the others are reached as its siblings.
    const auto root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    const auto caret = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    std::string out;
    printTreeLevel(tree, root, 0, caret, &out);
    return out;
}

std::u16string listItemText(HWND list, int index)
{
    WCHAR text[1024] = {};
    LVITEMW item;
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = 1024;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return text;
}

std::string printList()
{
    HWND list = browserMode.list.window;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    // Starting from -1 searches from the first row. The answer is the first selected row, or -1,
    // which equals no index in the loop.
    const int selected = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "item " + quotedText(listItemText(list, i)) + (i == selected ? " selected\n" : "\n");
    return out;
}

namespace fs = std::filesystem;

// The line of one entry below the root folder, named by its path from
// there: a symbolic link with the text it holds (never followed), or a
// file with its size.
std::string fileLine(const fs::directory_entry& entry, const std::string& relative)
{
    std::error_code error;
    const std::string name = quotedText(Utf8ToUtf16(relative));
    // Looks at the entry itself, so a link is recognised even when its target is gone.
    const fs::file_status status = entry.symlink_status(error);
    if (fs::is_symlink(status))
        return "link " + name + " -> " + quotedText(Utf8ToUtf16(fs::read_symlink(entry.path(), error).string()));
    // Only regular files are asked for a size; other kinds are printed with 0.
    const std::uintmax_t size = fs::is_regular_file(status) ? entry.file_size(error) : 0;
    // On failure file_size returns the largest possible value, so 0 is printed in its place.
    return "file " + name + " " + std::to_string(error ? 0 : size);
}

// Every entry below the root folder, sorted by path. A folder that cannot
// be read is listed as unreadable and the walk goes on past it.
std::string printFiles()
{
    const fs::path root(nativePath(settingsRecord.defaultFile));
    // Pairs of relative path and finished line; the path serves only as the sort key.
    std::vector<std::pair<std::string, std::string>> lines;
    // A stack of folders still to be read. The root has an empty relative path, by which it is
    // recognised below and gets no line of its own.
    std::vector<std::pair<fs::path, std::string>> folders = {{root, std::string()}};
    while (!folders.empty()) {
        // Copied, not referenced, because pop_back destroys the element.
        const auto [folder, relative] = folders.back();
        folders.pop_back();
        std::error_code error;
        fs::directory_iterator it(folder, error);
        // Written when the folder is visited, not when it is found, since only opening it shows
        // whether it can be read.
        if (!relative.empty())
            lines.emplace_back(relative, (error ? "unreadable " : "folder ") + quotedText(Utf8ToUtf16(relative)));
        // If increment fails, error ends the loop; the entries found so far are kept.
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const std::string path = (relative.empty() ? "" : relative + "/") + it->path().filename().string();
            std::error_code statusError;
            // The status of the entry itself, so a link to a folder goes to fileLine and is not
            // entered. A link pointing back up therefore cannot make the walk endless.
            if (fs::is_directory(it->symlink_status(statusError)))
                folders.emplace_back(it->path(), path);
            else
                lines.emplace_back(path, fileLine(*it, path));
        }
    }
    // Directory order is unspecified and the stack mixes it further, so sorting makes the output
    // repeatable. Paths compare byte by byte: "a", "a.txt", "a/b", because the dot sorts before
    // the slash.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& line : lines)
        out += line.second + "\n";
    return out;
}

// The Find dialog's query and results while it is open, else the last
// query's, with the note shown last marked.
std::string printFind()
{
    HWND dialog = openDialog();
    // Doubles as the switch between the two sources: null when no dialog is open or the open one
    // has no results control.
    HWND results = dialog ? GetDlgItem(dialog, IDC_FIND_RESULTS) : nullptr;
    const std::u16string query = results ? windowTextOf(GetDlgItem(dialog, IDC_FIND_QUERY)) : browserMode.finder.lastQuery;
    // The search is run again here; the rows of the dialog are not read. The selected row index is
    // compared with positions in found.notes, so both must be in the same order.
    const NoteIndex::Found found = browserMode.notes.find(query);
    const auto selected = results ? SendMessageW(results, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) : -1;
    // The count covers all matches, while the lines below stop at kListedResults.
    std::string out = "find " + quotedText(query) + " count=" + std::to_string(found.notes.size()) + "\n";
    const std::size_t listed = std::min(found.notes.size(), NoteFinder::kListedResults);
    for (std::size_t i = 0; i < listed; ++i) {
        const std::u16string path = browserMode.notes.relativePathOf(found.notes[i], u'/');
        // The comparison with shownPath() uses backslashes, although the path is printed with
        // slashes.
        const bool marked = results ? static_cast<LRESULT>(i) == selected
                                    : browserMode.notes.relativePathOf(found.notes[i], u'\\') == browserMode.finder.shownPath();
        out += "result " + quotedText(path) + (marked ? " selected\n" : "\n");
    }
    return out;
}

std::string printSelection()
{
    DWORD start = 0;
    DWORD end = 0;
    // The bounds are received through pointers because the message's return value has only 16 bits
    // for each, too few for a long text.
    SendMessageW(editorMode.editWindow, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return "selection " + std::to_string(start) + " " + std::to_string(end) + "\n";
}

// Splits at each slash: "a/b" gives "a" and "b". An empty path gives one empty label, and a
// trailing slash adds an empty one at the end.
std::vector<std::u16string> labelsOf(const std::u16string& path)
{
    std::vector<std::u16string> labels;
    std::size_t start = 0;
    for (std::size_t slash = path.find(u'/'); ; slash = path.find(u'/', start)) {
        labels.push_back(path.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start));
        if (slash == std::u16string::npos)
            return labels;
        start = slash + 1;
    }
}

}  // namespace

std::optional<WORD> virtualKeyNamed(const std::string& name)
{
    static const std::map<std::string, WORD> keys = {
        {"VK_UP", VK_UP},         {"VK_DOWN", VK_DOWN},   {"VK_HOME", VK_HOME},     {"VK_END", VK_END},
        {"VK_RETURN", VK_RETURN}, {"VK_ESCAPE", VK_ESCAPE}, {"VK_F2", VK_F2},       {"VK_LEFT", VK_LEFT},
        {"VK_RIGHT", VK_RIGHT},   {"VK_PRIOR", VK_PRIOR}, {"VK_NEXT", VK_NEXT},     {"VK_DELETE", VK_DELETE},
        {"VK_BACK", VK_BACK},     {"VK_F3", VK_F3},
    };
    // The virtual key codes of the letters equal their capital ASCII codes, so "A" gives 65. Small
    // letters are not accepted.
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
        return static_cast<WORD>(name[0]);
    const auto found = keys.find(name);
    return found == keys.end() ? std::nullopt : std::optional<WORD>(found->second);
}

HWND shownViewerWindow()
{
    if (currentMode == &editorMode)
        return editorMode.viewer.window;
    if (currentMode == &browserMode)
        return browserMode.viewer.window;
    return nullptr;
}

std::string focusPane(const std::string& name)
{
    // The map is built once, so it stores functions, not handles; each call then gets the window
    // as it is at that moment.
    static const std::map<std::string, std::function<HWND()>> panes = {
        {"viewer", [] { return shownViewerWindow(); }},
        {"edit", [] { return editorMode.editWindow; }},
        {"tree", [] { return browserMode.tree.window; }},
        {"list", [] { return browserMode.list.window; }},
        {"main", [] { return FindWindowW(u"PAGELARK", u"Pagelark"); }},
    };
    const auto found = panes.find(name);
    if (found == panes.end())
        return "focus tree|list|viewer|edit|main";
    HWND window = found->second();
    if (window == nullptr)
        return "no such window";
    SetFocus(window);
    return {};
}

std::string setShownViewerText(const std::u16string& text)
{
    // With any mode other than the editor, including none, the text goes to the browser's viewer.
    MemoViewer* viewer = currentMode == &editorMode ? &editorMode.viewer : &browserMode.viewer;
    viewer->setText(text.c_str());
    // Marks the whole client area for repainting, background included, so that nothing of the old
    // text stays behind the new.
    InvalidateRect(viewer->window, nullptr, TRUE);
    return {};
}

std::string openNote(const std::u16string& path)
{
    const std::u16string fullPath = std::u16string(settingsRecord.defaultFile) + u"\\" + path;
    // Posted, so the note opens after this function has returned, and the empty result does not
    // mean that it opened. The lambda holds its own copy of the path because the local one is gone
    // by then.
    platform::testing::post([fullPath] { openNoteInEditor(fullPath.c_str()); });
    return {};
}

std::string selectItem(const std::string& control, const std::u16string& path, bool activate)
{
    HWND window = nullptr;
    if (control == "tree")
        window = browserMode.tree.window;
    else if (control == "list")
        window = browserMode.list.window;
    else
        return "select|activate tree|list \"PATH\"";
    // A tree item is reached through its chain of labels, so "notes/a.txt" becomes "notes" and
    // "a.txt". A list has one level, and its path is taken as a single label.
    const std::vector<std::u16string> labels = control == "tree" ? labelsOf(path) : std::vector<std::u16string>{path};
    if (!tapItem(window, labels, activate))
        return "no item \"" + Utf16ToUtf8(path) + "\"";
    return {};
}

// Either bound may be missing, in which case the usage text is returned and the selection stays as
// it was. As EM_SETSEL defines it, 0 and -1 select everything.
std::string selectEditText(std::optional<int> start, std::optional<int> end)
{
    if (!start || !end)
        return "select edit START END";
    SendMessageW(editorMode.editWindow, EM_SETSEL, static_cast<WPARAM>(*start), static_cast<LPARAM>(*end));
    return {};
}

std::string putOnClipboard(const std::u16string& text)
{
    if (!OpenClipboard(nullptr))
        return "the clipboard cannot be opened";
    // Removes every earlier format, so an old file list does not remain beside the new text.
    EmptyClipboard();
    // Counts the terminator: "hi" takes 3 units, 6 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(WCHAR);
    auto* memory = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, bytes));
    std::copy(text.begin(), text.end(), memory);
    memory[text.size()] = 0;
    // The clipboard owns the memory from here on, so it is not freed in this function.
    SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
    return {};
}

std::string putFilesOnClipboard(const std::vector<std::u16string>& paths, bool cut)
{
    // Checked before the clipboard is opened, so a refused request leaves its contents alone.
    if (paths.empty())
        return "clipboard files needs at least one path";
    if (!OpenClipboard(nullptr))
        return "the clipboard cannot be opened";
    EmptyClipboard();
    // Each path ends with a null and one more null ends the list. "a" and "bc" give 2 + 3 + 1 = 6
    // units.
    std::u16string list;
    for (const std::u16string& path : paths)
        list += path + u'\0';
    list += u'\0';
    auto* files = static_cast<char*>(LocalAlloc(LMEM_ZEROINIT, sizeof(DROPFILES) + list.size() * sizeof(WCHAR)));
    DROPFILES header;
    // The offset from the start of the block to the first path, which follows directly after the
    // header.
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    std::copy_n(reinterpret_cast<const char*>(&header), sizeof header, files);
    std::copy(list.begin(), list.end(), reinterpret_cast<WCHAR*>(files + sizeof header));
    // The effect travels as a separate clipboard format in its own block; fileListLine reads it
    // back to decide on "cut".
    auto* effect = static_cast<DWORD*>(LocalAlloc(LMEM_FIXED, sizeof(DWORD)));
    *effect = cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    SetClipboardData(dropEffectFormat(), effect);
    SetClipboardData(CF_HDROP, files);
    CloseClipboard();
    return {};
}

std::string setDialogField(int id, const std::u16string& text)
{
    HWND control = openDialog() ? GetDlgItem(openDialog(), id) : nullptr;
    if (control == nullptr)
        return "no field " + std::to_string(id) + " in an open dialog";
    // Replaces the whole content of the control.
    SetWindowTextW(control, text.c_str());
    return {};
}

std::string clickDialogButton(int id)
{
    HWND control = openDialog() ? GetDlgItem(openDialog(), id) : nullptr;
    if (control == nullptr)
        return "no button " + std::to_string(id) + " in an open dialog";
    // Posted instead of sent, so the button acts once messages are processed again, after this
    // function has returned.
    PostMessageW(control, BM_CLICK, 0, 0);
    return {};
}

// The argument matters only to "setting" and "field". An unknown name returns a message and leaves
// out unchanged; "field" can also fail, so its own result is passed on.
std::string printState(const std::string& what, const std::u16string& argument, std::string* out)
{
    if (what == "mode")
        *out = printMode();
    else if (what == "focus")
        *out = "focus " + focusName(GetFocus()) + "\n";
    else if (what == "setting")
        *out = printSetting(argument);
    else if (what == "messages")
        *out = printMessages();
    else if (what == "dialog")
        *out = printDialog();
    else if (what == "foreground")
        *out = "foreground " + std::to_string(foregroundRequests()) + "\n";
    else if (what == "viewer")
        *out = printViewer();
    else if (what == "edit")
        *out = printEdit();
    else if (what == "dirty")
        *out = std::string("dirty ") + (editorMode.dirty ? "true" : "false") + "\n";
    else if (what == "clipboard")
        *out = printClipboard();
    else if (what == "macros")
        *out = printMacros();
    else if (what == "field")
        return printField(argument, out);
    else if (what == "tree")
        *out = printTree();
    else if (what == "list")
        *out = printList();
    else if (what == "files")
        *out = printFiles();
    else if (what == "rects")
        *out = printRects();
    else if (what == "find")
        *out = printFind();
    else if (what == "selection")
        *out = printSelection();
    else
        return "unknown print \"" + what + "\"";
    return {};
}
