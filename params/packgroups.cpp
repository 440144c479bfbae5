/*
 * Turns one parameter record into the unit's block, either the operator's own or a pressure-check
 * reference block. packBlock builds a Packer for a single run, and run() calls the group methods
 * in a fixed order until one returns false. Each group writes through the encoder at fixed offsets
 * in a block that starts as zeros, so whatever is skipped stays 0. Before a step that can fail,
 * the group puts its text in pending_, and run() returns that text on failure. channelFeatures()
 * must come before dataArea(), which divides the unit's data area by the channel number found
 * there.
 */
#include "params/packgroups.h"

#include "params/block.h"
#include "params/sensor.h"
#include "params/valueentry.h"

#include <algorithm>
#include <array>
#include <optional>

namespace params::detail {

namespace {

// Loads of the nine rows of the stage-control table (JXHKZ), kPa.
constexpr std::array<float, kPressureStages> kStageLoads = {12.5f, 25, 50, 100, 200, 400, 800, 1600, 3200};
// Upper limit for a channel's data length in the operator's block; dataArea() does not apply it to
// a reference block.
constexpr std::int64_t kMaxChannelDataLength = 968;

// The JXHKZ cells of one column group.
struct StageColumns {
    const Column<float, kPressureStages>& JZ;
    const Column<float, kPressureStages>& KZWC;
    const Column<std::int32_t, kPressureStages>& WTKZ;
};

// The stage-control row of a load, or -1 when the load fits none.
int stageRow(double load)
{
    // A load between two rows takes the lower one: 75 lies in 50..100 and gives row 2. The last
    // row has no upper neighbour, so it matches 3200 exactly, while 10 or 4000 gives -1.
    for (int r = 0; r + 1 < kPressureStages; ++r) {
        if (kStageLoads[r] <= load && load < kStageLoads[r + 1])
            return r;
    }
    return load == kStageLoads[kPressureStages - 1] ? kPressureStages - 1 : -1;
}

// Stages 0.. up to the first load of 0.
int stageCount(const CS_Record& r)
{
    // The first 0 ends the list even if loads follow it: 50, 100, 0, 200 counts as two stages.
    // Testing n first keeps the index inside HZ when all the stages are filled.
    int n = 0;
    while (n < kStages && r.HZ[n] != 0)
        ++n;
    return n;
}

// Packs one record once. It keeps references to the record and the context, so both must outlive
// it; packBlock ensures this by creating and running it in a single expression.
class Packer {
public:
    // enc_ is bound to result_.block, which works because result_ is declared before enc_ and so
    // is constructed first. total_ is capped at kChannels because it bounds the loops over the
    // record's channel arrays.
    Packer(Packing kind, const CS_Record& record, const PackContext& context)
        : kind_(kind), r_(record), c_(context), enc_(result_.block),
          total_(std::min<int>(context.Channel_Total, kChannels))
    {
        // Sized and zeroed before any group runs, since the groups write at offsets and leave
        // unused entries untouched.
        result_.block.assign(CS_BlockSize, 0);
    }

    PackResult run()
    {
        // The && chain stops at the first group that fails, so pending_ still holds that group's
        // text. A reference block skips preCheck() and may therefore mix consolidation and loess
        // channels.
        const bool done = (kind_ == Packing::CheckData || preCheck()) && sensors() && calibration()
                          && standards() && channelFeatures() && stageControl() && zeroPointControl()
                          && general() && loadAndTime() && t90Schedule() && dataArea();
        result_.text = done ? QString() : pending_;
        // The channel number is handed out only after dataArea() has also succeeded, though it was
        // found much earlier in channelFeatures().
        if (done && parameter())
            result_.Channels_In_Use = channelsInUse_;
        return result_;
    }

private:
    bool parameter() const { return kind_ == Packing::Parameter; }

    // A group's text: the operator's block says "...错误", a reference block only names the group.
    QString groupText(const QString& name) const { return parameter() ? name + QStringLiteral(u"错误") : name; }

    bool preCheck()
    {
        // State 1 counts as consolidation and 2 or more as loess; 0 is an unused channel and
        // conflicts with neither. Channels from total_ on are not looked at.
        bool consolidation = false;
        bool loess = false;
        for (int ch = 0; ch < total_; ++ch) {
            consolidation = consolidation || r_.TDZT[ch] == 1;
            loess = loess || r_.TDZT[ch] >= 2;
        }
        if (consolidation && loess) {
            pending_ = QStringLiteral(u"黄土试验不能与固结试验同时进行！");
            return false;
        }
        return true;
    }

