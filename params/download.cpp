/*
 * Sends one unit's parameter block as two link transactions: ask for the data area length, then
 * write a block packed to fit it. Send_Parameter checks the unit, stages the send files and
 * freezes a snapshot; from there the unit's ticker sends whatever is queued and the link's
 * callbacks choose the next step. One download runs at a time across both units, and started_
 * holds its port, snapshot and staged files for as long as running_ is set. The staged files are
 * committed only after the block has been written, and success, failure and timeout alike end in
 * finish().
 */
#include "params/download.h"

#include "link/usbgj.h"
#include "params/block.h"
#include "params/pressurecheck.h"

#include <QStringList>

namespace params {

namespace {

const QString kTitle = QStringLiteral("提示");
const QString kFailed = QStringLiteral("参数发送失败");
const platform::Bytes Empty_Data{0};

// A command parameter travels as two bytes, low byte first in the Send call: 300 (0x012C) goes as
// 44 and 1.
std::uint8_t lowByte(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
std::uint8_t highByte(std::int32_t value) { return static_cast<std::uint8_t>((value >> 8) & 0xFF); }

} // namespace

ParamDownload::ParamDownload(ParamWindowState& window, const ParamConsole& console,
                             unitlink::CommunicateModule& module, platform::TickerFactory& tickers,
                             platform::Prompter& prompter, QWidget* linkParent)
    : window_(window), console_(console), prompter_(prompter)
{
    // The handlers capture this, and the timer handler takes i by value because the loop variable
    // is gone when it fires.
    for (std::int16_t i = 0; i < 2; ++i) {
        UnitSlots& unit = units_[static_cast<std::size_t>(i)];
        unit.link = std::make_unique<unitlink::USBGJ>(i, module, tickers, linkParent);
        unit.link->hide();
        unit.link->DataReceived = [this](std::int16_t index, const platform::Bytes& data) {
            onDataReceived(index, data);
        };
        unit.link->TransferTimeout = [this](std::int16_t index, std::uint8_t&) { onTransferTimeout(index); };
        unit.timer = tickers.create(10);
        unit.timer->setHandler([this, i] { onTimerRun(i); });
        unit.timer->start();
    }
}

ParamDownload::~ParamDownload()
{
    for (UnitSlots& unit : units_)
        unit.timer->stop();
    if (running_)
        units_[*running_].link->Terminate(started_->port);
}

// Returns true once the first command is queued, not when the unit has the parameters; the outcome
// arrives later through the link's callbacks.
bool ParamDownload::Send_Parameter()
{
    if (running_ || window_.Tai_Index > 1)
        return false;
    const std::uint8_t unit = window_.Tai_Index;
    if (!console_.Unit_Online(unit)) {
        show(unit, {kTitle, QStringLiteral("第%1台采控器，没有联机!").arg(unit + 1), platform::BoxIcon::Critical});
        return false;
    }
    // Kept local until the files are prepared, so a failure here returns with running_ and
    // started_ still unset.
    auto started = std::make_unique<Started>(unit);
    QString error;
    if (!started->files.prepare(window_.Check_P0, error)) {
        showFailure(unit, error);
        return false;
    }
    // Copied now because packing happens after the length reply; edits made in the window
    // meanwhile do not reach this download.
    PackSnapshot& snapshot = started->snapshot;
    snapshot.record = window_.CS_Records[unit];
    snapshot.Tai_Index = unit;
    snapshot.Channel_Total = console_.Channel_Total(unit);
    snapshot.T90_FixedTime = window_.T90_FixedTime;
    snapshot.Check_YQBXL = window_.Check_YQBXL;
    snapshot.Pressure_Class = console_.Unit_Infos(unit).Pressure_Class;
    started->port = console_.unitPort(unit);

    started_ = std::move(started);
    running_ = unit;
    if (RunningChanged)
        RunningChanged(true);
    unitlink::USBGJ& link = *units_[unit].link;
    link.show();
    link.USBOpen(started_->port);
    Set_Command(unit, Comm_ReadDataLength, Empty_Data);
    return true;
}

void ParamDownload::Set_Command(std::int16_t Index, std::int32_t Comm_Code, const platform::Bytes& data,
                                std::int32_t Comm_Para1, std::int32_t Comm_Para2)
{
    Command_Record& pending = units_.at(static_cast<std::size_t>(Index)).pending;
    pending.Comm_Code = Comm_Code;
    pending.Comm_Para1 = Comm_Para1;
    pending.Comm_Para2 = Comm_Para2;
    pending.data = data;
}

// Code 0 is below the threshold the tick tests, so nothing more is sent; busy is left for the
// caller to clear.
void ParamDownload::End_Command(std::int16_t Index)
{
    UnitSlots& unit = units_.at(static_cast<std::size_t>(Index));
    unit.pending.Comm_Code = 0;
    unit.current.Comm_Code = 0;
}

void ParamDownload::onTimerRun(std::int16_t Index)
{
    UnitSlots& unit = units_[static_cast<std::size_t>(Index)];
    // The pending command is not erased when sent, so busy is what stops the next tick from
    // sending it again. A command queued while the unit is offline stays pending for a later tick.
    if (unit.busy || !console_.Unit_Online(Index) || unit.pending.Comm_Code < 1)
        return;
    unit.current = unit.pending;
    const std::int32_t port = running_ == Index ? started_->port : console_.unitPort(Index);
    const Command_Record& c = unit.current;
    unit.busy = true;
    unit.link->Send(port, c.Comm_Code, c.data, lowByte(c.Comm_Para1), highByte(c.Comm_Para1),
                    lowByte(c.Comm_Para2), highByte(c.Comm_Para2));
}

// Drops a reply or timeout that comes after finish(), for the other unit, or between the length
// reply and the tick that sends the block, when busy is false.
bool ParamDownload::ownsEvent(std::int16_t Index) const
{
    return running_ == Index && units_[static_cast<std::size_t>(Index)].busy;
}

void ParamDownload::onDataReceived(std::int16_t Index, const platform::Bytes& data)
{
    if (!ownsEvent(Index))
        return;
    switch (units_[static_cast<std::size_t>(Index)].current.Comm_Code) {
    case Comm_ReadDataLength: onDataLength(Index, data); break;
    case Comm_WriteParameter: onBlockWritten(Index); break;
    default: break;
    }
}

void ParamDownload::onDataLength(std::int16_t Index, const platform::Bytes& data)
{
    if (data.size() < DataLengthReplySize) {
        finish(Index);
        showFailure(Index, {});
        return;
    }
    // The length is little-endian in bytes 8 and 9, hence the size check first: 48 and 242 give 48
    // + 256 * 242 = 62000.
    dataLength_ = data[8] + 256 * data[9];
    started_->snapshot.Data_Length = dataLength_;
    const PackResult packed = Pack_Parameter(started_->snapshot);
    sendBuffer_ = packed.block;
    if (!packed.ok()) {
        finish(Index);
        show(Index, {kTitle, packed.text, platform::BoxIcon::None});
        return;
    }
    QString error;
    // Staged before the block is queued, so a file error ends the download while the unit still
    // has its old parameters.
    if (!started_->files.prepareBlock(sendBuffer_, started_->snapshot.Check_YQBXL, error)) {
        finish(Index);
        showFailure(Index, error);
        return;
    }
    // Queued, not sent: the link takes no new transaction from inside its own reply.
    Set_Command(Index, Comm_WriteParameter, sendBuffer_);
    // Lets the next tick pick up the queued write; left set, the block would never be sent.
    units_[static_cast<std::size_t>(Index)].busy = false;
}

void ParamDownload::onBlockWritten(std::int16_t Index)
{
    QString error;
    // Must precede finish(), which destroys started_ and the staged files with it; the snapshot is
    // copied out for the same reason.
    const bool moved = started_->files.commit(error);
    const PackSnapshot sent = started_->snapshot;
    finish(Index);
    if (!moved) {
        // The unit runs the new block while every send file still describes the old one.
        show(Index, {kTitle,
                     QStringLiteral("采集器已经收到新的参数，但发送文件未能写入：\n%1\n"
                                    "发送文件仍是上次发送的参数，请重新发送参数。")
                         .arg(error),
                     platform::BoxIcon::Critical});
        return;
    }
    // A pressure check file that fails is reported but does not undo the download, so the
    // completion message still follows.
    QStringList problems;
    for (const PressureCheckFile& file : Make_PressureCheckData(sent))
        if (!file.fileError.isEmpty())
            problems << file.fileError;
    if (!problems.isEmpty())
        show(Index, {kTitle, QStringLiteral("压力自检参数文件未能写入：\n") + problems.join(QLatin1Char('\n')),
                     platform::BoxIcon::Critical});
    show(Index, {kTitle, QStringLiteral("参数发送完毕"), platform::BoxIcon::Information});
}

void ParamDownload::onTransferTimeout(std::int16_t Index)
{
    if (!ownsEvent(Index))
        return;
    finish(Index);
    showFailure(Index, {});
}

// Needs started_ alive for its port, so it runs once per download. RunningChanged comes last, when
// running_ is already empty and a new Send_Parameter would be accepted.
void ParamDownload::finish(std::int16_t Index)
{
    UnitSlots& unit = units_[static_cast<std::size_t>(Index)];
    unit.busy = false;
    End_Command(Index);
    unit.link->Terminate(started_->port);
    unit.link->hide();
    started_.reset();  // what was prepared and not moved into place is dropped
    running_.reset();
    if (RunningChanged)
        RunningChanged(false);
}

void ParamDownload::show(std::int16_t Index, const platform::MessageBoxSpec& box)
{
    platform::Ticker& timer = *units_[static_cast<std::size_t>(Index)].timer;
    // Keeps this unit's tick from sending a command while the message is up; the other unit's
    // timer runs on.
    timer.suspend();
    prompter_.message(box);
    timer.resume();
}

void ParamDownload::showFailure(std::int16_t Index, const QString& detail)
{
    const QString text = detail.isEmpty() ? kFailed : kFailed + QLatin1Char('\n') + detail;
    show(Index, {kTitle, text, platform::BoxIcon::Critical});
}

} // namespace params
