#pragma once
// The heart of the main window: the command slots of both units and the 10 ms poll
// loop TimerRun. Every request to a unit goes through Set_Command into the unit's
// pending slot; a tick then probes the chips after a re-initialisation, polls the
// current unit's status, moves a queued command into flight or runs it locally, waits
// for the reply with a limit, and blinks the run lamp. A plain state machine: the
// window only shows and forwards.
//
// Suspending TimerRun nests (platform::Ticker): every handler and every box that stops
// it resumes it, and it ticks again only when all have resumed.
#include "console/commandcode.h"
#include "console/unitconfig.h"
#include "platform/bytes.h"
#include "platform/prompter.h"
#include "platform/ticksource.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class MenuBar;
}
namespace unitlink {
class USBGJ;
}

namespace console {

class PollLoop;

// The data of every command that carries none: one byte of value 0.
inline platform::Bytes Empty_Data() { return platform::Bytes{0}; }

struct Command_Record {
    std::int32_t Comm_Code = 0;  // 0: the slot is empty
    std::int32_t Comm_Para1 = 0;
    std::int32_t Comm_Para2 = 0;
    platform::Bytes data = Empty_Data();
    CommandKind kind = CommandKind::Plain;
    // Given by Set_Command, unique for the loop: tells the command that went out from
    // one queued after it (the pending slot keeps a command while it is in flight).
    std::uint64_t sequence = 0;
};

struct UnitInfo {
    std::int16_t Port_Index = 0;
    std::uint8_t Auto_Start = 0;
    std::uint8_t Poll_Enabled = 0;
    std::uint8_t Beam_Index = 0;
    std::uint8_t Pressure_Class = 0;
};

constexpr std::size_t kParamImageBytes = 2436;
constexpr std::size_t kIdentityReplyBytes = 26;
// Ticks of 10 ms the loop waits for the outcome of a command before it gives up.
constexpr std::int32_t kReplyWaitLimit = 800;

// The status poll for a unit: 35 while the loess criterion is asked, none (0) during an
// application download, else by state: 27 (state 0 and the states below 20 but 12),
// 34 (state 12), 28 (states 20 and above).
std::int32_t statusPollCode(bool loessQuery, bool downloadRunning, std::uint8_t state);

// The link control of one unit slot as the loop uses it (USBGJ in the window).
class UnitLinkPort {
public:
    virtual ~UnitLinkPort() = default;
    virtual std::int32_t PortNumber() = 0;
    virtual std::vector<std::int32_t> PortID() const = 0;
    virtual void USBOpen(std::int32_t id) = 0;
    virtual void Terminate(std::int32_t id) = 0;
    virtual void Send(std::int32_t id, std::int32_t code, const platform::Bytes& data, std::uint8_t parameter1,
                      std::uint8_t parameter2, std::uint8_t parameter3, std::uint8_t parameter4) = 0;
};

class UsbgjPort : public UnitLinkPort {
public:
    explicit UsbgjPort(unitlink::USBGJ& control) : control_(control) {}
    std::int32_t PortNumber() override;
    std::vector<std::int32_t> PortID() const override;
    void USBOpen(std::int32_t id) override;
    void Terminate(std::int32_t id) override;
    void Send(std::int32_t id, std::int32_t code, const platform::Bytes& data, std::uint8_t parameter1,
              std::uint8_t parameter2, std::uint8_t parameter3, std::uint8_t parameter4) override;

private:
    unitlink::USBGJ& control_;
};

// The pieces of the console that the loop calls but that are built apart: the reply and
// failure handling, the unit panels' refresh, the zero calibration's store, the
// parameter window and the record browser.
class ConsoleParts {
public:
    virtual ~ConsoleParts() = default;
    // A reply that is not an identity reply (TimerRun is suspended meanwhile).
    virtual void handleReply(PollLoop& loop, std::int16_t index, const platform::Bytes& data) = 0;
    // A failed command outside probing (TimerRun is suspended meanwhile).
    virtual void handleFailure(PollLoop& loop, std::int16_t index) = 0;
    // Refresh_Panel, Init_Grid and Refresh_Command of one unit panel (after probing and
    // a unit switch).
    virtual void refreshUnit(PollLoop& loop, std::int16_t index) = 0;
    // Refresh_Command and Refresh_Panel of one unit panel (the unit went offline): the
    // grid keeps the last readings and the status pane its text.
    virtual void refreshPanel(PollLoop& loop, std::int16_t index) = 0;
    virtual void Save_f0(PollLoop& loop, std::int16_t index) = 0;
    // Modal; returns when the window has been closed.
    virtual void showParameterWindow(PollLoop& loop) = 0;
    virtual void showRecordBrowser(PollLoop& loop) = 0;
};

// Keys of the main tool bar Main_Bar: its tools and its status panes.
namespace mainbar {
inline const QString ToolBand = QStringLiteral("ToolBar");
inline const QString StatusBand = QStringLiteral("StatusBar");
inline const QString Refresh_Communication = QStringLiteral("Refresh_Communication");
inline const QString Set_Parameter = QStringLiteral("Set_Parameter");
inline const QString DataBase = QStringLiteral("DataBase");
inline const QString change_Port = QStringLiteral("change_Port");
inline const QString CH341_Number = QStringLiteral("CH341_Number");
QString statesPane(int unitNo);  // "States1", "States2"
QString autoPane(int unitNo);    // "Auto1", "Auto2"
// Adds the two bands with their tools and panes to an empty bar.
void build(platform::MenuBar& bar);
} // namespace mainbar

class PollLoop {
public:
    struct Hooks {
        std::function<void(bool enabled)> enableWindow;
        std::function<void(std::int16_t unit)> lampChanged;
        // At exit, after the held port was closed: let pending events run and give the
        // chip library a moment (10 ms) to finish with the port.
        std::function<void()> settle;
        // The last step of the exit: end the program.
        std::function<void()> end;
    };

