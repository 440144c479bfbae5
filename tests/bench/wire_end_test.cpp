// The unit's end of the wire, driven as the host drives it: frames written with
// hostWrite, replies read with hostRead after the interrupt. Expected frames and replies
// are written out byte by byte here, not built with the code under test.
#include "bench/wireend.h"
#include "tests/bench/wire_testunit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using bench::WireEnd;
using bench::WireFault;
using platform::Bytes;
using namespace benchtest;

// Joins a scripted unit to a wire end with no chip library between. hostWrite has dealt with the
// packet by the time it returns, so a test may look at the reply and the interrupt count straight
// away.
class WireEndTest : public ::testing::Test {
protected:
    WireEndTest()
    {
        wire->setInterruptLine([this] { ++interrupts; });
    }
    // Writes a frame and reads `replyLength` bytes as the host does.
    Bytes exchange(const Bytes& frameBytes, std::size_t replyLength)
    {
        wire->hostWrite(frameBytes.data(), frameBytes.size());
        return readReply(replyLength);
    }
    Bytes readReply(std::size_t replyLength)
    {
        // Two nibbles travel per byte. The 0xEE filling cannot pass for a nibble, so a position
        // that hostRead leaves unwritten shows up in the comparison.
        Bytes nibbles(2 * replyLength, 0xEE);
        const std::size_t got = wire->hostRead(nibbles.data(), nibbles.size());
        // Nothing to read becomes an empty result. Otherwise the whole buffer is returned,
        // whatever count hostRead gave, so asking for more than the reply also shows what follows
        // it.
        if (got == 0)
            return {};
        return nibbles;
    }

    std::shared_ptr<ScriptedUnit> unit = std::make_shared<ScriptedUnit>();
    std::shared_ptr<WireEnd> wire = std::make_shared<WireEnd>(unit);
    int interrupts = 0;
};

// The low nibble goes first, and the first nibble of a frame carries an extra 0x10: reply byte
// 0x02 travels as 0x12, 0x00 and 0x03 as 0x13, 0x00.
const Bytes kAcceptNibbles = {0x12, 0x00};
const Bytes kResendNibbles = {0x13, 0x00};

