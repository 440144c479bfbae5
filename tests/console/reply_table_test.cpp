// Reply and failure handling over fake link controls: the texts of every code, the
// count of failed status polls, raw mode and the application download bound to their
// own command, the wait message, the chains, the saving of a run, and files that cannot
// be written.
#include "console/commandcode.h"
#include "console/reply.h"
#include "platform/safefile.h"
#include "tests/console/loopfixture.h"
#include "tests/console/reply_fixture.h"

#include <QDir>
#include <QFileInfo>

using namespace consoletest;
using console::CommandKind;
using console::Empty_Data;
using platform::BoxIcon;
using platform::Bytes;

namespace {

// Base members such as the log, the prompter, the parts and the menu bars are built before this
// class's own, so the links can bind to the log and the loop to all of them. Each test starts from
// the same state: probing finished, both units online, unit index 0 current, the log empty. The
// usual path is inFlight to send a command, onDataReceived or onTransferTimeout to end it, then
// checks on boxes, logged calls and loop state.
class Replies : public ::testing::Test, protected ReplyBench {
protected:
    Replies()
    {
        // Runs inside the fake saveRun, so it records what the pane says while the save is under
        // way. It reads the pane of unit index 0 whichever unit is saved, so a save test on the
        // other unit would need its own callback.
        peers.statusText = [this] { return statusText(0); };
        loop = std::make_unique<console::PollLoop>(std::array<console::UnitLinkPort*, 2>{&link0, &link1}, tickers,
                                                   prompter, bar, parts, console::PollLoop::Hooks{});
        // Both units online, unit 1 current and polled.
        for (int n = 1; n <= 2; ++n)
            testsupport::writeBytes(home.file(QStringLiteral("pz%1.sys").arg(n)),
                                    configRecordFor(n, n == 1 ? "240101" : "240102"));
        // Both units are found through link 0: the two identity replies below are handed in on
        // index 0, one per probe step. The config records have to be on disk before start().
        link0.chips = {0, 1};
        loop->start();
        ticks(1);
        for (const char* serial : {"240101", "240102"}) {
            ticks(1);
            loop->onDataReceived(0, identityReply(serial));
        }
        // One more tick after the second identity lets the loop leave probing; without it the
        // checks below would come too early.
        ticks(1);
        // EXPECT is used because the ASSERT macros return from the function and do not compile in
        // a constructor. A broken start therefore shows up here, but the test body still runs.
        EXPECT_FALSE(loop->Probing);
        EXPECT_TRUE(loop->Unit_Online[0] && loop->Unit_Online[1]);
        log.clear();
    }

    // One loop tick is 10 units of the manual clock, so ticks(50) advances it by 500. Time stands
    // still between calls, which makes the tick counts in the tests exact.
    void ticks(int n) { tickers.advance(10 * n); }

    // Puts a command for `unit` in flight (making the unit current first).
    void inFlight(std::int16_t unit, std::int32_t code, std::int32_t p1 = 0, std::int32_t p2 = 0,
                  CommandKind kind = CommandKind::Plain)
    {
        // Change_Unit takes the unit being left, not the one wanted. With two units that is enough
        // to reach the other one, and the assertion below confirms it.
        if (loop->Current_Unit != unit)
            loop->Change_Unit(loop->Current_Unit);
        ASSERT_EQ(loop->Current_Unit, unit);
        loop->Set_Command(unit, code, Empty_Data(), p1, p2, kind);
        // Set_Command only queues; the next tick moves the command from the pending to the current
        // slot and sends it. A fatal assertion here leaves this helper but not the calling test.
        ticks(1);
        ASSERT_TRUE(loop->Awaiting_Reply);
        ASSERT_EQ(loop->Current_Command[static_cast<std::size_t>(unit)].Comm_Code, code);
        // Drops boxes and the logged send, so that a test's later checks see just what the reply
        // or failure caused. A test that needs the send line has to tick by itself instead of
        // using this helper.
        prompter.clear();
        log.clear();
    }

    QString statusText(int unit) const
    {
        return promptText(showBars[static_cast<std::size_t>(unit)]);
    }

    // After every handled reply or failure: slots empty, nothing awaited, loop running.
    void expectFreed(std::int16_t unit)
    {
        // Not usable after a reply that queues a follow-up, such as 20 (queues 19) or 60 answered
        // with Yes (queues 62), because the pending slot is then taken on purpose.
        const auto i = static_cast<std::size_t>(unit);
        EXPECT_FALSE(loop->Awaiting_Reply);
        EXPECT_EQ(loop->Pending_Command[i].Comm_Code, 0);
        EXPECT_EQ(loop->Current_Command[i].Comm_Code, 0);
        EXPECT_TRUE(loop->TimerRun().isRunning());
    }

