#pragma once
// Inside the platform: every open for reading is logged for the testing
// interface's openedPaths().

#include <string_view>

namespace platform::testing {
void recordOpenedPath(std::u16string_view path);
}
