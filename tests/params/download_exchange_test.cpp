// The parameter download end to end: the window's link stacks, the chip library of the
// in-process bench, a wire end and a simulated unit, with manual ticks.
#include "bench/unit.h"
#include "bench/wireend.h"
#include "link/communicatemodule.h"
#include "link/usbgj.h"
#include "params/block.h"
#include "params/defaultparams.h"
#include "params/download.h"
#include "params/installsetup.h"
#include "params/paramdb.h"
#include "params/pressurecheck.h"
#include "params/sendfiles.h"
#include "platform/safefile.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/params/pack_fixture.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

using packfixture::minimalSnapshot;
using packfixture::text;
using platform::BoxIcon;
using platform::Bytes;
using testsupport::readBytes;
using testsupport::TempHome;
using testsupport::writeBytes;

namespace {

// Ports of the two units, crossed over their indexes so that a mix-up shows.
constexpr std::int32_t kChip[2] = {3, 7};

// Stands in for the window's console: the download asks it for a unit's state, and a test can
// change a public array between two steps to change the next answer. The lookups go through at(),
// and a negative index becomes a huge size_t, so an index other than 0 or 1 throws instead of
// reading past an array.
class FakeConsole : public params::ParamConsole {
public:
    std::array<bool, 2> online{true, true};
    std::array<std::uint8_t, 2> channels{8, 8};
    std::array<params::UnitInfo, 2> infos{params::UnitInfo{1, 0, 0}, params::UnitInfo{0, 0, 0}};
    // Reversed against kChip: entry 0 is chip 7 and entry 1 is chip 3. A download that took the
    // unit number for the port index would open chip 7 for unit 0, and the openCount checks on
    // kChip[0] would fail.
    std::array<std::int32_t, 2> ports{kChip[1], kChip[0]};

    bool Unit_Online(int unit) const override { return online.at(static_cast<std::size_t>(unit)); }
    params::UnitInfo Unit_Infos(int unit) const override { return infos.at(static_cast<std::size_t>(unit)); }
    std::int32_t Port_List(std::int32_t portIndex) const override
    {
        return ports.at(static_cast<std::size_t>(portIndex));
    }
    std::uint8_t Channel_Total(int unit) const override { return channels.at(static_cast<std::size_t>(unit)); }
};

// Sits between the wire end and a bench unit: counts what the unit is asked and can cut
// the reply to code 31 short.
class UnitTap : public bench::UnitPort {
public:
    // Shares the unit with BenchUnit, so a test can look at the unit directly while the wire end
    // reaches it through this tap.
    explicit UnitTap(std::shared_ptr<bench::Unit> unit) : unit_(std::move(unit)) {}

    bool command(const bench::UnitCommand& c) override { return unit_->command(c); }
    void writeChunk(const bench::UnitCommand& c, std::uint16_t offset, const Bytes& data) override
    {
        // Counted by chunk, not by command, and before the unit sees the data: a 2435 byte block
        // arrives as 2000 and 435 bytes and counts 2, while a transfer broken off after its first
        // chunk counts 1.
        if (c.code == 20)
            ++blockChunks;
        unit_->writeChunk(c, offset, data);
    }
    Bytes read(const bench::UnitCommand& c, std::uint16_t askedLength) override
    {
        // The unit answers in full first and the cut is made on its finished reply, so the fault
        // lies on the way back and the unit itself behaves as in a good exchange.
        Bytes reply = unit_->read(c, askedLength);
        if (c.code == 31) {
            ++lengthReads;
            // Zero leaves the reply whole. The value is a target length: resize would pad a
            // shorter reply with zero bytes, so a test must give less than the real length to get
            // a cut.
            if (cutReplyTo > 0)
                reply.resize(static_cast<std::size_t>(cutReplyTo.load()));
        }
        return reply;
    }

    // Atomic, so that the test body can read the counters and set the cut without a lock even
    // where the tap is called on another thread.
    std::atomic<int> lengthReads{0};
    std::atomic<int> blockChunks{0};
    std::atomic<int> cutReplyTo{0};

private:
    std::shared_ptr<bench::Unit> unit_;
};

// One simulated unit as a chain: the wire end passes commands to the tap and the tap passes them
// to the unit. Tests inject link faults at wire, read counts at tap and look at the received block
// at unit.
struct BenchUnit {
    std::shared_ptr<bench::Unit> unit;
    std::shared_ptr<UnitTap> tap;
    std::shared_ptr<bench::WireEnd> wire;
};

// Makes a file body that tells units and offsets apart. With seed 1 it starts 1, 32, 63 and wraps
// at index 9, where 280 % 251 gives 29. Seeds below 251 that differ give different bytes at each
// index, so one unit's file cannot pass for the other's.
Bytes pattern(std::size_t size, int seed)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>((i * 31 + static_cast<std::size_t>(seed)) % 251);
    return b;
}

