// The message queue and loop: sent and posted messages, the quit message,
// key messages made from Qt's key events, timers and the steps of idle work.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "platform/idle_work.h"
#include "platform/single_instance.h"
#include "platform/window_object.h"

namespace {

struct KeyEventCopy {
    std::unique_ptr<QKeyEvent> event;
    QPointer<QWidget> receiver;
};

struct QueueItem {
    MSG message;
    std::function<void()> callback;
    std::shared_ptr<KeyEventCopy> key;
};

struct Timer {
    std::unique_ptr<QTimer> qtTimer;
    bool pending = false;
};

struct Loop {
    std::deque<QueueItem> queue;
    bool quitPosted = false;
    bool quitAskedFor = false;  // stays once the quit message was posted
    int quitCode = 0;
    std::shared_ptr<KeyEventCopy> currentKey;  // the key message being handled
    bool resendingKey = false;
    bool timersHeld = false;  // they tick only through tickTimers
    std::map<std::pair<HWND, UINT_PTR>, Timer> timers;
};

Loop& loop()
{
    static Loop instance;
    return instance;
}

void wake()
{
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

void enqueue(QueueItem item)
{
    loop().queue.push_back(std::move(item));
    wake();
}

void markTimerDelivered(const MSG& message)
{
    if (message.message != WM_TIMER)
        return;
    auto found = loop().timers.find({message.hwnd, static_cast<UINT_PTR>(message.wParam)});
    if (found != loop().timers.end())
        found->second.pending = false;
}

void postTimerMessage(HWND window, UINT_PTR id)
{
    auto found = loop().timers.find({window, id});
    if (found == loop().timers.end() || found->second.pending)
        return;
    found->second.pending = true;
    PostMessageW(window, WM_TIMER, id, 0);
}

enum class Taken { nothing, callback, message };

// Takes the next queued item: a callback runs here, inside the loop; a
// message is handed out.
Taken takeOne(MSG* message)
{
    while (!loop().queue.empty()) {
        QueueItem item = std::move(loop().queue.front());
        loop().queue.pop_front();
        if (item.callback) {
            item.callback();
            return Taken::callback;
        }
        if (item.message.hwnd != nullptr && !IsWindow(item.message.hwnd))
            continue;
        markTimerDelivered(item.message);
        loop().currentKey = item.key;
        *message = item.message;
        return Taken::message;
    }
    return Taken::nothing;
}

// Takes the next message; the callbacks queued before it run first.
bool takeMessage(MSG* message)
{
    for (;;) {
        const Taken taken = takeOne(message);
        if (taken != Taken::callback)
            return taken == Taken::message;
    }
}

void resendKeyToControl(HWND window, const KeyEventCopy& key)
{
    QWidget* receiver = key.receiver;
    if (receiver == nullptr || platform::windowOfWidget(receiver) != window)
        receiver = platform::clientWidgetOf(window);
    if (receiver == nullptr)
        return;
    QKeyEvent copy(key.event->type(), key.event->key(), key.event->modifiers(), key.event->text(),
                   key.event->isAutoRepeat(), static_cast<ushort>(key.event->count()));
    loop().resendingKey = true;
    QApplication::sendEvent(receiver, &copy);
    loop().resendingKey = false;
}

}  // namespace

namespace platform {

void resendCurrentKey(HWND window)
{
    if (loop().currentKey)
        resendKeyToControl(window, *loop().currentKey);
}

void postCallback(std::function<void()> callback)
{
    QueueItem item;
    item.callback = std::move(callback);
    enqueue(std::move(item));
}

void postKeyMessage(HWND window, WORD virtualKey, const QKeyEvent& event, QWidget* receiver)
{
    QueueItem item;
    item.message.hwnd = window;
    item.message.message = WM_KEYDOWN;
    item.message.wParam = virtualKey;
    item.message.lParam = 1;
    item.key = std::make_shared<KeyEventCopy>();
    item.key->event = std::make_unique<QKeyEvent>(event.type(), event.key(), event.modifiers(), event.text(),
                                                  event.isAutoRepeat(), static_cast<ushort>(event.count()));
    item.key->receiver = receiver;
    enqueue(std::move(item));
}

bool sendingKeyToControl()
{
    return loop().resendingKey;
}

void killTimersOf(HWND window)
{
    auto& timers = loop().timers;
    for (auto it = timers.begin(); it != timers.end();)
        it = it->first.first == window ? timers.erase(it) : std::next(it);
}

}  // namespace platform

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (platform::isRemoteWindow(window))
        return platform::sendToRemoteWindow(window, message, wParam, lParam);
    if (!IsWindow(window) || window->procedure == nullptr)
        return 0;
    return window->procedure(window, message, wParam, lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window != nullptr && !IsWindow(window))
        return FALSE;
    QueueItem item;
    item.message = {window, message, wParam, lParam, 0, {}};
    enqueue(std::move(item));
    return TRUE;
}

