/*
 * Checks what DecodeRunImage makes of a run image, cleaned channel headers, a stride and a save
 * time. The tests write stage records into an ImageBuilder from kRunHeaderSize on, close a block
 * with a 0x08 byte, decode it and compare the records field by field. An empty result means that
 * nothing could be laid out, while a result with a failure text still carries the channels before
 * the one that failed. The last two tests cover the steps a caller takes first: cleaning the
 * header texts and asking the image for its stride.
 */
#include "rawtool/rondixdecode.h"
#include "tests/rawtool/rawfilebuilder.h"

#include <gtest/gtest.h>

#include <limits>

using namespace records;
using rawtool::DecodeRunImage;
using testsupport::ImageBuilder;

namespace {

// Handed in rather than read from a clock, so that BCSJ can be compared exactly.
const QString kSaveTime = QStringLiteral("2026-12-16 10:20:30");

// Keeps the order of the raw headers, because the decoder pairs them with the channels by
// position.
std::vector<ChannelHeader> cleaned(const std::vector<ChannelHeaderBytes>& raw)
{
    std::vector<ChannelHeader> out;
    for (const auto& h : raw)
        out.push_back(rawtool::cleanChannelHeader(h));
    return out;
}

// Gives the channels one shared project and the sample names T1, T2 and so on. Asking for fewer
// headers than the image has channels makes the decode stop at the first channel without one.
std::vector<ChannelHeader> headersFor(int channels, std::uint8_t tdzt = 1)
{
    std::vector<ChannelHeaderBytes> raw;
    for (int c = 1; c <= channels; ++c)
        raw.push_back(testsupport::nulPaddedHeader(QStringLiteral("工程"), QStringLiteral("GC"), QStringLiteral("T%1").arg(c), 0, 1, tdzt));
    return cleaned(raw);
}

} // namespace

TEST(RondixDecode, SmallRunGivesEveryField)
{
    const ImageBuilder b = testsupport::smallRun();
    const auto run = DecodeRunImage(b.image, cleaned(testsupport::smallRunHeaders()), 60, kSaveTime);
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->complete()) << run->failure.toStdString();
    EXPECT_EQ(run->channelCount, 2);
    ASSERT_EQ(run->channels.size(), 2u);

    const ChannelRecords& c1 = run->channels[0];
    // Texts keep their fixed width in characters, not bytes: four characters and 26 blanks make
    // 30. They are trimmed only when the run is stored.
    EXPECT_EQ(c1.project.GCMC, QStringLiteral("试验工程").leftJustified(30));
    EXPECT_EQ(c1.project.GCBH, QStringLiteral("GC-01").leftJustified(20));
    EXPECT_EQ(c1.project.BCSJ, kSaveTime);
    EXPECT_EQ(c1.project.Tai_NO, 2);
    EXPECT_EQ(c1.project.P0, 1);
    EXPECT_EQ(c1.sample.TDZT, 1);  // whatever the header's state byte says
    EXPECT_EQ(c1.sample.TYBH, QStringLiteral("A-1").leftJustified(20));
    EXPECT_EQ(c1.sample.TDH, 1);
    EXPECT_EQ(c1.sample.StepCount, 2);
    ASSERT_EQ(c1.steps.size(), 2u);

    const StepRecord& t90 = c1.steps[0];
    // In the stages tested here the hundreds digit follows the stage number and the tens digit is
    // 1 for a t90 stage and 2 for a plain one, so this stage gives 111 and the plain second one
    // 221.
    EXPECT_EQ(t90.TZ, 111);
    EXPECT_EQ(t90.StepNO, 1);
    EXPECT_FLOAT_EQ(t90.HZ, 100.0f);
    EXPECT_EQ(t90.JHSJ, 100);
    EXPECT_EQ(t90.PWJG, 120);  // seconds
    EXPECT_EQ(t90.WDCS, 3);
    // A checked stage has a stable value of its own, here 0.035, which differs from its last
    // reading of 0.030.
    EXPECT_FLOAT_EQ(t90.WDZ, 0.035f);
    ASSERT_EQ(t90.readings.size(), 3u);
    // Times count from the start of the stage: intervals of 6, 9 and 45 s add up to 6, 15 and 60.
    const int times[] = {6, 15, 60};
    const float values[] = {0.010f, 0.020f, 0.030f};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(t90.readings[r].CJNO, r + 1);
        EXPECT_EQ(t90.readings[r].CJSJ, times[r]);
        EXPECT_FLOAT_EQ(t90.readings[r].DataValue, values[r]);
    }

    const StepRecord& plain = c1.steps[1];
    EXPECT_EQ(plain.TZ, 221);
    EXPECT_EQ(plain.JHSJ, 200);
    EXPECT_EQ(plain.PWJG, 90);
    EXPECT_EQ(plain.WDCS, 0);
    EXPECT_FLOAT_EQ(plain.WDZ, -0.005f);  // the last reading of an unchecked stage
    ASSERT_EQ(plain.readings.size(), 1u);
    EXPECT_EQ(plain.readings[0].CJSJ, 1800);

    const ChannelRecords& c2 = run->channels[1];
    EXPECT_EQ(c2.sample.TDH, 2);
    // A channel without stages is still a decoded channel, so it keeps its place in the list and
    // its sample record.
    EXPECT_EQ(c2.sample.StepCount, 0);
    EXPECT_TRUE(c2.steps.empty());
    EXPECT_EQ(c2.project.GCMC, c1.project.GCMC);
}