// Wires a ParamDownload to two simulated units and a temporary home that already holds the files
// of an earlier download. Nothing moves by itself: a test calls Send_Parameter, then drives time
// with step() or runUntil(), and then compares files, counters and messages.
struct DownloadFixture : ::testing::Test {
    static constexpr std::uint16_t kDataLength = 4000;

    // Declared first and so destroyed last, when no other member is left that could still use the
    // folder.
    TempHome home;
    platform::SimulatedChipLibrary chips;
    unitlink::CommunicateModule module{chips};
    platform::ManualTickerFactory tickers;
    platform::FakePrompter prompter;
    FakeConsole console;
    params::ParamWindowState window;
    std::array<BenchUnit, 2> units;
    std::unique_ptr<params::ParamDownload> download;
    // The values RunningChanged reported, in order. A complete download must leave exactly true,
    // false.
    std::vector<bool> runningChanges;

    // The units' parameter databases and the send files of an earlier download.
    std::array<Bytes, 2> database{pattern(5000, 1), pattern(4100, 2)};
    // As long as a new file would be, 2435 block bytes and one flag byte, so a comparison has to
    // find the difference in the content and not in the size.
    std::array<Bytes, 2> oldSendCS{pattern(2436, 3), pattern(2436, 4)};

    explicit DownloadFixture(std::uint16_t dataLength = kDataLength)
    {
        // Builds each unit's chain and plugs it in at its own chip number, then lays down its
        // files. All of this comes before the ParamDownload is made below.
        for (int u = 0; u < 2; ++u) {
            bench::UnitIdentity identity;
            identity.channels = 8;
            identity.pressureClass = 0;
            BenchUnit& b = units[static_cast<std::size_t>(u)];
            b.unit = std::make_shared<bench::Unit>(identity, dataLength);
            b.tap = std::make_shared<UnitTap>(b.unit);
            b.wire = std::make_shared<bench::WireEnd>(b.tap);
            chips.plug(kChip[u], b.wire, false);
            writeBytes(file("GJ", u, ".ini"), database[static_cast<std::size_t>(u)]);
            // Neither this nor the 7 below can come from a new download: SendGJ becomes a copy of
            // the database and SendP0 holds 0 or 1. Finding them again therefore proves the old
            // files are in place.
            writeBytes(file("SendGJ", u, ".ini"), {9, 9, 9});
            writeBytes(file("SendP0", u, ".ini"), {7});
            writeBytes(file("SendCS", u, ".dat"), oldSendCS[static_cast<std::size_t>(u)]);
        }
        const params::PackSnapshot s = minimalSnapshot();
        // Both units start from the same record; a test that needs to tell the blocks apart
        // changes a load in one of them.
        window.CS_Records = {s.record, s.record};
        window.T90_FixedTime = s.T90_FixedTime;
        download = std::make_unique<params::ParamDownload>(window, console, module, tickers, prompter);
        download->RunningChanged = [this](bool running) { runningChanges.push_back(running); };
    }

    // The download must go before the other members. runningChanges is declared after it and would
    // otherwise be destroyed first, so a RunningChanged call made while a running download is torn
    // down would write into a dead vector.
    ~DownloadFixture() override { download.reset(); }

    // Takes the zero-based unit index and makes the one-based file name: file("SendGJ", 0, ".ini")
    // is ini/SendGJ1.ini in the temporary home.
    QString file(const char* stem, int unit, const char* suffix) const
    {
        return home.file(QStringLiteral("ini/%1%2%3").arg(QLatin1String(stem)).arg(unit + 1).arg(QLatin1String(suffix)));
    }