    testsupport::TempHome home;
    platform::ManualTickerFactory tickers;
    FakeLink link0{0, log};
    FakeLink link1{1, log};
    // Declared last so that it is destroyed first: it holds pointers or references to the links,
    // the tickers and the bench, which must outlive it.
    std::unique_ptr<console::PollLoop> loop;
};

} // namespace

TEST_F(Replies, EachReplyShowsItsMessageAndFreesTheSlots)
{
    struct Case {
        std::int16_t unit;
        std::int32_t code;
        std::int32_t para1;
        const char* text;  // empty: no message
    };
    // The unit number in the text is the index plus one. Code 9 takes its channel from para1, and
    // the numbered valves follow from the code: 45 is valve 1, 48 is valve 4, 52 is valve 8, that
    // is code minus 44. Code 21 is silent on success although its failure has a text.
    const Case cases[] = {
        {0, 2, 0, "第1台采集器已经启动"},
        {0, 3, 0, "第1台采集器已经初始化"},
        {1, 4, 0, "第2台采集器，压力传感器已经归零"},
        {0, 5, 0, "第1台采集器，加零点压力完毕"},
        {0, 6, 0, "第1台采集器，位移传感器已经归零"},
        {0, 7, 0, "第1台采集器，试验已经开始"},
        {0, 8, 0, "第1台采集器，光标固定命令发送成功"},
        {0, 9, 5, "第1台采集器，光标已经固定到第5通道"},
        {1, 9, 64, "第2台采集器，光标已经固定到第64通道"},
        {0, 10, 0, "第1台采集器，已经退出光标固定模式"},
        {0, 11, 2051, "第1台采集器，黄土已浸水命令发送成功"},
        {0, 12, 2051, "第1台采集器，采集一次数据命令发送成功"},
        {0, 13, 0, "第1台采集器，示值切换成功"},
        {0, 14, 0, "第1台采集器，黄土浸水已设置为自动判定"},
        {0, 15, 0, "第1台采集器，黄土浸水已设置为人工判定"},
        {0, 16, 0, "第1台采集器，过程已结束命令发送成功"},
        {0, 17, 0, "第1台采集器已经复位"},
        {0, 19, 0, "第1台采集器，加卸荷自检开始命令发送成功"},
        {0, 21, 500, ""},
        {0, 22, 0, "第1台采集器，发送一批数据到采集器成功"},
        {0, 25, 0, "第1台采集器，发送运行现场到采集器成功"},
        {0, 37, 0, "第1台采集器，正在强行卸荷"},
        {0, 40, 0, "第1台采集器，正在人工加荷"},
        {0, 41, 0, "第1台采集器，正在人工卸荷"},
        {0, 42, 0, "第1台采集器，加卸荷已经停止"},
        {0, 43, 0, "第1台采集器，所有网络阀已经关闭"},
        {0, 44, 0, "第1台采集器，所有网络阀已经打开"},
        {0, 45, 0, "第1台采集器，1号网络阀已经打开"},
        {1, 48, 0, "第2台采集器，4号网络阀已经打开"},
        {0, 52, 0, "第1台采集器，8号网络阀已经打开"},
        {0, 53, 0, "第1台采集器，排气阀已经关闭"},
        {0, 54, 0, "第1台采集器，排气阀已经打开"},
        {0, 55, 0, "第1台采集器，低压阀已经打开"},
        {0, 56, 0, "第1台采集器，高压阀已经打开"},
        {0, 57, 0, "第1台采集器，高压保护阀已经打开"},
        {0, 58, 0, "第1台采集器，高压保护阀已经关闭"},
        {0, 59, 0, "第1台采集器，强行初始化成功"},
        {0, 62, 0, "调试程序已经成功启动"},
        {0, 23, 0, ""},
        {0, 24, 0, ""},
        {0, 31, 0, ""},
        {0, 36, 0, ""},
        {0, 61, 0, ""},
        {0, 70, 0, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        inFlight(k.unit, k.code, k.para1);
        // A non-zero start value, so that the reset to 0 checked below is really the work of the
        // reply.
        loop->Fail_Count = 4;
        loop->onDataReceived(k.unit, Bytes{2, 0, 0});
        if (*k.text) {
            // Fatal on purpose: lastMessage() is dereferenced right after and needs a box to be
            // there.
            ASSERT_EQ(prompter.messageTexts(), QStringList{u(k.text)});
            EXPECT_EQ(prompter.lastMessage()->title, u("提示"));
            EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Information);
            EXPECT_EQ(prompter.lastMessage()->buttons, platform::BoxButtons::Ok);
        } else {
            EXPECT_TRUE(prompter.records().empty());
        }
        // No peer may be called for these codes; the first stray call is printed if there is one.
        EXPECT_TRUE(log.empty()) << log.front();
        expectFreed(k.unit);
        EXPECT_EQ(loop->Fail_Count, 0);
        EXPECT_EQ(loop->Poll_Tick, 1);
        // These replies are also kept byte for byte in the unit's result file, including those
        // that show no box.
        EXPECT_EQ(testsupport::readBytes(console::resultFilePath(k.unit)), (Bytes{2, 0, 0}));
    }
}

