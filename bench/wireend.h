#pragma once
// The unit's end of the wire: a simulated device that takes the host's nibble frames
// apart, checks the packet header and its sums, hands the command to a simulated unit
// (UnitPort) and prepares the reply the host reads after the interrupt.
//
// Packets (after joining nibbles, multi-byte values low byte first):
//   one byte 1, 2 or 9          a one-byte class: UnitPort::command, reply 02 (as class 6)
//   16-byte header [+ data]     byte 0 class, 1 code, 2-3 length, 4-5 offset, 6-9 parameters,
//                               10-11 sum of bytes 0-9, 12-13 sum of bytes 16 on, 14 application
//     class 6                   UnitPort::command, reply 02 (none when the unit refuses to
//                               answer: a test start it cannot run)
//     class 4, 5                UnitPort::writeChunk(offset, data), reply 02 per chunk
//     class 3, 7, 8             UnitPort::read at offset 0 (kept for the later chunks); reply:
//                               02, sum of bytes 3 on (2 bytes), 0, 0, total (2 bytes),
//                               ten zeros, then `length` data bytes from `offset`, zero-padded
// Anything else (bad framing, a bad sum, an unknown class, a length that does not fit) is
// answered with the single byte 03, which makes the host send the packet again.
//
// Fault hooks: injectFault(fault, replies) spoils the next `replies` replies (kAlways: until
// injectFault(WireFault::None)). Thread-safe: the host side and a test or the bench program
// may call in from different threads. The UnitPort is called with the wire end's lock held,
// so it must not call back into its WireEnd.
#include "bench/unitport.h"
#include "platform/bytes.h"
#include "platform/simulatedchiplibrary.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

namespace bench {

enum class WireFault {
    None,
    NoReply,        // the packet is taken by the unit, but no reply and no interrupt follow
    Marker3,        // the packet is refused as if its sum were bad: reply 03, the unit never sees it
    WrongReplySum,  // the reply sum of a data reply is off by one (one-byte replies carry no sum)
    GarbageNibble,  // the last nibble byte of the reply has bits above the low four set
    LateReply,      // the reply is held (unreadable, no interrupt) until releaseLateReply()
    ExtraInterrupt, // the interrupt of the reply is raised twice
};

class WireEnd : public platform::SimulatedDevice {
public:
    static constexpr int kAlways = -1;
    // Largest frame (nibble bytes) the host's buffers carry in one transfer.
    static constexpr std::size_t kMaxFrame = 4096;
    // Largest data chunk of one packet and largest reply data one request may ask for.
    static constexpr std::uint16_t kMaxChunk = 2000;

    explicit WireEnd(std::shared_ptr<UnitPort> unit);

    void hostWrite(const std::uint8_t* data, std::size_t size) override;
    // Serves the prepared reply as nibbles (pair i: low nibble, high nibble; the first
    // nibble marked with +16), padded with zeros to `size`. Without a ready reply the read
    // fails: 0 bytes.
    std::size_t hostRead(std::uint8_t* buffer, std::size_t size) override;

    // Spoils the next `replies` replies with `fault` (kAlways: every reply until cleared).
    void injectFault(WireFault fault, int replies = 1);
    WireFault fault() const;

    // Makes a reply held by WireFault::LateReply readable and raises its interrupt; false
    // when no reply is held. A packet written meanwhile replaces the held reply.
    bool releaseLateReply();
    bool holdsLateReply() const;

private:
    // The reply to a packet; empty when the unit took it and answers nothing.
    platform::Bytes answer(const platform::Bytes& packet);
    platform::Bytes readReply(const UnitCommand& command, std::uint16_t offset, std::uint16_t length);
    WireFault takeFault();
    int deliver(platform::Bytes reply, WireFault fault);

    std::shared_ptr<UnitPort> unit_;
    mutable std::mutex mutex_;
    WireFault fault_ = WireFault::None;
    int faultReplies_ = 0;
    platform::Bytes ready_; // nibbles of the reply the host may read
    platform::Bytes held_;  // nibbles of a late reply
    // The whole reply data of the running read, and the request it answers (class, code,
    // parameters), so that the chunks after the first are served from it.
    platform::Bytes readData_;
    std::optional<std::tuple<std::uint8_t, std::uint8_t, std::array<std::uint8_t, 4>>> readKey_;
};

} // namespace bench
