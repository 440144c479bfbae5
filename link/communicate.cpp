#include "link/communicate.h"

#include <algorithm>

namespace unitlink {

namespace {

void splitInto(const platform::Bytes& data, std::uint8_t* out)
{
    for (std::size_t i = 0; i < data.size(); ++i) {
        out[2 * i] = data[i] & 15;
        out[2 * i + 1] = data[i] >> 4;
    }
}

} // namespace

platform::Bytes SplitNibbles(const platform::Bytes& data)
{
    platform::Bytes out(data.size() * 2);
    splitInto(data, out.data());
    return out;
}

bool JoinFrame(const std::uint8_t* nibbles, std::size_t size, platform::Bytes& out)
{
    const std::size_t n = size / 2;
    out.resize(n);
    if (n == 0)
        return true;
    std::uint8_t* const joined = out.data();
    // Any nibble with a bit above bit 3 set marks the frame invalid; halving pair 0's
    // first byte lets its mark pass and still catches 32 and above.
    std::uint8_t bad = static_cast<std::uint8_t>((nibbles[0] >> 1) | nibbles[1]);
    joined[0] = nibbles[0] & 15;
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint8_t low = nibbles[2 * i];
        const std::uint8_t high = nibbles[2 * i + 1];
        bad |= static_cast<std::uint8_t>(low | high);
        joined[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return (bad >> 4) == 0;
}

platform::Bytes JoinNibbles(const std::uint8_t* nibbles, std::size_t size)
{
    platform::Bytes out;
    JoinFrame(nibbles, size, out);
    return out;
}

Communicate::Communicate(CommunicateModule& module, platform::TickerFactory& tickers)
    : module_(module), wakeup_(tickers.createWakeup())
{
    wakeup_->setHandler([this] { takeEvent(); });
}

Communicate::~Communicate() = default;

void Communicate::usb_Terminate(std::int32_t id)
{
    module_.CloseLink(id);
    takingEvents_ = false;
}

void Communicate::usb_Open(std::int32_t id)
{
    takingEvents_ = false;
    module_.OpenLink(id, wakeup_->poster());
    takingEvents_ = true;
    // An event left pending before the open is taken now, as the first poll would.
    wakeup_->poster()();
}

std::int32_t Communicate::usbNumber()
{
    return module_.EnumerateDevices();
}

platform::Bytes Communicate::read(std::int32_t PortID, std::int32_t readLong)
{
    const auto asked = static_cast<std::uint32_t>(std::clamp(readLong, 0, kFrameBufferBytes));
    std::fill_n(recvBuf_.begin(), asked, 0);
    std::uint32_t length = asked;
    module_.chips().memReadAddr0(PortID, recvBuf_.data(), &length);
    return platform::Bytes(recvBuf_.begin(), recvBuf_.begin() + std::min(length, asked));
}

bool Communicate::Send(std::int32_t PortID, const platform::Bytes& data, std::int16_t readLong)
{
    if (data.size() > static_cast<std::size_t>(kMaxFrameBytes) || readLong > kMaxFrameBytes)
        return false;
    replyLength_ = readLong;
    portNo_ = static_cast<std::uint8_t>(PortID);

    const std::size_t n = data.size();
    splitInto(data, sendBuf_.data());
    sendBuf_[0] = static_cast<std::uint8_t>(sendBuf_[0] + 16);
    std::fill(sendBuf_.begin() + 2 * n, sendBuf_.end(), 0);

    // A reply whose interrupt comes from now on answers this packet.
    sendGeneration_ = module_.beginSend();
    auto length = static_cast<std::uint32_t>(2 * n);
    module_.chips().memWriteAddr0(PortID, sendBuf_.data(), &length);
    return false;
}

std::vector<std::int32_t> Communicate::Ch341_ID() const
{
    return module_.Device_List();
}

void Communicate::takeEvent()
{
    if (!takingEvents_)
        return;
    const CommunicateModule::PendingEvent event = module_.takePendingEvent();
    if (event.kind > 0)
        dispatchLinkEvent(event);
}

void Communicate::dispatchLinkEvent(const CommunicateModule::PendingEvent& event)
{
    if (event.kind == CommunicateModule::DeviceNotice) {
        if (DeviceNotify)
            DeviceNotify(static_cast<std::int16_t>(event.status));
        return;
    }
    if (event.kind != CommunicateModule::ReplyReady || replyLength_ < 1)
        return;
    // An interrupt stored before the current packet went out belongs to an earlier one.
    if (event.generation != sendGeneration_)
        return;

    const auto asked = static_cast<std::uint32_t>(2 * replyLength_);
    std::fill_n(recvBuf_.begin(), asked, 0);
    std::uint32_t length = asked;
    module_.chips().memReadAddr0(portNo_, recvBuf_.data(), &length);
    // A short read or broken framing raises nothing: the transaction's time-out applies.
    if (length < asked)
        return;
    platform::Bytes reply;
    if (!JoinFrame(recvBuf_.data(), asked, reply))
        return;
    if (DataReceived)
        DataReceived(reply);
}

} // namespace unitlink
