/*
 * Starts the program, runs its message loop and handles the main window's messages. WinMain calls
 * startUp, which registers the class, creates the window, loads the settings and then builds both
 * modes. The globals defined here are filled on the way: appInstance first, because the soft-key
 * bar made during WM_CREATE already needs it. Commands are offered to the current mode before the
 * main window handles them itself. Closing passes through the editor's consent, and WM_DESTROY
 * posts the quit message that ends the loop.
 */
#include "app/main_window.h"

#include "app/modes.h"
#include "resources/resource_ids.h"

HINSTANCE appInstance = nullptr;
HWND menuBar = nullptr;
SHACTIVATEINFO activateInfo;

namespace {

constexpr int kStringBufferLength = 100;
constexpr DWORD kSizeOfMenuBarInfo = 36;
constexpr DWORD kSizeOfActivateInfo = 12;

ATOM registerWindowClass(HINSTANCE instance, LPCWSTR className, WNDPROC procedure)
{
    WNDCLASSW windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_PAGELARK));
    windowClass.hCursor = nullptr;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className;
    return RegisterClassW(&windowClass);
}

HWND putUpMenuBar(HWND parent, UINT menuId)
{
    SHMENUBARINFO info;
    info.cbSize = kSizeOfMenuBarInfo;
    info.hwndParent = parent;
    // With this flag nToolBarId is taken as the id of a menu resource instead of a toolbar.
    info.dwFlags = SHCMBF_HMENU;
    info.nToolBarId = menuId;
    info.hInstRes = appInstance;
    // Null on failure; startUp tests menuBar for this before it measures the bar.
    return SHCreateMenuBar(&info) ? info.hwndMB : nullptr;
}

void shortenByMenuBar(HWND mainWindow)
{
    RECT window;
    RECT bar;
    GetWindowRect(mainWindow, &window);
    GetWindowRect(menuBar, &bar);
    // The top edge stays and the height shrinks by the bar's: a window from 0 to 320 with a bar 26
    // high ends at 294.
    const LONG newBottom = window.bottom - (bar.bottom - bar.top);
    MoveWindow(mainWindow, window.left, window.top, window.right - window.left, newBottom - window.top, FALSE);
}

void loadSettings()
{
    // The second file is tried only when the first does not load. Its result is not looked at, so
    // start-up goes on either way.
    if (!settingsRecord.load(u"Pagelark.ini"))
        settingsRecord.load(u"\\PagelarkTest\\Pagelark.txt");
}

LRESULT onMainSize(HWND window, WPARAM wParam, LPARAM lParam)
{
    RECT client;
    GetClientRect(window, &client);
    // A client rectangle starts at 0,0, so its right and bottom edges serve as width and height.
    // Both mode windows get the full area, whichever is shown.
    SetWindowPos(browserMode.window, HWND_TOP, client.left, client.top, client.right, client.bottom, 0);
    SetWindowPos(editorMode.window, HWND_TOP, client.left, client.top, client.right, client.bottom, 0);
    SendMessageW(browserMode.window, WM_SIZE, wParam, lParam);
    return 0;
}

void showAboutBox(HWND window)
{
    HRSRC resource = FindResourceW(appInstance, MAKEINTRESOURCEW(IDD_ABOUT), RT_DIALOG);
    const auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(LoadResource(appInstance, resource));
    DialogBoxIndirectParamW(appInstance, dialogTemplate, window, aboutDialogProc, 0);
}

LRESULT onMainCommand(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (currentMode != nullptr) {
        // A negative result means that the mode does not handle the command; 0 or more is the
        // final answer. currentMode is null until createModes has run.
        const LRESULT taken = currentMode->onCommand(WM_COMMAND, wParam, lParam);
        if (taken >= 0)
            return taken;
    }
    switch (LOWORD(wParam)) {
    case IDM_EXIT:
        // Sent as WM_CLOSE rather than destroying the window directly, so that onMainClose can ask
        // about a dirty note.
        SendMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    case IDM_ABOUT_KEY:
        showAboutBox(window);
        return 0;
    default:
        return DefWindowProcW(window, WM_COMMAND, wParam, lParam);
    }
}

LRESULT onMainCreate(HWND window)
{
    menuBar = putUpMenuBar(window, IDR_BROWSER_MENU);
    // WM_CREATE comes before the first WM_ACTIVATE, so the record is cleared and has its size
    // before the shell functions in mainWindowProc use it.
    activateInfo = {};
    activateInfo.cbSize = kSizeOfActivateInfo;
    return 0;
}

