/*
 * Gives window code the Win32 drawing calls as plain structures, constants and free functions over
 * opaque handles. Painting starts with BeginPaint, which fills a PAINTSTRUCT and hands out the HDC
 * to draw with, and ends with EndPaint on the same structure. An HDC points at an HDC__, an
 * abstract class whose operations mirror the drawing functions that take a device context, so the
 * drawing target can be replaced without changing the painting code. Scroll state travels
 * separately, in SCROLLINFO.
 */
#pragma once
// Painting: device contexts, stock objects, fonts, text and rectangles, the
// invalid region, scrolling of window contents and the scroll bar.

#include "platform/types.h"

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;
    RECT rcPaint;
    BOOL fRestore = FALSE;
    BOOL fIncUpdate = FALSE;
    BYTE rgbReserved[32] = {};
};

// Counts the terminator, so a face name has at most 31 characters.
constexpr int LF_FACESIZE = 32;

// By the Win32 convention a negative lfHeight gives the character height and a positive one the
// cell height, which includes the internal leading; zero asks for a default size.
struct LOGFONTW {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    WCHAR lfFaceName[LF_FACESIZE] = {};
};

// tmHeight is tmAscent plus tmDescent and already contains the internal leading. The external
// leading lies outside it, so lines are spaced by tmHeight + tmExternalLeading.
struct TEXTMETRICW {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
};

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr LONG FW_HEAVY = 900;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE CLEARTYPE_QUALITY = 5;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FF_SWISS = 0x20;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;

// DrawTextW formats.
constexpr UINT DT_TOP = 0x0000;
// Zero like DT_TOP, so neither can be tested for with &; they hold when no other alignment bit is
// set.
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_NOCLIP = 0x0100;

// ScrollWindowEx flags.
constexpr UINT SW_INVALIDATE = 0x0002;
constexpr UINT SW_ERASE = 0x0004;

// Scroll bars.
constexpr int SB_VERT = 1;
constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_ENDSCROLL = 8;

// fMask names the fields that a call reads or fills. nMax is inclusive: 100 lines from nMin 0 have
// nMax 99, and with nPage 10 the last position is 99 - 10 + 1 = 90.
struct SCROLLINFO {
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

// A device context: what the program draws with. The platform paints
// through a QPainter; tests record the calls instead.
struct HDC__ {
    virtual ~HDC__() = default;
    virtual HGDIOBJ selectObject(HGDIOBJ object) = 0;
    virtual BOOL textMetrics(TEXTMETRICW* metrics) = 0;
    virtual int drawText(LPCWSTR text, int count, RECT* rect, UINT format) = 0;
    virtual BOOL textExtent(LPCWSTR text, int count, SIZE* size) = 0;
    virtual BOOL rectangle(int left, int top, int right, int bottom) = 0;
    virtual void fillRect(const RECT& rect, HBRUSH brush) = 0;
};

HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
int ScrollWindowEx(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip, void* updateRegion,
                   RECT* update, UINT flags);

HGDIOBJ GetStockObject(int object);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HFONT CreateFontIndirectW(const LOGFONTW* font);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info);
