#pragma once
// Recognisable data for the link's tests and benchmark: `size` bytes that differ with
// their position and with `seed`.
#include "platform/bytes.h"

namespace linktest {

inline platform::Bytes pattern(std::size_t size, int seed = 0)
{
    platform::Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed)) % 251);
    return b;
}

} // namespace linktest
