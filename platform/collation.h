#pragma once
// Inside the platform: the user locale's collation, behind lstrcmpW.

#include <string_view>

namespace platform {

// The collator's answer: below 0, 0 or above 0. Texts that differ may
// collate equal.
int collate(std::u16string_view a, std::u16string_view b);

}  // namespace platform
