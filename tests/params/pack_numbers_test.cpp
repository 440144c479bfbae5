// Rounding, the zero-point pressure, stage-control rows, the t90 schedule and the data area.
#include "params/pack.h"
#include "tests/params/pack_fixture.h"

#include <gtest/gtest.h>

#include <optional>

using packfixture::field;
using packfixture::minimalSnapshot;
using packfixture::text;
using params::PackSnapshot;

// Calibration products are (BZ + 50) x DY x ring factor, and a tie goes to the even neighbour:
// 1234.5 packs as 1234, while 1231.5 packs as 1232. Rounding half up would pass the second case
// and fail the first. 1234 is 0x04D2, so checking its two bytes singly also fixes the
// low-byte-first order.
TEST(PackNumbers, ProductsRoundHalfToEvenFromTheStoredFloat)
{
    PackSnapshot s = minimalSnapshot();
    s.record.HDMJ = 1;        // 50 cm2: calibration factor 6
    s.record.BZ[0] = 155.75f; // (155.75 + 50) x 1 x 6 = 1234.5
    s.record.DY[0] = 1;
    s.record.BZ[1] = 155.25f; // 1231.5
    s.record.DY[1] = 1;
    // The product has to be formed in more than float precision. In float, 0.0125f x 1000 lands
    // exactly on 12.5, and the tie would then go to the even 12 instead of 13.
    s.record.GJWDBZ = 0.0125f;  // stored as 0.0125000001862...: x 1000 rounds up to 13
    s.record.HTWDBZ = 0.0145f;  // stored as 0.0144999995827...: x 1000 rounds down to 14
    s.record.GYLDFJYL = 2.25f;  // x 6 = 13.5
    const params::PackResult r = params::Pack_Parameter(s);
    ASSERT_EQ(text(r.text), "");
    EXPECT_EQ(r.block[1625], 0xD2);
    EXPECT_EQ(r.block[1626], 0x04);
    EXPECT_EQ(field(r.block, 1627, 2), 1232);
    EXPECT_EQ(field(r.block, 2142, 2), 13);
    EXPECT_EQ(field(r.block, 2144, 2), 14);
    EXPECT_EQ(field(r.block, 2148, 2), 14);
    EXPECT_EQ(r.block[2137], 50);
}

