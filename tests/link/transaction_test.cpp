// The transaction layer: packet headers, chunked writes, grown reads, the reply check,
// resends, the time-out, progress, refusals and replaced transactions.
#include "link/dataexchange.h"
#include "tests/link/fakechiplibrary.h"
#include "tests/link/scriptedunit.h"
#include "tests/link/testbytes.h"

#include <gtest/gtest.h>

using platform::Bytes;
using Fault = linktest::ScriptedUnit::Fault;

namespace {

using linktest::pattern;


// Takes ints so the expected headers can be written as plain numbers without casts; a value above
// 255 would be cut to its low 8 bits.
Bytes header(std::initializer_list<int> bytes)
{
    Bytes b;
    for (int v : bytes)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

// Nibble bytes of a reply as a unit sends it.
Bytes wire(const Bytes& reply)
{
    Bytes out;
    for (std::uint8_t b : reply) {
        out.push_back(b & 15);
        out.push_back(b >> 4);
    }
    // The start mark is bit 4 of the first nibble byte, so a reply of the single byte 0x02 becomes
    // 12 00. The reply must hold at least one byte, or there is nothing to mark.
    out[0] |= 16;
    return out;
}

// Runs a whole transaction stack on hand-driven time. The exchange holds the module and the
// tickers it is built from, so those members must stay declared before it. Events are collected in
// `received` and `timeouts`, which a test with several rounds has to reset itself.
struct TransactionFixture : ::testing::Test {
    linktest::FakeChipLibrary chips;
    unitlink::CommunicateModule module{chips};
    platform::ManualTickerFactory tickers;
    unitlink::DataExchange exchange{module, tickers};
    std::shared_ptr<linktest::ScriptedUnit> unit = std::make_shared<linktest::ScriptedUnit>();
    std::vector<Bytes> received;
    int timeouts = 0;
    // True while Communicate runs, so the time-out handler can tell a refusal raised inside the
    // call from one raised later on a tick.
    bool inCall = false;

    TransactionFixture()
    {
        exchange.DataReceived = [this](const Bytes& data) { received.push_back(data); };
        exchange.TransferTimeout = [this](std::uint8_t& status) {
            EXPECT_FALSE(inCall) << "raised from inside the call";
            EXPECT_EQ(status, 1);
            ++timeouts;
        };
    }
    void plugUnit()
    {
        chips.plug(0, unit);
        exchange.OpenUSB(0);
    }
    bool start(std::int32_t smCode, std::uint8_t code, const Bytes& data, std::int32_t ioLong = 0,
               std::array<std::uint8_t, 4> p = {}, bool application = false)
    {
        inCall = true;
        // The result says whether the call was accepted. A refused call returns false here and
        // reports its time-out on a later tick, which is why inCall is cleared right after the
        // call.
        const bool accepted = exchange.Communicate(smCode, 0, code, data, p[0], p[1], p[2], p[3], ioLong, application);
        inCall = false;
        return accepted;
    }
    // Runs 1 ms ticks until an event came (at most `limit` ms).
    void runUntilEvent(int limit = 1000)
    {
        // The loop stops at the first event of either kind. If `received` or `timeouts` still
        // holds something from an earlier round, no tick runs at all, so clear them first.
        for (int i = 0; i < limit && received.empty() && timeouts == 0; ++i)
            tickers.advance(1);
    }
    // The cast holds because the exchange gets its tickers from the ManualTickerFactory above.
    // Ticking this one by hand counts towards the time-out while a reply that is waiting stays
    // untaken.
    platform::ManualTicker& timeOut() { return static_cast<platform::ManualTicker&>(exchange.TimeOut()); }
    // A finished transaction has its code back at 0 and both tickers stopped; a ticker left
    // running could still send a packet or raise a time-out afterwards.
    bool idle() { return exchange.Transaction_Code() == 0 && !exchange.Timer_Run().isStarted() && !exchange.TimeOut().isStarted(); }
};

TEST_F(TransactionFixture, PlainCommandSendsOneHeaderAndEndsWithTheMarker)
{
    plugUnit();
    ASSERT_TRUE(start(6, 7, {0}, 0, {0x34, 0x12, 0, 0}));
    ASSERT_EQ(exchange.Packets().size(), 1u);
    // Bytes 6 to 9 carry the parameters, and bytes 10 and 11 the sum of the ten bytes before them,
    // low byte first: 6 + 7 + 0x34 + 0x12 = 0x53. The data byte {0} is not sent, as the packet
    // ends after its 16 header bytes.
    EXPECT_EQ(exchange.Packets()[0].Bytes, header({6, 7, 0, 0, 0, 0, 0x34, 0x12, 0, 0, 0x53, 0, 0, 0, 0, 0}));
    EXPECT_EQ(exchange.Packets()[0].Expected_Reply, 1);
    runUntilEvent();
    EXPECT_EQ(received, (std::vector<Bytes>{{0x02}}));
    ASSERT_EQ(unit->packets().size(), 1u);
    EXPECT_TRUE(unit->packets()[0].marked);
    EXPECT_TRUE(idle());
    EXPECT_EQ(exchange.ProgressValue(), 100);
}

TEST_F(TransactionFixture, ShortReadTakesTheAnnouncedTotal)
{
    plugUnit();
    const Bytes status = pattern(200);
    unit->readData = [&](std::uint8_t, const std::uint8_t*) { return status; };
    ASSERT_TRUE(start(7, 27, {0}, 200));
    EXPECT_EQ(exchange.Packets()[0].Bytes, header({7, 0x1B, 0xC8, 0, 0, 0, 0, 0, 0, 0, 0xEA, 0, 0, 0, 0, 0}));
    // A read reply has 17 bytes in front of its data (marker, sum and total among them), so 200
    // asked bytes make 217. The handler gets the 200 data bytes alone.
    EXPECT_EQ(exchange.Packets()[0].Expected_Reply, 217);
    runUntilEvent();
    EXPECT_EQ(received, (std::vector<Bytes>{status}));
}

TEST_F(TransactionFixture, LongReadGrowsFromTheAnnouncedTotal)
{
    plugUnit();
    const Bytes block = pattern(2435, 3);
    unit->readData = [&](std::uint8_t, const std::uint8_t*) { return block; };
    ASSERT_TRUE(start(7, 26, {0}, 2435, {1, 2, 3, 4}));
    // The first request is capped at 2000 bytes, 0x07D0, although 2435 are wanted.
    EXPECT_EQ(exchange.Packets()[0].Bytes[2], 0xD0);
    EXPECT_EQ(exchange.Packets()[0].Bytes[3], 0x07);
    runUntilEvent();
    ASSERT_EQ(exchange.Packets().size(), 2u);
    const Bytes& second = exchange.Packets()[1].Bytes;
    // The second request asks for the rest, 2435 - 2000 = 435 = 0x01B3, at offset 2000 = 0x07D0.
    // Both are stored low byte first.
    EXPECT_EQ(Bytes(second.begin() + 2, second.begin() + 6), header({0xB3, 0x01, 0xD0, 0x07}));
    EXPECT_EQ(Bytes(second.begin() + 6, second.begin() + 10), header({1, 2, 3, 4}));
    EXPECT_EQ(second[10] | second[11] << 8, 0x01AC + 10);  // parameters 1+2+3+4 add 10
    EXPECT_EQ(exchange.Packets()[1].Expected_Reply, 452);
    EXPECT_EQ(received, (std::vector<Bytes>{block}));
    EXPECT_EQ(unit->packets().size(), 2u);
}

TEST_F(TransactionFixture, SecondHeaderOfTheLongReadMatchesItsGoldenSum)
{
    plugUnit();
    unit->readData = [](std::uint8_t, const std::uint8_t*) { return pattern(2435); };
    start(7, 26, {0}, 2435);
    runUntilEvent();
    ASSERT_EQ(exchange.Packets().size(), 2u);
    // The sum runs over length and offset too: 7 + 0x1A + 0xB3 + 0x01 + 0xD0 + 0x07 = 428 =
    // 0x01AC, so it needs both sum bytes.
    EXPECT_EQ(exchange.Packets()[1].Bytes, header({7, 0x1A, 0xB3, 0x01, 0xD0, 0x07, 0, 0, 0, 0, 0xAC, 0x01, 0, 0, 0, 0}));
}

TEST_F(TransactionFixture, WriteIsChunkedWithOffsetsAndDataSums)
{
    plugUnit();
    const Bytes block = pattern(2435, 9);
    ASSERT_TRUE(start(4, 20, block));
    ASSERT_EQ(exchange.Packets().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const Bytes& p = exchange.Packets()[i].Bytes;
        const std::size_t length = i == 0 ? 2000 : 435;
        EXPECT_EQ(p.size(), 16 + length);
        EXPECT_EQ(p[2] | p[3] << 8, static_cast<int>(length));
        EXPECT_EQ(p[4] | p[5] << 8, static_cast<int>(i * 2000));
        // Bytes 12 and 13 hold the sum of this chunk's data alone, not of the whole block. The
        // 2000 pattern bytes add up to roughly 250,000, so what is compared is the sum cut to 16
        // bits.
        EXPECT_EQ(p[12] | p[13] << 8, unitlink::ByteSum(block, i * 2000, i * 2000 + length));
        EXPECT_EQ(exchange.Packets()[i].Expected_Reply, 1);
    }
    runUntilEvent();
    // Each written chunk is answered by one marker byte. The markers are gathered and handed on in
    // one event after the last chunk.
    EXPECT_EQ(received, (std::vector<Bytes>{{0x02, 0x02}}));
    EXPECT_EQ(unit->written(20), block);
}

TEST_F(TransactionFixture, OneByteClassesSendTheClassAlone)
{
    plugUnit();
    for (std::int32_t smCode : {1, 2, 9}) {
        received.clear();
        ASSERT_TRUE(start(smCode, 62, {0}));
        runUntilEvent();
        // For these classes the code 62 and the parameters do not travel at all; the packet is one
        // byte long, without header or sum.
        EXPECT_EQ(unit->packets().back().bytes, (Bytes{static_cast<std::uint8_t>(smCode)}));
        EXPECT_EQ(received, (std::vector<Bytes>{{0x02}}));
    }
}

// A first request of 2000 bytes answered with a total of 1990 hands on 1990 bytes, not
// the 10 padding bytes after them.
TEST_F(TransactionFixture, FirstReplyKeepsOnlyTheAnnouncedData)
{
    plugUnit();
    // The scripted unit pads its reply with zeros to the 2000 bytes asked and announces 1990 as
    // the total, so the total is what tells data from padding.
    const Bytes run = pattern(1990, 5);
    unit->readData = [&](std::uint8_t, const std::uint8_t*) { return run; };
    start(7, 33, {0}, 2000);
    runUntilEvent();
    EXPECT_EQ(received, (std::vector<Bytes>{run}));
}

TEST_F(TransactionFixture, BadFirstTotalsAreResentUntilTheTimeOut)
{
    struct Case {
        std::size_t total;
        std::int32_t asked;
    };
    // Marker and sum are right in both replies, so the total alone makes them bad: 0 announces no
    // data, and 201 is more than the 200 asked.
    for (const Case c : {Case{0, 200}, Case{201, 200}}) {
        SCOPED_TRACE(c.total);
        received.clear();
        timeouts = 0;
        linktest::FakeChipLibrary lib;
        unitlink::CommunicateModule mod{lib};
        unitlink::DataExchange ex{mod, tickers};
        auto u = std::make_shared<linktest::ScriptedUnit>();
        u->readData = [&](std::uint8_t, const std::uint8_t*) { return pattern(c.total); };
        lib.plug(0, u);
        ex.OpenUSB(0);
        ex.DataReceived = [&](const Bytes& d) { received.push_back(d); };
        ex.TransferTimeout = [&](std::uint8_t&) { ++timeouts; };
        ex.Communicate(7, 0, 27, {0}, 0, 0, 0, 0, c.asked);
        tickers.advance(10);
        EXPECT_GE(u->packets().size(), 5u) << "the same packet goes out again";
        EXPECT_EQ(ex.Packet_Counter(), 0);
        // Bad replies keep coming during this whole run and still one time-out is raised, so a
        // resend must not restart the time-out count.
        tickers.advance(4200);
        EXPECT_TRUE(received.empty());
        EXPECT_EQ(timeouts, 1);
    }
}

TEST_F(TransactionFixture, BadRepliesAreResentOnTheNextTick)
{
    plugUnit();
    const Bytes status = pattern(200);
    unit->readData = [&](std::uint8_t, const std::uint8_t*) { return status; };
    // The reply sum starts at byte 3 and leaves the marker out, so Marker3 keeps a valid sum and
    // BadSum a valid marker. Each check is thus tested without help from the other.
    for (Fault fault : {Fault::Marker3, Fault::BadSum}) {
        received.clear();
        unit->injectFault(fault, 3);
        start(7, 27, {0}, 200);
        // Taken after start, yet the new packet is not counted: the call only prepares it, and the
        // next tick sends it.
        const std::size_t before = unit->packets().size();
        tickers.advance(1);  // sent, answered with a fault
        tickers.advance(1);  // bad reply taken, the same packet again
        ASSERT_EQ(unit->packets().size(), before + 2);
        EXPECT_EQ(unit->packets()[before].bytes, unit->packets()[before + 1].bytes);
        runUntilEvent();
        // Three faulty replies and the good one make four sends of the same packet.
        EXPECT_EQ(unit->packets().size(), before + 4);
        EXPECT_EQ(received, (std::vector<Bytes>{status}));
    }
}

TEST_F(TransactionFixture, GarbledReplyIsNotResentAndTimesOutOnThe41stTick)
{
    plugUnit();
    unit->setFault(Fault::GarbageNibble);
    start(6, 7, {0});
    tickers.advance(5);
    EXPECT_EQ(unit->packets().size(), 1u) << "nothing was raised, so nothing is resent";
    // The broken nibble makes the frame layer refuse the reply, so the exchange hears nothing and
    // the time-out is its sole way out. Forty ticks are still allowed; the next one ends the
    // transaction.
    for (int i = 0; i < 40; ++i)
        timeOut().tick();
    EXPECT_EQ(timeouts, 0);
    timeOut().tick();
    EXPECT_EQ(timeouts, 1);
    EXPECT_TRUE(idle());
    EXPECT_TRUE(received.empty());
}

TEST_F(TransactionFixture, AcceptedReplyRestartsTheTimeOut)
{
    plugUnit();
    start(4, 20, pattern(4500));
    tickers.advance(1);  // packet 0 out; its reply waits
    for (int i = 0; i < 40; ++i)
        timeOut().tick();
    // The unit built its reply to packet 0 when that packet was written, so the switch to silence
    // hits packet 1 first.
    unit->setFault(Fault::Silent);
    tickers.advance(1);  // reply 0 accepted, packet 1 out, unit silent from now on
    EXPECT_EQ(exchange.Packet_Counter(), 1);
    // Without a restart at the accepted reply, the first of these ticks would be the 41st in all
    // and would raise the time-out.
    for (int i = 0; i < 40; ++i)
        timeOut().tick();
    EXPECT_EQ(timeouts, 0);
    timeOut().tick();
    EXPECT_EQ(timeouts, 1);
}

TEST_F(TransactionFixture, ProgressFollowsThePackets)
{
    plugUnit();
    std::vector<int> shown;
    exchange.ProgressChanged = [&](int v) { shown.push_back(v); };
    start(5, 22, pattern(5000));
    tickers.advance(1);  // packet 0 out
    tickers.advance(1);  // reply 0 taken, packet 1 out
    timeOut().tick();
    EXPECT_EQ(exchange.ProgressValue(), 33);
    tickers.advance(1);
    timeOut().tick();
    EXPECT_EQ(exchange.ProgressValue(), 67);
    tickers.advance(1);
    EXPECT_EQ(exchange.ProgressValue(), 100);
    // 5000 bytes make three packets, and the value is the rounded share of those answered: 1 of 3
    // gives 33, 2 of 3 gives 67. The leading 0 comes from the start of the transaction.
    EXPECT_EQ(shown, (std::vector<int>{0, 33, 67, 100}));
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(TransactionFixture, RefusedCallsTimeOutOnTheNextTick)
{
    plugUnit();
    struct Case {
        std::int32_t smCode;
        std::uint8_t code;
        std::size_t dataBytes;
        std::int32_t ioLong;
    };
    const Case cases[] = {
        {0, 63, 1, 0},          // no transfer class
        {10, 7, 1, 0},          // outside 1-9
        {7, 17, 1, 0},          // read of nothing
        {8, 38, 1, -1},         // read of less than nothing
        {4, 20, 32769, 0},      // write above its limit
        {5, 60, 32769, 32769},  // application above the limit
        {5, 22, 65536, 0},      // even the long blocks stop at 65,535
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        timeouts = 0;
        const std::size_t packetsBefore = unit->packets().size();
        EXPECT_FALSE(start(c.smCode, c.code, pattern(c.dataBytes), c.ioLong));
        EXPECT_EQ(timeouts, 0);
        tickers.advance(1);
        EXPECT_EQ(timeouts, 1);
        // Long enough for a full time-out to pass, so a refused call that had left its ticker
        // running would be counted twice.
        tickers.advance(5000);
        EXPECT_EQ(timeouts, 1);
        EXPECT_EQ(unit->packets().size(), packetsBefore);
        EXPECT_TRUE(idle());
    }
}

TEST_F(TransactionFixture, RefusalEndsARunningTransaction)
{
    plugUnit();
    unit->setFault(Fault::Silent);
    start(7, 27, {0}, 200);
    tickers.advance(1);
    start(7, 17, {0}, 0);
    tickers.advance(5000);
    // The one time-out belongs to the refused call. If the silent read before it were still alive,
    // its own time-out would make two.
    EXPECT_EQ(timeouts, 1);
}

TEST_F(TransactionFixture, LongWritesOfBlockCodesCarryUpTo65535Bytes)
{
    plugUnit();
    for (std::uint8_t code : {22, 25}) {
        received.clear();
        const Bytes block = pattern(65535, code);
        ASSERT_TRUE(start(5, code, block));
        // 65,535 = 32 x 2000 + 1535, so the last of the 33 packets starts at 64,000, which still
        // fits the 16-bit offset.
        EXPECT_EQ(exchange.Packets().size(), 33u);
        const Bytes& last = exchange.Packets().back().Bytes;
        EXPECT_EQ(last[2] | last[3] << 8, 1535);
        EXPECT_EQ(last[4] | last[5] << 8, 64000);
        runUntilEvent();
        EXPECT_EQ(received, (std::vector<Bytes>{Bytes(33, 0x02)}));
        EXPECT_EQ(unit->written(code), block);
    }
    EXPECT_TRUE(start(4, 20, pattern(32768)));
    // 32,768 is the largest write for this code: 16 full chunks and one of 768 bytes.
    EXPECT_EQ(exchange.Packets().size(), 17u);
}

// A reply still due to a replaced transaction is never taken as the new one's answer:
// neither when its interrupt is taken before the new packet goes out (nothing is in
// flight yet), nor when the new packet went out first (the frame layer drops it unread).
TEST_F(TransactionFixture, LateReplyOfAReplacedTransactionIsDropped)
{
    chips.plug(0);  // no unit: the test plays the unit by hand
    exchange.OpenUSB(0);
    Bytes oldReply(217, 0);
    oldReply[0] = 2;
    oldReply[5] = 200;
    // The bytes from 3 on add up to 200, which fits in byte 1, so byte 2 stays 0. The old reply is
    // valid in marker, sum and total; nothing in its content would get it refused.
    oldReply[1] = static_cast<std::uint8_t>(unitlink::ByteSum(oldReply, 3, oldReply.size()) & 0xFF);

    for (bool newPacketFirst : {false, true}) {
        SCOPED_TRACE(newPacketFirst);
        received.clear();
        start(7, 27, {0}, 200);
        tickers.advance(1);
        chips.interrupt(0);  // the late reply to code 27 is ready
        start(6, 7, {0});
        const int readsBefore = chips.reads;
        // Ticking the run timer by hand sends the new packet before the pending interrupt is
        // looked at. The old reply is not queued in this case: it goes unread, so it would be left
        // over and be read as the new one's answer.
        if (newPacketFirst)
            static_cast<platform::ManualTicker&>(exchange.Timer_Run()).tick();
        else
            chips.answers.push_back(wire(oldReply));
        tickers.advance(1);
        EXPECT_TRUE(received.empty());
        EXPECT_EQ(chips.reads, readsBefore + (newPacketFirst ? 0 : 1));
        ASSERT_EQ(chips.writes.back().bytes[2], 7) << "the new packet went out";  // code 7, low nibble

        chips.answers.push_back(wire({0x02}));
        chips.interrupt(0);
        tickers.advance(2);
        EXPECT_EQ(received, (std::vector<Bytes>{{0x02}}));
        // Whatever was queued has been read, so the next round starts without leftovers.
        EXPECT_TRUE(chips.answers.empty());
    }
}

TEST_F(TransactionFixture, HandlerMayStartTheNextTransaction)
{
    plugUnit();
    int done = 0;
    exchange.DataReceived = [&](const Bytes&) {
        // The handler starts a second transaction from inside the first one's event. The first
        // must be fully ended before the event is raised, since clearing its state afterwards
        // would wipe out the new one. The counter keeps the second event from starting a third.
        if (++done == 1)
            exchange.Communicate(6, 0, 8, {0});
    };
    start(6, 7, {0});
    tickers.advance(20);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(unit->packets().size(), 2u);
}

TEST_F(TransactionFixture, ApplicationFlagAndParametersGoIntoEveryHeader)
{
    // No chip is plugged in, because the packets of a write are complete as soon as the call
    // returns. 4001 bytes give chunks of 2000, 2000 and 1.
    start(5, 60, pattern(4001), 4001, {0xA1, 0x0F, 7, 9}, true);
    ASSERT_EQ(exchange.Packets().size(), 3u);
    for (const auto& p : exchange.Packets()) {
        EXPECT_EQ(p.Bytes[14], 1);
        EXPECT_EQ(Bytes(p.Bytes.begin() + 6, p.Bytes.begin() + 10), header({0xA1, 0x0F, 7, 9}));
        // The header sum covers bytes 0 to 9, so the application flag in byte 14 is not part of
        // it.
        EXPECT_EQ(p.Bytes[10] | p.Bytes[11] << 8, unitlink::ByteSum(p.Bytes, 0, 10));
    }
}

} // namespace
