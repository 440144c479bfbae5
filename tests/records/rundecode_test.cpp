/*
 * Builds small run images byte by byte and checks the records decodeRun makes from them together
 * with the run parameters. Stages lie one after another in each channel's block, each starting
 * with a flags byte, and 0x08 in that place ends the list. The parameters supply the texts, the
 * unit number and each channel's state, while loads, times and readings come from the image. A
 * failure ends decoding at the channel concerned but keeps the records made so far.
 */
#include "records/rundecode.h"
#include "tests/records/runimagebuilder.h"

#include <gtest/gtest.h>

using namespace records;
using testsupport::ImageBuilder;

namespace {

// The state goes to every channel as TDZT, where 0 means not in use. HDMJ comes back as SYMJ in
// each sample, and unitNumber as Tai_NO in each project record.
RunParams paramsFor(int channels, int state)
{
    RunParams p;
    p.HDMJ = 1;
    p.P0 = 1;
    p.unitNumber = 5;
    p.saveTime = QStringLiteral("2019-05-06 14:03:09");
    for (int c = 1; c <= channels; ++c)
        p.channels.push_back({QStringLiteral("工程%1").arg(c), QStringLiteral("GC-%1").arg(c), QStringLiteral("A-%1").arg(c), state, 0});
    return p;
}

// Reads TZ as three decimal digits: hundreds 1 for a checked stage and 2 for an unchecked one,
// tens 1 for t90 and 2 for plain, units for the loading type.
std::vector<int> codes(const ChannelRecords& ch)
{
    std::vector<int> out;
    for (const StepRecord& s : ch.steps)
        out.push_back(s.TZ);
    return out;
}

} // namespace

TEST(RunDecode, StepFeatureCodesOfAConsolidationChannel)
{
    ImageBuilder b(1, 200);
    b.schedule({6, 9, 45});
    std::size_t p = kRunHeaderSize;
    // Flags 0x10 give the same code as 0x00, but a zero byte in first place would read as a
    // channel without stages. From the second stage on, 0x00 is an ordinary checked t90 stage.
    p = b.record(p, 0x10, 500, {1, 2, 3}, 0x0010, 2);
    p = b.record(p, 0x00, 1000, {1, 2, 3}, 0x0020, 3);
    p = b.record(p, 0x02, 2000, {4}, 0x0030, 4);
    p = b.record(p, 0x03, 4000, {5});
    b.image[p] = 0x08;
    const DecodedRun run = decodeRun(b.image, paramsFor(1, 1));
    ASSERT_TRUE(run.ok()) << run.failure.toStdString();
    ASSERT_EQ(run.channels.size(), 1u);
    // Bit 0x01 turns the check off and bit 0x02 makes the stage plain, so 0x02 gives 121 and 0x03
    // gives 221. Plain stages hold a single reading.
    EXPECT_EQ(codes(run.channels[0]), (std::vector<int>{111, 111, 121, 221}));
    EXPECT_EQ(run.channels[0].sample.StepCount, 4);
    EXPECT_EQ(run.channels[0].steps[2].readings.size(), 1u);
    EXPECT_EQ(run.channels[0].steps[3].readings.size(), 1u);
}

// For state 3 the Down bit 0x04 of the first stage picks type 4 when set and 3 when clear, and
// later stages inherit that choice. States 4 and 5 fix the type at 4 and 3 regardless. 0x0C
// contains the end bit 0x08, so no stage results.
TEST(RunDecode, LoessDoubleLineChannelKeepsTheFirstStagesType)
{
    struct Case { int state; std::uint8_t first; std::vector<int> units; };
    const Case cases[] = {
        {3, 0x04, {4, 4}}, {3, 0x06, {4, 4}}, {3, 0x02, {3, 3}}, {3, 0x0C, {}},
        {4, 0x06, {4, 4}}, {5, 0x02, {3, 3}}, {2, 0x06, {2, 2}},
    };
    for (const Case& c : cases) {
        ImageBuilder b(1, 100);
        std::size_t p = b.record(kRunHeaderSize, c.first, 500, {}, 0, 0);
        // The second stage is placed by hand because the first has no readings: 8 bytes for a t90
        // stage, 10 for a plain one, whose single two-byte reading slot is present anyway.
        if ((c.first & 2) == 0)
            p = kRunHeaderSize + 8;
        else
            p = kRunHeaderSize + 10;
        p = b.record(p, 0x06, 1000, {1});  // a later Down bit is not read
        b.image[p] = 0x08;
        const DecodedRun run = decodeRun(b.image, paramsFor(1, c.state));
        ASSERT_EQ(run.channels.size(), 1u);
        std::vector<int> units;
        for (int code : codes(run.channels[0]))
            units.push_back(code % 10);
        EXPECT_EQ(units, c.units) << "state " << c.state << " flags " << int(c.first);
    }
}