    // One sensor entry: corrected K1 as 24-bit, K2..K11 as 16-bit differences from it.
    template <typename TextOf>
    bool sensorEntry(int offset, const std::array<std::int32_t, kSensorReadings>& q, TextOf textOf)
    {
        // The text is set before each write so that a failure names the exact reading. K1 fills
        // bytes 0..2 of the entry, K2 starts at byte 5, and bytes 3 and 4 are not written here.
        pending_ = textOf(1);
        if (!enc_.u24(offset, q[0]))
            return false;
        for (int j = 1; j < kSensorReadings; ++j) {
            pending_ = textOf(j + 1);
            // With K1 = 1000 and K2 = 1500 the entry holds 1000 and then 500. The difference is
            // taken in 64 bits so that two 32-bit readings cannot overflow before the encoder sees
            // the result.
            if (!enc_.u16(offset + 5 + 2 * (j - 1), std::int64_t{q[j]} - q[0]))
                return false;
        }
        return true;
    }

    bool sensors()
    {
        // The correction is done once for the whole table. All kChannels displacement entries are
        // then packed, whatever the unit's channel count, followed by the pressure sensor's row of
        // the same table.
        const SensorTable Q = CorrectSensorTables(r_);
        for (int ch = 0; ch < kChannels; ++ch) {
            const auto textOf = [&](int k) {
                return groupText(QStringLiteral(u"位移传感器参数，第") + QString::number(ch + 1) + QStringLiteral(u"通道，K")
                                 + QString::number(k));
            };
            if (!sensorEntry(block::DisplacementSensors + block::SensorEntrySize * ch, Q[ch], textOf))
                return false;
        }
        const auto pressureText = [&](int k) {
            return groupText(k == 1 ? QStringLiteral(u"压力传感器参数，K1")
                                    : QStringLiteral(u"压力传感器参数K") + QString::number(k));
        };
        return sensorEntry(block::PressureSensor, Q[kPressureSensor], pressureText);
    }

    bool calibrationValues(int base, const Column<float, kCalibrationPoints>* C, double F)
    {
        if (!C)
            return true;  // this apparatus has no such range: the bytes stay 0
        for (int i = 0; i < kCalibrationPoints; ++i) {
            // For example, BZ = 100 with a coefficient of 0.5 and F = 10 gives (100 + 50) * 0.5 *
            // 10 = 750.
            const double value = (static_cast<double>(r_.BZ[i]) + 50.0) * static_cast<double>((*C)[i]) * F;
            if (!enc_.real16(base + 2 * i, value))
                return false;
        }
        return true;
    }

    bool calibration()
    {
        // GJYXS and GJYXH together choose the coefficient columns. A pointer left null means that
        // range is not calibrated: calibrationValues() then succeeds and its bytes stay 0. GJYXS =
        // 0 with GJYXH = 2 fills both ranges, from DY and GY.
        const Column<float, kCalibrationPoints>* lowMiddle = nullptr;
        const Column<float, kCalibrationPoints>* high = nullptr;
        if (r_.GJYXS == 0) {
            if (r_.GJYXH == 0 || r_.GJYXH == 2)
                lowMiddle = &r_.DY;
            else if (r_.GJYXH == 1)
                lowMiddle = &r_.ZY;
            if (r_.GJYXH == 2)
                high = &r_.GY;
        } else if (r_.GJYXS == 1 && r_.GJYXH == 2) {
            lowMiddle = &r_.DZY;
            high = &r_.JZL_GY;
        }
        // A reference block is calibrated for the 30 cm2 ring whatever the unit's ring is.
        const double F = (parameter() && r_.HDMJ == 1) ? 6.0 : 10.0;
        pending_ = groupText(QStringLiteral(u"中低压固结仪压力传感器率定值"));
        if (!calibrationValues(block::LowMiddleCalibration, lowMiddle, F))
            return false;
        pending_ = groupText(QStringLiteral(u"高压固结仪压力传感器率定值"));
        return calibrationValues(block::HighCalibration, high, F);
    }