TEST_F(WireEndTest, CommandPacketOfClass6ReachesTheUnitAndIsAnsweredWith2)
{
    // Code 7 with parameters 0x34, 0x12: 06 07 00 00 00 00 34 12 00 00 53 00 00 00 00 00.
    const Bytes wireFrame = {0x16, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x03, 0x05,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Byte 10 is the sum of the ten before it: 0x06 + 0x07 + 0x34 + 0x12 = 0x53. Parameters sit
    // low byte first from byte 6, so 34 12 comes out as 0x1234.
    EXPECT_EQ(exchange(wireFrame, 1), kAcceptNibbles);
    EXPECT_EQ(interrupts, 1);
    ASSERT_EQ(unit->commands.size(), 1u);
    EXPECT_EQ(unit->commands[0].transferClass, 6);
    EXPECT_EQ(unit->commands[0].code, 7);
    EXPECT_EQ(unit->commands[0].para1(), 0x1234);
    EXPECT_EQ(unit->commands[0].para2(), 0);
    EXPECT_FALSE(unit->commands[0].application);
}

TEST_F(WireEndTest, OneByteClassesReachTheUnitAndAreAnsweredWith2)
{
    // These classes have no header, code or sums: the whole packet is one byte, sent as 0x11, 0x00
    // for class 1.
    for (std::uint8_t cls : {1, 2, 9}) {
        SCOPED_TRACE(int(cls));
        EXPECT_EQ(exchange({std::uint8_t(0x10 + cls), 0x00}, 1), kAcceptNibbles);
        EXPECT_EQ(unit->commands.back().transferClass, cls);
    }
    EXPECT_EQ(unit->commands.size(), 3u);
    EXPECT_EQ(interrupts, 3);
}

TEST_F(WireEndTest, ReadOfClass7AnswersMarkerSumTotalAndData)
{
    // Code 27 asking 200 bytes: 07 1B C8 00 00 00 00 00 00 00 EA 00 00 00 00 00.
    const Bytes header = {0x07, 0x1B, 0xC8, 0, 0, 0, 0, 0, 0, 0, 0xEA, 0, 0, 0, 0, 0};
    unit->readData = Bytes(200, 0x01);
    const Bytes reply = join(exchange(frame(header), 217));
    // Sum of bytes 3 on: total 0xC8 plus 200 data bytes of 1 = 400 = 0x0190.
    Bytes expected = {0x02, 0x90, 0x01, 0x00, 0x00, 0xC8, 0x00};
    expected.resize(17, 0);
    expected.resize(217, 0x01);
    EXPECT_EQ(reply, expected);
    ASSERT_EQ(unit->reads.size(), 1u);
    EXPECT_EQ(unit->reads[0].code, 27);
    EXPECT_EQ(unit->askedLengths[0], 200);
    EXPECT_EQ(interrupts, 1);
}

TEST_F(WireEndTest, ChunkedReadServesEachOffsetFromOneUnitReadPaddedToTheLengthAsked)
{
    // Reply bytes 5 and 6 give the full total, 2435 = 0x0983, in each of the three replies and not
    // the chunk's size, so 0x83 and 0x09 enter each sum.
    unit->readData = Bytes(2435, 0x01); // code 26: the block
    // First request: 2000 bytes at offset 0. Sum: 2000 + 0x83 + 0x09 = 2140 = 0x085C.
    const Bytes first = join(exchange(frame(packet(7, 26, 2000, 0)), 2017));
    ASSERT_EQ(first.size(), 2017u);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 7), (Bytes{0x02, 0x5C, 0x08, 0, 0, 0x83, 0x09}));
    EXPECT_EQ(Bytes(first.begin() + 17, first.end()), Bytes(2000, 0x01));

    // Second request as the host builds it: 07 1A B3 01 D0 07 00 00 00 00 AC 01.
    const Bytes second = {0x07, 0x1A, 0xB3, 0x01, 0xD0, 0x07, 0, 0, 0, 0, 0xAC, 0x01, 0, 0, 0, 0};
    // Bytes 2 and 3 ask for 435 (0x01B3), bytes 4 and 5 give offset 2000 (0x07D0). The reply is 17
    // + 435 = 452 bytes.
    const Bytes tail = join(exchange(frame(second), 452));
    // 435 data bytes + 0x83 + 0x09 = 575 = 0x023F.
    EXPECT_EQ(Bytes(tail.begin(), tail.begin() + 7), (Bytes{0x02, 0x3F, 0x02, 0, 0, 0x83, 0x09}));
    EXPECT_EQ(Bytes(tail.begin() + 17, tail.end()), Bytes(435, 0x01));

    // Asking past the end at offset 2000 pads with zeros; the sum stays the data's.
    const Bytes padded = join(exchange(frame(packet(7, 26, 2000, 2000)), 2017));
    EXPECT_EQ(Bytes(padded.begin(), padded.begin() + 3), (Bytes{0x02, 0x3F, 0x02}));
    Bytes data(435, 0x01);
    data.resize(2000, 0);
    EXPECT_EQ(Bytes(padded.begin() + 17, padded.end()), data);

    EXPECT_EQ(unit->reads.size(), 1u) << "later chunks come from the first read";
    EXPECT_EQ(interrupts, 3);
}

TEST_F(WireEndTest, ReadOfClass8CarriesItsParametersToTheUnit)
{
    unit->readData = {0xAA, 0xBB};
    // Length 2000 and offset 0 have header fields of their own, so the four parameter bytes reach
    // the unit as they are: 2D A6 becomes 0xA62D.
    const Bytes reply = join(exchange(frame(packet(8, 38, 2000, 0, {0x2D, 0xA6, 0xD2, 0x51})), 2017));
    ASSERT_EQ(unit->reads.size(), 1u);
    EXPECT_EQ(unit->reads[0].transferClass, 8);
    EXPECT_EQ(unit->reads[0].para1(), 0xA62D);
    EXPECT_EQ(unit->reads[0].para2(), 0x51D2);
    // The total tells the two bytes the unit gave from the zeros that fill the reply up to 2000.
    EXPECT_EQ(reply[5], 2);
    EXPECT_EQ(reply[17], 0xAA);
    EXPECT_EQ(reply[18], 0xBB);
    EXPECT_EQ(reply[19], 0x00);
}