TEST(RunDecode, TimesLoadsAndResults)
{
    ImageBuilder b(1, 300);
    // The schedule holds intervals, not times: 6, 9 and 45 add up, so the third reading falls at
    // 60 seconds.
    b.schedule({6, 9, 45});
    // Fills the 24 load-apply times with consecutive numbers, so the value in JHSJ shows which
    // entry a stage took.
    for (std::size_t m = 0; m < 24; ++m)
        b.put24(267 + 3 * m, 1000 + static_cast<std::uint32_t>(m));
    // The stored 150 comes back as PWJG 300. The 3600 in the next 8-byte row becomes the reading
    // time of the plain second stage.
    b.put24(8 * 0 + 5, 150);
    b.put24(8 * 1 + 2, 3600);
    std::size_t p = kRunHeaderSize;
    p = b.record(p, 0x10, 500, {0x04D2, 0x84D2, 0x0001}, 0x07D0, 6);  // 50.0 kPa, t90, checked
    p = b.record(p, 0x03, 1000, {0x0064});                            // 100.0, plain, unchecked
    p = b.record(p, 0x01, 1000, {0x0002, 0x0003, 0x8005});            // 100.0 again, t90, unchecked
    p = b.record(p, 0x02, 2000, {0x0009}, 0x000A, 1);                 // 200.0, plain, checked
    b.image[p] = 0x08;
    const DecodedRun run = decodeRun(b.image, paramsFor(1, 1));
    ASSERT_TRUE(run.ok()) << run.failure.toStdString();
    const auto& steps = run.channels[0].steps;
    ASSERT_EQ(steps.size(), 4u);

    EXPECT_FLOAT_EQ(steps[0].HZ, 50.0f);
    EXPECT_EQ(steps[0].PWJG, 300);
    EXPECT_EQ(steps[0].JHSJ, 1000);
    EXPECT_EQ(steps[1].JHSJ, 1001);
    // A stage that repeats the load before it gets no apply time and uses up no entry, so the
    // fourth stage takes 1002 and not 1003.
    EXPECT_EQ(steps[2].JHSJ, static_cast<std::int32_t>(kNoLoadApplyTime));
    EXPECT_EQ(steps[3].JHSJ, 1002);

    ASSERT_EQ(steps[0].readings.size(), 3u);
    EXPECT_EQ(steps[0].readings[1].CJNO, 2);
    EXPECT_FLOAT_EQ(steps[0].readings[0].DataValue, 1.234f);
    // Readings are sign and magnitude in thousandths: 0x04D2 is 1234, or 1.234, and the top bit in
    // 0x84D2 makes it negative. Two's complement would give another number.
    EXPECT_FLOAT_EQ(steps[0].readings[1].DataValue, -1.234f);
    EXPECT_EQ(steps[0].readings[2].CJSJ, 60);
    EXPECT_FLOAT_EQ(steps[0].WDZ, 2.0f);
    EXPECT_EQ(steps[0].WDCS, 6);

    EXPECT_EQ(steps[1].readings[0].CJSJ, 3600);
    EXPECT_FLOAT_EQ(steps[1].WDZ, 0.1f);  // unchecked: the last reading
    EXPECT_EQ(steps[1].WDCS, 0);
    EXPECT_FLOAT_EQ(steps[2].WDZ, -0.005f);
    // A checked stage takes its own stored value, 0x000A or 0.01, not its reading of 0.009.
    EXPECT_FLOAT_EQ(steps[3].WDZ, 0.01f);
    EXPECT_EQ(steps[3].WDCS, 1);
}

