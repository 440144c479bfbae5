// The operator commands on the poll loop: what reaches the wire, the flags they set on
// the loop, and the poll timer standing still while their boxes are open.
#include "console/commandcode.h"
#include "console/operatorcommands.h"
#include "tests/console/loopfixture.h"
#include "tests/console/operator_fakeconsole.h"

#include <gtest/gtest.h>

namespace {

using consoletest::identityReply;
using consoletest::Log;
using consoletest::LoopFixture;

// Answers every box and records how often the poll timer was suspended meanwhile.
class WatchingPrompter : public platform::FakePrompter {
public:
    // The count is taken before the base class answers, so it shows the timer as it stood when the
    // box opened.
    platform::BoxAnswer message(const platform::MessageBoxSpec& box) override
    {
        seen.push_back(ticker->suspendCount());
        return FakePrompter::message(box);
    }
    std::optional<QString> input(const platform::InputBoxSpec& box) override
    {
        seen.push_back(ticker->suspendCount());
        return FakePrompter::input(box);
    }
    // Not owned, and both overrides read it without a check, so it must be set before the first
    // box opens.
    platform::Ticker* ticker = nullptr;
    std::vector<int> seen;
};

class OperatorLoopTest : public LoopFixture {
protected:
    // The order matters: the probe brings unit 0 online in state 9, and takeLog then drops the
    // probe's traffic, so that a test's first log holds only its own sends.
    OperatorLoopTest()
    {
        configure("240101", nullptr);
        link0.chips = {2};
        probe({identityReply("240101", 1, 0, 9)});
        takeLog();
        loop->Channels_In_Use[0] = 16;
        watching.ticker = &loop->TimerRun();
    }

    WatchingPrompter watching;
    std::vector<std::int16_t> refreshed;
    // Built before the constructor body runs, so LoopFixture must already have made the loop by
    // then.
    console::LoopOperatorConsole console{*loop, watching, [this](std::int16_t i) { refreshed.push_back(i); }};
    consoletest::ScriptedChannels channels;
    console::OperatorCommands commands{console, channels, [] { return QString(); }};
};

TEST_F(OperatorLoopTest, CommandsReachTheWireWithTheirParameterBytes)
{
    channels.answers = {QStringLiteral("3"), QStringLiteral("10")};
    ASSERT_TRUE(commands.toolClicked(0, QStringLiteral("SubMenu_CollectionOnce")));
    EXPECT_EQ(console.Menu_Unit(), 0);
    ticks(1);
    EXPECT_EQ(takeLog(), (Log{"link0 send 2 code 12 [3,8,0,0]"}));

    // No reply is played in this test, so the wait and the unit's command are cleared by hand
    // before the next tool is clicked.
    loop->Awaiting_Reply = false;
    loop->Clear_Command(0);
    ASSERT_TRUE(commands.toolClicked(0, QStringLiteral("SubMenu_ReadGoing")));
    ticks(1);
    EXPECT_EQ(takeLog(), (Log{"link0 send 2 code 39 [194,16,16,65]"}));

    loop->Awaiting_Reply = false;
    loop->Clear_Command(0);
    ASSERT_TRUE(commands.toolClicked(0, QStringLiteral("SubMenu_ReadComm")));
    // Raw mode is checked on both sides of the tick because the sending switches it on, not the
    // click.
    EXPECT_FALSE(loop->Raw_Mode(0)) << "queued, not yet in flight";
    ticks(1);
    EXPECT_EQ(takeLog(), (Log{"link0 send 2 code 38 [21,0,224,64]"}));
    EXPECT_TRUE(loop->Raw_Mode(0));
}

TEST_F(OperatorLoopTest, ThePollTimerStandsStillWhileABoxIsOpen)
{
    watching.answerMessage(platform::BoxAnswer::Ok);
    watching.answerMessage(platform::BoxAnswer::Ok);
    ASSERT_TRUE(commands.buttonClicked(0, QStringLiteral("Command_Statusinitialization")));  // state 9: two boxes
    commands.labelDoubleClicked(0);
    // Two message boxes from the button, then one input box from the label. Each count is 1, so
    // one box's suspension has ended before the next begins; the 0 below shows that the last was
    // released too.
    EXPECT_EQ(watching.seen, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(loop->TimerRun().suspendCount(), 0);
    EXPECT_EQ(refreshed, std::vector<std::int16_t>{0});
    EXPECT_EQ(loop->Pending_Command[0].Comm_Code, console::Comm_StatusInitialization);
}

TEST_F(OperatorLoopTest, TheLoessQueryIsTheLoops)
{
    console.setLoessQuery(0, true);
    EXPECT_TRUE(loop->Loess_Query[0]);
    EXPECT_EQ(console.Unit_State(0), 9);
    EXPECT_TRUE(console.Unit_Online(0));
    EXPECT_FALSE(console.Unit_Online(1));
    // An index beyond the units reads as offline here, whereas FakeConsole would map 5 to its
    // first unit.
    EXPECT_FALSE(console.Unit_Online(5));
}

} // namespace
