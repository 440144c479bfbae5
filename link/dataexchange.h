#pragma once
// Transaction layer of one link stack: turns a transfer class, a command code, data and
// four parameter bytes into packets with a 16-byte header, sends them one at a time
// through its frame layer, checks and collects the replies, grows a read from the total
// the unit announces, resends a packet whose reply was bad, and ends with DataReceived
// or TransferTimeout. A plain state machine driven by its two tickers: Timer_Run (1 ms)
// sends, TimeOut (100 ms) counts the time without an accepted reply.
#include "link/communicate.h"
#include "platform/bytes.h"
#include "platform/ticksource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace unitlink {

struct PacketSlot {
    platform::Bytes Bytes;
    std::int32_t Expected_Reply = 0;
};

constexpr int kPacketHeaderBytes = 16;
constexpr int kChunkBytes = 2000;
constexpr int kReplyDataOffset = 17;
constexpr std::uint8_t kReplyMarker = 2;
// A transaction fails after this many TimeOut ticks without an accepted reply, plus one.
constexpr int kTimeoutTicks = 40;
// Data of one write transaction: codes 22 and 25 carry blocks read back with code 38.
constexpr std::size_t kWriteLimit = 32768;
constexpr std::size_t kLongWriteLimit = 65535;

// The sum of bytes [first, end) Mod 65536.
std::uint16_t ByteSum(const platform::Bytes& bytes, std::size_t first, std::size_t end);
// Fills header bytes 0-15 of a packet whose data (if any) already follows the header.
void BuildPacketHeader(platform::Bytes& packet, std::uint8_t transferClass, std::uint8_t code,
                       std::uint16_t length, std::uint16_t offset, const std::uint8_t (&parameters)[4],
                       bool isApplication);

class DataExchange {
public:
    DataExchange(CommunicateModule& module, platform::TickerFactory& tickers);
    ~DataExchange();
    DataExchange(const DataExchange&) = delete;
    DataExchange& operator=(const DataExchange&) = delete;

    // Starts a transaction; false when refused. A refused call ends any running
    // transaction and raises TransferTimeout on the next tick of Timer_Run.
    bool Communicate(std::int32_t smCode, std::int32_t id, std::uint8_t code, const platform::Bytes& data,
                     std::uint8_t parameter1 = 0, std::uint8_t parameter2 = 0, std::uint8_t parameter3 = 0,
                     std::uint8_t parameter4 = 0, std::int32_t IOLong = 0, bool IsApplication = false);
    std::int32_t PortNumber() { return Comm.usbNumber(); }
    void Terminal(std::int32_t id);
    void OpenUSB(std::int32_t id) { Comm.usb_Open(id); }
    std::vector<std::int32_t> USBID() const { return Comm.Ch341_ID(); }
    std::int16_t ProgressValue() const { return progress_; }
    // Values outside 0-100 are ignored, as the progress bar ignores them.
    void setProgressValue(std::int16_t value);

    // Events.
    std::function<void(std::int16_t status)> DeviceNotify;
    std::function<void(const platform::Bytes& data)> DataReceived;
    std::function<void(std::uint8_t& status)> TransferTimeout;
    // The progress bar follows this.
    std::function<void(int value)> ProgressChanged;

    unitlink::Communicate Comm;

    // State, readable for the control and the tests.
    std::uint8_t Transaction_Code() const { return transactionCode_; }
    std::int16_t Packet_Counter() const { return packetCounter_; }
    bool Packet_In_Flight() const { return packetInFlight_; }
    int Timeout_Ticks() const { return timeoutTicks_; }
    const std::vector<PacketSlot>& Packets() const { return packets_; }
    platform::Ticker& Timer_Run() { return *timerRun_; }
    platform::Ticker& TimeOut() { return *timeOut_; }

private:
    bool refuse();
    void restartTimeout();
    void endTransaction();
    void onTimerRun();
    void onTimeOut();
    void onReply(const platform::Bytes& reply);
    bool acceptFirstDataReply(const platform::Bytes& reply);
    void raiseTimeout();

    std::uint8_t transactionCode_ = 0;
    std::uint8_t transactionPort_ = 0;
    std::int16_t packetCounter_ = 0;
    bool replyHasData_ = false;
    std::vector<PacketSlot> replyChunks_;
    std::vector<PacketSlot> packets_;
    int timeoutTicks_ = 0;
    bool packetInFlight_ = false;
    bool refusalPending_ = false;
    std::int16_t progress_ = 0;
    std::unique_ptr<platform::Ticker> timeOut_;
    std::unique_ptr<platform::Ticker> timerRun_;
};

} // namespace unitlink