TEST_F(WireEndTest, ALaterChunkOfAReadThatNeverStartedIsRefused)
{
    unit->readData = Bytes(3000, 1);
    // No read of code 33 has begun at offset 0, so there is no stored data to serve and the packet
    // is refused instead of passed on.
    EXPECT_EQ(exchange(frame(packet(7, 33, 1000, 2000)), 1), kResendNibbles);
    exchange(frame(packet(7, 33, 2000, 0)), 2017);
    // Another code at offset 2000 is not served from code 33's data.
    EXPECT_EQ(exchange(frame(packet(7, 32, 1000, 2000)), 1), kResendNibbles);
    EXPECT_EQ(unit->reads.size(), 1u);
}

TEST_F(WireEndTest, WriteChunksReachTheUnitAtTheirOffsetsAndAreEachAnsweredWith2)
{
    // Code 20 with 2435 data bytes of 1, as two packets.
    Bytes firstPacket = {0x04, 0x14, 0xD0, 0x07, 0, 0, 0, 0, 0, 0, 0xEF, 0x00, 0xD0, 0x07, 0, 0};
    firstPacket.resize(16 + 2000, 0x01);
    Bytes secondPacket = {0x04, 0x14, 0xB3, 0x01, 0xD0, 0x07, 0, 0, 0, 0, 0xA3, 0x01, 0xB3, 0x01, 0, 0};
    secondPacket.resize(16 + 435, 0x01);
    EXPECT_EQ(exchange(frame(firstPacket), 1), kAcceptNibbles);
    EXPECT_EQ(exchange(frame(secondPacket), 1), kAcceptNibbles);
    ASSERT_EQ(unit->chunks.size(), 2u);
    EXPECT_EQ(unit->chunks[0].offset, 0);
    EXPECT_EQ(unit->chunks[0].data, Bytes(2000, 0x01));
    EXPECT_EQ(unit->chunks[1].offset, 2000);
    EXPECT_EQ(unit->chunks[1].data, Bytes(435, 0x01));
    EXPECT_EQ(unit->chunks[1].command.code, 20);
    EXPECT_EQ(interrupts, 2);
}

TEST_F(WireEndTest, ApplicationFlagOfClass5ReachesTheUnit)
{
    EXPECT_EQ(exchange(frame(packet(5, 60, 3, 0, {3, 0, 0, 0}, {7, 8, 9}, 1)), 1), kAcceptNibbles);
    ASSERT_EQ(unit->chunks.size(), 1u);
    EXPECT_TRUE(unit->chunks[0].command.application);
    EXPECT_EQ(unit->chunks[0].data, (Bytes{7, 8, 9}));
}

