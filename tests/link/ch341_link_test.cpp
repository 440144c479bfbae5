// The unit link end to end over Ch341ChipLibrary: the frame and transaction layers
// drive chips on the fake USB bus, behind which a scripted unit answers. Interrupts and
// notices travel from the fake's transfers through the library's event thread and the
// link's pending event to the user-interface side, ticked by hand.
#include "link/dataexchange.h"
#include "platform/ch341chiplibrary.h"
#include "tests/link/scriptedunit.h"
#include "tests/platform/ch341_fakeusb.h"

#include <gtest/gtest.h>

namespace {

using ch341test::FakeUsbBus;
using ch341test::UsbRecord;
using platform::Bytes;
using platform::UsbDeviceId;

// The enumeration test plugs kChipB first and still expects it at index 1, so indexes follow the
// order of the ids, not the order of plugging.
constexpr UsbDeviceId kChipA{1, 4};
constexpr UsbDeviceId kChipB{3, 2};

// The step 13 shares no factor with 256, so the bytes repeat only after 256 positions and a lost
// or shifted byte shows up in a comparison. Seed 5 gives 5, 18, 31, and at i = 20 the sum 265
// wraps to 9.
Bytes pattern(std::size_t size, int seed)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>((i * 13 + std::size_t(seed)) & 0xFF);
    return b;
}

// Member order matters: chips, module and exchange each take a reference to or share an earlier
// member, so they are built in this order and destroyed in reverse.
struct Ch341LinkFixture : ::testing::Test {
    std::shared_ptr<FakeUsbBus> bus = std::make_shared<FakeUsbBus>();
    platform::Ch341ChipLibrary chips{std::make_unique<ch341test::FakeUsbTransport>(bus)};
    unitlink::CommunicateModule module{chips};
    platform::ManualTickerFactory tickers;
    unitlink::DataExchange exchange{module, tickers};
    std::shared_ptr<linktest::ScriptedUnit> unit = std::make_shared<linktest::ScriptedUnit>();
    std::vector<Bytes> received;
    std::vector<std::int16_t> notices;
    int timeouts = 0;

    Ch341LinkFixture()
    {
        exchange.DataReceived = [this](const Bytes& data) { received.push_back(data); };
        exchange.DeviceNotify = [this](std::int16_t status) { notices.push_back(status); };
        exchange.TransferTimeout = [this](std::uint8_t&) { ++timeouts; };
    }
    // One 1 ms tick, after the library's event thread has delivered what was due.
    void tick()
    {
        ASSERT_TRUE(bus->sync());
        tickers.advance(1);
    }
    // Stops at the first delivery or time-out, or after limit ticks. A second run in the same test
    // needs received cleared first, or the loop ends without a tick.
    void runUntilEvent(int limit = 1000)
    {
        for (int i = 0; i < limit && received.empty() && timeouts == 0; ++i)
            tick();
    }
    // count is the running total since the fixture was built, because notices is never cleared.
    void runUntilNotices(std::size_t count, int limit = 100)
    {
        for (int i = 0; i < limit && notices.size() < count; ++i)
            tick();
    }
};

TEST_F(Ch341LinkFixture, EnumerationOpensAndClosesEveryChipAndOpeningSendsOnlyTheModeCall)
{
    bus->plug(kChipB, unit);
    bus->plug(kChipA, std::make_shared<linktest::ScriptedUnit>());
    EXPECT_EQ(exchange.PortNumber(), 2);
    EXPECT_EQ(exchange.USBID(), (std::vector<std::int32_t>{0, 1}));
    // Counting the chips must leave no handle open and no transfer on the bus.
    EXPECT_EQ(bus->chip(kChipA).handles, 0);
    EXPECT_EQ(bus->chip(kChipB).handles, 0);
    EXPECT_TRUE(bus->records().empty());

    exchange.OpenUSB(1);
    EXPECT_EQ(bus->chip(kChipB).handles, 1);
    std::vector<UsbRecord> records = bus->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, UsbRecord::Kind::Control);
    EXPECT_EQ(records[0].request, 0x9a);
    EXPECT_EQ(records[1].kind, UsbRecord::Kind::Interrupt);
    EXPECT_EQ(records[1].endpoint, 0x81);

    exchange.Terminal(1);
    EXPECT_EQ(bus->chip(kChipB).handles, 0);
    // Closing must also end the interrupt transfer that opening left waiting on endpoint 0x81.
    EXPECT_EQ(bus->pendingInterrupts(), 0);
}