    void step()
    {
        // The chip side must be idle before time moves on. Otherwise an answer still under way
        // could be overtaken by simulated time, and a run would depend on how busy the machine is.
        // One step is one millisecond.
        chips.waitIdle();
        tickers.advance(1);
    }
    // Runs until `done` holds; false when it did not within `limitMs`.
    bool runUntil(const std::function<bool()>& done, int limitMs = 8000)
    {
        // The condition is tested before each step, so the run stops in the very state that first
        // fulfils it and a test can act there. The default limit of 8000 steps leaves room for the
        // link's wait of 41 times 100 ms, which is 4100 steps.
        for (int i = 0; i < limitMs; ++i) {
            if (done())
                return true;
            step();
        }
        // The last step may have fulfilled the condition, so it is asked once more after the loop.
        return done();
    }
    // Returns true at once when no download is running, so it says something only after
    // Send_Parameter has returned true.
    bool runToEnd() { return runUntil([this] { return !download->Download_Running(); }); }

    // The block the unit must receive for unit u's record as the window holds it now.
    params::PackSnapshot expectedSnapshot(std::uint8_t u, std::int32_t dataLength = kDataLength) const
    {
        // Reads the window at the time of the call. A test that edits the window after
        // Send_Parameter must call this before the edit, or it would expect the edited values.
        params::PackSnapshot s = minimalSnapshot();
        s.record = window.CS_Records[u];
        s.Tai_Index = u;
        s.Data_Length = dataLength;
        s.Check_YQBXL = window.Check_YQBXL;
        return s;
    }

    void expectOldSendFiles(int u) const
    {
        SCOPED_TRACE(u);
        EXPECT_EQ(readBytes(file("SendGJ", u, ".ini")), (Bytes{9, 9, 9}));
        EXPECT_EQ(readBytes(file("SendP0", u, ".ini")), (Bytes{7}));
        EXPECT_EQ(readBytes(file("SendCS", u, ".dat")), oldSendCS[static_cast<std::size_t>(u)]);
    }
    // Every end of a download: the port is closed, the control hidden, the slots empty.
    void expectEnded(int u) const
    {
        SCOPED_TRACE(u);
        EXPECT_FALSE(download->Download_Running());
        EXPECT_EQ(chips.openCount(kChip[u]), 0);
        EXPECT_FALSE(chips.hasIntRoutine(kChip[u]));
        EXPECT_TRUE(download->USBGJ(u).isHidden());
        EXPECT_EQ(download->Pending_Command(u).Comm_Code, 0);
        EXPECT_EQ(download->Current_Command(u).Comm_Code, 0);
        EXPECT_FALSE(download->Exchange_Busy(u));
        expectNoTemporaryFiles();
    }
    // Only the send files, the databases and the reference blocks are in the folder.
    void expectNoTemporaryFiles() const
    {
        const QStringList left = QDir(home.file(QStringLiteral("ini"))).entryList(QDir::Files);
        // The pattern is anchored at both ends, so a known name with something added, such as
        // SendGJ1.ini.tmp, is reported. It only limits what may be there: the PressureCheckData
        // files are allowed but not required.
        const QRegularExpression known(QStringLiteral(
            "^((GJ|SendGJ|SendP0)[12]\\.ini|(SendCS|PressureCheckData_GJ|PressureCheckData_HT)[12]\\.dat)$"));
        for (const QString& name : left)
            EXPECT_TRUE(known.match(name).hasMatch()) << text(name);
    }
    QStringList shownTexts() const { return prompter.messageTexts(); }
};

struct AcknowledgedCase {
    std::uint8_t unit;
    bool Check_P0;
    bool Check_YQBXL;
};

// GoogleTest finds this overload through the namespace of AcknowledgedCase and prints the case in
// words instead of as raw bytes, so it has to stay in the same namespace as the struct.
void PrintTo(const AcknowledgedCase& c, std::ostream* out)
{
    *out << "unit " << c.unit + 1 << ", P0 " << c.Check_P0 << ", YQBXL " << c.Check_YQBXL;
}

class AcknowledgedDownload : public DownloadFixture, public ::testing::WithParamInterface<AcknowledgedCase> {};

