// Replies and failures of bench units through the whole link stack: the raw command
// round trip, a raw read queued behind a status poll, the data and run-site files, the
// read-back check, the tenth failed status poll and the device notices.
#include "bench/benchset.h"
#include "bench/wireend.h"
#include "console/commandcode.h"
#include "console/reply.h"
#include "link/usbgj.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/console/benchunits.h"
#include "tests/console/reply_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

using namespace consoletest;
using console::CommandKind;
using console::Empty_Data;
using platform::BoxIcon;
using platform::Bytes;

namespace {

// Runs the poll loop against simulated bench units with the link controls in between, so that
// replies, files and message boxes result from whole transfers. The constructor connects the
// controls' callbacks to the loop and puts two units on chips 0 and 1. Simulated time moves when
// step() advances the chips and tickers, and runUntil() repeats that until a condition holds.
// After probing, command() queues a command and waits until handled() finds the slots free, while
// benchRead() asks a unit directly for the bytes a file should contain.
class BenchReplies : public ::testing::Test, protected ReplyBench {
protected:
    BenchReplies()
    {
        // Each control passes its own index on to the loop. The byte that a timeout hands over by
        // reference is left unchanged.
        for (unitlink::USBGJ* control : {&usbgj0, &usbgj1}) {
            control->DataReceived = [this](std::int16_t i, const Bytes& d) { loop.onDataReceived(i, d); };
            control->TransferTimeout = [this](std::int16_t i, std::uint8_t&) { loop.onTransferTimeout(i); };
            control->DeviceNotify = [this](std::int16_t i, std::int16_t s) { loop.onDeviceNotify(i, s); };
        }
        // Unit 1 (64 channels) on chip 0, unit 2 (16 channels) on chip 1.
        testsupport::openBenchUnits(set, home,
                                    {{1, 0, testsupport::benchIdentity("240201")},
                                     {2, 1, testsupport::benchIdentity("240202", 16, 0)}});
    }

    void step(int ms) { testsupport::stepBench(chips, tickers, ms); }
    // Steps until `done` (at most `limitMs`); false when the limit came first.
    bool runUntil(const std::function<bool()>& done, int limitMs = 30000)
    {
        // The condition is tested before each 1 ms step and once more after the last, so one that
        // comes true on the final step still counts.
        for (int i = 0; i < limitMs; ++i) {
            if (done())
                return true;
            step(1);
        }
        return done();
    }
    void runProbing()
    {
        loop.start();
        // The loop's first tick begins the probing, so waiting for its end makes sense only after
        // this step.
        step(10);
        ASSERT_TRUE(runUntil([this] { return !loop.Probing; }));
    }
    bool handled(std::int16_t unit) const
    {
        const auto i = static_cast<std::size_t>(unit);
        return !loop.Awaiting_Reply && loop.Pending_Command[i].Comm_Code == 0 &&
               loop.Current_Command[i].Comm_Code == 0;
    }
    // Queues a command and runs until its reply or failure has been handled.
    void command(std::int16_t unit, std::int32_t code, std::int32_t p1 = 0, std::int32_t p2 = 0,
                 CommandKind kind = CommandKind::Plain)
    {
        // Change_Unit() takes the unit to leave and moves to the other one if that is online,
        // which the assertion below confirms.
        if (loop.Current_Unit != unit)
            loop.Change_Unit(loop.Current_Unit);
        ASSERT_EQ(loop.Current_Unit, unit);
        // Earlier boxes are dropped, so a test sees just those shown from this command on.
        prompter.clear();
        loop.Set_Command(unit, code, Empty_Data(), p1, p2, kind);
        step(1);
        ASSERT_TRUE(runUntil([this, unit] { return handled(unit); }, 60000));
    }
    // What unit i of the bench answers to a read, without the link.
    Bytes benchRead(int i, std::uint8_t code, std::uint16_t p1, std::uint16_t p2)
    {
        bench::UnitCommand c;
        c.transferClass = 7;
        c.code = code;
        // Both parameters go low byte first: 16608 is 0x40E0 and becomes E0, 40.
        c.param = {static_cast<std::uint8_t>(p1 & 0xFF), static_cast<std::uint8_t>(p1 >> 8),
                   static_cast<std::uint8_t>(p2 & 0xFF), static_cast<std::uint8_t>(p2 >> 8)};
        return set.unit(i).read(c, 2000);
    }