    bool standards()
    {
        // The standards are packed in thousandths: 2.5 becomes 2500. Each table sets its own text
        // first, so a failure tells the 10 mm values from the 20 mm ones.
        pending_ = groupText(QStringLiteral(u"10mm位移传感器率定标准"));
        for (int i = 0; i < kCalibrationPoints; ++i) {
            if (!enc_.real16(block::Standard10mm + 2 * i, static_cast<double>(r_.mm10[i]) * 1000.0))
                return false;
        }
        pending_ = groupText(QStringLiteral(u"20mm位移传感器率定标准"));
        for (int i = 0; i < kCalibrationPoints; ++i) {
            if (!enc_.real16(block::Standard20mm + 2 * i, static_cast<double>(r_.mm20[i]) * 1000.0))
                return false;
        }
        return true;
    }

    bool channelFeatures()
    {
        pending_ = groupText(QStringLiteral(u"通道特征"));
        // The operator's block describes the unit's channels only; a reference block all 64.
        const int entries = parameter() ? total_ : kChannels;
        for (int ch = 0; ch < entries; ++ch) {
            const int offset = block::ChannelEntries + block::ChannelEntrySize * ch;
            if (!enc_.u8(offset, r_.TDZT[ch]))
                return false;
            // An unused channel keeps its state byte of 0 and zeros after it, and its valve and
            // WYCGQLC values are not checked.
            if (r_.TDZT[ch] == 0)
                continue;
            // Ends up as the highest used channel number, not a count: with channels 1 and 5 in
            // use it is 5. dataArea() divides by it.
            if (parameter())
                channelsInUse_ = static_cast<std::uint8_t>(ch + 1);
            // The valve is stored from 1, so 0 in the record becomes 1. Widening before the
            // addition lets 255 reach the encoder as 256 instead of wrapping to 0.
            if (!enc_.u8(offset + 1, std::int64_t{r_.WLFP[ch]} + 1) || !enc_.u8(offset + 2, r_.WYCGQLC[ch]))
                return false;
        }
        // The pairing rules need the whole channel list, so they run after the entries are packed.
        // Each rule sets its own text in place of the group's.
        return parameter() ? loessPairs() : loessDoubleLineRule();
    }

    // Loess double-line channels come in pairs starting at an odd channel number.
    bool loessPairs()
    {
        // A valid pair is stepped over whole, so its second channel is never taken for a start.
        // States 3, 3, 1, 0 pass; 1, 3, 3 fails because the pair would start at channel 2.
        int ch = 0;
        while (ch < total_) {
            if (r_.TDZT[ch] != 3) {
                ++ch;
                continue;
            }
            if (ch % 2 == 1) {
                pending_ = QStringLiteral(u"通道特征黄土双线,只能从单数通道开始。");
                return false;
            }
            pending_ = QStringLiteral(u"通道特征黄土双线,必须成对出现。");
            // The end test comes first, so a double-line channel in last place is refused without
            // looking past total_.
            if (ch + 1 == total_ || r_.TDZT[ch + 1] != 3)
                return false;
            ch += 2;
        }
        return true;
    }

    // A reference block: every double-line channel has its double-line partner, and as many
    // channels soak from above as from below.
    bool loessDoubleLineRule()
    {
        pending_ = QStringLiteral(u"通道特征黄土双线设置");
        // State 4 is counted in up and state 5 in down. The two must be equal, which also holds
        // when there are none of either.
        int up = 0;
        int down = 0;
        for (int ch = 0; ch < total_; ++ch) {
            if (r_.TDZT[ch] == 3) {
                // Even and odd indexes pair up: index 4 belongs with 5, and 5 with 4.
                const int partner = ch % 2 == 0 ? ch + 1 : ch - 1;
                if (r_.TDZT[partner] != 3)
                    return false;
            } else if (r_.TDZT[ch] == 4) {
                ++up;
            } else if (r_.TDZT[ch] == 5) {
                ++down;
            }
        }
        return up == down;
    }

    // The four sets of columns come from the high or low pressure range and the loading or
    // unloading direction. The result refers into the record and copies nothing.
    StageColumns columns(bool high, bool loading) const
    {
        if (high)
            return loading ? StageColumns{r_.GYJH_JZ, r_.GYJH_KZWC, r_.GYJH_WTKZ}
                           : StageColumns{r_.GYXH_JZ, r_.GYXH_KZWC, r_.GYXH_WTKZ};
        return loading ? StageColumns{r_.DYJH_JZ, r_.DYJH_KZWC, r_.DYJH_WTKZ}
                       : StageColumns{r_.DYXH_JZ, r_.DYXH_KZWC, r_.DYXH_WTKZ};
    }