TEST_P(AcknowledgedDownload, UnitHoldsTheBlockAndTheSendFilesDescribeIt)
{
    const AcknowledgedCase c = GetParam();
    window.Tai_Index = c.unit;
    window.Check_P0 = c.Check_P0;
    window.Check_YQBXL = c.Check_YQBXL;
    // Gives the two units different first loads, so that a block packed from the wrong unit's
    // record does not match.
    window.CS_Records[c.unit].HZ[0] = c.unit == 0 ? 12.5f : 25.0f;
    const params::PackSnapshot expected = expectedSnapshot(c.unit);
    // Pack_Parameter's result is the yardstick here: this test judges the transfer and the files,
    // not the packing. It also has to succeed, or the comparisons below would be with an empty or
    // partial block.
    const params::PackResult packed = params::Pack_Parameter(expected);
    ASSERT_TRUE(packed.ok()) << text(packed.text);

    ASSERT_TRUE(download->Send_Parameter());
    EXPECT_TRUE(download->Download_Running());
    EXPECT_FALSE(download->USBGJ(c.unit).isHidden());
    // The port is already open when Send_Parameter returns, before any simulated time has passed.
    EXPECT_EQ(chips.openCount(kChip[c.unit]), 1);

    // The block is queued after the reply to code 31; nothing is in place before the unit took it.
    ASSERT_TRUE(runUntil([&] { return download->Pending_Command(c.unit).Comm_Code == 20; }));
    EXPECT_EQ(download->Data_Length(), kDataLength);
    expectOldSendFiles(c.unit);
    // Only from here on can the unit take the block, so the old send files checked just above must
    // be replaced during this run and not earlier.
    ASSERT_TRUE(runToEnd());

    const auto& tap = *units[c.unit].tap;
    EXPECT_EQ(tap.lengthReads, 1);
    EXPECT_EQ(tap.blockChunks, 2) << "2435 bytes go in chunks of 2000";
    EXPECT_EQ(units[c.unit].unit->parameterBlock(), packed.block);
    // The unit that was not chosen must not even be asked for its length.
    EXPECT_EQ(units[1 - c.unit].tap->lengthReads, 0);

    // SendCS is the block as sent with one byte more, which holds the YQBXL choice the block was
    // packed with.
    Bytes sendCS = packed.block;
    sendCS.push_back(c.Check_YQBXL ? 1 : 0);
    EXPECT_EQ(readBytes(file("SendCS", c.unit, ".dat")), sendCS);
    EXPECT_EQ(readBytes(file("SendGJ", c.unit, ".ini")), database[c.unit]);
    EXPECT_EQ(readBytes(file("SendP0", c.unit, ".ini")), (Bytes{static_cast<std::uint8_t>(c.Check_P0 ? 1 : 0)}));
    expectOldSendFiles(1 - c.unit);

    // The two pressure check files are packed from records derived from the one that was sent,
    // with this unit's 8 channels and pressure class 0. The failure tests below expect no such
    // file, so they belong to a completed download alone.
    EXPECT_EQ(readBytes(file("PressureCheckData_GJ", c.unit, ".dat")),
              params::Pack_CheckData(params::consolidationCheckRecord(expected.record, 8, 0), 8, kDataLength).block);
    EXPECT_EQ(readBytes(file("PressureCheckData_HT", c.unit, ".dat")),
              params::Pack_CheckData(params::loessCheckRecord(expected.record, 8), 8, kDataLength).block);

    ASSERT_EQ(prompter.records().size(), 1u);
    const platform::MessageBoxSpec& box = *prompter.lastMessage();
    EXPECT_EQ(text(box.text), "参数发送完毕");
    EXPECT_EQ(text(box.title), "提示");
    EXPECT_EQ(box.icon, BoxIcon::Information);
    expectEnded(c.unit);
    EXPECT_EQ(runningChanges, (std::vector<bool>{true, false}));
}

// Two rows are enough to meet both units and both values of each check box; the generated names
// are Unit1BoxesClear and Unit2BoxesSet.
INSTANTIATE_TEST_SUITE_P(BothUnits, AcknowledgedDownload,
                         ::testing::Values(AcknowledgedCase{0, false, false}, AcknowledgedCase{1, true, true}),
                         [](const ::testing::TestParamInfo<AcknowledgedCase>& info) {
                             return "Unit" + std::to_string(info.param.unit + 1)
                                    + (info.param.Check_P0 ? "BoxesSet" : "BoxesClear");
                         });

