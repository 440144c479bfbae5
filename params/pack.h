#pragma once
// Pack_Parameter: validates a unit's parameter record and packs it into its CS_Block.
#include "params/cs_record.h"
#include "platform/bytes.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace params {

// What the packers read of the parameter window and the console, taken as values when a
// download starts, so that it packs the record and unit it started with.
struct PackSnapshot {
    CS_Record record;                      // CS_Records(Tai_Index)
    std::uint8_t Tai_Index = 0;            // 0 or 1: the unit; n = Tai_Index + 1 in file names
    std::uint8_t Channel_Total = 0;        // channel count of the identified unit, 0..64
    std::int32_t Data_Length = 0;          // bytes of the unit's data area (reply to code 31)
    params::T90_FixedTime T90_FixedTime{}; // fixed t90 reading times, seconds
    bool Check_YQBXL = false;              // "做仪器变形量试验": 5 kPa more zero-point pressure
    std::uint8_t Pressure_Class = 0;       // Unit_Infos(Tai_Index).Pressure_Class
};

struct PackResult {
    QString text;                          // "" when the block is complete and may be sent
    platform::Bytes block;                 // 2435 bytes; on failure, what was packed so far
    // The 1-based number of the last used channel below Channel_Total (byte 2429), given
    // only for a complete block: a packing that fails leaves the console's value alone.
    std::optional<std::uint8_t> Channels_In_Use;

    bool ok() const { return text.isEmpty(); }
};

// Packs the snapshot's record group by group; the first group that fails ends the packing
// with its text. Reads nothing but the snapshot and changes nothing outside the result.
PackResult Pack_Parameter(const PackSnapshot& snapshot);

} // namespace params
