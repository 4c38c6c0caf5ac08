// The program's resources as data: menus, accelerators, dialogs, strings,
// the soft-key bar description, the high-resolution declaration, and the
// pictures, whose PNG bytes the build embeds from resources/images.

#include "resources/resource_ids.h"

#include <iterator>

#include "platform/commctrl.h"
#include "platform/window.h"

// Each picture is a byte array of unstated length, on which sizeof does not compile, so every
// array travels with a size object of its own and the entries table must pair the two correctly.
// The declarations stand outside the unnamed namespace because a name declared inside it would be
// private to this file and never link to the embedded bytes.
extern const unsigned char embedded_icon101_16x16_4bpp[];
extern const std::size_t embedded_icon101_16x16_4bpp_size;
extern const unsigned char embedded_icon101_32x32_4bpp[];
extern const std::size_t embedded_icon101_32x32_4bpp_size;
extern const unsigned char embedded_icon101_16x16_8bpp[];
extern const std::size_t embedded_icon101_16x16_8bpp_size;
extern const unsigned char embedded_icon101_32x32_8bpp[];
extern const std::size_t embedded_icon101_32x32_8bpp_size;
extern const unsigned char embedded_icon101_48x48_8bpp[];
extern const std::size_t embedded_icon101_48x48_8bpp_size;
extern const unsigned char embedded_icon101_16x16_32bpp[];
extern const std::size_t embedded_icon101_16x16_32bpp_size;
extern const unsigned char embedded_icon101_32x32_32bpp[];
extern const std::size_t embedded_icon101_32x32_32bpp_size;
extern const unsigned char embedded_icon101_48x48_32bpp[];
extern const std::size_t embedded_icon101_48x48_32bpp_size;
extern const unsigned char embedded_bitmap135[];
extern const std::size_t embedded_bitmap135_size;
extern const unsigned char embedded_bitmap139[];
extern const std::size_t embedded_bitmap139_size;
extern const unsigned char embedded_bitmap140[];
extern const std::size_t embedded_bitmap140_size;

