// The decision table of the commands of a unit panel over every state: online and
// current, online but not current, and offline; with and without service mode.
#include "console/menustate.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace console;

namespace {

// One column of the table per group of states: the keys enabled, and the keys the group
// leaves as they were; every other key is disabled.
struct Arm {
    // States that share one expected outcome. No state appears in two rows of the table, because
    // the lookup built from it keeps one row per state and a later row would replace an earlier
    // one.
    std::set<int> states;
    std::set<std::string> on;
    // A key here must have no entry at all in the decision, which differs from an entry that says
    // disabled.
    std::set<std::string> unset;
};

// "采集器复位" is not among them: the console cannot reset a unit, so it is disabled in
// every state, like every key no arm enables.
const std::set<std::string> kAlwaysOn{"Menu_Progress_Control",        "Menu_Other", "Menu_Save_f0",
                                      "Command_Statusinitialization", "SubMenu_ForceInitialization",
                                      "SubMenu_ProgressOver"};
// These three are the only keys a row leaves unset. Rows with an empty unset list decide them like
// any other key: state 3 enables SubMenu_ShowData and so expects the other two to be disabled.
const std::set<std::string> kShowInformation{"SubMenu_ShowNextTime", "SubMenu_ShowPlusPressure", "SubMenu_ShowData"};

// Takes the row's own keys by value and merges the common ones into that copy; a key named in both
// counts once. For state 1 this gives 1 + 6 = 7 enabled keys, so with 3 left unset the other 19 of
// the 29 must be disabled.
std::set<std::string> alwaysOnAnd(std::set<std::string> more)
{
    more.insert(kAlwaysOn.begin(), kAlwaysOn.end());
    return more;
}

std::vector<Arm> arms()
{
    // States without a row, such as 6, 10 or 31, are expected to change no command.
    return {
        {{0}, alwaysOnAnd({"Menu_SaveData", "SubMenu_StatusInitialization"}), kShowInformation},
        {{1}, alwaysOnAnd({"Menu_SaveData"}), kShowInformation},
        {{2},
         alwaysOnAnd({"Menu_Valve_Control", "Menu_Show_Information", "Menu_SaveData", "SubMenu_StatusInitialization",
                      "SubMenu_SenorZero_WY"}),
         kShowInformation},
        {{3},
         alwaysOnAnd({"Menu_Cursor_Control", "Menu_Valve_Control", "Menu_Show_Information", "Menu_SaveData",
                      "Command_SenorZero_YL", "Command_SenorZero_WY", "SubMenu_StatusInitialization",
                      "SubMenu_SenorZero_YL", "SubMenu_SenorZero_WY", "SubMenu_SenorFix", "SubMenu_JXPressureCheck",
                      "SubMenu_Show_Change", "SubMenu_CollectionOnce", "SubMenu_LoessFounder",
                      "SubMenu_ChangeLoessStandard", "SubMenu_ShowData"}),
         {}},
        {{4},
         alwaysOnAnd({"Menu_Valve_Control", "Menu_Show_Information", "Command_SenorZero_YL", "Command_AddP0",
                      "Command_SenorZero_WY", "SubMenu_StatusInitialization", "SubMenu_SenorZero_WY", "SubMenu_AddP0",
                      "SubMenu_ChangeLoessStandard"}),
         {}},
        {{5},
         alwaysOnAnd({"Menu_Valve_Control", "Menu_Show_Information", "Command_SenorZero_WY",
                      "SubMenu_StatusInitialization", "SubMenu_SenorZero_WY", "SubMenu_ChangeLoessStandard"}),
         {}},
        {{7},
         alwaysOnAnd({"Menu_Valve_Control", "Menu_Show_Information", "Menu_SaveData", "Command_SenorZero_WY",
                      "Command_TestBegin", "SubMenu_StatusInitialization", "SubMenu_SenorZero_WY", "SubMenu_TestBegin",
                      "SubMenu_ChangeLoessStandard"}),
         {}},
        {{8},
         alwaysOnAnd({"Menu_Valve_Control", "Menu_Show_Information", "Menu_SaveData", "SubMenu_StatusInitialization",
                      "SubMenu_CollectionOnce", "SubMenu_LoessFounder", "SubMenu_ChangeLoessStandard",
                      "SubMenu_ShowNextTime", "SubMenu_ShowPlusPressure", "SubMenu_ShowData"}),
         {}},
        {{9, 28}, alwaysOnAnd({"SubMenu_StatusInitialization"}), kShowInformation},
        {{11}, alwaysOnAnd({"SubMenu_StatusInitialization", "SubMenu_Show_Change"}), kShowInformation},
        {{12}, alwaysOnAnd({"Menu_Cursor_Control", "SubMenu_StatusInitialization"}), kShowInformation},
        {{18, 19},
         alwaysOnAnd({"Menu_Valve_Control", "Menu_Show_Information", "Menu_SaveData", "SubMenu_StatusInitialization",
                      "SubMenu_ShowPlusPressure", "SubMenu_ShowData"}),
         {}},
        {{20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 33, 34, 35, 36, 37},
         alwaysOnAnd({"Menu_Valve_Control", "SubMenu_StatusInitialization"}),
         kShowInformation},
    };
}

// Turns the list of settings into a lookup by key. A key set twice fails the calling test but does
// not stop it, and the map keeps the first value.
std::map<std::string, bool> settingsOf(const CommandDecision& decision)
{
    std::map<std::string, bool> settings;
    for (const CommandSetting& s : decision.settings)
        EXPECT_TRUE(settings.emplace(s.command.key, s.enabled).second) << "set twice: " << s.command.key;
    return settings;
}

} // namespace

