/*
 * Turns a written nibble frame into a prepared reply and keeps it for the host to read. hostWrite
 * joins the frame into a packet, answer checks it and calls the unit, deliver splits the reply
 * back into nibbles, and hostRead serves them. A pending fault can step in to refuse the packet or
 * spoil the reply. The reply buffers, the fault and the running read share one mutex, which the
 * private methods expect to be held already.
 */
#include "bench/wireend.h"

#include <algorithm>

namespace bench {

namespace {

using platform::Bytes;

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kReplyHeaderSize = 17;
constexpr std::uint8_t kAccepted = 2;
constexpr std::uint8_t kResend = 3;
constexpr std::uint8_t kStartMark = 16;
constexpr std::size_t kMaxTotal = 0xFFFF; // the total travels in 16 bits

// An empty range sums to 0, so a packet without data must carry 0 in bytes 12-13.
std::uint16_t sum16(Bytes::const_iterator begin, Bytes::const_iterator end)
{
    unsigned sum = 0;
    for (auto it = begin; it != end; ++it)
        sum += *it;
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

std::uint16_t word(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void putWord(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Joins a frame into packet bytes; nothing when the framing is broken (odd or empty
// frame, first nibble without its start mark, a nibble above 15).
std::optional<Bytes> joinFrame(const std::uint8_t* frame, std::size_t size)
{
    if (size == 0 || size % 2 != 0 || size > WireEnd::kMaxFrame)
        return std::nullopt;
    if (frame[0] < kStartMark || frame[0] >= 2 * kStartMark)
        return std::nullopt;
    Bytes packet(size / 2);
    for (std::size_t i = 0; i < packet.size(); ++i) {
        // Takes the mark off the first nibble: a frame 18, 1 gives low 2 and high 1, so the byte
        // 0x12. Later nibbles keep their value, so a second mark inside the frame fails the range
        // check.
        const unsigned low = frame[2 * i] - (i == 0 ? kStartMark : 0);
        const unsigned high = frame[2 * i + 1];
        if (low > 15 || high > 15)
            return std::nullopt;
        packet[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return packet;
}

Bytes splitReply(const Bytes& reply)
{
    Bytes nibbles(reply.size() * 2);
    for (std::size_t i = 0; i < reply.size(); ++i) {
        nibbles[2 * i] = reply[i] & 0x0F;
        nibbles[2 * i + 1] = reply[i] >> 4;
    }
    if (!nibbles.empty())
        nibbles[0] += kStartMark;
    return nibbles;
}

bool isOneByteClass(std::uint8_t transferClass)
{
    return transferClass == 1 || transferClass == 2 || transferClass == 9;
}

} // namespace

WireEnd::WireEnd(std::shared_ptr<UnitPort> unit) : unit_(std::move(unit)) {}

void WireEnd::hostWrite(const std::uint8_t* data, std::size_t size)
{
    int interrupts = 0;
    {
        std::lock_guard lock(mutex_);
        // A new packet drops the previous reply, read or not, so that the host cannot take it for
        // the answer to this one.
        ready_.clear();
        held_.clear();
        // Taken once per write, so a write with a broken frame or a silent unit also uses up one
        // count.
        const WireFault fault = takeFault();
        std::optional<Bytes> packet = data ? joinFrame(data, size) : std::nullopt;
        Bytes reply = (packet && fault != WireFault::Marker3) ? answer(*packet) : Bytes{kResend};
        // An empty reply: the unit took the packet and answers nothing.
        interrupts = reply.empty() ? 0 : deliver(std::move(reply), fault);
    }
    // Raised outside the lock: the chip library may take its own lock to queue it.
    for (int i = 0; i < interrupts; ++i)
        raiseInterrupt();
}

std::size_t WireEnd::hostRead(std::uint8_t* buffer, std::size_t size)
{
    std::lock_guard lock(mutex_);
    if (ready_.empty() || !buffer)
        return 0;
    // The reply stays in ready_, so a repeated read starts again at its first nibble. With the
    // reply 02, a read of 64 gets 2 nibbles and 62 zeros and returns 64.
    const std::size_t n = std::min(size, ready_.size());
    std::copy_n(ready_.begin(), n, buffer);
    std::fill(buffer + n, buffer + size, 0);
    return size;
}

Bytes WireEnd::answer(const Bytes& packet)
{
    if (packet.size() == 1) {
        if (!isOneByteClass(packet[0]))
            return {kResend};
        UnitCommand command;
        command.transferClass = packet[0];
        return unit_->command(command) ? Bytes{kAccepted} : Bytes{};
    }
    // The header fields below reach up to byte 15, so a shorter packet must not get past this
    // check.
    if (packet.size() < kHeaderSize)
        return {kResend};
    if (word(packet, 10) != sum16(packet.begin(), packet.begin() + 10))
        return {kResend};
    if (word(packet, 12) != sum16(packet.begin() + kHeaderSize, packet.end()))
        return {kResend};

    UnitCommand command;
    command.transferClass = packet[0];
    command.code = packet[1];
    std::copy_n(packet.begin() + 6, 4, command.param.begin());
    command.application = packet[14] != 0;
    const std::uint16_t length = word(packet, 2);
    const std::uint16_t offset = word(packet, 4);
    const std::size_t carried = packet.size() - kHeaderSize;

    switch (command.transferClass) {
    case 6:
        if (carried != 0)
            return {kResend};
        return unit_->command(command) ? Bytes{kAccepted} : Bytes{};
    case 4:
    case 5:
        if (length == 0 || length != carried || length > kMaxChunk)
            return {kResend};
        unit_->writeChunk(command, offset, Bytes(packet.begin() + kHeaderSize, packet.end()));
        return {kAccepted};
    case 3:
    case 7:
    case 8:
        if (carried != 0 || length == 0 || length > kMaxChunk)
            return {kResend};
        return readReply(command, offset, length);
    default:
        return {kResend};
    }
}

Bytes WireEnd::readReply(const UnitCommand& command, std::uint16_t offset, std::uint16_t length)
{
    // Offset and length are not part of the key: chunks of different lengths may continue the same
    // read, while offset 0 always asks the unit afresh.
    const auto key = std::make_tuple(command.transferClass, command.code, command.param);
    if (offset == 0) {
        readData_ = unit_->read(command, length);
        if (readData_.size() > kMaxTotal)
            readData_.resize(kMaxTotal);
        readKey_ = key;
    } else if (readKey_ != key) {
        // A later chunk of a read this end never started: nothing to serve it from.
        return {kResend};
    }

    Bytes reply(kReplyHeaderSize + length, 0);
    reply[0] = kAccepted;
    putWord(reply, 5, static_cast<std::uint16_t>(readData_.size()));
    // With 2500 bytes of data and a length of 2000, offset 2000 copies 500 bytes and leaves 1500
    // zeros. An offset at or past the end leaves zeros throughout; the total tells the host where
    // the data stop.
    if (offset < readData_.size()) {
        const std::size_t n = std::min<std::size_t>(length, readData_.size() - offset);
        std::copy_n(readData_.begin() + offset, n, reply.begin() + kReplyHeaderSize);
    }
    // Written last because it covers the total and the data.
    putWord(reply, 1, sum16(reply.begin() + 3, reply.end()));
    return reply;
}

WireFault WireEnd::takeFault()
{
    const WireFault fault = fault_;
    // kAlways is negative and never counts down. A count of 1 clears the fault for the next write,
    // while the copy still spoils this reply.
    if (faultReplies_ > 0 && --faultReplies_ == 0)
        fault_ = WireFault::None;
    return fault;
}

int WireEnd::deliver(Bytes reply, WireFault fault)
{
    if (fault == WireFault::NoReply)
        return 0;
    if (fault == WireFault::WrongReplySum && reply.size() >= kReplyHeaderSize)
        putWord(reply, 1, static_cast<std::uint16_t>(word(reply, 1) + 1));
    Bytes nibbles = splitReply(reply);
    // hostWrite skips deliver for an empty reply, so back() has a nibble to work on.
    if (fault == WireFault::GarbageNibble)
        nibbles.back() |= 0xA0;
    if (fault == WireFault::LateReply) {
        held_ = std::move(nibbles);
        return 0;
    }
    ready_ = std::move(nibbles);
    return fault == WireFault::ExtraInterrupt ? 2 : 1;
}

void WireEnd::injectFault(WireFault fault, int replies)
{
    std::lock_guard lock(mutex_);
    if (fault == WireFault::None || replies == 0) {
        fault_ = WireFault::None;
        faultReplies_ = 0;
        return;
    }
    fault_ = fault;
    faultReplies_ = replies < 0 ? kAlways : replies;
}

WireFault WireEnd::fault() const
{
    std::lock_guard lock(mutex_);
    return fault_;
}

bool WireEnd::releaseLateReply()
{
    {
        std::lock_guard lock(mutex_);
        if (held_.empty())
            return false;
        ready_ = std::move(held_);
        // The content of a moved-from container is not to be relied on, and an empty held_ is what
        // says that no reply is held.
        held_.clear();
    }
    raiseInterrupt();
    return true;
}

bool WireEnd::holdsLateReply() const
{
    std::lock_guard lock(mutex_);
    return !held_.empty();
}

} // namespace bench
