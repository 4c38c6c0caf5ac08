// Soft-key bars: a top-level window across the bottom of the screen with one
// key per top-level item of a menu resource. A pop-up item opens its menu
// above the key; a command item sends its command at once. Every choice is
// posted to the bar's parent as WM_COMMAND.

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/window_frame.h"
#include "platform/window_object.h"

namespace {

// Builds a bar in two steps that share one SHMENUBARINFO: SHCreateMenuBar checks the request and
// creates the window with the info as its creation parameter, and makeSoftKeyBar takes it from
// there to read the template into a tree of nodes, which become buttons. A tap runs through press,
// for a pop-up also through a QMenu, and ends in choose. The bars share the registry's list, kept
// in order of creation: a new bar hides the older ones, and the last entry that is still a window
// is the current one. Entries can outlast their windows, so IsWindow comes before each use.
constexpr const char16_t* kMenuBarClass = u"menu_worker";  // the shell's own class for soft-key bars

using platform::MenuNode;

// Reads one level of a menu template; `item` moves past what was read.
std::vector<MenuNode> readMenuLevel(const MenuItemTemplate*& item)
{
    std::vector<MenuNode> level;
    for (;;) {
        const MenuItemTemplate& current = *item++;
        MenuNode node;
        node.text = current.text ? current.text : u"";
        node.id = current.id;
        node.separator = (current.flags & MF_SEPARATOR) != 0;
        // A pop-up's children follow it directly, so they are read before its next sibling. In the
        // sequence A (MF_POPUP), B (MF_END), C (MF_END), the inner call takes B and returns, and C
        // then ends the outer level with A and C in it.
        if (current.flags & MF_POPUP)
            node.children = readMenuLevel(item);
        level.push_back(std::move(node));
        // `current` still refers to the pop-up itself here, though `item` has moved past its
        // children: its own MF_END closes this level, not theirs.
        if (current.flags & MF_END)
            return level;
    }
}

struct SoftKeyBar : Control {
    SoftKeyBar(HWND window, std::vector<MenuNode> menu) : window_(window), menu_(std::move(menu))
    {
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0x1c, 0x4f, 0x9c));
        widget_.setPalette(palette);
        widget_.setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(&widget_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        widget_.setStyleSheet(
            "QPushButton { background: #1c4f9c; color: white; border: 1px solid #0d2f63; font-size: 15px; }"
            "QPushButton:pressed { background: #0d2f63; }");
        for (const MenuNode& key : menu_) {
            auto* button = new QPushButton(QString::fromStdU16String(key.text), &widget_);
            // A tap on a key must not take the keyboard focus from the control that has it.
            button->setFocusPolicy(Qt::NoFocus);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            layout->addWidget(button);
            // The handler keeps a reference into menu_, so menu_ must not be changed once the
            // buttons exist.
            QObject::connect(button, &QPushButton::clicked, [this, &key, button] { press(key, button); });
        }
    }

    QWidget* widget() override { return &widget_; }

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // The pop-up opens above its key and returns at once: the program's
    // loop, its timers and posted messages go on while it is open.
    void press(const MenuNode& key, QPushButton* button)
    {
        if (!key.popup()) {
            choose(key.id);
            return;
        }
        // Held in a member because the menu must outlive this call; the previous key's menu is
        // destroyed here.
        popup_ = std::make_unique<QMenu>();
        fillMenu(popup_.get(), key.children);
        // The height depends on the items, so the menu is filled first. A menu 120 high is placed
        // 120 above the key's top edge.
        const QSize size = popup_->sizeHint();
        popup_->popup(button->mapToGlobal(QPoint(0, -size.height())));
    }

    void fillMenu(QMenu* menu, const std::vector<MenuNode>& items)
    {
        for (const MenuNode& item : items) {
            if (item.separator) {
                menu->addSeparator();
            } else if (item.popup()) {
                fillMenu(menu->addMenu(QString::fromStdU16String(item.text)), item.children);
            } else {
                const WORD id = item.id;
                QObject::connect(menu->addAction(QString::fromStdU16String(item.text)), &QAction::triggered,
                                 [this, id] { choose(id); });
            }
        }
    }

