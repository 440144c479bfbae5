/*
 * Carries one request at a time to the unit and gathers its answer. Communicate builds the
 * packets, the 1 ms timer sends the one at packetCounter_, and onReply stores its reply and
 * advances the counter; past the last packet the chunks are joined for DataReceived.
 * packetInFlight_ holds the send timer back until a reply comes, and clearing it without advancing
 * the counter sends the same packet again. packets_ and replyChunks_ share their indexes, so they
 * must be rebuilt together.
 */
#include "link/dataexchange.h"

#include <algorithm>
#include <limits>

namespace unitlink {

namespace {

bool classHasReplyData(std::int32_t smCode)
{
    // Replies of these classes are checked against a sum and carry data from byte 17; for the
    // other classes onReply keeps the reply whole.
    return smCode == 3 || smCode == 7 || smCode == 8;
}

void putWord(platform::Bytes& bytes, std::size_t at, std::uint16_t value)
{
    // Words travel low byte first: 2000 (0x07D0) is stored as D0 07.
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t getWord(const platform::Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Packet header sum: bytes 0-9.
void refreshHeaderSum(platform::Bytes& packet)
{
    // The sum sits just outside the range it covers, so it can be recomputed in place after a
    // change to bytes 0-9.
    putWord(packet, 10, ByteSum(packet, 0, 10));
}

// Counter / packets x 100 to the nearest whole number, halves to even.
int progressPercent(int counter, int packets)
{
    // With 8 packets, 1 done gives 12 rest 4, an exact half, and stays at the even 12; 3 done
    // gives 37 rest 4 and goes up to 38.
    const int scaled = counter * 100;
    int value = scaled / packets;
    const int twiceRest = 2 * (scaled % packets);
    if (twiceRest > packets || (twiceRest == packets && value % 2 == 1))
        ++value;
    return value % 101;
}

} // namespace

std::uint16_t ByteSum(const platform::Bytes& bytes, std::size_t first, std::size_t end)
{
    std::uint32_t sum = 0;
    end = std::min(end, bytes.size());
    for (std::size_t i = first; i < end; ++i)
        sum += bytes[i];
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

void BuildPacketHeader(platform::Bytes& packet, std::uint8_t transferClass, std::uint8_t code,
                       std::uint16_t length, std::uint16_t offset, const std::uint8_t (&parameters)[4],
                       bool isApplication)
{
    // The packet must already hold 16 bytes plus its data, since nothing here resizes it.
    packet[0] = transferClass;
    packet[1] = code;
    putWord(packet, 2, length);
    putWord(packet, 4, offset);
    std::copy(std::begin(parameters), std::end(parameters), packet.begin() + 6);
    refreshHeaderSum(packet);
    // The data has its own sum, which is 0 for a packet with a header alone. Bytes 14 and 15 lie
    // outside both sums.
    putWord(packet, 12, ByteSum(packet, kPacketHeaderBytes, packet.size()));
    packet[14] = isApplication ? 1 : 0;
    packet[15] = 0;
}

DataExchange::DataExchange(CommunicateModule& module, platform::TickerFactory& tickers)
    : Comm(module, tickers), timeOut_(tickers.create(100)), timerRun_(tickers.create(1))
{
    Comm.DeviceNotify = [this](std::int16_t status) {
        if (DeviceNotify)
            DeviceNotify(status);
    };
    Comm.DataReceived = [this](const platform::Bytes& reply) { onReply(reply); };
    timeOut_->setHandler([this] { onTimeOut(); });
    timerRun_->setHandler([this] { onTimerRun(); });
}

DataExchange::~DataExchange() = default;

bool DataExchange::Communicate(std::int32_t smCode, std::int32_t id, std::uint8_t code,
                               const platform::Bytes& data, std::uint8_t parameter1, std::uint8_t parameter2,
                               std::uint8_t parameter3, std::uint8_t parameter4, std::int32_t IOLong,
                               bool IsApplication)
{
    if (smCode < 1 || smCode > 9)
        return refuse();
    replyHasData_ = classHasReplyData(smCode);
    if (replyHasData_ && IOLong <= 0)
        return refuse();
    const bool isWrite = smCode == 4 || smCode == 5;
    // Offsets are 16-bit header words. Even 65535 bytes fit: they make 33 chunks, the last one
    // starting at 64000.
    const std::size_t writeLimit = (code == 22 || code == 25) ? kLongWriteLimit : kWriteLimit;
    if (isWrite && data.size() > writeLimit)
        return refuse();

    // A call while a transaction runs replaces it; a reply still due to the old one is
    // not taken for the new one (the frame layer drops interrupts older than the next
    // packet, and nothing is in flight for this transaction yet).
    refusalPending_ = false;
    packetInFlight_ = false;
    restartTimeout();
    transactionCode_ = code;
    transactionPort_ = static_cast<std::uint8_t>(id);
    packetCounter_ = 0;
    setProgressValue(0);

    const std::uint8_t parameters[4] = {parameter1, parameter2, parameter3, parameter4};
    const auto header = [&](std::size_t dataBytes, std::uint16_t length, std::uint16_t offset) {
        PacketSlot slot;
        slot.Bytes.assign(kPacketHeaderBytes + dataBytes, 0);
        BuildPacketHeader(slot.Bytes, static_cast<std::uint8_t>(smCode), code, length, offset, parameters,
                          IsApplication);
        // A data reply has 17 bytes before its data, so a request for 100 bytes expects 117;
        // otherwise one byte is expected.
        slot.Expected_Reply = replyHasData_ ? length + kReplyDataOffset : 1;
        return slot;
    };

    packets_.clear();
    switch (smCode) {
    case 1:
    case 2:
    case 9:
        // These classes send a single bare byte, with no header and no sums.
        packets_.push_back({platform::Bytes{static_cast<std::uint8_t>(smCode)}, 1});
        break;
    case 3:
        packets_.push_back(header(0, static_cast<std::uint16_t>(IOLong), 0));
        break;
    case 4:
    case 5: {
        // Empty data still sends one packet with just a header. 4001 bytes give 4000 / 2000 + 1 =
        // 3 packets, of 2000, 2000 and 1 bytes.
        const std::size_t count = data.empty() ? 1 : (data.size() - 1) / kChunkBytes + 1;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t begin = i * kChunkBytes;
            const std::size_t size = std::min<std::size_t>(kChunkBytes, data.size() - begin);
            PacketSlot slot;
            slot.Bytes.assign(kPacketHeaderBytes, 0);
            slot.Bytes.insert(slot.Bytes.end(), data.begin() + begin, data.begin() + begin + size);
            // Built after the data is inserted, because the header includes the sum of that data.
            BuildPacketHeader(slot.Bytes, static_cast<std::uint8_t>(smCode), code, static_cast<std::uint16_t>(size),
                              static_cast<std::uint16_t>(begin), parameters, IsApplication);
            slot.Expected_Reply = 1;
            packets_.push_back(std::move(slot));
        }
        break;
    }
    case 6:
        packets_.push_back(header(0, 0, 0));
        break;
    default:  // 7, 8
        // The first request asks for at most one chunk; acceptFirstDataReply adds the further
        // requests once the total is known.
        packets_.push_back(header(0, static_cast<std::uint16_t>(std::min(IOLong, kChunkBytes)), 0));
        break;
    }
    replyChunks_.assign(packets_.size(), PacketSlot{});
    // Nothing is sent inside the call: the first packet leaves on the next tick.
    timerRun_->start();
    return true;
}

void DataExchange::Terminal(std::int32_t id)
{
    Comm.usb_Terminate(id);
    setProgressValue(0);
}

void DataExchange::setProgressValue(std::int16_t value)
{
    if (value < 0 || value > 100)
        return;
    progress_ = value;
    if (ProgressChanged)
        ProgressChanged(value);
}

bool DataExchange::refuse()
{
    // The caller's failure handling runs at once: the next tick of Timer_Run raises
    // TransferTimeout (never from inside the call).
    endTransaction();
    packetInFlight_ = false;
    refusalPending_ = true;
    timerRun_->start();
    return false;
}

void DataExchange::restartTimeout()
{
    timeoutTicks_ = 0;
    timeOut_->start();
}

void DataExchange::endTransaction()
{
    // Code 0 stands for no transaction, and onReply drops replies while it is set. The send timer
    // is left to the caller, as refuse still needs it.
    transactionCode_ = 0;
    timeoutTicks_ = 0;
    timeOut_->stop();
}

void DataExchange::raiseTimeout()
{
    std::uint8_t status = 1;
    if (TransferTimeout)
        TransferTimeout(status);
}

void DataExchange::onTimerRun()
{
    if (refusalPending_) {
        // Flag and timer are settled before the event, so a handler that starts a new transaction
        // does not have its timer stopped afterwards.
        refusalPending_ = false;
        timerRun_->stop();
        raiseTimeout();
        return;
    }
    // Waits for the reply; if none comes, onTimeOut ends the transaction.
    if (packetInFlight_)
        return;
    if (static_cast<std::size_t>(packetCounter_) >= packets_.size()) {
        // Sending stops before the event, so that a handler may start the next transaction.
        endTransaction();
        timerRun_->stop();
        setProgressValue(100);
        std::size_t size = 0;
        for (const PacketSlot& chunk : replyChunks_)
            size += chunk.Bytes.size();
        platform::Bytes joined;
        joined.reserve(size);
        for (const PacketSlot& chunk : replyChunks_)
            joined.insert(joined.end(), chunk.Bytes.begin(), chunk.Bytes.end());
        // The handler gets a local copy, so it may start a transaction that replaces replyChunks_
        // while it is still using the data.
        if (DataReceived)
            DataReceived(joined);
        return;
    }
    // Set before the send, because onReply ignores a reply that finds it false.
    packetInFlight_ = true;
    const PacketSlot& packet = packets_[static_cast<std::size_t>(packetCounter_)];
    // Send takes a 16-bit length. Without the cap, 65535 + 17 = 65552 would wrap to 16 and look
    // acceptable; capped at 32767 it is refused by Send, and the transaction then times out.
    const auto expected = static_cast<std::int16_t>(
        std::min<std::int32_t>(packet.Expected_Reply, std::numeric_limits<std::int16_t>::max()));
    Comm.Send(transactionPort_, packet.Bytes, expected);
}

void DataExchange::onReply(const platform::Bytes& reply)
{
    if (transactionCode_ == 0 || !packetInFlight_ ||
        static_cast<std::size_t>(packetCounter_) >= packets_.size())
        return;
    packetInFlight_ = false;  // a reply that stores nothing makes the next tick resend
    if (reply.empty() || reply[0] != kReplyMarker)
        return;
    const auto index = static_cast<std::size_t>(packetCounter_);
    if (!replyHasData_) {
        replyChunks_[index].Bytes = reply;
    } else {
        // Bytes 1-2 hold the sum of everything from byte 3 on. The size test comes first, so that
        // getWord and the data offset stay inside the reply.
        if (reply.size() < static_cast<std::size_t>(kReplyDataOffset) ||
            ByteSum(reply, 3, reply.size()) != getWord(reply, 1))
            return;
        if (index == 0) {
            if (!acceptFirstDataReply(reply))
                return;
        } else {
            replyChunks_[index].Bytes.assign(reply.begin() + kReplyDataOffset, reply.end());
        }
    }
    // Reached by accepted replies alone, so a run of bad ones keeps resending but still ends in
    // the time-out.
    ++packetCounter_;
    restartTimeout();
}

bool DataExchange::acceptFirstDataReply(const platform::Bytes& reply)
{
    // This is the size of the whole read, not of this reply. The subtraction below cannot go
    // negative, since onReply has checked for at least 17 bytes.
    const std::size_t total = getWord(reply, 5);
    const std::size_t carried = reply.size() - kReplyDataOffset;
    // A total of 0, or one that the first reply should have carried whole, is a bad reply.
    if (total == 0 || (total > carried && carried < static_cast<std::size_t>(kChunkBytes)))
        return false;

    const std::size_t count = (total - 1) / kChunkBytes + 1;
    // A copy, because push_back may move the storage of packets_ while the later packets are made
    // from it.
    const platform::Bytes first = packets_[0].Bytes;
    packets_.resize(1);
    for (std::size_t i = 1; i < count; ++i) {
        // The last length is computed from total - 1 so that a full chunk does not become 0: 4500
        // gives 2000, 2000 and 500, while 4000 gives two chunks of 2000.
        const std::size_t length = i + 1 < count ? kChunkBytes : (total - 1) % kChunkBytes + 1;
        PacketSlot slot{first, static_cast<std::int32_t>(length) + kReplyDataOffset};
        // Class, code and parameters stay those of the first request; length and offset change, so
        // the header sum must be renewed after them.
        putWord(slot.Bytes, 2, static_cast<std::uint16_t>(length));
        putWord(slot.Bytes, 4, static_cast<std::uint16_t>(i * kChunkBytes));
        refreshHeaderSum(slot.Bytes);
        packets_.push_back(std::move(slot));
    }
    replyChunks_.assign(count, PacketSlot{});
    // A reply never carries bytes that are not data.
    const std::size_t kept = std::min(total, carried);
    replyChunks_[0].Bytes.assign(reply.begin() + kReplyDataOffset, reply.begin() + kReplyDataOffset + kept);
    return true;
}

void DataExchange::onTimeOut()
{
    ++timeoutTicks_;
    if (!packets_.empty()) {
        const int value = progressPercent(packetCounter_, static_cast<int>(packets_.size()));
        // Skips unchanged values, so ProgressChanged is not raised on each tick.
        if (value != progress_)
            setProgressValue(static_cast<std::int16_t>(value));
    }
    // The 41st tick fails the transaction, about 4.1 s after the start or the last accepted reply.
    if (timeoutTicks_ > kTimeoutTicks) {
        // The data of the packets that did succeed is dropped.
        endTransaction();
        timerRun_->stop();
        packetInFlight_ = false;
        // Comes last because the handler may call Communicate, whose fresh state must not be
        // cleared here.
        raiseTimeout();
    }
}

} // namespace unitlink
