/*
 * Declares the shell calls a program makes for its windows and dialogs, with the structures that
 * carry their arguments and results. The caller owns each structure and passes a pointer;
 * SHInitDialog fills a SHMENUBARINFO of its own when a dialog asks for an empty bar.
 */
#pragma once
// The Pocket PC shell: soft-key bars, activation and setting-change handling,
// dialog initialisation.

#include "platform/types.h"

constexpr DWORD SHCMBF_EMPTYBAR = 0x0001;
constexpr DWORD SHCMBF_HIDDEN = 0x0002;
constexpr DWORD SHCMBF_HMENU = 0x0010;

struct SHMENUBARINFO {
    DWORD cbSize = 0;
    HWND hwndParent = nullptr;
    DWORD dwFlags = 0;
    UINT nToolBarId = 0;
    HINSTANCE hInstRes = nullptr;
    int nBmpId = 0;
    int cBmpImages = 0;
    HWND hwndMB = nullptr;
    COLORREF clrBk = 0;
};

// Must outlive a single message: deactivation stores the focus window here, and the next
// activation gives it the focus back if it still exists.
struct SHACTIVATEINFO {
    DWORD cbSize = 0;
    HWND hwndLastFocus = nullptr;
    UINT fSipUp : 1 = 0;
    UINT fSipOnDeactivation : 1 = 0;
    UINT fActive : 1 = 0;
    UINT fReserved : 29 = 0;
};

// Belongs in dwMask, not dwFlags; without it SHInitDialog returns FALSE and changes nothing.
constexpr DWORD SHIDIM_FLAGS = 0x0001;
constexpr DWORD SHIDIF_DONEBUTTON = 0x0001;
constexpr DWORD SHIDIF_SIZEDLG = 0x0002;
constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x0004;
constexpr DWORD SHIDIF_SIPDOWN = 0x0008;
constexpr DWORD SHIDIF_FULLSCREENNOMENUBAR = 0x0010;
constexpr DWORD SHIDIF_EMPTYMENU = 0x0020;

struct SHINITDLGINFO {
    DWORD dwMask = 0;
    HWND hDlg = nullptr;
    DWORD dwFlags = 0;
};

BOOL SHInitExtraControls();
BOOL SHCreateMenuBar(SHMENUBARINFO* info);
BOOL SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info, DWORD flags);
BOOL SHHandleWMSettingChange(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);
BOOL SHInitDialog(SHINITDLGINFO* info);