TEST_F(DownloadFixture, OfflineUnitIsToldAndNothingIsSentOrWritten)
{
    window.Tai_Index = 1;
    console.online[1] = false;
    EXPECT_FALSE(download->Send_Parameter());
    // runToEnd would return at once here, as nothing runs. Fifty steps give an exchange that was
    // queued by mistake the time to reach the unit and be counted.
    for (int i = 0; i < 50; ++i)
        step();

    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(text(prompter.lastMessage()->text), "第2台采控器，没有联机!");
    EXPECT_EQ(text(prompter.lastMessage()->title), "提示");
    EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Critical);
    EXPECT_EQ(units[1].tap->lengthReads, 0);
    // A refused start must not report running at all, not even true followed by false, since a
    // listener would act on it.
    EXPECT_TRUE(runningChanges.empty());
    expectOldSendFiles(1);
    expectEnded(1);
}

TEST_F(DownloadFixture, SendFilesThatCannotAllBeMovedAreAllPutBackAndTheUnitIsSaidToHoldTheNewBlock)
{
    window.Check_P0 = true;
    const params::PackResult packed = params::Pack_Parameter(expectedSnapshot(0));
    ASSERT_TRUE(packed.ok()) << text(packed.text);
    ASSERT_TRUE(download->Send_Parameter());
    ASSERT_TRUE(runUntil([&] { return download->Pending_Command(0).Comm_Code == 20; }));
    {
        // The first send file moves into place, the second cannot.
        platform::WriteFaultScope fault(platform::WriteFault::RenameFails, QStringLiteral("Send"), 1, 1);
        // The end of the exchange, where the files are moved, has to run inside this scope. The
        // fault ends with the brace, which lets the second download below succeed.
        ASSERT_TRUE(runToEnd());
    }
    // The unit took the block before the files were moved, and a failed move cannot take it back.
    // That is why the message has to say that the unit holds the new parameters.
    EXPECT_EQ(units[0].unit->parameterBlock(), packed.block);
    expectOldSendFiles(0);
    // Names that begin with a dot are hidden, and entryList leaves them out unless QDir::Hidden is
    // given.
    EXPECT_EQ(QDir(home.file(QStringLiteral("ini"))).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
              QStringList());  // neither a temporary nor a kept old file is left
    ASSERT_EQ(shownTexts().size(), 1);
    const QString shown = shownTexts()[0];
    EXPECT_TRUE(shown.startsWith(QStringLiteral("采集器已经收到新的参数，但发送文件未能写入："))) << text(shown);
    // The file named is the one whose move failed, the second in turn, and not the one that was
    // moved and put back.
    EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(file("SendP0", 0, ".ini")))) << text(shown);
    EXPECT_TRUE(shown.contains(qt_error_string(EACCES))) << text(shown);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("请重新发送参数。"))) << text(shown);
    EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Critical);
    expectEnded(0);

    // Sent again, the files describe the block.
    prompter.clear();
    // The same ParamDownload is used again, so the failure must have left it ready for a new
    // start.
    ASSERT_TRUE(download->Send_Parameter());
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(readBytes(file("SendP0", 0, ".ini")), (Bytes{1}));
    EXPECT_EQ(readBytes(file("SendGJ", 0, ".ini")), database[0]);
}

TEST_F(DownloadFixture, MissingParameterDatabaseStopsBeforeAnythingIsSent)
{
    ASSERT_TRUE(QFile::remove(file("GJ", 0, ".ini")));
    EXPECT_FALSE(download->Send_Parameter());
    for (int i = 0; i < 50; ++i)
        step();

    ASSERT_EQ(prompter.records().size(), 1u);
    const QString shown = prompter.lastMessage()->text;
    // This beginning is what the user reads when nothing reached the unit; it differs from the
    // message for a block that was taken but whose files could not be written.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("参数发送失败\n"))) << text(shown);
    EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(file("GJ", 0, ".ini")))) << text(shown);
    EXPECT_EQ(units[0].tap->lengthReads, 0);
    EXPECT_EQ(chips.openCount(kChip[0]), 0);
    expectOldSendFiles(0);
    expectEnded(0);
}

TEST_F(DownloadFixture, AParameterDatabaseThatCannotBeCopiedStopsAtOnceWithItsReason)
{
    for (const testsupport::Unreadable kind : testsupport::kUnreadableKinds) {
        SCOPED_TRACE(testsupport::unreadableName(kind));
        const QString path = file("GJ", 0, ".ini");
        // Each kind takes the place of the one before at the same path, so the loop needs no
        // clean-up between rounds.
        testsupport::makeUnreadable(path, kind);
        testsupport::PipeReleaser releaser(path);
        prompter.clear();
        QElapsedTimer clock;
        clock.start();
        // Opening a pipe that has no writer blocks, and here that would freeze the caller. The
        // clock starts just before the call and is judged straight after it, so the refusal has to
        // come without such a wait.
        EXPECT_FALSE(download->Send_Parameter());
        EXPECT_TRUE(testsupport::tookNoWait(clock, releaser));
        ASSERT_EQ(prompter.records().size(), 1u);
        EXPECT_EQ(prompter.lastMessage()->text, QStringLiteral("参数发送失败\n%1: %2")
                                                    .arg(QDir::toNativeSeparators(path), testsupport::unreadableReason(kind)));
        EXPECT_EQ(chips.openCount(kChip[0]), 0);
        expectOldSendFiles(0);
    }
}

