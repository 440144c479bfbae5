// The consolidation and loess reference blocks of the loading self-check.
#include "params/pressurecheck.h"
#include "tests/params/pack_fixture.h"

#include <gtest/gtest.h>

#include <functional>

using packfixture::field;
using packfixture::minimalSnapshot;
using packfixture::text;
using params::CS_Record;

namespace {

// Derives the check's own record from the operator's record and packs that. The channel count goes
// in twice, to set the channel states and to divide the data area, so both must be the same. Class
// 0 is low, 1 middle and 2 high pressure.
params::PackResult packConsolidation(const CS_Record& r, int channels, int pressureClass, int dataLength)
{
    return params::Pack_CheckData(params::consolidationCheckRecord(r, channels, pressureClass), channels,
                                  dataLength);
}

params::PackResult packLoess(const CS_Record& r, int channels, int dataLength)
{
    return params::Pack_CheckData(params::loessCheckRecord(r, channels), channels, dataLength);
}

// Values as they stand in the block: load in tenths of a kPa, time in seconds and interval in
// units of 2 s, so 1800 is one hour. A time of 0 marks a stage that runs to t90.
struct LoadTime {
    int load;
    int time;
    int interval;
};

// Compares all 24 stage entries of eight bytes each. Stages beyond the given list must be zero, so
// leftovers from the operator's own stages show up.
void expectLoadTimes(const std::vector<std::uint8_t>& block, const std::vector<LoadTime>& entries)
{
    for (int i = 0; i < 24; ++i) {
        const LoadTime e = i < static_cast<int>(entries.size()) ? entries[i] : LoadTime{0, 0, 0};
        const int offset = 2172 + 8 * i;
        EXPECT_EQ(field(block, offset, 2), e.load) << "stage " << i;
        EXPECT_EQ(field(block, offset + 2, 3), e.time) << "stage " << i;
        EXPECT_EQ(field(block, offset + 5, 3), e.interval) << "stage " << i;
    }
}

} // namespace

// The need of 136 is made of two t90 stages at 40, five timed ones at 10, and 6. Each t90 time
// adds 2 to each t90 stage, so two times add 8.
TEST(PressureCheckBlocks, LowPressureConsolidationBlock)
{
    CS_Record r = minimalSnapshot().record;
    const params::PackResult b = packConsolidation(r, 8, 0, 4000);
    ASSERT_EQ(text(b.text), "");
    expectLoadTimes(b.block, {{125, 0, 0}, {250, 3600, 1800}, {500, 3600, 0}, {1000, 0, 0},
                              {2000, 3600, 1800}, {4000, 3600, 0}, {8000, 3600, 0}});
    EXPECT_EQ(field(b.block, 2431, 2), 136 + 4 * 2) << "two leading t90 times";
    for (int ch = 0; ch < 64; ++ch)
        EXPECT_EQ(b.block[1713 + 4 * ch], ch < 8 ? 1 : 0) << "channel " << ch + 1;
    EXPECT_EQ(field(b.block, 2150, 2), 8000) << "switch pressure 800 kPa";

    // A zero in first place ends the t90 times, so the 60 behind it does not count and the need
    // stays at 136.
    r.T90 = {0, 60, 0, 0};
    EXPECT_EQ(field(packConsolidation(r, 8, 7, 4000).block, 2431, 2), 136) << "unknown class: low";
}

