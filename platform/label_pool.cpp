// The labels of a control's items, in blocks.

#include "platform/label_pool.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Five bytes carry 35 bits, enough for any length below 2^34 characters.
constexpr std::size_t kLongestHeader = 5;  // 7 bits of (length * 2 + wide) a byte

bool isLatin1(std::u16string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0xFF; });
}

}  // namespace

// A label longer than a block gets a block of its own.
LabelPool::Label LabelPool::add(std::u16string_view text)
{
    const bool wide = !isLatin1(text);
    // An upper bound: the extra byte is for the padding of a wide label. 300 Latin-1 characters
    // ask for 306 bytes and use 302.
    const std::size_t bytes = kLongestHeader + 1 + text.size() * (wide ? 2 : 1);
    unsigned char* start = room(bytes);
    const auto block = static_cast<std::uint32_t>(blocks_.size() - 1);
    const auto* blockStart = reinterpret_cast<const unsigned char*>(blocks_.back().get());
    // Offset 100 in block 2 gives 2 * 65536 + 100 = 131172; text() splits it again by division and
    // remainder.
    const Label label = block * kBlockSize + static_cast<std::uint32_t>(start - blockStart);
    unsigned char* next = start;
    // Low bits go first, and the top bit says that more follow: 300 Latin-1 characters give 600,
    // written as 0xD8 0x04.
    for (std::uint64_t header = text.size() * 2 + (wide ? 1 : 0);; header >>= 7) {
        *next++ = static_cast<unsigned char>((header & 0x7F) | (header > 0x7F ? 0x80 : 0));
        if (header <= 0x7F)
            break;
    }
    if (wide) {
        // Wide characters start at an even offset, because text() returns a char16_t view straight
        // into the block; it must skip the same padding.
        next += (next - blockStart) % 2;
        std::memcpy(next, text.data(), text.size() * 2);
        next += text.size() * 2;
    } else {
        next = std::transform(text.begin(), text.end(), next, [](char16_t c) { return static_cast<unsigned char>(c); });
    }
    // Capped, so that an oversized block counts as full and the unsigned subtraction in room()
    // cannot wrap.
    usedInLast_ = static_cast<std::uint32_t>(std::min<std::ptrdiff_t>(next - blockStart, kBlockSize));
    return label;
}

std::u16string_view LabelPool::text(Label label, std::u16string& widened) const
{
    const auto* blockStart = reinterpret_cast<const unsigned char*>(blocks_[label / kBlockSize].get());
    const unsigned char* next = blockStart + label % kBlockSize;
    std::uint64_t header = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char byte = *next++;
        header |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            break;
    }
    const auto length = static_cast<std::size_t>(header / 2);
    if (header % 2 == 1) {
        next += (next - blockStart) % 2;
        return {reinterpret_cast<const char16_t*>(next), length};
    }
    widened.assign(next, next + length);
    return widened;
}

unsigned char* LabelPool::room(std::size_t bytes)
{
    if (blocks_.empty() || kBlockSize - usedInLast_ < bytes) {
        const std::size_t size = std::max<std::size_t>(bytes, kBlockSize);
        blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>((size + 1) / 2));
        usedInLast_ = 0;
    }
    return reinterpret_cast<unsigned char*>(blocks_.back().get()) + usedInLast_;
}

void LabelPool::clear()
{
    blocks_.clear();
    // Counts as full, matching the initial state with no blocks. Labels and wide views handed out
    // earlier are invalid from here on.
    usedInLast_ = kBlockSize;
}

}  // namespace platform
