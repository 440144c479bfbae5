// The whole link stack through the in-process chip library: every command code reaches
// a scripted unit with the right packets and its reply comes back to the container,
// with the unit index first.
#include "link/usbgj.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/link/scriptedunit.h"
#include "tests/link/testbytes.h"

#include <gtest/gtest.h>

#include <QProgressBar>

using platform::Bytes;

namespace {

using linktest::pattern;


// Members are built in declaration order: chips feeds module, and module and tickers feed usbgj by
// reference. The handlers set in the constructor write into received, notices and timeouts, which
// the tests read after stepping the time by hand.
struct StackFixture : ::testing::Test {
    static constexpr std::int32_t kPort = 5;
    static constexpr std::int16_t kIndex = 1;
    platform::SimulatedChipLibrary chips;
    unitlink::CommunicateModule module{chips};
    platform::ManualTickerFactory tickers;
    unitlink::USBGJ usbgj{kIndex, module, tickers};
    std::shared_ptr<linktest::ScriptedUnit> unit = std::make_shared<linktest::ScriptedUnit>();
    std::vector<Bytes> received;
    std::vector<std::int16_t> notices;
    int timeouts = 0;

    StackFixture()
    {
        usbgj.DataReceived = [this](std::int16_t index, const Bytes& data) {
            EXPECT_EQ(index, kIndex);
            received.push_back(data);
        };
        // The status comes by reference with 1 already in it, and the handler leaves it unchanged.
        usbgj.TransferTimeout = [this](std::int16_t index, std::uint8_t& status) {
            EXPECT_EQ(index, kIndex);
            EXPECT_EQ(status, 1);
            ++timeouts;
        };
        usbgj.DeviceNotify = [this](std::int16_t index, std::int16_t status) {
            EXPECT_EQ(index, kIndex);
            notices.push_back(status);
        };
    }
    // The body runs before any member is destroyed, so a callback during Terminate still finds its
    // vectors. They are declared after usbgj and would already be gone in usbgj's own destructor.
    // Some tests get here without having opened the port or after calling Terminate themselves.
    ~StackFixture() override { usbgj.Terminate(kPort); }

