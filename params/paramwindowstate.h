#pragma once
// The fields of the parameter window that the parameter store works on, as a plain
// object the window owns, and what the parameter store needs of the console.
#include "params/cs_record.h"
#include "params/paramdb.h"

#include <array>
#include <cstdint>

namespace params {

struct ParamWindowState {
    std::uint8_t Tai_Index = 0;               // the unit shown, 0 or 1; n = Tai_Index + 1 in file names
    std::array<CS_Record, 2> CS_Records{};    // one record per unit
    params::T90_FixedTime T90_FixedTime{};    // fixed t90 reading times (s), loaded, never stored
    bool Expert_Mode = false;
    bool Check_P0 = false;                    // "做北京地区P0试验": not stored in the database
    bool Check_YQBXL = false;                 // "做仪器变形量试验": not stored in the database
};

// What the console knows of a unit that the parameter store reads.
struct UnitInfo {
    std::int32_t Port_Index = 0;              // index into Port_List
    std::uint8_t Beam_Index = 0;              // 0 cantilever, 1 simply supported
    std::uint8_t Pressure_Class = 0;          // 0 low, 1 middle, 2 high
};

// The console's side, seen from the parameter window. The console implements it; the
// parameter store does not depend on the console.
class ParamConsole : public UnitIdentities {
public:
    virtual bool Unit_Online(int unit) const = 0;
    virtual UnitInfo Unit_Infos(int unit) const = 0;
    // The chip index of a port found by the console's enumeration.
    virtual std::int32_t Port_List(std::int32_t portIndex) const = 0;
    // Channels of the identified unit, 0..64 (0: not identified).
    virtual std::uint8_t Channel_Total(int unit) const = 0;

    // The chip index of unit `unit`: Port_List(Unit_Infos(unit).Port_Index).
    std::int32_t unitPort(int unit) const { return Port_List(Unit_Infos(unit).Port_Index); }

    UnitIdentity unitIdentity(int unit) const final
    {
        const UnitInfo info = Unit_Infos(unit);
        return {info.Beam_Index, info.Pressure_Class};
    }
};

} // namespace params
