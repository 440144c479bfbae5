// A block read from a bench unit with code 38, written to its file by the reply
// handling, and sent back from that file with code 22 as it was read.
#include "bench/benchset.h"
#include "console/commandcode.h"
#include "console/operatorcommands.h"
#include "console/reply.h"
#include "link/usbgj.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/console/benchunits.h"
#include "tests/console/loopfixture.h"
#include "tests/console/operator_fakeconsole.h"

using namespace consoletest;
using platform::Bytes;

namespace {

// Joins the poll loop to the reply handling alone: replies and failures are passed on with the
// loop that reported them, so a block that has been read reaches its file. The window and refresh
// calls do nothing, because this test has no forms.
class HandlingParts : public console::ConsoleParts {
public:
    // Keeps a reference and does not own the handling, so the handling must outlive this object.
    explicit HandlingParts(console::ReplyHandling& handling) : handling_(handling) {}
    void handleReply(console::PollLoop& l, std::int16_t index, const Bytes& data) override
    {
        handling_.handleReply(l, index, data);
    }
    void handleFailure(console::PollLoop& l, std::int16_t index) override { handling_.handleFailure(l, index); }
    void refreshUnit(console::PollLoop&, std::int16_t) override {}
    void refreshPanel(console::PollLoop&, std::int16_t) override {}
    void Save_f0(console::PollLoop&, std::int16_t) override {}
    void showParameterWindow(console::PollLoop&) override {}
    void showRecordBrowser(console::PollLoop&) override {}

private:
    console::ReplyHandling& handling_;
};

class OperatorBench : public ::testing::Test {
protected:
    // The handlers are set in the body, once every member exists: they capture this and reach
    // `loop`, which is declared after both link objects. Both ports report into the same loop, and
    // the index they pass on tells it which unit is meant.
    OperatorBench()
    {
        console::mainbar::build(bar);
        usbgj0.DataReceived = [this](std::int16_t i, const Bytes& d) { loop.onDataReceived(i, d); };
        usbgj0.TransferTimeout = [this](std::int16_t i, std::uint8_t&) { loop.onTransferTimeout(i); };
        usbgj1.DataReceived = [this](std::int16_t i, const Bytes& d) { loop.onDataReceived(i, d); };
        usbgj1.TransferTimeout = [this](std::int16_t i, std::uint8_t&) { loop.onTransferTimeout(i); };

        testsupport::openBenchUnits(set, home, {{1, 0, testsupport::benchIdentity("240201")}});
    }

    void step(int ms) { testsupport::stepBench(chips, tickers, ms); }
    // Runs until the operator has been told something new (at most `limitMs`).
    void runUntilMessage(int limitMs = 600000)
    {
        // Only a record added after this point ends the wait, so boxes from earlier commands
        // cannot be taken for the new reply.
        const std::size_t before = prompter.records().size();
        for (int i = 0; i < limitMs && prompter.records().size() == before; ++i)
            step(1);
        ASSERT_GT(prompter.records().size(), before) << "no reply in time";
    }

    // The order of the members matters. Each is built from those above it, as in handling, parts,
    // loop, console, commands, and they are destroyed in reverse, so no reference outlives its
    // target.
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
    console::ReplyPeers peers;
    console::ReplyHandling handling{prompter, peers, {nullptr, nullptr}};
    HandlingParts parts{handling};
    console::PollLoop loop{{&port0, &port1}, tickers, prompter, bar, parts, {}};
    console::LoopOperatorConsole console{loop, prompter, {}};
    ScriptedChannels channels;
    console::OperatorCommands commands{console, channels, [] { return QString(); }};
};

TEST_F(OperatorBench, ABlockReadWithCode38GoesBackWithCode22AsItWasRead)
{
    loop.start();
    // A command needs a unit that has been found, so the loop first runs until probing is over and
    // unit 0 is online, for at most 20000 steps.
    for (int i = 0; i < 20000 && (loop.Probing || !loop.Unit_Online[0]); ++i)
        step(1);
    ASSERT_TRUE(loop.Unit_Online[0]);

    ASSERT_TRUE(commands.toolClicked(0, QStringLiteral("SubMenu_ReadData")));
    runUntilMessage();
    const QString file = console::dataFilePath(0);
    EXPECT_EQ(prompter.lastMessage()->text,
              QStringLiteral("第1台采集器，数据已经成功保存到") + file + QStringLiteral("文件中"));
    const Bytes dump = testsupport::readBytes(file);
    ASSERT_EQ(dump.size(), 4u + 42541u);
    // The file starts with the two words of the read command, low byte first: 42541 is 0xA62D,
    // stored as 2D A6, and 20946 is 0x51D2, stored as D2 51. The 42541 bytes of the block follow.
    EXPECT_EQ(Bytes(dump.begin(), dump.begin() + 4), (Bytes{0x2D, 0xA6, 0xD2, 0x51}));

    // The file answer must be scripted before the click, because the dialog is answered within
    // toolClicked.
    prompter.answerFile(file);
    ASSERT_TRUE(commands.toolClicked(0, QStringLiteral("SubMenu_SendData")));
    // Copied before the loop steps on, so the checks see the command as it was queued and not what
    // sending leaves in its slot.
    const console::Command_Record queued = loop.Pending_Command[0];
    EXPECT_EQ(queued.Comm_Code, console::Comm_SendData);
    EXPECT_EQ(queued.Comm_Para1, 42541);
    EXPECT_EQ(queued.Comm_Para2, 20946);
    EXPECT_EQ(queued.data, Bytes(dump.begin() + 4, dump.end()));
    runUntilMessage();
    EXPECT_EQ(prompter.lastMessage()->text, QStringLiteral("第1台采集器，发送一批数据到采集器成功"));
}

} // namespace