LRESULT onMainDestroy()
{
    DestroyWindow(menuBar);
    PostQuitMessage(0);
    return 0;
}

// Exit, Ctrl+Q and the desktop's close button all arrive here: a dirty note
// in the editor is asked about first.
LRESULT onMainClose(HWND window)
{
    // If the editor says no, returning 0 without DestroyWindow keeps the window open;
    // DefWindowProcW would destroy it.
    if (editorMode.mayQuit())
        DestroyWindow(window);
    return 0;
}

LRESULT onMainPaint(HWND window)
{
    PAINTSTRUCT paint;
    // Nothing is drawn, but this pair marks the area as painted; without it WM_PAINT would keep
    // coming.
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    return 0;
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand)
{
    if (!startUp(instance, showCommand))
        return 0;
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    HACCEL modeKeys = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_MODE_ACCELERATORS));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        // A message that either table translates must not be dispatched as well, or the key would
        // act twice. Commands of the first table go to the window that got the key, those of the
        // second to the main window wherever the focus is.
        if (!TranslateAcceleratorW(message.hwnd, accelerators, &message) &&
            !TranslateAcceleratorW(browserMode.mainWindow, modeKeys, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // The loop ends at WM_QUIT, whose wParam is the code given to PostQuitMessage.
    return static_cast<int>(message.wParam);
}

bool startUp(HINSTANCE instance, int showCommand)
{
    appInstance = instance;
    SHInitExtraControls();

    WCHAR title[kStringBufferLength];
    WCHAR className[kStringBufferLength];
    LoadStringW(instance, IDS_TITLE, title, kStringBufferLength);
    LoadStringW(instance, IDS_CLASS, className, kStringBufferLength);

    // A window with this class and title means the program is already running: it is brought
    // forward, and false makes WinMain return 0 without a loop.
    if (HWND running = FindWindowW(className, title)) {
        SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(running) | 1));
        return false;
    }
    if (registerMainWindowClass(instance, className) == 0)
        return false;
    // WM_CREATE is handled inside this call, so menuBar is already set, or null after a failure,
    // when it is tested below.
    HWND mainWindow = CreateWindowExW(0, className, title, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                      CW_USEDEFAULT, nullptr, nullptr, appInstance, nullptr);
    if (mainWindow == nullptr)
        return false;
    if (menuBar != nullptr)
        shortenByMenuBar(mainWindow);
    // This must come before createModes, which reads the start mode from the record and passes the
    // record to both modes.
    loadSettings();
    createModes(appInstance, mainWindow, &settingsRecord);
    ShowWindow(mainWindow, showCommand);
    UpdateWindow(mainWindow);
    return true;
}

LRESULT mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: return onMainCreate(window);
    case WM_DESTROY: return onMainDestroy();
    case WM_SIZE: return onMainSize(window, wParam, lParam);
    case WM_ACTIVATE: SHHandleWMActivate(window, wParam, lParam, &activateInfo, 0); return 0;
    case WM_SETTINGCHANGE: SHHandleWMSettingChange(window, wParam, lParam, &activateInfo); return 0;
    case WM_PAINT: return onMainPaint(window);
    case WM_CLOSE: return onMainClose(window);
    case WM_COMMAND: return onMainCommand(window, wParam, lParam);
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

INT_PTR aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        SHINITDLGINFO info;
        info.dwMask = SHIDIM_FLAGS;
        info.hDlg = dialog;
        info.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN | SHIDIF_EMPTYMENU;
        // The shell adjusts the dialog as the flags ask: full screen, a Done button, the input
        // panel down and an empty menu bar.
        SHInitDialog(&info);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) != IDOK)
            return FALSE;
        EndDialog(dialog, IDOK);
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, WM_CLOSE);
        return TRUE;
    default:
        return FALSE;
    }
}

void createMenuBar(HWND parent, UINT menuId)
{
    menuBar = putUpMenuBar(parent, menuId);
}

ATOM registerMainWindowClass(HINSTANCE instance, LPCWSTR className)
{
    return registerWindowClass(instance, className, mainWindowProc);
}

ATOM registerChildWindowClass(HINSTANCE instance, LPCWSTR className)
{
    // Windows of these classes have only default behaviour unless their procedure is replaced
    // after creation.
    return registerWindowClass(instance, className, DefWindowProcW);
}