namespace {

bool nothingQueued()
{
    return loop().queue.empty() && !loop().quitPosted;
}

// One pass of a loop that waits: takes the next queued item, or the quit
// message, or else runs Qt's events once, waiting for some when there is
// nothing to do. With idle work pending it does not wait: once Qt's events
// leave nothing queued, one step of the work runs. Returns 1 with a
// message, 0 with WM_QUIT, -1 after a callback, a round of Qt events or a
// step (a caller with a condition of its own checks it then).
int takeOrWaitOnce(MSG* message)
{
    switch (takeOne(message)) {
    case Taken::message: return 1;
    case Taken::callback: return -1;
    case Taken::nothing: break;
    }
    if (loop().quitPosted) {
        loop().quitPosted = false;
        *message = {nullptr, WM_QUIT, static_cast<WPARAM>(loop().quitCode), 0, 0, {}};
        return 0;
    }
    QCoreApplication::sendPostedEvents();
    if (nothingQueued())
        platform::runForegroundIdleHooks();
    if (platform::hasIdleWork()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (nothingQueued())
            platform::runIdleStep();
    } else if (nothingQueued()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return -1;
}

}  // namespace

namespace platform {

bool quitAskedFor()
{
    return loop().quitAskedFor;
}

void wakeWaitingLoop()
{
    wake();
}

bool runModalLoop(const std::function<bool()>& done)
{
    MSG message;
    while (!done()) {
        const int taken = takeOrWaitOnce(&message);
        if (taken == 0) {
            // The quit message belongs to the outer loop: leave it for that.
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        if (taken == 1) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

}  // namespace platform

BOOL GetMessageW(MSG* message, HWND, UINT, UINT)
{
    for (;;) {
        const int taken = takeOrWaitOnce(message);
        if (taken >= 0)
            return taken == 1 ? TRUE : FALSE;
    }
}

BOOL TranslateMessage(const MSG* message)
{
    if (message->message != WM_KEYDOWN || !platform::isProgramWindow(message->hwnd))
        return FALSE;
    const auto& key = loop().currentKey;
    if (!key || key->event->text().isEmpty() || key->event->modifiers().testFlag(Qt::ControlModifier))
        return FALSE;
    const QString text = key->event->text();
    PostMessageW(message->hwnd, WM_CHAR, text.at(0).unicode(), 1);
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* message)
{
    const auto& key = loop().currentKey;
    // A control the program has subclassed sees its keys in its new
    // procedure first, which hands them on with CallWindowProcW.
    if (message->message == WM_KEYDOWN && key && IsWindow(message->hwnd) && !platform::isProgramWindow(message->hwnd) &&
        !platform::isSubclassedControl(message->hwnd)) {
        resendKeyToControl(message->hwnd, *key);
        return 0;
    }
    return SendMessageW(message->hwnd, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exitCode)
{
    loop().quitPosted = true;
    loop().quitAskedFor = true;
    loop().quitCode = exitCode;
    wake();
}

short GetKeyState(int virtualKey)
{
    const auto& key = loop().currentKey;
    const Qt::KeyboardModifiers modifiers = key ? key->event->modifiers() : QApplication::keyboardModifiers();
    bool down = false;
    if (virtualKey == VK_CONTROL)
        down = modifiers.testFlag(Qt::ControlModifier);
    else if (virtualKey == VK_SHIFT)
        down = modifiers.testFlag(Qt::ShiftModifier);
    return down ? static_cast<short>(0x8000) : 0;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC)
{
    if (!IsWindow(window))
        return 0;
    Timer& timer = loop().timers[{window, id}];
    if (!timer.qtTimer) {
        timer.qtTimer = std::make_unique<QTimer>();
        QObject::connect(timer.qtTimer.get(), &QTimer::timeout, [window, id] { postTimerMessage(window, id); });
    }
    timer.qtTimer->setInterval(static_cast<int>(std::max<UINT>(elapse, 1)));
    if (!loop().timersHeld)
        timer.qtTimer->start();
    return id;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    return loop().timers.erase({window, id}) != 0 ? TRUE : FALSE;
}

namespace platform {

bool queueIsEmpty()
{
    return loop().queue.empty() && !platform::hasIdleWork();
}

bool dispatchQueuedMessages()
{
    bool dispatched = false;
    MSG message;
    while (takeMessage(&message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        dispatched = true;
    }
    return dispatched;
}

void holdTimers(bool held)
{
    loop().timersHeld = held;
}

void tickTimers()
{
    for (auto& [key, timer] : loop().timers)
        postTimerMessage(key.first, key.second);
}

std::vector<std::pair<HWND, UINT_PTR>> runningTimers()
{
    std::vector<std::pair<HWND, UINT_PTR>> running;
    for (auto& [key, timer] : loop().timers)
        running.push_back(key);
    return running;
}

}  // namespace platform
