// The replies of a simulated unit against their byte layouts.
#include "bench/consolidation.h"
#include "bench/unit.h"
#include "unitdriver.h"

#include <gtest/gtest.h>

using namespace benchtest;
using bench::Unit;
using bench::UnitIdentity;

namespace {

// The default serial has six different digits, so a reply that puts them in the wrong order cannot
// pass by chance.
UnitIdentity identity(const char* serial = "402713", int channels = 16, int pressureClass = 0)
{
    UnitIdentity id;
    id.serial = QString::fromLatin1(serial);
    id.channels = channels;
    id.pressureClass = pressureClass;
    return id;
}

// Start-up and status initialisation: the state in which most commands are enabled.
void toWaitPressureZero(Unit& unit)
{
    send(unit, 2);
    send(unit, 3);
    // A failed ASSERT leaves only this helper; the calling test would run on in whatever state the
    // unit has.
    ASSERT_EQ(unit.state(), bench::State_WaitPressureZero);
}

} // namespace

TEST(UnitReplies, EveryReadHasTheLengthTheHostAsks)
{
    Unit unit(identity());
    toWaitPressureZero(unit);
    struct Case {
        std::uint8_t code;
        std::size_t length;
    };
    // Pairs of command code and reply length in bytes. The lengths belong to the protocol, so a
    // new field in a reply must not change them.
    const Case cases[] = {{1, 26}, {23, 576}, {24, 262}, {26, 2435}, {27, 200}, {28, 10},
                          {29, 192}, {30, 267}, {31, 11}, {34, 8}, {35, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(send(unit, c.code).size(), c.length) << "code " << int(c.code);
    // For codes 38 and 39 the length comes from the first parameter. 42541 lies above 32767, so a
    // length held as a signed 16-bit number would fail here.
    EXPECT_EQ(send(unit, 38, 42541, 20946).size(), 42541u);
    EXPECT_EQ(send(unit, 39, 4290, 16656).size(), 4290u);
}

TEST(UnitReplies, IdentificationCarriesSerialDigitsPollFlagAndState)
{
    Unit unit(identity("402713"));
    platform::Bytes r = send(unit, 1);
    ASSERT_EQ(r.size(), 26u);
    EXPECT_EQ(r[0], 1);
    // Bytes 2 to 7 hold the digits as numbers, not as characters: '4' arrives as 4, not as 0x34.
    EXPECT_EQ(platform::Bytes(r.begin() + 2, r.begin() + 8), (platform::Bytes{4, 0, 2, 7, 1, 3}));
    EXPECT_EQ(r[16], 0) << "a unit waiting for start-up does not ask to be polled";
    EXPECT_EQ(r[25], bench::State_WaitStartup);

    send(unit, 2);
    r = send(unit, 1);
    EXPECT_EQ(r[16], 1);
    EXPECT_EQ(r[25], bench::State_WaitInitialization);
}

TEST(UnitReplies, ParameterBlockIsKeptFromTheFirst2435BytesOfCode20)
{
    Unit unit(identity());
    BlockPlan plan;
    plan.stages = {{500, 60, 0}};
    platform::Bytes block = makeBlock(plan);
    // The values wrap at 256 and neighbours differ, so a shifted or repeated piece of the block
    // would show in the comparison.
    for (std::size_t i = 0; i < 1600; ++i)
        block[i] = static_cast<std::uint8_t>(i * 7);
    platform::Bytes longer = block;
    longer.resize(2435 + 300, 0xEE);   // a reference file with bytes past the block

    send(unit, 20, 0, 0, longer);
    // The reply equals the 2435-byte block, so the 300 filler bytes were cut off and did not
    // displace anything.
    EXPECT_EQ(send(unit, 26), block);

    // A write that never completes leaves the block as it was.
    bench::UnitCommand c = commandOf(20);
    // 2000 bytes are fewer than the 2435 of a block, so the write stays open and code 26 must
    // still give the old one.
    unit.writeChunk(c, 0, platform::Bytes(2000, 0x11));
    EXPECT_EQ(send(unit, 26), block);
}

TEST(UnitReplies, DataLengthReplyHoldsTheDataAreaSize)
{
    Unit unit(identity());
    platform::Bytes r = send(unit, 31);
    ASSERT_EQ(r.size(), 11u);
    // The low byte comes first: 62000 is 0xF230, stored as 0x30, 0xF2.
    EXPECT_EQ(le16(r, 8), 62000u);

    Unit small(identity(), 20000);
    EXPECT_EQ(le16(send(small, 31), 8), 20000u);
}

TEST(UnitReplies, StatusCarriesLoadValvesStateAndSixtyFourSlots)
{
    Unit unit(identity("402713", 16));
    toWaitPressureZero(unit);
    send(unit, 47);          // network valve 3
    send(unit, 52);          // network valve 8
    send(unit, 56);          // high-pressure valve
    send(unit, 57);          // protection valve
    send(unit, 54);          // exhaust valve opened
    platform::Bytes r = send(unit, 27);
    ASSERT_EQ(r.size(), 200u);
    // One bit for each network valve, counted from bit 0: valve 3 gives 0x04 and valve 8 gives
    // 0x80, together 0x84.
    EXPECT_EQ(r[2], 0x84);
    // Bits 1 and 2 stand for the high-pressure and protection valves. Bit 0 is clear because the
    // exhaust valve is open.
    EXPECT_EQ(r[3], 0x06);
    EXPECT_EQ(r[4], bench::State_WaitPressureZero);
    for (int c = 1; c <= 64; ++c) {
        // Each channel has three bytes from byte 8 on: a 16-bit reading, then a status. Channel 16
        // starts at 53, and channel 64 at 197, which ends exactly at the reply's last byte, 199.
        const std::size_t at = 8 + 3 * static_cast<std::size_t>(c - 1);
        if (c > 16) {
            EXPECT_EQ(r[at + 2], bench::Channel_Blank) << c;
            continue;
        }
        EXPECT_EQ(r[at + 2], 0) << c;
        EXPECT_EQ(decodeMicrons(le16(r, at)), unit.liveMicrons(c)) << c;
        EXPECT_GT(unit.liveMicrons(c), 0) << "before zeroing the sensors read their rod position";
    }
    send(unit, 43);
    send(unit, 53);
    r = send(unit, 27);
    // Codes 43 and 53 leave the network valves at 0 and set the exhaust bit again. The mask keeps
    // the other valve bits out of this check.
    EXPECT_EQ(r[2], 0);
    EXPECT_EQ(r[3] & 0x01, 0x01);
}

TEST(UnitReplies, FrequencyDisplayGivesSteady24BitValues)
{
    Unit unit(identity("402713", 16));
    toWaitPressureZero(unit);
    send(unit, 13);
    ASSERT_EQ(unit.state(), bench::State_ShowFrequency);
    platform::Bytes first = send(unit, 27);
    std::vector<platform::Bytes> later;
    for (int i = 0; i < 3; ++i) {
        unit.advance(500);
        later.push_back(send(unit, 27));
    }
    for (int c = 1; c <= 16; ++c) {
        const std::size_t at = 8 + 3 * static_cast<std::size_t>(c - 1);
        // In this state a channel's three bytes form one 24-bit number, so there is no status byte
        // to read.
        const std::uint32_t f = le24(first, at);
        EXPECT_GT(f, 1000u);
        // 16711680 is 0xFF0000: a value whose top byte is 0xFF means there is no reading.
        EXPECT_LT(f, 16711680u);
        // The values are cast to int before subtracting, because an unsigned difference would wrap
        // to a huge number when the later value is smaller.
        for (const platform::Bytes& r : later)
            EXPECT_LE(std::abs(static_cast<int>(le24(r, at)) - static_cast<int>(f)), 10) << c;
    }
    EXPECT_GT(le24(first, 5), 0u) << "pressure frequency";
    // Offset 68 is the slot of channel 21, beyond this unit's 16.
    EXPECT_GE(le24(first, 8 + 3 * 20), 16711680u) << "a channel the unit lacks shows empty";
    // The same code that opened the display closes it.
    send(unit, 13);
    EXPECT_EQ(unit.state(), bench::State_WaitPressureZero);
}

TEST(UnitReplies, SensorStatusReportsTheFixedCursorSensor)
{
    Unit unit(identity("402713", 16));
    toWaitPressureZero(unit);
    send(unit, 8);
    ASSERT_EQ(unit.state(), bench::State_CursorFixed);
    send(unit, 9, 12);
    platform::Bytes r = send(unit, 34);
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[0], bench::State_CursorFixed);
    EXPECT_EQ(r[7], 12);
    // The reply carries the size of the reading without its sign, hence the absolute value.
    EXPECT_EQ(static_cast<std::int32_t>(le16(r, 1)), std::abs(unit.liveMicrons(12)));
    EXPECT_GT(le24(r, 4), 0u);

    // Number 65 follows the 64 channels and selects the pressure sensor, so bytes 1 and 2 now hold
    // the pressure.
    send(unit, 9, 65);
    r = send(unit, 34);
    EXPECT_EQ(r[7], 65);
    EXPECT_EQ(le16(r, 1), unit.livePressure());

    unit.setSensorFault(65, bench::Sensor_OutOfRange);
    r = send(unit, 34);
    // With a fault, byte 4 holds the sensor status, where a working sensor has the first byte of
    // its frequency.
    EXPECT_EQ(r[4], bench::Sensor_OutOfRange);
    EXPECT_EQ(send(unit, 27)[7], bench::Sensor_OutOfRange) << "pressure status byte of the status";

    send(unit, 10);
    EXPECT_EQ(unit.state(), bench::State_WaitPressureZero);
}

TEST(UnitReplies, LoessCriterionFollowsBlockAndCommands)
{
    Unit unit(identity());
    BlockPlan plan;
    plan.stages = {{500, 60, 0}};
    plan.judgement = 1;
    plan.loessThreshold = 500;
    send(unit, 20, 0, 0, makeBlock(plan));
    // 500 is 0x01F4, sent low byte first after the judgement byte.
    EXPECT_EQ(send(unit, 35), (platform::Bytes{1, 0xF4, 0x01}));
    send(unit, 15);
    send(unit, 21, 1000);
    // Code 15 switches the judgement to 0 and code 21 replaces the threshold: 1000 is 0x03E8.
    EXPECT_EQ(send(unit, 35), (platform::Bytes{0, 0xE8, 0x03}));
    send(unit, 14);
    EXPECT_EQ(send(unit, 35)[0], 1);
}

TEST(UnitReplies, LoadStatusGivesWaitSecondsWhileProcessing)
{
    Unit unit(identity("402713", 4));
    BlockPlan plan;
    plan.stages = {{500, 60, 0}};
    startTest(unit, makeBlock(plan));
    ASSERT_EQ(unit.state(), bench::State_Processing);
    platform::Bytes r = send(unit, 28);
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r[4], bench::State_Processing);
    EXPECT_EQ(le16(r, 8), 3u);
    unit.advance(1000);
    EXPECT_EQ(le16(send(unit, 28), 8), 2u);
    unit.advance(2000);
    r = send(unit, 28);
    EXPECT_EQ(r[4], bench::State_Loading);
    // Loads are in tenths of a kPa, so 500 is 50 kPa.
    EXPECT_EQ(le16(r, 0), 500u) << "set load of the first stage";
}

