#pragma once
// What the reply handling's tests plug into the loop: peers that log every call, and
// console parts that hand replies and failures to the handling.
#include "console/reply.h"
#include "platform/menuband.h"
#include "tests/console/loopfixture.h"

#include <functional>
#include <string>

namespace consoletest {

// A text of the system, as written in the tests (UTF-8).
inline QString u(const char* text) { return QString::fromUtf8(text); }

// The other pieces as the handling sees them: every call is logged.
class RecordingPeers : public console::ReplyPeers {
public:
    explicit RecordingPeers(Log& log) : log_(log) {}
    std::int32_t waitSeconds = 0;
    bool saveResult = true;
    QString statusAtSave;
    int suspendAtSave = -1;
    std::function<QString()> statusText;

    void Show_Status(console::PollLoop&, std::int16_t i, const platform::Bytes& d) override { note("Show_Status", i, d); }
    void Show_LoadStatus(console::PollLoop& loop, std::int16_t i, const platform::Bytes& d) override
    {
        note("Show_LoadStatus", i, d);
        loop.Unit_State[static_cast<std::size_t>(i)] = d.size() > 4 ? d[4] : 0;
    }
    void Show_SensorStatus(console::PollLoop&, std::int16_t i, const platform::Bytes& d) override
    {
        note("Show_SensorStatus", i, d);
    }
    void Refresh_Command(console::PollLoop&, std::int16_t i) override { note("Refresh_Command", i); }
    void Refresh_Panel(console::PollLoop&, std::int16_t i) override { note("Refresh_Panel", i); }
    std::int32_t Wait_Seconds() const override { return waitSeconds; }
    void startZeroCalibration(console::PollLoop&, std::int16_t i) override { note("startZeroCalibration", i); }
    void showNextTime(console::PollLoop&, std::int16_t i, const platform::Bytes& d) override { note("showNextTime", i, d); }
    void showPlusPressure(console::PollLoop&, std::int16_t i, const platform::Bytes& d) override
    {
        note("showPlusPressure", i, d);
    }
    void showLoessCriterion(console::PollLoop&, std::int16_t i, const platform::Bytes& d) override
    {
        note("showLoessCriterion", i, d);
    }
    void showChannelData(console::PollLoop&, std::int16_t i, std::uint8_t channel, const platform::Bytes& d) override
    {
        note("showChannelData channel " + std::to_string(channel), i, d);
    }
    bool saveRun(console::PollLoop& loop, platform::Prompter&, std::int16_t i, const platform::Bytes& image) override
    {
        note("saveRun", i, image);
        suspendAtSave = loop.TimerRun().suspendCount();
        if (statusText)
            statusAtSave = statusText();
        return saveResult;
    }

private:
    void note(const std::string& what, std::int16_t i, const platform::Bytes& d)
    {
        log_.push_back(what + " " + std::to_string(i) + " (" + std::to_string(d.size()) + " bytes)");
    }
    void note(const std::string& what, std::int16_t i) { log_.push_back(what + " " + std::to_string(i)); }
    Log& log_;
};

class Parts : public console::ConsoleParts {
public:
    Parts(console::ReplyHandling& handling, Log& log) : handling_(handling), log_(log) {}
    void handleReply(console::PollLoop& l, std::int16_t i, const platform::Bytes& d) override { handling_.handleReply(l, i, d); }
    void handleFailure(console::PollLoop& l, std::int16_t i) override { handling_.handleFailure(l, i); }
    void refreshUnit(console::PollLoop&, std::int16_t i) override { log_.push_back("refresh " + std::to_string(i)); }
    void refreshPanel(console::PollLoop&, std::int16_t i) override
    {
        log_.push_back("refresh panel " + std::to_string(i));
    }
    void Save_f0(console::PollLoop&, std::int16_t) override {}
    void showParameterWindow(console::PollLoop&) override {}
    void showRecordBrowser(console::PollLoop&) override {}

private:
    console::ReplyHandling& handling_;
    Log& log_;
};

// The status pane of a unit panel's menu bar, where the handling writes the unit's state.
inline void addPromptPane(platform::MenuBar& showBar)
{
    showBar.addBand(QStringLiteral("Prompt"), platform::MenuBand::Kind::StatusBar)
        ->addPane(QStringLiteral("StatusBar_Prompt"), QStringLiteral("状态："), true);
}

inline QString promptText(const platform::MenuBar& showBar)
{
    return showBar.tool(QStringLiteral("Prompt"), QStringLiteral("StatusBar_Prompt"))->caption();
}

// The handling with its peers, the main tool bar and the unit panels' menu bars, ready
// for a loop to be built on them.
struct ReplyBench {
    ReplyBench()
    {
        console::mainbar::build(bar);
        for (platform::MenuBar& b : showBars)
            addPromptPane(b);
    }

    platform::FakePrompter prompter;
    platform::MenuBar bar;
    std::array<platform::MenuBar, 2> showBars;
    Log log;
    RecordingPeers peers{log};
    console::ReplyHandling handling{prompter, peers, {&showBars[0], &showBars[1]}};
    Parts parts{handling, log};
};

} // namespace consoletest