TEST_F(Replies, StatusRepliesGoToThePanelDecodersAndStartAndResetSwitchPolling)
{
    inFlight(0, 27);
    loop->onDataReceived(0, Bytes(200, 7));
    EXPECT_EQ(log, (Log{"Show_Status 0 (200 bytes)", "Refresh_Command 0"}));
    // Has to come before the replies to 2 and 17 further down, since plain replies do write this
    // unit's result file.
    EXPECT_FALSE(QFile::exists(console::resultFilePath(0))) << "a status reply is not kept";

    inFlight(1, 34);
    loop->onDataReceived(1, Bytes(8, 0));
    EXPECT_EQ(log, (Log{"Show_SensorStatus 1 (8 bytes)"}));

    // Deliberately longer than the 10-byte reply that follows: 300 old bytes would leave 290
    // behind if the file were overwritten without being cut.
    testsupport::writeBytes(console::resultFilePath(1), Bytes(300, 9));
    inFlight(1, 28);
    // The fake Show_LoadStatus copies byte 4 into Unit_State, so this reply puts the unit in state
    // 23 and the wait box must stay away.
    loop->onDataReceived(1, Bytes{0, 0, 0, 0, 23, 0, 0, 0, 0, 0});
    EXPECT_EQ(log, (Log{"Show_LoadStatus 1 (10 bytes)"}));
    EXPECT_EQ(testsupport::readBytes(console::resultFilePath(1)), (Bytes{0, 0, 0, 0, 23, 0, 0, 0, 0, 0}))
        << "the older, longer result file leaves no tail";
    EXPECT_TRUE(prompter.records().empty()) << "no wait message outside state 28";

    inFlight(0, 2);
    // Forced off first, so that the 1 below can only come from the reply to 2. The reply to 17
    // then starts from that 1 and has to turn it off again.
    loop->Unit_Infos[0].Poll_Enabled = 0;
    loop->onDataReceived(0, Bytes{2});
    EXPECT_EQ(loop->Unit_Infos[0].Poll_Enabled, 1);
    inFlight(0, 17);
    loop->onDataReceived(0, Bytes{2});
    EXPECT_EQ(loop->Unit_Infos[0].Poll_Enabled, 0);
}

TEST_F(Replies, StateTwentyEightAsksTheOperatorToWaitAtEveryLoadStatus)
{
    // The number in the box comes from the peer's Wait_Seconds(). The reply's last two bytes also
    // make 300 (44 + 1 * 256), but the fake peer does not decode them.
    peers.waitSeconds = 300;
    const QString wait = u("第2台采集器正在处理中，请等待300秒后单击“确定”。\r\n"
                           "单击“确定”后，程序会重新查询采集器状态，直到采集器处理完成后此提示才会停止弹出。");
    inFlight(1, 28);
    // Byte 4 is 28, which the fake peer stores as the unit's state before the handling decides
    // about the box.
    loop->onDataReceived(1, Bytes{0, 0, 0, 0, 28, 0, 0, 0, 44, 1});
    EXPECT_EQ(prompter.messageTexts(), QStringList{wait});
    EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Information);

    // The next load-status poll follows 50 idle ticks after the box was closed.
    prompter.clear();
    loop->Unit_Infos[1].Poll_Enabled = 1;
    // Fifty ticks pass with nothing sent; the fifty-first sends the poll. A change to the poll
    // interval has to be followed here and in the download test, which ticks 51 at once.
    ticks(50);
    EXPECT_FALSE(loop->Awaiting_Reply);
    ticks(1);
    ASSERT_TRUE(loop->Awaiting_Reply);
    EXPECT_EQ(loop->Current_Command[1].Comm_Code, 28);
    loop->onDataReceived(1, Bytes{0, 0, 0, 0, 28, 0, 0, 0, 44, 1});
    // The prompter was cleared after the first box, so this is a second one: the box comes back
    // with each such reply, not just on entering the state.
    EXPECT_EQ(prompter.messageTexts(), QStringList{wait});
}

