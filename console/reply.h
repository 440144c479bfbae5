#pragma once
// The console's handling of what comes back from a unit: every reply by the code still
// standing in the unit's in-flight slot (a message, a status decoded into the panel, a
// view, a file, the saving of a run, a follow-up command), every failed command with its
// message or its silent count, and the read-back check of the parameter block.
//
// The loop (console/pollloop.h) calls handleReply and handleFailure with TimerRun
// suspended; both leave the unit's slots empty and Awaiting_Reply clear, and the loop
// resumes TimerRun on every way out.
#include "console/pollloop.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace platform {
class MenuBar;
}

namespace console {

// What the handling calls of the console's other pieces: the unit panel's decoders and
// refreshes, the views and dialogs, the run saver. Every default does nothing visible,
// except the run saver, which stores the run (records::SaveRunRecords).
class ReplyPeers {
public:
    virtual ~ReplyPeers() = default;

    virtual void Show_Status(PollLoop&, std::int16_t /*index*/, const platform::Bytes& /*data*/) {}
    virtual void Show_LoadStatus(PollLoop&, std::int16_t /*index*/, const platform::Bytes& /*data*/) {}
    virtual void Show_SensorStatus(PollLoop&, std::int16_t /*index*/, const platform::Bytes& /*data*/) {}
    virtual void Refresh_Command(PollLoop&, std::int16_t /*index*/) {}
    virtual void Refresh_Panel(PollLoop&, std::int16_t /*index*/) {}
    // The seconds of the last load status in state 28 (kept by Show_LoadStatus).
    virtual std::int32_t Wait_Seconds() const { return 0; }
    // The unit accepted the zero calibration: Calib_Mode on, Calib_Count 0.
    virtual void startZeroCalibration(PollLoop&, std::int16_t /*index*/) {}

    // Code 29: the next-collection-time view, modal. Code 30: the applied-load view, modal.
    virtual void showNextTime(PollLoop&, std::int16_t /*index*/, const platform::Bytes& /*data*/) {}
    virtual void showPlusPressure(PollLoop&, std::int16_t /*index*/, const platform::Bytes& /*data*/) {}
    // Code 35 while the loess criterion is asked: the loess-criterion dialog, modeless.
    virtual void showLoessCriterion(PollLoop&, std::int16_t /*index*/, const platform::Bytes& /*data*/) {}
    // Code 32: the stage records of one channel into the live channel view, modeless.
    virtual void showChannelData(PollLoop&, std::int16_t /*index*/, std::uint8_t /*channel*/,
                                 const platform::Bytes& /*data*/) {}

    // Code 33: stores the run read from unit `index`; true only when it was stored whole.
    // The saver shows its own failure messages; `progress` (0..100) goes to the unit's
    // link control.
    virtual bool saveRun(PollLoop& loop, platform::Prompter& prompter, std::int16_t index,
                         const platform::Bytes& image);
    // The saving's progress for the unit's link control (USBGJ(index).ProgressValue).
    virtual void saveProgress(std::int16_t /*index*/, int /*percent*/) {}
};

// Texts of the handling, "第" + n + text for unit index `unit`.
QString unitMessage(std::int16_t unit, const QString& text);
// The message of a handled reply to `code` (unit prefix included), or empty for a code
// whose reply shows none of its own. `para1` goes into the text of code 9.
QString replyText(std::int16_t unit, std::int32_t code, std::int32_t para1);
// The message of a failed `code` (unit prefix included), or empty for a code that fails
// without a message. `para1` goes into the texts of codes 9 and 32.
QString failureText(std::int16_t unit, std::int32_t code, std::int32_t para1);
// The status text of a unit whose status polls fail, and of one taken offline.
QString retryStatusText();
QString offlineStatusText();

// Files the handling writes, in the program folder.
QString resultFilePath(std::int16_t unit);    // \tempCommandResult<n>.txt
QString dataFilePath(std::int16_t unit);      // \数据<n>.da
QString runSiteFilePath(std::int16_t unit);   // \运行现场<n>.dot
QString checkFilePath();                      // \ini\CheckCS.dat

// Writes `bytes` as the whole content of `path` (a longer older file leaves no tail).
// On failure the operator is told with a box naming the file; false then.
bool writeWholeFile(PollLoop& loop, const QString& path, const platform::Bytes& bytes);

class ReplyHandling {
public:
    // `showBars`: the menu bars of the unit panels (Show_Bar), whose status pane
    // StatusBar_Prompt shows the unit's state; a null bar is passed over.
    ReplyHandling(platform::Prompter& prompter, ReplyPeers& peers, std::array<platform::MenuBar*, 2> showBars);

    // DataReceived of USBGJ(index) outside identification.
    void handleReply(PollLoop& loop, std::int16_t index, const platform::Bytes& data);
    // TransferTimeout of USBGJ(index) outside probing.
    void handleFailure(PollLoop& loop, std::int16_t index);

    // The reply to Comm_CheckParameter: compares it with the send file of unit `index`.
    void Check_Parameter(PollLoop& loop, std::int16_t index, const platform::Bytes& data);

private:
    void actOn(PollLoop& loop, std::int16_t index, std::int32_t code, const Command_Record& command,
               const platform::Bytes& data);
    void saveRun(PollLoop& loop, std::int16_t index, const platform::Bytes& data);
    void askToStartApplication(PollLoop& loop, std::int16_t index);
    void failedStatusPoll(PollLoop& loop, std::int16_t index, std::int32_t code);
    void setStatusText(std::int16_t index, const QString& text);
    void recalcBar(std::int16_t index);
    void inform(PollLoop& loop, const QString& text);

    platform::Prompter& prompter_;
    ReplyPeers& peers_;
    std::array<platform::MenuBar*, 2> showBars_;
};

} // namespace console