namespace {

// Menu 102: two soft keys, both pop-ups.
const MenuItemTemplate browserMenu[] = {
    {MF_POPUP, 0, u"File"},
        {MF_STRING, IDM_BROWSER_NEW_FOLDER, u"New folder"},
        {MF_STRING, IDM_BROWSER_NEW_FILE, u"New file"},
        {MF_STRING | MF_END, IDM_BROWSER_OPEN_FILE, u"Open file"},
    {MF_POPUP | MF_END, 0, u"Menu"},
        {MF_POPUP, 0, u"Find"},
            {MF_STRING, IDM_BROWSER_FIND, u"Find"},
            {MF_STRING, IDM_BROWSER_FIND_NEXT, u"Find next"},
            {MF_STRING | MF_END, IDM_BROWSER_FIND_PREV, u"Find prev"},
        {MF_POPUP, 0, u"Edit"},
            {MF_STRING, IDM_BROWSER_COPY, u"Copy"},
            {MF_STRING, IDM_BROWSER_CUT, u"Cut"},
            {MF_STRING, IDM_BROWSER_PASTE, u"Paste"},
            {MF_STRING, IDM_BROWSER_DELETE, u"Delete"},
            {MF_STRING | MF_END, IDM_BROWSER_RENAME, u"Rename"},
        {MF_STRING, IDM_BROWSER_OPTION, u"Option"},
        {MF_STRING, IDM_BROWSER_ABOUT, u"About"},
        {MF_STRING | MF_END, IDM_EXIT, u"Exit"},
};

// Menu 132: the left soft key is a command of its own, the right one a pop-up.
const MenuItemTemplate editorMenu[] = {
    {MF_STRING, IDM_EDITOR_SMART, u"Smart"},
    {MF_POPUP | MF_END, 0, u"Menu"},
        {MF_POPUP, 0, u"File"},
            {MF_STRING, IDM_EDITOR_SAVE, u"Save"},
            {MF_STRING, IDM_EDITOR_CLOSE, u"Close"},
            {MF_STRING | MF_END, IDM_EDITOR_SAVE_CLOSE, u"Save  Close"},
        {MF_POPUP, 0, u"Edit"},
            {MF_STRING, IDM_EDITOR_UNDO, u"Undo"},
            {MF_STRING, IDM_EDITOR_CUT, u"Cut"},
            {MF_STRING, IDM_EDITOR_COPY, u"Copy"},
            {MF_STRING, IDM_EDITOR_PASTE, u"Paste"},
            {MF_STRING, IDM_EDITOR_DELETE, u"Delete"},
            {MF_SEPARATOR, 0, nullptr},
            {MF_STRING, IDM_EDITOR_MACRO_1, u"Insert macro 1"},
            {MF_STRING, IDM_EDITOR_MACRO_2, u"Insert macro 2"},
            {MF_STRING, IDM_EDITOR_MACRO_3, u"Insert macro 3"},
            {MF_STRING, IDM_EDITOR_MACRO_4, u"Insert macro 4"},
            {MF_STRING, IDM_EDITOR_MACRO_5, u"Insert macro 5"},
            {MF_SEPARATOR, 0, nullptr},
            {MF_STRING | MF_END, IDM_EDITOR_SAVE_MACRO, u"Save macro"},
        {MF_POPUP, 0, u"Find"},
            {MF_STRING, IDM_EDITOR_FIND, u"Find"},
            {MF_STRING, IDM_EDITOR_FIND_NEXT, u"Find next"},
            {MF_STRING | MF_END, IDM_EDITOR_FIND_PREV, u"Find prev"},
        {MF_SEPARATOR, 0, nullptr},
        {MF_STRING | MF_END, IDM_EDITOR_EXIT, u"Exit"},
};

// FVIRTKEY makes the table's letters virtual-key codes, which for A to Z equal the capital
// letters, so Ctrl+S matches whatever the Caps Lock state. FNOINVERT keeps a menu title from
// flashing when its command is reached by key.
constexpr BYTE kControlKey = FVIRTKEY | FCONTROL | FNOINVERT;
// The extra FSHIFT is all that tells the two Z rows and the two N rows apart: Ctrl+Z is undo and
// Ctrl+Shift+Z redo, Ctrl+N a new file and Ctrl+Shift+N a new folder.
constexpr BYTE kControlShiftKey = kControlKey | FSHIFT;
// For keys that work without Ctrl. The row for Shift+F3 adds FSHIFT to it, so F3 and Shift+F3
// search in opposite directions.
constexpr BYTE kPlainKey = FVIRTKEY | FNOINVERT;

// Each mode takes the commands of its own keys while it is shown: Ctrl+S,
// Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z the editor, Ctrl+N, Ctrl+Shift+N and
// Delete the browser.
const ACCEL accelerators[] = {
    {kControlKey, 'A', IDM_ABOUT_KEY},
    {kControlKey, 'S', IDM_EDITOR_SAVE},
    {kControlKey, 'Z', IDM_EDITOR_UNDO},
    {kControlKey, 'Y', IDM_EDITOR_REDO},
    {kControlShiftKey, 'Z', IDM_EDITOR_REDO},
    {kControlKey, 'N', IDM_BROWSER_NEW_FILE},
    {kControlShiftKey, 'N', IDM_BROWSER_NEW_FOLDER},
    {kPlainKey, VK_DELETE, IDM_BROWSER_DELETE},
    {kControlKey, 'F', IDM_FIND_KEY},
    {kPlainKey, VK_F3, IDM_FIND_NEXT_KEY},
    {kPlainKey | FSHIFT, VK_F3, IDM_FIND_PREV_KEY},
    {kControlKey | ACCEL_LAST, 'Q', IDM_EXIT},
};

// The About box also asks for the fixed system font, which its own font
// (DS_SETFONT) overrides.
constexpr DWORD kFixedSystemFont = 0x0008;
// DS_SETFONT promises that the template carries a point size and a face name, so each dialog using
// it must fill in both. WS_CAPTION is needed because the OK button that WS_EX_CAPTIONOKBTN asks
// for sits in the caption.
constexpr DWORD kAboutStyle = WS_POPUP | WS_CAPTION | DS_SETFONT | kFixedSystemFont;
constexpr DWORD kAboutWideStyle = WS_POPUP | WS_CAPTION | DS_SETFONT;
// With SS_ICON the control draws the icon named by the last field of its item, which is why that
// item's text is empty and the field holds a resource id instead of 0.
constexpr DWORD kIconStyle = WS_CHILD | WS_VISIBLE | SS_ICON;
// SS_NOPREFIX draws an ampersand as itself; without it, "&" would vanish and underline the
// character after it.
constexpr DWORD kTextStyle = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
// Despite its name, every dialog in this file uses this size, together with kAboutFont. Dialog
// units are derived from the font, so changing either one rescales all the dialogs and the
// controls in them.
constexpr WORD kAboutPointSize = 9;

constexpr const char16_t* kStaticClass = u"STATIC";
constexpr const char16_t* kAboutCaption = u"PagelarkTest 정보";
constexpr const char16_t* kAboutFont = u"MS Sans Serif";
constexpr const char16_t* kVersionText = u"PagelarkTest 버전 1.0";
constexpr const char16_t* kCopyrightText = u"(C) 2006 Pagelark";

const DialogItemTemplate aboutItems[] = {
    {kIconStyle, 0, 12, 12, 21, 20, IDC_ABOUT_ICON, kStaticClass, u"", IDI_PAGELARK},
    {kTextStyle, 0, 12, 36, 70, 8, IDC_ABOUT_VERSION, kStaticClass, kVersionText, 0},
    {kTextStyle, 0, 12, 48, 66, 8, IDC_ABOUT_COPYRIGHT, kStaticClass, kCopyrightText, 0},
};

// The template points at its items instead of containing them, so the array has to outlive every
// use of the dialog; at namespace scope it does. The count comes from std::size, so an item added
// to the array is picked up without another edit.
const DLGTEMPLATE aboutDialog = {
    kAboutStyle, WS_EX_CAPTIONOKBTN, 0, 0, 156, 129, kAboutCaption, kAboutPointSize, kAboutFont,
    aboutItems, static_cast<WORD>(std::size(aboutItems)),
};

// The wide variant keeps the icon at the left and sets the texts beside it.
const DialogItemTemplate aboutWideItems[] = {
    {kIconStyle, 0, 12, 12, 21, 20, IDC_ABOUT_ICON, kStaticClass, u"", IDI_PAGELARK},
    {kTextStyle, 0, 48, 12, 66, 8, IDC_ABOUT_VERSION, kStaticClass, kVersionText, 0},
    {kTextStyle, 0, 48, 24, 66, 8, IDC_ABOUT_COPYRIGHT, kStaticClass, kCopyrightText, 0},
};

// At 210 units it is 54 wider than the other About box and equally high. The icon ends at 12 + 21
// = 33, which leaves 15 units before the texts at 48.
const DLGTEMPLATE aboutWideDialog = {
    kAboutWideStyle, WS_EX_CAPTIONOKBTN, 0, 0, 210, 129, kAboutCaption, kAboutPointSize, kAboutFont,
    aboutWideItems, static_cast<WORD>(std::size(aboutWideItems)),
};

// The Save macro dialog: the five macros in a list, OK in the caption.
constexpr DWORD kSaveMacroStyle = WS_POPUP | WS_CAPTION | DS_SETFONT;
// A list in report view shows its rows only once it has a column, so one must be inserted even
// though LVS_NOCOLUMNHEADER hides the heading. LVS_SHOWSELALWAYS keeps the chosen row marked while
// the focus is elsewhere.
constexpr DWORD kMacroListStyle =
    WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER;

// The list starts empty, since a template cannot carry rows. It leaves a margin of 6 units on both
// sides: 6 + 144 + 6 = 156, the width of the dialog.
const DialogItemTemplate saveMacroItems[] = {
    {kMacroListStyle, 0, 6, 6, 144, 90, IDC_MACRO_LIST, WC_LISTVIEWW, u"", 0},
};

const DLGTEMPLATE saveMacroDialog = {
    kSaveMacroStyle, WS_EX_CAPTIONOKBTN, 0, 0, 156, 129, u"Save macro", kAboutPointSize, kAboutFont,
    saveMacroItems, static_cast<WORD>(std::size(saveMacroItems)),
};

// The Find dialogs: across every note, with the results below the query,
// filling the screen; and in the open note, the query alone.
constexpr DWORD kFindStyle = WS_POPUP | WS_CAPTION | DS_SETFONT;
// ES_AUTOHSCROLL lets a query grow past the visible width of the box; without it, typing would
// stop at the right edge.
constexpr DWORD kQueryStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL;
// The same flags as kMacroListStyle, held apart so that either list can change without the other.
constexpr DWORD kResultsStyle =
    WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER;
constexpr const char16_t* kFindCaption = u"Find";

// The three controls are stacked with gaps of 4 units: the query takes 4 to 16, the results 20 to
// 112 and the count 116 to 126, within a height of 129. The count has no text until code sets it.
const DialogItemTemplate findNotesItems[] = {
    {kQueryStyle, 0, 4, 4, 148, 12, IDC_FIND_QUERY, WC_EDITW, u"", 0},
    {kResultsStyle, 0, 4, 20, 148, 92, IDC_FIND_RESULTS, WC_LISTVIEWW, u"", 0},
    {kTextStyle, 0, 4, 116, 148, 10, IDC_FIND_COUNT, kStaticClass, u"", 0},
};

const DLGTEMPLATE findNotesDialog = {
    kFindStyle, WS_EX_CAPTIONOKBTN, 0, 0, 156, 129, kFindCaption, kAboutPointSize, kAboutFont,
    findNotesItems, static_cast<WORD>(std::size(findNotesItems)),
};

// The query has the same control id as in the other Find dialog, so one look-up serves both. There
// is no results list or count here, and code shared by the two dialogs has to allow for their
// absence.
const DialogItemTemplate findInNoteItems[] = {
    {kQueryStyle, 0, 4, 4, 140, 12, IDC_FIND_QUERY, WC_EDITW, u"", 0},
};

// The size is the query box plus a margin of 4 units on each side: 4 + 140 + 4 = 148 wide and 4 +
// 12 + 4 = 20 high.
const DLGTEMPLATE findInNoteDialog = {
    kFindStyle, WS_EX_CAPTIONOKBTN, 0, 0, 148, 20, kFindCaption, kAboutPointSize, kAboutFont,
    findInNoteItems, static_cast<WORD>(std::size(findInNoteItems)),
};

// The Option dialog: the settings people change, filling the screen above
// the bar once it is up.
constexpr DWORD kOptionStyle = WS_POPUP | WS_CAPTION | DS_SETFONT;
// Single-line, as ES_MULTILINE is absent, with text that scrolls sideways so that a long folder
// path fits.
constexpr DWORD kFieldStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                             LVS_NOCOLUMNHEADER;
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
// Names the same standard control class that the Find dialogs reach through WC_EDITW.
constexpr const char16_t* kEditClass = u"EDIT";
constexpr const char16_t* kButtonClass = u"BUTTON";

// A label starts 2 units below its field and is 4 units lower in height, so their middles agree: 4
// + 8 / 2 = 8 and 2 + 12 / 2 = 8. The size fields stand in columns at 20, 70 and 120; "normal"
// needs a wider label, so it starts at 100 instead of 104 and still ends at 120. The labels share
// IDC_STATIC, so that id cannot single one out; a label that code must change needs an id of its
// own.
const DialogItemTemplate optionItems[] = {
    {kTextStyle, 0, 4, 4, 40, 8, IDC_STATIC, kStaticClass, u"Layout", 0},
    {kFieldStyle, 0, 46, 2, 106, 12, IDC_OPTION_LAYOUT, kEditClass, u"", 0},
    {kListStyle, 0, 4, 16, 148, 40, IDC_OPTION_LAYOUTS, WC_LISTVIEWW, u"", 0},
    {kTextStyle, 0, 4, 60, 40, 8, IDC_STATIC, kStaticClass, u"Notes folder", 0},
    {kFieldStyle, 0, 46, 58, 90, 12, IDC_OPTION_FOLDER, kEditClass, u"", 0},
    {kButtonStyle, 0, 138, 58, 14, 12, IDC_OPTION_BROWSE, kButtonClass, u"…", 0},
    {kTextStyle, 0, 4, 76, 16, 8, IDC_STATIC, kStaticClass, u"h1", 0},
    {kFieldStyle, 0, 20, 74, 26, 12, IDC_OPTION_H1_SIZE, kEditClass, u"", 0},
    {kTextStyle, 0, 54, 76, 16, 8, IDC_STATIC, kStaticClass, u"h2", 0},
    {kFieldStyle, 0, 70, 74, 26, 12, IDC_OPTION_H2_SIZE, kEditClass, u"", 0},
    {kTextStyle, 0, 104, 76, 16, 8, IDC_STATIC, kStaticClass, u"h3", 0},
    {kFieldStyle, 0, 120, 74, 26, 12, IDC_OPTION_H3_SIZE, kEditClass, u"", 0},
    {kTextStyle, 0, 4, 92, 16, 8, IDC_STATIC, kStaticClass, u"h4", 0},
    {kFieldStyle, 0, 20, 90, 26, 12, IDC_OPTION_H4_SIZE, kEditClass, u"", 0},
    {kTextStyle, 0, 54, 92, 16, 8, IDC_STATIC, kStaticClass, u"h5", 0},
    {kFieldStyle, 0, 70, 90, 26, 12, IDC_OPTION_H5_SIZE, kEditClass, u"", 0},
    {kTextStyle, 0, 100, 92, 20, 8, IDC_STATIC, kStaticClass, u"normal", 0},
    {kFieldStyle, 0, 120, 90, 26, 12, IDC_OPTION_NORMAL_SIZE, kEditClass, u"", 0},
    {kTextStyle, 0, 4, 108, 40, 8, IDC_STATIC, kStaticClass, u"Start mode", 0},
    {kFieldStyle, 0, 46, 106, 106, 12, IDC_OPTION_START_MODE, kEditClass, u"", 0},
};

// OK is in the caption, so the items hold no such button; the only push button is the one beside
// the notes folder.
const DLGTEMPLATE optionDialog = {
    kOptionStyle, WS_EX_CAPTIONOKBTN, 0, 0, 156, 129, u"Option", kAboutPointSize, kAboutFont,
    optionItems, static_cast<WORD>(std::size(optionItems)),
};

// These four must remain arrays: stringResource takes the length from the array type, and a
// pointer would not match its parameter.
const char16_t titleText[] = u"Pagelark";
const char16_t classText[] = u"PAGELARK";
const char16_t okKeyText[] = u"확인";
const char16_t helpKeyText[] = u"도움말";

// The soft-key bar description, in WORDs: the number of buttons, then for
// each button its command, the string that labels it, its image (kNoImage:
// none) and its flags (kOpensMenu: pressing it drops a menu down).
constexpr WORD kNoImage = 0xFFFF;
// Tested as a bit in a button's last WORD; a button with 0 there sends its command directly.
constexpr WORD kOpensMenu = 0x0001;

// The leading count is written by hand and must change with the rows. Each button takes four
// WORDs, so button n, counted from 0, starts at index 1 + 4n: the help key at 5, and the whole
// array is 1 + 2 * 4 = 9 WORDs.
const WORD softKeyBar[] = {
    2,
    IDM_EXIT, IDS_OK_KEY, kNoImage, 0,
    IDM_HELP, IDS_HELP_KEY, kNoImage, kOpensMenu,
};

// Declares to the platform that the program handles high-resolution screens.
const WORD highResolutionAware = 1;

// Each row holds width, height, bits per pixel and the id of the RT_ICON entry with that picture.
// The ids 1 to 8 must agree with the RT_ICON rows in entries; swapping two there would announce
// one size and deliver another.
const IconImageEntry iconImages[] = {
    {16, 16, 4, 1},
    {32, 32, 4, 2},
    {16, 16, 8, 3},
    {32, 32, 8, 4},
    {48, 48, 8, 5},
    {16, 16, 32, 6},
    {32, 32, 32, 7},
    {48, 48, 32, 8},
};

const IconGroupTemplate iconGroup = {iconImages, static_cast<WORD>(std::size(iconImages))};

// The RT_ constants are small integers dressed as pointers, and this recovers the integer:
// RT_STRING gives 6. A real string pointer would be cut to its low 16 bits, so a type known by
// name must not pass through here.
WORD numberOf(LPCWSTR type)
{
    // The step through UINT_PTR is required, because C++ does not allow a pointer to be cast
    // directly to an integer too small to hold it.
    return static_cast<WORD>(reinterpret_cast<UINT_PTR>(type));
}

// Builds an entry whose type and id are both numbers, marked by null names. The data is passed on
// by address, so it must have static storage, as all the tables above do.
ResourceEntry resource(LPCWSTR type, WORD id, const void* data, std::size_t size)
{
    // The size is narrowed explicitly, since braces reject an implicit conversion from a 64-bit
    // size_t to DWORD.
    return {{numberOf(type), nullptr}, {id, nullptr}, LANG_KOREAN_BLOCK, data, static_cast<DWORD>(size)};
}

// A string's size counts its characters, not the terminator.
template <std::size_t length>
ResourceEntry stringResource(WORD id, const char16_t (&text)[length])
{
    // titleText has 8 characters and a terminator, so length is 9 and the size (9 - 1) * 2 = 16
    // bytes. A reader has to stop at the size and not look for a terminator within it.
    return resource(RT_STRING, id, text, (length - 1) * sizeof(char16_t));
}

// Sizes are in bytes of these C++ structures. For a menu or the accelerators that covers all the
// rows; for a dialog or the icon group it covers only the header, whose items are reached through
// its pointer. The CEUX row is written out because its type and id are names, which resource()
// cannot express. The rows call ordinary functions and read sizes defined elsewhere, so the table
// may be filled at start-up: static initialisers in other files must not depend on it.
const ResourceEntry entries[] = {
    resource(RT_MENU, IDR_BROWSER_MENU, browserMenu, sizeof(browserMenu)),
    resource(RT_MENU, IDR_EDITOR_MENU, editorMenu, sizeof(editorMenu)),
    resource(RT_ACCELERATOR, IDR_ACCELERATORS, accelerators, sizeof(accelerators)),
    resource(RT_DIALOG, IDD_ABOUT, &aboutDialog, sizeof(aboutDialog)),
    resource(RT_DIALOG, IDD_ABOUT_WIDE, &aboutWideDialog, sizeof(aboutWideDialog)),
    resource(RT_DIALOG, IDD_SAVE_MACRO, &saveMacroDialog, sizeof(saveMacroDialog)),
    resource(RT_DIALOG, IDD_FIND_NOTES, &findNotesDialog, sizeof(findNotesDialog)),
    resource(RT_DIALOG, IDD_FIND_IN_NOTE, &findInNoteDialog, sizeof(findInNoteDialog)),
    resource(RT_DIALOG, IDD_OPTION, &optionDialog, sizeof(optionDialog)),
    stringResource(IDS_TITLE, titleText),
    stringResource(IDS_CLASS, classText),
    stringResource(IDS_OK_KEY, okKeyText),
    stringResource(IDS_HELP_KEY, helpKeyText),
    resource(RT_RCDATA, IDR_SOFT_KEY_BAR, softKeyBar, sizeof(softKeyBar)),
    {{0, u"CEUX"}, {0, u"HI_RES_AWARE"}, LANG_KOREAN_BLOCK, &highResolutionAware, sizeof(highResolutionAware)},
    resource(RT_GROUP_ICON, IDI_PAGELARK, &iconGroup, sizeof(iconGroup)),
    resource(RT_ICON, 1, embedded_icon101_16x16_4bpp, embedded_icon101_16x16_4bpp_size),
    resource(RT_ICON, 2, embedded_icon101_32x32_4bpp, embedded_icon101_32x32_4bpp_size),
    resource(RT_ICON, 3, embedded_icon101_16x16_8bpp, embedded_icon101_16x16_8bpp_size),
    resource(RT_ICON, 4, embedded_icon101_32x32_8bpp, embedded_icon101_32x32_8bpp_size),
    resource(RT_ICON, 5, embedded_icon101_48x48_8bpp, embedded_icon101_48x48_8bpp_size),
    resource(RT_ICON, 6, embedded_icon101_16x16_32bpp, embedded_icon101_16x16_32bpp_size),
    resource(RT_ICON, 7, embedded_icon101_32x32_32bpp, embedded_icon101_32x32_32bpp_size),
    resource(RT_ICON, 8, embedded_icon101_48x48_32bpp, embedded_icon101_48x48_32bpp_size),
    resource(RT_BITMAP, IDB_FOLDER, embedded_bitmap135, embedded_bitmap135_size),
    resource(RT_BITMAP, IDB_LARGE, embedded_bitmap139, embedded_bitmap139_size),
    resource(RT_BITMAP, IDB_NOTE, embedded_bitmap140, embedded_bitmap140_size),
};

}  // namespace

// Everything in the unnamed namespace is reached from outside through this object, so a resource
// left out of entries cannot be found.
const ResourceModule programResources = {entries, std::size(entries)};
