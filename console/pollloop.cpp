/*
 * Runs the traffic with both units as a state machine on one ticker. Each tick probes the ports,
 * waits for a reply or, when idle, takes the current unit's pending command. That command is
 * copied to the current slot and then either run locally or sent over the unit's link. Replies and
 * failures come back through onDataReceived and onTransferTimeout, which serve the probe or pass
 * to the console parts. One port at most is held open, and boxes and windows are shown with the
 * ticker suspended so that no tick runs underneath them.
 */
#include "console/pollloop.h"

#include "link/usbgj.h"
#include "platform/installation.h"
#include "platform/menuband.h"
#include "platform/regularfile.h"

#include <algorithm>

namespace console {

namespace {

const QString kTitle = QStringLiteral("提示");

// Units count from 0 in the code and from 1 in the texts: unit 0 is shown as 第1.
QString unitText(std::int16_t unit, const char* text)
{
    return QStringLiteral("第") + QString::number(unit + 1) + QString::fromUtf8(text);
}

bool validUnit(std::int16_t index) { return index == 0 || index == 1; }

} // namespace

// The order of the tests is the priority: the loess query wins even during a download, and a
// download otherwise silences the poll (0 means ask nothing). State 12 asks the sensor status, 19
// the plain status and 20 the load status.
std::int32_t statusPollCode(bool loessQuery, bool downloadRunning, std::uint8_t state)
{
    if (loessQuery)
        return Comm_ReadLoessStandard;
    if (downloadRunning)
        return 0;
    if (state == 12)
        return Comm_ReadSensorStatus;
    if (state < 20)
        return Comm_ReadStatus;
    return Comm_ReadLoadStatus;
}

std::int32_t UsbgjPort::PortNumber() { return control_.PortNumber(); }
std::vector<std::int32_t> UsbgjPort::PortID() const { return control_.PortID(); }
void UsbgjPort::USBOpen(std::int32_t id) { control_.USBOpen(id); }
void UsbgjPort::Terminate(std::int32_t id) { control_.Terminate(id); }
void UsbgjPort::Send(std::int32_t id, std::int32_t code, const platform::Bytes& data, std::uint8_t parameter1,
                     std::uint8_t parameter2, std::uint8_t parameter3, std::uint8_t parameter4)
{
    control_.Send(id, code, data, parameter1, parameter2, parameter3, parameter4);
}

namespace mainbar {

// Pane keys take the unit number counted from 1, so unit 0 owns States1 and Auto1; callers pass
// the index plus one.
QString statesPane(int unitNo) { return QStringLiteral("States%1").arg(unitNo); }
QString autoPane(int unitNo) { return QStringLiteral("Auto%1").arg(unitNo); }

// The keys given here are the ones toolClicked compares and setPane looks up, so both sides must
// use the same constants.
void build(platform::MenuBar& bar)
{
    platform::MenuBand* tools = bar.addBand(ToolBand, platform::MenuBand::Kind::ToolBar);
    tools->addTool(Refresh_Communication, QStringLiteral("刷新连接"));
    tools->addTool(Set_Parameter, QStringLiteral("参数设置"));
    tools->addTool(DataBase, QStringLiteral("数据库"));
    tools->addTool(change_Port, QStringLiteral("采集器切换"));
    platform::MenuBand* status = bar.addBand(StatusBand, platform::MenuBand::Kind::StatusBar);
    status->addPane(CH341_Number, QStringLiteral("连接数量"));
    for (int n = 1; n <= 2; ++n) {
        status->addPane(statesPane(n), QStringLiteral("联机状态"));
        status->addPane(autoPane(n), QStringLiteral("自启状态"));
    }
}

} // namespace mainbar

PollLoop::PollLoop(std::array<UnitLinkPort*, 2> links, platform::TickerFactory& tickers,
                   platform::Prompter& prompter, platform::MenuBar& mainBar, ConsoleParts& parts, Hooks hooks)
    : links_(links), prompter_(prompter), mainBar_(mainBar), parts_(parts), hooks_(std::move(hooks)),
      timerRun_(tickers.create(10))
{
    // The handler captures this, which is why the destructor stops the ticker and drops the
    // handler.
    timerRun_->setHandler([this] { tick(); });
}

PollLoop::~PollLoop()
{
    timerRun_->stop();
    timerRun_->setHandler(nullptr);
}

void PollLoop::start()
{
    Poll_Period = 100;
    Selected_Unit = 0;
    // Probing is only requested here; the tick serves the request at its end.
    Reinit_Requested = true;
    timerRun_->start();
}

// Each unit has one pending slot, so a new command replaces one that has not been taken yet. A
// refused command leaves the slot as it was.
bool PollLoop::Set_Command(std::int16_t index, std::int32_t code, const platform::Bytes& data, std::int32_t para1,
                           std::int32_t para2, CommandKind kind)
{
    if (!validUnit(index)) {
        showBox({kTitle, QStringLiteral("命令的采集器编号%1无效，命令没有发出。").arg(index), platform::BoxIcon::Critical});
        return false;
    }
    // Each parameter travels as two bytes, so only 0 to 65535 can be sent without loss.
    if (para1 < 0 || para1 > 65535 || para2 < 0 || para2 > 65535) {
        showBox({kTitle,
                 QStringLiteral("命令%1的参数（%2，%3）超出0～65535，命令没有发出。").arg(code).arg(para1).arg(para2),
                 platform::BoxIcon::Critical});
        return false;
    }
    Command_Record& slot = Pending_Command[static_cast<std::size_t>(index)];
    slot.Comm_Code = code;
    slot.Comm_Para1 = para1;
    slot.Comm_Para2 = para2;
    slot.data = data;
    slot.kind = kind;
    // The number tells this command from any other, even one with the same code; Finish_Command
    // and makeCurrent rely on it.
    slot.sequence = ++lastSequence_;
    return true;
}

// Drops the running command and also whatever is pending, unlike Finish_Command. Only the codes
// are zeroed; a code of 0 marks a slot as empty, so its other fields then mean nothing.
void PollLoop::Clear_Command(std::int16_t index)
{
    if (!validUnit(index))
        return;
    const auto i = static_cast<std::size_t>(index);
    Pending_Command[i].Comm_Code = 0;
    Current_Command[i].Comm_Code = 0;
}

void PollLoop::Finish_Command(std::int16_t index)
{
    if (!validUnit(index))
        return;
    const auto i = static_cast<std::size_t>(index);
    // If command 7 is running and 8 was queued meanwhile, the numbers differ and 8 stays pending.
    // If the slot still holds 7, it is emptied, or the next idle tick would run 7 again.
    if (Pending_Command[i].sequence == Current_Command[i].sequence)
        Pending_Command[i].Comm_Code = 0;
    Current_Command[i].Comm_Code = 0;
}

bool PollLoop::Raw_Mode(std::int16_t index) const
{
    if (!validUnit(index))
        return false;
    const Command_Record& command = Current_Command[static_cast<std::size_t>(index)];
    // The kind stays in the slot after the command ends, so the code must be tested as well.
    return command.Comm_Code != 0 && command.kind == CommandKind::Raw;
}

bool PollLoop::Download_Running(std::int16_t index) const
{
    if (!validUnit(index))
        return false;
    const Command_Record& command = Current_Command[static_cast<std::size_t>(index)];
    return command.Comm_Code != 0 && command.kind == CommandKind::Download;
}

// Port_Index is a position in Port_List, not a chip number. The range check matters because a
// later enumeration may give a shorter list; -1 means the unit has no usable port.
std::int32_t PollLoop::portOf(std::int16_t unit) const
{
    if (!validUnit(unit))
        return -1;
    const std::int16_t i = Unit_Infos[static_cast<std::size_t>(unit)].Port_Index;
    if (i < 0 || static_cast<std::size_t>(i) >= Port_List.size())
        return -1;
    return Port_List[static_cast<std::size_t>(i)];
}

void PollLoop::openUnitPort(std::int16_t unit)
{
    const std::int32_t port = portOf(unit);
    if (port < 0)
        return;
    // The port held so far is closed first, since only one is remembered. When the unit has no
    // port, the method returns earlier and the held one stays open.
    closeHeldPort();
    links_[static_cast<std::size_t>(unit)]->USBOpen(port);
    heldLink_ = unit;
    heldChip_ = port;
}

// The link that opened the port must also close it, so link and chip are remembered together. With
// no port held the call does nothing, so callers need not check.
void PollLoop::closeHeldPort()
{
    if (heldLink_ < 0)
        return;
    links_[static_cast<std::size_t>(heldLink_)]->Terminate(heldChip_);
    heldLink_ = -1;
    heldChip_ = -1;
}

void PollLoop::takeOffline(std::int16_t unit)
{
    if (!validUnit(unit))
        return;
    Unit_Online[static_cast<std::size_t>(unit)] = false;
    closeHeldPort();
}

// Boxes raised while the loop is working go through here, so no tick can start the next command
// before the operator has answered.
platform::BoxAnswer PollLoop::showBox(const platform::MessageBoxSpec& box)
{
    timerRun_->suspend();
    const platform::BoxAnswer answer = prompter_.message(box);
    timerRun_->resume();
    return answer;
}

void PollLoop::setPane(const QString& key, const QString& text)
{
    if (platform::MenuTool* pane = mainBar_.tool(mainbar::StatusBand, key))
        pane->setCaption(text);
}

void PollLoop::refreshBoth()
{
    parts_.refreshUnit(*this, 0);
    parts_.refreshUnit(*this, 1);
}

void PollLoop::tick()
{
    // A close of the window may be dropped: a command queued after it overwrites the
    // pending slot (a device notice's refresh), a local command empties the slots (the end
    // of the parameter window). An exit the system asked for is queued again instead,
    // until the loop takes it: the program must end.
    if (endAsked_ && !Exit_Requested && Pending_Command[static_cast<std::size_t>(Current_Unit)].Comm_Code != Comm_Exit)
        Set_Command(Current_Unit, Comm_Exit, Empty_Data());
    // Probing comes first because it uses Awaiting_Reply for its own transactions and counts their
    // waiting time itself.
    if (Probing) {
        tickProbing();
    } else if (Awaiting_Reply) {
        tickWaiting();
    } else {
        // The exit is taken only when no reply is awaited. The return skips the reinitialisation
        // below, which must not begin a new probe after unload.
        if (Exit_Requested) {
            unload();
            return;
        }
        tickIdle();
    }
    if (Reinit_Requested) {
        Reinit_Requested = false;
        Init_Communication();
    }
}

void PollLoop::tickProbing()
{
    // A command still current owns the next reply: onDataReceived makes the same test, and would
    // hand an identity reply to the command instead of to identify.
    if (Current_Command[0].Comm_Code != 0 || Current_Command[1].Comm_Code != 0)
        return;
    if (Awaiting_Reply) {
        // The link reports every transaction it accepted; this limit covers a probe that
        // got neither a reply nor a failure: it counts as a failed probe.
        if (++Reply_Wait_Ticks >= kReplyWaitLimit) {
            Reply_Wait_Ticks = 0;
            failedProbe();
        }
        return;
    }
    // The ports are listed once per round, before the first probe, so Probe_Index refers to the
    // same list throughout.
    if (Probe_Index == 0) {
        const std::int32_t found = links_[0]->PortNumber();
        Port_List = links_[0]->PortID();
        // The smaller of reported number and list length is used, so Port_List is not read past
        // its end: 3 reported with 2 listed gives 2, and a negative number gives 0 and ends the
        // round at once.
        Port_Count = static_cast<std::uint8_t>(std::clamp<std::int64_t>(
            std::min<std::int64_t>(found, static_cast<std::int64_t>(Port_List.size())), 0, 255));
        setPane(mainbar::CH341_Number, QStringLiteral("连接数量：") + QString::number(found));
        mainBar_.recalcLayout();
    }
    if (Probe_Index < Port_Count) {
        const std::int32_t chip = Port_List[Probe_Index];
        closeHeldPort();
        // Every probe uses link 0, whichever unit may answer; the unit's own link is opened later
        // by openUnitPort.
        links_[0]->USBOpen(chip);
        heldLink_ = 0;
        heldChip_ = chip;
        Reply_Wait_Ticks = 0;
        links_[0]->Send(chip, Comm_Identify, Empty_Data(), 0, 0, 0, 0);
        Awaiting_Reply = true;
    } else {
        endProbing();
    }
}

void PollLoop::endProbing()
{
    for (std::int16_t u = 0; u < 2; ++u) {
        const auto i = static_cast<std::size_t>(u);
        QString state;
        if (!Unit_Configs[i].isConfigured())
            state = QStringLiteral("未配置");
        else if (Unit_Online[i])
            state = QStringLiteral("正常");
        else
            state = QStringLiteral("未联机");
        setPane(mainbar::statesPane(u + 1), state);
        setPane(mainbar::autoPane(u + 1),
                Unit_Infos[i].Auto_Start == 1 ? QStringLiteral("自动") : QStringLiteral("人工"));
    }
    Probing = false;
    Poll_Period = 50;
    // The unit selected before is kept if it is online, otherwise the first online unit is taken.
    // With neither online, no port is opened and the current unit stays unchanged.
    if (validUnit(Selected_Unit) && Unit_Online[static_cast<std::size_t>(Selected_Unit)]) {
        makeCurrent(Selected_Unit);
        openUnitPort(Current_Unit);
    } else {
        for (std::int16_t u = 0; u < 2; ++u) {
            if (Unit_Online[static_cast<std::size_t>(u)]) {
                makeCurrent(u);
                Selected_Unit = u;
                openUnitPort(u);
                break;
            }
        }
    }
    refreshBoth();
    mainBar_.recalcLayout();
    if (hooks_.enableWindow)
        hooks_.enableWindow(true);
}

void PollLoop::failedProbe()
{
    closeHeldPort();
    ++Probe_Index;
    Awaiting_Reply = false;
    // After the last port with no unit online the round ends here, with a message. In the other
    // cases the next tick probes the next port or calls endProbing itself.
    if (Probe_Index >= Port_Count && !Unit_Online[0] && !Unit_Online[1]) {
        // The same end as in the loop: panes, panels, poll period, window enabled.
        endProbing();
        showBox({kTitle, QStringLiteral("与采集器通讯失败！"), platform::BoxIcon::None});
    }
}

// Gives up on a reply after kReplyWaitLimit ticks. Both units go offline and the held port is
// closed, so the loop is idle again and a new connection needs a new probe.
void PollLoop::tickWaiting()
{
    if (++Reply_Wait_Ticks < kReplyWaitLimit)
        return;
    Reply_Wait_Ticks = 0;
    Awaiting_Reply = false;
    Fail_Count = 0;
    takeOffline(0);
    takeOffline(1);
    // The slots stay: the next idle tick drops the command with its message.
    parts_.refreshPanel(*this, 0);
    parts_.refreshPanel(*this, 1);
}

void PollLoop::tickIdle()
{
    const std::int16_t u = Current_Unit;
    const auto i = static_cast<std::size_t>(u);
    if (Pending_Command[i].Comm_Code < 1) {
        // Poll_Tick wraps at Poll_Period, so this holds once per period. The poll is only queued
        // here and goes out on the next tick like any other command.
        if (Poll_Tick % Poll_Period == 0 && Unit_Online[i]) {
            UnitInfo& info = Unit_Infos[i];
            if (info.Poll_Enabled == 1) {
                const std::int32_t code = statusPollCode(Loess_Query[i], Download_Running(u), Unit_State[i]);
                if (code != 0) {
                    Set_Command(u, code, Empty_Data());
                    // In state 0 the status is asked once: clearing the flag stops further polls
                    // until something sets it again, as a new identification can.
                    if (code == Comm_ReadStatus && Unit_State[i] == 0)
                        info.Poll_Enabled = 0;
                }
            }
            blink(u);
        }
        if (++Poll_Tick >= Poll_Period)
            Poll_Tick = 0;
        return;
    }

    Reply_Wait_Ticks = 0;
    // Working on a copy lets new commands enter the pending slot without changing the one being
    // run.
    Current_Command[i] = Pending_Command[i];
    const Command_Record& command = Current_Command[i];
    if (command.Comm_Code >= kFirstLocalCode) {
        runLocal(u, command.Comm_Code);
        // Whatever the local command queued (a refresh after a device notice during a
        // modal window, the zero calibration's status initialisation) stays queued.
        Finish_Command(u);
    } else if (Unit_Online[i]) {
        // Low byte first: a parameter of 300 is sent as 44 and 1, since 1 * 256 + 44 = 300.
        const auto p1 = static_cast<std::uint32_t>(command.Comm_Para1);
        const auto p2 = static_cast<std::uint32_t>(command.Comm_Para2);
        links_[i]->Send(portOf(u), command.Comm_Code, command.data, static_cast<std::uint8_t>(p1 % 256),
                        static_cast<std::uint8_t>(p1 / 256), static_cast<std::uint8_t>(p2 % 256),
                        static_cast<std::uint8_t>(p2 / 256));
        // From here on ticks go to tickWaiting, so no second command is sent before this one is
        // answered or given up.
        Awaiting_Reply = true;
    } else {
        // The command is dropped before the box is shown, so it is not tried again and the message
        // appears once per command.
        Finish_Command(u);
        showBox({kTitle, unitText(u, "台采集器没有联机!"), platform::BoxIcon::Critical});
    }
}

void PollLoop::runLocal(std::int16_t u, std::int32_t code)
{
    const auto i = static_cast<std::size_t>(u);
    switch (code) {
    case Comm_Refresh_Communication:
        // Both slots are emptied before probing begins, because tickProbing waits as long as a
        // command is current.
        Clear_Command(u);
        Init_Communication();
        break;
    case Comm_Set_Parameter: {
        // The parameter window talks to the units on its own link stack: the console's
        // chip is closed while it is shown.
        if (Unit_Online[i])
            closeHeldPort();
        timerRun_->suspend();
        parts_.showParameterWindow(*this);
        timerRun_->resume();
        // Both parameter images are read again after the window closes, and commands queued for
        // either unit while it was open are dropped.
        for (std::int16_t v = 0; v < 2; ++v) {
            Load_SendCS(v);
            Clear_Command(v);
        }
        if (Unit_Online[i])
            openUnitPort(u);
        break;
    }
    case Comm_DataBase:
        timerRun_->suspend();
        parts_.showRecordBrowser(*this);
        timerRun_->resume();
        break;
    case Comm_change_Port:
        Clear_Command(u);
        Change_Unit(u);
        break;
    case Comm_ChangeLoessStandard:
        // Only the flag is set; statusPollCode then chooses the loess query at the unit's
        // following polls.
        Loess_Query[i] = true;
        break;
    case Comm_Save_f0:
        parts_.Save_f0(*this, u);
        break;
    case Comm_Exit:
        // The flag alone does not end the program: a later tick that finds the loop idle calls
        // unload.
        Exit_Requested = true;
        break;
    default:
        break;
    }
}

void PollLoop::Change_Unit(std::int16_t unit)
{
    if (!validUnit(unit))
        return;
    // Picks the other unit: 0 gives 1 and 1 gives 0. If that one is offline, the current unit and
    // its port stay and only the panels are refreshed.
    const auto v = static_cast<std::int16_t>((unit + 1) % 2);
    if (Unit_Online[static_cast<std::size_t>(v)]) {
        closeHeldPort();
        makeCurrent(v);
        Selected_Unit = v;
        openUnitPort(v);
    }
    refreshBoth();
}

void PollLoop::blink(std::int16_t unit)
{
    QColor& lamp = Shape_Run[static_cast<std::size_t>(unit)];
    // Any colour other than red turns red, so the lamp starts correctly from whatever colour it
    // had.
    lamp = lamp == QColor(255, 0, 0) ? QColor(0, 0, 255) : QColor(255, 0, 0);
    if (hooks_.lampChanged)
        hooks_.lampChanged(unit);
}

void PollLoop::Load_SendCS(std::int16_t index)
{
    if (!validUnit(index))
        return;
    // The bytes of the image, and not one more; a file that cannot be read is told and the
    // image kept as it is, as for a missing file.
    const QString path = platform::programPath(QStringLiteral("ini/SendCS%1.dat").arg(index + 1));
    const platform::RegularRead file = platform::readRegularPrefix(path, static_cast<qint64>(kParamImageBytes));
    if (file.at == platform::FileAt::Refused)
        showBox({kTitle, platform::unreadableFileText(path, file.reason), platform::BoxIcon::Critical});
    if (!file.read())
        return;
    // A shorter file leaves the rest of the image zero; if it ends before byte 2429, the unit
    // counts 0 channels in use.
    platform::Bytes buffer(kParamImageBytes, 0);
    std::copy(file.bytes.begin(), file.bytes.end(), buffer.begin());
    const auto i = static_cast<std::size_t>(index);
    Param_Image[i] = buffer;
    // The last channel in use; a block never names more than the 64 channels a unit has.
    Channels_In_Use[i] = std::min<std::uint8_t>(buffer[2429], 64);
}

void PollLoop::Init_Communication()
{
    // The images are cleared before loading, so a file that is missing or unreadable leaves zeros
    // rather than old parameters.
    for (platform::Bytes& image : Param_Image)
        image.assign(kParamImageBytes, 0);
    for (std::int16_t u = 0; u < 2; ++u) {
        Load_SendCS(u);
        Cursor_Channel = 1;
    }
    // Both units go offline and the port the console holds is closed: a unit that
    // vanished must not stay online with a chip index of an earlier enumeration.
    closeHeldPort();
    Unit_Online = {false, false};
    for (int i = 0; i < 2; ++i)
        InitUnitConfig(Unit_Configs[static_cast<std::size_t>(i)], i);
    configsLoaded_ = true;
    // The ports are not touched here: the following ticks probe them one by one. Unit 0 is current
    // only for the time being, until endProbing chooses.
    Probing = true;
    Probe_Index = 0;
    makeCurrent(0);
}

void PollLoop::makeCurrent(std::int16_t unit)
{
    const std::int16_t was = Current_Unit;
    Current_Unit = unit;
    if (!validUnit(was) || !validUnit(unit) || was == unit)
        return;
    // A command of the console itself (a local code: the close, a tool, a notice's
    // refresh) is queued for whichever unit is current, and the loop takes commands from
    // the current unit's slot only: it follows to the new current unit, unless it is
    // the one being run. A device command stays with its unit.
    Command_Record& queued = Pending_Command[static_cast<std::size_t>(was)];
    const Command_Record& running = Current_Command[static_cast<std::size_t>(was)];
    if (queued.Comm_Code < kFirstLocalCode || (running.Comm_Code != 0 && running.sequence == queued.sequence))
        return;
    // The moved command replaces whatever was pending for the new unit and keeps its sequence
    // number; the old slot is emptied so that it cannot run twice.
    Pending_Command[static_cast<std::size_t>(unit)] = queued;
    queued.Comm_Code = 0;
}

void PollLoop::onDataReceived(std::int16_t index, const platform::Bytes& data)
{
    // The ticker rests while a reply is handled, so no tick sees slots and flags half changed.
    timerRun_->suspend();
    if (Probing && Current_Command[0].Comm_Code == 0 && Current_Command[1].Comm_Code == 0) {
        // During probing, data that arrives when no reply is awaited is dropped, so it cannot
        // advance Probe_Index.
        if (Awaiting_Reply)
            identify(data);
    } else {
        parts_.handleReply(*this, index, data);
    }
    timerRun_->resume();
}

void PollLoop::identify(const platform::Bytes& data)
{
    closeHeldPort();
    if (data.size() >= kIdentityReplyBytes && data[0] == 1) {
        QString serial;
        // The serial is the decimal text of bytes 2 to 7 without padding: 1, 2, 10, 0, 5, 7 gives
        // "1210057". The configured serialText must be in the same form to match.
        for (std::size_t k = 2; k <= 7; ++k)
            serial += QString::number(data[k]);
        for (std::size_t i = 0; i < 2; ++i) {
            const UnitConfig& config = Unit_Configs[i];
            if (!config.isConfigured() || serial != config.serialText())
                continue;
            // A record that cannot describe a unit keeps the unit offline.
            if (const std::optional<Acceptance> accepted = acceptanceOf(config)) {
                UnitInfo& info = Unit_Infos[i];
                // The position in the port list is stored, which portOf later turns into the chip
                // number.
                info.Port_Index = Probe_Index;
                info.Poll_Enabled = data[16];
                info.Auto_Start = data[17];
                info.Pressure_Class = accepted->Pressure_Class;
                info.Beam_Index = accepted->Beam_Index;
                Max_Load[i] = accepted->Max_Load;
                Channel_Total[i] = accepted->Channel_Total;
                Unit_State[i] = data[25];
                Unit_Online[i] = true;
                if (hooks_.enableWindow)
                    hooks_.enableWindow(true);
            }
            // The search ends at the first configured unit with this serial, even when its record
            // was not accepted.
            break;
        }
    }
    // The round moves on whether or not the reply matched a unit, so a foreign device does not
    // hold it up.
    ++Probe_Index;
    Awaiting_Reply = false;
}

// A failed transfer counts against the probe only while one is outstanding; outside probing the
// console parts decide what follows.
void PollLoop::onTransferTimeout(std::int16_t index)
{
    timerRun_->suspend();
    if (Probing) {
        if (Awaiting_Reply)
            failedProbe();
    } else {
        parts_.handleFailure(*this, index);
    }
    timerRun_->resume();
}

void PollLoop::onDeviceNotify(std::int16_t index, std::int16_t status)
{
    const char* text = nullptr;
    switch (status) {
    case 0: text = "台采控器联机卡已拔出！"; break;
    case 1: text = "台采控器联机卡将要拔出！"; break;
    case 3: text = "台采控器联机卡已插入！"; break;
    default: break;
    }
    if (text)
        showBox({kTitle, unitText(index, text), platform::BoxIcon::None});
    // Every notice queues a refresh, also a status that shows no text. It is queued after the box
    // is closed and replaces the current unit's pending command.
    Set_Command(Current_Unit, Comm_Refresh_Communication, Empty_Data());
}

// False tells the caller that the exit is only queued; the answer is true once the loop has taken
// it.
bool PollLoop::requestClose()
{
    if (Exit_Requested)
        return true;
    Set_Command(Current_Unit, Comm_Exit, Empty_Data());
    return false;
}

void PollLoop::endAsked()
{
    // Repeated calls have no further effect; the flag makes each tick queue the exit again if
    // another command has displaced it.
    if (endAsked_ || Exit_Requested)
        return;
    endAsked_ = true;
    Set_Command(Current_Unit, Comm_Exit, Empty_Data());
}

void PollLoop::toolClicked(const QString& key)
{
    std::int32_t code = 0;
    // Keys are compared without regard to case; an unknown key leaves the code 0 and queues
    // nothing.
    if (key.compare(mainbar::Refresh_Communication, Qt::CaseInsensitive) == 0)
        code = Comm_Refresh_Communication;
    else if (key.compare(mainbar::Set_Parameter, Qt::CaseInsensitive) == 0)
        code = Comm_Set_Parameter;
    else if (key.compare(mainbar::DataBase, Qt::CaseInsensitive) == 0)
        code = Comm_DataBase;
    else if (key.compare(mainbar::change_Port, Qt::CaseInsensitive) == 0)
        code = Comm_change_Port;
    if (code != 0)
        Set_Command(Current_Unit, code, Empty_Data());
}

void PollLoop::unload()
{
    // The ticker stops first, so no tick runs during the steps below; the messages therefore go
    // straight to the prompter. The settle hook runs only if a port was really closed, and the end
    // hook comes last.
    timerRun_->stop();
    if (holdsPort()) {
        closeHeldPort();
        if (hooks_.settle)
            hooks_.settle();
    }
    // A record that cannot be written is named to the operator; the program ends in any case.
    for (const QString& failed : writeBackUnitConfigs())
        prompter_.message({kTitle, failed, platform::BoxIcon::Critical});
    if (hooks_.end)
        hooks_.end();
}

QStringList PollLoop::writeBackUnitConfigs()
{
    QStringList failed;
    // Only a loop that loaded the records writes them back.
    if (!configsLoaded_)
        return failed;
    // A failure with one record does not keep the other from being written; each failure adds its
    // own text.
    for (int i = 0; i < 2; ++i) {
        QString error;
        if (!writeBackUnitConfig(Unit_Configs[static_cast<std::size_t>(i)], i, &error))
            failed << QStringLiteral("采集器配置文件没有保存：\n") + error;
    }
    return failed;
}

} // namespace console
