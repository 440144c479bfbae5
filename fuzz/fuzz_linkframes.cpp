// Fuzz target: joining the nibble frames of a unit's reply accepts only valid framing and
// never reads or writes past the frame.
#include "link/communicate.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::Bytes out;
    if (unitlink::JoinFrame(data, size, out) && out.size() * 2 > size)
        __builtin_trap();
    unitlink::JoinNibbles(data, size);
    return 0;
}