    // Members are built from the top down and destroyed in reverse: the chips, module and tickers
    // must exist before the controls that use them, and the loop goes before its ports.
    testsupport::TempHome home;
    platform::SimulatedChipLibrary chips;
    bench::BenchSet set{chips};
    unitlink::CommunicateModule module{chips};
    platform::ManualTickerFactory tickers;
    unitlink::USBGJ usbgj0{0, module, tickers};
    unitlink::USBGJ usbgj1{1, module, tickers};
    console::UsbgjPort port0{usbgj0};
    console::UsbgjPort port1{usbgj1};
    console::PollLoop loop{{&port0, &port1}, tickers, prompter, bar, parts, {}};
};

} // namespace

TEST_F(BenchReplies, RawReadRoundTripKeepsTheReplyInTheResultFileOnly)
{
    runProbing();
    command(0, console::Comm_ReadData, 21, 16608, CommandKind::Raw);
    EXPECT_EQ(prompter.messageTexts(), QStringList{u("第1台采集器通讯完毕")});
    EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Information);
    const Bytes expected = benchRead(0, 38, 21, 16608);
    // The first read parameter is the number of bytes, so 21 must bring 21.
    ASSERT_EQ(expected.size(), 21U);
    // A raw reply is kept as it came, without the four parameter bytes that a plain read puts at
    // the front of its data file.
    EXPECT_EQ(testsupport::readBytes(console::resultFilePath(0)), expected);
    EXPECT_FALSE(QFile::exists(console::dataFilePath(0)));
    EXPECT_FALSE(loop.Raw_Mode(0));
    EXPECT_TRUE(loop.TimerRun().isRunning());
}

TEST_F(BenchReplies, ARawReadQueuedBehindAStatusPollGoesOutAfterThePollsReply)
{
    runProbing();
    // Starting the unit switches its polling on; without that, no status poll would come for the
    // raw read to wait behind.
    command(0, console::Comm_StartupCJQ);
    ASSERT_EQ(prompter.messageTexts(), QStringList{u("第1台采集器已经启动")});
    EXPECT_EQ(loop.Unit_Infos[0].Poll_Enabled, 1);
    const Bytes startReply = testsupport::readBytes(console::resultFilePath(0));
    prompter.clear();
    log.clear();

    // Code 27 in the current slot with a reply awaited means the poll is under way, so the raw
    // read set next stays in the pending slot.
    ASSERT_TRUE(runUntil([this] { return loop.Awaiting_Reply && loop.Current_Command[0].Comm_Code == 27; }));
    loop.Set_Command(0, console::Comm_ReadData, Empty_Data(), 21, 16608, CommandKind::Raw);
    ASSERT_TRUE(runUntil([this] { return !loop.Awaiting_Reply; }));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Show_Status 0 (200 bytes)");
    EXPECT_TRUE(prompter.records().empty());
    // The raw kind belongs to the queued command and must not affect the reply to the poll before
    // it.
    EXPECT_FALSE(loop.Raw_Mode(0));
    EXPECT_EQ(testsupport::readBytes(console::resultFilePath(0)), startReply) << "a status reply leaves no copy";
    EXPECT_EQ(loop.Pending_Command[0].Comm_Code, console::Comm_ReadData) << "the raw read stays queued";

    ASSERT_TRUE(runUntil([this] { return handled(0); }));
    EXPECT_EQ(prompter.messageTexts(), QStringList{u("第1台采集器通讯完毕")});
    EXPECT_EQ(testsupport::readBytes(console::resultFilePath(0)), benchRead(0, 38, 21, 16608));
    EXPECT_FALSE(QFile::exists(console::dataFilePath(0)));
}

TEST_F(BenchReplies, DataAndRunSiteFilesCarryTheReadParametersAndTheWholeReply)
{
    runProbing();
    // An older, longer file is replaced whole.
    testsupport::writeBytes(console::dataFilePath(1), Bytes(50000, 0xEE));
    command(1, console::Comm_ReadData, 42541, 20946);
    ASSERT_EQ(prompter.messageTexts(),
              QStringList{u("第2台采集器，数据已经成功保存到") + home.path() + u("/数据2.da文件中")});
    EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Information);
    // 42541 is 0xA62D and 20946 is 0x51D2, each stored low byte first. With the data the file is
    // 42545 bytes long, so any rest of the old 50000 would show.
    Bytes expected{0x2D, 0xA6, 0xD2, 0x51};
    const Bytes data = benchRead(1, 38, 42541, 20946);
    ASSERT_EQ(data.size(), 42541U);
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(testsupport::readBytes(console::dataFilePath(1)), expected);
    // The result file has the reply alone, with no parameters in front.
    EXPECT_EQ(testsupport::readBytes(console::resultFilePath(1)), data);

    command(1, console::Comm_ReadGoing, 4290, 16656);
    ASSERT_EQ(prompter.messageTexts(),
              QStringList{u("第2台采集器，运行现场数据已经成功保存到") + home.path() + u("/运行现场2.dot文件中")});
    // The same layout again: 4290 is 0x10C2 and 16656 is 0x4110.
    Bytes site{0xC2, 0x10, 0x10, 0x41};
    const Bytes siteData = benchRead(1, 39, 4290, 16656);
    site.insert(site.end(), siteData.begin(), siteData.end());
    EXPECT_EQ(testsupport::readBytes(console::runSiteFilePath(1)), site);
    EXPECT_FALSE(QFile::exists(console::dataFilePath(0)));
}

