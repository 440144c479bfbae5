/*
 * Reads the poll loop's per-unit state for the parameter window through a const reference, so
 * values are current at each call and nothing is changed. A unit other than 0 or 1 gives false, 0
 * or an empty record instead of indexing the arrays.
 */
#include "console/loopeditorconsole.h"

namespace console {

namespace {

bool validUnit(int unit) { return unit == 0 || unit == 1; }
std::size_t slot(int unit) { return static_cast<std::size_t>(unit); }

} // namespace

bool LoopEditorConsole::Unit_Online(int unit) const
{
    return validUnit(unit) && loop_.Unit_Online[slot(unit)];
}

params::UnitInfo LoopEditorConsole::Unit_Infos(int unit) const
{
    if (!validUnit(unit))
        return {};
    const UnitInfo& info = loop_.Unit_Infos[slot(unit)];
    return {info.Port_Index, info.Beam_Index, info.Pressure_Class};
}

std::int32_t LoopEditorConsole::Port_List(std::int32_t portIndex) const
{
    // The sign is tested first: cast to size_t, a negative index would turn into a huge one.
    if (portIndex < 0 || static_cast<std::size_t>(portIndex) >= loop_.Port_List.size())
        return -1;
    return loop_.Port_List[static_cast<std::size_t>(portIndex)];
}

std::uint8_t LoopEditorConsole::Channel_Total(int unit) const
{
    return validUnit(unit) ? loop_.Channel_Total[slot(unit)] : 0;
}

std::int16_t LoopEditorConsole::Max_Load(int unit) const
{
    return validUnit(unit) ? loop_.Max_Load[slot(unit)] : 0;
}

std::uint8_t LoopEditorConsole::Beam_Type(int unit) const
{
    return validUnit(unit) ? loop_.Unit_Configs[slot(unit)].Beam_Type : 0;
}

std::int16_t LoopEditorConsole::configuredMaxLoad(int unit) const
{
    if (!validUnit(unit))
        return 0;
    // Worked out from the unit's configuration, unlike Max_Load, which returns the loop's stored
    // value; a configuration that acceptanceOf gives no result for counts as 0.
    const std::optional<Acceptance> accepted = acceptanceOf(loop_.Unit_Configs[slot(unit)]);
    return accepted ? accepted->Max_Load : 0;
}

} // namespace console
