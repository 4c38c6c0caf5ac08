#pragma once
// The platform's testing library, linked by tests, the driver, the fuzzers
// and the benchmarks, never by the program: answers for message boxes, the
// records of boxes shown, fonts made and files opened, running the loop
// until it is idle, the user's input, and a read-only view of the windows
// and bars that tests inspect. Its sources are in platform/testing/.

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/types.h"

namespace platform::testing {

struct ShownMessageBox {
    std::u16string caption;
    std::u16string text;
    UINT type = 0;
    int answer = 0;
    bool queued = false;  // the answer was queued, not taken from the first button
};

// The answer to the next message box; boxes take queued answers in order.
// With a caption, the answer is only for a box with exactly that caption: a
// box takes the first queued answer that names its caption or none.
void queueAnswer(int answer, std::u16string caption = {});
// With no answer queued, a box is answered at once with its first button
// (tests and the driver set this; the program's user never sees it).
void setAnswerUnqueuedBoxes(bool on);
const std::vector<ShownMessageBox>& shownMessageBoxes();
// The path the next file or folder dialog chooses, as the user would.
void queueFileAnswer(std::u16string path);
void clearShownMessageBoxes();

// Every path the program asked to open for reading, in order, from when
// recording was turned on.
void setRecordOpenedPaths(bool on);
const std::vector<std::u16string>& openedPaths();

// Every font CreateFontIndirectW made, in order.
const std::vector<LOGFONTW>& createdFonts();

// Runs a callback inside the program's message loop, in queue order.
void post(std::function<void()> callback);
// True when the platform's queue holds nothing and no idle work remains.
bool queueIsEmpty();
// Processes Qt events, the platform queue and the steps of idle work until
// nothing is left to do.
void runUntilIdle();
// With manual timers, time never passes by itself: only fireTimers ticks.
void setManualTimers(bool on);
// Posts one WM_TIMER for every running timer.
void fireTimers();
std::vector<std::pair<HWND, UINT_PTR>> runningTimers();

// The screen: the Qt window that stands for the device's display.
void setScreenSize(int width, int height);
int screenWidth();
int screenHeight();
bool saveScreenshot(const std::string& path);

// Windows, by class and by what the user sees.
HWND findChildById(HWND parent, int id);
std::vector<HWND> topLevelWindows();
std::u16string className(HWND window);
// A window's rectangle as the platform holds it: in its parent's client
// coordinates (on the screen for top-level windows).
RECT placement(HWND window);
HWND currentMenuBar();
int menuBarsCreated();
// The texts of a soft-key bar: its keys, and the items below a key.
std::vector<std::u16string> softKeyTexts(HWND bar);
std::vector<std::u16string> softKeyItems(HWND bar, const std::u16string& key, const std::u16string& popup = {});
// Chooses an item as the user would, by its texts.
bool chooseSoftKey(HWND bar, const std::u16string& key, const std::u16string& item = {},
                   const std::u16string& subitem = {});

// Sends a key press to the window that has the focus, as the user's typing.
void pressKey(WORD virtualKey, bool control = false, bool shift = false);
// Types text into the focus widget as an input method would commit it.
void typeText(const std::u16string& text);
// The stylus on a program window, in client coordinates.
void stylus(HWND window, UINT message, int x, int y);

// A tap (or a double tap) on an item of a tree-view or list-view control,
// found by its labels from the top ("ROOT", "a", "n.txt"), as the user's
// stylus would make it. False when there is no such item.
bool tapItem(HWND control, const std::vector<std::u16string>& labels, bool doubleTap);
// Every tree and list lays out as a large one does, gathering its changes.
void setLayoutsTakingLong(bool on);

// The open modal dialog, if any, and its caption OK button or close.
HWND openDialog();
bool pressDialogOk();
bool closeDialog();

// Change notifications: every change the system has queued is read and
// reported at once, without waiting for its burst to end.
void deliverChanges();
// At most this many folders are watched, as if the system's limit of
// watches were reached there; negative for the system's own limit.
void limitChangeWatches(int folders);
// The walks below registered folders, on their own threads, wait once they
// have watched this many folders themselves, until the hold is moved or
// lifted (negative). Folder searches still watch the folders they read.
void holdWatchWalks(int folders);
// Waits until the window's walk has ended or waits at the hold; true when
// it waits at the hold.
bool watchWalkHeld(HWND window);
// The folders watched for the window, one for each watch, sorted, once its
// walk has ended or waits at the hold.
std::vector<std::u16string> watchedFolders(HWND window);

// A brought-forward request from a second instance reached this process.
int foregroundRequests();

// Work items queued and not yet handed back to the loop (QueueUserWorkItem).
int workItemsPending();

}  // namespace platform::testing