TEST_F(Ch341LinkFixture, TheChipsInterruptBecomesTheLinksReplyReadyEvent)
{
    bus->plug(kChipA, unit);
    // The module is opened directly, so no exchange tick can take the pending event before the
    // test reads it.
    module.OpenLink(0);
    bus->raiseInterrupt(kChipA, {0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(bus->sync());
    EXPECT_EQ(module.takePendingEvent().kind, unitlink::CommunicateModule::ReplyReady);
    module.CloseLink(0);
}

TEST_F(Ch341LinkFixture, AWriteAndAGrownReadGoThroughTheChip)
{
    bus->plug(kChipA, unit);
    exchange.OpenUSB(0);

    const Bytes block = pattern(2435, 5);
    // The answer is captured by reference, so block has to outlive the exchange below.
    unit->readData = [&](std::uint8_t, const std::uint8_t*) { return block; };
    ASSERT_TRUE(exchange.Communicate(7, 0, 26, {0}, 1, 2, 3, 4, 2435));
    runUntilEvent();
    ASSERT_EQ(received, (std::vector<Bytes>{block}));
    EXPECT_EQ(timeouts, 0);

    received.clear();
    const Bytes data = pattern(2100, 9);
    ASSERT_TRUE(exchange.Communicate(4, 0, 22, data));
    runUntilEvent();
    EXPECT_EQ(timeouts, 0);
    // A write reports its completion through DataReceived too, which is what ends the run above.
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(unit->written(22), data);

    for (const UsbRecord& r : bus->records()) {
        EXPECT_NE(r.request, 0xb1);
        // Interrupt transfers are exempt from the 100 ms bound that the other transfers must keep.
        if (r.kind != UsbRecord::Kind::Interrupt) {
            EXPECT_LE(r.timeoutMs, 100u);
        }
    }
}

TEST_F(Ch341LinkFixture, ASilentUnitEndsInTheLinksTimeOut)
{
    bus->plug(kChipA, unit);
    exchange.OpenUSB(0);
    unit->injectFault(linktest::ScriptedUnit::Fault::Silent, 1 << 20);
    ASSERT_TRUE(exchange.Communicate(6, 0, 7, {0}));
    // Up to 100 steps of 100 ms give the link 10 seconds of ticker time, without real waiting.
    for (int i = 0; i < 100 && timeouts == 0; ++i)
        tickers.advance(100);
    EXPECT_EQ(timeouts, 1);
    EXPECT_TRUE(received.empty());
}

TEST_F(Ch341LinkFixture, PluggingAndPullingAChipReachDeviceNotify)
{
    bus->plug(kChipA, unit);
    exchange.OpenUSB(0);
    bus->plug(kChipB);
    // The plug notice must arrive before the pull, so that the order 3, then 0 can be checked.
    runUntilNotices(1);
    bus->pull(kChipB);
    runUntilNotices(2);
    EXPECT_EQ(notices, (std::vector<std::int16_t>{3, 0}));

    exchange.Terminal(0);
    bus->plug(kChipB);
    // An absent notice cannot be waited for, so two full ticks give a stray one the chance to
    // appear.
    tick();
    tick();
    EXPECT_EQ(notices.size(), 2u) << "no notice once the link closed its chip";
}

} // namespace