    bool stageControl()
    {
        pending_ = groupText(QStringLiteral(u"加卸荷控制参数"));
        bool highPressure = false;
        const int stages = stageCount(r_);
        for (int i = 0; i < stages; ++i) {
            const double load = r_.HZ[i];
            const int row = stageRow(load);
            // A load below 12.5 or above 3200 has no row. Breaking without an error lets
            // loadAndTime(), later in the chain, refuse it with a text that names the permitted
            // range.
            if (row < 0)
                break;  // the load check of the load-and-time group judges it
            // Once a load is above the switch pressure, a high-pressure unit stays high.
            if (r_.GJYXH == 2 && load > static_cast<double>(r_.GYQHYL))
                highPressure = true;
            // The first stage and a repeated load both count as loading; only a drop from the
            // previous stage selects the unloading columns.
            const bool loading = i == 0 || r_.HZ[i] >= r_.HZ[i - 1];
            const StageColumns c = columns(r_.GJYXH == 2 && highPressure, loading);
            const int offset = block::StageControl + block::StageControlSize * i;
            if (!enc_.real16(offset, static_cast<double>(c.JZ[row]) * 10.0)
                || !enc_.real16(offset + 2, static_cast<double>(c.KZWC[row]) * 10.0)
                || !enc_.u16(offset + 4, c.WTKZ[row]))
                return false;
        }
        return true;
    }

    bool zeroPointControl()
    {
        pending_ = groupText(QStringLiteral(u"加卸荷控制参数2"));
        // GJYXH picks which of three sets of zero-point values goes into the first six bytes; the
        // fields after them are the same for every model. Values packed with real16 are in tenths,
        // so 1.5 becomes 15.
        float correction = 0;
        float error = 0;
        std::int32_t fineTune = 0;
        switch (r_.GJYXH) {
        case 0: correction = r_.JLDYLJZ_DY; error = r_.LDYLWC_DY; fineTune = r_.LDYLWTKZ_DY; break;
        case 1: correction = r_.JLDYLJZ_ZY; error = r_.LDYLWC_ZY; fineTune = r_.LDYLWTKZ_ZY; break;
        case 2: correction = r_.JLDYLJZ_GY; error = r_.LDYLWC_GY; fineTune = r_.LDYLWTKZ_GY; break;
        default: return false;  // no such apparatus model
        }
        const int b = block::ZeroPointControl;
        return enc_.real16(b + 0, static_cast<double>(correction) * 10.0)
               && enc_.real16(b + 2, static_cast<double>(error) * 10.0)
               && enc_.u16(b + 4, fineTune)
               && enc_.u16(b + 6, r_.MJYLGZYS)
               && enc_.u16(b + 8, r_.MJYLGZJG)
               && enc_.u16(b + 10, r_.YLYDDGYS)
               && enc_.u16(b + 12, r_.YLYGDDYS)
               && enc_.real16(b + 14, static_cast<double>(r_.SYJSDYCXHP) * 10.0)
               && enc_.u16(b + 16, r_.DYCXHHYS)
               && enc_.real16(b + 18, static_cast<double>(r_.DECXHP) * 10.0);
    }

