// Every group of Pack_Parameter stops the packing with its own text.
#include "params/pack.h"
#include "tests/params/pack_fixture.h"

#include <gtest/gtest.h>

#include <functional>

using packfixture::minimalSnapshot;
using packfixture::text;
using params::PackSnapshot;

namespace {

// One row of the table: change spoils a single aspect of a fresh minimalSnapshot, and expected is
// the exact text of the group that must refuse it.
struct ErrorCase {
    const char* name;
    std::function<void(PackSnapshot&)> change;
    const char* expected;
};

// GJYXH 2 selects the high-pressure apparatus, whose calibration columns and load limits are
// otherwise not consulted. GYQHYL is the switch load that decides which lower limit applies.
void highPressureUnit(PackSnapshot& s)
{
    s.record.GJYXH = 2;
    s.record.GYQHYL = 400;
}

} // namespace

TEST(PackErrors, FirstFailingGroupGivesItsText)
{
    const ErrorCase cases[] = {
        {"consolidation with loess", [](PackSnapshot& s) { s.record.TDZT[7] = 2; },
         "黄土试验不能与固结试验同时进行！"},
        {"channel 5 K3 below K1", [](PackSnapshot& s) {
             // K2 equal to K1 is accepted, so the error must come from K3, which lies one below
             // K1.
             s.record.K[4][0] = "1000";
             s.record.K[4][1] = "1000";
             s.record.K[4][2] = "999";
         }, "位移传感器参数，第5通道，K3错误"},
        {"channel 3 K1 of 16777216", [](PackSnapshot& s) { s.record.K[2][0] = "16777216"; },
         "位移传感器参数，第3通道，K1错误"},
        {"channel 64 K11 65536 above K1", [](PackSnapshot& s) { s.record.K[63][10] = "65536"; },
         "位移传感器参数，第64通道，K11错误"},
        {"pressure sensor K1 negative", [](PackSnapshot& s) { s.record.K[64][0] = "-1"; },
         "压力传感器参数，K1错误"},
        {"pressure sensor K2 below K1", [](PackSnapshot& s) { s.record.K[64][1] = "69999"; },
         "压力传感器参数K2错误"},
        {"low/middle calibration beyond 16 bits", [](PackSnapshot& s) { s.record.DY[3] = 200; },
         "中低压固结仪压力传感器率定值错误"},
        {"high calibration negative", [](PackSnapshot& s) {
             highPressureUnit(s);
             s.record.GY[5] = -1;
         }, "高压固结仪压力传感器率定值错误"},
        {"simply supported beam high column", [](PackSnapshot& s) {
             // GJYXS 1 makes the packing read the JZL_GY column, yet the error text stays that of
             // the high-pressure group.
             highPressureUnit(s);
             s.record.GJYXS = 1;
             s.record.JZL_GY[0] = 1000;
         }, "高压固结仪压力传感器率定值错误"},
        {"10 mm standard negative", [](PackSnapshot& s) { s.record.mm10[0] = -0.001f; },
         "10mm位移传感器率定标准错误"},
        {"20 mm standard 70 mm", [](PackSnapshot& s) { s.record.mm20[4] = 70; },
         "20mm位移传感器率定标准错误"},
        {"valve number 256", [](PackSnapshot& s) { s.record.WLFP[0] = 255; },
         "通道特征错误"},
        {"double line from channel 2", [](PackSnapshot& s) {
             // In TDZT, 1 is consolidation, 2 single line and 3 double line. Here the pair sits on
             // channels 2 and 3, so it starts on an even channel.
             s.record.TDZT = {0, 3, 3};
         }, "通道特征黄土双线,只能从单数通道开始。"},
        {"double line on channel 3 with single line on 4", [](PackSnapshot& s) {
             s.record.TDZT = {0, 0, 3, 2};
         }, "通道特征黄土双线,必须成对出现。"},
        {"double line on the last channel of an odd count", [](PackSnapshot& s) {
             // Channels 1 and 2 form a valid pair. Channel 7 starts on an odd number, but its
             // partner would be channel 8, beyond the count of 7.
             s.Channel_Total = 7;
             s.record.TDZT = {3, 3, 0, 0, 0, 0, 3};
         }, "通道特征黄土双线,必须成对出现。"},
        {"stage correction negative", [](PackSnapshot& s) { s.record.DYJH_JZ[3] = -0.5f; },
         "加卸荷控制参数错误"},
        {"zero-point fine-tune beyond 16 bits", [](PackSnapshot& s) { s.record.LDYLWTKZ_DY = 65536; },
         "加卸荷控制参数2错误"},
        {"tracking delay negative", [](PackSnapshot& s) { s.record.MJYLGZYS = -1; },
         "加卸荷控制参数2错误"},
        {"valve 9 on a channel beyond the unit's count", [](PackSnapshot& s) {
             // WLFP holds the valve number less one, so 8 means valve 9. Channel 41 lies beyond
             // the 8 channels, and the general group reports it, not the channel group.
             s.record.TDZT[40] = 1;
             s.record.WLFP[40] = 8;
         }, "通用参数错误"},
        {"stability standard beyond 16 bits", [](PackSnapshot& s) { s.record.GJWDBZ = 70; },
         "通用参数错误"},
        {"low pressure rebound below 12.5", [](PackSnapshot& s) {
             // 12.5 and 800 pass because both limits are inclusive. The drop from 800 to 10 is
             // unloading, which has its own text.
             s.record.HZ = {12.5f, 100, 800, 10};
         }, "低压固结系统回弹荷重小于12.5(kPa)错误"},
        {"low pressure first stage 1000", [](PackSnapshot& s) { s.record.HZ = {1000}; },
         "低压固结系统试验荷重超出12.5—800.0(kPa)范围错误"},
        {"low pressure rising to 900", [](PackSnapshot& s) { s.record.HZ = {100, 900}; },
         "低压固结系统试验荷重超出12.5—800.0(kPa)范围错误"},
        {"middle pressure 1700", [](PackSnapshot& s) {
             s.record.GJYXH = 1;
             s.record.HZ = {100, 1700};
         }, "中压固结系统试验荷重超出12.5—1600.0(kPa)范围错误"},
        {"middle pressure rebound to 5", [](PackSnapshot& s) {
             s.record.GJYXH = 1;
             s.record.HZ = {100, 5};
         }, "中压固结系统回弹荷重小于12.5(kPa)错误"},
        {"high pressure 5000 above the switch", [](PackSnapshot& s) {
             highPressureUnit(s);
             s.record.HZ = {100, 5000};
         }, "高压固结系统试验荷重超出25.0—3200.0(kPa)范围错误"},
        {"high pressure first stage 10", [](PackSnapshot& s) {
             highPressureUnit(s);
             s.record.HZ = {10};
         }, "高压固结系统试验荷重超出12.5—3200.0(kPa)范围错误"},
        {"high pressure rebound to 10 below the switch", [](PackSnapshot& s) {
             highPressureUnit(s);
             s.record.HZ = {100, 10};
         }, "高压固结系统回弹荷重小于12.5(kPa)错误"},
        {"high pressure rebound to 20 above a low switch", [](PackSnapshot& s) {
             // Lowering the switch to 10 puts 20 above it, so the 25.0 limit applies. With the
             // switch at 400, the 12.5 limit would apply and 20 would pass.
             highPressureUnit(s);
             s.record.GYQHYL = 10;
             s.record.HZ = {800, 20};
         }, "高压固结系统回弹荷重小于25.0(kPa)错误"},
        {"collection time negative", [](PackSnapshot& s) { s.record.CJSJ[0] = -1; },
         "荷重、时间参数错误"},
        {"check interval beyond 24 bits", [](PackSnapshot& s) { s.record.PWJG[0] = 600000; },
         "荷重、时间参数错误"},
        {"t90 time below the last fixed time", [](PackSnapshot& s) { s.record.T90[0] = 20; },
         "测定固结系数(t90)采集时间错误"},
        {"t90 time below its predecessor", [](PackSnapshot& s) { s.record.T90 = {30, 60, 45, 0}; },
         "测定固结系数(t90)采集时间错误"},
        {"negative first fixed time", [](PackSnapshot& s) { s.T90_FixedTime[0] = -6; },
         "测定固结系数(t90)采集时间错误"},
        {"no used channel", [](PackSnapshot& s) { s.record.TDZT[0] = 0; },
         "数据区相关参数错误"},
        {"data area not read", [](PackSnapshot& s) { s.Data_Length = 0; },
         "联机错误，不能传送！"},
        {"stages do not fit the share", [](PackSnapshot& s) { s.Data_Length = 60; },
         "参数区溢出错误"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh snapshot, so one change cannot leak into the next.
        PackSnapshot s = minimalSnapshot();
        c.change(s);
        const params::PackResult result = params::Pack_Parameter(s);
        EXPECT_EQ(text(result.text), c.expected);
        // The block keeps its full size on failure, so size says nothing about success; the text
        // and the empty Channels_In_Use do.
        EXPECT_EQ(result.block.size(), 2435u);
        EXPECT_FALSE(result.Channels_In_Use.has_value());
    }
}

TEST(PackErrors, PackingStopsAtTheFailingValue)
{
    PackSnapshot s = minimalSnapshot();
    s.record.TDZT[7] = 2;
    const params::PackResult mixed = params::Pack_Parameter(s);
    EXPECT_EQ(mixed.block, std::vector<std::uint8_t>(2435, 0)) << "the pre-check packs nothing";

    // Channels 2 to 4 get valid, distinct values (101, 102, 103), so packing gets as far as
    // channel 5 and each channel can be recognised in the block.
    s = minimalSnapshot();
    for (int ch = 1; ch < 4; ++ch)
        s.record.K[ch].fill(QString::number(100 + ch));
    s.record.K[4][0] = "1000";
    s.record.K[4][1] = "1200";
    s.record.K[4][2] = "999";
    const params::PackResult result = params::Pack_Parameter(s);
    EXPECT_EQ(text(result.text), "位移传感器参数，第5通道，K3错误");
    // Each channel takes 25 bytes, so channel 4 starts at 3 * 25 = 75 and channel 5 at 100.
    EXPECT_EQ(result.block[75], 103) << "channel 4 was packed";
    EXPECT_EQ(packfixture::field(result.block, 100, 3), 1000) << "channel 5 K1";
    // K2 is stored as its distance from K1: 1200 - 1000 = 200. For K3 the distance is 999 - 1000 =
    // -1, which stops the packing.
    EXPECT_EQ(packfixture::field(result.block, 105, 2), 200) << "channel 5 K2";
    EXPECT_EQ(packfixture::field(result.block, 107, 2), 0) << "channel 5 K3 not written";
    // The pressure sensor follows 64 channels, at 64 * 25 = 1600. Its K1 of 70000 has a low byte
    // of 112, so a zero here proves that nothing was written.
    EXPECT_EQ(result.block[1600], 0) << "the pressure sensor was not reached";
}

TEST(PackErrors, UnknownApparatusModelFailsTheZeroPointGroup)
{
    PackSnapshot s = minimalSnapshot();
    // The other cases use 0, 1 and 2 for low, middle and high pressure. A value of 3 gets past the
    // calibration groups and is first refused by the second load-control group.
    s.record.GJYXH = 3;
    EXPECT_EQ(text(params::Pack_Parameter(s).text), "加卸荷控制参数2错误");
}
