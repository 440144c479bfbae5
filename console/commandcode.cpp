/*
 * Maps a command code to the spelling of its enumerator, for codes that arrive as plain integers.
 * The valve range is tested first, then a switch built from one macro line per enumerator finds
 * the rest. The returned text is a string literal, so the caller never frees it and may keep the
 * pointer, but must expect null.
 */
#include "console/commandcode.h"

namespace console {

const char* commandName(std::int32_t code)
{
    // Eight codes share one enumerator: 45 to 52 all give the same name, so the valve number has
    // to be taken from the code itself. Comm_OpenNetValve therefore needs no line in the switch.
    if (code >= Comm_OpenNetValve && code <= Comm_OpenNetValve + 7)
        return "Comm_OpenNetValve";
    // The switch runs on an integer and has a default, so a code added to Command_Code without a
    // line here still compiles and gives null.
    switch (code) {
// The # operator turns the argument into text exactly as written, so renaming an enumerator
// changes the returned name too. Two lines with the same value would not compile.
#define KAVREL_NAME(member) \
    case member: return #member;
        KAVREL_NAME(Comm_Identify)
        KAVREL_NAME(Comm_StartupCJQ)
        KAVREL_NAME(Comm_StatusInitialization)
        KAVREL_NAME(Comm_SenorZero_YL)
        KAVREL_NAME(Comm_AddP0)
        KAVREL_NAME(Comm_SenorZero_WY)
        KAVREL_NAME(Comm_TestBegin)
        KAVREL_NAME(Comm_CursorFixed)
        KAVREL_NAME(Comm_ChangeFixedChannel)
        KAVREL_NAME(Comm_ExitCursorFixed)
        KAVREL_NAME(Comm_LoessFounder)
        KAVREL_NAME(Comm_CollectionOnce)
        KAVREL_NAME(Comm_Show_Change)
        KAVREL_NAME(Comm_SetAuto)
        KAVREL_NAME(Comm_SetManual)
        KAVREL_NAME(Comm_ProgressOver)
        KAVREL_NAME(Comm_CJQRestore)
        KAVREL_NAME(Comm_SenorFix)
        KAVREL_NAME(Comm_JXPressureCheck)
        KAVREL_NAME(Comm_WriteParameter)
        KAVREL_NAME(Comm_ChangeBXZ)
        KAVREL_NAME(Comm_SendData)
        KAVREL_NAME(Comm_SendGoing)
        KAVREL_NAME(Comm_CheckParameter)
        KAVREL_NAME(Comm_ReadStatus)
        KAVREL_NAME(Comm_ReadLoadStatus)
        KAVREL_NAME(Comm_ShowNextTime)
        KAVREL_NAME(Comm_ShowPlusPressure)
        KAVREL_NAME(Comm_ReadDataLength)
        KAVREL_NAME(Comm_ShowData)
        KAVREL_NAME(Comm_SaveData)
        KAVREL_NAME(Comm_ReadSensorStatus)
        KAVREL_NAME(Comm_ReadLoessStandard)
        KAVREL_NAME(Comm_ForceUnloadPressure)
        KAVREL_NAME(Comm_ReadData)
        KAVREL_NAME(Comm_ReadGoing)
        KAVREL_NAME(Comm_ManualPlusPressure)
        KAVREL_NAME(Comm_ManualUnloadPressure)
        KAVREL_NAME(Comm_StopPlusOrUnloadPressure)
        KAVREL_NAME(Comm_CloseAllNetValve)
        KAVREL_NAME(Comm_OpenAllNetValve)
        KAVREL_NAME(Comm_CloseExhaustValve)
        KAVREL_NAME(Comm_OpenExhaustValve)
        KAVREL_NAME(Comm_OpenLowPressureValve)
        KAVREL_NAME(Comm_OpenHighPressureValve)
        KAVREL_NAME(Comm_OpenHighPressureProtectValve)
        KAVREL_NAME(Comm_CloseHighPressureProtectValve)
        KAVREL_NAME(Comm_ForceInitialization)
        KAVREL_NAME(Comm_SendApplication)
        KAVREL_NAME(Comm_StartApplication)
        KAVREL_NAME(Comm_Refresh_Communication)
        KAVREL_NAME(Comm_Set_Parameter)
        KAVREL_NAME(Comm_DataBase)
        KAVREL_NAME(Comm_change_Port)
        KAVREL_NAME(Comm_ChangeLoessStandard)
        KAVREL_NAME(Comm_Save_f0)
        KAVREL_NAME(Comm_Exit)
#undef KAVREL_NAME
    default: return nullptr;
    }
}

} // namespace console