    // Posted, not sent: the program handles the command from its own loop, after Qt's click or
    // menu signal has returned.
    void choose(WORD id) { PostMessageW(owner, WM_COMMAND, id, 0); }

    HWND window_;
    HWND owner = nullptr;
    std::vector<MenuNode> menu_;
    QWidget widget_;
    std::unique_ptr<QMenu> popup_;
};

SoftKeyBar* barOf(HWND window)
{
    return IsWindow(window) ? dynamic_cast<SoftKeyBar*>(window->control.get()) : nullptr;
}

// Right and bottom are exclusive: on a 240 by 320 screen with a bar 26 high this gives {0, 294,
// 240, 320}, and the differences are the width and height.
RECT barRect()
{
    const QSize screen = platform::screenWidget()->size();
    const int height = platform::menuBarHeight();
    return {0, screen.height() - height, screen.width(), screen.height()};
}

}  // namespace

BOOL SHCreateMenuBar(SHMENUBARINFO* info)
{
    if (info == nullptr || !(info->dwFlags & (SHCMBF_HMENU | SHCMBF_EMPTYBAR)))
        return FALSE;
    if (!(info->dwFlags & SHCMBF_EMPTYBAR)) {
        HRSRC resource = FindResourceW(info->hInstRes, MAKEINTRESOURCEW(static_cast<WORD>(info->nToolBarId)), RT_MENU);
        if (LoadResource(info->hInstRes, resource) == nullptr)
            return FALSE;
    }
    const RECT r = barRect();
    HWND window = CreateWindowExW(0, kMenuBarClass, u"", WS_VISIBLE, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                  nullptr, nullptr, info->hInstRes, info);
    if (window == nullptr)
        return FALSE;
    platform::Registry& registry = platform::registry();
    // Done before the new bar joins the list, or it would be hidden too; on an earlier failure the
    // old bar stays in view.
    for (HWND older : registry.menuBars) {
        if (IsWindow(older))
            ShowWindow(older, SW_HIDE);
    }
    registry.menuBars.push_back(window);
    ++registry.menuBarsCreated;
    info->hwndMB = window;
    return TRUE;
}

namespace platform {

std::unique_ptr<Control> makeSoftKeyBar(HWND window, const CREATESTRUCTW& create)
{
    const auto* info = static_cast<const SHMENUBARINFO*>(create.lpCreateParams);
    if (info->dwFlags & SHCMBF_EMPTYBAR)
        return std::make_unique<SoftKeyBar>(window, std::vector<MenuNode>{});
    HRSRC resource = FindResourceW(info->hInstRes, MAKEINTRESOURCEW(static_cast<WORD>(info->nToolBarId)), RT_MENU);
    // readMenuLevel moves this pointer on, so it needs a variable of its own.
    const MenuItemTemplate* item = static_cast<const MenuItemTemplate*>(LoadResource(info->hInstRes, resource));
    auto bar = std::make_unique<SoftKeyBar>(window, readMenuLevel(item));
    bar->owner = info->hwndParent;
    return bar;
}

// The newest bar that is left is the one in effect again.
void showNewestMenuBar()
{
    if (HWND newest = currentMenuBar())
        ShowWindow(newest, SW_SHOW);
}

void moveMenuBarsToBottom()
{
    const RECT r = barRect();
    // Hidden bars are moved as well, so that they are in the right place when shown again.
    for (HWND bar : registry().menuBars) {
        if (IsWindow(bar))
            MoveWindow(bar, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
}

HWND currentMenuBar()
{
    const std::vector<HWND>& bars = registry().menuBars;
    for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
        if (IsWindow(*it))
            return *it;
    }
    return nullptr;
}

// The result points into the bar and is valid only as long as the bar exists; null means the
// window is not a soft-key bar.
const std::vector<MenuNode>* softKeysOf(HWND window)
{
    SoftKeyBar* bar = barOf(window);
    return bar ? &bar->menu_ : nullptr;
}

void chooseSoftKeyCommand(HWND window, WORD id)
{
    if (SoftKeyBar* bar = barOf(window))
        bar->choose(id);
}

}  // namespace platform