    bool general()
    {
        pending_ = groupText(QStringLiteral(u"通用参数"));
        // Every used channel marks its network valve, whatever the unit's channel count.
        std::array<std::uint8_t, 8> valves{};
        // valves has one element per bit of the mask byte, so a used channel with a valve index of
        // 8 or more fails the group instead of writing past the array.
        for (int ch = 0; ch < kChannels; ++ch) {
            if (r_.TDZT[ch] == 0)
                continue;
            if (r_.WLFP[ch] >= valves.size())
                return false;
            valves[r_.WLFP[ch]] = 1;
        }
        const std::optional<std::uint8_t> valveMask = Bits_To_Byte(valves);
        const int b = block::General;
        const bool ring50 = r_.HDMJ == 1;
        // Model codes are stored from 1, so 0 in the record becomes 1. Nothing is written to b +
        // 5, which stays 0.
        if (!valveMask || !enc_.u8(b + 0, *valveMask) || !enc_.u8(b + 1, std::int64_t{r_.GJYXS} + 1)
            || !enc_.u8(b + 2, std::int64_t{r_.GJYXH} + 1) || !enc_.u8(b + 3, r_.LDYLTZ)
            || !enc_.u8(b + 4, ring50 ? 50 : 30) || !enc_.u8(b + 6, r_.JHHJSPDFF)
            || !enc_.real16(b + 7, static_cast<double>(r_.HTJSZDPBSYBXZ) * 1000.0)
            || !enc_.real16(b + 9, static_cast<double>(r_.GJWDBZ) * 1000.0)
            || !enc_.real16(b + 11, static_cast<double>(r_.HTWDBZ) * 1000.0))
            return false;
        if (!parameter()) {
            // A reference block: 30 cm2 factors, no instrument-deformation allowance, and
            // bytes 2152..2154 left 0.
            const double zeroPoint = r_.LDYL[std::min<int>(r_.GJYXH, 2)];
            return enc_.real16(b + 13, zeroPoint * 10.0)
                   && enc_.real16(b + 15, static_cast<double>(r_.GYLDFJYL) * 10.0)
                   && enc_.real16(b + 17, static_cast<double>(r_.GYQHYL) * 10.0);
        }
        if (r_.GJYXH > 2)
            return false;
        // A zero-point pressure of 12.5 with the deformation test on becomes 17.5, packed as 105
        // for the 50 cm2 ring (times 6) or 175 for the 30 cm2 ring (times 10).
        const double zeroPoint = static_cast<double>(r_.LDYL[r_.GJYXH]) + (c_.Check_YQBXL ? 5.0 : 0.0);
        const bool zeroPointPacked = ring50 ? enc_.i16NonNegative(b + 13, zeroPoint * 6.0)
                                            : enc_.real16(b + 13, zeroPoint * 10.0);
        return zeroPointPacked
               && enc_.real16(b + 15, static_cast<double>(r_.GYLDFJYL) * (ring50 ? 6.0 : 10.0))
               && enc_.real16(b + 17, static_cast<double>(r_.GYQHYL) * 10.0)
               && enc_.u8(b + 19, r_.QYDCZ) && enc_.u8(b + 20, r_.GZCS) && enc_.u8(b + 21, r_.PQYDBZ);
    }

    bool loadAndTime()
    {
        pending_ = groupText(QStringLiteral(u"荷重、时间参数"));
        const int stages = stageCount(r_);
        for (int i = 0; i < stages; ++i) {
            // The permitted range depends on the model and, for GJYXH = 2, on whether the load is
            // above GYQHYL. The lower limit of 25 takes effect only when GYQHYL is itself below
            // 25.
            const double load = r_.HZ[i];
            double lowest = 12.5;
            double highest = 0;
            QString rangeText;
            QString reboundText;
            switch (r_.GJYXH) {
            case 0:
                highest = 800;
                rangeText = QStringLiteral(u"低压固结系统试验荷重超出12.5—800.0(kPa)范围");
                reboundText = QStringLiteral(u"低压固结系统回弹荷重小于12.5(kPa)");
                break;
            case 1:
                highest = 1600;
                rangeText = QStringLiteral(u"中压固结系统试验荷重超出12.5—1600.0(kPa)范围");
                reboundText = QStringLiteral(u"中压固结系统回弹荷重小于12.5(kPa)");
                break;
            case 2:
                highest = 3200;
                if (load > static_cast<double>(r_.GYQHYL)) {
                    lowest = 25;
                    rangeText = QStringLiteral(u"高压固结系统试验荷重超出25.0—3200.0(kPa)范围");
                    reboundText = QStringLiteral(u"高压固结系统回弹荷重小于25.0(kPa)");
                } else {
                    rangeText = QStringLiteral(u"高压固结系统试验荷重超出12.5—3200.0(kPa)范围");
                    reboundText = QStringLiteral(u"高压固结系统回弹荷重小于12.5(kPa)");
                }
                break;
            default:
                return false;  // no such apparatus model
            }
            if (load < lowest || load > highest) {
                // Chooses the text, not the outcome. A load that fell from the previous stage to
                // below the minimum, such as 50 then 10, gets the rebound text; a first load of
                // 10, or one above the maximum, gets the range text.
                const bool rebound = i >= 1 && load < r_.HZ[i - 1] && load < lowest;
                pending_ = groupText(rebound ? reboundText : rangeText);
                return false;
            }
            const int offset = block::LoadTimeEntries + block::LoadTimeEntrySize * i;
            // A stage takes eight bytes: two for the load in tenths and three each for CJSJ times
            // 60 and PWJG times 30. A load of 50 is packed as 500.
            if (!enc_.real16(offset, load * 10.0) || !enc_.real24(offset + 2, r_.CJSJ[i] * 60.0)
                || !enc_.real24(offset + 5, r_.PWJG[i] * 30.0))
                return false;
        }
        return true;
    }