// Both sequences have 19 stages, two of them running to t90: 2 x 40 + 17 x 10 + 6 = 256, plus 4
// for each t90 time. The middle one rises to 800 kPa, falls to 12.5 kPa and rises again from 50 to
// 1600 kPa.
TEST(PressureCheckBlocks, MiddleAndHighPressureUnloadAndReload)
{
    CS_Record r = minimalSnapshot().record;
    r.GJYXH = 1;
    const params::PackResult middle = packConsolidation(r, 8, 1, 4000);
    ASSERT_EQ(text(middle.text), "");
    EXPECT_EQ(field(middle.block, 2431, 2), 256 + 4 * 2);
    const int middleLoads[19] = {125, 250, 500, 1000, 2000, 4000, 8000, 4000, 2000, 1000,
                                 500, 250, 125, 500, 1000, 2000, 4000, 8000, 16000};
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(field(middle.block, 2172 + 8 * i, 2), middleLoads[i]) << "stage " << i;
    EXPECT_EQ(field(middle.block, 2172 + 8 * 19, 2), 0);

    // High pressure: the stage control turns to the high columns at the first load above
    // the check's 800 kPa switch and keeps them; falling loads take the unloading columns.
    r.GJYXH = 2;
    // Each column gets its own number, so the value in the block tells which column a stage was
    // read from.
    r.DYJH_WTKZ.fill(1);
    r.DYXH_WTKZ.fill(2);
    r.GYJH_WTKZ.fill(3);
    r.GYXH_WTKZ.fill(4);
    const params::PackResult high = packConsolidation(r, 8, 2, 4000);
    ASSERT_EQ(text(high.text), "");
    // The 800 kPa stages still use the low columns, because only a load above the switch changes
    // over; that first happens at stage index 17. No 4 appears, since no load falls after that.
    const int columns[19] = {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 3, 3};
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(field(high.block, 1969 + 6 * i + 4, 2), columns[i]) << "stage " << i;
    EXPECT_EQ(field(high.block, 2172 + 8 * 12, 2), 500) << "reloads from 50 kPa";
    EXPECT_EQ(field(high.block, 2172 + 8 * 18, 2), 32000);
}

// Four timed stages give 4 x 10 + 6 = 46. An operator's record with double-line channels would
// need 10 more. The eight channels are split into quarters of two, with the states 3, 4, 5 and 2
// in that order.
TEST(PressureCheckBlocks, LoessBlock)
{
    CS_Record r = minimalSnapshot().record;
    const params::PackResult b = packLoess(r, 8, 4000);
    ASSERT_EQ(text(b.text), "");
    expectLoadTimes(b.block, {{500, 3600, 1800}, {1000, 3600, 1800}, {2000, 3600, 1800}, {2000, 3600, 1800}});
    EXPECT_EQ(field(b.block, 2431, 2), 46) << "no extra for double-line channels";
    const int states[8] = {3, 3, 4, 4, 5, 5, 2, 2};
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(b.block[1713 + 4 * ch], states[ch]) << "channel " << ch + 1;
    EXPECT_EQ(field(b.block, 2150, 2), 4000) << "the unit's own switch pressure";
}

// A quarter is the channel count divided by 4 without remainder, and double-line channels must
// form pairs. 4 and 7 give quarters of 1, 12 gives 3 and 20 gives 5, all odd and refused; 8, 16
// and 64 give 2, 4 and 16. Below 4 the quarter is 0, and no double-line channel exists.
TEST(PressureCheckBlocks, LoessBlockPacksOnlyForChannelCountsWithEvenQuarters)
{
    const struct {
        int channels;
        const char* expected;
    } cases[] = {
        {1, ""}, {3, ""}, {4, "通道特征黄土双线设置"}, {7, "通道特征黄土双线设置"}, {8, ""},
        {12, "通道特征黄土双线设置"}, {16, ""}, {20, "通道特征黄土双线设置"}, {64, ""},
    };
    const CS_Record r = minimalSnapshot().record;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        const params::PackResult b = packLoess(r, c.channels, 62000);
        EXPECT_EQ(text(b.text), c.expected);
    }
    EXPECT_EQ(packLoess(r, 3, 62000).block[1713 + 4 * 2], 2) << "fewer than 4: single line";
}