TEST_F(BenchReplies, ReadBackComparesWithTheSendFileOfTheUnitThatReplied)
{
    runProbing();
    Bytes block0 = set.unit(0).parameterBlock();
    Bytes block1 = set.unit(1).parameterBlock();
    // The unit's block is one byte shorter than the send file, which ends with the flag appended
    // below.
    ASSERT_EQ(block1.size(), 2435U);
    block0[100] ^= 0xFF;  // unit 1's send file differs; it must not matter for unit 2
    block0.push_back(0);
    block1.push_back(1);  // the deformation-test flag takes no part
    testsupport::writeBytes(home.file("ini/SendCS1.dat"), block0);
    testsupport::writeBytes(home.file("ini/SendCS2.dat"), block1);
    // The old contents show whether the check file is written at all, and their 3000 bytes whether
    // a longer tail survives.
    const Bytes older(3000, 0x77);
    testsupport::writeBytes(console::checkFilePath(), older);

    command(1, console::Comm_CheckParameter);
    EXPECT_EQ(prompter.messageTexts(), QStringList{u("采集器中的参数与微机中的相同！")});
    EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Information);
    EXPECT_EQ(prompter.lastMessage()->title, u("提示"));
    EXPECT_EQ(testsupport::readBytes(console::checkFilePath()), older) << "nothing written when equal";

    // One byte differs, the block's last.
    block1[2434] ^= 0x01;
    testsupport::writeBytes(home.file("ini/SendCS2.dat"), block1);
    command(1, console::Comm_CheckParameter);
    EXPECT_EQ(prompter.messageTexts(),
              QStringList{u("采集器中的参数与微机中的参数共有1处不同！\r\n采集器中的参数已经保存到") + home.path() +
                          u("/ini/CheckCS.dat文件中。")});
    EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::None);
    EXPECT_EQ(prompter.lastMessage()->title, u("Kavrel"));
    EXPECT_EQ(testsupport::readBytes(console::checkFilePath()), set.unit(1).parameterBlock()) << "no tail of the older file";
}

TEST_F(BenchReplies, ASendFileThatIsNoFileIsToldAtStartAndAtTheReadBackWithoutWaiting)
{
    // Unit 1's send file is a named pipe; unit 2's is huge, of which only the image is read.
    const QString pipe = home.file("ini/SendCS1.dat");
    // Opening a named pipe for reading normally blocks until a writer appears, so an ordinary open
    // would stall the loop here.
    testsupport::makeNonRegular(pipe, testsupport::NonRegular::Fifo);
    testsupport::PipeReleaser releaser(pipe);
    Bytes block1 = set.unit(1).parameterBlock();
    block1.push_back(1);
    // The file is 1 GiB long with the image at its start, so reading it whole would be slow and
    // costly.
    testsupport::makeSparseFile(home.file("ini/SendCS2.dat"), 1LL << 30,
                                QByteArray(reinterpret_cast<const char*>(block1.data()), static_cast<qsizetype>(block1.size())));
    const QString told = u("文件%1无法读取：不是普通文件").arg(pipe);

    QElapsedTimer clock;
    clock.start();
    loop.start();
    step(10);  // the first tick loads both send files
    EXPECT_TRUE(testsupport::tookNoWait(clock, releaser));
    EXPECT_EQ(prompter.messageTexts(), QStringList{told});
    EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Critical);
    EXPECT_EQ(loop.Param_Image[0], Bytes(2436, 0));
    EXPECT_EQ(loop.Param_Image[1], block1);
    ASSERT_TRUE(runUntil([this] { return !loop.Probing; }));

    // Restarted so that the time spent probing does not count towards the read-back.
    clock.restart();
    command(0, console::Comm_CheckParameter);
    EXPECT_TRUE(testsupport::tookNoWait(clock, releaser));
    EXPECT_EQ(prompter.messageTexts(), QStringList{told}) << "no comparison with a file that was not read";
    EXPECT_FALSE(QFile::exists(console::checkFilePath()));
    command(1, console::Comm_CheckParameter);
    EXPECT_EQ(prompter.messageTexts(), QStringList{u("采集器中的参数与微机中的相同！")});
}

