#pragma once
// Resources: the program's menus, accelerators, dialogs, strings, icons and
// bitmaps, found by number and type in language block 1042.

#include "platform/types.h"

inline LPCWSTR const RT_BITMAP = MAKEINTRESOURCEW(2);
inline LPCWSTR const RT_ICON = MAKEINTRESOURCEW(3);
inline LPCWSTR const RT_MENU = MAKEINTRESOURCEW(4);
inline LPCWSTR const RT_DIALOG = MAKEINTRESOURCEW(5);
inline LPCWSTR const RT_STRING = MAKEINTRESOURCEW(6);
inline LPCWSTR const RT_ACCELERATOR = MAKEINTRESOURCEW(9);
inline LPCWSTR const RT_RCDATA = MAKEINTRESOURCEW(10);
inline LPCWSTR const RT_GROUP_ICON = MAKEINTRESOURCEW(14);

constexpr WORD LANG_KOREAN_BLOCK = 1042;

// A resource's type or name: a number, or a text when `text` is set.
struct ResourceName {
    WORD id = 0;
    LPCWSTR text = nullptr;
};

struct ResourceEntry {
    ResourceName type;
    ResourceName name;
    WORD language = LANG_KOREAN_BLOCK;
    const void* data = nullptr;
    DWORD size = 0;
};

// The resources of a module. The program defines one, `programResources`;
// the instance handle given to WinMain stands for it.
struct ResourceModule {
    const ResourceEntry* entries = nullptr;
    std::size_t count = 0;
};

// Menu templates: items in order, a pop-up followed by its items, the last
// item of every level marked MF_END.
constexpr WORD MF_STRING = 0x0000;
constexpr WORD MF_SEPARATOR = 0x0800;
constexpr WORD MF_POPUP = 0x0010;
constexpr WORD MF_END = 0x0080;

struct MenuItemTemplate {
    WORD flags = 0;
    WORD id = 0;
    LPCWSTR text = nullptr;
};

// Accelerator tables: the last entry carries ACCEL_LAST in fVirt.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;
constexpr BYTE ACCEL_LAST = 0x80;

struct ACCEL {
    BYTE fVirt = 0;
    WORD key = 0;
    WORD cmd = 0;
};

// Dialog templates, in dialog units.
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD SS_NOPREFIX = 0x0080;

struct DialogItemTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    WORD id = 0;
    LPCWSTR className = nullptr;
    LPCWSTR text = nullptr;
    WORD imageId = 0;
};

struct DLGTEMPLATE {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    LPCWSTR caption = nullptr;
    WORD pointSize = 0;
    LPCWSTR fontName = nullptr;
    const DialogItemTemplate* items = nullptr;
    WORD itemCount = 0;
};

// Icon groups: the images of one icon in several sizes and depths, each an
// RT_ICON resource holding a PNG picture. Bitmaps hold PNG pictures too.
struct IconImageEntry {
    BYTE width = 0;
    BYTE height = 0;
    WORD bitsPerPixel = 0;
    WORD iconId = 0;
};

struct IconGroupTemplate {
    const IconImageEntry* images = nullptr;
    WORD count = 0;
};

// A module instance: the resources it holds.
struct HINSTANCE__ {
    const ResourceModule* resources = nullptr;
};

HRSRC FindResourceW(HINSTANCE instance, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
DWORD SizeofResource(HINSTANCE instance, HRSRC resource);
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int maxCount);
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);
// A key message of any window of the program that matches the table sends
// its command to the top-level window of `window` (the main window for every
// pane); the edit control keeps its own editing keys (Ctrl+A, C, V, X, Y, Z).
int TranslateAcceleratorW(HWND window, HACCEL table, MSG* message);
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