// Every failed exchange: its message, no new block in the unit, the send files as they
// were, the port closed and the link control hidden.
struct FailureCase {
    // Also the name of the generated test, so it may hold letters and digits only.
    const char* name;
    std::uint16_t dataLength;   // of the unit
    int cutReplyTo;             // bytes of the reply to code 31 (0: whole)
    int silentFromCode;         // the unit stops answering from this command on (0: never)
    const char* message;
    BoxIcon icon;
    int blockChunks;            // chunks of code 20 the unit took
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// The parameter interface comes first so that the unit can be made with the case's data length.
class FailedDownload : public ::testing::WithParamInterface<FailureCase>, public DownloadFixture {
public:
    FailedDownload() : DownloadFixture(GetParam().dataLength) {}
};

TEST_P(FailedDownload, LeavesTheSendFilesAndClosesThePort)
{
    const FailureCase c = GetParam();
    units[0].tap->cutReplyTo = c.cutReplyTo;
    // A unit silent at code 31 must be so before the start. For code 20 the fault is set further
    // down, once the block is queued, because the unit has to answer code 31 first.
    if (c.silentFromCode == 31)
        units[0].wire->injectFault(bench::WireFault::NoReply, bench::WireEnd::kAlways);

    ASSERT_TRUE(download->Send_Parameter());
    if (c.silentFromCode == 20) {
        ASSERT_TRUE(runUntil([&] { return download->Pending_Command(0).Comm_Code == 20; }));
        units[0].wire->injectFault(bench::WireFault::NoReply, bench::WireEnd::kAlways);
    }
    if (c.silentFromCode != 0) {
        // The link waits 41 ticks of 100 ms for an answer; nothing gives up much earlier.
        for (int i = 0; i < 3500; ++i)
            step();
        // After 3500 of the 4100 milliseconds the download must still be waiting and must not have
        // shown a message. A link that gave up too early would fail here, though its final message
        // would be the same.
        EXPECT_TRUE(download->Download_Running());
        EXPECT_TRUE(shownTexts().isEmpty());
    }
    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(shownTexts(), QStringList{QString::fromUtf8(c.message)});
    EXPECT_EQ(prompter.lastMessage()->icon, c.icon);
    EXPECT_EQ(text(prompter.lastMessage()->title), "提示");
    EXPECT_EQ(units[0].tap->lengthReads, 1);
    EXPECT_EQ(units[0].tap->blockChunks, c.blockChunks);
    // With no chunk taken the unit must still hold its initial block, CS_BlockSize zero bytes. The
    // case that took one chunk is not judged here.
    if (c.blockChunks == 0) {
        EXPECT_EQ(units[0].unit->parameterBlock(), Bytes(params::CS_BlockSize, 0));
    }
    expectOldSendFiles(0);
    EXPECT_FALSE(QFile::exists(file("PressureCheckData_GJ", 0, ".dat")));
    expectEnded(0);
    EXPECT_EQ(runningChanges, (std::vector<bool>{true, false}));

    // Nothing is left stuck: the next download starts again from code 31.
    prompter.clear();
    // Clears the link fault alone. The tap's cutReplyTo may stay set, because only the start of
    // the next download is looked at.
    units[0].wire->injectFault(bench::WireFault::None);
    EXPECT_TRUE(download->Send_Parameter());
    EXPECT_EQ(download->Pending_Command(0).Comm_Code, 31);
}

// The four ways to fail in the order of the exchange's needs: a length too small for packing, no
// answer to code 31, no answer to code 20 after one chunk, and a code 31 reply cut to 9 bytes. The
// first shows its own text and no icon.
INSTANTIATE_TEST_SUITE_P(
    Exchange, FailedDownload,
    ::testing::Values(
        // 8 channels, one in use: 19 bytes per channel cannot hold the 60 the stages need.
        FailureCase{"RefusedPacking", 20, 0, 0, "参数区溢出错误", BoxIcon::None, 0},
        FailureCase{"SilentAtCode31", DownloadFixture::kDataLength, 0, 31, "参数发送失败", BoxIcon::Critical, 0},
        FailureCase{"SilentAtCode20", DownloadFixture::kDataLength, 0, 20, "参数发送失败", BoxIcon::Critical, 1},
        FailureCase{"ShortCode31Reply", DownloadFixture::kDataLength, 9, 0, "参数发送失败", BoxIcon::Critical, 0}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadFixture, SendFileThatCannotBeReplacedAfterTheAcknowledgementIsReported)
{
    ASSERT_TRUE(download->Send_Parameter());
    ASSERT_TRUE(runUntil([&] { return download->Pending_Command(0).Comm_Code == 20; }));
    // A folder in the send file's place: the prepared file cannot be moved there.
    ASSERT_TRUE(QFile::remove(file("SendCS", 0, ".dat")));
    ASSERT_TRUE(QDir().mkdir(file("SendCS", 0, ".dat")));
    ASSERT_TRUE(runToEnd());

    // Both chunks arrived, so the failure lies wholly in the files and not in the exchange.
    EXPECT_EQ(units[0].tap->blockChunks, 2);
    ASSERT_EQ(shownTexts().size(), 1);
    const QString shown = shownTexts().front();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("采集器已经收到新的参数，但发送文件未能写入："))) << text(shown);
    EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(file("SendCS", 0, ".dat")))) << text(shown);
    EXPECT_EQ(prompter.lastMessage()->icon, BoxIcon::Critical);
    EXPECT_EQ(readBytes(file("SendGJ", 0, ".ini")), (Bytes{9, 9, 9}));
    EXPECT_EQ(readBytes(file("SendP0", 0, ".ini")), (Bytes{7}));
    // The pressure check files must not describe a download whose send files could not be put in
    // place.
    EXPECT_FALSE(QFile::exists(file("PressureCheckData_GJ", 0, ".dat")));
    expectEnded(0);
}