TEST_F(Replies, ChainsAndViews)
{
    // 20 on the main window is the self-check's block: it queues 19 and says nothing.
    inFlight(0, 20);
    loop->onDataReceived(0, Bytes{2});
    EXPECT_TRUE(prompter.records().empty());
    // The follow-up waits in the pending slot after the reply to 20 has been handled, and goes out
    // at the next tick like any other command.
    EXPECT_EQ(loop->Pending_Command[0].Comm_Code, 19);
    ticks(1);
    EXPECT_EQ(log.back(), "link0 send 0 code 19 [0,0,0,0]");
    loop->onDataReceived(0, Bytes{2});
    EXPECT_EQ(prompter.messageTexts(), QStringList{u("第1台采集器，加卸荷自检开始命令发送成功")});

    inFlight(0, 18);
    loop->onDataReceived(0, Bytes{2});
    EXPECT_EQ(log, (Log{"startZeroCalibration 0", "Refresh_Command 0"}));
    EXPECT_TRUE(prompter.records().empty());

    inFlight(1, 29);
    loop->onDataReceived(1, Bytes(65, 0));
    EXPECT_EQ(log, (Log{"showNextTime 1 (65 bytes)"}));
    inFlight(1, 30);
    loop->onDataReceived(1, Bytes(48, 0));
    EXPECT_EQ(log, (Log{"showPlusPressure 1 (48 bytes)"}));
    // para1 is the channel: the 3 given here comes back as the channel argument of
    // showChannelData.
    inFlight(0, 32, 3);
    loop->onDataReceived(0, Bytes(100, 0));
    EXPECT_EQ(log, (Log{"showChannelData channel 3 0 (100 bytes)"}));

    // 35 only while the criterion is asked; a late reply is dropped.
    inFlight(0, 35);
    // Loess_Query is still false for this unit, so the reply is consumed without reaching the
    // peer. The same bytes are sent again below with the flag set.
    loop->onDataReceived(0, Bytes{1, 0xE8, 3});
    EXPECT_TRUE(log.empty());
    loop->Loess_Query[0] = true;
    inFlight(0, 35);
    loop->onDataReceived(0, Bytes{1, 0xE8, 3});
    EXPECT_EQ(log, (Log{"showLoessCriterion 0 (3 bytes)"}));
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(Replies, ApplicationDownloadRunsFromSendToStart)
{
    inFlight(0, 60, 1000, 7, CommandKind::Download);
    EXPECT_TRUE(loop->Download_Running(0));
    // The answer is set ahead because the question opens and is answered inside the onDataReceived
    // call.
    prompter.answerMessage(platform::BoxAnswer::Yes);
    loop->onDataReceived(0, Bytes{2});
    ASSERT_EQ(prompter.messageTexts(), QStringList{u("第1台采集器，调试程序发送成功。是否启动调试程序？")});
    EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Question);
    EXPECT_EQ(prompter.lastMessage()->buttons, platform::BoxButtons::YesNo);
    // Yes has queued 62; this tick sends it. The download counts as running across both commands,
    // from the send of 60 to the reply to 62.
    ticks(1);
    EXPECT_EQ(log.back(), "link0 send 0 code 62 [0,0,0,0]");
    EXPECT_TRUE(loop->Download_Running(0)) << "no status poll until the start is answered";
    prompter.clear();
    loop->onDataReceived(0, Bytes{2});
    EXPECT_EQ(prompter.messageTexts(), QStringList{u("调试程序已经成功启动")});
    EXPECT_FALSE(loop->Download_Running(0));

    // No: the download ends and the status polls come back.
    inFlight(0, 60, 1000, 7, CommandKind::Download);
    prompter.answerMessage(platform::BoxAnswer::No);
    loop->onDataReceived(0, Bytes{2});
    EXPECT_FALSE(loop->Download_Running(0));
    // With No nothing is queued, so the unit is free for polls again: 50 idle ticks, then the poll
    // on the fifty-first.
    EXPECT_EQ(loop->Pending_Command[0].Comm_Code, 0);
    loop->Unit_Infos[0].Poll_Enabled = 1;
    ticks(51);
    EXPECT_EQ(log.back(), "link0 send 0 code 27 [0,0,0,0]");
}

