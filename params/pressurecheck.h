#pragma once
// Pressure-check reference blocks: the parameter blocks a unit runs its loading
// self-check with, one for the consolidation method (GJ) and one for the loess method
// (HT), kept as \ini\PressureCheckData_GJ<n>.dat and \ini\PressureCheckData_HT<n>.dat.
#include "params/cs_record.h"
#include "params/pack.h"

#include <QString>
#include <array>
#include <cstdint>

namespace params {

// Packs a check record like Pack_Parameter, with the reference block's own rules: no
// pre-check, 30 cm2 calibration factors, all 64 channel entries, the fixed t90 schedule,
// the unit's channel count as the recorded channels and no 968 cap. A reference block
// neither reads nor gives Channels_In_Use.
PackResult Pack_CheckData(const CS_Record& record, std::uint8_t Channel_Total, std::int32_t Data_Length);

// The check records of a unit's record: its sensors, calibration and control values with
// the stages and channel states of the check.
CS_Record consolidationCheckRecord(const CS_Record& record, std::uint8_t Channel_Total,
                                   std::uint8_t Pressure_Class);
CS_Record loessCheckRecord(const CS_Record& record, std::uint8_t Channel_Total);

struct PressureCheckFile {
    QString method;       // "GJ" or "HT"
    QString path;         // the file's absolute path
    QString text;         // "" when the block packed, else the text of the group that failed
    bool written = false; // the file now holds this block
    QString fileError;    // why the file could not be written or removed; names the file
};

// Packs both reference blocks of unit snapshot.Tai_Index and writes each that packed
// whole (exactly its 2435 bytes, through a temporary file renamed into place). A block
// that fails removes the unit's older file of that method, so that no stale block is
// sent. Each file is handled on its own; a failure of one does not stop the other.
std::array<PressureCheckFile, 2> Make_PressureCheckData(const PackSnapshot& snapshot);

} // namespace params