// The factor stays 10 whatever the ring: 50 x 1.5 x 10 = 750, where 6 would give 450. The ring
// area itself is still packed as 50. The schedule also ignores the operator's t90 times, so its
// last four entries are 0.
TEST(PressureCheckBlocks, ReferenceBlocksUseTheirOwnFactorsAndFixedSchedule)
{
    CS_Record r = minimalSnapshot().record;
    r.HDMJ = 1;  // 50 cm2: the operator's block would use 6
    r.GYLDFJYL = 2;
    const params::PackResult b = packConsolidation(r, 64, 0, 62000);
    ASSERT_EQ(text(b.text), "");
    EXPECT_EQ(field(b.block, 1625, 2), 750);
    EXPECT_EQ(field(b.block, 1627, 2), 3000);
    EXPECT_EQ(field(b.block, 2146, 2), 50) << "LDYL1 x 10";
    EXPECT_EQ(field(b.block, 2148, 2), 20);
    EXPECT_EQ(b.block[2137], 50);
    EXPECT_EQ(field(b.block, 2152, 3), 0) << "supply action, tracking count, criterion not written";
    EXPECT_EQ(b.block[2429], 64);
    // 62000 / 64 is 968 without remainder, less 1.
    EXPECT_EQ(field(b.block, 2433, 2), 967);
    const int schedule[20] = {6, 54, 60, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 0, 0, 0, 0};
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(field(b.block, 2366 + 3 * k, 3), schedule[k]) << "entry " << k;

    EXPECT_EQ(field(packConsolidation(r, 8, 0, 62000).block, 2433, 2), 7749) << "no cap of 968";

    r.GJYXH = 5;  // no such apparatus model: it has no zero-point control values
    EXPECT_EQ(text(packConsolidation(r, 8, 0, 62000).text), "加卸荷控制参数2");
}

