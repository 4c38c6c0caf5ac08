// The built-in window classes and the controls that stand behind them.

#include <map>

#include "platform/window_object.h"

namespace platform {

ControlFactory controlFactoryFor(const std::u16string& className)
{
    static const std::map<std::u16string, ControlFactory> factories = {
        {u"static", makeStaticControl},
        {u"button", makeButtonControl},
        {u"menu_worker", makeSoftKeyBar},
        {u"edit", makeEditControl},
        {u"systreeview32", makeTreeViewControl},
        {u"syslistview32", makeListViewControl},
    };
    const auto found = factories.find(className);
    return found == factories.end() ? nullptr : found->second;
}

}  // namespace platform
