#pragma once
// The console's pieces put together for the program: the reply and failure handling,
// the unit panels' decoding and refresh, the operator's commands with their dialogs and
// views, the record browser, the zero calibration and the parameter window.
#include "console/pollloop.h"
#include "console/reply.h"
#include "console/zerocal.h"

#include <memory>

namespace platform {
class MenuBar;
}

namespace records {
class Form_ShowData;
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
class LiveChannelCommands;

// The menu items of the popup bands of unit panel `index`, with their captions.
void buildUnitMenus(platform::MenuBar& bar, int index);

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
    void refreshPanel(PollLoop& loop, std::int16_t index) override;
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
    // The live channel view: a closed window is made anew, filled, then shown modeless.
    void showChannelData(PollLoop&, std::int16_t index, std::uint8_t channel, const platform::Bytes& data) override;
    void saveProgress(std::int16_t index, int percent) override;

    // CalibrationStore
    std::optional<CalibData> samples(std::int16_t index) const override;
    void endCalibration(std::int16_t index) override;

    OperatorCommands& commands() { return *commands_; }
    records::Form_ShowData* liveView() const { return liveView_.get(); }

private:
    // The view host given, else the own one (null before attach).
    ViewHost* host() const;

    platform::Prompter& prompter_;
    MainForm* form_ = nullptr;
    std::unique_ptr<UnitPanelRefresh> panels_;
    std::unique_ptr<LoopOperatorConsole> console_;
    std::unique_ptr<ChannelInputBoxPrompt> channelPrompt_;
    std::unique_ptr<OperatorCommands> commands_;
    ViewHost* injectedHost_ = nullptr;
    std::unique_ptr<QtViewHost> viewHost_;
    std::unique_ptr<ReplyViews> views_;
    std::unique_ptr<LiveChannelCommands> liveCommands_;
    std::unique_ptr<records::Form_ShowData> liveView_;
    std::unique_ptr<ZeroCalibration> zeroCalibration_;
    std::unique_ptr<ReplyHandling> replies_;
};

} // namespace console
