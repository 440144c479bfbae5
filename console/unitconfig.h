#pragma once
// The configuration record of a unit (pz1.sys, pz2.sys in the program folder): which
// serial the unit answers with, its beam type, channel count and the channel ranges of
// its pressure classes. Loaded at every re-initialisation, written back once at exit.
#include "platform/bytes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace console {

constexpr std::size_t kUnitConfigBytes = 64;

struct UnitConfig {
    std::uint8_t Unit_No = 0;
    std::array<std::uint8_t, 6> Serial_No{};  // code page 936 text, blank padded
    std::uint8_t Beam_Type = 0;
    std::uint8_t reserved8 = 0;
    std::int16_t Channel_Num = 0;
    std::array<std::int32_t, 3> Channel_Range{};  // low, middle, high pressure class
    std::array<std::uint8_t, 10> reserved23{};
    std::array<std::uint8_t, 10> reserved33{};
    std::array<std::uint8_t, 10> Install_Date{};
    std::array<std::uint8_t, 10> reserved53{};
    std::uint8_t reserved63 = 0;

    // Serial_No as text (what an identity reply is compared with).
    QString serialText() const;
    // Configured: Serial_No is not six blanks.
    bool isConfigured() const;
};

// The 64 bytes of the file; nothing when `bytes` is not exactly 64 long.
std::optional<UnitConfig> decodeUnitConfig(const platform::Bytes& bytes);
platform::Bytes encodeUnitConfig(const UnitConfig& config);

// What a unit takes from its record when it is accepted.
struct Acceptance {
    std::uint8_t Channel_Total = 0;
    std::uint8_t Beam_Index = 0;      // 0 cantilever, 1 simply supported
    std::uint8_t Pressure_Class = 0;  // 0 low, 1 middle, 2 high
    std::int16_t Max_Load = 0;        // kPa
};

// Nothing when the record cannot describe a unit: a beam type other than 1 or 2, a
// channel count outside 1..64, or no pressure class with a range above 0. Such a unit
// is not accepted.
std::optional<Acceptance> acceptanceOf(const UnitConfig& config);

// Path of unit n's record (n = 1, 2) in the program folder.
QString unitConfigPath(int unitNo);

// InitUnitConfigs for one record: Unit_No := index + 1, the serial and the four texts
// blank, the numbers as they were; then LoadUnitConfig from the file.
void InitUnitConfig(UnitConfig& config, int index);
// Loads the file of the record's Unit_No when it is exactly 64 bytes; else keeps it.
void LoadUnitConfig(UnitConfig& config);

// The write-back at exit for unit n = index + 1: a configured record replaces the old
// file whole (the old one stays when the write fails), then is made read-only (0444);
// the file of a record that is not configured is removed. False with `error` naming the
// file and the reason when that failed.
bool writeBackUnitConfig(const UnitConfig& config, int index, QString* error = nullptr);

} // namespace console
