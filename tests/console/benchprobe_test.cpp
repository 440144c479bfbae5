// Probing through the whole link stack against units of the simulated bench: the unit
// number comes from the configuration record that names the serial, whatever chip the
// unit sits on, and a chip that never answers is skipped after the link's time-out.
#include "bench/benchset.h"
#include "console/commandcode.h"
#include "link/usbgj.h"
#include "platform/scripteddevice.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/console/benchunits.h"
#include "tests/console/loopfixture.h"

using namespace consoletest;
using platform::Bytes;

namespace {

class BenchProbe : public ::testing::Test {
protected:
    BenchProbe()
    {
        console::mainbar::build(bar);
        for (unitlink::USBGJ* control : {&usbgj0, &usbgj1}) {
            control->DataReceived = [this](std::int16_t i, const Bytes& d) { loop.onDataReceived(i, d); };
            control->TransferTimeout = [this](std::int16_t i, std::uint8_t&) { loop.onTransferTimeout(i); };
            control->DeviceNotify = [this](std::int16_t i, std::int16_t s) { loop.onDeviceNotify(i, s); };
        }
    }

    // Chip 0: serial 240202, named by pz2.sys; chip 5: serial 240201, named by pz1.sys.
    void plugBench()
    {
        testsupport::openBenchUnits(set, home,
                                    {{2, 0, testsupport::benchIdentity("240202", 16, 0, 2)},
                                     {1, 5, testsupport::benchIdentity("240201")}});
    }

    void step(int ms) { testsupport::stepBench(chips, tickers, ms); }
    // Runs until probing is over (at most `limitMs`).
    void runProbing(int limitMs = 20000)
    {
        loop.start();
        step(10);
        for (int i = 0; i < limitMs && loop.Probing; ++i)
            step(1);
        ASSERT_FALSE(loop.Probing);
    }

    testsupport::TempHome home;
    platform::SimulatedChipLibrary chips;
    bench::BenchSet set{chips};
    unitlink::CommunicateModule module{chips};
    platform::ManualTickerFactory tickers;
    unitlink::USBGJ usbgj0{0, module, tickers};
    unitlink::USBGJ usbgj1{1, module, tickers};
    console::UsbgjPort port0{usbgj0};
    console::UsbgjPort port1{usbgj1};
    platform::FakePrompter prompter;
    platform::MenuBar bar;
    Log log;
    FakeParts parts{log};
    console::PollLoop loop{{&port0, &port1}, tickers, prompter, bar, parts, {}};
};

} // namespace

TEST_F(BenchProbe, TheUnitOnChipZeroIsUnitTwoWhenItsRecordSaysSo)
{
    plugBench();
    runProbing();

    EXPECT_TRUE(loop.Unit_Online[0]);
    EXPECT_TRUE(loop.Unit_Online[1]);
    EXPECT_EQ(loop.Port_List, (std::vector<std::int32_t>{0, 5}));
    EXPECT_EQ(loop.portOf(1), 0);
    EXPECT_EQ(loop.portOf(0), 5);
    EXPECT_EQ(loop.Channel_Total[1], 16);
    EXPECT_EQ(loop.Unit_Infos[1].Beam_Index, 1);
    EXPECT_EQ(loop.Max_Load[1], 800);
    EXPECT_EQ(loop.Channel_Total[0], 64);
    EXPECT_EQ(loop.Max_Load[0], 3200);
    EXPECT_EQ(loop.Unit_State[0], 1) << "a fresh bench unit waits for its start-up";
    EXPECT_EQ(loop.Current_Unit, 0);
    EXPECT_EQ(chips.openCount(5), 1) << "the current unit's chip is open";
    EXPECT_EQ(chips.openCount(0), 0) << "and no other";
    EXPECT_EQ(bar.tool("StatusBar", "CH341_Number")->caption(), QStringLiteral("连接数量：2"));
    EXPECT_TRUE(prompter.records().empty());

    // A command to the current unit goes through its own link control and its reply
    // reaches the reply handling with the unit's index.
    EXPECT_EQ(log, (Log{"refresh 0", "refresh 1"}));
    log.clear();
    loop.Set_Command(0, console::Comm_StartupCJQ, console::Empty_Data());
    for (int i = 0; i < 2000 && log.empty(); ++i)
        step(1);
    EXPECT_EQ(log, (Log{"reply 0"}));
    EXPECT_EQ(set.unit(1).state(), 2) << "unit 1 (chip 5) was started";
    EXPECT_EQ(set.unit(0).state(), 1);
}

TEST_F(BenchProbe, AChipThatNeverAnswersIsSkippedAfterTheLinksTimeOut)
{
    plugBench();
    chips.plug(3, std::make_shared<platform::ScriptedDevice>(), false);
    runProbing();
    EXPECT_EQ(loop.Port_List, (std::vector<std::int32_t>{0, 3, 5}));
    EXPECT_TRUE(loop.Unit_Online[0]);
    EXPECT_TRUE(loop.Unit_Online[1]);
    EXPECT_EQ(loop.portOf(0), 5);
    EXPECT_EQ(chips.openCount(3), 0);
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(BenchProbe, WhenTheOnlyChipNeverAnswersTheOperatorIsTold)
{
    chips.plug(3, std::make_shared<platform::ScriptedDevice>(), false);
    runProbing();
    EXPECT_FALSE(loop.Unit_Online[0]);
    EXPECT_FALSE(loop.Unit_Online[1]);
    EXPECT_EQ(prompter.messageTexts(), QStringList{QStringLiteral("与采集器通讯失败！")});
    EXPECT_EQ(chips.openCount(3), 0);
}
