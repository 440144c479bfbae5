/*
 * Turns a unit's state into the enabled flags of its panel commands, without touching a widget.
 * The state picks a column, and each row of one constant table holds a command's mark in that
 * column. decideCommands deals first with a panel that is offline or not current, where the marks
 * play no part, and otherwise turns the marks into settings, leaving out the commands the table
 * does not set. stateCommands lists the commands of the same table in the same order.
 */
#include "console/menustate.h"

#include "console/operatorcommands.h"
#include "console/status.h"

#include <array>
#include <string_view>

namespace console {

namespace {

// The columns of the table: one per group of states with equal settings.
int columnOf(std::uint8_t state)
{
    // The result indexes Row::columns: states 9 and 28 both read character 8. A new column
    // therefore needs one more character in every row.
    switch (state) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 5;
    case 7: return 6;
    case 8: return 7;
    case 9:
    case 28: return 8;
    case 11: return 9;
    case 12: return 10;
    case 18:
    case 19: return 11;
    case 29:
    case 30:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37: return 12;
    // 28 has its own case above, so 20 to 27 can be taken as a range here. -1 means that the table
    // has no column for the state.
    default: return state >= 20 && state <= 27 ? 12 : -1;
    }
}

struct Row {
    CommandKey command;
    // One character per column, states 0, 1, 2, 3, 4, 5, 7, 8, 9|28, 11, 12, 18|19 and
    // 20-27|29|30|33-37: '1' enabled, '0' disabled, '-' not set.
    std::string_view columns;
};

constexpr const char* kMainMenu = "MainMenu";
constexpr const char* kButton = "";

// Each string must hold 13 characters, because decideCommands indexes it without a check. The
// array size must match the number of rows: a row short would leave an entry with null keys and no
// marks.
const std::array<Row, 29> kTable{{
    {{kMainMenu, "Menu_Cursor_Control"}, "0001000000100"},
    {{kMainMenu, "Menu_Progress_Control"}, "1111111111111"},
    {{kMainMenu, "Menu_Other"}, "1111111111111"},
    {{kMainMenu, "Menu_Valve_Control"}, "0011111100011"},
    {{kMainMenu, "Menu_Show_Information"}, "0011111100010"},
    {{kMainMenu, "Menu_SaveData"}, "1111001100010"},
    {{kMainMenu, "Menu_Save_f0"}, "1111111111111"},
    {{kButton, "Command_Statusinitialization"}, "1111111111111"},
    {{kButton, "Command_SenorZero_YL"}, "0001100000000"},
    {{kButton, "Command_AddP0"}, "0000100000000"},
    {{kButton, "Command_SenorZero_WY"}, "0001111000000"},
    {{kButton, "Command_TestBegin"}, "0000001000000"},
    {{"SubMenu_Command", "SubMenu_StatusInitialization"}, "1011111111111"},
    {{"SubMenu_Command", "SubMenu_SenorZero_YL"}, "0001000000000"},
    {{"SubMenu_Command", "SubMenu_SenorZero_WY"}, "0011111000000"},
    {{"SubMenu_Command", "SubMenu_AddP0"}, "0000100000000"},
    {{"SubMenu_Command", "SubMenu_TestBegin"}, "0000001000000"},
    {{"SubMenu_Other", "SubMenu_CJQRestore"}, "1111111111111"},
    {{"SubMenu_Other", "SubMenu_SenorFix"}, "0001000000000"},
    {{"SubMenu_Other", "SubMenu_JXPressureCheck"}, "0001000000000"},
    {{"SubMenu_Other", "SubMenu_Show_Change"}, "0001000001000"},
    {{"SubMenu_Other", "SubMenu_ForceInitialization"}, "1111111111111"},
    {{"SubMenu_Progress_Control", "SubMenu_CollectionOnce"}, "0001000100000"},
    {{"SubMenu_Progress_Control", "SubMenu_ProgressOver"}, "1111111111111"},
    {{"SubMenu_Progress_Control", "SubMenu_LoessFounder"}, "0001000100000"},
    {{"SubMenu_Progress_Control", "SubMenu_ChangeLoessStandard"}, "0001111100000"},
    {{"SubMenu_Show_Information", "SubMenu_ShowNextTime"}, "---00001---0-"},
    {{"SubMenu_Show_Information", "SubMenu_ShowPlusPressure"}, "---00001---1-"},
    {{"SubMenu_Show_Information", "SubMenu_ShowData"}, "---10001---1-"},
}};

bool isShowInformation(const CommandKey& command)
{
    // The string_view makes this a comparison of characters; two const char pointers would be
    // compared by address.
    return std::string_view(command.band) == "SubMenu_Show_Information";
}

} // namespace

const std::vector<CommandKey>& stateCommands()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<CommandKey> keys = [] {
        std::vector<CommandKey> all;
        for (const Row& row : kTable)
            all.push_back(row.command);
        return all;
    }();
    return keys;
}

CommandDecision decideCommands(std::uint8_t state, bool online, bool current, bool serviceMode)
{
    CommandDecision decision;
    // This branch returns before the lamp and the valve menu are decided, so both optionals stay
    // empty.
    if (!panelActive(online, current)) {
        for (const Row& row : kTable)
            if (!isShowInformation(row.command))
                decision.settings.push_back({row.command, false});
        return decision;
    }
    // Decided before the column is looked up: a state without a column, such as 6, still yields
    // the lamp and the valve menu, with an empty settings list.
    decision.runLampSolid = state != State_Reset && state != State_WaitStartup;
    decision.valveControlVisible = serviceMode;
    const int column = columnOf(state);
    if (column < 0)
        return decision;
    for (const Row& row : kTable) {
        const char mark = row.columns[static_cast<std::size_t>(column)];
        // SubMenu_ShowData gives true in state 3, false in state 4 and no entry at all in state 9.
        // SubMenu_CJQRestore is marked '1' in all columns, yet alwaysDisabled turns it into false.
        if (mark != '-')
            decision.settings.push_back(
                {row.command, mark == '1' && !OperatorCommands::alwaysDisabled(QString::fromLatin1(row.command.key))});
    }
    return decision;
}

} // namespace console
