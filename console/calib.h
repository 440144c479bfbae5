#pragma once
// The displacement sensors' zero calibration samples of one unit: the last two
// frequency readings of every channel, how many are filled, and whether a calibration
// runs. Each unit keeps its own set, so that a unit switch never stores one unit's
// frequencies as the other unit's zero readings.
#include <array>
#include <cstdint>

namespace console {

constexpr int kChannels = 64;

struct CalibSamples {
    // [0] the older sample, [1] the newer one; index 1 is channel - 1.
    std::array<std::array<std::int32_t, kChannels>, 2> Calib_Data{};
    std::int32_t Calib_Count = 0;
    bool Calib_Mode = false;

    // The unit accepted the sensor zero calibration (code 18).
    void start()
    {
        Calib_Mode = true;
        Calib_Count = 0;
    }
    // The results were stored, or the operator gave up.
    void finish()
    {
        Calib_Mode = false;
        Calib_Count = 0;
    }
    // Two samples taken while a calibration runs: they can be compared and stored.
    bool complete() const { return Calib_Mode && Calib_Count >= 2; }

    bool operator==(const CalibSamples&) const = default;
};

// One full state-11 status of the unit: the first two fill the samples (whether a
// calibration runs or not); after that, while a calibration runs, the newer moves to the
// older and the reading becomes the newer. Returns true when the samples shifted, that
// is when "保存零点校正结果" is to be shown.
bool feedCalibration(CalibSamples& samples, const std::array<std::int32_t, kChannels>& frequencies);

} // namespace console
