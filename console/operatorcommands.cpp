/*
 * Turns a click on a panel button or menu tool into a command handed to the console for one unit.
 * The key is looked up in one of two constant tables, and the action found there decides what must
 * happen before the command goes out: nothing, confirmations, channel input or reading a file.
 * Each path ends in Set_Command, whose result is passed back, or in false when the operator
 * declines, the input is unusable or the key has no action. A double click on the label switches
 * the service mode instead and sends no command.
 */
#include "console/operatorcommands.h"

#include "console/commandcode.h"
#include "console/reply.h"
#include "console/commandfiles.h"
#include "console/pollloop.h"
#include "params/accesscode.h"
#include "platform/installation.h"
#include "platform/vbnum.h"

#include <QFile>

#include <algorithm>

namespace console {

namespace {

using platform::BoxButtons;
using platform::BoxIcon;

const QString kTitle = QStringLiteral("提示");
const QString kCrLf = QStringLiteral("\r\n");

// Names what has to precede the command. A new enumerator needs a case in run(), otherwise its
// tools fall through to the final false.
enum class Action {
    Plain,             // the code with its fixed parameters
    StatusInit,        // two confirmations from state 8 on
    TestBegin,         // one confirmation
    SaveData,          // one question
    SenorFix,          // two confirmations
    OneChannel,        // the channel input box
    ChannelRange,      // first and last channel
    SelfCheck,         // the reference block of the chosen method
    SendData,          // a "*.da" file
    SendGoing,         // a "*.dot" file
    Application,       // \KVT31.GH
    ReadComm,          // raw mode, fixed parameters
    RawCommand,        // \tempCommand.txt
    Nothing,           // openers and tools without an action
};

} // namespace

// One looked-up table row in the form run() takes, so that buttons and tools share a single path.
// It is a nested type of OperatorCommands and has to be defined outside the unnamed namespace,
// which is why that namespace is closed here and opened again below.
struct OperatorCommands::Entry {
    const char* key;
    Action action;
    std::int32_t code;
    std::int32_t para1;
    std::int32_t para2;
};

namespace {

// Buttons have no parameter columns; buttonClicked fills in 0 for both. The keys match those that
// menustate.cpp lists for buttons, with Command_StartupCKQ added, which has no row there.
const struct {
    const char* key;
    Action action;
    std::int32_t code;
} kButtons[] = {
    {"Command_StartupCKQ", Action::Plain, Comm_StartupCJQ},
    {"Command_Statusinitialization", Action::StatusInit, Comm_StatusInitialization},
    {"Command_SenorZero_YL", Action::Plain, Comm_SenorZero_YL},
    {"Command_AddP0", Action::Plain, Comm_AddP0},
    {"Command_SenorZero_WY", Action::Plain, Comm_SenorZero_WY},
    {"Command_TestBegin", Action::TestBegin, Comm_TestBegin},
};

// Only some actions use the code and parameters of their row. Plain passes on all three and
// ChannelRange, SendData and SendGoing just the code, while the handlers of StatusInit,
// OneChannel, SelfCheck, Application and ReadComm name their command themselves. Changing 21 or
// 16608 in the SubMenu_ReadComm row alone would thus not change what readComm sends. For
// RawCommand the zeros are placeholders, as its code and parameters come from the file.
const struct {
    const char* key;
    Action action;
    std::int32_t code;
    std::int32_t para1;
    std::int32_t para2;
} kTools[] = {
    {"Menu_SaveData", Action::SaveData, Comm_SaveData, 0, 0},
    {"Menu_Save_f0", Action::Plain, Comm_Save_f0, 0, 0},
    {"SubMenu_StartupCJQ", Action::Plain, Comm_StartupCJQ, 0, 0},
    {"SubMenu_StatusInitialization", Action::StatusInit, Comm_StatusInitialization, 0, 0},
    {"SubMenu_SenorZero_YL", Action::Plain, Comm_SenorZero_YL, 0, 0},
    {"SubMenu_SenorZero_WY", Action::Plain, Comm_SenorZero_WY, 0, 0},
    {"SubMenu_AddP0", Action::Plain, Comm_AddP0, 0, 0},
    {"SubMenu_TestBegin", Action::TestBegin, Comm_TestBegin, 0, 0},
    {"SubMenu_CursorFixed", Action::Plain, Comm_CursorFixed, 0, 0},
    {"SubMenu_ChangeFixedChannel", Action::OneChannel, Comm_ChangeFixedChannel, 0, 0},
    {"SubMenu_ExitCursorFixed", Action::Plain, Comm_ExitCursorFixed, 0, 0},
    {"SubMenu_CollectionOnce", Action::ChannelRange, Comm_CollectionOnce, 0, 0},
    {"SubMenu_ProgressOver", Action::Plain, Comm_ProgressOver, 0, 0},
    {"SubMenu_LoessFounder", Action::ChannelRange, Comm_LoessFounder, 0, 0},
    {"SubMenu_ChangeLoessStandard", Action::Plain, Comm_ChangeLoessStandard, 0, 0},
    {"SubMenu_CJQRestore", Action::Nothing, 0, 0, 0},
    {"SubMenu_SenorFix", Action::SenorFix, Comm_SenorFix, 0, 0},
    {"SubMenu_JXPressureCheck", Action::SelfCheck, Comm_WriteParameter, 0, 0},
    {"SubMenu_Show_Change", Action::Plain, Comm_Show_Change, 0, 0},
    {"SubMenu_ForceInitialization", Action::Plain, Comm_ForceInitialization, 0, 0},
    {"SubMenu_SendApplication", Action::Application, Comm_SendApplication, 0, 0},
    {"SubMenu_ReadPort", Action::Nothing, 0, 0, 0},
    {"SubMenu_ReadComm", Action::ReadComm, Comm_ReadData, 21, 16608},
    {"SubMenu_Comm", Action::RawCommand, 0, 0, 0},
    {"SubMenu_ForceUnloadPressure", Action::Plain, Comm_ForceUnloadPressure, 0, 0},
    {"SubMenu_ManualPlusPressure", Action::Plain, Comm_ManualPlusPressure, 0, 0},
    {"SubMenu_ManualUnloadPressure", Action::Plain, Comm_ManualUnloadPressure, 0, 0},
    {"SubMenu_StopPlusOrUnloadPressure", Action::Plain, Comm_StopPlusOrUnloadPressure, 0, 0},
    {"SubMenu_CloseAllNetValve", Action::Plain, Comm_CloseAllNetValve, 0, 0},
    {"SubMenu_OpenAllNetValve", Action::Plain, Comm_OpenAllNetValve, 0, 0},
    {"SubMenu_OpenNetValve1", Action::Plain, 45, 0, 0},
    {"SubMenu_OpenNetValve2", Action::Plain, 46, 0, 0},
    {"SubMenu_OpenNetValve3", Action::Plain, 47, 0, 0},
    {"SubMenu_OpenNetValve4", Action::Plain, 48, 0, 0},
    {"SubMenu_OpenNetValve5", Action::Plain, 49, 0, 0},
    {"SubMenu_OpenNetValve6", Action::Plain, 50, 0, 0},
    {"SubMenu_OpenNetValve7", Action::Plain, 51, 0, 0},
    {"SubMenu_OpenNetValve8", Action::Plain, 52, 0, 0},
    {"SubMenu_CloseExhaustValve", Action::Plain, Comm_CloseExhaustValve, 0, 0},
    {"SubMenu_OpenExhaustValve", Action::Plain, Comm_OpenExhaustValve, 0, 0},
    {"SubMenu_OpenLowPressureValve", Action::Plain, Comm_OpenLowPressureValve, 0, 0},
    {"SubMenu_OpenHighPressureValve", Action::Plain, Comm_OpenHighPressureValve, 0, 0},
    {"SubMenu_OpenHighPressureProtectValve", Action::Plain, Comm_OpenHighPressureProtectValve, 0, 0},
    {"SubMenu_CloseHighPressureProtectValve", Action::Plain, Comm_CloseHighPressureProtectValve, 0, 0},
    {"SubMenu_ShowNextTime", Action::Plain, Comm_ShowNextTime, 0, 0},
    {"SubMenu_ShowPlusPressure", Action::Plain, Comm_ShowPlusPressure, 0, 0},
    {"SubMenu_ShowData", Action::Plain, Comm_ShowData, 1, 0},
    {"SubMenu_CheckParameter", Action::Plain, Comm_CheckParameter, 0, 0},
    {"SubMenu_ReadGoing", Action::Plain, Comm_ReadGoing, 4290, 16656},
    {"SubMenu_SendGoing", Action::SendGoing, Comm_SendGoing, 0, 0},
    {"SubMenu_ReadData", Action::Plain, Comm_ReadData, 42541, 20946},
    {"SubMenu_SendData", Action::SendData, Comm_SendData, 0, 0},
};

// Keys are matched without regard to case, so two keys of one table must differ in more than case;
// the first match would win.
bool sameKey(const char* a, const QString& b)
{
    return QString::compare(QString::fromUtf8(a), b, Qt::CaseInsensitive) == 0;
}

// Units are counted from 0 here but from 1 in the texts and file names shown to the operator.
bool validUnit(std::int16_t index) { return index == 0 || index == 1; }

} // namespace

OperatorCommands::OperatorCommands(OperatorConsole& console, ChannelPrompt& channels,
                                   std::function<QString()> serviceCodeHash)
    : console_(console), channels_(channels), serviceCodeHash_(std::move(serviceCodeHash))
{
    // An empty function object would throw when called, so a caller that supplies none gets the
    // hash from the settings. It is asked for at each password entry, not once at construction.
    if (!serviceCodeHash_)
        serviceCodeHash_ = [] { return platform::readSettings().serviceCodeHash; };
}

// menustate.cpp asks this for each command it would otherwise enable. The same key has the action
// Nothing in kTools, so a click that still arrives sends nothing.
bool OperatorCommands::alwaysDisabled(const QString& key) { return sameKey("SubMenu_CJQRestore", key); }

QStringList OperatorCommands::buttonKeys()
{
    QStringList keys;
    for (const auto& b : kButtons)
        keys << QString::fromUtf8(b.key);
    return keys;
}

QStringList OperatorCommands::toolKeys()
{
    QStringList keys;
    for (const auto& t : kTools)
        keys << QString::fromUtf8(t.key);
    return keys;
}

// Returns false for an unknown unit or key, and also when the action was declined or the command
// not accepted. Unlike toolClicked, it leaves the console's menu unit as it is.
bool OperatorCommands::buttonClicked(std::int16_t index, const QString& key)
{
    if (!validUnit(index))
        return false;
    for (const auto& b : kButtons) {
        if (sameKey(b.key, key))
            return run(index, Entry{b.key, b.action, b.code, 0, 0});
    }
    return false;
}

bool OperatorCommands::toolClicked(std::int16_t index, const QString& key)
{
    if (!validUnit(index))
        return false;
    // Must come before run(): selfCheck builds its file name from the console's menu unit, not
    // from the index. It takes effect even when the key then turns out to be unknown.
    console_.setMenuUnit(index);
    for (const auto& t : kTools) {
        if (sameKey(t.key, key))
            return run(index, Entry{t.key, t.action, t.code, t.para1, t.para2});
    }
    return false;
}

// Leaving the service mode needs no password, entering it does. A cancelled box or a wrong
// password leaves the mode off without a message.
void OperatorCommands::labelDoubleClicked(std::int16_t index)
{
    if (!validUnit(index))
        return;
    if (console_.Service_Mode()) {
        console_.setServiceMode(false);
    } else {
        const std::optional<QString> typed =
            console_.prompter().input({QStringLiteral("密码"), QStringLiteral("请输入密码"), QString(), true});
        // The test of typed comes first, so a cancelled box is never dereferenced and the hash is
        // not fetched for it.
        if (typed && params::checkAccessCode(params::AccessCode::Service, *typed, serviceCodeHash_()))
            console_.setServiceMode(true);
    }
    console_.setMenuUnit(index);
    // Runs whatever the outcome. The service mode decides whether the valve menu shows, so the
    // commands have to be decided anew after a change.
    console_.Refresh_Command(index);
}

bool OperatorCommands::run(std::int16_t index, const Entry& entry)
{
    // Where a confirmation is needed, && stops at the first refusal: plain() is not reached and
    // the result is false. SenorFix thus shows its second box only after the first was accepted.
    switch (entry.action) {
    case Action::Plain:
        return plain(index, entry.code, entry.para1, entry.para2);
    case Action::StatusInit:
        return statusInitialization(index);
    case Action::TestBegin:
        return ask(QStringLiteral("确定要开始试验吗？"), BoxIcon::Question, BoxButtons::OkCancel) &&
               plain(index, entry.code);
    case Action::SaveData:
        return ask(QStringLiteral("确定要保存第%1台采集器的数据吗？").arg(index + 1), BoxIcon::Question,
                   BoxButtons::YesNo) &&
               plain(index, entry.code);
    case Action::SenorFix:
        return ask(QStringLiteral("请将位移传感器导杆全部放出"), BoxIcon::Information, BoxButtons::OkCancel) &&
               ask(QStringLiteral("请再次确认导杆已经全部放出并开始对传感器零点校正"), BoxIcon::Information,
                   BoxButtons::OkCancel) &&
               plain(index, entry.code);
    case Action::OneChannel:
        return oneChannel(index);
    case Action::ChannelRange:
        return channelRange(index, entry.code);
    case Action::SelfCheck:
        return selfCheck(index);
    case Action::SendData:
    case Action::SendGoing:
        return sendFile(index, entry.code);
    case Action::Application:
        return application(index);
    case Action::ReadComm:
        return readComm(index);
    case Action::RawCommand:
        return rawCommand(index);
    case Action::Nothing:
        return false;
    }
    // Each enumerator returns above, so only a value outside the enumeration gets here.
    return false;
}

bool OperatorCommands::plain(std::int16_t index, std::int32_t code, std::int32_t para1, std::int32_t para2)
{
    // Sends the command without a data block. No check for an online unit is made at this point,
    // in contrast to application, readComm and rawCommand.
    return console_.Set_Command(index, code, Empty_Data(), para1, para2);
}

// Ok and Yes both count as consent, so one function serves the OkCancel and the YesNo boxes; any
// other answer is a refusal.
bool OperatorCommands::ask(const QString& text, BoxIcon icon, BoxButtons buttons)
{
    const platform::BoxAnswer answer = console_.prompter().message({kTitle, text, icon, buttons});
    return answer == platform::BoxAnswer::Ok || answer == platform::BoxAnswer::Yes;
}

void OperatorCommands::tell(const QString& text, BoxIcon icon)
{
    console_.prompter().message({kTitle, text, icon, BoxButtons::Ok});
}

bool OperatorCommands::statusInitialization(std::int16_t index)
{
    // From state 8 on, initialization ends a test and loses unsaved data, as the boxes say, so
    // both must be accepted. In state 7 the command goes out at once.
    if (console_.Unit_State(index) >= 8) {
        if (!ask(QStringLiteral("状态初始化后试验将被终止，确定要状态初始化吗？"), BoxIcon::Question,
                 BoxButtons::OkCancel))
            return false;
        if (!ask(QStringLiteral("请再次确定状态初始化") + kCrLf + QStringLiteral("状态初始化后，未保存试验数据将会丢失！！") +
                     kCrLf + QStringLiteral("确定初始化吗?"),
                 BoxIcon::Exclamation, BoxButtons::OkCancel))
            return false;
    }
    return plain(index, Comm_StatusInitialization);
}

// Asks for one channel and gives it as a whole number from 1 to the unit's limit. Empty means
// either that the box was cancelled, which stays silent, or that the entry was refused, which is
// told here; callers therefore just stop and add no message.
std::optional<std::int32_t> OperatorCommands::channel(std::int16_t index, const ChannelRequest& request)
{
    const std::optional<QString> text = channels_.askChannel(request);
    if (!text)
        return std::nullopt;
    // The limit is read again after the box has closed, so the entry is checked against the
    // current limit and not the one the box was opened with.
    const auto value = platform::roundToInt(platform::leadingNumber(*text), 1, channelLimit(console_, index));
    if (!value) {
        tell(QStringLiteral("通道号%1超出1～%2，命令没有发出。").arg(*text).arg(channelLimit(console_, index)),
             BoxIcon::Critical);
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

bool OperatorCommands::oneChannel(std::int16_t index)
{
    const std::uint8_t highest = channelLimit(console_, index);
    // With a limit of 0 the range from 1 to 0 is empty and no entry could pass, so this is told
    // before a box opens.
    if (highest == 0) {
        tell(unitMessage(index, QStringLiteral("台采集器没有使用的通道，命令没有发出。")), BoxIcon::Critical);
        return false;
    }
    const auto c = channel(index, {QStringLiteral("输入通道号"), QStringLiteral("通道号"), QStringLiteral("1"), highest});
    // The channel number itself is the first parameter; the short circuit keeps an empty result
    // from being dereferenced.
    return c && console_.Set_Command(index, Comm_ChangeFixedChannel, Empty_Data(), *c);
}

bool OperatorCommands::channelRange(std::int16_t index, std::int32_t code)
{
    const std::uint8_t highest = channelLimit(console_, index);
    if (highest == 0) {
        tell(unitMessage(index, QStringLiteral("台采集器没有使用的通道，命令没有发出。")), BoxIcon::Critical);
        return false;
    }
    // The boxes open with 1 and the highest channel, so accepting both takes the whole range.
    // Cancelling either one ends the command before anything is sent.
    const auto first =
        channel(index, {QStringLiteral("输入起始通道号"), QStringLiteral("起始通道号"), QStringLiteral("1"), highest});
    if (!first)
        return false;
    const auto last = channel(
        index, {QStringLiteral("输入结束通道号"), QStringLiteral("结束通道号"), QString::number(highest), highest});
    if (!last)
        return false;
    // Equal numbers are allowed and mean a single channel.
    if (*last < *first) {
        tell(QStringLiteral("结束通道号%1小于起始通道号%2，命令没有发出。").arg(*last).arg(*first), BoxIcon::Critical);
        return false;
    }
    // Both ends count, hence the + 1. The first parameter packs the count above the low byte and
    // the first channel into it: channels 3 to 10 give 8 * 256 + 3 = 2051. The first channel fits
    // the low byte because the limit is a std::uint8_t.
    const std::int32_t count = *last - *first + 1;
    return console_.Set_Command(index, code, Empty_Data(), count * 256 + *first);
}

bool OperatorCommands::selfCheck(std::int16_t index)
{
    // Asked directly and not through ask(), which would turn No and Cancel into the same false.
    // Here No picks the other method and only Cancel, or an answer other than Yes and No, ends the
    // check.
    const platform::BoxAnswer answer = console_.prompter().message(
        {kTitle,
         QStringLiteral("是否采用固结试验方法进行检测？") + kCrLf + QStringLiteral("单击‘是’，采用固结试验方法检测。") +
             kCrLf + QStringLiteral("单击‘否’，采用黄土试验方法检测。") + kCrLf +
             QStringLiteral("单击‘取消’，退出检测程序。"),
         BoxIcon::Question, BoxButtons::YesNoCancel});
    if (answer != platform::BoxAnswer::Yes && answer != platform::BoxAnswer::No)
        return false;
    const bool consolidation = answer == platform::BoxAnswer::Yes;
    // For menu unit 1, Yes leads to ini/PressureCheckData_GJ2.dat and No to
    // ini/PressureCheckData_HT2.dat.
    const int m = console_.Menu_Unit() + 1;
    const QString path = platform::programPath(
        QStringLiteral("ini/PressureCheckData_%1%2.dat").arg(consolidation ? "GJ" : "HT").arg(m));
    // A missing file gets its own message, which tells the operator to send the parameters to the
    // unit again; a file that exists but cannot be used is reported with the reader's text below.
    if (!QFile::exists(path)) {
        tell(consolidation ? QStringLiteral("固结方法检测程序初始化失败，请重新传送参数到采集器后在运行此程序！")
                           : QStringLiteral("黄土方法检测程序初始化失败，请重新传送参数到采集器后在运行此程序！"),
             BoxIcon::Critical);
        return false;
    }
    const FileCommand block = readSelfCheckFile(path);
    if (!block.ok) {
        tell(block.error, BoxIcon::Critical);
        return false;
    }
    return console_.Set_Command(index, Comm_WriteParameter, block.data);
}

bool OperatorCommands::sendFile(std::int16_t index, std::int32_t code)
{
    // Serves two tools: the code picks the title and filter of the dialog, and the same code is
    // sent with the block. Any code other than Comm_SendData is treated as the *.dot case.
    const bool data = code == Comm_SendData;
    platform::FileDialogSpec dialog;
    dialog.title = data ? QStringLiteral("打开要发送的数据文件") : QStringLiteral("打开要发送的现场文件");
    dialog.filter = data ? QStringLiteral("数据文件 (*.da)") : QStringLiteral("现场文件 (*.dot)");
    const std::optional<QString> path = console_.prompter().openFile(dialog);
    if (!path)
        return false;
    // Both kinds of file go through the same reader, which supplies the data and both parameters;
    // nothing is sent unless it reports ok.
    const FileCommand block = readBlockFile(*path);
    if (!block.ok) {
        tell(block.error, BoxIcon::Critical);
        return false;
    }
    return console_.Set_Command(index, code, block.data, block.para1, block.para2);
}

// Not a mere query: it shows a box when the unit is offline. Callers put it last before
// Set_Command, so that the box appears only when the command would otherwise go out.
bool OperatorCommands::online(std::int16_t index)
{
    if (console_.Unit_Online(index))
        return true;
    tell(unitMessage(index, QStringLiteral("台采集器没有联机!")), BoxIcon::Critical);
    return false;
}

bool OperatorCommands::application(std::int16_t index)
{
    // The file is read before the unit is checked, so an unusable file is reported even while the
    // unit is offline, and the operator sees one message, not two.
    const FileCommand image = readApplicationFile(platform::programPath(QStringLiteral("KVT31.GH")));
    if (!image.ok) {
        tell(image.error, BoxIcon::Critical);
        return false;
    }
    return online(index) && console_.Set_Command(index, Comm_SendApplication, image.data, image.para1,
                                                 image.para2, CommandKind::Download);
}

bool OperatorCommands::readComm(std::int16_t index)
{
    // SubMenu_ReadData sends the same command code by way of plain(), with other parameters and
    // without CommandKind::Raw.
    return online(index) && console_.Set_Command(index, Comm_ReadData, Empty_Data(), 21, 16608, CommandKind::Raw);
}

bool OperatorCommands::rawCommand(std::int16_t index)
{
    // The code and both parameters come from the file and are passed on as read, with no check
    // against the codes of kTools. A failed read gives one fixed text, whatever the cause.
    const RawCommand command = readRawCommandFile(platform::programPath(QStringLiteral("tempCommand.txt")));
    if (!command.ok) {
        tell(QStringLiteral("命令文件读取失败"), BoxIcon::Critical);
        return false;
    }
    return online(index) &&
           console_.Set_Command(index, command.code, Empty_Data(), command.para1, command.para2, CommandKind::Raw);
}

} // namespace console
