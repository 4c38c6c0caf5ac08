// Soft-key bars as a test sees them: the bar in effect, how many were made,
// their texts, and a choice made as the user would make it.

#include "platform/registry.h"
#include "platform/testing.h"

namespace {

using platform::MenuNode;

// Looks at one level only and returns the first match. A separator never matches, even when asked
// for by the "-" that textsOf shows for it. The result points into the level, so it lasts only as
// long as that vector stays unchanged.
const MenuNode* findNode(const std::vector<MenuNode>& level, const std::u16string& text)
{
    for (const MenuNode& node : level) {
        if (!node.separator && node.text == text)
            return &node;
    }
    return nullptr;
}

std::vector<std::u16string> textsOf(const std::vector<MenuNode>& level)
{
    std::vector<std::u16string> texts;
    for (const MenuNode& node : level)
        texts.push_back(node.separator ? u"-" : node.text);
    return texts;
}

// Null both when the bar has no soft keys and when none has this text, so callers need one check.
const MenuNode* findKey(HWND bar, const std::u16string& key)
{
    const std::vector<MenuNode>* keys = platform::softKeysOf(bar);
    return keys ? findNode(*keys, key) : nullptr;
}

}  // namespace

namespace platform::testing {

HWND currentMenuBar()
{
    return platform::currentMenuBar();
}

int menuBarsCreated()
{
    return platform::registry().menuBarsCreated;
}

std::vector<std::u16string> softKeyTexts(HWND bar)
{
    const std::vector<MenuNode>* keys = platform::softKeysOf(bar);
    return keys ? textsOf(*keys) : std::vector<std::u16string>{};
}

// An empty popup lists the key's own items. An unknown key or popup gives an empty list, just as a
// node without children does.
std::vector<std::u16string> softKeyItems(HWND bar, const std::u16string& key, const std::u16string& popup)
{
    const MenuNode* node = findKey(bar, key);
    if (node && !popup.empty())
        node = findNode(node->children, popup);
    return node ? textsOf(node->children) : std::vector<std::u16string>{};
}

bool chooseSoftKey(HWND bar, const std::u16string& key, const std::u16string& item, const std::u16string& subitem)
{
    const MenuNode* node = findKey(bar, key);
    // An empty text ends the descent: with item empty the key itself is chosen and subitem is
    // ignored.
    for (const std::u16string* text : {&item, &subitem}) {
        if (node == nullptr || text->empty())
            break;
        node = findNode(node->children, *text);
    }
    // A node that opens a popup is refused, and no command is sent.
    if (node == nullptr || node->popup())
        return false;
    platform::chooseSoftKeyCommand(bar, node->id);
    return true;
}

}  // namespace platform::testing
