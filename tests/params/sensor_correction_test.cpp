// The calibration correction of the displacement sensors.
#include "params/sensor.h"

#include <gtest/gtest.h>

using params::CorrectSensorTables;

namespace {

struct SensorCase {
    const char* name;
    // Row in the record and in the corrected table; 64 belongs to a pressure sensor, the other
    // rows used here to displacement sensors.
    int row;
    const char* k;    // the coefficient text (all eleven columns)
    const char* k12;
    float k13;
    const char* f0;
    int expected;     // every corrected coefficient of the row
};

} // namespace

TEST(SensorCorrection, ShiftsDisplacementSensorsByTheirZeroCalibration)
{
    // The expected values fit K - round(K13 * (K12 - K) * |f0 - K12| / 1000000), halves going to
    // the even number. First case: 0.5 * 7000 * 1000 / 1000000 = 3.5, rounded 4, so 8000 becomes
    // 7996. An empty K12, or an empty or zero f0, switches the shift off, but a K12 too large for
    // 32 bits enters as 0: 1.0 * -1000 * 1000 / 1000000 = -1 gives 1001.
    const SensorCase cases[] = {
        {"term 3.5 rounds to 4", 0, "8000", "15000", 0.5f, "16000", 7996},
        {"term 2.5 rounds to 2", 0, "10000", "15000", 0.5f, "16000", 9998},
        {"f0 below K12 by the same distance", 5, "8000", "15000", 0.5f, "14000", 7996},
        {"term -0.25 rounds to 0", 63, "5000", "4000", 2.5f, "4100", 5000},
        {"f0 empty", 1, "8000", "15000", 0.5f, "", 8000},
        {"f0 zero", 1, "8000", "15000", 0.5f, "0", 8000},
        {"K12 empty", 1, "8000", "", 0.5f, "16000", 8000},
        {"K13 zero", 1, "8000", "15000", 0, "16000", 8000},
        {"pressure sensor is never corrected", 64, "8000", "15000", 0.5f, "16000", 8000},
        {"coefficient 12345.5 rounds to even", 2, "12345.5", "", 0, "", 12346},
        {"coefficient 12344.5 rounds to even", 2, "12344.5", "", 0, "", 12344},
        {"coefficient without digits", 2, "abc", "", 0, "", 0},
        {"coefficient beyond 32 bits counts as 0", 2, "3000000000", "", 0, "", 0},
        {"K12 beyond 32 bits counts as 0 in the formula", 3, "1000", "1e12", 1.0f, "1000", 1001},
    };
    for (const SensorCase& c : cases) {
        SCOPED_TRACE(c.name);
        params::CS_Record r;
        r.K[c.row].fill(QString::fromUtf8(c.k));
        r.K12[c.row] = QString::fromUtf8(c.k12);
        r.K13[c.row] = c.k13;
        r.f0[c.row] = QString::fromUtf8(c.f0);
        const params::SensorTable q = CorrectSensorTables(r);
        for (int j = 0; j < 11; ++j)
            EXPECT_EQ(q[c.row][j], c.expected) << "column K" << j + 1;
    }
}

TEST(SensorCorrection, EachCoefficientIsCorrectedByItsOwnDistanceFromK12)
{
    params::CS_Record r;
    r.K[7][0] = QStringLiteral("8000");
    r.K[7][1] = QStringLiteral("10000");
    r.K[7][10] = QStringLiteral("15000");  // equal to K12: no shift
    r.K12[7] = QStringLiteral("15000");
    r.K13[7] = 0.5f;
    // The surrounding spaces must not make the text unreadable: f0 still counts as 16000, 1000
    // away from K12.
    r.f0[7] = QStringLiteral(" 16000 ");
    const params::SensorTable q = CorrectSensorTables(r);
    EXPECT_EQ(q[7][0], 7996);
    EXPECT_EQ(q[7][1], 9998);
    EXPECT_EQ(q[7][10], 15000);
    // Unlike an empty K12 or f0, an empty coefficient does not switch the correction off.
    EXPECT_EQ(q[7][2], -8) << "an empty coefficient reads 0 and is shifted by 7.5, rounded 8";
    EXPECT_EQ(q[6][0], 0) << "other rows untouched";
}