TEST(RondixDecode, StrideComesFromTheCallerNotTheHeader)
{
    // The header says 100; the blocks lie at 80. Decoded at 80 channel 2 has its stage;
    // at 100 channel 2 reads the empty bytes after its real block.
    ImageBuilder b(2, 100);
    // Room for two blocks of 100 bytes, so that both strides stay inside the image and the wrong
    // one meets zeros rather than its end.
    b.image.resize(kRunHeaderSize + 200, 0);
    b.record(kRunHeaderSize, 0x03, 500, {1});
    // A record takes 8 bytes and 2 for each reading, so one reading puts the end byte at 10, and
    // at 80 + 10 = 90 in the second block.
    b.image[kRunHeaderSize + 10] = 0x08;
    b.record(kRunHeaderSize + 80, 0x03, 700, {2});
    b.image[kRunHeaderSize + 90] = 0x08;
    const auto right = DecodeRunImage(b.image, headersFor(2), 80, kSaveTime);
    ASSERT_TRUE(right && right->complete());
    ASSERT_EQ(right->channels[1].steps.size(), 1u);
    // The image holds loads in tenths: 700 is read as 70.0.
    EXPECT_FLOAT_EQ(right->channels[1].steps[0].HZ, 70.0f);

    // A wrong stride goes unreported. The run still counts as complete and channel 2 merely loses
    // its stage, so the caller has to supply the right value.
    const auto wrong = DecodeRunImage(b.image, headersFor(2), 100, kSaveTime);
    ASSERT_TRUE(wrong && wrong->complete());
    EXPECT_EQ(wrong->channels[1].sample.StepCount, 0);
}

TEST(RondixDecode, EveryStageIsAConsolidationStage)
{
    // Loess channel states and a Down bit change nothing: units digit 1 always.
    for (std::uint8_t tdzt : {0, 2, 3, 4, 5}) {
        ImageBuilder b(1, 60);
        // record returns the offset just behind what it wrote, so calls can be chained and the
        // last offset takes the end byte. The two stage bytes differ only in their lowest bit.
        std::size_t p = b.record(kRunHeaderSize, 0x06, 500, {1});
        p = b.record(p, 0x07, 600, {2});
        b.image[p] = 0x08;
        const auto run = DecodeRunImage(b.image, headersFor(1, tdzt), 60, kSaveTime);
        ASSERT_TRUE(run && run->complete());
        ASSERT_EQ(run->channels[0].steps.size(), 2u);
        EXPECT_EQ(run->channels[0].steps[0].TZ, 121) << int(tdzt);
        EXPECT_EQ(run->channels[0].steps[1].TZ, 221) << int(tdzt);
    }
}

