/*
 * Stores range-checked numbers in the block, low byte first. Every writer ends in put, the one
 * place that changes bytes; the real-valued ones convert to an integer first and stop when that
 * fails.
 */
#include "params/block.h"

#include "platform/vbnum.h"

namespace params {

bool BlockEncoder::put(int offset, int width, std::int64_t value, std::int64_t max)
{
    if (value < 0 || value > max || offset < 0
        || static_cast<std::size_t>(offset) + width > bytes_.size())
        return false;
    // With width 2, 2435 (0x0983) is stored as 0x83, then 0x09.
    for (int i = 0; i < width; ++i)
        bytes_[offset + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    return true;
}

bool BlockEncoder::u8(int offset, std::int64_t value) { return put(offset, 1, value, 0xFF); }
bool BlockEncoder::u16(int offset, std::int64_t value) { return put(offset, 2, value, 0xFFFF); }
bool BlockEncoder::u24(int offset, std::int64_t value) { return put(offset, 3, value, 0xFFFFFF); }

bool BlockEncoder::real16(int offset, double value)
{
    const auto v = platform::roundToInt(value, 0, 0xFFFF);
    return v && u16(offset, *v);
}

bool BlockEncoder::real24(int offset, double value)
{
    const auto v = platform::roundToInt(value, 0, 0xFFFFFF);
    return v && u24(offset, *v);
}

bool BlockEncoder::i16NonNegative(int offset, double value)
{
    const auto v = platform::toI16(value);
    // A negative result is refused by put, so no sign bit gets into the unsigned field.
    return v && u16(offset, std::int64_t{*v});
}

} // namespace params
