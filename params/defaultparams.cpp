#include "params/defaultparams.h"

#include <QString>
#include <algorithm>

namespace params {

namespace {

// Bytes a channel's stages take in the unit's data area: 10 per plain stage, 2 per t90
// reading plus 8 per t90 stage, and 6 more.
int dataNeed(const CS_Record& r)
{
    int t90Readings = kFixedT90Times;
    for (int k = 0; k < kT90Rows && r.T90[k] != 0; ++k)
        ++t90Readings;
    int need = 6;
    for (int s = 0; s < kStages && r.HZ[s] != 0; ++s)
        need += r.CJSJ[s] > 0 ? 10 : 2 * t90Readings + 8;
    return need;
}

} // namespace

T90_FixedTime defaultFixedTimes()
{
    return {6, 15, 60, 135, 240, 375, 540, 735, 960, 1215, 1500, 1815, 2160, 2535, 2940, 3840};
}

CS_Record defaultRecord(const UnitModel& unit, std::int32_t dataLength)
{
    CS_Record r;
    const int channels = std::clamp(unit.channels, 1, kChannels);
    const std::uint8_t cls = std::min<std::uint8_t>(unit.pressureClass, 2);

    for (int ch = 0; ch < kChannels; ++ch) {
        const bool used = ch < channels;
        r.TDZT[ch] = used ? 1 : 0;                                            // 固结
        r.WLFP[ch] = static_cast<std::uint8_t>(ch * 8 / channels % 8);        // channels share the 8 valves in groups
        r.WYCGQLC[ch] = 0;                                                    // 10mm
        r.CZSP[ch] = 0;                                                       // 垂直
    }

    r.HDMJ = 0;                 // 30cm2
    r.JHHJSPDFF = 1;            // 自动判定
    r.HTJSZDPBSYBXZ = 0.100f;   // mm
    r.GJWDBZ = 0.010f;          // mm per hour
    r.HTWDBZ = 0.010f;
    r.GYQHYL = 400.0f;          // kPa
    r.GJYXS = std::min<std::uint8_t>(unit.beamIndex, 1);
    r.GJYXH = cls;
    r.LDYLTZ = 1;               // 加零点压力
    r.GYLDFJYL = 5.0f;
    r.LDYL = {5.0f, 7.5f, 10.0f};  // kPa, low, middle and high class
    r.QYDCZ = 1;                // 自动
    r.PQYDBZ = 80;
    r.GZCS = 50;

    // Doubling loads from 12.5 kPa to the class's maximum, one day per stage; the t90
    // readings are taken at 100 and 200 kPa as long as the channel share holds them.
    const float maxLoad = cls == 0 ? 800.0f : cls == 1 ? 1600.0f : 3200.0f;
    r.T90 = {100, 200, 400, 1440};
    int stage = 0;
    for (float load = 12.5f; load <= maxLoad && stage < kStages; load *= 2, ++stage) {
        r.HZ[stage] = load;
        r.CJSJ[stage] = 1440.0;
        r.PWJG[stage] = 60.0;
    }
    const int share = std::min(dataLength / channels - 1, 968);
    for (int s = 0; s < stage; ++s) {
        if (r.HZ[s] != 100.0f && r.HZ[s] != 200.0f)
            continue;
        r.CJSJ[s] = 0;  // t90 stage
        if (dataNeed(r) > share)
            r.CJSJ[s] = 1440.0;
    }

    for (int s = 0; s < kSensors; ++s) {
        const bool pressure = s == kPressureSensor;
        r.CGQ_BH[s] = pressure ? QStringLiteral("YL-%1").arg(cls + 1) : QStringLiteral("WY-%1").arg(s + 1, 2, 10, QLatin1Char('0'));
        // Readings at the 11 calibration points: a zero near 2000 and a near-linear span.
        const int zero = 2000 + (s * 37) % 200;
        const int step = pressure ? 5200 : 4000 + (s * 13) % 100;
        for (int j = 0; j < kSensorReadings; ++j)
            r.K[s][j] = QString::number(zero + step * j + (j * j * (s % 5)) / 4);
        r.K12[s] = QString();
        r.K13[s] = 0.0f;
        r.f0[s] = QString();
    }

    for (int p = 0; p < kCalibrationPoints; ++p) {
        r.mm10[p] = static_cast<float>(p);          // 0..10 mm
        r.mm20[p] = static_cast<float>(2 * p);      // 0..20 mm
        r.BZ[p] = maxLoad * static_cast<float>(p) / 10.0f;
        const float drift = 0.002f * static_cast<float>(p % 3);
        r.DY[p] = 1.000f + drift;
        r.ZY[p] = 1.005f + drift;
        r.GY[p] = 0.995f + drift;
        r.CGY1[p] = 1.010f;
        r.CGY2[p] = 1.015f;
        r.DZY[p] = 1.000f + drift;
        r.JZL_GY[p] = 0.998f + drift;
    }

    for (int row = 0; row < kPressureStages; ++row) {
        const float control = row < 3 ? 0.5f : row < 6 ? 1.0f : 2.0f;
        r.DYJH_JZ[row] = 0.0f;
        r.DYJH_KZWC[row] = control;
        r.DYJH_WTKZ[row] = 3;
        r.DYXH_JZ[row] = 0.0f;
        r.DYXH_KZWC[row] = control;
        r.DYXH_WTKZ[row] = 3;
        r.GYJH_JZ[row] = 0.5f;
        r.GYJH_KZWC[row] = control * 2;
        r.GYJH_WTKZ[row] = 5;
        r.GYXH_JZ[row] = 0.5f;
        r.GYXH_KZWC[row] = control * 2;
        r.GYXH_WTKZ[row] = 5;
    }

    r.JLDYLJZ_DY = 0.0f;
    r.LDYLWC_DY = 0.5f;
    r.LDYLWTKZ_DY = 2;
    r.JLDYLJZ_ZY = 0.0f;
    r.LDYLWC_ZY = 0.5f;
    r.LDYLWTKZ_ZY = 2;
    r.JLDYLJZ_GY = 0.5f;
    r.LDYLWC_GY = 1.0f;
    r.LDYLWTKZ_GY = 3;
    r.MJYLGZYS = 10;
    r.MJYLGZJG = 60;
    r.YLYDDGYS = 30;
    r.YLYGDDYS = 30;
    r.SYJSDYCXHP = 50.0f;
    r.DYCXHHYS = 300;
    r.DECXHP = 12.5f;
    return r;
}

} // namespace params
