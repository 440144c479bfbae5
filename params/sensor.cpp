/*
 * Turns the sensor coefficient texts into 32-bit integers and applies the calibration shift to
 * displacement sensors that have complete calibration values. The table starts at zero, and an
 * entry whose result does not fit is simply left so. The record overload only passes its columns
 * on.
 */
#include "params/sensor.h"

#include "platform/vbnum.h"

#include <cmath>
#include <limits>

namespace params {

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// A value that does not fit a signed 32-bit integer counts as 0.
std::int32_t roundedOrZero(double value)
{
    return static_cast<std::int32_t>(platform::roundToInt(value, kInt32Min, kInt32Max).value_or(0));
}

} // namespace

SensorTable CorrectSensorTables(const Column<Column<QString, kSensorReadings>, kSensors>& T,
                                const Column<QString, kSensors>& A,
                                const Column<float, kSensors>& F,
                                const Column<QString, kSensors>& B)
{
    SensorTable Q{};
    for (int s = 0; s < kSensors; ++s) {
        const double numberA = platform::leadingNumber(A[s]);
        const double numberB = platform::leadingNumber(B[s]);
        // Tested on the unrounded numbers: an f0 of 0.4 counts as present although b becomes 0.
        const bool corrected = s < kPressureSensor && numberB != 0 && numberA != 0 && F[s] != 0;
        const std::int64_t a = roundedOrZero(numberA);
        const std::int64_t b = roundedOrZero(numberB);
        for (int j = 0; j < kSensorReadings; ++j) {
            const std::int64_t v = roundedOrZero(platform::leadingNumber(T[s][j]));
            if (!corrected) {
                Q[s][j] = static_cast<std::int32_t>(v);
                continue;
            }
            // With F = 2, a = 10000, b = 15000 and v = 6000 the term is 2 x 5000 x 4000 / 1000000
            // = 40, and the entry becomes 5960. A v above a makes the term negative and so raises
            // the entry.
            const double term = static_cast<double>(F[s]) * static_cast<double>(std::llabs(b - a))
                                * static_cast<double>(a - v) / 1000000.0;
            const auto r = platform::roundToInt(term, kInt32Min, kInt32Max);
            if (!r)
                continue;  // stays 0
            // Subtracted in 64 bits, because two 32-bit values can differ by more than 32 bits
            // hold.
            const std::int64_t q = v - *r;
            if (q >= kInt32Min && q <= kInt32Max)
                Q[s][j] = static_cast<std::int32_t>(q);
        }
    }
    return Q;
}

SensorTable CorrectSensorTables(const CS_Record& record)
{
    return CorrectSensorTables(record.K, record.K12, record.K13, record.f0);
}

} // namespace params