TEST_F(BenchReplies, TheTenthFailedStatusPollTakesTheUnitOffline)
{
    runProbing();
    command(0, console::Comm_StartupCJQ);
    prompter.clear();
    // The fault comes after the start command, which needs a reply to switch polling on; from here
    // each poll goes unanswered.
    set.wire(0).injectFault(bench::WireFault::NoReply, bench::WireEnd::kAlways);
    int highest = 0;
    QStringList statusTexts;
    ASSERT_TRUE(runUntil(
        [&] {
            // The count is sampled before each step. It never shows 10, because the tenth failure
            // takes the unit offline and sets it back to 0.
            highest = std::max<int>(highest, loop.Fail_Count);
            const QString text = promptText(showBars[0]);
            // A text is noted when it differs from the last one, so repeated retries leave a
            // single entry.
            if (statusTexts.isEmpty() || statusTexts.back() != text)
                statusTexts << text;
            return !loop.Unit_Online[0];
        },
        120000));
    EXPECT_EQ(highest, 9);
    EXPECT_EQ(loop.Fail_Count, 0);
    EXPECT_EQ(statusTexts, (QStringList{u("状态："), console::retryStatusText(), u("状态：采集器通讯中断")}));
    EXPECT_TRUE(prompter.records().empty()) << "failed polls show no box";
    EXPECT_TRUE(handled(0));
    // Failed polls cost the polled unit alone its place; the other one stays online.
    EXPECT_TRUE(loop.Unit_Online[1]);
    EXPECT_EQ(log.back(), "Refresh_Panel 0");
}

TEST_F(BenchReplies, DeviceNoticesAreToldAndTheUnitsAreEnumeratedAgain)
{
    runProbing();
    ASSERT_TRUE(loop.Unit_Online[0] && loop.Unit_Online[1]);

    set.pull(0);
    ASSERT_TRUE(runUntil([this] { return !prompter.records().empty(); }, 100));
    EXPECT_EQ(prompter.records().front().box.text, u("第1台采控器联机卡已拔出！"));
    EXPECT_EQ(prompter.records().front().box.icon, BoxIcon::None);
    // The box appears before the refresh has run, so the command can still be seen in the pending
    // slot.
    EXPECT_EQ(loop.Pending_Command[0].Comm_Code, console::Comm_Refresh_Communication);
    ASSERT_TRUE(runUntil([this] { return loop.Probing; }, 100));
    ASSERT_TRUE(runUntil([this] { return !loop.Probing; }));
    EXPECT_FALSE(loop.Unit_Online[0]);
    EXPECT_TRUE(loop.Unit_Online[1]);
    EXPECT_EQ(loop.Current_Unit, 1);

    prompter.clear();
    set.plug(0);
    ASSERT_TRUE(runUntil([this] { return !prompter.records().empty(); }, 100));
    // The number in the box is that of the control passing the notice on, here index 1, although
    // it was unit 1's chip that was plugged in.
    EXPECT_EQ(prompter.records().front().box.text, u("第2台采控器联机卡已插入！"));
    ASSERT_TRUE(runUntil([this] { return loop.Probing; }, 100));
    ASSERT_TRUE(runUntil([this] { return !loop.Probing; }));
    EXPECT_TRUE(loop.Unit_Online[0] && loop.Unit_Online[1]);

    prompter.clear();
    // Status 1 announces a removal while both chips are still present. The box is compared by its
    // ending, which leaves the unit number open, and the refresh is looked up under whichever unit
    // is current.
    chips.raiseNotice(1);
    ASSERT_TRUE(runUntil([this] { return !prompter.records().empty(); }, 100));
    EXPECT_TRUE(prompter.records().front().box.text.endsWith(u("台采控器联机卡将要拔出！")));
    EXPECT_EQ(loop.Pending_Command[static_cast<std::size_t>(loop.Current_Unit)].Comm_Code,
              console::Comm_Refresh_Communication);
}
