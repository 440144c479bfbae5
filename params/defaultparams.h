#pragma once
// The parameters an installation starts with: a workable consolidation test for each
// unit of the bench, within the unit's pressure class and data area, every value within
// the parameter window's limits outside expert mode.
#include "params/cs_record.h"

#include <cstdint>

namespace params {

struct UnitModel {
    int channels = 64;                 // 1..64
    std::uint8_t pressureClass = 0;    // 0 low (800 kPa), 1 middle (1600 kPa), 2 high (3200 kPa)
    std::uint8_t beamIndex = 0;        // 0 cantilever, 1 simply supported
};

// The units of the simulated bench and the length of their data area.
constexpr UnitModel kBenchUnits[2] = {{64, 2, 0}, {16, 0, 1}};
constexpr std::int32_t kBenchDataLength = 62000;

// The default record of a unit: every channel within the unit's channel count runs a
// consolidation test on a schedule of doubling loads up to the class's maximum load,
// with t90 stages only where each channel's share of the data area holds them.
CS_Record defaultRecord(const UnitModel& unit, std::int32_t dataLength);

// The sixteen fixed t90 reading times, seconds: the square-root-of-time readings of
// 0.1, 0.25, 1, 2.25, 4, ..., 49 and 64 minutes.
T90_FixedTime defaultFixedTimes();

} // namespace params