TEST_F(Replies, RawModeBelongsToTheRawCommandInFlight)
{
    // A raw read queued while a status poll is in flight stays queued; the status reply
    // is a status reply, and the raw read goes out at the next tick.
    inFlight(0, 27);
    // The status poll holds the current slot, so this goes to the pending slot. Raw mode follows
    // the command in flight, otherwise the status reply below would be taken for raw data.
    loop->Set_Command(0, 38, Empty_Data(), 21, 16608, CommandKind::Raw);
    EXPECT_FALSE(loop->Raw_Mode(0)) << "queued, not in flight";
    loop->onDataReceived(0, Bytes(200, 0));
    EXPECT_EQ(log, (Log{"Show_Status 0 (200 bytes)", "Refresh_Command 0"}));
    EXPECT_TRUE(prompter.records().empty());
    EXPECT_FALSE(loop->Raw_Mode(0));
    EXPECT_FALSE(loop->Awaiting_Reply);
    EXPECT_EQ(loop->Current_Command[0].Comm_Code, 0);
    // Handling the status reply must empty the current slot but leave the queued raw read alone.
    EXPECT_EQ(loop->Pending_Command[0].Comm_Code, 38);
    log.clear();
    ticks(1);
    // The two parameters go out as 16-bit values, low byte first: 21 is [21,0], and 16608 = 64 *
    // 256 + 224 is [224,64].
    EXPECT_EQ(log, (Log{"link0 send 0 code 38 [21,0,224,64]"}));
    EXPECT_TRUE(loop->Raw_Mode(0));
    loop->onDataReceived(0, Bytes(21, 0));
    EXPECT_EQ(prompter.messageTexts(), QStringList{u("第1台采集器通讯完毕")});
    EXPECT_FALSE(loop->Raw_Mode(0));
    expectFreed(0);

    // A raw status command in flight: its reply completes the raw command only.
    inFlight(0, 27, 0, 0, CommandKind::Raw);
    EXPECT_TRUE(loop->Raw_Mode(0));
    // Set after inFlight, whose tick could move the poll count. Any reset by the raw reply would
    // show against 3 and 17.
    loop->Fail_Count = 3;
    loop->Poll_Tick = 17;
    loop->onDataReceived(0, Bytes{9, 9});
    EXPECT_EQ(prompter.messageTexts(), QStringList{u("第1台采集器通讯完毕")});
    EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Information);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(loop->Raw_Mode(0));
    EXPECT_EQ(loop->Fail_Count, 3);
    EXPECT_EQ(loop->Poll_Tick, 17);
    expectFreed(0);

    // Its failure, whatever the code, is the raw failure and counts nothing.
    inFlight(1, 27, 0, 0, CommandKind::Raw);
    loop->onTransferTimeout(1);
    EXPECT_EQ(prompter.messageTexts(), QStringList{u("第2台采集器通讯失败")});
    EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Information);
    // Still the 3 set above: a timeout of a raw 27 is not a failed status poll.
    EXPECT_EQ(loop->Fail_Count, 3);
    EXPECT_FALSE(loop->Raw_Mode(1));
    expectFreed(1);

    // A raw command refused for an offline unit never sets raw mode.
    loop->Unit_Online[1] = false;
    loop->Set_Command(1, 38, Empty_Data(), 21, 16608, CommandKind::Raw);
    ticks(1);
    EXPECT_FALSE(loop->Raw_Mode(1));
    EXPECT_EQ(prompter.lastMessage()->text, u("第2台采集器没有联机!"));
}

