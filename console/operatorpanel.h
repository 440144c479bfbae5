#pragma once
// Connects a unit panel's six buttons, its menu bar Show_Bar and the double-click on its
// title label Show_Label to the operator commands.
#include "console/mainform.h"
#include "console/operatorcommands.h"

namespace console {

// The panel's widgets must outlive nothing but the panel; `commands` must outlive the
// panel.
void connectOperatorCommands(UnitPanel& panel, std::int16_t index, OperatorCommands& commands);

} // namespace console
