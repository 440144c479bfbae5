// The parameters an installation starts with are a block each bench unit can run.
#include "params/defaultparams.h"
#include "params/pack.h"
#include "params/pressurecheck.h"

#include <gtest/gtest.h>

// Packs the default record of both bench units and expects every packing step to succeed. Each
// pass builds a snapshot from the unit's model, runs Pack_Parameter on it, then feeds the same
// record, channel count and pressure class into the consolidation and loess check records for
// Pack_CheckData. A change to the defaults that breaks a packing limit therefore fails here, under
// the unit's trace.
TEST(PackDefaults, EachDefaultUnitRecordPacks)
{
    for (int u = 0; u < 2; ++u) {
        SCOPED_TRACE(testing::Message() << "unit " << u + 1);
        const params::UnitModel& unit = params::kBenchUnits[u];
        params::PackSnapshot s;
        s.record = params::defaultRecord(unit, params::kBenchDataLength);
        s.Tai_Index = static_cast<std::uint8_t>(u);
        s.Channel_Total = static_cast<std::uint8_t>(unit.channels);
        s.Data_Length = params::kBenchDataLength;
        s.T90_FixedTime = params::defaultFixedTimes();
        s.Pressure_Class = unit.pressureClass;
        const params::PackResult result = params::Pack_Parameter(s);
        // Empty text is the success result; a failing group would put its message here, so the
        // test output shows which one refused.
        EXPECT_EQ(result.text.toStdString(), "");
        EXPECT_EQ(result.Channels_In_Use, std::optional<std::uint8_t>(unit.channels));

        const params::PackResult consolidation = params::Pack_CheckData(
            params::consolidationCheckRecord(s.record, s.Channel_Total, s.Pressure_Class), s.Channel_Total,
            s.Data_Length);
        EXPECT_EQ(consolidation.text.toStdString(), "");
        const params::PackResult loess =
            params::Pack_CheckData(params::loessCheckRecord(s.record, s.Channel_Total), s.Channel_Total, s.Data_Length);
        EXPECT_EQ(loess.text.toStdString(), "");
    }
}