TEST_F(Replies, EachFailureShowsItsMessageOrNone)
{
    struct Case {
        std::int16_t unit;
        std::int32_t code;
        std::int32_t para1;
        const char* text;
    };
    // Codes 38 and 39 go out as plain commands here and so have texts of their own, unlike the raw
    // failure text. Some codes that succeed silently, such as 18, 20 and 21, do report a failure.
    const Case cases[] = {
        {0, 2, 0, "第1台采集器启动失败"},
        {0, 3, 0, "第1台采集器初始化失败"},
        {0, 4, 0, "第1台采集器，压力传感器归零失败"},
        {0, 5, 0, "第1台采集器，加零点压力失败"},
        {0, 6, 0, "第1台采集器，位移传感器归零失败"},
        {0, 7, 0, "第1台采集器，试验开始失败"},
        {0, 8, 0, "第1台采集器，光标固定命令发送失败"},
        {1, 9, 12, "第2台采集器，光标固定到第12通道失败"},
        {0, 10, 0, "第1台采集器，退出光标固定模式失败"},
        {0, 11, 0, "第1台采集器，黄土已浸水命令发送失败"},
        {0, 12, 0, "第1台采集器，采集一次数据命令发送失败"},
        {0, 13, 0, "第1台采集器，示值切换失败"},
        {0, 14, 0, "第1台采集器，黄土浸水设置为自动判定失败"},
        {0, 15, 0, "第1台采集器，黄土浸水设置为人工判定失败"},
        {0, 16, 0, "第1台采集器，过程已结束命令发送失败"},
        {0, 17, 0, "第1台采集器复位失败"},
        {0, 18, 0, "第1台采集器，传感器校正命令发送失败"},
        {0, 19, 0, "第1台采集器，加卸荷自检开始命令发送失败，请重新传送参数到采集器后在运行此程序！"},
        {0, 20, 0, "第1台采集器，加卸荷自检参数发送失败，请重新传送参数到采集器后在运行此程序！"},
        {0, 21, 500, "第1台采集器，修改黄土浸水判别变形值失败"},
        {0, 22, 0, "第1台采集器，发送一批数据到采集器失败"},
        {0, 26, 0, "第1台采集器，检查参数失败"},
        {0, 29, 0, "第1台采集器，显示下次采集数据时间信息失败"},
        {0, 30, 0, "第1台采集器，显示加荷信息失败"},
        {1, 32, 7, "第2台采集器，读取第7通道数据失败"},
        {0, 33, 0, "第1台采集器，保存数据时，通讯失败"},
        {0, 37, 0, "第1台采集器，强行卸荷命令发送失败"},
        {0, 38, 42541, "第1台采集器，读取一批数据失败"},
        {0, 39, 4290, "第1台采集器，读取采集器运行现场失败"},
        {0, 40, 0, "第1台采集器，人工加荷命令发送失败"},
        {0, 41, 0, "第1台采集器，人工卸荷命令发送失败"},
        {0, 42, 0, "第1台采集器，加卸荷停止失败"},
        {0, 43, 0, "第1台采集器，所有网络阀关闭失败"},
        {0, 44, 0, "第1台采集器，所有网络阀打开失败"},
        {0, 45, 0, "第1台采集器，1号网络阀打开失败"},
        {0, 51, 0, "第1台采集器，7号网络阀打开失败"},
        {1, 52, 0, "第2台采集器，8号网络阀打开失败"},
        {0, 53, 0, "第1台采集器，排气阀关闭失败"},
        {0, 54, 0, "第1台采集器，排气阀打开失败"},
        {0, 55, 0, "第1台采集器，低压阀打开失败"},
        {0, 56, 0, "第1台采集器，高压阀打开失败"},
        {0, 57, 0, "第1台采集器，高压保护阀打开失败"},
        {0, 58, 0, "第1台采集器，高压保护阀关闭失败"},
        {0, 59, 0, "第1台采集器，强行初始化失败"},
        {0, 60, 1000, "第1台采集器，调试程序发送失败"},
        {0, 62, 0, "第1台采集器，调试程序启动失败"},
        {0, 23, 0, ""},
        {0, 24, 0, ""},
        {0, 25, 0, ""},
        {0, 31, 0, ""},
        {0, 36, 0, ""},
        {0, 61, 0, ""},
        {0, 63, 0, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        // 60 and 62 are sent as downloads so that the check below can show a failure ending the
        // download.
        const bool download = k.code == 60 || k.code == 62;
        inFlight(k.unit, k.code, k.para1, 0, download ? CommandKind::Download : CommandKind::Plain);
        // Must be still 4 afterwards: these failures neither add to the count nor clear it.
        loop->Fail_Count = 4;
        loop->onTransferTimeout(k.unit);
        if (*k.text) {
            ASSERT_EQ(prompter.messageTexts(), QStringList{u(k.text)});
            EXPECT_EQ(prompter.lastMessage()->title, u("提示"));
            EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Critical);
        } else {
            EXPECT_TRUE(prompter.records().empty());
        }
        EXPECT_EQ(loop->Fail_Count, 4) << "only status polls count";
        EXPECT_TRUE(loop->Unit_Online[static_cast<std::size_t>(k.unit)]);
        EXPECT_FALSE(loop->Download_Running(k.unit));
        EXPECT_EQ(loop->Poll_Tick, 1);
        expectFreed(k.unit);
    }
}

