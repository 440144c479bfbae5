#pragma once
// What the parameter window reads of the console: the parameter store's view of the
// units, and what the pages need for their limits.
#include "params/paramwindowstate.h"

#include <cstdint>

namespace editor {

class EditorConsole : public params::ParamConsole {
public:
    // The unit's largest load (kPa) as identified; 0 when not identified since start-up.
    virtual std::int16_t Max_Load(int unit) const = 0;
    // Beam_Type of the unit's configuration record: 1 cantilever, 2 simply supported.
    virtual std::uint8_t Beam_Type(int unit) const = 0;
    // The largest load (kPa) that the unit's configuration record gives; 0 when the
    // record describes no unit.
    virtual std::int16_t configuredMaxLoad(int unit) const = 0;

    // The load limit of the pages: the identified unit's largest load, else the one its
    // record gives, else 3200 kPa. A unit that is switched off thus keeps its schedule.
    std::int16_t loadLimit(int unit) const
    {
        if (const std::int16_t identified = Max_Load(unit); identified > 0)
            return identified;
        if (const std::int16_t configured = configuredMaxLoad(unit); configured > 0)
            return configured;
        return 3200;
    }
};

} // namespace editor