TEST(PressureCheckBlocks, CheckDataTexts)
{
    struct Case {
        const char* name;
        std::function<void(CS_Record&, int& channels, int& dataLength)> change;
        const char* expected;
    };
    // Several values are chosen to overflow once scaled: 66 mm x 1000 and 7000 kPa x 10 exceed
    // 65535, and 16777216 is one more than three bytes hold. K4 is packed as its distance from K1,
    // so 90000 - 1000 is too large, and a K3 below K1 would be negative.
    const Case cases[] = {
        {"no pre-check", [](CS_Record& r, int&, int&) { r.TDZT[7] = 2; }, ""},
        {"channel 2 K1", [](CS_Record& r, int&, int&) { r.K[1][0] = "-5"; }, "位移传感器参数，第2通道，K1"},
        {"channel 1 K4", [](CS_Record& r, int&, int&) { r.K[0][3] = "90000"; }, "位移传感器参数，第1通道，K4"},
        {"pressure K1", [](CS_Record& r, int&, int&) { r.K[64][0] = "16777216"; }, "压力传感器参数，K1"},
        {"pressure K3", [](CS_Record& r, int&, int&) { r.K[64][2] = "1"; }, "压力传感器参数K3"},
        {"low/middle calibration", [](CS_Record& r, int&, int&) { r.DY[0] = 200; }, "中低压固结仪压力传感器率定值"},
        {"high calibration", [](CS_Record& r, int&, int&) {
             r.GJYXH = 2;
             r.GY[0] = -1;
         }, "高压固结仪压力传感器率定值"},
        {"10 mm standard", [](CS_Record& r, int&, int&) { r.mm10[0] = -1; }, "10mm位移传感器率定标准"},
        {"20 mm standard", [](CS_Record& r, int&, int&) { r.mm20[0] = 66; }, "20mm位移传感器率定标准"},
        {"channel beyond the count", [](CS_Record& r, int&, int&) {
             r.TDZT[40] = 1;
             // The valve is packed as WLFP + 1, and 256 does not fit a byte. The entry is checked
             // although channel 41 is beyond the 8 channels.
             r.WLFP[40] = 255;
         }, "通道特征"},
        {"unpaired double line", [](CS_Record& r, int&, int&) {
             r.TDZT[0] = 0;
             r.TDZT[3] = 3;
         }, "通道特征黄土双线设置"},
        {"double line partner beyond the count", [](CS_Record& r, int& channels, int&) {
             // The pair is accepted although its second channel lies outside the count, so pairing
             // looks at all channels of the record.
             channels = 1;
             r.TDZT[0] = 3;
             r.TDZT[1] = 3;
         }, ""},
        {"more soaked from above than below", [](CS_Record& r, int&, int&) {
             r.TDZT = {4, 4, 5};
         }, "通道特征黄土双线设置"},
        {"stage control", [](CS_Record& r, int&, int&) { r.DYJH_KZWC[0] = -1; }, "加卸荷控制参数"},
        {"zero-point control", [](CS_Record& r, int&, int&) { r.DECXHP = -1; }, "加卸荷控制参数2"},
        {"general", [](CS_Record& r, int&, int&) { r.GYQHYL = 7000; }, "通用参数"},
        {"load and time", [](CS_Record& r, int&, int&) { r.PWJG[0] = 600000; }, "荷重、时间参数"},
        {"low pressure range", [](CS_Record& r, int&, int&) { r.HZ[1] = 1600; },
         "低压固结系统试验荷重超出12.5—800.0(kPa)范围"},
        {"low pressure rebound", [](CS_Record& r, int&, int&) { r.HZ[1] = 10; }, "低压固结系统回弹荷重小于12.5(kPa)"},
        {"middle pressure range", [](CS_Record& r, int&, int&) {
             r.GJYXH = 1;
             r.HZ[1] = 2000;
         }, "中压固结系统试验荷重超出12.5—1600.0(kPa)范围"},
        {"middle pressure rebound", [](CS_Record& r, int&, int&) {
             r.GJYXH = 1;
             r.HZ[1] = 10;
         }, "中压固结系统回弹荷重小于12.5(kPa)"},
        {"high pressure range below the switch", [](CS_Record& r, int&, int&) {
             r.GJYXH = 2;
             // A first load rises from zero, so it gets the range text; the same 10 kPa as second
             // load is a fall and gets the rebound text.
             r.HZ[0] = 10;
         }, "高压固结系统试验荷重超出12.5—3200.0(kPa)范围"},
        {"high pressure rebound below the switch", [](CS_Record& r, int&, int&) {
             r.GJYXH = 2;
             r.HZ[1] = 10;
         }, "高压固结系统回弹荷重小于12.5(kPa)"},
        {"high pressure range above the switch", [](CS_Record& r, int&, int&) {
             r.GJYXH = 2;
             r.HZ[1] = 4000;
         }, "高压固结系统试验荷重超出25.0—3200.0(kPa)范围"},
        {"high pressure rebound above the switch", [](CS_Record& r, int&, int&) {
             r.GJYXH = 2;
             // With the switch at 5 kPa the first load already passes it. The 20 kPa that follows
             // would satisfy the 12.5 limit and fails only against the 25.0 that holds from then
             // on.
             r.GYQHYL = 5;
             r.HZ[0] = 800;
             r.HZ[1] = 20;
         }, "高压固结系统回弹荷重小于25.0(kPa)"},
        {"no channels", [](CS_Record&, int& channels, int&) { channels = 0; }, "数据区相关参数"},
        {"data area not read", [](CS_Record&, int&, int& dataLength) { dataLength = 0; }, "读取数据区长度"},
        {"share beyond 16 bits", [](CS_Record&, int& channels, int& dataLength) {
             channels = 1;
             // One channel gets 70000 - 1 = 69999, more than an unsigned 16-bit field holds, and
             // this packing has no cap to bring it down.
             dataLength = 70000;
         }, "数据区相关参数"},
        {"stages do not fit", [](CS_Record&, int&, int& dataLength) { dataLength = 8 * 60; }, "参数区溢出"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CS_Record r = minimalSnapshot().record;
        int channels = 8;
        // Eight channels get 4000 / 8 - 1 = 499 each, ample for the 60 the unchanged record needs.
        // The last case leaves 480 / 8 - 1 = 59, one too few.
        int dataLength = 4000;
        c.change(r, channels, dataLength);
        const params::PackResult b = params::Pack_CheckData(r, channels, dataLength);
        EXPECT_EQ(text(b.text), c.expected);
        EXPECT_FALSE(b.Channels_In_Use.has_value());
    }
}