    bool t90Schedule()
    {
        pending_ = groupText(QStringLiteral(u"测定固结系数(t90)采集时间"));
        // Each entry takes three bytes and holds the time since the previous reading, not the time
        // since the start.
        const auto entry = [](int k) { return block::T90Schedule + 3 * k; };
        if (!parameter()) {
            // Readings at 6 s, 60 s, 120 s, then every 6 s up to 198 s.
            result_.block[entry(0)] = 6;
            result_.block[entry(1)] = 54;
            result_.block[entry(2)] = 60;
            for (int k = 3; k < kFixedT90Times; ++k)
                result_.block[entry(k)] = 6;
            return true;
        }
        const auto& fixed = c_.T90_FixedTime;
        if (!enc_.u24(entry(0), fixed[0]))
            return false;
        // Times of 6, 60 and 120 are packed as 6, 54 and 60. The first time that does not increase
        // ends the list, and the entries after it stay 0.
        for (int k = 1; k < kFixedT90Times; ++k) {
            const std::int64_t step = std::int64_t{fixed[k]} - fixed[k - 1];
            if (step < 1)
                break;
            if (!enc_.u24(entry(k), step))
                return false;
        }
        if (r_.T90[0] == 0)
            return true;
        // The record's own times follow the 16 fixed ones and are multiplied by 60 to match them.
        // With a first T90 of 5 and a last fixed time of 198, the entry is 300 - 198 = 102.
        if (!enc_.u24(entry(16), std::int64_t{r_.T90[0]} * 60 - fixed[kFixedT90Times - 1]))
            return false;
        for (int m = 1; m < kT90Rows; ++m) {
            if (r_.T90[m] == 0)
                break;
            if (!enc_.u24(entry(16 + m), (std::int64_t{r_.T90[m]} - r_.T90[m - 1]) * 60))
                return false;
        }
        return true;
    }

    // Bytes one channel's stages take in the unit's data area.
    std::int64_t channelDataNeed() const
    {
        // t counts the T90 times before the first 0. A stage with CJSJ above 0 needs 10 bytes, any
        // other 2 * (16 + t) + 8. With t = 4, three stages of the first sort and two of the second
        // need 30 + 96 = 126, plus a fixed 6 or 16.
        int t = 0;
        while (t < kT90Rows && r_.T90[t] != 0)
            ++t;
        std::int64_t need = 0;
        const int stages = stageCount(r_);
        for (int i = 0; i < stages; ++i)
            need += r_.CJSJ[i] > 0 ? 10 : 2 * (16 + t) + 8;
        const bool loessDouble =
            parameter() && std::any_of(r_.TDZT.begin(), r_.TDZT.end(), [](std::uint8_t s) { return s > 2; });
        return need + (loessDouble ? 16 : 6);
    }

    bool dataArea()
    {
        pending_ = groupText(QStringLiteral(u"数据区相关参数"));
        // A reference block records every channel of the unit.
        const int recorded = parameter() ? channelsInUse_ : c_.Channel_Total;
        const std::int64_t need = channelDataNeed();
        // The zero test must stay ahead of the division below.
        if (!enc_.u8(block::ChannelsInUse, recorded) || !enc_.u16(block::ChannelDataNeed, need) || recorded == 0)
            return false;
        // A data area of 32000 bytes over 64 channels gives 500 - 1 = 499 per channel. With no
        // data length the result is -1, which the next test catches.
        std::int64_t length = std::int64_t{c_.Data_Length} / recorded - 1;
        if (parameter())
            length = std::min(length, kMaxChannelDataLength);
        if (length < 0) {
            pending_ = parameter() ? QStringLiteral(u"联机错误，不能传送！") : QStringLiteral(u"读取数据区长度");
            return false;
        }
        if (!enc_.u16(block::ChannelDataLength, length))
            return false;
        // Tested after both figures are packed, so a block refused for overflow already contains
        // its need and its length.
        if (need > length) {
            pending_ = groupText(QStringLiteral(u"参数区溢出"));
            return false;
        }
        return true;
    }

    Packing kind_;
    const CS_Record& r_;
    const PackContext& c_;
    // Must stay declared before enc_, which refers to its block.
    PackResult result_;
    BlockEncoder enc_;
    int total_;
    std::uint8_t channelsInUse_ = 0;
    // Text of the group or entry being packed. It is not cleared on success, so run() uses it only
    // when a group has failed.
    QString pending_;
};

} // namespace

PackResult packBlock(Packing kind, const CS_Record& record, const PackContext& context)
{
    return Packer(kind, record, context).run();
}

} // namespace params::detail