TEST(UnitReplies, ReadDataAndSendDataRoundTripTheDataArea)
{
    Unit unit(identity("402713", 4));
    BlockPlan plan;
    plan.stages = {{500, 60, 0}};
    startTest(unit, makeBlock(plan));
    // Three minutes cover the 3 s of processing, the loading and the reading at 60 s, so the area
    // holds a record to compare.
    unit.advance(3 * 60 * 1000);
    const platform::Bytes area = send(unit, 38, 800, 0);
    ASSERT_EQ(area.size(), 800u);
    EXPECT_EQ(area[0] & 0xF0, 0x10) << "the first record of channel 1";

    platform::Bytes changed = area;
    // Flipping a bit makes the data differ from what the unit holds, so a write that was ignored
    // would fail the last check.
    changed[5] ^= 0x01;
    send(unit, 22, 800, 0, changed);
    EXPECT_EQ(send(unit, 38, 800, 0), changed);
}

TEST(UnitReplies, ApplicationDownloadIsTakenAndStarted)
{
    Unit unit(identity());
    toWaitPressureZero(unit);
    send(unit, 60, 3000, 7, platform::Bytes(3000, 0x5A));
    send(unit, 62);
    EXPECT_EQ(unit.state(), bench::State_WaitPressureZero) << "the application runs beside the unit's state";
    // The unnamed codes are answered and leave the unit working.
    send(unit, 36);
    send(unit, 61);
    EXPECT_EQ(send(unit, 27).size(), 200u);
}