    PollLoop(std::array<UnitLinkPort*, 2> links, platform::TickerFactory& tickers, platform::Prompter& prompter,
             platform::MenuBar& mainBar, ConsoleParts& parts, Hooks hooks);
    ~PollLoop();
    PollLoop(const PollLoop&) = delete;
    PollLoop& operator=(const PollLoop&) = delete;

    platform::Ticker& TimerRun() { return *timerRun_; }

    // The window's load: Poll_Period 100, Selected_Unit 0, re-initialise at the end of
    // the first tick, TimerRun on.
    void start();

    // Queues a command for unit `index`, overwriting one still pending. Refused with a
    // message for an index other than 0 or 1 and for a parameter outside 0..65535.
    bool Set_Command(std::int16_t index, std::int32_t code, const platform::Bytes& data, std::int32_t para1 = 0,
                     std::int32_t para2 = 0, CommandKind kind = CommandKind::Plain);
    // Empties both slots of the unit (codes only).
    void Clear_Command(std::int16_t index);
    // The command taken from the unit's slots has ended (handled, failed, dropped or run):
    // its in-flight slot is emptied, and the pending slot only while it still holds that
    // command, so that a command queued meanwhile goes out at the next tick.
    void Finish_Command(std::int16_t index);

    // Derived from the command in flight only: it came from the raw paths (its reply is
    // reported as done, not handled), or it belongs to an application download.
    bool Raw_Mode(std::int16_t index) const;
    bool Download_Running(std::int16_t index) const;
    void Change_Unit(std::int16_t unit);
    void Init_Communication();
    void Load_SendCS(std::int16_t index);

    // One tick of TimerRun.
    void tick();

    // Handlers of the link controls' events.
    void onDataReceived(std::int16_t index, const platform::Bytes& data);
    void onTransferTimeout(std::int16_t index);
    void onDeviceNotify(std::int16_t index, std::int16_t status);

