// The labels of a control's items, in blocks.

#include "platform/label_pool.h"

#include <algorithm>

namespace platform {

// A label longer than a block gets a block of its own.
LabelPool::Label LabelPool::add(std::u16string_view text)
{
    const auto length = static_cast<std::uint32_t>(text.size());
    if (blocks_.empty() || kBlockLength - usedInLast_ < length) {
        blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(std::max(length, kBlockLength)));
        usedInLast_ = 0;
    }
    const auto block = static_cast<std::uint32_t>(blocks_.size() - 1);
    std::copy(text.begin(), text.end(), blocks_.back().get() + usedInLast_);
    const Label label{block * kBlockLength + usedInLast_, length};
    usedInLast_ = length > kBlockLength ? kBlockLength : usedInLast_ + length;
    return label;
}

void LabelPool::clear()
{
    blocks_.clear();
    usedInLast_ = kBlockLength;
}

}  // namespace platform
