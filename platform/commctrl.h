/*
 * Gives the program the Win32 vocabulary for its child controls: styles to create them with,
 * messages to drive them and structures that carry the data. A caller creates a window of one of
 * these classes, sends it messages, often with a filled structure behind lParam, and hears back
 * through WM_COMMAND or WM_NOTIFY. The item and column structures carry a mask, and a field counts
 * only when its bit is set there. The numbers are those of the Windows headers, a protocol between
 * sender and control, so one side cannot change them alone.
 */
#pragma once
// The controls the program uses: the multi-line edit control, the tree-view
// and the list-view with their notifications, and image lists.

#include "platform/types.h"

// controlFactoryFor() lists these classes in lower case and compares exactly, so a mixed-case name
// such as SysTreeView32 has to be lowered before it is looked up there.
inline LPCWSTR const WC_EDITW = u"edit";
inline LPCWSTR const WC_TREEVIEWW = u"SysTreeView32";
inline LPCWSTR const WC_LISTVIEWW = u"SysListView32";
inline LPCWSTR const WC_STATICW = u"static";


// The header of every WM_NOTIFY.
struct NMHDR {
    // WM_NOTIFY hands over a pointer to this header. The receiver reads `code` first and only then
    // casts to the larger structure, which works because each of those has its NMHDR as first
    // member.
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

// Notification codes count down from zero and are stored unsigned: -2 becomes 0xFFFFFFFE. Compare
// them with a UINT, not with a plain negative number in a wider type.
constexpr UINT NM_CLICK = static_cast<UINT>(-2);
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
constexpr UINT NM_RETURN = static_cast<UINT>(-4);

// Edit control.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_REPLACESEL = 0x00C2;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr UINT EM_REDO = 0x0454;
constexpr UINT EM_CANREDO = 0x0455;
// A WORD, as it travels in the high half of WM_COMMAND's wParam, with the control's id in the low
// half.
constexpr WORD EN_CHANGE = 0x0300;

// Buttons.
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr UINT BM_CLICK = 0x00F5;
constexpr WORD BN_CLICKED = 0;

// Image lists.
constexpr UINT ILC_COLOR = 0x0000;
HIMAGELIST ImageList_Create(int width, int height, UINT flags, int initial, int grow);
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_GetImageCount(HIMAGELIST list);

// Tree-view.
constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_EDITLABELS = 0x0008;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;

// Tree-view messages start at 0x1100, above the list-view's block: the highest one there is 0x1000
// + 118 = 0x1076, so the two never share a number.
constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;
constexpr UINT TVM_EXPAND = TV_FIRST + 2;
constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;
constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;
constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;
constexpr UINT TVM_INSERTITEMW = TV_FIRST + 50;
constexpr UINT TVM_GETITEMW = TV_FIRST + 62;
constexpr UINT TVM_SETITEMW = TV_FIRST + 63;
constexpr UINT TVM_EDITLABELW = TV_FIRST + 65;

constexpr WPARAM TVSIL_NORMAL = 0;

// The relation to follow goes into wParam and the item to start from into lParam, hence the type.
constexpr WPARAM TVGN_ROOT = 0x0000;
constexpr WPARAM TVGN_NEXT = 0x0001;
constexpr WPARAM TVGN_PREVIOUS = 0x0002;
constexpr WPARAM TVGN_PARENT = 0x0003;
constexpr WPARAM TVGN_CHILD = 0x0004;
constexpr WPARAM TVGN_CARET = 0x0009;

constexpr WPARAM TVE_COLLAPSE = 0x0001;
constexpr WPARAM TVE_EXPAND = 0x0002;

constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;

constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_EXPANDED = 0x0020;

// Markers, not addresses: they must never be dereferenced. The cast through intptr_t keeps the
// sign, so on 64 bits TVI_ROOT is 0xFFFFFFFFFFFF0000, far from any real item.
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));
inline HTREEITEM const TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFD));