// With the 50 cm2 ring the factor is 6 and the packed value may not exceed 32767, so 5461 kPa
// passes as 32766 and a quarter more fails after rounding. With ring 0 the factor is 10 and the
// same pressure fits, because that field goes up to 65535. The deformation flag adds 5 kPa before
// the factor is applied: (5 + 5) x 10 = 100.
TEST(PackNumbers, ZeroPointPressureOfA50cm2RingIsSigned16Bit)
{
    struct Case {
        int ring;       // HDMJ
        float pressure; // LDYL of the low class
        bool deformation;  // Check_YQBXL
        std::optional<int> packed;  // nothing: the general group fails
    };
    // The limit is tested on the rounded product, not on the pressure. A negative pressure is
    // refused too: -0.25 x 6 = -1.5 never reaches the block, although the field is called signed.
    const Case cases[] = {
        {1, 5461, false, 32766},
        {1, 5461.25f, false, std::nullopt},  // 32767.5 rounds to 32768
        {1, 5456, true, 32766},             // (5456 + 5) x 6
        {1, 5456.25f, true, std::nullopt},
        {1, -0.25f, false, std::nullopt},
        {0, 5461.25f, false, 54612},         // x 10 = 54612.5: an unsigned 16-bit field
        {0, 5, true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ring " << c.ring << " pressure " << c.pressure << " +5 " << c.deformation);
        PackSnapshot s = minimalSnapshot();
        s.record.HDMJ = static_cast<std::uint8_t>(c.ring);
        s.record.LDYL[0] = c.pressure;
        s.Check_YQBXL = c.deformation;
        const params::PackResult r = params::Pack_Parameter(s);
        if (c.packed) {
            EXPECT_EQ(text(r.text), "");
            EXPECT_EQ(field(r.block, 2146, 2), *c.packed);
        } else {
            EXPECT_EQ(text(r.text), "通用参数错误");
        }
    }
}

// The count is the number of the highest channel in use within the unit, not how many are in use:
// channels 1 and 6 give 6. Channel 41 lies outside the unit and affects neither the count nor the
// channel entries.
TEST(PackNumbers, ChannelsInUseCountsOnlyTheUnitsChannels)
{
    PackSnapshot s = minimalSnapshot();
    s.record.TDZT[5] = 1;
    s.record.WLFP[5] = 0;
    s.record.TDZT[40] = 1;  // beyond the unit's 8 channels
    s.record.WLFP[40] = 7;
    s.record.WYCGQLC[40] = 1;
    const params::PackResult r = params::Pack_Parameter(s);
    ASSERT_EQ(text(r.text), "");
    EXPECT_EQ(r.Channels_In_Use, std::optional<std::uint8_t>(6));
    EXPECT_EQ(r.block[2429], 6);
    EXPECT_EQ(field(r.block, 1713 + 4 * 5, 3), 0x000101) << "channel 6: consolidation, valve 1, 10 mm";
    EXPECT_EQ(field(r.block, 1713 + 4 * 40, 4), 0) << "no entry beyond the unit's channels";
    // Bit n of the mask stands for a WLFP value of n: 7 from channel 41, 2 from channel 1 and 0
    // from channel 6. The mask is gathered over channels that get no entry of their own.
    EXPECT_EQ(r.block[2133], 0x80 | 0x04 | 0x01) << "but its valve is in the mask";

    // A packing that fails after the channel features gives no count to take over.
    s.Data_Length = 0;
    const params::PackResult failed = params::Pack_Parameter(s);
    EXPECT_EQ(text(failed.text), "联机错误，不能传送！");
    EXPECT_FALSE(failed.Channels_In_Use.has_value());
}

// Row n of the control tables belongs to 12.5 x 2^n kPa, so 100 kPa reads row 3 and 3200 kPa row
// 8. A load above the one before takes a JH column, a lower one an XH column. Each stage has six
// bytes, and the value from WTKZ is the last two of them.
TEST(PackNumbers, StageControlRowAndColumnsFollowLoadStateAndDirection)
{
    PackSnapshot s = minimalSnapshot();
    s.record.GJYXH = 2;
    s.record.GYQHYL = 400;
    // The stages not named in the braces become zero, which ends the stage list after the fifth
    // entry.
    s.record.HZ = {100, 800, 200, 3200, 12.5f};
    s.record.CJSJ = {60, 60, 60, 60, 60};
    s.record.DYJH_WTKZ[3] = 11;
    s.record.GYJH_WTKZ[6] = 22;
    s.record.GYXH_WTKZ[4] = 33;  // falling to 200 stays high: the switch was passed
    s.record.GYJH_WTKZ[8] = 44;
    s.record.GYXH_WTKZ[0] = 55;
    s.record.DYJH_WTKZ[0] = 99;  // must not be used: the unit stays high to the end
    const params::PackResult r = params::Pack_Parameter(s);
    ASSERT_EQ(text(r.text), "");
    EXPECT_EQ(field(r.block, 1969 + 4, 2), 11);
    EXPECT_EQ(field(r.block, 1975 + 4, 2), 22);
    EXPECT_EQ(field(r.block, 1981 + 4, 2), 33);
    EXPECT_EQ(field(r.block, 1987 + 4, 2), 44);
    EXPECT_EQ(field(r.block, 1993 + 4, 2), 55);
    EXPECT_EQ(field(r.block, 1999, 6), 0) << "after the stage list";
}

// The 100 kPa after the zero load is ignored in all three places that walk the stages: stage
// control, load and time, and the data-area need of 3 x 10 + 6 = 36.
TEST(PackNumbers, StageListEndsAtTheFirstZeroLoad)
{
    PackSnapshot s = minimalSnapshot();
    s.record.HZ = {12.5f, 25, 50, 0, 100};
    s.record.CJSJ = {60, 60, 60, 60, 60};
    s.record.DYJH_WTKZ.fill(1);
    const params::PackResult r = params::Pack_Parameter(s);
    ASSERT_EQ(text(r.text), "");
    EXPECT_EQ(field(r.block, 1969 + 2 * 6 + 4, 2), 1);
    EXPECT_EQ(field(r.block, 1969 + 3 * 6, 6), 0);
    EXPECT_EQ(field(r.block, 2172 + 2 * 8, 2), 500);
    EXPECT_EQ(field(r.block, 2172 + 3 * 8, 8), 0);
    EXPECT_EQ(field(r.block, 2172 + 4 * 8, 8), 0);
    EXPECT_EQ(field(r.block, 2431, 2), 36) << "three plain stages and 6";
}

TEST(PackNumbers, T90ScheduleStopsAtANonIncreasingFixedTime)
{
    PackSnapshot s = minimalSnapshot();
    // The steps are differences of neighbouring times: 6, 15 - 6 = 9, 30 - 15 = 15, 60 - 30 = 30.
    // The repeated 60 gives a step of 0 and ends this part, even though later times rise again.
    s.T90_FixedTime = {6, 15, 30, 60, 60, 240, 360, 480, 600, 720, 840, 960, 1080, 1200, 1320, 1440};
    s.record.T90 = {30, 60, 0, 90};
    const params::PackResult r = params::Pack_Parameter(s);
    ASSERT_EQ(text(r.text), "");
    // Entries 16 to 19 hold the t90 times in seconds, counted on from 1440: 30 x 60 - 1440 = 360,
    // then 3600 - 1800 = 1800. They are filled even though the fixed part stopped early. The zero
    // in third place ends them, so the 90 is not packed.
    const int expected[20] = {6, 9, 15, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 360, 1800, 0, 0};
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(field(r.block, 2366 + 3 * k, 3), expected[k]) << "entry " << k;

    s.record.T90 = {0, 60, 90, 120};
    const params::PackResult none = params::Pack_Parameter(s);
    ASSERT_EQ(text(none.text), "");
    EXPECT_EQ(field(none.block, 2366 + 3 * 16, 12), 0) << "no t90 times: entries 16..19 stay 0";
}

namespace {

// Four t90 stages (all four t90 times set) and six plain stages.
PackSnapshot tenStages()
{
    PackSnapshot s = minimalSnapshot();
    s.record.T90 = {30, 60, 90, 120};
    for (int i = 0; i < 10; ++i) {
        s.record.HZ[i] = 100;
        // A time of 0 makes a stage run to t90. Such a stage needs 48 in the data area when four
        // t90 times are set, a timed one 10.
        s.record.CJSJ[i] = i < 4 ? 0 : 60;
    }
    return s;
}

} // namespace

TEST(PackNumbers, DataAreaNeedAndShare)
{
    PackSnapshot s = tenStages();
    params::PackResult r = params::Pack_Parameter(s);
    ASSERT_EQ(text(r.text), "");
    EXPECT_EQ(field(r.block, 2431, 2), 4 * 48 + 6 * 10 + 6);

    // The state raises the need by 10 once, from 258 to 268, although channel 51 is beyond the
    // unit's channels.
    s.record.TDZT[50] = 3;  // any of the 64 channels in a loess double-line state
    r = params::Pack_Parameter(s);
    ASSERT_EQ(text(r.text), "");
    EXPECT_EQ(field(r.block, 2431, 2), 268);

    s = tenStages();
    s.Channel_Total = 16;
    for (int ch = 0; ch < 16; ++ch)
        s.record.TDZT[ch] = 1;
    s.Data_Length = 20000;  // 1249 per channel, capped
    r = params::Pack_Parameter(s);
    ASSERT_EQ(text(r.text), "");
    EXPECT_EQ(field(r.block, 2429, 1), 16);
    EXPECT_EQ(field(r.block, 2433, 2), 968);

    // Whole-number division makes 15 / 16 zero, and the 1 taken off leaves a negative share, which
    // is refused instead of being packed as a large unsigned number.
    s.Data_Length = 15;  // 15 \ 16 - 1 = -1
    r = params::Pack_Parameter(s);
    EXPECT_EQ(text(r.text), "联机错误，不能传送！");
    EXPECT_EQ(field(r.block, 2431, 2), 258) << "the need is packed before the share is refused";
    EXPECT_EQ(field(r.block, 2433, 2), 0);
}

// One channel is in use, so the share is the data length less 1. A length of 969 gives 968, which
// equals both the need and the cap; 968 gives 967, one short, and the packing reports an overflow
// with that share already in the block.
TEST(PackNumbers, NeedEqualToTheShareFitsOneMoreDoesNot)
{
    PackSnapshot s = minimalSnapshot();
    s.record.T90 = {30, 60, 90, 120};
    for (int i = 0; i < 24; ++i) {
        s.record.HZ[i] = 100;
        s.record.CJSJ[i] = i < 19 ? 0 : 60;  // 19 x 48 + 5 x 10 + 6 = 968
    }
    s.Data_Length = 969;
    params::PackResult r = params::Pack_Parameter(s);
    EXPECT_EQ(text(r.text), "");
    EXPECT_EQ(field(r.block, 2431, 2), 968);
    EXPECT_EQ(field(r.block, 2433, 2), 968);

    s.Data_Length = 968;
    r = params::Pack_Parameter(s);
    EXPECT_EQ(text(r.text), "参数区溢出错误");
    EXPECT_EQ(field(r.block, 2433, 2), 967);
}