TEST(CommandTable, TheTableCoversTheTwentyNineCommandsOfThePanel)
{
    // The set drops repeats, so the count below is of distinct keys.
    std::set<std::string> keys;
    for (const CommandKey& k : stateCommands())
        keys.insert(k.key);
    EXPECT_EQ(keys.size(), 29u);
    // A misspelt key in a row would otherwise go unnoticed, since the state test looks up only the
    // keys that stateCommands() returns.
    for (const Arm& arm : arms()) {
        for (const std::string& key : arm.on)
            EXPECT_EQ(keys.count(key), 1u) << key;
    }
}

TEST(CommandTable, EveryStateOfAnOnlineCurrentUnit)
{
    std::map<int, const Arm*> armOf;
    // The map below holds pointers into this vector, so it must stay alive and unchanged until the
    // loops end.
    const std::vector<Arm> table = arms();
    for (const Arm& arm : table)
        for (int state : arm.states)
            armOf[state] = &arm;

    // Service mode may change only the visibility of the valve control; both passes expect the
    // same row of commands.
    for (bool service : {false, true}) {
        // Covers each value a byte can hold. The counter is an int because a std::uint8_t would
        // wrap from 255 to 0 and never end the loop.
        for (int state = 0; state < 256; ++state) {
            SCOPED_TRACE(state);
            const CommandDecision decision = decideCommands(static_cast<std::uint8_t>(state), true, true, service);
            // Checked before the row is looked up, so it also holds for states without one: false
            // for 0 and 1, true from 2 on.
            EXPECT_EQ(decision.runLampSolid, state > 1);
            EXPECT_EQ(decision.valveControlVisible, service);
            const std::map<std::string, bool> settings = settingsOf(decision);
            const auto arm = armOf.find(state);
            if (arm == armOf.end()) {
                EXPECT_TRUE(settings.empty()) << "a state without an arm changes no command";
                continue;
            }
            // Walks the full command list rather than the settings returned, so a command the
            // decision forgot is found too.
            for (const CommandKey& k : stateCommands()) {
                const std::string key = k.key;
                const auto found = settings.find(key);
                if (arm->second->unset.count(key)) {
                    EXPECT_EQ(found, settings.end()) << key << " is left as it was";
                } else {
                    // Must be fatal, because the next line dereferences the iterator.
                    ASSERT_NE(found, settings.end()) << key;
                    EXPECT_EQ(found->second, arm->second->on.count(key) == 1) << key;
                }
            }
        }
    }
}

TEST(CommandTable, AnOfflineOrOtherUnitHasEveryCommandDisabledButTheInformationTools)
{
    // The three combinations in which the unit is not both online and current.
    for (const auto& [online, current] : {std::pair{false, true}, std::pair{true, false}, std::pair{false, false}}) {
        // The first four states have a row in the table, 31 and 255 have none; here both kinds
        // must give the same result.
        for (int state : {0, 3, 8, 18, 31, 255}) {
            const CommandDecision decision = decideCommands(static_cast<std::uint8_t>(state), online, current, true);
            EXPECT_EQ(decision.runLampSolid, std::nullopt);
            // No value is expected even though service mode is on in these calls.
            EXPECT_EQ(decision.valveControlVisible, std::nullopt);
            const std::map<std::string, bool> settings = settingsOf(decision);
            // 29 commands less the 3 information tools.
            EXPECT_EQ(settings.size(), 26u);
            for (const CommandKey& k : stateCommands()) {
                // The information tools must be absent from the settings, not disabled. For the
                // rest, at() throws on a missing key, which also fails the test.
                if (kShowInformation.count(k.key))
                    EXPECT_EQ(settings.count(k.key), 0u) << k.key;
                else
                    EXPECT_FALSE(settings.at(k.key)) << k.key;
            }
        }
    }
    EXPECT_FALSE(panelActive(true, false));
    EXPECT_FALSE(panelActive(false, true));
    EXPECT_TRUE(panelActive(true, true));
}