TEST(RondixDecode, RepeatedLoadsTakeNoLoadApplyTime)
{
    ImageBuilder b(1, 60);
    // The load times are 3-byte entries one after the other, the first at 267 and the second at
    // 270.
    b.put24(267, 11);
    b.put24(270, 22);
    std::size_t p = b.record(kRunHeaderSize, 0x03, 1000, {1});
    p = b.record(p, 0x03, 1000, {2});
    p = b.record(p, 0x03, 2000, {3});
    b.image[p] = 0x08;
    const auto run = DecodeRunImage(b.image, headersFor(1), 60, kSaveTime);
    ASSERT_TRUE(run && run->complete());
    ASSERT_EQ(run->channels[0].steps.size(), 3u);
    EXPECT_EQ(run->channels[0].steps[0].JHSJ, 11);
    // A stage that repeats the load before it gets 0xFFFFFF, the largest 24-bit value, and uses up
    // no entry. The third stage therefore takes the second entry, 22.
    EXPECT_EQ(run->channels[0].steps[1].JHSJ, 16777215);
    EXPECT_EQ(run->channels[0].steps[2].JHSJ, 22);
}

TEST(RondixDecode, ARecordBeyondItsBlockEndsTheChannelAsDecoded)
{
    // Stride 24: the first t90 stage (8 + 2 x 3 = 14 bytes) fits, the second would not.
    ImageBuilder b(2, 24);
    b.schedule({6, 9, 45});
    std::size_t p = b.record(kRunHeaderSize, 0x00 | 0x10, 500, {1, 2, 3}, 4, 1);
    // Starts a second t90 stage at offset 14. It would end at 28, past the block's 24 bytes and
    // inside channel 2.
    b.image[p] = 0x10;
    p = b.record(kRunHeaderSize + 24, 0x03, 900, {5});
    b.image[p] = 0x08;
    const auto run = DecodeRunImage(b.image, headersFor(2), 24, kSaveTime);
    ASSERT_TRUE(run);
    // Running out of block is a normal end for a channel, unlike running out of image, which the
    // next test counts as a failure.
    EXPECT_TRUE(run->complete()) << run->failure.toStdString();
    ASSERT_EQ(run->channels.size(), 2u);
    EXPECT_EQ(run->channels[0].steps.size(), 1u);
    EXPECT_EQ(run->channels[1].steps.size(), 1u);
}

TEST(RondixDecode, FailuresKeepTheChannelsBefore)
{
    struct Case {
        const char* name;
        std::int64_t stride;
        std::size_t cutTo;    // image size after cutting; 0 = uncut
        int headers;
        bool t90WithoutReadings;
        std::size_t decoded;
    };
    // A cut at 120 leaves two whole blocks of 60, and one at 65 leaves only 5 bytes of the second.
    // With the huge stride channel 1 still decodes, since its record lies inside the image, and
    // channel 2 would start far behind the end.
    const Case cases[] = {
        {"third block beyond the image", 60, kRunHeaderSize + 120, 3, false, 2},
        {"second block cut short", 60, kRunHeaderSize + 65, 3, false, 1},
        {"fewer headers than channels", 60, 0, 1, false, 1},
        {"stride far beyond the image", std::numeric_limits<std::int32_t>::max(), 0, 3, false, 1},
        {"t90 stage with no schedule and no check", 60, 0, 3, true, 0},
    };
    for (const Case& c : cases) {
        ImageBuilder b(3, 60);
        for (int ch = 0; ch < 3; ++ch) {
            const std::size_t at = kRunHeaderSize + 60 * ch;
            const std::size_t p = c.t90WithoutReadings ? b.record(at, 0x01, 100, {}) : b.record(at, 0x03, 100, {7});
            b.image[p] = 0x08;
        }
        if (c.cutTo)
            b.image.resize(c.cutTo);
        const auto run = DecodeRunImage(b.image, headersFor(c.headers), c.stride, kSaveTime);
        ASSERT_TRUE(run) << c.name;
        EXPECT_FALSE(run->complete()) << c.name;
        // The count comes from the image, not from the channels decoded, so a caller can tell how
        // many are lacking.
        EXPECT_EQ(run->channelCount, 3) << c.name;
        EXPECT_EQ(run->channels.size(), c.decoded) << c.name;
        EXPECT_TRUE(run->failure.startsWith(QStringLiteral("第%1通道").arg(c.decoded + 1))) << c.name << " "
                                                                                               << run->failure.toStdString();
    }
}

