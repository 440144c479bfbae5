#pragma once
// A poll loop over fake link controls that log every call and never answer on their
// own: a test delivers replies, failures and notices itself and drives TimerRun by hand.
#include "console/pollloop.h"
#include "platform/menuband.h"
#include "platform/prompter.h"
#include "platform/ticksource.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace consoletest {

using Log = std::vector<std::string>;

class FakeLink : public console::UnitLinkPort {
public:
    FakeLink(int index, Log& log) : index_(index), log_(log) {}
    std::vector<std::int32_t> chips;  // what an enumeration finds

    std::int32_t PortNumber() override
    {
        log_.push_back(prefix() + "enumerate");
        return static_cast<std::int32_t>(chips.size());
    }
    std::vector<std::int32_t> PortID() const override { return chips; }
    void USBOpen(std::int32_t id) override { log_.push_back(prefix() + "open " + std::to_string(id)); }
    void Terminate(std::int32_t id) override { log_.push_back(prefix() + "close " + std::to_string(id)); }
    void Send(std::int32_t id, std::int32_t code, const platform::Bytes&, std::uint8_t p1, std::uint8_t p2,
              std::uint8_t p3, std::uint8_t p4) override
    {
        log_.push_back(prefix() + "send " + std::to_string(id) + " code " + std::to_string(code) + " [" +
                       std::to_string(p1) + "," + std::to_string(p2) + "," + std::to_string(p3) + "," +
                       std::to_string(p4) + "]");
    }

private:
    std::string prefix() const { return "link" + std::to_string(index_) + " "; }
    int index_;
    Log& log_;
};

class FakeParts : public console::ConsoleParts {
public:
    explicit FakeParts(Log& log) : log_(log) {}
    // TimerRun's suspension count seen by the last call.
    int suspendSeen = -1;
    console::PollLoop* loop = nullptr;

    platform::Bytes lastReply;

    void handleReply(console::PollLoop& l, std::int16_t index, const platform::Bytes& data) override
    {
        lastReply = data;
        note(l, "reply " + std::to_string(index));
    }
    void handleFailure(console::PollLoop& l, std::int16_t index) override
    {
        note(l, "failure " + std::to_string(index));
    }
    void refreshUnit(console::PollLoop& l, std::int16_t index) override { note(l, "refresh " + std::to_string(index)); }
    void refreshPanel(console::PollLoop& l, std::int16_t index) override
    {
        note(l, "refresh panel " + std::to_string(index));
    }
    void Save_f0(console::PollLoop& l, std::int16_t index) override { note(l, "Save_f0 " + std::to_string(index)); }
    void showParameterWindow(console::PollLoop& l) override { note(l, "parameter window"); }
    void showRecordBrowser(console::PollLoop& l) override { note(l, "record browser"); }

private:
    void note(console::PollLoop& l, const std::string& what)
    {
        suspendSeen = l.TimerRun().suspendCount();
        log_.push_back(what);
    }
    Log& log_;
};

// An identity reply naming `serial` (six digits).
inline platform::Bytes identityReply(const char* serial, std::uint8_t pollEnabled = 1, std::uint8_t autoStart = 0,
                                     std::uint8_t state = 1)
{
    platform::Bytes r(26, 0);
    r[0] = 1;
    for (int i = 0; i < 6; ++i)
        r[2 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(serial[i] - '0');
    r[16] = pollEnabled;
    r[17] = autoStart;
    r[25] = state;
    return r;
}

// A configuration record for unit n (1, 2).
platform::Bytes configRecordFor(int unitNo, const char* serial, int channels = 16, int beam = 1,
                                std::array<std::int32_t, 3> ranges = {1130, 0, 0});

class LoopFixture : public ::testing::Test {
protected:
    LoopFixture();
    ~LoopFixture() override;

    // Writes pz1.sys / pz2.sys with these serials (nullptr: no file).
    void configure(const char* serial1, const char* serial2);
    // Runs TimerRun for n ticks.
    void ticks(int n) { tickers.advance(10 * n); }
    // Starts the loop, probes the chips and answers each probe with the given replies
    // in order (an empty reply: the probe fails); ends with probing over.
    void probe(const std::vector<platform::Bytes>& replies);
    // Log entries since the last call.
    Log takeLog();

    testsupport::TempHome home;
    platform::ManualTickerFactory tickers;
    platform::FakePrompter prompter;
    platform::MenuBar bar;
    Log log;
    FakeParts parts{log};
    FakeLink link0{0, log};
    FakeLink link1{1, log};
    std::vector<std::int16_t> lampChanges;
    int settleCalls = 0;
    int endCalls = 0;
    std::function<void()> onSettle;
    std::function<void()> onEnd;
    std::unique_ptr<console::PollLoop> loop;
};

} // namespace consoletest
