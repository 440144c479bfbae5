#pragma once
// Frame layer of one link stack: frames a packet into nibbles and writes it to the
// chip, reads and joins the reply when the unit raises its interrupt, and turns the
// library's pending event into DeviceNotify or DataReceived on the user-interface
// thread. The handler that a 1 ms poll would run runs instead when the library's
// routine has stored an event and woken this stack (a queued call): the same order and
// guards, without waking an idle program a thousand times a second.
//
// Wire framing: each byte travels as two bytes, low nibble first; the first byte of a
// frame carries the start mark 16.
#include "link/communicatemodule.h"
#include "platform/bytes.h"
#include "platform/ticksource.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace unitlink {

// The largest packet written or reply read in one call (the nibble buffers hold twice that).
constexpr int kMaxFrameBytes = 2048;
constexpr int kFrameBufferBytes = 2 * kMaxFrameBytes;

// Splits bytes into nibbles, low nibble first (without the start mark).
platform::Bytes SplitNibbles(const platform::Bytes& data);
// Joins nibble pairs into bytes; the first byte keeps its low four bits (drops the mark).
// An odd trailing byte is ignored. JoinFrame also tells whether the framing is valid:
// pair 0's first byte at most 31, every later first byte and every second byte at most 15.
platform::Bytes JoinNibbles(const std::uint8_t* nibbles, std::size_t size);
bool JoinFrame(const std::uint8_t* nibbles, std::size_t size, platform::Bytes& out);

class Communicate {
public:
    Communicate(CommunicateModule& module, platform::TickerFactory& tickers);
    ~Communicate();
    Communicate(const Communicate&) = delete;
    Communicate& operator=(const Communicate&) = delete;

    // Closes chip id; events are no longer taken.
    void usb_Terminate(std::int32_t id);
    // Opens chip id with its routines, which wake this stack; events are taken from now on.
    void usb_Open(std::int32_t id);
    // True between usb_Open and usb_Terminate.
    bool isTakingEvents() const { return takingEvents_; }
    // A fresh enumeration; its count.
    std::int32_t usbNumber();
    // Raw read of readLong bytes at address 0 (no joining): the bytes the library delivered.
    platform::Bytes read(std::int32_t PortID, std::int32_t readLong);
    // Frames data and writes it to chip PortID; a reply of readLong bytes is read at the
    // next interrupt. A packet or reply above 2048 bytes is refused with nothing changed.
    // Always returns false (callers learn the outcome from the events).
    bool Send(std::int32_t PortID, const platform::Bytes& data, std::int16_t readLong = 0);
    // A copy of the module's Device_List.
    std::vector<std::int32_t> Ch341_ID() const;

    std::int32_t Reply_Length() const { return replyLength_; }
    std::uint8_t Port_No() const { return portNo_; }
    const std::array<std::uint8_t, kFrameBufferBytes>& SendBuf() const { return sendBuf_; }
    const std::array<std::uint8_t, kFrameBufferBytes>& RecvBuf() const { return recvBuf_; }

    // Events.
    std::function<void(std::int16_t status)> DeviceNotify;
    std::function<void(const platform::Bytes& data)> DataReceived;

private:
    void takeEvent();
    void dispatchLinkEvent(const CommunicateModule::PendingEvent& event);

    CommunicateModule& module_;
    std::int32_t replyLength_ = 0;
    std::uint8_t portNo_ = 0;
    std::uint32_t sendGeneration_ = 0;
    std::array<std::uint8_t, kFrameBufferBytes> sendBuf_{};
    std::array<std::uint8_t, kFrameBufferBytes> recvBuf_{};
    bool takingEvents_ = false;
    std::unique_ptr<platform::Wakeup> wakeup_;
};

} // namespace unitlink