    // The window is asked to close: true when it may close now; otherwise the exit is
    // queued (local code 255 for the current unit) and the close is to be cancelled.
    bool requestClose();
    // The system asks the program to end (a signal): the exit is queued as for a close,
    // and queued again wherever it was dropped, until the loop has taken it.
    void endAsked();

    // Writes the unit configuration records back, when this loop loaded them: the texts
    // of those that could not be written (none when all were).
    QStringList writeBackUnitConfigs();

    // A tool of Main_Bar was clicked.
    void toolClicked(const QString& key);

    // Takes a unit offline; when the console holds a port, it is closed, so that no chip
    // stays open for a unit that is not online.
    void takeOffline(std::int16_t unit);
    // Opens the port of an online unit on its link control (closing any other first).
    void openUnitPort(std::int16_t unit);
    // Closes the port the console holds, if any.
    void closeHeldPort();
    bool holdsPort() const { return heldLink_ >= 0; }
    std::int32_t heldPort() const { return heldChip_; }

    // A message box with TimerRun suspended.
    platform::BoxAnswer showBox(const platform::MessageBoxSpec& box);

    // The port (chip index) of an online unit, or -1.
    std::int32_t portOf(std::int16_t unit) const;

    // State of the loop and of the units, as the handlers of replies and failures use it.
    std::array<Command_Record, 2> Pending_Command;
    std::array<Command_Record, 2> Current_Command;
    bool Probing = false;
    std::uint8_t Port_Count = 0;
    std::uint8_t Probe_Index = 0;
    bool Awaiting_Reply = false;
    std::int32_t Reply_Wait_Ticks = 0;
    std::int16_t Fail_Count = 0;
    std::int32_t Poll_Tick = 0;
    std::int16_t Poll_Period = 100;
    std::array<bool, 2> Loess_Query{};
    bool Exit_Requested = false;
    bool Reinit_Requested = false;
    std::int16_t Selected_Unit = 0;

    std::int16_t Current_Unit = 0;
    std::array<bool, 2> Unit_Online{};
    std::array<UnitInfo, 2> Unit_Infos{};
    std::vector<std::int32_t> Port_List;
    std::array<std::uint8_t, 2> Unit_State{};
    std::array<std::uint8_t, 2> Channel_Total{};
    std::array<std::int16_t, 2> Max_Load{};
    std::array<UnitConfig, 2> Unit_Configs{};
    std::array<platform::Bytes, 2> Param_Image{platform::Bytes(kParamImageBytes, 0),
                                               platform::Bytes(kParamImageBytes, 0)};
    std::array<std::uint8_t, 2> Channels_In_Use{};
    std::int32_t Cursor_Channel = 1;
    std::array<QColor, 2> Shape_Run{QColor(0, 255, 0), QColor(0, 255, 0)};  // fill colour of the run lamps

private:
    void tickProbing();
    void tickWaiting();
    void tickIdle();
    void endProbing();
    void failedProbe();
    // Makes `unit` current; a local command queued for the unit that was current moves
    // with it.
    void makeCurrent(std::int16_t unit);
    void identify(const platform::Bytes& data);
    void runLocal(std::int16_t unit, std::int32_t code);
    void blink(std::int16_t unit);
    void refreshBoth();
    void unload();
    void setPane(const QString& key, const QString& text);

    std::array<UnitLinkPort*, 2> links_;
    platform::Prompter& prompter_;
    platform::MenuBar& mainBar_;
    ConsoleParts& parts_;
    Hooks hooks_;
    std::unique_ptr<platform::Ticker> timerRun_;
    std::int16_t heldLink_ = -1;
    std::int32_t heldChip_ = -1;
    bool configsLoaded_ = false;
    std::uint64_t lastSequence_ = 0;
    bool endAsked_ = false;
};

} // namespace console