TEST_F(Replies, TheTenthFailedPollInARowTakesTheUnitOffline)
{
    // Polls of different codes add up; a reply in between starts the count again.
    for (int k = 0; k < 9; ++k) {
        // Four failures of 27 and five of 28 make nine, one short of the limit, with the retry
        // text in the pane after each.
        inFlight(0, k < 4 ? 27 : 28);
        loop->onTransferTimeout(0);
        EXPECT_EQ(statusText(0), console::retryStatusText());
    }
    EXPECT_EQ(loop->Fail_Count, 9);
    // One good reply, here to 34, clears the nine failures, so the failure of 27 after it counts
    // as the first of a new row.
    inFlight(0, 34);
    loop->onDataReceived(0, Bytes(8, 0));
    EXPECT_EQ(loop->Fail_Count, 0);
    inFlight(0, 27);
    loop->onTransferTimeout(0);
    EXPECT_EQ(loop->Fail_Count, 1);
    EXPECT_TRUE(loop->Unit_Online[0]);

    for (int k = 0; k < 8; ++k) {
        inFlight(0, 28);
        loop->onTransferTimeout(0);
    }
    // The tenth in the new row: 1 failure of 27, 8 of 28, and this one of 34.
    inFlight(0, 34);
    loop->onTransferTimeout(0);
    EXPECT_TRUE(prompter.records().empty()) << "the tenth shows no box";
    EXPECT_FALSE(loop->Unit_Online[0]);
    EXPECT_EQ(loop->Fail_Count, 0);
    EXPECT_EQ(statusText(0), u("状态：采集器通讯中断"));
    // The link is closed before the command and panel views are refreshed. Taking the unit offline
    // also puts the count back to 0, so the other unit does not inherit it.
    EXPECT_EQ(log, (Log{"link0 close 0", "Refresh_Command 0", "Refresh_Panel 0"}));
    EXPECT_TRUE(loop->Unit_Online[1]);
    expectFreed(0);

    // An offline current unit is not polled any more.
    loop->Unit_Infos[0].Poll_Enabled = 1;
    log.clear();
    // Polling is enabled and 200 ticks is well past the 51 a poll needs, so the silence is due to
    // the unit being offline.
    ticks(200);
    EXPECT_TRUE(log.empty());
}

TEST_F(Replies, AFailedLoessQueryCountsLikeAFailedStatusPoll)
{
    // The flag stays set through nine failures, so the query remains open for a retry; the tenth
    // takes the unit offline and clears it.
    loop->Loess_Query[1] = true;
    for (int k = 0; k < 9; ++k) {
        inFlight(1, 35);
        loop->onTransferTimeout(1);
        EXPECT_TRUE(prompter.records().empty());
        EXPECT_EQ(statusText(1), console::retryStatusText());
    }
    EXPECT_TRUE(loop->Loess_Query[1]);
    inFlight(1, 35);
    loop->onTransferTimeout(1);
    EXPECT_FALSE(loop->Unit_Online[1]);
    EXPECT_FALSE(loop->Loess_Query[1]);
    EXPECT_EQ(statusText(1), u("状态：采集器通讯中断"));
}

TEST_F(Replies, SavingARunShowsItsProgressTextAndItsOutcome)
{
    for (bool stored : {true, false}) {
        peers.saveResult = stored;
        inFlight(0, 33);
        loop->onDataReceived(0, Bytes(500, 3));
        // Taken from inside saveRun, so the text is known to be in the pane before the storing
        // begins.
        EXPECT_EQ(peers.statusAtSave, u("正在保存数据，请稍后!"));
        // The suspension must be undone afterwards whether the save succeeds or not; expectFreed
        // checks that the timer runs again in both rounds.
        EXPECT_GE(peers.suspendAtSave, 1) << "TimerRun stands still while the run is stored";
        EXPECT_EQ(log, (Log{"saveRun 0 (500 bytes)"}));
        EXPECT_EQ(prompter.messageTexts(),
                  QStringList{stored ? u("第1台采集器，保存数据成功") : u("第1台采集器，保存数据时，处理数据失败")});
        expectFreed(0);
    }
}

