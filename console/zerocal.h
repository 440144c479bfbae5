#pragma once
// Storing the zero calibration of a unit's displacement sensors: the later of the two
// latest frequency samples of each channel in use becomes the sensor's zero reading f0
// in table CGQ of the unit's parameter database, after the checks of stability (the two
// samples differ by at most 10) and plausibility (the new reading lies within 500 of a
// stored zero). All rows are written in one transaction, or none.
#include "console/operatorconsole.h"

#include <array>
#include <cstdint>
#include <optional>

namespace console {

constexpr int kCalibChannels = 64;
constexpr std::int64_t kStableLimit = 10;
constexpr double kPlausibleLimit = 500;

// Calib_Data of one unit: (0, c) the earlier sample a, (1, c) the later one b.
using CalibData = std::array<std::array<std::int32_t, kCalibChannels>, 2>;

// The samples of the running calibrations, kept per unit by the unit panels' status
// decoding.
class CalibrationStore {
public:
    virtual ~CalibrationStore() = default;
    // Both samples of unit `index`, or nothing while it has fewer than two.
    virtual std::optional<CalibData> samples(std::int16_t index) const = 0;
    // The calibration of unit `index` ends: Calib_Mode off, Calib_Count 0, the tool
    // Menu_Save_f0 of its menu bar hidden.
    virtual void endCalibration(std::int16_t index) = 0;
};

class ZeroCalibration {
public:
    ZeroCalibration(OperatorConsole& console, CalibrationStore& store) : console_(console), store_(store) {}

    // Run by the poll loop for local code 109 of unit `index`.
    void Save_f0(std::int16_t index);

private:
    void leaveQuestion(std::int16_t index);
    void report(const QString& text);

    OperatorConsole& console_;
    CalibrationStore& store_;
};

} // namespace console
