#pragma once
// Module_CGQParameter: the calibration correction of the displacement sensors, applied
// to the sensor table before it is packed into a parameter block.
#include "params/cs_record.h"

#include <QString>
#include <array>
#include <cstdint>

namespace params {

// Q: the corrected coefficients K1..K11 of the 65 sensors (row 64: the pressure sensor).
using SensorTable = std::array<std::array<std::int32_t, kSensorReadings>, kSensors>;

// Fills the corrected table from the coefficient texts T (K1..K11), the reference values
// A (K12), the correction factors F (K13) and the zero readings B (f0) of all 65 sensors.
// A displacement sensor (rows 0..63) whose f0, K12 and K13 are all non-zero is shifted by
// F x |b - a| x (a - V) / 1000000; every other row is the rounded coefficients unchanged.
// Never fails: a value that cannot be converted or does not fit 32 bits counts as 0.
SensorTable CorrectSensorTables(const Column<Column<QString, kSensorReadings>, kSensors>& T,
                                const Column<QString, kSensors>& A,
                                const Column<float, kSensors>& F,
                                const Column<QString, kSensors>& B);

// The same for a record's K, K12, K13 and f0.
SensorTable CorrectSensorTables(const CS_Record& record);

} // namespace params
