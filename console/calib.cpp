/*
 * Feeds one reading at a time into a caller-owned sample set; after start(), the third reading is
 * the first to return true.
 */
#include "console/calib.h"

namespace console {

bool feedCalibration(CalibSamples& samples, const std::array<std::int32_t, kChannels>& frequencies)
{
    if (samples.Calib_Count < 2) {
        // A negative count is taken as 0, keeping the index in range.
        const auto slot = static_cast<std::size_t>(samples.Calib_Count < 0 ? 0 : samples.Calib_Count);
        samples.Calib_Data[slot] = frequencies;
        samples.Calib_Count = static_cast<std::int32_t>(slot) + 1;
        return false;
    }
    if (!samples.Calib_Mode)
        return false;
    samples.Calib_Data[0] = samples.Calib_Data[1];
    samples.Calib_Data[1] = frequencies;
    return true;
}

} // namespace console