TEST_F(WireEndTest, BadPacketsAreAnsweredWith3AndNeverReachTheUnit)
{
    const Bytes good = frame(packet(6, 7, 0, 0));
    Bytes badHeaderSum = packet(6, 7, 0, 0);
    badHeaderSum[10] ^= 1;
    Bytes badDataSum = packet(4, 20, 3, 0, {0, 0, 0, 0}, {1, 2, 3});
    // Byte 18 is the third data byte, changed from 3 to 9 after the packet was built; the header
    // itself stays valid.
    badDataSum[18] = 9;
    Bytes unmarked = good;
    unmarked[0] -= 16;
    Bytes bigNibble = good;
    // Index 5 is the high half of byte 2. Past the first nibble, 0x10 is no start mark but an
    // error.
    bigNibble[5] = 0x10;
    Bytes lengthMismatch = packet(4, 20, 4, 0, {0, 0, 0, 0}, {1, 2, 3});
    // The 4096 limit of the last case counts nibbles: 2116 bytes make 4232, while a packet with
    // 2000 data bytes makes 4032 and fits.
    struct Case {
        const char* name;
        Bytes frameBytes;
    } cases[] = {
        {"header sum", frame(badHeaderSum)},
        {"data sum", frame(badDataSum)},
        {"first nibble unmarked", unmarked},
        {"nibble above 15", bigNibble},
        {"odd frame", Bytes(good.begin(), good.end() - 1)},
        {"short packet", frame({6, 7, 0, 0})},
        {"one byte of no one-byte class", frame({6})},
        {"unknown class", frame(packet(10, 7, 0, 0))},
        {"class 6 with data", frame(packet(6, 7, 0, 0, {0, 0, 0, 0}, {1}))},
        {"write length not the data carried", frame(lengthMismatch)},
        {"empty write", frame(packet(4, 20, 0, 0))},
        {"read of 0 bytes", frame(packet(7, 27, 0, 0))},
        {"read above 2000 bytes", frame(packet(7, 27, 2001, 0))},
        {"frame above 4096 bytes", frame(packet(4, 20, 2100, 0, {0, 0, 0, 0}, Bytes(2100, 1)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal raises an interrupt too, so the count must grow by one per case.
        const int before = interrupts;
        EXPECT_EQ(exchange(c.frameBytes, 1), kResendNibbles);
        EXPECT_EQ(interrupts, before + 1);
    }
    EXPECT_EQ(unit->calls(), 0);
    EXPECT_EQ(exchange(good, 1), kAcceptNibbles) << "a good packet after bad ones is taken";
}

TEST_F(WireEndTest, TheHostReadingMoreThanTheReplyGetsZerosAfterIt)
{
    wire->hostWrite(frame(packet(6, 7, 0, 0)).data(), 32);
    Bytes nibbles(6, 0xEE);
    // The count is the size asked for, 6, and not the 2 nibbles the reply holds, so it does not
    // tell a caller how long the reply was.
    EXPECT_EQ(wire->hostRead(nibbles.data(), nibbles.size()), 6u);
    EXPECT_EQ(nibbles, (Bytes{0x12, 0, 0, 0, 0, 0}));
}

TEST_F(WireEndTest, NothingIsReadableBeforeTheFirstPacket)
{
    Bytes nibbles(2, 0xEE);
    EXPECT_EQ(wire->hostRead(nibbles.data(), nibbles.size()), 0u);
}

TEST_F(WireEndTest, NoReplyFaultTakesThePacketButRaisesNothing)
{
    // Without a count the fault spoils one reply. The unit still receives the command, so a host
    // that repeats it delivers it twice.
    wire->injectFault(WireFault::NoReply);
    EXPECT_EQ(exchange(frame(packet(6, 7, 0, 0)), 1), Bytes{});
    EXPECT_EQ(interrupts, 0);
    EXPECT_EQ(unit->commands.size(), 1u);
    EXPECT_EQ(wire->fault(), WireFault::None) << "one reply spoilt, then back to normal";
    EXPECT_EQ(exchange(frame(packet(6, 7, 0, 0)), 1), kAcceptNibbles);
}

TEST_F(WireEndTest, ACommandTheUnitRefusesIsTakenButAnsweredWithNothing)
{
    // First a reply to read, so that a stale one would show.
    EXPECT_EQ(exchange(frame(packet(6, 6, 0, 0)), 1), kAcceptNibbles);
    // A refused command must also clear the earlier reply, or hostRead would hand out the old
    // accept as if it answered this packet.
    unit->acknowledges = false;
    for (const Bytes& sent : {frame(packet(6, 7, 0, 0)), Bytes{0x11, 0x00}}) {
        interrupts = 0;
        EXPECT_EQ(exchange(sent, 1), Bytes{}) << "nothing to read: the host times out";
        EXPECT_EQ(interrupts, 0);
    }
    EXPECT_EQ(unit->commands.size(), 3u) << "the unit saw both";
    // The unit answers again: so does the wire.
    unit->acknowledges = true;
    EXPECT_EQ(exchange(frame(packet(6, 7, 0, 0)), 1), kAcceptNibbles);
    EXPECT_EQ(interrupts, 1);
}

TEST_F(WireEndTest, Marker3FaultRefusesThePacketWithoutTheUnitSeeingIt)
{
    unit->readData = Bytes(10, 5);
    // The 2 is the number of replies to spoil, so the third packet is answered normally.
    wire->injectFault(WireFault::Marker3, 2);
    EXPECT_EQ(exchange(frame(packet(6, 7, 0, 0)), 1), kResendNibbles);
    // Compared as a raw nibble, before join: 0x13 is marker 3 with the start mark added.
    EXPECT_EQ(exchange(frame(packet(7, 28, 10, 0)), 27).at(0), 0x13);
    EXPECT_EQ(unit->calls(), 0);
    EXPECT_EQ(interrupts, 2);
    EXPECT_EQ(join(exchange(frame(packet(7, 28, 10, 0)), 27)).at(0), 0x02);
}

TEST_F(WireEndTest, WrongReplySumFaultSpoilsTheSumOfADataReplyOnly)
{
    unit->readData = Bytes(10, 5);
    wire->injectFault(WireFault::WrongReplySum, WireEnd::kAlways);
    const Bytes reply = join(exchange(frame(packet(7, 28, 10, 0)), 27));
    // 10 x 5 + total 10 = 60; the spoilt sum says 61.
    EXPECT_EQ(reply[0], 0x02);
    EXPECT_EQ(reply[1], 61);
    EXPECT_EQ(reply[2], 0);
    // An accept reply is a single marker byte and has no sum for the fault to spoil.
    EXPECT_EQ(exchange(frame(packet(6, 7, 0, 0)), 1), kAcceptNibbles);
    EXPECT_EQ(wire->fault(), WireFault::WrongReplySum) << "kAlways stays until cleared";
    wire->injectFault(WireFault::None);
    EXPECT_EQ(join(exchange(frame(packet(7, 28, 10, 0)), 27))[1], 60);
}

TEST_F(WireEndTest, GarbageNibbleFaultPutsHighBitsIntoTheLastNibble)
{
    wire->injectFault(WireFault::GarbageNibble);
    const Bytes nibbles = exchange(frame(packet(6, 7, 0, 0)), 1);
    ASSERT_EQ(nibbles.size(), 2u);
    EXPECT_EQ(nibbles[0], 0x12);
    // Only the first nibble may exceed 15, as it bears the start mark; a high bit here shows the
    // reply to be damaged.
    EXPECT_GT(nibbles[1], 15);
    EXPECT_EQ(interrupts, 1);
}

TEST_F(WireEndTest, LateReplyFaultHoldsTheReplyUntilReleased)
{
    wire->injectFault(WireFault::LateReply);
    EXPECT_EQ(exchange(frame(packet(6, 7, 0, 0)), 1), Bytes{});
    EXPECT_EQ(interrupts, 0);
    EXPECT_TRUE(wire->holdsLateReply());
    // Releasing makes the reply readable and raises its interrupt; until then the host sees
    // neither.
    EXPECT_TRUE(wire->releaseLateReply());
    EXPECT_EQ(interrupts, 1);
    EXPECT_EQ(readReply(1), kAcceptNibbles);
    EXPECT_FALSE(wire->releaseLateReply()) << "released once";
    EXPECT_EQ(interrupts, 1);
}

TEST_F(WireEndTest, APacketWrittenWhileAReplyIsHeldReplacesIt)
{
    unit->readData = Bytes(4, 9);
    wire->injectFault(WireFault::LateReply);
    exchange(frame(packet(6, 7, 0, 0)), 1);
    // 21 is 17 + 4, and index 17 the first data byte. The fault was spent on the held reply, so
    // this one goes out at once.
    EXPECT_EQ(join(exchange(frame(packet(7, 28, 4, 0)), 21))[17], 9);
    EXPECT_FALSE(wire->holdsLateReply());
    EXPECT_FALSE(wire->releaseLateReply());
    // The one interrupt belongs to the read; the replaced reply never raised its own.
    EXPECT_EQ(interrupts, 1);
}

TEST_F(WireEndTest, ExtraInterruptFaultRaisesTwoInterruptsForOneReply)
{
    wire->injectFault(WireFault::ExtraInterrupt);
    EXPECT_EQ(exchange(frame(packet(6, 7, 0, 0)), 1), kAcceptNibbles);
    EXPECT_EQ(interrupts, 2);
    // Reading does not use a reply up, so a host that reads on both interrupts gets the same
    // accept twice.
    EXPECT_EQ(readReply(1), kAcceptNibbles) << "the second read finds the same reply";
}

} // namespace