TEST_F(DownloadFixture, SwitchingTheShownUnitMidDownloadChangesNothingSent)
{
    window.Tai_Index = 0;
    window.Check_YQBXL = true;
    window.Check_P0 = true;
    // Packed before the edits below. If the download read the window or the console again once the
    // length arrived, its block or its files would differ from this one.
    const params::PackResult packed = params::Pack_Parameter(expectedSnapshot(0));
    ASSERT_TRUE(download->Send_Parameter());

    // The operator picks unit 2 and edits while the unit still has to answer code 31.
    window.Tai_Index = 1;
    window.Check_YQBXL = false;
    window.Check_P0 = false;
    window.CS_Records[0].HZ[0] = 50;
    // A channel count of 2 instead of 8 would change the packing, so the console's answers have to
    // be fixed at the start just like the window's record.
    console.channels[0] = 2;
    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(units[0].unit->parameterBlock(), packed.block);
    Bytes sendCS = packed.block;
    // The flag is 1 as the box stood at the start, although the window now says false.
    sendCS.push_back(1);
    EXPECT_EQ(readBytes(file("SendCS", 0, ".dat")), sendCS);
    EXPECT_EQ(readBytes(file("SendP0", 0, ".ini")), (Bytes{1}));
    EXPECT_EQ(readBytes(file("SendGJ", 0, ".ini")), database[0]);
    EXPECT_EQ(units[1].tap->lengthReads, 0);
    expectOldSendFiles(1);
    EXPECT_FALSE(QFile::exists(file("PressureCheckData_GJ", 1, ".dat")));
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("参数发送完毕")});
    expectEnded(0);
}

