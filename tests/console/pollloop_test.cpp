// The poll loop over fake link controls: probing and identification, the status poll,
// the command slots, the local codes, the reply wait limit and the exit.
#include "console/commandcode.h"
#include "tests/console/loopfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>

using namespace consoletest;
using console::Empty_Data;
using platform::Bytes;

// Drives a poll loop tick by tick against fake link controls and checks its state, captions,
// message boxes and a shared log of calls in order. Tests that need an online unit write records
// with configure() and then run probe(), which answers the chips of link0 in turn with identity
// replies. A command goes from Set_Command() into a pending slot, is handled on an idle tick, and
// occupies the slots until a reply handler, a local code or Clear_Command() frees them. takeLog()
// also empties the log, so calling it before the step under test drops what the set-up logged.
TEST_F(LoopFixture, ProbingAcceptsUnitsBySerialNotByChipOrder)
{
    configure("240101", "240102");
    link0.chips = {0, 5, 9};
    // Chips 0, 5 and 9 get these replies in turn. The numbers after the serial are the poll flag,
    // the auto-start flag and the unit state. Serial 999999 is in no record, so chip 5 belongs to
    // no unit.
    probe({identityReply("240102", 1, 1, 7), identityReply("999999"), identityReply("240101", 0, 0, 3)});

    EXPECT_TRUE(loop->Unit_Online[0]);
    EXPECT_TRUE(loop->Unit_Online[1]);
    EXPECT_EQ(loop->Unit_Infos[1].Port_Index, 0) << "the chip found first is unit 2";
    // Port_Index is a position in the list of chips found, not a chip number: unit 1 answered on
    // the third chip, so its index is 2 while the held port is 9.
    EXPECT_EQ(loop->Unit_Infos[0].Port_Index, 2);
    EXPECT_EQ(loop->Unit_State[1], 7);
    EXPECT_EQ(loop->Unit_Infos[1].Auto_Start, 1);
    EXPECT_EQ(loop->Unit_Infos[0].Poll_Enabled, 0);
    EXPECT_EQ(loop->Channel_Total[0], 16);
    EXPECT_EQ(loop->Max_Load[0], 800);
    EXPECT_EQ(loop->Poll_Period, 50);
    EXPECT_EQ(loop->Current_Unit, 0);
    EXPECT_EQ(loop->heldPort(), 9) << "the current unit's port is open after probing";

    // One chip at a time: every probe's chip is closed before the next is opened.
    const Log expected = {"link0 enumerate", "link0 open 0", "link0 send 0 code 1 [0,0,0,0]", "link0 close 0",
                          "link0 open 5",    "link0 send 5 code 1 [0,0,0,0]", "link0 close 5", "link0 open 9",
                          "link0 send 9 code 1 [0,0,0,0]", "link0 close 9", "link0 open 9", "refresh 0", "refresh 1"};
    // Chip 9 is opened a second time because its probe had closed it and the current unit needs
    // it. The refreshes of both units come after that.
    EXPECT_EQ(takeLog(), expected);
    // The caption counts the chips found, including the one that no unit claimed: 3 chips for 2
    // units.
    EXPECT_EQ(bar.tool("StatusBar", "CH341_Number")->caption(), QStringLiteral("连接数量：3"));
    EXPECT_EQ(bar.tool("StatusBar", "States1")->caption(), QStringLiteral("正常"));
    EXPECT_EQ(bar.tool("StatusBar", "Auto2")->caption(), QStringLiteral("自动"));
    EXPECT_EQ(bar.tool("StatusBar", "Auto1")->caption(), QStringLiteral("人工"));
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(LoopFixture, IdentityRepliesThatNameNoUsableRecordLeaveTheUnitOffline)
{
    struct Case {
        const char* what;
        Bytes reply;
    };
    Bytes invalid = identityReply("240101");
    invalid[0] = 0;
    Bytes twelve = identityReply("240101");
    twelve[2] = 12;  // seven characters of serial text
    Bytes shortReply = identityReply("240101");
    // Byte 0 is still 1 after the cut to 25 bytes, so the refusal comes from the length.
    shortReply.resize(25);
    const Case cases[] = {{"byte 0 not 1", invalid}, {"serial byte 12", twelve}, {"short reply", shortReply}};
    for (const Case& k : cases) {
        // Every probe() re-initialises: the records are read again and no unit is online.
        configure("240101", nullptr);
        link0.chips = {3};
        probe({k.reply});
        EXPECT_FALSE(loop->Unit_Online[0]) << k.what;
        EXPECT_FALSE(loop->holdsPort()) << k.what;
        EXPECT_EQ(bar.tool("StatusBar", "States2")->caption(), QStringLiteral("未配置")) << k.what;
        EXPECT_EQ(bar.tool("StatusBar", "States1")->caption(), QStringLiteral("未联机")) << k.what;
    }

    // A record with a serial but a beam type of 3 is not accepted either.
    testsupport::writeBytes(home.file("pz1.sys"), configRecordFor(1, "240101", 16, 3));
    link0.chips = {3};
    // This reply is a good one; the unit stays offline because of the record, which probe() has
    // just read again.
    probe({identityReply("240101")});
    EXPECT_FALSE(loop->Unit_Online[0]);
}

TEST_F(LoopFixture, NoChipFoundEndsProbingInTheSameTickWithoutOpeningAPort)
{
    configure("240101", nullptr);
    loop->start();
    // The first tick after start() re-initialises and sets Probing. The second enumerates the
    // chips, finds none and ends probing at once.
    ticks(1);
    ASSERT_TRUE(loop->Probing);
    ticks(1);
    EXPECT_FALSE(loop->Probing);
    EXPECT_EQ(bar.tool("StatusBar", "CH341_Number")->caption(), QStringLiteral("连接数量：0"));
    EXPECT_EQ(bar.tool("StatusBar", "States1")->caption(), QStringLiteral("未联机"));
    EXPECT_EQ(bar.tool("StatusBar", "States2")->caption(), QStringLiteral("未配置"));
    EXPECT_EQ(takeLog(), (Log{"link0 enumerate", "refresh 0", "refresh 1"}));
}

TEST_F(LoopFixture, TheLastProbeFailingWithNoUnitOnlineEndsProbingWithAMessage)
{
    configure("240101", nullptr);
    link0.chips = {0, 1};
    probe({Bytes(), Bytes()});
    // Two probes fail but one box appears: the message belongs to the end of probing, not to each
    // failure.
    EXPECT_EQ(prompter.messageTexts(), QStringList{QStringLiteral("与采集器通讯失败！")});
    EXPECT_EQ(prompter.lastMessage()->title, QStringLiteral("提示"));
    EXPECT_EQ(prompter.lastMessage()->icon, platform::BoxIcon::None);
    EXPECT_FALSE(loop->holdsPort());
    EXPECT_TRUE(loop->TimerRun().isRunning());
}

TEST_F(LoopFixture, AProbeWithoutAnyOutcomeIsGivenUpAfter800TicksAndKeepsAcceptedUnits)
{
    configure("240101", nullptr);
    link0.chips = {0, 5};
    loop->start();
    // Tick 1 re-initialises; tick 2 enumerates and sends the probe to chip 0. Its reply is handed
    // in directly, so the tick after that can go on to chip 5.
    ticks(2);
    loop->onDataReceived(0, identityReply("240101"));
    ticks(1);  // probe of chip 5, which never ends
    ASSERT_TRUE(loop->Awaiting_Reply);
    // The wait is counted from the tick that sent the probe: after 799 more it is still open, and
    // the 800th gives it up and moves Probe_Index from 1 to 2.
    ticks(799);
    EXPECT_TRUE(loop->Awaiting_Reply);
    EXPECT_EQ(loop->Probe_Index, 1);
    ticks(1);
    EXPECT_FALSE(loop->Awaiting_Reply);
    EXPECT_EQ(loop->Probe_Index, 2);
    EXPECT_TRUE(loop->Unit_Online[0]);
    // Index 2 is past the two chips, so this tick ends probing and opens chip 0, where unit 1 had
    // answered.
    ticks(1);
    EXPECT_FALSE(loop->Probing);
    EXPECT_EQ(loop->heldPort(), 0);
    EXPECT_TRUE(prompter.records().empty());
}

// Each row puts the loop into one state and runs a single tick on which a poll is due. The poll is
// read from the pending slot because it is sent on a later tick.
TEST_F(LoopFixture, StatusPollCodeByStateAndFlags)
{
    struct Case {
        const char* what;
        std::uint8_t state;
        std::uint8_t pollEnabled;
        bool loess, download, online;
        std::int32_t code;          // queued poll, 0: none
        std::uint8_t pollEnabledAfter;
        bool blinks;
    };
    // A Loess query gives code 35 even with a download in flight; a download alone queues nothing.
    // Otherwise, with the poll flag at 1, the state picks the code: 12 gives 34, 5 and 19 give 27,
    // 20 and 37 give 28. State 0 gets one last poll with 27, and the flag is cleared. A flag of 0
    // or 2 queues nothing.
    const Case cases[] = {
        {"loess query in state 0", 0, 1, true, false, true, 35, 1, true},
        {"loess query in state 28", 28, 1, true, true, true, 35, 1, true},
        {"download", 8, 1, false, true, true, 0, 1, true},
        {"state 0 stops polling", 0, 1, false, false, true, 27, 0, true},
        {"state 12", 12, 1, false, false, true, 34, 1, true},
        {"state 5", 5, 1, false, false, true, 27, 1, true},
        {"state 19", 19, 1, false, false, true, 27, 1, true},
        {"state 20", 20, 1, false, false, true, 28, 1, true},
        {"state 37", 37, 1, false, false, true, 28, 1, true},
        {"polling off", 8, 0, false, false, true, 0, 0, true},
        {"polling 2", 8, 2, false, false, true, 0, 2, true},
        {"offline", 8, 1, false, false, false, 0, 1, false},
    };
    for (const Case& k : cases) {
        // The rows share one loop, so the slots filled by the previous row are freed first to make
        // this an idle tick.
        loop->Clear_Command(1);
        loop->Probing = false;
        loop->Current_Unit = 1;
        loop->Unit_Online = {false, k.online};
        loop->Unit_State[1] = k.state;
        loop->Unit_Infos[1].Poll_Enabled = k.pollEnabled;
        loop->Loess_Query[1] = k.loess;
        // A download in flight (as after the loop's give-up, before the next idle tick).
        if (k.download)
            loop->Current_Command[1] = {console::Comm_SendApplication, 0, 0, Empty_Data(),
                                        console::CommandKind::Download};
        loop->Poll_Period = 50;
        // A count of 0 makes the poll due now; after the tick it stands at 1.
        loop->Poll_Tick = 0;
        lampChanges.clear();
        loop->tick();
        EXPECT_EQ(loop->Pending_Command[1].Comm_Code, k.code) << k.what;
        EXPECT_EQ(loop->Unit_Infos[1].Poll_Enabled, k.pollEnabledAfter) << k.what;
        // The lamp follows the unit being online, not the polling: rows that queue no poll still
        // blink it.
        EXPECT_EQ(lampChanges, k.blinks ? std::vector<std::int16_t>{1} : std::vector<std::int16_t>{}) << k.what;
        EXPECT_EQ(loop->Pending_Command[0].Comm_Code, 0) << k.what;
        EXPECT_EQ(loop->Poll_Tick, 1) << k.what;
    }
}

TEST_F(LoopFixture, PollsEveryPollPeriodIdleTicksAndBlinksRedAndBlue)
{
    configure("240101", nullptr);
    link0.chips = {4};
    probe({identityReply("240101", 1, 0, 8)});
    takeLog();
    // Poll_Tick went round during probing's last tick; find the next poll.
    int idle = 0;
    // 100 idle ticks are two poll periods, so a loop that never polls fails the assertion below
    // and does not hang the test.
    while (loop->Pending_Command[0].Comm_Code == 0 && idle < 100) {
        ticks(1);
        ++idle;
    }
    ASSERT_EQ(loop->Pending_Command[0].Comm_Code, console::Comm_ReadStatus);
    EXPECT_EQ(loop->Shape_Run[0], QColor(255, 0, 0));
    // A poll queued on one tick goes out on the next.
    ticks(1);
    EXPECT_EQ(takeLog(), (Log{"link0 send 4 code 27 [0,0,0,0]"})) << "sent through the unit's own control";
    EXPECT_TRUE(loop->Awaiting_Reply);
    // The reply handler frees the slots and restarts the count at 1.
    loop->Awaiting_Reply = false;
    loop->Clear_Command(0);
    loop->Poll_Tick = 1;
    // Counting from 1, the next 49 idle ticks pass without a poll and the one after them queues
    // it.
    ticks(49);
    EXPECT_EQ(loop->Pending_Command[0].Comm_Code, 0);
    ticks(1);
    EXPECT_EQ(loop->Pending_Command[0].Comm_Code, console::Comm_ReadStatus) << "the 50th idle tick after the reply";
    // The colour changes from poll to poll: red at the first one seen here, blue at this one.
    EXPECT_EQ(loop->Shape_Run[0], QColor(0, 0, 255));
}

TEST_F(LoopFixture, SetCommandKeepsTheLastCommandAndRefusesParametersOutsideTwoBytes)
{
    configure("240101", nullptr);
    link0.chips = {2};
    // A poll flag of 0 keeps status polls out of the slots, so the log shows just the commands
    // queued here.
    probe({identityReply("240101", 0)});
    takeLog();
    EXPECT_TRUE(loop->Set_Command(0, console::Comm_TestBegin, Empty_Data()));
    // This replaces Comm_TestBegin, which has not been sent yet. 8 * 256 + 3 is 2051 and goes out
    // low byte first, as 3, 8.
    EXPECT_TRUE(loop->Set_Command(0, console::Comm_CollectionOnce, Empty_Data(), 8 * 256 + 3));
    // A parameter must lie in 0 to 65535 and the unit index must be 0 or 1. Each of the three
    // refusals shows a box and leaves the queued command as it was.
    EXPECT_FALSE(loop->Set_Command(0, console::Comm_ReadData, Empty_Data(), 65536));
    EXPECT_FALSE(loop->Set_Command(0, console::Comm_ReadData, Empty_Data(), 0, -1));
    EXPECT_FALSE(loop->Set_Command(2, console::Comm_TestBegin, Empty_Data()));
    EXPECT_EQ(prompter.records().size(), 3u);
    EXPECT_EQ(prompter.lastMessage()->icon, platform::BoxIcon::Critical);
    ticks(1);
    EXPECT_EQ(takeLog(), (Log{"link0 send 2 code 12 [3,8,0,0]"}));
    // Does the reply handler's part, ending the wait and freeing the slots, so that the next
    // command can go out.
    loop->Awaiting_Reply = false;
    loop->Clear_Command(0);
    // 42541 is 166 * 256 + 45 and 20946 is 81 * 256 + 210, which gives the bytes 45, 166 and 210,
    // 81.
    EXPECT_TRUE(loop->Set_Command(0, console::Comm_ReadData, Empty_Data(), 42541, 20946));
    ticks(1);
    EXPECT_EQ(takeLog(), (Log{"link0 send 2 code 38 [45,166,210,81]"}));
}

TEST_F(LoopFixture, ADeviceCommandForAnOfflineUnitIsDroppedWithAMessage)
{
    loop->Probing = false;
    loop->Current_Unit = 1;
    loop->Set_Command(1, console::Comm_TestBegin, Empty_Data());
    loop->tick();
    // Messages count units from 1, so index 1 is named as unit 2.
    EXPECT_EQ(prompter.messageTexts(), QStringList{QStringLiteral("第2台采集器没有联机!")});
    EXPECT_EQ(prompter.lastMessage()->icon, platform::BoxIcon::Critical);
    // Both slots must end up empty, or the same message would come back on the next idle tick.
    EXPECT_EQ(loop->Pending_Command[1].Comm_Code, 0);
    EXPECT_EQ(loop->Current_Command[1].Comm_Code, 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(LoopFixture, LocalCodesRunForTheCurrentUnitAndAreClearedAfterwards)
{
    struct Case {
        std::int32_t code;
        Log calls;
        int suspended;  // TimerRun's suspension seen by the piece called
    };
    // Suspension 1 means the loop was held while the piece ran, 0 that it was not, and -1 that no
    // piece was called. Codes 105 and 200 call nothing, yet their slots are emptied as well.
    const Case cases[] = {
        {console::Comm_DataBase, {"record browser"}, 1},
        {console::Comm_Save_f0, {"Save_f0 0"}, 0},
        {console::Comm_ChangeLoessStandard, {}, -1},
        {105, {}, -1},
        {200, {}, -1},
    };
    for (const Case& k : cases) {
        loop->Probing = false;
        loop->Set_Command(0, k.code, Empty_Data());
        loop->TimerRun().start();
        // Reset for each row, so that a value left by the previous one cannot pass for this one's.
        parts.suspendSeen = -1;
        ticks(1);
        EXPECT_EQ(takeLog(), k.calls) << k.code;
        EXPECT_EQ(parts.suspendSeen, k.suspended) << k.code;
        EXPECT_EQ(loop->Pending_Command[0].Comm_Code, 0) << k.code;
        EXPECT_EQ(loop->Current_Command[0].Comm_Code, 0) << k.code;
        EXPECT_FALSE(loop->Awaiting_Reply) << k.code;
    }
    // Set by the Comm_ChangeLoessStandard row, for the current unit alone.
    EXPECT_TRUE(loop->Loess_Query[0]);
    EXPECT_FALSE(loop->Loess_Query[1]);
    EXPECT_TRUE(loop->TimerRun().isRunning());

    // A local code queued for the unit that is not current does not run.
    loop->Set_Command(1, console::Comm_DataBase, Empty_Data());
    ticks(1);
    EXPECT_TRUE(takeLog().empty());
    EXPECT_EQ(loop->Pending_Command[1].Comm_Code, console::Comm_DataBase);
}

TEST_F(LoopFixture, TheParameterWindowIsShownWithTheChipClosedAndBothImagesReloadedAfterwards)
{
    configure("240101", nullptr);
    link0.chips = {6};
    probe({identityReply("240101")});
    Bytes block(2436, 7);
    // Byte 2429 of the image holds the channels in use, so a reload has to bring 16.
    block[2429] = 16;
    testsupport::writeBytes(home.file("ini/SendCS2.dat"), block);
    loop->Pending_Command[1].Comm_Code = console::Comm_TestBegin;
    takeLog();
    loop->Set_Command(0, console::Comm_Set_Parameter, Empty_Data());
    ticks(1);
    EXPECT_EQ(takeLog(), (Log{"link0 close 6", "parameter window", "link0 open 6"}));
    // Unit 2's image is loaded again although the window was asked for unit 1.
    EXPECT_EQ(loop->Param_Image[1], block);
    EXPECT_EQ(loop->Channels_In_Use[1], 16);
    EXPECT_EQ(loop->Pending_Command[1].Comm_Code, 0) << "both units' slots are emptied";
}

TEST_F(LoopFixture, LoadSendCSTakesTheFirst2436BytesAndBoundsTheChannelsInUse)
{
    struct Case {
        const char* what;
        std::size_t size;
        std::uint8_t lastChannel;
        std::uint8_t channelsInUse;
    };
    // A count of 200 is cut to the upper bound of 64. The short file comes last, so the zeros in
    // its image also prove that nothing of the longer file before it remains.
    const Case cases[] = {{"whole file", 2436, 16, 16}, {"longer file", 3000, 200, 64}, {"short file", 100, 0, 0}};
    for (const Case& k : cases) {
        Bytes file(k.size);
        // The pattern runs from 1 to 251 and never gives 0, so shifted bytes and zero filling both
        // show.
        for (std::size_t i = 0; i < file.size(); ++i)
            file[i] = static_cast<std::uint8_t>(i % 251 + 1);
        // A file of 100 bytes does not reach byte 2429; its channel count of 0 comes from the zero
        // filling.
        if (k.size > 2429)
            file[2429] = k.lastChannel;
        testsupport::writeBytes(home.file("ini/SendCS1.dat"), file);
        loop->Load_SendCS(0);
        Bytes expected(2436, 0);
        std::copy_n(file.begin(), std::min<std::size_t>(file.size(), 2436), expected.begin());
        EXPECT_EQ(loop->Param_Image[0], expected) << k.what;
        EXPECT_EQ(loop->Channels_In_Use[0], k.channelsInUse) << k.what;
    }
    // A missing file changes nothing; a re-initialisation then leaves the row zero.
    QFile::remove(home.file("ini/SendCS1.dat"));
    loop->Load_SendCS(0);
    EXPECT_EQ(loop->Channels_In_Use[0], 0);
    // A count of 5 tells keeping from clearing: with no file to load, Init_Communication() zeroes
    // the image but leaves this value alone.
    loop->Channels_In_Use[0] = 5;
    loop->Init_Communication();
    EXPECT_EQ(loop->Param_Image[0], Bytes(2436, 0));
    EXPECT_EQ(loop->Channels_In_Use[0], 5);
    EXPECT_EQ(loop->Cursor_Channel, 1);
}

TEST_F(LoopFixture, ReinitialisationTakesBothUnitsOfflineAndClosesTheHeldPort)
{
    configure("240101", "240102");
    link0.chips = {0, 5};
    probe({identityReply("240101"), identityReply("240102")});
    // The other unit is online, so the change takes effect: index 1 becomes current and its chip 5
    // is the one held.
    loop->Set_Command(0, console::Comm_change_Port, Empty_Data());
    ticks(1);
    ASSERT_EQ(loop->Current_Unit, 1);
    ASSERT_EQ(loop->heldPort(), 5);
    takeLog();

    loop->Set_Command(1, console::Comm_Refresh_Communication, Empty_Data());
    ticks(1);
    // The re-initialising tick closes the port and does nothing else on the links; enumeration
    // waits for the next tick.
    EXPECT_EQ(takeLog(), (Log{"link1 close 5"}));
    EXPECT_FALSE(loop->Unit_Online[0]);
    EXPECT_FALSE(loop->Unit_Online[1]);
    EXPECT_TRUE(loop->Probing);
    EXPECT_EQ(loop->Current_Unit, 0);
    EXPECT_EQ(loop->Unit_Infos[1].Port_Index, 1) << "what was learnt of a unit is kept until it answers again";
    // Unit 2 answers again; it becomes current as the unit selected last.
    link0.chips = {5};
    ticks(1);
    // Probes go through control 0 whichever unit answers, hence index 0 here for a reply from unit
    // 2.
    loop->onDataReceived(0, identityReply("240102"));
    ticks(1);
    EXPECT_FALSE(loop->Probing);
    EXPECT_EQ(loop->Current_Unit, 1);
    // The position is taken from the new list, where chip 5 comes first; it was 1 while chip 0
    // stood before it.
    EXPECT_EQ(loop->Unit_Infos[1].Port_Index, 0);
    EXPECT_FALSE(loop->Unit_Online[0]);
}

TEST_F(LoopFixture, ChangeUnitMovesThePortOnlyToAnOnlineUnit)
{
    configure("240101", "240102");
    link0.chips = {3};
    probe({identityReply("240101")});
    takeLog();
    // Unit 2 is configured but answered no probe, so the port stays where it is: the panels are
    // refreshed, with no close or open.
    loop->Set_Command(0, console::Comm_change_Port, Empty_Data());
    ticks(1);
    EXPECT_EQ(takeLog(), (Log{"refresh 0", "refresh 1"}));
    EXPECT_EQ(loop->Current_Unit, 0);
    EXPECT_EQ(loop->heldPort(), 3);
}

TEST_F(LoopFixture, ACommandWithoutOutcomeFor800TicksTakesBothUnitsOffline)
{
    configure("240101", "240102");
    link0.chips = {0, 5};
    probe({identityReply("240101", 0), identityReply("240102", 0)});
    loop->Set_Command(0, console::Comm_TestBegin, Empty_Data());
    ticks(1);
    ASSERT_TRUE(loop->Awaiting_Reply);
    // Any value but 0 would do; it makes the reset on giving up visible.
    loop->Fail_Count = 4;
    takeLog();
    // The limit is the one used for probes: 799 ticks change nothing, and the 800th ends the wait,
    // closes the port and takes both units offline, even the one that was not asked.
    ticks(799);
    EXPECT_TRUE(loop->Awaiting_Reply);
    EXPECT_TRUE(loop->Unit_Online[0]);
    ticks(1);
    EXPECT_FALSE(loop->Awaiting_Reply);
    EXPECT_FALSE(loop->Unit_Online[0]);
    EXPECT_FALSE(loop->Unit_Online[1]);
    EXPECT_EQ(loop->Fail_Count, 0);
    EXPECT_FALSE(loop->holdsPort());
    EXPECT_EQ(takeLog(), (Log{"link0 close 0", "refresh panel 0", "refresh panel 1"}))
        << "the panels are refreshed, their grids not laid out again";
    EXPECT_TRUE(prompter.records().empty());
    ticks(1);
    EXPECT_EQ(prompter.messageTexts(), QStringList{QStringLiteral("第1台采集器没有联机!")})
        << "the command still pending is dropped on the next idle tick";
}

TEST_F(LoopFixture, RepliesAndFailuresOutsideProbingGoToTheirHandlersWithTheLoopSuspended)
{
    loop->TimerRun().start();
    // The control's index is handed on to the handler. A suspension of 1 means the timer was held
    // while the handler ran, and it is running again at the end.
    loop->onDataReceived(1, Bytes{2});
    EXPECT_EQ(parts.suspendSeen, 1);
    loop->onTransferTimeout(0);
    EXPECT_EQ(parts.suspendSeen, 1);
    EXPECT_EQ(takeLog(), (Log{"reply 1", "failure 0"}));
    EXPECT_TRUE(loop->TimerRun().isRunning());

    // While probing, a reply arriving when no probe is awaited is dropped, and so is a failure.
    loop->Probing = true;
    // Awaiting_Reply is false, so no probe can own this reply; even a well-formed identity must
    // not move Probe_Index.
    loop->onDataReceived(0, identityReply("240101"));
    loop->onTransferTimeout(0);
    EXPECT_TRUE(takeLog().empty());
    EXPECT_EQ(loop->Probe_Index, 0);
}

TEST_F(LoopFixture, DeviceNoticesTellTheOperatorAndQueueARefreshWithoutRestartingASuspendedLoop)
{
    struct Case {
        std::int16_t status;
        QStringList texts;
    };
    // Status 2 shows no box but queues the refresh as the other three do.
    const Case cases[] = {
        {0, {QStringLiteral("第2台采控器联机卡已拔出！")}},
        {1, {QStringLiteral("第2台采控器联机卡将要拔出！")}},
        {3, {QStringLiteral("第2台采控器联机卡已插入！")}},
        {2, {}},
    };
    loop->TimerRun().start();
    loop->TimerRun().suspend();  // another handler's box is open
    for (const Case& k : cases) {
        prompter.clear();
        loop->Current_Unit = 0;
        loop->Set_Command(0, console::Comm_TestBegin, Empty_Data());
        // The box names the control that gave the notice, index 1, as unit 2. The refresh goes to
        // the current unit, index 0, and replaces the command waiting there.
        loop->onDeviceNotify(1, k.status);
        EXPECT_EQ(prompter.messageTexts(), k.texts) << k.status;
        EXPECT_EQ(loop->Pending_Command[0].Comm_Code, console::Comm_Refresh_Communication) << k.status;
        EXPECT_FALSE(loop->TimerRun().isRunning()) << k.status;
    }
    // A single resume() is enough to start the loop again, so the four notices left the suspension
    // count balanced.
    loop->TimerRun().resume();
    EXPECT_TRUE(loop->TimerRun().isRunning());
}

TEST_F(LoopFixture, ExitClosesThePortSettlesWritesTheRecordsAndEndsInThatOrder)
{
    configure("240101", nullptr);
    testsupport::writeBytes(home.file("pz2.sys"), configRecordFor(2, "      "));
    link0.chips = {7};
    probe({identityReply("240101", 0)});
    takeLog();
    // Each flag starts as the opposite of what is expected, so a callback that never runs fails
    // the test.
    bool pz1AtSettle = true;
    bool pz1AtEnd = false;
    bool pz2AtEnd = true;
    // With the file gone, its return marks the moment the records are written: after the settling
    // pause and before the end.
    QFile::remove(home.file("pz1.sys"));
    onSettle = [&] { pz1AtSettle = QFileInfo::exists(home.file("pz1.sys")); };
    onEnd = [&] {
        pz1AtEnd = QFileInfo::exists(home.file("pz1.sys"));
        pz2AtEnd = QFileInfo::exists(home.file("pz2.sys"));
    };

    // requestClose() refuses at first and queues Comm_Exit. One tick turns that into
    // Exit_Requested, the next one shuts down, and from then on requestClose() answers true.
    EXPECT_FALSE(loop->requestClose());
    EXPECT_EQ(loop->Pending_Command[0].Comm_Code, console::Comm_Exit);
    ticks(1);
    EXPECT_TRUE(loop->Exit_Requested);
    EXPECT_EQ(endCalls, 0);
    ticks(1);
    EXPECT_EQ(takeLog(), (Log{"link0 close 7", "settle", "end"}));
    EXPECT_FALSE(pz1AtSettle);
    EXPECT_TRUE(pz1AtEnd);
    EXPECT_FALSE(pz2AtEnd) << "the file of a unit that is not configured is removed";
    EXPECT_EQ(testsupport::readBytes(home.file("pz1.sys")), configRecordFor(1, "240101"));
    EXPECT_FALSE(loop->TimerRun().isStarted());
    ticks(5);
    EXPECT_EQ(endCalls, 1);
    EXPECT_TRUE(loop->requestClose());
}

// Unit 1 offline, unit 2 online: probing ends with unit 2 current. What the operator
// asked of the console while a unit was probed (queued for unit 1, current meanwhile)
// runs once probing is over.
TEST_F(LoopFixture, ConsoleCommandsAskedWhileTheUnitsAreProbedRunOnceProbingIsOver)
{
    struct Case {
        const char* name;
        std::function<void()> ask;
        Log after;  // what the loop does once probing is over
    };
    const Case cases[] = {
        {"record browser", [this] { loop->toolClicked(console::mainbar::DataBase); }, {"record browser"}},
        {"parameter window", [this] { loop->toolClicked(console::mainbar::Set_Parameter); },
         {"link1 close 8", "parameter window", "link1 open 8"}},
        {"close (the last: it ends the loop)", [this] { EXPECT_FALSE(loop->requestClose()); },
         {"link1 close 8", "settle", "end"}},
    };
    configure("240101", "240102");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link0.chips = {8};
        loop->start();
        ticks(2);  // re-initialises, then sends the probe
        ASSERT_TRUE(loop->Probing && loop->Awaiting_Reply);
        // Index 0 is current at this point, so the command lands in its slot and must still run
        // after index 1 has become current.
        c.ask();
        ticks(3);
        EXPECT_TRUE(loop->Probing) << "the probe under way is not cut short";
        loop->onDataReceived(0, identityReply("240102"));
        ticks(1);
        ASSERT_FALSE(loop->Probing);
        ASSERT_EQ(loop->Current_Unit, 1);
        takeLog();
        ticks(3);
        Log done = takeLog();
        // Sends on link1 are taken out because status polls may fall into these three ticks;
        // ports, windows and the exit remain for the comparison.
        done.erase(std::remove_if(done.begin(), done.end(), [](const std::string& e) { return e.rfind("link1 send", 0) == 0; }),
                   done.end());
        EXPECT_EQ(done, c.after);
        EXPECT_EQ(loop->Pending_Command[0].Comm_Code, 0) << "nothing left behind for unit 1";
    }
}

TEST_F(LoopFixture, ExitWithNoUnitOnlineClosesNothingAndDoesNotPause)
{
    configure("240101", nullptr);
    probe({});
    takeLog();
    loop->requestClose();
    ticks(2);
    EXPECT_EQ(takeLog(), (Log{"end"}));
    // The pause follows the closing of a port; with none held, the exit goes straight to its end.
    EXPECT_EQ(settleCalls, 0);
}

TEST_F(LoopFixture, ExitBeforeAnyReinitialisationTouchesNoFile)
{
    configure("240101", nullptr);
    QFile::setPermissions(home.file("pz1.sys"), QFile::ReadOwner | QFile::WriteOwner);
    loop->Probing = false;
    // Setting the flag directly makes this first tick the exit, before any record has been read
    // that could be written back.
    loop->Exit_Requested = true;
    loop->tick();
    EXPECT_EQ(endCalls, 1);
    // Permissions and contents are both compared, since a rewrite could change one and keep the
    // other.
    EXPECT_EQ(QFileInfo(home.file("pz1.sys")).permissions() & QFile::WriteOwner, QFile::WriteOwner);
    EXPECT_EQ(testsupport::readBytes(home.file("pz1.sys")), configRecordFor(1, "240101"));
}

TEST(CommandCodes, MemberNamesFollowTheTable)
{
    struct Case {
        std::int32_t code;
        const char* name;
    };
    // Codes can share a name, as 45 and 52 do. A null name marks a code without one, including
    // gaps inside the table such as 23 and 36.
    const Case cases[] = {
        {1, "Comm_Identify"}, {7, "Comm_TestBegin"}, {20, "Comm_WriteParameter"}, {27, "Comm_ReadStatus"},
        {33, "Comm_SaveData"}, {45, "Comm_OpenNetValve"}, {52, "Comm_OpenNetValve"}, {53, "Comm_CloseExhaustValve"},
        {62, "Comm_StartApplication"}, {100, "Comm_Refresh_Communication"}, {104, "Comm_change_Port"},
        {109, "Comm_Save_f0"}, {255, "Comm_Exit"}, {23, nullptr}, {24, nullptr}, {36, nullptr}, {61, nullptr},
        {0, nullptr}, {63, nullptr}, {103, nullptr},
    };
    for (const Case& k : cases) {
        const char* got = console::commandName(k.code);
        // A missing name is compared as a pointer, the others by their text, because equal names
        // need not have the same address.
        if (k.name == nullptr)
            EXPECT_EQ(got, nullptr) << k.code;
        else
            EXPECT_STREQ(got, k.name) << k.code;
    }
}
