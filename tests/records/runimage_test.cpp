/*
 * Pins how the bytes of a run image become readings, header fields, stage steps and load times.
 * Most walking tests write records into a zero-filled image with ImageBuilder, where record()
 * returns the position for the next one, then walk a channel and look at its steps and at why the
 * walk ended. Reaching the stage limit, the block's end or a record too long for its block keeps
 * the steps read so far, while a block outside the image is a failure. Each test builds its own
 * data and shares no state.
 */
#include "records/runimage.h"
#include "tests/records/runimagebuilder.h"

#include <gtest/gtest.h>

using namespace records;
using platform::Bytes;
using testsupport::ImageBuilder;


TEST(RunImage, ReadingCoding)
{
    // Sign and magnitude in thousandths: 0x04D2 is 1234 and bit 15 only flips the sign, so 0x8000
    // is a zero too.
    EXPECT_FLOAT_EQ(decodeReading(0x04D2), 1.234f);
    EXPECT_FLOAT_EQ(decodeReading(0x84D2), -1.234f);
    EXPECT_EQ(decodeReading(0x8000), 0.0f);
    EXPECT_FLOAT_EQ(decodeReading(0x7FFF), 32.767f);
}

TEST(RunImage, HeaderFieldsAndT90Schedule)
{
    ImageBuilder b(3, 500);
    b.put16(259, 123);
    // Each stage has 8 bytes, a 2-byte load and two 3-byte values, so stage 2, counted from 0,
    // starts at 16.
    b.put16(8 * 2, 1000);         // stage 2: 100.0 kPa
    b.put24(8 * 2 + 2, 3600);     // collection time
    b.put24(8 * 2 + 5, 150);      // check interval, units of 2 s
    // Load times lie 3 bytes apart from 267; entry 23 fills 336 to 338, still inside the 342-byte
    // header.
    b.put24(267 + 3 * 23, 0xABCDEF);
    // The 0 ends the schedule, so 99 is not read. Entries are gaps between readings, and the
    // reading times are their running sums: 6, 6 + 9 = 15, 15 + 45 = 60, 60 + 75 = 135.
    b.schedule({6, 9, 45, 75, 0, 99});
    const auto h = readRunHeader(b.image.data(), b.image.size());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->channelCount, 3);
    EXPECT_EQ(h->channelDataNeed, 123);
    EXPECT_EQ(h->channelDataLength, 500);
    EXPECT_EQ(h->plannedLoad[2], 1000);
    EXPECT_EQ(h->collectionTime[2], 3600u);
    EXPECT_EQ(h->checkInterval[2], 150u);
    EXPECT_EQ(h->loadApplyTimes[23], 0xABCDEFu);
    EXPECT_EQ(h->t90Schedule, (std::vector<std::uint32_t>{6, 9, 45, 75}));
    EXPECT_EQ(h->t90ReadingTimes(), (std::vector<std::int32_t>{6, 15, 60, 135}));
    // Channels count from 1: 342 + (3 - 1) * 500 = 1342.
    EXPECT_EQ(channelBlockStart(3, 500), 1342);
    EXPECT_FALSE(readRunHeader(b.image.data(), 341));
}

TEST(RunImage, CheckOfUnitHeader)
{
    struct Case { int channels; int stride; std::size_t size; bool ok; };
    // An image needs 342 + channels * stride bytes, here 342 + 3 * 500 = 1842. The rows with 0 or
    // 65 channels and with stride 5 have just the size this gives, so the count or the stride
    // alone turns them down.
    const Case cases[] = {
        {3, 500, 1842, true},
        {3, 500, 1841, false},  // last block cut short
        {0, 500, 342, false},   // no channel
        {65, 6, 342 + 65 * 6, false},
        {1, 5, 347, false},     // stride below one empty record
        {64, 968, 62294, true},
    };
    for (const Case& c : cases) {
        RunHeader h;
        h.channelCount = c.channels;
        h.channelDataLength = c.stride;
        EXPECT_EQ(checkRunImage(h, c.size).isEmpty(), c.ok) << c.channels << "x" << c.stride << " in " << c.size;
    }
}

