#pragma once
// The command codes of the console: device codes 1-62 travel to a unit, local codes
// (100 and above) are run by the poll loop itself.
#include <cstdint>

namespace console {

enum Command_Code : std::int32_t {
    Comm_Identify = 1,
    Comm_StartupCJQ = 2,
    Comm_StatusInitialization = 3,
    Comm_SenorZero_YL = 4,
    Comm_AddP0 = 5,
    Comm_SenorZero_WY = 6,
    Comm_TestBegin = 7,
    Comm_CursorFixed = 8,
    Comm_ChangeFixedChannel = 9,
    Comm_ExitCursorFixed = 10,
    Comm_LoessFounder = 11,
    Comm_CollectionOnce = 12,
    Comm_Show_Change = 13,
    Comm_SetAuto = 14,
    Comm_SetManual = 15,
    Comm_ProgressOver = 16,
    Comm_CJQRestore = 17,
    Comm_SenorFix = 18,
    Comm_JXPressureCheck = 19,
    Comm_WriteParameter = 20,
    Comm_ChangeBXZ = 21,
    Comm_SendData = 22,
    Comm_SendGoing = 25,
    Comm_CheckParameter = 26,
    Comm_ReadStatus = 27,
    Comm_ReadLoadStatus = 28,
    Comm_ShowNextTime = 29,
    Comm_ShowPlusPressure = 30,
    Comm_ReadDataLength = 31,
    Comm_ShowData = 32,
    Comm_SaveData = 33,
    Comm_ReadSensorStatus = 34,
    Comm_ReadLoessStandard = 35,
    Comm_ForceUnloadPressure = 37,
    Comm_ReadData = 38,
    Comm_ReadGoing = 39,
    Comm_ManualPlusPressure = 40,
    Comm_ManualUnloadPressure = 41,
    Comm_StopPlusOrUnloadPressure = 42,
    Comm_CloseAllNetValve = 43,
    Comm_OpenAllNetValve = 44,
    Comm_OpenNetValve = 45,  // 45-52: network valve code - 44
    Comm_CloseExhaustValve = 53,
    Comm_OpenExhaustValve = 54,
    Comm_OpenLowPressureValve = 55,
    Comm_OpenHighPressureValve = 56,
    Comm_OpenHighPressureProtectValve = 57,
    Comm_CloseHighPressureProtectValve = 58,
    Comm_ForceInitialization = 59,
    Comm_SendApplication = 60,
    Comm_StartApplication = 62,

    Comm_Refresh_Communication = 100,
    Comm_Set_Parameter = 101,
    Comm_DataBase = 102,
    Comm_change_Port = 104,
    Comm_ChangeLoessStandard = 108,
    Comm_Save_f0 = 109,
    Comm_Exit = 255,
};

constexpr std::int32_t kFirstLocalCode = 100;

// What a command is part of, fixed when it is queued: a raw command (the raw read or the
// raw command file) has its reply reported as done instead of handled, and a download
// command (the application download and its start) keeps the unit's status polls off.
enum class CommandKind : std::uint8_t { Plain, Raw, Download };

// The member name of a code ("Comm_OpenNetValve" for 45-52), or null for a code
// without one (23, 24, 36, 61 and every value outside the table).
const char* commandName(std::int32_t code);

} // namespace console
