#pragma once
// The parameter window's view of the console, over the main window's poll loop.
#include "console/pollloop.h"
#include "editor/editorconsole.h"

namespace console {

class LoopEditorConsole : public editor::EditorConsole {
public:
    explicit LoopEditorConsole(const PollLoop& loop) : loop_(loop) {}

    bool Unit_Online(int unit) const override;
    params::UnitInfo Unit_Infos(int unit) const override;
    // -1 for an index outside Port_List.
    std::int32_t Port_List(std::int32_t portIndex) const override;
    std::uint8_t Channel_Total(int unit) const override;
    std::int16_t Max_Load(int unit) const override;
    std::uint8_t Beam_Type(int unit) const override;
    std::int16_t configuredMaxLoad(int unit) const override;

private:
    const PollLoop& loop_;
};

} // namespace console
