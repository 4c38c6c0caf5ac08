#pragma once
// Inside the platform: the labels of a control's items, each held once in
// large blocks of characters. An item keeps only where its label lies, and
// the labels go in a few frees however many items there are.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace platform {

class LabelPool {
public:
    struct Label {
        std::uint32_t place = 0;  // block * kBlockLength + offset
        std::uint32_t length = 0;
    };

    Label add(std::u16string_view text);
    std::u16string_view text(Label label) const
    {
        return {blocks_[label.place / kBlockLength].get() + label.place % kBlockLength, label.length};
    }
    void clear();

private:
    static constexpr std::uint32_t kBlockLength = 32768;

    std::vector<std::unique_ptr<char16_t[]>> blocks_;
    std::uint32_t usedInLast_ = kBlockLength;
};

}  // namespace platform
