#pragma once
// The numbers of the program's resources and of the commands its menus and
// keys send.

#include "platform/resources.h"

// Strings.
constexpr WORD IDS_TITLE = 1;
constexpr WORD IDS_CLASS = 2;
constexpr WORD IDS_OK_KEY = 103;
constexpr WORD IDS_HELP_KEY = 104;

// Menus, the accelerator table and the soft-key bar description.
constexpr WORD IDR_BROWSER_MENU = 102;
constexpr WORD IDR_EDITOR_MENU = 132;
constexpr WORD IDR_ACCELERATORS = 2;
constexpr WORD IDR_SOFT_KEY_BAR = 102;

// Dialogs and their controls.
constexpr WORD IDD_ABOUT = 105;
constexpr WORD IDD_ABOUT_WIDE = 106;
constexpr WORD IDC_ABOUT_ICON = 201;
constexpr WORD IDC_ABOUT_VERSION = 202;
constexpr WORD IDC_ABOUT_COPYRIGHT = 203;
constexpr WORD IDD_SAVE_MACRO = 107;
constexpr WORD IDC_MACRO_LIST = 204;
constexpr WORD IDD_FIND_NOTES = 108;
constexpr WORD IDD_FIND_IN_NOTE = 109;
constexpr WORD IDC_FIND_QUERY = 210;
constexpr WORD IDC_FIND_RESULTS = 211;
constexpr WORD IDC_FIND_COUNT = 212;
constexpr WORD IDD_OPTION = 110;
constexpr WORD IDC_STATIC = 0xFFFF;
constexpr WORD IDC_OPTION_LAYOUT = 1001;
constexpr WORD IDC_OPTION_LAYOUTS = 1002;
constexpr WORD IDC_OPTION_FOLDER = 1003;
constexpr WORD IDC_OPTION_BROWSE = 1004;
constexpr WORD IDC_OPTION_H1_SIZE = 1011;
constexpr WORD IDC_OPTION_H2_SIZE = 1012;
constexpr WORD IDC_OPTION_H3_SIZE = 1013;
constexpr WORD IDC_OPTION_H4_SIZE = 1014;
constexpr WORD IDC_OPTION_H5_SIZE = 1015;
constexpr WORD IDC_OPTION_NORMAL_SIZE = 1016;
constexpr WORD IDC_OPTION_START_MODE = 1020;

// Pictures.
constexpr WORD IDI_PAGELARK = 101;
constexpr WORD IDB_FOLDER = 135;
constexpr WORD IDB_LARGE = 139;
constexpr WORD IDB_NOTE = 140;

// Commands the main window handles: Exit (menu 102 and Ctrl+Q), and About
// by key (Ctrl+A). The help key belongs to the soft-key bar description.
constexpr WORD IDM_EXIT = 40000;
constexpr WORD IDM_HELP = 40001;
constexpr WORD IDM_ABOUT_KEY = 40002;

// Commands of the keys that act in whichever mode is shown: Ctrl+F, F3 and
// Shift+F3. Each mode takes them as its own Find, Find next and Find prev.
constexpr WORD IDM_FIND_KEY = 40003;
constexpr WORD IDM_FIND_NEXT_KEY = 40004;
constexpr WORD IDM_FIND_PREV_KEY = 40005;

// Menu 102, the browser's.
constexpr WORD IDM_BROWSER_NEW_FOLDER = 32867;
constexpr WORD IDM_BROWSER_NEW_FILE = 32863;
constexpr WORD IDM_BROWSER_OPEN_FILE = 32864;
constexpr WORD IDM_BROWSER_FIND = 32871;
constexpr WORD IDM_BROWSER_FIND_NEXT = 32872;
constexpr WORD IDM_BROWSER_FIND_PREV = 32873;
constexpr WORD IDM_BROWSER_OPTION = 32874;
constexpr WORD IDM_BROWSER_ABOUT = 32875;
constexpr WORD IDM_BROWSER_COPY = 32883;
constexpr WORD IDM_BROWSER_CUT = 32884;
constexpr WORD IDM_BROWSER_PASTE = 32885;
constexpr WORD IDM_BROWSER_DELETE = 32886;
constexpr WORD IDM_BROWSER_RENAME = 32887;

// Menu 132, the editor's.
constexpr WORD IDM_EDITOR_SMART = 32891;
constexpr WORD IDM_EDITOR_SAVE = 32827;
constexpr WORD IDM_EDITOR_CLOSE = 32830;
constexpr WORD IDM_EDITOR_SAVE_CLOSE = 32889;
constexpr WORD IDM_EDITOR_UNDO = 32820;
constexpr WORD IDM_EDITOR_COPY = 32821;
constexpr WORD IDM_EDITOR_CUT = 32822;
constexpr WORD IDM_EDITOR_PASTE = 32823;
constexpr WORD IDM_EDITOR_DELETE = 32838;
constexpr WORD IDM_EDITOR_MACRO_1 = 32842;
constexpr WORD IDM_EDITOR_MACRO_2 = 32843;
constexpr WORD IDM_EDITOR_MACRO_3 = 32844;
constexpr WORD IDM_EDITOR_MACRO_4 = 32845;
constexpr WORD IDM_EDITOR_MACRO_5 = 32846;
constexpr WORD IDM_EDITOR_SAVE_MACRO = 32847;
constexpr WORD IDM_EDITOR_FIND = 32824;
constexpr WORD IDM_EDITOR_FIND_NEXT = 32825;
constexpr WORD IDM_EDITOR_FIND_PREV = 32826;
constexpr WORD IDM_EDITOR_EXIT = 32841;
// Redo has a key (Ctrl+Y, Ctrl+Shift+Z) and no menu item.
constexpr WORD IDM_EDITOR_REDO = 32848;

// All of the above, in language block 1042. The instance handle given to
// WinMain stands for this module.
extern const ResourceModule programResources;
