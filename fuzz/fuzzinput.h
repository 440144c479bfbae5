#pragma once
// Reads a fuzz input as a sequence of small fields; past the end every field is 0, so a
// harness never reads out of the input and every input is a valid sequence.
#include "platform/bytes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace fuzzinput {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    std::size_t left() const { return size_ - std::min(at_, size_); }
    std::uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t u16()
    {
        const std::uint16_t low = u8();
        return static_cast<std::uint16_t>(low | (u8() << 8));
    }
    std::uint32_t u32()
    {
        const std::uint32_t low = u16();
        return low | (static_cast<std::uint32_t>(u16()) << 16);
    }
    // Up to `count` bytes (fewer at the end of the input).
    platform::Bytes bytes(std::size_t count)
    {
        count = std::min(count, left());
        platform::Bytes out(data_ + at_, data_ + at_ + count);
        at_ += count;
        return out;
    }
    platform::Bytes rest() { return bytes(left()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace fuzzinput
