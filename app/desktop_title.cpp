/*
 * Builds the window title from the mode in effect and the editor's file path and dirty flag, and
 * hands it to the shell from a hook. The hook keeps the title it set last, so an idle pass that
 * finds the same text makes no shell call.
 */
#include "app/desktop_title.h"

#include <string>

#include "app/modes.h"
#include "platform/desktop_window.h"

namespace {

constexpr std::u16string_view kProgramName = u"Pagelark";
constexpr std::u16string_view kNoteWithoutFile = u"New note";

// The last name of a path; note paths from the tree end with a backslash.
std::u16string_view fileNameOf(std::u16string_view path)
{
    // "\notes\a.txt\" is first cut to "\notes\a.txt" and then gives "a.txt"; a path of nothing but
    // separators gives an empty name.
    while (!path.empty() && (path.back() == u'\\' || path.back() == u'/'))
        path.remove_suffix(1);
    const std::size_t separator = path.find_last_of(u"\\/");
    return separator == std::u16string_view::npos ? path : path.substr(separator + 1);
}

std::u16string desktopTitle()
{
    if (currentMode != &editorMode)
        return std::u16string(kProgramName);
    const std::u16string_view name = editorMode.filePath.empty() ? kNoteWithoutFile : fileNameOf(editorMode.filePath);
    std::u16string title(editorMode.dirty ? u"*" : u"");
    title.append(name).append(u" - ").append(kProgramName);
    return title;
}

}  // namespace

LRESULT desktopTitleHook(int code, WPARAM wParam, LPARAM lParam)
{
    static std::u16string shown;
    std::u16string title = desktopTitle();
    if (title != shown) {
        SHSetNavBarText(editorMode.mainWindow, title.c_str());
        shown = std::move(title);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