TEST(RunDecode, ProjectAndSampleRecordsOfEveryChannel)
{
    ImageBuilder b(3, 40);
    b.record(kRunHeaderSize, 0x03, 500, {1});
    // channel 2: not in use, but its block holds bytes that would decode as a stage
    b.record(kRunHeaderSize + 40, 0x03, 500, {1});
    // channel 3: in use, first flags byte 0 -> no stages
    RunParams p = paramsFor(3, 1);
    // State 0 alone must keep the valid-looking stage bytes of channel 2 from being decoded. Its
    // project and sample records are made all the same.
    p.channels[1].TDZT = 0;
    p.channels[0].CZSP = 1;
    p.channels[2].CZSP = 1;
    p.channels[2].TYBH.clear();
    const DecodedRun run = decodeRun(b.image, p);
    ASSERT_TRUE(run.ok()) << run.failure.toStdString();
    ASSERT_EQ(run.channels.size(), 3u);
    // CZSP puts a $ before the sample number, even when that number is empty.
    EXPECT_EQ(run.channels[0].sample.TYBH, QStringLiteral("$A-1"));
    EXPECT_EQ(run.channels[2].sample.TYBH, QStringLiteral("$"));
    EXPECT_EQ(run.channels[1].sample.StepCount, 0);
    EXPECT_TRUE(run.channels[1].steps.empty());
    EXPECT_EQ(run.channels[1].project.GCMC, QStringLiteral("工程2"));
    EXPECT_TRUE(run.channels[2].steps.empty());
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(run.channels[c].sample.TDH, c + 1);
        EXPECT_EQ(run.channels[c].sample.SYMJ, 1);
        EXPECT_EQ(run.channels[c].project.Tai_NO, 5);
        EXPECT_EQ(run.channels[c].project.P0, 1);
        EXPECT_EQ(run.channels[c].project.BCSJ, QStringLiteral("2019-05-06 14:03:09"));
    }
}

TEST(RunDecode, FailuresStopWhereTheyHappenAndKeepWhatWasDecoded)
{
    // Channel 2's second stage is a t90 stage without readings and without check.
    ImageBuilder b(3, 40);
    b.image[b.record(kRunHeaderSize, 0x03, 500, {1})] = 0x08;
    std::size_t p = b.record(kRunHeaderSize + 40, 0x02, 500, {2});
    // An unchecked stage takes its final value from its last reading; with no readings there is
    // nothing to take, so decoding stops. Channel 2 is kept with its one good stage and a matching
    // StepCount, and channel 3 is not reached.
    b.image[p] = 0x01;
    const DecodedRun run = decodeRun(b.image, paramsFor(3, 1));
    EXPECT_FALSE(run.ok());
    EXPECT_EQ(run.failedChannel, 2);
    EXPECT_TRUE(run.failure.contains(QStringLiteral("第2通道")));
    ASSERT_EQ(run.channels.size(), 2u);
    EXPECT_EQ(run.channels[0].steps.size(), 1u);
    EXPECT_EQ(run.channels[1].steps.size(), 1u);
    EXPECT_EQ(run.channels[1].sample.StepCount, 1);

    // Fewer channels in the parameters than blocks in the image.
    ImageBuilder c(3, 40);
    const DecodedRun few = decodeRun(c.image, paramsFor(2, 1));
    EXPECT_EQ(few.failedChannel, 3);
    EXPECT_FALSE(few.ok());
}

TEST(RunDecode, HeaderFromTheUnitIsCheckedBeforeUse)
{
    ImageBuilder b(2, 40);
    // One byte short of the size its header announces is enough to refuse the image before any
    // channel is decoded.
    platform::Bytes cut = b.image;
    cut.resize(cut.size() - 1);
    EXPECT_FALSE(decodeRun(cut, paramsFor(2, 1)).ok());
    EXPECT_TRUE(decodeRun(cut, paramsFor(2, 1)).channels.empty());

    ImageBuilder none(0, 40);
    // An image with zero channels is refused, and so are 100 bytes, which can't hold the run
    // header.
    EXPECT_FALSE(decodeRun(none.image, paramsFor(1, 1)).ok());
    EXPECT_FALSE(decodeRun(platform::Bytes(100, 0), paramsFor(1, 1)).ok());
}
