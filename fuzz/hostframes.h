#pragma once
// Host frames for the bench harnesses, taken from a fuzz input: either raw nibble bytes
// (framing faults) or a packet with a header the way the link builds it (correct sums,
// so that the fuzzer reaches the unit behind the wire end).
#include "fuzz/fuzzinput.h"
#include "link/communicate.h"
#include "link/dataexchange.h"

namespace fuzzinput {

// Nibble bytes as the wire carries them: the first one marked with +16.
inline platform::Bytes wireNibbles(const platform::Bytes& bytes)
{
    platform::Bytes nibbles = unitlink::SplitNibbles(bytes);
    if (!nibbles.empty())
        nibbles[0] += 16;
    return nibbles;
}

inline platform::Bytes hostFrame(Reader& in)
{
    const std::uint8_t kind = in.u8();
    if ((kind & 3) == 0)
        return in.bytes(in.u8() * 2u);   // raw nibbles, possibly broken
    if ((kind & 3) == 1)
        return wireNibbles(platform::Bytes{static_cast<std::uint8_t>(in.u8() % 10)});
    const std::uint8_t transferClass = in.u8() % 10;
    const std::uint8_t code = in.u8();
    const std::uint16_t length = in.u16();
    const std::uint16_t offset = in.u16();
    const std::uint8_t parameters[4] = {in.u8(), in.u8(), in.u8(), in.u8()};
    platform::Bytes packet(unitlink::kPacketHeaderBytes, 0);
    const platform::Bytes data = in.bytes(in.u16() % 2100);
    packet.insert(packet.end(), data.begin(), data.end());
    unitlink::BuildPacketHeader(packet, transferClass, code, length, offset, parameters, (kind & 4) != 0);
    return wireNibbles(packet);
}

} // namespace fuzzinput
