/*
 * Puts the console's pieces together over the main window and passes calls between them. The poll
 * loop comes in through handleReply and handleFailure; ReplyHandling works on the message and
 * comes back through the ReplyPeers methods, which hand it on to the panel refresh, the views or
 * the unit's control. attach builds the pieces so that each finds the ones it needs, and detach
 * drops them in the reverse order. Outside that span the loop's own calls find null pointers and
 * return.
 */
#include "console/kavrelparts.h"

#include "console/channelinput.h"
#include "console/livecommands.h"
#include "console/loopeditorconsole.h"
#include "console/mainform.h"
#include "console/operatorcommands.h"
#include "console/operatorconsole.h"
#include "console/operatorpanel.h"
#include "console/unitpanel.h"
#include "console/views.h"
#include "editor/csform.h"
#include "platform/menuband.h"
#include "records/recordbrowser.h"

#include <string_view>

namespace console {

// Fills bands that already exist: MainForm::buildPanel adds the six popup bands, under the same
// names as in this table, before attach calls this for each panel.
void buildUnitMenus(platform::MenuBar& bar, int index)
{
    struct Item {
        const char* band;
        const char* key;
        const char* caption;
    };
    static const Item items[] = {
        {"SubMenu_Command", "SubMenu_StartupCJQ", "启动采控器"},
        {"SubMenu_Command", "SubMenu_StatusInitialization", "状态初始化"},
        {"SubMenu_Command", "SubMenu_SenorZero_YL", "压力归零"},
        {"SubMenu_Command", "SubMenu_SenorZero_WY", "位移归零"},
        {"SubMenu_Command", "SubMenu_AddP0", "加零点"},
        {"SubMenu_Command", "SubMenu_TestBegin", "试验开始"},
        {"SubMenu_Cursor_Control", "SubMenu_CursorFixed", "光标固定"},
        {"SubMenu_Cursor_Control", "SubMenu_ChangeFixedChannel", "改变固定通道"},
        {"SubMenu_Cursor_Control", "SubMenu_ExitCursorFixed", "退出光标固定"},
        {"SubMenu_Progress_Control", "SubMenu_CollectionOnce", "采集一次数据"},
        {"SubMenu_Progress_Control", "SubMenu_ProgressOver", "过程结束"},
        {"SubMenu_Progress_Control", "SubMenu_LoessFounder", "黄土已浸水"},
        {"SubMenu_Progress_Control", "SubMenu_ChangeLoessStandard", "查看/修改黄土判别标准"},
        {"SubMenu_Other", "SubMenu_CJQRestore", "采集器复位"},
        {"SubMenu_Other", "SubMenu_SenorFix", "传感器零点校正"},
        {"SubMenu_Other", "SubMenu_JXPressureCheck", "加卸荷自检"},
        {"SubMenu_Other", "SubMenu_Show_Change", "示值切换"},
        {"SubMenu_Other", "SubMenu_ForceInitialization", "强行初始化"},
        {"SubMenu_Other", "SubMenu_SendApplication", "发送调试程序"},
        {"SubMenu_Other", "SubMenu_ReadPort", "读取当前窗口状态"},
        {"SubMenu_Other", "SubMenu_ReadComm", "读取上次通讯结构数据"},
        {"SubMenu_Other", "SubMenu_Comm", "根据配置文件通讯"},
        {"SubMenu_Valve_Control", "SubMenu_ForceUnloadPressure", "强行卸荷"},
        {"SubMenu_Valve_Control", "SubMenu_ManualPlusPressure", "人工加荷"},
        {"SubMenu_Valve_Control", "SubMenu_ManualUnloadPressure", "人工卸荷"},
        {"SubMenu_Valve_Control", "SubMenu_StopPlusOrUnloadPressure", "停止加卸荷"},
        {"SubMenu_Valve_Control", "SubMenu_CloseAllNetValve", "关闭所有网络阀"},
        {"SubMenu_Valve_Control", "SubMenu_OpenAllNetValve", "打开所有网络阀"},
        {"SubMenu_Valve_Control", "SubMenu_OpenNetValve1", "打开1号网络阀"},
        {"SubMenu_Valve_Control", "SubMenu_OpenNetValve2", "打开2号网络阀"},
        {"SubMenu_Valve_Control", "SubMenu_OpenNetValve3", "打开3号网络阀"},
        {"SubMenu_Valve_Control", "SubMenu_OpenNetValve4", "打开4号网络阀"},
        {"SubMenu_Valve_Control", "SubMenu_OpenNetValve5", "打开5号网络阀"},
        {"SubMenu_Valve_Control", "SubMenu_OpenNetValve6", "打开6号网络阀"},
        {"SubMenu_Valve_Control", "SubMenu_OpenNetValve7", "打开7号网络阀"},
        {"SubMenu_Valve_Control", "SubMenu_OpenNetValve8", "打开8号网络阀"},
        {"SubMenu_Valve_Control", "SubMenu_CloseExhaustValve", "关闭排气阀"},
        {"SubMenu_Valve_Control", "SubMenu_OpenExhaustValve", "打开排气阀"},
        {"SubMenu_Valve_Control", "SubMenu_OpenLowPressureValve", "打开低压阀"},
        {"SubMenu_Valve_Control", "SubMenu_OpenHighPressureValve", "打开高压阀"},
        {"SubMenu_Valve_Control", "SubMenu_OpenHighPressureProtectValve", "打开高压保护阀"},
        {"SubMenu_Valve_Control", "SubMenu_CloseHighPressureProtectValve", "关闭高压保护阀"},
        {"SubMenu_Show_Information", "SubMenu_ShowNextTime", "查看到下次采集数据需要时间信息"},
        {"SubMenu_Show_Information", "SubMenu_ShowPlusPressure", "查看已加荷重信息"},
        {"SubMenu_Show_Information", "SubMenu_ShowData", "查看当前试验数据"},
        {"SubMenu_Show_Information", "SubMenu_CheckParameter", "检查参数"},
        {"SubMenu_Show_Information", "SubMenu_ReadGoing", "读取采集器运行现场"},
        {"SubMenu_Show_Information", "SubMenu_SendGoing", "发送采集器运行现场"},
        {"SubMenu_Show_Information", "SubMenu_ReadData", "从采集器读取一批数据"},
        {"SubMenu_Show_Information", "SubMenu_SendData", "发送一批数据到采集器"},
    };
    // An entry whose band is absent is passed over. One whose key the band already holds is left
    // alone, so a second call on the same bar adds no duplicates.
    for (const Item& item : items) {
        // "读取当前窗口状态" belongs to the first unit's panel only.
        if (index != 0 && std::string_view(item.key) == "SubMenu_ReadPort")
            continue;
        platform::MenuBand* band = bar.band(QString::fromUtf8(item.band));
        if (band && !band->tool(QString::fromUtf8(item.key)))
            band->addTool(QString::fromUtf8(item.key), QString::fromUtf8(item.caption));
    }
}

// Only keeps the two references; the pieces need the form's loop and panels and so wait for
// attach.
KavrelParts::KavrelParts(platform::Prompter& prompter, ViewHost* viewHost)
    : prompter_(prompter), injectedHost_(viewHost)
{
}

// Defined here because the header only forward-declares the types held by unique_ptr, and deleting
// them needs their full definitions.
KavrelParts::~KavrelParts() = default;

void KavrelParts::attach(MainForm& form)
{
    form_ = &form;
    // The items must be in the bars before connectOperatorCommands and ReplyHandling receive the
    // panels and bars below.
    for (int i = 0; i < 2; ++i)
        buildUnitMenus(*form.panel(i).Show_Bar, i);
    PollLoop& loop = form.loop();
    // console_ is made before panels_, so its callback tests the pointer: a refresh asked for
    // while the panels do not exist yet, or no longer, is dropped.
    console_ = std::make_unique<LoopOperatorConsole>(loop, prompter_, [this](std::int16_t i) {
        if (panels_)
            panels_->Refresh_Command(i);
    });
    // The mode is read from console_ whenever the callback runs, not copied here. The callback
    // does not test console_, which therefore has to outlive panels_.
    panels_ = std::make_unique<UnitPanelRefresh>(form, [this] { return console_->Service_Mode(); });
    // From here on MainForm::showLamp leaves the run lamp to panels_ instead of painting it in the
    // loop's colour.
    form.setRunLampPainter([this](std::int16_t i) { panels_->showRunLamp(i); });
    channelPrompt_ = std::make_unique<ChannelInputBoxPrompt>(prompter_, &form, &loop.TimerRun());
    commands_ = std::make_unique<OperatorCommands>(*console_, *channelPrompt_);
    // Both panels share one OperatorCommands; the unit number given here tells their commands
    // apart.
    for (std::int16_t i = 0; i < 2; ++i)
        connectOperatorCommands(form.panel(i), i, *commands_);
    // Must come before views_, which dereferences host(). With an injected host, viewHost_ stays
    // null for good.
    if (!injectedHost_)
        viewHost_ = std::make_unique<QtViewHost>(&loop.TimerRun());
    views_ = std::make_unique<ReplyViews>(*console_, *host(), &form);
    liveCommands_ = std::make_unique<LiveChannelCommands>(*console_);
    zeroCalibration_ = std::make_unique<ZeroCalibration>(*console_, *this);
    // Made last: until replies_ exists, handleReply and handleFailure do nothing, so no reply
    // reaches a half-built set of pieces.
    replies_ = std::make_unique<ReplyHandling>(
        prompter_, *this, std::array<platform::MenuBar*, 2>{form.panel(0).Show_Bar.get(), form.panel(1).Show_Bar.get()});
}

ViewHost* KavrelParts::host() const
{
    return injectedHost_ ? injectedHost_ : viewHost_.get();
}

void KavrelParts::detach()
{
    // First to go, so that no reply or failure is handled while the pieces behind it disappear.
    replies_.reset();
    zeroCalibration_.reset();
    // The live view was built on liveCommands_ and must go before it.
    liveView_.reset();
    liveCommands_.reset();
    views_.reset();
    viewHost_.reset();
    commands_.reset();
    channelPrompt_.reset();
    // The painter calls panels_ without a test, so it is taken out before panels_ is reset. form_
    // is null when attach never ran or detach has already run; the resets around it are then
    // harmless.
    if (form_)
        form_->setRunLampPainter({});
    panels_.reset();
    console_.reset();
    // With form_ null, the parameter window and the record browser no longer open.
    form_ = nullptr;
}

void KavrelParts::handleReply(PollLoop& loop, std::int16_t index, const platform::Bytes& data)
{
    if (replies_)
        replies_->handleReply(loop, index, data);
}

void KavrelParts::handleFailure(PollLoop& loop, std::int16_t index)
{
    if (replies_)
        replies_->handleFailure(loop, index);
}

void KavrelParts::refreshUnit(PollLoop&, std::int16_t index)
{
    if (panels_)
        panels_->refreshUnit(index);
}

// Commands first, then the panel, the same order as failedStatusPoll uses after taking a unit
// offline.
void KavrelParts::refreshPanel(PollLoop&, std::int16_t index)
{
    if (panels_) {
        panels_->Refresh_Command(index);
        panels_->Refresh_Panel(index);
    }
}

void KavrelParts::Save_f0(PollLoop&, std::int16_t index)
{
    if (zeroCalibration_)
        zeroCalibration_->Save_f0(index);
}

void KavrelParts::showParameterWindow(PollLoop& loop)
{
    ViewHost* host = this->host();
    // form_ is null outside attach and detach, even when an injected host is available.
    if (!form_ || !host)
        return;
    // Both objects live on the stack for this one showing. The console is declared first so that
    // it is destroyed after the window that uses it.
    LoopEditorConsole console(loop);
    editor::CSForm window(console, form_->communicateModule(), form_->tickers(), prompter_, form_);
    host->showModal(window);
}

void KavrelParts::showRecordBrowser(PollLoop&)
{
    ViewHost* host = this->host();
    if (!form_ || !host)
        return;
    records::DataBaseForm window(prompter_, form_);  // a new window at each opening
    host->showModal(window);
}

// This and the following ReplyPeers methods use panels_ or views_ without a test. They rely on
// being called by replies_, which is made after both and dropped before them.
void KavrelParts::Show_Status(PollLoop&, std::int16_t index, const platform::Bytes& data)
{
    panels_->Show_Status(index, data);
}

void KavrelParts::Show_LoadStatus(PollLoop&, std::int16_t index, const platform::Bytes& data)
{
    panels_->Show_LoadStatus(index, data);
}

void KavrelParts::Show_SensorStatus(PollLoop&, std::int16_t index, const platform::Bytes& data)
{
    panels_->Show_SensorStatus(index, data);
}

void KavrelParts::Refresh_Command(PollLoop&, std::int16_t index)
{
    panels_->Refresh_Command(index);
}

void KavrelParts::Refresh_Panel(PollLoop&, std::int16_t index)
{
    panels_->Refresh_Panel(index);
}

std::int32_t KavrelParts::Wait_Seconds() const
{
    return panels_->Wait_Seconds();
}

// The calibration starts before the refresh, so the commands are refreshed against the new state.
void KavrelParts::startZeroCalibration(PollLoop&, std::int16_t index)
{
    panels_->startCalibration(index);
    panels_->Refresh_Command(index);
}

void KavrelParts::showNextTime(PollLoop&, std::int16_t index, const platform::Bytes& data)
{
    views_->showNextTime(index, data);
}

void KavrelParts::showPlusPressure(PollLoop&, std::int16_t index, const platform::Bytes& data)
{
    views_->showPlusPressure(index, data);
}

void KavrelParts::showLoessCriterion(PollLoop&, std::int16_t index, const platform::Bytes& data)
{
    views_->showLoessCriterion(index, data);
}

void KavrelParts::showChannelData(PollLoop&, std::int16_t index, std::uint8_t channel, const platform::Bytes& data)
{
    // Tested in place of console_ and the host as well: attach makes those before liveCommands_,
    // and detach drops them after it.
    if (!liveCommands_)
        return;
    // A view that is open is kept and takes the new data, even for another unit or channel. A
    // closed one is replaced, and the old object is destroyed by the assignment.
    if (!liveView_ || !liveView_->isVisible())
        liveView_ = std::make_unique<records::Form_ShowData>(*liveCommands_, console_->prompter(), form_);
    liveView_->ShowData(index, channel, data);
    // True only for a window just made, so an open view is refreshed in place without being shown
    // again.
    if (!liveView_->isVisible())
        host()->showModeless(*liveView_);
}

// Progress goes to the unit's USBGJ control, not to its panel. The cast keeps values up to 32767,
// far above a percentage.
void KavrelParts::saveProgress(std::int16_t index, int percent)
{
    form_->USBGJ(index).setProgressValue(static_cast<std::int16_t>(percent));
}

// Gives nothing until the unit's sample set is complete, so a caller has to handle an empty result
// and cannot calibrate from part of the samples.
std::optional<CalibData> KavrelParts::samples(std::int16_t index) const
{
    const CalibSamples& calib = panels_->calib(index);
    if (!calib.complete())
        return std::nullopt;
    return calib.Calib_Data;
}

void KavrelParts::endCalibration(std::int16_t index)
{
    panels_->finishCalibration(index);
}

} // namespace console