TEST(RunImage, FirstFlagsByteDecidesAnEmptyChannel)
{
    struct Case { std::uint8_t flags; bool empty; };
    const Case cases[] = {{0x00, true}, {0x08, true}, {0x09, true}, {0x0F, true}, {0x10, false}, {0x12, false}};
    for (const Case& c : cases) {
        ImageBuilder b(1, 100);
        // Load, reading and count are the same in every case, so nothing but the flags can decide
        // the result.
        b.record(kRunHeaderSize, c.flags, 500, {0x0100}, 0x0100, 3);
        const ChannelWalk w = b.walk(1);
        EXPECT_EQ(w.end == WalkEnd::Empty, c.empty) << int(c.flags);
        EXPECT_EQ(w.steps.empty(), c.empty) << int(c.flags);
    }
}

TEST(RunImage, RecordLengthsFollowFlagsAndSchedule)
{
    ImageBuilder b(1, 200);
    b.schedule({6, 9, 45, 75});
    std::size_t p = kRunHeaderSize;
    p = b.record(p, 0x10, 500, {1, 2, 3, 4}, 7, 2);  // t90 with check: 16 bytes
    p = b.record(p, 0x00, 1000, {5, 6, 7, 8}, 9, 1); // a later 0 byte is a real stage
    p = b.record(p, 0x12, 1000, {10}, 11, 4);        // plain, high nibble ignored: 10 bytes
    // Records of 16, 16 and 10 bytes put the mark at 342 + 42 = 384.
    b.image[p] = 0x08;                               // end mark
    const ChannelWalk w = b.walk(1);
    EXPECT_EQ(w.end, WalkEnd::EndMark);
    ASSERT_EQ(w.steps.size(), 3u);
    EXPECT_EQ(w.steps[0].readings, (std::vector<std::uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ(w.steps[1].offset, kRunHeaderSize + 16);
    EXPECT_EQ(w.steps[2].offset, kRunHeaderSize + 32);
    EXPECT_EQ(w.steps[2].readings, (std::vector<std::uint16_t>{10}));
    EXPECT_EQ(w.steps[2].stableValue, 11);
    EXPECT_EQ(w.steps[2].stableCount, 4);
    // 0x12 has bit 1 set, so one reading replaces the four of the schedule; bit 0 is clear, so the
    // check stays.
    EXPECT_TRUE(w.steps[2].noT90());
    EXPECT_FALSE(w.steps[2].noCheck());
}

TEST(RunImage, EmptyScheduleGivesEightByteT90Records)
{
    ImageBuilder b(1, 100);
    std::size_t p = b.record(kRunHeaderSize, 0x10, 500, {}, 42, 1);
    b.record(p, 0x00, 600, {}, 43, 1);
    const ChannelWalk w = b.walk(1);
    // Only a lower bound: the zero bytes after the second record read as further stages, since a 0
    // flags byte means an empty channel only at the block's start.
    ASSERT_GE(w.steps.size(), 2u);
    EXPECT_EQ(w.steps[1].offset, kRunHeaderSize + 8);
    EXPECT_TRUE(w.steps[1].readings.empty());
    EXPECT_EQ(w.steps[1].stableValue, 43);
}

TEST(RunImage, WalkStopsAfterTwentyFourStages)
{
    // Thirty records of 10 bytes take 300 of the 968, so the stage limit ends the walk and not the
    // block.
    ImageBuilder b(1, 968);
    std::size_t p = kRunHeaderSize;
    for (int s = 0; s < 30; ++s)
        p = b.record(p, 0x03, static_cast<std::uint16_t>(100 * (s + 1)), {1});
    const ChannelWalk w = b.walk(1);
    EXPECT_EQ(w.end, WalkEnd::MaxStages);
    EXPECT_EQ(w.steps.size(), 24u);
}

TEST(RunImage, RecordNeverReachesBeyondItsBlock)
{
    // Two plain records (20 bytes), then a t90 record of 16 bytes that would cross into
    // channel 2's block: it is dropped and the stages before it are kept.
    ImageBuilder b(2, 30);
    b.schedule({6, 9, 45, 75});
    std::size_t p = b.record(kRunHeaderSize, 0x03, 100, {1});
    p = b.record(p, 0x03, 200, {2});
    b.image[p] = 0x00;
    // The record that does not fit would span 362 to 377, and channel 2 starts at 372.
    b.record(kRunHeaderSize + 30, 0x03, 300, {3});
    const ChannelWalk w = b.walk(1);
    EXPECT_EQ(w.end, WalkEnd::RecordTooLong);
    EXPECT_EQ(w.steps.size(), 2u);
    EXPECT_FALSE(w.failed());

    // With a block of 26 bytes the walk stops at 20 (the last 6 bytes hold no stage)
    // before it reads the byte there.
    ImageBuilder c(2, 26);
    std::size_t q = c.record(kRunHeaderSize, 0x03, 100, {1});
    q = c.record(q, 0x03, 200, {2});
    // Taken as flags, this byte would begin a 10-byte record, too long for the 6 bytes left, and
    // the end would not be BlockEnd.
    c.image[q] = 0x03;
    const ChannelWalk w2 = c.walk(1);
    EXPECT_EQ(w2.end, WalkEnd::BlockEnd);
    EXPECT_EQ(w2.steps.size(), 2u);
}

TEST(RunImage, CompleteLastChannelEndingAtImageEndIsNoFailure)
{
    // The last record ends exactly at the image's end: no flags byte is read past it.
    ImageBuilder b(1, 12);
    b.record(kRunHeaderSize, 0x03, 100, {7});
    ASSERT_EQ(b.image.size(), kRunHeaderSize + 12);
    const ChannelWalk w = b.walk(1);
    EXPECT_FALSE(w.failed());
    EXPECT_EQ(w.steps.size(), 1u);
}

TEST(RunImage, BlocksBeyondTheImageFailWithoutReadingThem)
{
    ImageBuilder b(1, 100);
    b.record(kRunHeaderSize, 0x03, 100, {7});
    const Bytes& img = b.image;
    // Channel 2 would start at 342 + 100 = 442, which is exactly the image's size.
    EXPECT_TRUE(walkChannel(img.data(), img.size(), channelBlockStart(2, 100), 100, 0).failed());
    // This start is about 4.3e13, far past 32 bits; cut to 32 bits it could fall back inside a
    // larger image.
    EXPECT_TRUE(walkChannel(img.data(), img.size(), channelBlockStart(40000, 1 << 30), 1 << 30, 0).failed());
    // A stride larger than what is left: the record fits its block but not the image.
    EXPECT_TRUE(walkChannel(img.data(), kRunHeaderSize + 5, kRunHeaderSize, 100, 0).failed());
}

TEST(RunImage, LoadApplyTimesBelongToDistinctLoads)
{
    RunHeader h;
    // Each value carries its own index, so the expected list shows which entry a step took.
    for (int m = 0; m < kMaxStages; ++m)
        h.loadApplyTimes[m] = 1000u + static_cast<std::uint32_t>(m);
    std::vector<RawStep> steps(5);
    const std::uint16_t loads[] = {500, 1000, 1000, 2000, 2000};
    for (int s = 0; s < 5; ++s)
        steps[s].load = loads[s];
    // A step that repeats the load before it gets kNoLoadApplyTime and uses up no entry: the first
    // 2000 is step 3 but takes entry 2, 1002.
    EXPECT_EQ(loadApplyTimes(h, steps),
              (std::vector<std::uint32_t>{1000, 1001, kNoLoadApplyTime, 1002, kNoLoadApplyTime}));
}
