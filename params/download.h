#pragma once
// The parameter download: the parameter window's own link stacks, one per unit, send the
// block of the shown unit in two commands. Code 31 asks the unit for the size of its data
// area; the record is packed with it; code 20 writes the block. Only when the unit has
// acknowledged the block are the send files moved into place and the unit's pressure-check
// reference blocks made, then "参数发送完毕" is shown.
//
// A download takes its unit, record, check boxes and the console's view of the unit when
// it starts: switching the shown unit while it runs changes nothing of what is sent. One
// download runs at a time (Download_Running); the window disables SendCS, the unit
// selector and closing while it runs. Every end of it closes the port and hides the link
// control; a download destroyed while it runs closes its port.
#include "params/pack.h"
#include "params/paramwindowstate.h"
#include "params/sendfiles.h"
#include "platform/bytes.h"
#include "platform/prompter.h"
#include "platform/ticksource.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace unitlink {
class CommunicateModule;
class USBGJ;
} // namespace unitlink

namespace params {

struct Command_Record {
    std::int32_t Comm_Code = 0;   // 0: empty
    std::int32_t Comm_Para1 = 0;
    std::int32_t Comm_Para2 = 0;
    platform::Bytes data;
};

// Command codes of the exchange.
constexpr std::int32_t Comm_WriteParameter = 20;
constexpr std::int32_t Comm_ReadDataLength = 31;
// Bytes of the reply to code 31; bytes 8 (low) and 9 hold the data-area size.
constexpr std::size_t DataLengthReplySize = 11;

class ParamDownload {
public:
    // `linkParent` receives the two link controls (hidden until a download of their unit
    // runs). The tickers drive the 10 ms TimerRun of each unit and the link stacks.
    ParamDownload(ParamWindowState& window, const ParamConsole& console, unitlink::CommunicateModule& module,
                  platform::TickerFactory& tickers, platform::Prompter& prompter, QWidget* linkParent = nullptr);
    ~ParamDownload();
    ParamDownload(const ParamDownload&) = delete;
    ParamDownload& operator=(const ParamDownload&) = delete;

    // Starts the download of unit Tai_Index. False when none started: another download
    // runs, the unit is not online (message), or the send files could not be prepared
    // (message naming the file).
    bool Send_Parameter();

    void Set_Command(std::int16_t Index, std::int32_t Comm_Code, const platform::Bytes& data,
                     std::int32_t Comm_Para1 = 0, std::int32_t Comm_Para2 = 0);
    // Empties both slots of the unit (their parameters and data stay).
    void End_Command(std::int16_t Index);

    // True from a start until its end; the unit is the one the download took.
    bool Download_Running() const { return running_.has_value(); }
    std::optional<std::uint8_t> runningUnit() const { return running_; }
    // Called whenever Download_Running changes.
    std::function<void(bool running)> RunningChanged;

    unitlink::USBGJ& USBGJ(int unit) { return *units_.at(static_cast<std::size_t>(unit)).link; }
    platform::Ticker& TimerRun(int unit) { return *units_.at(static_cast<std::size_t>(unit)).timer; }
    const Command_Record& Pending_Command(int unit) const { return units_.at(static_cast<std::size_t>(unit)).pending; }
    const Command_Record& Current_Command(int unit) const { return units_.at(static_cast<std::size_t>(unit)).current; }
    bool Exchange_Busy(int unit) const { return units_.at(static_cast<std::size_t>(unit)).busy; }
    // The data-area size of the last reply to code 31.
    std::int32_t Data_Length() const { return dataLength_; }
    const platform::Bytes& Send_Buffer() const { return sendBuffer_; }

private:
    struct UnitSlots {
        std::unique_ptr<unitlink::USBGJ> link;
        std::unique_ptr<platform::Ticker> timer;
        Command_Record pending;
        Command_Record current;
        bool busy = false;
    };
    // What a download took when it started.
    struct Started {
        PackSnapshot snapshot;
        std::int32_t port = 0;
        SendFiles files;
        explicit Started(std::uint8_t unit) : files(unit) {}
    };

    void onTimerRun(std::int16_t Index);
    void onDataReceived(std::int16_t Index, const platform::Bytes& data);
    void onTransferTimeout(std::int16_t Index);
    void onDataLength(std::int16_t Index, const platform::Bytes& data);
    void onBlockWritten(std::int16_t Index);
    // Ends the running download: slots emptied, port closed, link control hidden.
    void finish(std::int16_t Index);
    void show(std::int16_t Index, const platform::MessageBoxSpec& box);
    void showFailure(std::int16_t Index, const QString& detail);
    bool ownsEvent(std::int16_t Index) const;

    ParamWindowState& window_;
    const ParamConsole& console_;
    platform::Prompter& prompter_;
    std::array<UnitSlots, 2> units_;
    std::optional<std::uint8_t> running_;
    std::unique_ptr<Started> started_;
    std::int32_t dataLength_ = 0;
    platform::Bytes sendBuffer_;
};

} // namespace params
