#pragma once
// The console's pieces put together for the program: the reply and failure handling,
// the unit panels' decoding and refresh, the operator's commands with their dialogs and
// views, the record browser, and the zero calibration. The parameter window is not
// built; it says so.
#include "console/pollloop.h"
#include "console/reply.h"
#include "console/unbuiltparts.h"
#include "console/zerocal.h"

#include <memory>

namespace platform {
class MenuBar;
}

namespace console {

class MainForm;
class UnitPanelRefresh;
class LoopOperatorConsole;
class OperatorCommands;
class ChannelInputBoxPrompt;
class QtViewHost;
class ViewHost;
class ReplyViews;

// The menu items of a unit panel's popup bands, with their captions.
void buildUnitMenus(platform::MenuBar& bar);

class KavrelParts : public ConsoleParts, public ReplyPeers, public CalibrationStore {
public:
    // `viewHost`: shows the views and windows (a QtViewHost over the poll timer when null).
    explicit KavrelParts(platform::Prompter& prompter, ViewHost* viewHost = nullptr);
    ~KavrelParts() override;

    // Connects the pieces to the window; before the window's load starts the poll loop.
    void attach(MainForm& form);
    // Takes the pieces down while the window still stands (its dialogs are children of
    // the window); after it the loop's calls do nothing.
    void detach();

    // ConsoleParts
    void handleReply(PollLoop& loop, std::int16_t index, const platform::Bytes& data) override;
    void handleFailure(PollLoop& loop, std::int16_t index) override;
    void refreshUnit(PollLoop& loop, std::int16_t index) override;
    void Save_f0(PollLoop& loop, std::int16_t index) override;
    void showParameterWindow(PollLoop& loop) override;
    void showRecordBrowser(PollLoop& loop) override;

    // ReplyPeers
    void Show_Status(PollLoop&, std::int16_t index, const platform::Bytes& data) override;
    void Show_LoadStatus(PollLoop&, std::int16_t index, const platform::Bytes& data) override;
    void Show_SensorStatus(PollLoop&, std::int16_t index, const platform::Bytes& data) override;
    void Refresh_Command(PollLoop&, std::int16_t index) override;
    void Refresh_Panel(PollLoop&, std::int16_t index) override;
    std::int32_t Wait_Seconds() const override;
    void startZeroCalibration(PollLoop&, std::int16_t index) override;
    void showNextTime(PollLoop&, std::int16_t index, const platform::Bytes& data) override;
    void showPlusPressure(PollLoop&, std::int16_t index, const platform::Bytes& data) override;
    void showLoessCriterion(PollLoop&, std::int16_t index, const platform::Bytes& data) override;
    void saveProgress(std::int16_t index, int percent) override;

    // CalibrationStore
    std::optional<CalibData> samples(std::int16_t index) const override;
    void endCalibration(std::int16_t index) override;

    OperatorCommands& commands() { return *commands_; }

private:
    platform::Prompter& prompter_;
    MainForm* form_ = nullptr;
    UnbuiltParts unbuilt_;
    std::unique_ptr<UnitPanelRefresh> panels_;
    std::unique_ptr<LoopOperatorConsole> console_;
    std::unique_ptr<ChannelInputBoxPrompt> channelPrompt_;
    std::unique_ptr<OperatorCommands> commands_;
    ViewHost* injectedHost_ = nullptr;
    std::unique_ptr<QtViewHost> viewHost_;
    std::unique_ptr<ReplyViews> views_;
    std::unique_ptr<ZeroCalibration> zeroCalibration_;
    std::unique_ptr<ReplyHandling> replies_;
};

} // namespace console
