#pragma once
// Inside the platform: the user locale's collation, behind lstrcmpW.

#include <compare>
#include <cstdint>
#include <string_view>

namespace platform {

// The collator's answer: below 0, 0 or above 0. Texts that differ may
// collate equal.
int collate(std::u16string_view a, std::u16string_view b);

// The start of a text's place in the collation, in 128 bits, for sorting
// many texts with few looks at their characters: when two texts both have
// a key and their keys differ, the keys order them as collate() does.
// Equal keys tell nothing. Only texts of printable ASCII have one, and only
// where that order is known without the collator.
struct CollationKey {
    std::uint64_t high = 0;  // 0: no key
    std::uint64_t low = 0;

    bool exists() const { return high != 0; }
    auto operator<=>(const CollationKey&) const = default;
};

CollationKey collationKeyOf(std::u16string_view text);

}  // namespace platform
