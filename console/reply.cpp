/*
 * Turns the outcome of a unit command into what the user sees and what the loop does next.
 * handleReply is the way in: it keeps a copy of the command in flight, saves the raw reply, frees
 * the loop's slots and passes the copy to actOn, which by the command code calls a peer, writes a
 * file, queues a follow-up command or shows a message. The message tables serve replies and
 * failures separately, and an empty text means that there is nothing to say. Units are 0 and 1 in
 * the code, but 1 and 2 in texts and file names. Files are written through writeWholeFile, which
 * reports its own errors.
 */
#include "console/reply.h"

#include "console/commandcode.h"
#include "platform/installation.h"
#include "platform/menuband.h"
#include "platform/safefile.h"
#include "records/runwriter.h"
#include "records/sendcopy.h"

#include <algorithm>

namespace console {

namespace {

const QString kTitle = QStringLiteral("提示");

// Messages of handled replies, each after "第" + n.
const char* replySuffix(std::int32_t code)
{
    // A code without an entry gives nullptr, which replyText turns into an empty text and actOn
    // into no box. Texts that carry a channel or valve number are built in replyText before this
    // table is asked.
    switch (code) {
    case 2: return "台采集器已经启动";
    case 3: return "台采集器已经初始化";
    case 4: return "台采集器，压力传感器已经归零";
    case 5: return "台采集器，加零点压力完毕";
    case 6: return "台采集器，位移传感器已经归零";
    case 7: return "台采集器，试验已经开始";
    case 8: return "台采集器，光标固定命令发送成功";
    case 10: return "台采集器，已经退出光标固定模式";
    case 11: return "台采集器，黄土已浸水命令发送成功";
    case 12: return "台采集器，采集一次数据命令发送成功";
    case 13: return "台采集器，示值切换成功";
    case 14: return "台采集器，黄土浸水已设置为自动判定";
    case 15: return "台采集器，黄土浸水已设置为人工判定";
    case 16: return "台采集器，过程已结束命令发送成功";
    case 17: return "台采集器已经复位";
    case 19: return "台采集器，加卸荷自检开始命令发送成功";
    case 22: return "台采集器，发送一批数据到采集器成功";
    case 25: return "台采集器，发送运行现场到采集器成功";
    case 37: return "台采集器，正在强行卸荷";
    case 40: return "台采集器，正在人工加荷";
    case 41: return "台采集器，正在人工卸荷";
    case 42: return "台采集器，加卸荷已经停止";
    case 43: return "台采集器，所有网络阀已经关闭";
    case 44: return "台采集器，所有网络阀已经打开";
    case 53: return "台采集器，排气阀已经关闭";
    case 54: return "台采集器，排气阀已经打开";
    case 55: return "台采集器，低压阀已经打开";
    case 56: return "台采集器，高压阀已经打开";
    case 57: return "台采集器，高压保护阀已经打开";
    case 58: return "台采集器，高压保护阀已经关闭";
    case 59: return "台采集器，强行初始化成功";
    default: return nullptr;
    }
}

// Messages of failed commands, each after "第" + n.
const char* failureSuffix(std::int32_t code)
{
    // Some codes have a text here but none in replySuffix, 26 and 38 for example, so a new code
    // has to be considered for each table separately.
    switch (code) {
    case 2: return "台采集器启动失败";
    case 3: return "台采集器初始化失败";
    case 4: return "台采集器，压力传感器归零失败";
    case 5: return "台采集器，加零点压力失败";
    case 6: return "台采集器，位移传感器归零失败";
    case 7: return "台采集器，试验开始失败";
    case 8: return "台采集器，光标固定命令发送失败";
    case 10: return "台采集器，退出光标固定模式失败";
    case 11: return "台采集器，黄土已浸水命令发送失败";
    case 12: return "台采集器，采集一次数据命令发送失败";
    case 13: return "台采集器，示值切换失败";
    case 14: return "台采集器，黄土浸水设置为自动判定失败";
    case 15: return "台采集器，黄土浸水设置为人工判定失败";
    case 16: return "台采集器，过程已结束命令发送失败";
    case 17: return "台采集器复位失败";
    case 18: return "台采集器，传感器校正命令发送失败";
    case 19: return "台采集器，加卸荷自检开始命令发送失败，请重新传送参数到采集器后在运行此程序！";
    case 20: return "台采集器，加卸荷自检参数发送失败，请重新传送参数到采集器后在运行此程序！";
    case 21: return "台采集器，修改黄土浸水判别变形值失败";
    case 22: return "台采集器，发送一批数据到采集器失败";
    case 26: return "台采集器，检查参数失败";
    case 29: return "台采集器，显示下次采集数据时间信息失败";
    case 30: return "台采集器，显示加荷信息失败";
    case 33: return "台采集器，保存数据时，通讯失败";
    case 37: return "台采集器，强行卸荷命令发送失败";
    case 38: return "台采集器，读取一批数据失败";
    case 39: return "台采集器，读取采集器运行现场失败";
    case 40: return "台采集器，人工加荷命令发送失败";
    case 41: return "台采集器，人工卸荷命令发送失败";
    case 42: return "台采集器，加卸荷停止失败";
    case 43: return "台采集器，所有网络阀关闭失败";
    case 44: return "台采集器，所有网络阀打开失败";
    case 53: return "台采集器，排气阀关闭失败";
    case 54: return "台采集器，排气阀打开失败";
    case 55: return "台采集器，低压阀打开失败";
    case 56: return "台采集器，高压阀打开失败";
    case 57: return "台采集器，高压保护阀打开失败";
    case 58: return "台采集器，高压保护阀关闭失败";
    case 59: return "台采集器，强行初始化失败";
    case 60: return "台采集器，调试程序发送失败";
    case 62: return "台采集器，调试程序启动失败";
    default: return nullptr;
    }
}

// Codes 45 to 52 stand for single valves, numbered code - 44: 45 is valve 1 and 52 is valve 8.
// Codes 43 and 44 address all valves together and have fixed texts in the tables.
bool isNetValve(std::int32_t code) { return code >= 45 && code <= 52; }

// Builds the file image of a dump: four header bytes with the two command parameters, then the
// reply unchanged. An empty reply still gives the four header bytes.
platform::Bytes dumpFile(const Command_Record& command, const platform::Bytes& data)
{
    // Set_Command accepts only parameters in 0..65535, so two bytes hold each of them, low byte
    // first. A Comm_Para1 of 1000 is stored as 232, 3, since 3 * 256 + 232 = 1000.
    const auto p1 = static_cast<std::uint32_t>(command.Comm_Para1);
    const auto p2 = static_cast<std::uint32_t>(command.Comm_Para2);
    // Sized once: growing a four-byte vector by insert draws a false bounds warning from g++ 12.
    platform::Bytes file(4 + data.size());
    file[0] = static_cast<std::uint8_t>(p1 % 256);
    file[1] = static_cast<std::uint8_t>(p1 / 256 % 256);
    file[2] = static_cast<std::uint8_t>(p2 % 256);
    file[3] = static_cast<std::uint8_t>(p2 / 256 % 256);
    std::copy(data.begin(), data.end(), file.begin() + 4);
    return file;
}

} // namespace

// The text must begin right after the number: unit 0 with "台采集器已经启动" gives "第1台采集器已经启动".
QString unitMessage(std::int16_t unit, const QString& text)
{
    return QStringLiteral("第") + QString::number(unit + 1) + text;
}

// para1 matters only for the fixed-channel command, where it is the channel shown; other codes
// ignore it. The result is empty for a code without a text, so a caller has to test it before
// opening a box.
QString replyText(std::int16_t unit, std::int32_t code, std::int32_t para1)
{
    if (code == Comm_ChangeFixedChannel)
        return unitMessage(unit, QStringLiteral("台采集器，光标已经固定到第") + QString::number(para1) +
                                     QStringLiteral("通道"));
    if (isNetValve(code))
        return unitMessage(unit, QStringLiteral("台采集器，%1号网络阀已经打开").arg(code - 44));
    if (const char* suffix = replySuffix(code))
        return unitMessage(unit, QString::fromUtf8(suffix));
    return {};
}

// Here para1 is the channel for two commands, fixing the cursor and reading channel data. For
// other codes the caller may pass 0, as Check_Parameter does.
QString failureText(std::int16_t unit, std::int32_t code, std::int32_t para1)
{
    if (code == Comm_ChangeFixedChannel)
        return unitMessage(unit, QStringLiteral("台采集器，光标固定到第") + QString::number(para1) +
                                     QStringLiteral("通道失败"));
    if (code == Comm_ShowData)
        return unitMessage(unit, QStringLiteral("台采集器，读取第") + QString::number(para1) +
                                     QStringLiteral("通道数据失败"));
    if (isNetValve(code))
        return unitMessage(unit, QStringLiteral("台采集器，%1号网络阀打开失败").arg(code - 44));
    if (const char* suffix = failureSuffix(code))
        return unitMessage(unit, QString::fromUtf8(suffix));
    return {};
}

QString retryStatusText() { return QStringLiteral("状态：采集器忙或连接断开，正在尝试重新通讯，请稍后……"); }
QString offlineStatusText() { return QStringLiteral("状态：采集器通讯中断"); }

QString resultFilePath(std::int16_t unit)
{
    return platform::programPath(QStringLiteral("tempCommandResult%1.txt").arg(unit + 1));
}
QString dataFilePath(std::int16_t unit) { return platform::programPath(QStringLiteral("数据%1.da").arg(unit + 1)); }
QString runSiteFilePath(std::int16_t unit)
{
    return platform::programPath(QStringLiteral("运行现场%1.dot").arg(unit + 1));
}
// One file serves both units: a parameter check that finds differences replaces the block saved by
// an earlier check, whichever unit that came from.
QString checkFilePath() { return platform::programPath(QStringLiteral("ini/CheckCS.dat")); }

// On failure the user has already been told when this returns false, so callers use the result
// only to decide whether to announce success.
bool writeWholeFile(PollLoop& loop, const QString& path, const platform::Bytes& bytes)
{
    // Replaced whole: the old file stays until the new one is complete on disk.
    QString error;
    if (platform::replaceFile(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
                              &error))
        return true;
    loop.showBox({kTitle, QStringLiteral("文件") + path + QStringLiteral("无法写入！\n") + error, platform::BoxIcon::Critical});
    return false;
}

// The reply is stored together with the loop's Param_Image of the same unit, as it stands at the
// time of the call. index selects that image unchecked and must be 0 or 1; the lambda adds it to
// each progress report.
bool ReplyPeers::saveRun(PollLoop& loop, platform::Prompter& prompter, std::int16_t index, const platform::Bytes& image)
{
    records::SendCopyFile sendCopy;
    records::RunWriterContext context{prompter, sendCopy, [this, index](int percent) { saveProgress(index, percent); }};
    return records::SaveRunRecords(image, loop.Param_Image[static_cast<std::size_t>(index)], index, context);
}

// An entry of showBars may be null; setStatusText and recalcBar then do nothing for that unit.
ReplyHandling::ReplyHandling(platform::Prompter& prompter, ReplyPeers& peers,
                             std::array<platform::MenuBar*, 2> showBars)
    : prompter_(prompter), peers_(peers), showBars_(showBars)
{
}

// Goes through the loop's showBox, which keeps TimerRun suspended while the box is open, so no
// tick can start another command behind it.
void ReplyHandling::inform(PollLoop& loop, const QString& text)
{
    loop.showBox({kTitle, text, platform::BoxIcon::Information});
}

void ReplyHandling::setStatusText(std::int16_t index, const QString& text)
{
    platform::MenuBar* bar = showBars_[static_cast<std::size_t>(index)];
    if (!bar)
        return;
    // A bar without this pane is left as it is; the text is then dropped silently.
    if (platform::MenuTool* pane = bar->tool(QStringLiteral("Prompt"), QStringLiteral("StatusBar_Prompt")))
        pane->setCaption(text);
}

void ReplyHandling::recalcBar(std::int16_t index)
{
    if (platform::MenuBar* bar = showBars_[static_cast<std::size_t>(index)])
        bar->recalcLayout();
}

void ReplyHandling::handleReply(PollLoop& loop, std::int16_t index, const platform::Bytes& data)
{
    // The per-unit arrays have two entries, and the casts to size_t below rely on this test.
    if (index != 0 && index != 1)
        return;
    const auto i = static_cast<std::size_t>(index);
    // The slots are emptied below; the parameters of the command stay for the actions.
    const Command_Record command = loop.Current_Command[i];
    const std::int32_t code = command.Comm_Code;

    // A copy of every reply but the status; a file that cannot be written stops nothing.
    if (code != Comm_ReadStatus)
        writeWholeFile(loop, resultFilePath(index), data);

    // Raw_Mode looks at the command in flight, so it has to be asked before Finish_Command empties
    // that slot. A raw reply is only reported as done: actOn is not called, and Fail_Count and
    // Poll_Tick keep their values.
    if (loop.Raw_Mode(index)) {
        loop.Awaiting_Reply = false;
        loop.Finish_Command(index);
        inform(loop, unitMessage(index, QStringLiteral("台采集器通讯完毕")));
        return;
    }

    // The command is ended before its actions run, so that they may open boxes or queue a
    // follow-up while nothing is in flight. Any handled reply also sets the failure count back to
    // 0.
    loop.Awaiting_Reply = false;
    loop.Fail_Count = 0;
    loop.Finish_Command(index);
    actOn(loop, index, code, command, data);
    // Set last, so that the poll count starts from 1 whatever the actions did and however long a
    // box stayed open.
    loop.Poll_Tick = 1;
}

void ReplyHandling::actOn(PollLoop& loop, std::int16_t index, std::int32_t code, const Command_Record& command,
                          const platform::Bytes& data)
{
    const auto i = static_cast<std::size_t>(index);
    // Cases that return have their own display or stay silent. Cases that break, and codes not
    // listed, go on to the common message below the switch.
    switch (code) {
    case Comm_StartupCJQ:
        // Only the loop's own note of the unit changes here; the break still leads to the success
        // message. The restore case below clears the same flag.
        loop.Unit_Infos[i].Poll_Enabled = 1;
        break;
    case Comm_CJQRestore:
        loop.Unit_Infos[i].Poll_Enabled = 0;
        break;
    case Comm_SenorFix:
        peers_.startZeroCalibration(loop, index);
        peers_.Refresh_Command(loop, index);
        return;
    case Comm_WriteParameter:
        // The self-check's reference block is in the unit: start the self-check.
        loop.Set_Command(index, Comm_JXPressureCheck, Empty_Data());
        return;
    case Comm_CheckParameter:
        Check_Parameter(loop, index, data);
        return;
    case Comm_ReadStatus:
        peers_.Show_Status(loop, index, data);
        peers_.Refresh_Command(loop, index);
        return;
    case Comm_ReadLoadStatus:
        peers_.Show_LoadStatus(loop, index, data);
        // Unit_State is read after Show_LoadStatus, so a state which that call sets already
        // counts. While the state stays 28, the box returns with every further load status reply.
        if (loop.Unit_State[i] == 28)
            inform(loop, unitMessage(index, QStringLiteral("台采集器正在处理中，请等待") +
                                                QString::number(peers_.Wait_Seconds()) +
                                                QStringLiteral("秒后单击“确定”。\r\n单击“确定”后，程序会重新查询"
                                                               "采集器状态，直到采集器处理完成后此提示才会停止弹出。")));
        return;
    case Comm_ReadSensorStatus:
        peers_.Show_SensorStatus(loop, index, data);
        return;
    case Comm_ShowNextTime:
        peers_.showNextTime(loop, index, data);
        return;
    case Comm_ShowPlusPressure:
        peers_.showPlusPressure(loop, index, data);
        return;
    case Comm_ShowData:
        // The channel comes from the copied command, as the loop's slot is already empty. It is
        // passed as one byte and so has to lie in 0..255.
        peers_.showChannelData(loop, index, static_cast<std::uint8_t>(command.Comm_Para1), data);
        return;
    case Comm_SaveData:
        saveRun(loop, index, data);
        return;
    case Comm_ReadLoessStandard:
        // A criterion that arrives after the query was switched off is dropped without a message.
        if (loop.Loess_Query[i])
            peers_.showLoessCriterion(loop, index, data);
        return;
    case Comm_ReadData:
        // The success message depends on the write; after a failed one the user sees only the
        // error box from writeWholeFile. The run-site case below works the same way with its own
        // file.
        if (writeWholeFile(loop, dataFilePath(index), dumpFile(command, data)))
            inform(loop, unitMessage(index, QStringLiteral("台采集器，数据已经成功保存到") + dataFilePath(index) +
                                                QStringLiteral("文件中")));
        return;
    case Comm_ReadGoing:
        if (writeWholeFile(loop, runSiteFilePath(index), dumpFile(command, data)))
            inform(loop, unitMessage(index, QStringLiteral("台采集器，运行现场数据已经成功保存到") +
                                                runSiteFilePath(index) + QStringLiteral("文件中")));
        return;
    case Comm_SendApplication:
        askToStartApplication(loop, index);
        return;
    case Comm_StartApplication:
        inform(loop, QStringLiteral("调试程序已经成功启动"));
        return;
    default:
        break;
    }
    const QString text = replyText(index, code, command.Comm_Para1);
    if (!text.isEmpty())
        inform(loop, text);
}

void ReplyHandling::askToStartApplication(PollLoop& loop, std::int16_t index)
{
    // The status polls stand still while the question is open, because the box suspends TimerRun.
    const platform::BoxAnswer answer =
        loop.showBox({kTitle, unitMessage(index, QStringLiteral("台采集器，调试程序发送成功。是否启动调试程序？")),
                      platform::BoxIcon::Question, platform::BoxButtons::YesNo});
    // No: the download has ended with its reply. Yes: it goes on with the start, which
    // keeps the status polls off until its own reply or failure.
    if (answer == platform::BoxAnswer::Yes)
        loop.Set_Command(index, Comm_StartApplication, Empty_Data(), 0, 0, CommandKind::Download);
}

void ReplyHandling::saveRun(PollLoop& loop, std::int16_t index, const platform::Bytes& data)
{
    // This text is not taken back here; it stays in the pane until something else sets it.
    setStatusText(index, QStringLiteral("正在保存数据，请稍后!"));
    recalcBar(index);
    // TimerRun stays suspended while the saver stores (the loop suspended it for the reply).
    loop.TimerRun().suspend();
    const bool stored = peers_.saveRun(loop, prompter_, index, data);
    // Undoes only the suspend above. The loop's own suspend for the reply still holds, so no tick
    // comes before the outcome box either.
    loop.TimerRun().resume();
    // Shown for success and failure alike; stored selects the wording.
    inform(loop, records::saveRunOutcomeText(index, stored));
}

} // namespace console
