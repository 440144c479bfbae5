#pragma once
// A small unit record that packs without error, and helpers for reading packed blocks.
#include "params/pack.h"

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace packfixture {

// Unit 1 with 8 channels, a cantilever low-pressure apparatus, 30 cm2 rings; channel 1
// runs a consolidation test of two stages (12.5 kPa for 60 min, then 100 kPa as a t90
// stage). Every value that lands in the block is distinct enough to be recognised.
inline params::PackSnapshot minimalSnapshot()
{
    params::PackSnapshot s;
    s.Tai_Index = 0;
    s.Channel_Total = 8;
    s.Data_Length = 4000;
    s.T90_FixedTime = {6, 15, 30, 60, 120, 240, 360, 480, 600, 720, 840, 960, 1080, 1200, 1320, 1440};
    s.Check_YQBXL = false;
    s.Pressure_Class = 0;

    params::CS_Record& r = s.record;
    for (int j = 0; j < 11; ++j) {
        r.K[0][j] = QString::number(1000 + 100 * j);
        r.K[64][j] = QString::number(70000 + 50 * j);
    }
    r.TDZT[0] = 1;
    r.WLFP[0] = 2;
    r.WYCGQLC[0] = 1;
    r.CZSP[0] = 1;
    r.WLFP[1] = 5;  // unused channel: its valve and range are not packed
    r.WYCGQLC[1] = 1;

    r.BZ[1] = 100;
    r.DY[0] = 1.5f;
    r.DY[1] = 2;
    r.ZY[0] = 9;  // middle-pressure and high-pressure columns: not used by this apparatus
    r.GY[0] = 9;
    r.mm10[1] = 1;
    r.mm20[10] = 20;

    r.HZ[0] = 12.5f;
    r.CJSJ[0] = 60;
    r.PWJG[0] = 10;
    r.HZ[1] = 100;
    r.CJSJ[1] = 0;
    r.T90 = {30, 60, 0, 0};

    r.DYJH_JZ[0] = 1.5f;
    r.DYJH_KZWC[0] = 0.5f;
    r.DYJH_WTKZ[0] = 3;
    r.DYJH_JZ[3] = 2;
    r.DYJH_KZWC[3] = 1;
    r.DYJH_WTKZ[3] = 4;

    r.JLDYLJZ_DY = 1.2f;
    r.LDYLWC_DY = 0.3f;
    r.LDYLWTKZ_DY = 7;
    r.JLDYLJZ_ZY = 9;
    r.MJYLGZYS = 30;
    r.MJYLGZJG = 60;
    r.YLYDDGYS = 5;
    r.YLYGDDYS = 6;
    r.SYJSDYCXHP = 50;
    r.DYCXHHYS = 300;
    r.DECXHP = 10;

    r.HDMJ = 0;
    r.JHHJSPDFF = 1;
    r.HTJSZDPBSYBXZ = 0.015f;
    r.GJWDBZ = 0.01f;
    r.HTWDBZ = 0.015f;
    r.GYQHYL = 400;
    r.GJYXS = 0;
    r.GJYXH = 0;
    r.LDYLTZ = 1;
    r.GYLDFJYL = 2;
    r.LDYL = {5, 7, 9};
    r.QYDCZ = 1;
    r.PQYDBZ = 80;
    r.GZCS = 3;
    return s;
}

// Little-endian unsigned value of `width` bytes at `offset`.
inline std::int64_t field(const std::vector<std::uint8_t>& block, int offset, int width)
{
    std::int64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value * 256 + block.at(offset + i);
    return value;
}

inline std::string text(const QString& s) { return s.toStdString(); }

} // namespace packfixture