TEST_F(Replies, TheRunSaverOfTheRecordsIsCalledByDefault)
{
    // The base class itself, without the fake's overrides, so the default saveRun is what gets
    // called.
    console::ReplyPeers plain;
    // Null menu bars are accepted: the handling has to get through a save with no status pane to
    // write to.
    console::ReplyHandling bare{prompter, plain, {nullptr, nullptr}};
    inFlight(0, 33);
    // Called directly, because the loop's parts are bound to the bench's own handling. It also
    // shows that handleReply itself frees the slots, without help from onDataReceived.
    bare.handleReply(*loop, 0, Bytes{1, 2, 3});
    // A run image of three bytes cannot be stored: the saver says why, then the console.
    ASSERT_GE(prompter.records().size(), 2U);
    EXPECT_EQ(prompter.messageTexts().back(), u("第1台采集器，保存数据时，处理数据失败"));
    expectFreed(0);
}

TEST_F(Replies, AFileThatCannotBeWrittenIsNamedAndStopsNoSave)
{
    // The result file's name taken by a folder: the save still runs.
    ASSERT_TRUE(QDir().mkpath(console::resultFilePath(0)));
    inFlight(0, 33);
    loop->onDataReceived(0, Bytes(500, 3));
    // Two boxes in order: the result file's write error with the system's reason, then the success
    // of the save, which takes its data from the reply and not from that file.
    EXPECT_EQ(prompter.messageTexts(),
              (QStringList{u("文件") + console::resultFilePath(0) + u("无法写入！\n") + console::resultFilePath(0)
                               + u(": Is a directory"),
                           u("第1台采集器，保存数据成功")}));
    EXPECT_EQ(prompter.records().front().box.icon, BoxIcon::Critical);
    EXPECT_EQ(log, (Log{"saveRun 0 (500 bytes)"}));
    expectFreed(0);

    // A data file that cannot be written: its box, no success text.
    ASSERT_TRUE(QDir().mkpath(console::dataFilePath(1)));
    // A plain 38 writes its reply to the unit's data file. The folder standing in its place makes
    // that write fail, and the error box replaces the success text.
    inFlight(1, 38, 42541, 20946);
    loop->onDataReceived(1, Bytes(20, 1));
    EXPECT_EQ(prompter.messageTexts(), QStringList{u("文件") + console::dataFilePath(1) + u("无法写入！\n") +
                                                   console::dataFilePath(1) + u(": Is a directory")});
    expectFreed(1);
    // Confirms that the paths used here lie in the temporary home, so the folders made by this
    // test stay out of real data.
    EXPECT_TRUE(console::dataFilePath(1).startsWith(QDir(home.path()).absolutePath() + u("/")));

    // On a full disk the run-site file of the last good reply stays whole.
    ASSERT_TRUE(QDir().rmdir(console::dataFilePath(1)));
    testsupport::writeBytes(console::runSiteFilePath(1), Bytes(300, 7));
    {
        // The fault applies to this file name and ends with the scope, so the checks after the
        // block run with normal writes.
        const platform::WriteFaultScope full(platform::WriteFault::DiskFull, QFileInfo(console::runSiteFilePath(1)).fileName());
        inFlight(1, 39, 42541, 20946);
        loop->onDataReceived(1, Bytes(20, 1));
    }
    EXPECT_EQ(prompter.messageTexts(), QStringList{u("文件") + console::runSiteFilePath(1) + u("无法写入！\n") +
                                                   console::runSiteFilePath(1) + u(": No space left on device")});
    // All 300 old bytes remain, so the new content may not be written over the old file in place;
    // a failed write has to leave it untouched.
    EXPECT_EQ(testsupport::readBytes(console::runSiteFilePath(1)), Bytes(300, 7));
    expectFreed(1);
}

TEST_F(Replies, AShortReadBackIsAFailedReadBack)
{
    // The parameter file is 2436 bytes and the reply below 2434, so the read-back is two bytes
    // short.
    testsupport::writeBytes(home.file("ini/SendCS1.dat"), Bytes(2436, 0));
    testsupport::writeBytes(home.file("ini/CheckCS.dat"), Bytes{5, 5, 5});
    inFlight(0, 26);
    loop->onDataReceived(0, Bytes(2434, 1));
    // The same text and icon as when 26 times out, so the operator sees one kind of failure for
    // both.
    EXPECT_EQ(prompter.messageTexts(), QStringList{u("第1台采集器，检查参数失败")});
    EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Critical);
    // The earlier CheckCS.dat keeps its three marker bytes: a short reply must not replace it.
    EXPECT_EQ(testsupport::readBytes(home.file("ini/CheckCS.dat")), (Bytes{5, 5, 5}));
    expectFreed(0);
}
