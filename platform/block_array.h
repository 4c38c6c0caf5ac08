#pragma once
// Inside the platform: an array that grows by whole blocks of a fixed
// size. Growing copies nothing and leaves at most one block's room unused,
// where a vector that doubles holds its old and new arrays both while it
// copies, and then up to twice the room it needs.

#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

template <typename T, std::size_t kBlockLength = 65536>
class BlockArray {
public:
    std::size_t size() const { return size_; }

    T& operator[](std::size_t at) { return blocks_[at / kBlockLength][at % kBlockLength]; }
    const T& operator[](std::size_t at) const { return blocks_[at / kBlockLength][at % kBlockLength]; }

    void push_back(const T& value)
    {
        if (size_ == blocks_.size() * kBlockLength)
            blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlockLength));
        (*this)[size_++] = value;
    }

    void clear()
    {
        blocks_ = std::vector<std::unique_ptr<T[]>>();
        size_ = 0;
    }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace platform
