// Probing that ends in the failure handling ends as it does in the loop.
#include "tests/console/loopfixture.h"

using namespace consoletest;
using platform::Bytes;

// The timeout is handed to the loop directly while a reply is awaited; the log is taken just
// before, so the entries compared afterwards come from the failure handling alone.
TEST_F(LoopFixture, ProbingEndingInAFailedProbeSetsPanesPanelsAndPollPeriod)
{
    // Chip 3 is all link0 is given, and the expected log closes that same 3.
    configure("240101", "240102");
    link0.chips = {3};
    loop->start();
    ticks(2);
    ASSERT_TRUE(loop->Awaiting_Reply);
    takeLog();
    loop->onTransferTimeout(0);

    // Comparing the log also empties it, so the last check sees only what the five further ticks
    // add.
    EXPECT_FALSE(loop->Probing);
    EXPECT_EQ(loop->Poll_Period, 50);
    EXPECT_EQ(bar.tool("StatusBar", "States1")->caption(), QStringLiteral("未联机"));
    EXPECT_EQ(bar.tool("StatusBar", "States2")->caption(), QStringLiteral("未联机"));
    EXPECT_EQ(bar.tool("StatusBar", "Auto1")->caption(), QStringLiteral("人工"));
    EXPECT_EQ(takeLog(), (Log{"link0 close 3", "refresh 0", "refresh 1"}));
    EXPECT_EQ(prompter.messageTexts(), QStringList{QStringLiteral("与采集器通讯失败！")});
    EXPECT_FALSE(loop->holdsPort());
    ticks(5);
    EXPECT_TRUE(takeLog().empty()) << "nothing probed again, nothing polled";
}