TEST_F(DownloadFixture, SecondStartIsRefusedWhileADownloadRuns)
{
    ASSERT_TRUE(download->Send_Parameter());
    EXPECT_FALSE(download->Send_Parameter()) << "queued";
    // Takes the refusal through the stages of one download: queued, waiting for code 31, waiting
    // for code 20, and then asked for the other unit. Each refused start must leave the slots
    // alone.
    ASSERT_TRUE(runUntil([&] { return download->Exchange_Busy(0); }));
    EXPECT_FALSE(download->Send_Parameter()) << "waiting for code 31";
    ASSERT_TRUE(runUntil([&] { return download->Current_Command(0).Comm_Code == 20; }));
    EXPECT_FALSE(download->Send_Parameter()) << "waiting for code 20";
    window.Tai_Index = 1;
    EXPECT_FALSE(download->Send_Parameter()) << "the other unit";
    EXPECT_EQ(download->Pending_Command(0).Comm_Code, 20);
    EXPECT_EQ(download->Pending_Command(1).Comm_Code, 0);
    ASSERT_TRUE(runToEnd());
    // The run has ended, so a start that was stored instead of refused would show up during these
    // extra steps as a second count or a second message.
    for (int i = 0; i < 100; ++i)
        step();

    EXPECT_EQ(units[0].tap->lengthReads, 1);
    EXPECT_EQ(units[0].tap->blockChunks, 2);
    EXPECT_EQ(units[1].tap->lengthReads, 0);
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("参数发送完毕")});
    EXPECT_EQ(runningChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(chips.openCount(kChip[1]), 0);
}

TEST_F(DownloadFixture, DownloadDestroyedWhileRunningClosesItsPort)
{
    ASSERT_TRUE(download->Send_Parameter());
    ASSERT_TRUE(runUntil([&] { return download->Exchange_Busy(0); }));
    EXPECT_EQ(chips.openCount(kChip[0]), 1);
    // Destruction in the middle of an exchange has to close the port, remove the interrupt routine
    // and clear prepared files, without a further step of the timers.
    download.reset();
    EXPECT_EQ(chips.openCount(kChip[0]), 0);
    EXPECT_FALSE(chips.hasIntRoutine(kChip[0]));
    expectOldSendFiles(0);
    expectNoTemporaryFiles();
}

// The path the parameter window takes: a new installation's database read with
// Read_Parameter and sent to the bench's first unit (64 channels, high pressure).
class InstallationDownload : public DownloadFixture {
public:
    InstallationDownload() : DownloadFixture(static_cast<std::uint16_t>(params::kBenchDataLength)) {}
};

TEST_F(InstallationDownload, DefaultParametersReachTheBenchUnit)
{
    params::SetupRequest request;
    request.folder = home.path();
    // The fixture has put patterned bytes in GJ1.ini and GJ2.ini, which are no databases. Without
    // overwrite the installation would keep them and Read_Parameter could not open them.
    request.overwrite = true;
    request.codeIterations = 1;
    params::SetupResult made;
    QString error;
    ASSERT_TRUE(params::makeInstallation(request, made, error)) << text(error);
    const params::UnitModel& model = params::kBenchUnits[0];
    // The console starts out with 8 channels and pressure class 0. It must describe the model the
    // defaults were made for, or the record would be read and packed for another unit.
    console.channels[0] = static_cast<std::uint8_t>(model.channels);
    console.infos[0].Pressure_Class = model.pressureClass;
    console.infos[0].Beam_Index = model.beamIndex;
    ASSERT_TRUE(params::Read_Parameter(0, console, window.CS_Records[0], window.T90_FixedTime, error)) << text(error);

    // Built by hand, because expectedSnapshot starts from the minimal snapshot and would bring its
    // channel count and times with it.
    params::PackSnapshot expected;
    expected.record = window.CS_Records[0];
    expected.Channel_Total = console.channels[0];
    expected.Data_Length = params::kBenchDataLength;
    expected.T90_FixedTime = window.T90_FixedTime;
    expected.Pressure_Class = model.pressureClass;
    const params::PackResult packed = params::Pack_Parameter(expected);
    ASSERT_TRUE(packed.ok()) << text(packed.text);

    ASSERT_TRUE(download->Send_Parameter());
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("参数发送完毕")});
    EXPECT_EQ(units[0].unit->parameterBlock(), packed.block);
    // Compared with the file on disk and not with database[0], since the installation has replaced
    // the fixture's bytes.
    EXPECT_EQ(readBytes(file("SendGJ", 0, ".ini")), readBytes(file("GJ", 0, ".ini")));
    // 2435 bytes is the bare block: unlike SendCS, these files have no flag byte at the end.
    EXPECT_EQ(readBytes(file("PressureCheckData_GJ", 0, ".dat")).size(), 2435u);
    EXPECT_EQ(readBytes(file("PressureCheckData_HT", 0, ".dat")).size(), 2435u);
    expectEnded(0);
}

} // namespace
