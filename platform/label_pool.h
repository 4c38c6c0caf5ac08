#pragma once
// Inside the platform: the labels of a control's items, each held once in
// large blocks. A label of Latin-1 characters (most file names) takes one
// byte a character, any other two; each starts with its length and which
// of the two it is. An item keeps only where its label lies, and the labels
// go in a few frees however many items there are.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class LabelPool {
public:
    using Label = std::uint32_t;  // block * kBlockSize + offset, in bytes

    Label add(std::u16string_view text);
    // The label's characters. A one-byte label is widened into `widened`,
    // which the view then shows until its next use.
    std::u16string_view text(Label label, std::u16string& widened) const;
    void clear();

private:
    static constexpr std::uint32_t kBlockSize = 65536;

    unsigned char* room(std::size_t bytes);

    // char16_t, so that two-byte labels are read as what they are.
    std::vector<std::unique_ptr<char16_t[]>> blocks_;
    std::uint32_t usedInLast_ = kBlockSize;
};

}  // namespace platform
