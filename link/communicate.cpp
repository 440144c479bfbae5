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

platform::Bytes JoinNibbles(const std::uint8_t* nibbles, std::size_t size)
{
    platform::Bytes out(size / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(nibbles[2 * i + 1] * 16 + nibbles[2 * i]);
    if (!out.empty())
        out[0] %= 16;
    return out;
}

bool IsValidFraming(const std::uint8_t* nibbles, std::size_t size)
{
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        if (nibbles[i] > (i == 0 ? 31 : 15) || nibbles[i + 1] > 15)
            return false;
    }
    return true;
}

Communicate::Communicate(CommunicateModule& module, platform::TickerFactory& tickers)
    : module_(module), timer1_(tickers.create(1))
{
    timer1_->setHandler([this] { onTimer1(); });
}

Communicate::~Communicate() = default;

void Communicate::usb_Terminate(std::int32_t id)
{
    module_.CloseLink(id);
    timer1_->stop();
}

void Communicate::usb_Open(std::int32_t id)
{
    timer1_->stop();
    module_.OpenLink(id);
    timer1_->start();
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

void Communicate::onTimer1()
{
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
    if (length < asked || !IsValidFraming(recvBuf_.data(), asked))
        return;
    const platform::Bytes reply = JoinNibbles(recvBuf_.data(), asked);
    if (DataReceived)
        DataReceived(reply);
}

} // namespace unitlink