struct TVITEMW {
    // Zero means that no field below is valid; set the TVIF_ bits for what is filled in or asked
    // for.
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    // Tells which bits of `state` count. TVIS_EXPANDED here with a `state` of 0 speaks of a
    // collapsed item and leaves its selection out.
    UINT stateMask = 0;
    LPWSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    int iSelectedImage = 0;
    int cChildren = 0;
    LPARAM lParam = 0;
};

struct TVINSERTSTRUCTW {
    HTREEITEM hParent = nullptr;
    HTREEITEM hInsertAfter = nullptr;
    TVITEMW item;
};

struct NMTREEVIEWW {
    NMHDR hdr;
    UINT action = 0;
    TVITEMW itemOld;
    TVITEMW itemNew;
    POINT ptDrag;
};

struct NMTVDISPINFOW {
    NMHDR hdr;
    // At the end of a label edit, a null pszText means by Win32 convention that the user
    // cancelled.
    TVITEMW item;
};

constexpr UINT TVN_SELCHANGEDW = static_cast<UINT>(-451);
constexpr UINT TVN_BEGINLABELEDITW = static_cast<UINT>(-459);
constexpr UINT TVN_ENDLABELEDITW = static_cast<UINT>(-460);

// List-view.
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_SORTASCENDING = 0x0010;
constexpr DWORD LVS_EDITLABELS = 0x0200;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;

constexpr UINT LV_FIRST = 0x1000;
constexpr UINT LVM_GETITEMCOUNT = LV_FIRST + 4;
constexpr UINT LVM_DELETEALLITEMS = LV_FIRST + 9;
constexpr UINT LVM_GETNEXTITEM = LV_FIRST + 12;
constexpr UINT LVM_SETITEMSTATE = LV_FIRST + 43;
constexpr UINT LVM_GETITEMW = LV_FIRST + 75;
constexpr UINT LVM_INSERTITEMW = LV_FIRST + 77;
constexpr UINT LVM_FINDITEMW = LV_FIRST + 83;
constexpr UINT LVM_INSERTCOLUMNW = LV_FIRST + 97;
constexpr UINT LVM_GETITEMTEXTW = LV_FIRST + 115;
constexpr UINT LVM_EDITLABELW = LV_FIRST + 118;

constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_CENTER = 2;

struct LVCOLUMNW {
    UINT mask = 0;
    int fmt = 0;
    int cx = 0;
    LPWSTR pszText = nullptr;
    int cchTextMax = 0;
    int iSubItem = 0;
};

constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
// An LPARAM, unlike the TVGN_ values: LVM_GETNEXTITEM takes the index to start after in wParam, -1
// for the beginning, and these flags in lParam.
constexpr LPARAM LVNI_SELECTED = 0x0002;

struct LVITEMW {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    LPWSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
};

constexpr UINT LVFI_PARAM = 0x0001;
constexpr UINT LVFI_STRING = 0x0002;
constexpr UINT LVFI_PARTIAL = 0x0008;

struct LVFINDINFOW {
    // Chooses what is compared: LVFI_PARAM uses lParam, LVFI_STRING uses psz, and LVFI_PARTIAL
    // accepts an item that merely begins with psz.
    UINT flags = 0;
    LPCWSTR psz = nullptr;
    LPARAM lParam = 0;
    POINT pt;
    UINT vkDirection = 0;
};

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = 0;
    int iSubItem = 0;
    // An item has just been selected when LVIS_SELECTED is set here and clear in uOldState.
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
};

struct NMITEMACTIVATE {
    // The fields up to lParam repeat NMLISTVIEW in the same order; keep the two in step.
    NMHDR hdr;
    int iItem = 0;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
    UINT uKeyFlags = 0;
};

struct NMLVDISPINFOW {
    NMHDR hdr;
    LVITEMW item;
};

constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
constexpr UINT LVN_ITEMACTIVATE = static_cast<UINT>(-114);
constexpr UINT LVN_BEGINLABELEDITW = static_cast<UINT>(-175);
constexpr UINT LVN_ENDLABELEDITW = static_cast<UINT>(-176);