TEST(RondixDecode, NothingIsLaidOutWithoutChannelsOrAStride)
{
    ImageBuilder b(1, 60);
    b.image[kRunHeaderSize] = 0x08;
    ImageBuilder none(0, 60);
    // The channel count is read at offset 257, and 257 bytes end at offset 256.
    platform::Bytes tiny(257, 0);
    EXPECT_FALSE(DecodeRunImage(b.image, headersFor(1), 0, kSaveTime));
    EXPECT_FALSE(DecodeRunImage(b.image, headersFor(1), -5, kSaveTime));
    // One more than the largest 32-bit signed value, which the test above shows is still taken as
    // a stride.
    EXPECT_FALSE(DecodeRunImage(b.image, headersFor(1), 2147483648LL, kSaveTime));
    EXPECT_FALSE(DecodeRunImage(none.image, headersFor(1), 60, kSaveTime));
    EXPECT_FALSE(DecodeRunImage(tiny, headersFor(1), 60, kSaveTime));

    // Long enough for the channel count, too short for the header: laid out, nothing decoded.
    platform::Bytes shortHeader(300, 0);
    shortHeader[257] = 2;
    const auto run = DecodeRunImage(shortHeader, headersFor(2), 60, kSaveTime);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->channelCount, 2);
    EXPECT_TRUE(run->channels.empty());
    EXPECT_FALSE(run->complete());
}

TEST(RondixDecode, HeaderTextsAreCleanedLeniently)
{
    ChannelHeaderBytes h = testsupport::nulPaddedHeader(QStringLiteral(" 工程 A "), QString(), QStringLiteral("x"), 0, 0, 0);
    // An interior NUL is dropped; a lead byte cut by the field's end never fails.
    h[30] = 'G';
    h[31] = 0;
    h[32] = 'C';
    // Byte 69 is the last of the 20 that TYBH has from 50 on, so this lead byte has no second byte
    // to go with it.
    h[50 + 19] = 0xB9;
    const ChannelHeader c = rawtool::cleanChannelHeader(h);
    // Outer blanks go, the inner one stays, and the text is then filled up to its width again.
    EXPECT_EQ(c.GCMC, QStringLiteral("工程 A").leftJustified(30));
    EXPECT_EQ(c.GCBH, QStringLiteral("GC").leftJustified(20));
    EXPECT_EQ(c.TYBH.size(), 20);
    EXPECT_TRUE(c.TYBH.startsWith(QLatin1Char('x')));
    EXPECT_EQ(rawtool::cleanChannelHeader(emptyChannelHeader()).TYBH, QString(20, QLatin1Char(' ')));
}

TEST(RondixDecode, OfferedStrideIsTheChannelDataLength)
{
    ImageBuilder b(1, 968);
    b.put16(259, 500);
    EXPECT_EQ(rawtool::offeredStride(b.image), 968);
    // The length at 261 is preferred; once it is zero, the 500 at 259 is offered instead.
    b.put16(261, 0);
    EXPECT_EQ(rawtool::offeredStride(b.image), 500);
    // The 16-bit field at 261 needs 263 bytes. One byte less gives 0, a stride DecodeRunImage
    // refuses, and not a value made from the 0xFF fill.
    EXPECT_EQ(rawtool::offeredStride(platform::Bytes(262, 0xFF)), 0);
}
