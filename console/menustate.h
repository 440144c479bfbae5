#pragma once
// Which commands of a unit panel the operator may use, by the unit's state, whether it is
// online and current, and the console's service mode. Pure decisions; the unit panel
// (console/unitpanel.h) puts them on the menu bar model and the buttons.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace console {

// A tool of the unit's menu bar (band and key), or a panel button (empty band).
struct CommandKey {
    const char* band;
    const char* key;
};

// Every tool and button whose enabled flag follows the unit's state, in a fixed order.
const std::vector<CommandKey>& stateCommands();

struct CommandSetting {
    CommandKey command;
    bool enabled;
};

struct CommandDecision {
    std::vector<CommandSetting> settings;  // only what is set; the rest keeps its flag
    std::optional<bool> valveControlVisible;  // Menu_Valve_Control
    std::optional<bool> runLampSolid;         // Shape_Run: solid, or hollow (outline only)
};

// Refresh_Command's decision for one panel. A panel whose unit is offline or not current
// has every state command disabled but the three tools of "查看试验信息", which keep
// theirs; a state outside the table (6, 10, 13-17, 31, 32, above 37) changes no command.
// A tool the console cannot carry out (OperatorCommands::alwaysDisabled) is disabled in
// every state.
CommandDecision decideCommands(std::uint8_t state, bool online, bool current, bool serviceMode);

// A panel takes input only while its unit is online and current.
constexpr bool panelActive(bool online, bool current) { return online && current; }

} // namespace console