    void step(int ms = 1)
    {
        // Whatever the library's thread has to deliver is delivered before each tick.
        for (int i = 0; i < ms; ++i) {
            chips.waitIdle();
            tickers.advance(1);
        }
    }
    // Stops at the first reply or timeout. A caller sending more than once must clear received and
    // timeouts first, or no time passes at all. Reaching the limit is not reported here; the
    // caller's checks on received and timeouts show it. The limit of 5000 lies beyond the 4000 to
    // 4200 ticks after which a silent unit times out.
    void runUntilEvent(int limit = 5000)
    {
        for (int i = 0; i < limit && received.empty() && timeouts == 0; ++i)
            step();
    }
};

// What the unit must see for a code: its transfer class, the length asked or written in
// the first header, and the reply length of a read.
struct Expected {
    int transferClass;
    int replyLength;  // data bytes a read delivers, or data bytes a write carries
};

// Classes 4 and 5 are writes, 7 and 8 reads, 6 a command without data and 9 a single byte without
// header. The default covers the class 6 codes, so a code that changes class needs its own case
// here.
Expected expectedFor(int code, int fromParameters)
{
    switch (code) {
    case 1: return {7, 26};
    case 17: return {7, 0};
    case 20: return {4, 2435};
    case 22: case 25: case 60: return {5, fromParameters};
    case 23: return {7, 576};
    case 24: return {7, 262};
    case 26: return {7, 2435};
    case 27: return {7, 200};
    case 28: return {7, 10};
    case 29: return {7, 192};
    case 30: return {7, 267};
    case 31: return {7, 11};
    case 32: case 33: return {7, 2000};
    case 34: return {7, 8};
    case 35: return {7, 3};
    case 38: return {8, fromParameters};
    case 39: return {8, 2000};
    case 62: return {9, 0};
    default: return {6, 0};
    }
}

TEST_F(StackFixture, EveryCommandCodeReachesTheUnitAndItsReplyComesBack)
{
    chips.plug(kPort, unit, false);
    usbgj.USBOpen(kPort);
    const std::uint8_t p1 = 0xB9, p2 = 0x0B;  // 3001 bytes for the codes that take their length from them
    for (int code = 1; code <= 62; ++code) {
        SCOPED_TRACE(code);
        const Expected want = expectedFor(code, p2 * 256 + p1);
        received.clear();
        timeouts = 0;
        // The unit keeps its packets across the whole loop, so this count is the index of the
        // first packet the current code sends.
        const std::size_t before = unit->packets().size();
        const Bytes readData = pattern(static_cast<std::size_t>(want.replyLength), code);
        // The script refers to this pass's code and readData, so it is replaced in every pass
        // before Send.
        unit->readData = [&](std::uint8_t c, const std::uint8_t*) {
            EXPECT_EQ(c, code);
            return readData;
        };
        const bool isWrite = want.transferClass == 4 || want.transferClass == 5;
        const Bytes data = isWrite ? pattern(static_cast<std::size_t>(want.replyLength), code + 1) : Bytes{0};

        usbgj.Send(kPort, code, data, p1, p2, 0x11, 0x22);
        runUntilEvent();

        const auto packets = unit->packets();
        if (code == 17) {  // a read of nothing is refused: no packet, failure at once
            EXPECT_EQ(packets.size(), before);
            EXPECT_EQ(timeouts, 1);
            continue;
        }
        // Must stop the test, because the next line indexes packets[before].
        ASSERT_GT(packets.size(), before);
        const Bytes& first = packets[before].bytes;
        EXPECT_TRUE(packets[before].marked);
        // Handled before the header checks, since the packet is one byte long and has no code,
        // length or parameters to look at.
        if (want.transferClass == 9) {
            EXPECT_EQ(first, (Bytes{9}));
            EXPECT_EQ(received, (std::vector<Bytes>{{0x02}}));
            continue;
        }
        ASSERT_EQ(first.size() >= 16, true);
        EXPECT_EQ(first[0], want.transferClass);
        EXPECT_EQ(first[1], code);
        EXPECT_EQ(Bytes(first.begin() + 6, first.begin() + 10), (Bytes{p1, p2, 0x11, 0x22}));
        EXPECT_EQ(first[14], code == 60 ? 1 : 0);
        // The length is stored low byte first: 0xD0, 0x07 gives 208 + 7 * 256 = 2000.
        const int length = first[2] | first[3] << 8;
        switch (want.transferClass) {
        case 6:
            EXPECT_EQ(length, 0);
            EXPECT_EQ(received, (std::vector<Bytes>{{0x02}}));
            break;
        case 4:
        case 5:
            // The first header announces 2000 bytes even though 2435 or 3001 are to be written, so
            // the rest must follow in a further block. The unit must hold the joined data, and the
            // container gets two 0x02 bytes in one delivery.
            EXPECT_EQ(length, 2000);
            EXPECT_EQ(unit->written(static_cast<std::uint8_t>(code)), data);
            EXPECT_EQ(received, (std::vector<Bytes>{{0x02, 0x02}}));
            break;
        default:
            // A short read asks for its full length, such as 200 for code 27. A longer one, such
            // as 2435 for code 26, asks for 2000 first and is still delivered as one piece.
            EXPECT_EQ(length, std::min(want.replyLength, 2000));
            EXPECT_EQ(received, (std::vector<Bytes>{readData}));
            break;
        }
        EXPECT_EQ(timeouts, 0);
    }
}

TEST_F(StackFixture, BlockReadTakesItsLengthFromTheParameters)
{
    chips.plug(kPort, unit, false);
    usbgj.USBOpen(kPort);
    // 42541 is 0xA62D, which is why the first two parameters below are 0x2D and 0xA6, low byte
    // first.
    const Bytes block = pattern(42541);
    unit->readData = [&](std::uint8_t, const std::uint8_t*) { return block; };
    usbgj.Send(kPort, 38, {0}, 0x2D, 0xA6, 0xD2, 0x51);
    runUntilEvent();
    const auto packets = unit->packets();
    // 21 packets of 2000 bytes cover 42000, and the remaining 541 need one more.
    ASSERT_EQ(packets.size(), 22u);
    EXPECT_EQ(Bytes(packets[0].bytes.begin() + 2, packets[0].bytes.begin() + 4), (Bytes{0xD0, 0x07}));
    EXPECT_EQ(Bytes(packets[0].bytes.begin() + 6, packets[0].bytes.begin() + 10), (Bytes{0x2D, 0xA6, 0xD2, 0x51}));
    EXPECT_EQ(received, (std::vector<Bytes>{block}));
    // A block read this way goes back unchanged with code 22.
    received.clear();
    usbgj.Send(kPort, 22, block, 0x2D, 0xA6);
    runUntilEvent();
    EXPECT_EQ(unit->written(22), block);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(StackFixture, CodesWithoutTransferClassFailAtOnce)
{
    chips.plug(kPort, unit, false);
    usbgj.USBOpen(kPort);
    // Besides the neighbours of the range 1 to 62, these values catch a code cut to one byte
    // before it is checked: 300 would become 44, which is a valid command.
    for (int code : {0, 63, 100, 255, 256, 300, -1}) {
        SCOPED_TRACE(code);
        timeouts = 0;
        usbgj.Send(kPort, code, {0});
        // The failure is not raised inside Send but on the next tick, so a caller is not called
        // back before Send has returned.
        EXPECT_EQ(timeouts, 0);
        step();
        EXPECT_EQ(timeouts, 1);
    }
    EXPECT_TRUE(unit->packets().empty());
}

TEST_F(StackFixture, SilentUnitEndsInTransferTimeout)
{
    chips.plug(kPort, unit, false);
    usbgj.USBOpen(kPort);
    unit->setFault(linktest::ScriptedUnit::Fault::Silent);
    usbgj.Send(kPort, 27, {0});
    // The two steps bracket the timeout between 4000 and 4200 ticks. The single packet at the end
    // shows that the request is not repeated.
    step(4000);
    EXPECT_EQ(timeouts, 0);
    step(200);
    EXPECT_EQ(timeouts, 1);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(unit->packets().size(), 1u);
}

TEST_F(StackFixture, PulledChipEndsInTransferTimeoutAndIsNoticed)
{
    chips.plug(kPort, unit, false);
    usbgj.USBOpen(kPort);
    // Plugged without the false used for the first chip. The exact list below also proves that the
    // first plugging-in gave no notice.
    chips.plug(9, std::make_shared<linktest::ScriptedUnit>());
    step();
    EXPECT_EQ(notices, (std::vector<std::int16_t>{3}));
    chips.pull(kPort);
    step();
    EXPECT_EQ(notices, (std::vector<std::int16_t>{3, 0}));
    usbgj.Send(kPort, 7, {0});
    // A request sent after the chip is gone ends within the same time as one to a silent unit, and
    // is reported once.
    step(4200);
    EXPECT_EQ(timeouts, 1);
}

TEST_F(StackFixture, NoNoticeWhileNoChipIsOpen)
{
    // Same kind of plug as the one that gives notice 3 in the test before, but without USBOpen.
    chips.plug(kPort, unit);
    step();
    EXPECT_TRUE(notices.empty());
}

TEST_F(StackFixture, PortsAreEnumeratedAfreshWithoutClosingTheOpenChip)
{
    chips.plug(0, unit, false);
    chips.plug(kPort, std::make_shared<linktest::ScriptedUnit>(), false);
    usbgj.USBOpen(kPort);
    EXPECT_EQ(usbgj.PortNumber(), 2);
    EXPECT_EQ(usbgj.PortID(), (std::vector<std::int32_t>{0, kPort}));
    // The count shows that enumerating leaves the stack's own chip open, and the next line that it
    // leaves no other port open.
    EXPECT_EQ(chips.openCount(kPort), 1) << "the stack still holds its chip";
    EXPECT_EQ(chips.openCount(0), 0);
    chips.pull(0);
    chips.pull(kPort);
    EXPECT_EQ(usbgj.PortNumber(), 0);
    // With nothing plugged in, PortID still returns the previous list, so PortNumber is what tells
    // whether its entries are current.
    EXPECT_EQ(usbgj.PortID(), (std::vector<std::int32_t>{0, kPort}));
}

TEST_F(StackFixture, ProgressValueIsTheBarsValue)
{
    usbgj.setProgressValue(42);
    EXPECT_EQ(usbgj.ProgressValue(), 42);
    EXPECT_EQ(usbgj.exchange().ProgressBar1()->value(), 42);
    // A QProgressBar ranges from 0 to 100 by default and ignores a value outside it, so 42 stays
    // and is not clamped to 100.
    usbgj.setProgressValue(101);
    EXPECT_EQ(usbgj.ProgressValue(), 42);
    usbgj.Terminate(kPort);
    EXPECT_EQ(usbgj.exchange().ProgressBar1()->value(), 0);
}

} // namespace
