#pragma once
// What the unit's end of the wire hands to a simulated unit, once it has taken a packet
// apart and checked its sums. The wire end knows transfer classes, not command codes;
// the unit knows command codes, not framing.
#include "platform/bytes.h"

#include <array>
#include <cstdint>

namespace bench {

struct UnitCommand {
    std::uint8_t transferClass = 0;          // byte 0 of the packet (1, 2, 9: the one-byte packets)
    std::uint8_t code = 0;                   // byte 1
    std::array<std::uint8_t, 4> param{};     // bytes 6-9: parameter 1 = param[0] | param[1] << 8,
                                             //            parameter 2 = param[2] | param[3] << 8
    bool application = false;                // byte 14
    std::uint16_t para1() const { return static_cast<std::uint16_t>(param[0] | (param[1] << 8)); }
    std::uint16_t para2() const { return static_cast<std::uint16_t>(param[2] | (param[3] << 8)); }
};

class UnitPort {
public:
    virtual ~UnitPort() = default;

    // A command without data and without reply data (class 6, and the one-byte classes).
    // False when the unit takes the command but cannot carry it out and so sends no reply
    // at all (a test start it cannot run): the host's link times out.
    virtual bool command(const UnitCommand& command) = 0;

    // One chunk of a write (classes 4 and 5): `data` goes at `offset` of the command's data.
    // The unit decides from the code (and the offsets it has seen) when the data is whole.
    virtual void writeChunk(const UnitCommand& command, std::uint16_t offset, const platform::Bytes& data) = 0;

    // The whole reply data of a read (classes 7 and 8), asked when the chunk at offset 0
    // comes; the wire end serves it chunk by chunk and announces its size as the total.
    // `askedLength` is the length field of that first request (at most 2000).
    virtual platform::Bytes read(const UnitCommand& command, std::uint16_t askedLength) = 0;
};

} // namespace bench
