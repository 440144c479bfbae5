// The frame layer: enumeration, open and close sequences, nibble framing, the pending
// event hand-over, and the refusals that keep stale or broken bytes from going up.
#include "link/communicate.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/link/fakechiplibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platform::Bytes;

namespace {

struct FrameFixture : ::testing::Test {
    linktest::FakeChipLibrary chips;
    unitlink::CommunicateModule module{chips};
    platform::ManualTickerFactory tickers;
    unitlink::Communicate comm{module, tickers};
    std::vector<std::int16_t> notices;
    std::vector<Bytes> replies;

    FrameFixture()
    {
        comm.DeviceNotify = [this](std::int16_t status) { notices.push_back(status); };
        comm.DataReceived = [this](const Bytes& data) { replies.push_back(data); };
    }
    void tick() { tickers.advance(1); }
    // The unit answers with these nibble bytes and raises its interrupt.
    void answer(const Bytes& nibbles, std::int32_t index = 0)
    {
        chips.answers.push_back(nibbles);
        chips.interrupt(index);
    }
};

TEST_F(FrameFixture, EnumerationListsOpenedChipsAndKeepsTheListWhenNoneOpens)
{
    chips.plug(0);
    chips.plug(5);
    EXPECT_EQ(comm.usbNumber(), 2);
    EXPECT_EQ(comm.Ch341_ID(), (std::vector<std::int32_t>{0, 5}));
    EXPECT_EQ(chips.openCounts[0], 0) << "every chip opened for counting is closed again";
    EXPECT_EQ(chips.openCounts[5], 0);

    chips.pull(0);
    chips.pull(5);
    EXPECT_EQ(comm.usbNumber(), 0);
    EXPECT_EQ(comm.Ch341_ID(), (std::vector<std::int32_t>{0, 5}));

    chips.plug(7);
    EXPECT_EQ(comm.usbNumber(), 1);
    EXPECT_EQ(comm.Ch341_ID(), (std::vector<std::int32_t>{7}));
}

TEST_F(FrameFixture, OpenAndCloseRunTheirSequencesAndSwitchEventTaking)
{
    chips.plug(3);
    comm.usb_Open(3);
    EXPECT_TRUE(comm.isTakingEvents());
    comm.usb_Terminate(3);
    EXPECT_FALSE(comm.isTakingEvents());
    EXPECT_EQ(chips.calls, (std::vector<std::string>{"open 3", "notify 3 on", "mode 3 2", "int 3 on", "notify 3 off",
                                                     "int 3 off", "close 3"}));
    EXPECT_EQ(chips.openCounts[3], 0);
}

TEST(Nibbles, SplitAndJoin)
{
    EXPECT_EQ(unitlink::SplitNibbles({0x10, 0xAB}), (Bytes{0x00, 0x01, 0x0B, 0x0A}));
    const Bytes wire{0x12, 0x00, 0x0B, 0x0A};
    EXPECT_EQ(unitlink::JoinNibbles(wire.data(), wire.size()), (Bytes{0x02, 0xAB}));
    const Bytes all = [] {
        Bytes b(256);
        for (int i = 0; i < 256; ++i)
            b[i] = static_cast<std::uint8_t>(i);
        return b;
    }();
    const Bytes split = unitlink::SplitNibbles(all);
    Bytes joined = unitlink::JoinNibbles(split.data(), split.size());
    EXPECT_EQ(joined[0], 0);
    EXPECT_TRUE(std::equal(all.begin() + 1, all.end(), joined.begin() + 1));
}

TEST_F(FrameFixture, SendWritesMarkedNibbleFrames)
{
    struct Case {
        Bytes packet;
        Bytes wire;
    };
    const Case cases[] = {
        {{0x02}, {0x12, 0x00}},
        {{0x10, 0xAB}, {0x10, 0x01, 0x0B, 0x0A}},
        {{0xFF, 0x00, 0x7E}, {0x1F, 0x0F, 0x00, 0x00, 0x0E, 0x07}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(comm.Send(4, c.packet, 1));
        ASSERT_FALSE(chips.writes.empty());
        EXPECT_EQ(chips.writes.back().index, 4);
        EXPECT_EQ(chips.writes.back().bytes, c.wire);
    }
    // The tail of the buffer is cleared after a shorter packet.
    comm.Send(4, Bytes(100, 0xFF), 1);
    comm.Send(4, {0x02}, 1);
    EXPECT_TRUE(std::all_of(comm.SendBuf().begin() + 2, comm.SendBuf().end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(FrameFixture, InterruptReadsAndJoinsTheReplyOnTheNextTick)
{
    chips.plug(0);
    comm.usb_Open(0);
    comm.Send(0, {0x06}, 2);
    answer({0x12, 0x00, 0x0B, 0x0A});
    EXPECT_TRUE(replies.empty()) << "nothing happens on the library's thread";
    tick();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], (Bytes{0x02, 0xAB}));
    EXPECT_EQ(chips.lastReadAsked, 4u);
    tick();
    EXPECT_EQ(replies.size(), 1u);
}

TEST_F(FrameFixture, InterruptBeforeAnySendReadsNothingAndIsCleared)
{
    chips.plug(0);
    comm.usb_Open(0);
    chips.interrupt(0);
    tick();
    EXPECT_EQ(chips.reads, 0);
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(module.takePendingEvent().kind, unitlink::CommunicateModule::NoEvent);
}

TEST_F(FrameFixture, NoticesComeOnlyWhileAChipIsOpen)
{
    chips.plug(0);
    chips.notice(3);
    tick();
    EXPECT_TRUE(notices.empty());

    comm.usb_Open(0);
    chips.notice(3);
    tick();
    EXPECT_EQ(notices, (std::vector<std::int16_t>{3}));

    comm.usb_Terminate(0);
    chips.notice(0);
    EXPECT_EQ(module.takePendingEvent().kind, unitlink::CommunicateModule::NoEvent);
    tick();
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(FrameFixture, OnlyTheLastPendingEventIsHandled)
{
    chips.plug(0);
    comm.usb_Open(0);
    comm.Send(0, {0x06}, 1);
    chips.notice(1);
    chips.notice(0);
    tick();
    EXPECT_EQ(notices, (std::vector<std::int16_t>{0}));

    chips.notice(3);
    answer({0x12, 0x00});
    tick();
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(replies, (std::vector<Bytes>{{0x02}}));
}

TEST_F(FrameFixture, ShortReadRaisesNothingAndLeavesNoStaleBytes)
{
    chips.plug(0);
    comm.usb_Open(0);
    comm.Send(0, {0x07}, 2);
    answer({0x12, 0x00, 0x0B, 0x0A});
    tick();
    ASSERT_EQ(replies.size(), 1u);

    // The next read of a one-byte reply fails: the previous "12 00" must not pass as 02.
    comm.Send(0, {0x06}, 1);
    answer({});
    tick();
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_EQ(comm.RecvBuf()[0], 0);
    EXPECT_EQ(comm.RecvBuf()[1], 0);

    comm.Send(0, {0x06}, 2);
    answer({0x12, 0x00, 0x0B});
    tick();
    EXPECT_EQ(replies.size(), 1u);
}

TEST_F(FrameFixture, InvalidFramingRaisesNothing)
{
    struct Case {
        Bytes wire;
        bool valid;
    };
    const Case cases[] = {
        {{0x1F, 0x0F}, true},               // the largest first pair
        {{0x20, 0x00}, false},              // first byte above 31
        {{0x12, 0x10}, false},              // second byte above 15
        {{0x12, 0x00, 0x10, 0x00}, false},  // later first byte above 15
        {{0x12, 0x00, 0x0F, 0x0F}, true},
        {{0x12, 0x00, 0x0F, 0x10}, false},  // later second byte above 15
        {{0x00, 0x00, 0x00, 0x00}, true},   // the mark itself is not required
    };
    chips.plug(0);
    comm.usb_Open(0);
    for (const Case& c : cases) {
        replies.clear();
        comm.Send(0, {0x06}, static_cast<std::int16_t>(c.wire.size() / 2));
        answer(c.wire);
        tick();
        EXPECT_EQ(replies.size(), c.valid ? 1u : 0u) << int(c.wire[0]) << " " << int(c.wire[1]);
    }
}

TEST_F(FrameFixture, OversizedPacketOrReplyIsRefusedBeforeAnythingChanges)
{
    comm.Send(9, {0x06}, 17);
    const std::size_t writes = chips.writes.size();
    comm.Send(1, Bytes(2049, 0x11), 1);
    comm.Send(1, {0x06}, 2049);
    EXPECT_EQ(chips.writes.size(), writes);
    EXPECT_EQ(comm.Reply_Length(), 17);
    EXPECT_EQ(comm.Port_No(), 9);

    comm.Send(1, Bytes(2048, 0x11), 2048);
    ASSERT_EQ(chips.writes.size(), writes + 1);
    EXPECT_EQ(chips.writes.back().bytes.size(), 4096u);
    EXPECT_EQ(comm.Reply_Length(), 2048);
}

TEST_F(FrameFixture, ReadNeverGoesPastTheBuffer)
{
    chips.answers.push_back(Bytes(5000, 0x01));
    EXPECT_EQ(comm.read(0, 100000).size(), 4096u);
    EXPECT_EQ(chips.lastReadAsked, 4096u);
    chips.answers.push_back({0x01, 0x02, 0x03});
    EXPECT_EQ(comm.read(0, 8), (Bytes{0x01, 0x02, 0x03}));
    EXPECT_TRUE(comm.read(0, -5).empty());
}

TEST_F(FrameFixture, InterruptTakenBeforeTheCurrentSendIsDropped)
{
    chips.plug(0);
    comm.usb_Open(0);
    comm.Send(0, {0x06}, 1);
    chips.answers.push_back({0x12, 0x00});
    chips.interrupt(0);  // the reply to the first packet, still pending
    comm.Send(0, {0x07}, 1);
    tick();
    EXPECT_EQ(chips.reads, 0);
    EXPECT_TRUE(replies.empty());

    chips.interrupt(0);  // the reply to the second packet
    tick();
    EXPECT_EQ(replies, (std::vector<Bytes>{{0x02}}));
}

TEST_F(FrameFixture, StacksShareTheModuleAndTheFirstToTickTakesTheEvent)
{
    unitlink::Communicate other{module, tickers};
    std::vector<std::int16_t> otherNotices;
    other.DeviceNotify = [&](std::int16_t status) { otherNotices.push_back(status); };
    chips.plug(0);
    other.usb_Open(0);
    comm.usb_Open(0);
    chips.notice(3);
    tick();
    EXPECT_EQ(notices.size() + otherNotices.size(), 1u);
}

// Another thread fires notices and interrupts while ticks take the pair: a notice is
// never handled with an interrupt's status (every notice status fired is above 0),
// statuses are handled in the order fired (the newest pair wins), and the last one
// fired is the last one handled.
TEST_F(FrameFixture, PairIsNeverTornAndTheLastOneWins)
{
    chips.plug(0);
    comm.usb_Open(0);
    comm.Send(0, {0x06}, 1);  // interrupts read (and fail: no answers queued)

    constexpr int kNotices = 20000;
    std::atomic<bool> done{false};
    std::thread library([&] {
        for (int i = 1; i <= kNotices; ++i) {
            chips.notice(i);
            chips.interrupt(0, i);
        }
        chips.notice(kNotices + 1);
        done = true;
    });
    while (!done)
        tick();
    library.join();
    tick();

    ASSERT_FALSE(notices.empty());
    for (std::size_t i = 0; i < notices.size(); ++i) {
        ASSERT_GT(notices[i], 0) << "a notice carried an interrupt's status";
        if (i > 0) {
            ASSERT_GT(notices[i], notices[i - 1]) << "an older pair was handled after a newer one";
        }
    }
    EXPECT_EQ(notices.back(), kNotices + 1);
    EXPECT_TRUE(replies.empty());
}

TEST_F(FrameFixture, OnlyTheStackThatHasTheChipOpenIsWoken)
{
    unitlink::Communicate other{module, tickers};
    std::vector<std::int16_t> otherNotices;
    other.DeviceNotify = [&](std::int16_t status) { otherNotices.push_back(status); };
    chips.plug(0);
    chips.plug(1);
    comm.usb_Open(0);
    tick();
    other.usb_Open(1);
    tick();
    chips.interrupt(1);  // other's chip: other takes the pair (and drops it: nothing sent)
    chips.notice(3);     // both chips' notify routines: each wakes its own stack
    tick();
    EXPECT_EQ(notices.size() + otherNotices.size(), 1u);

    other.usb_Terminate(1);
    comm.usb_Terminate(0);
    chips.notice(4);  // no routine installed: dropped
    tick();
    EXPECT_EQ(notices.size() + otherNotices.size(), 1u);
    EXPECT_EQ(module.takePendingEvent().kind, unitlink::CommunicateModule::NoEvent);
}

// A device for the in-process bench's chip library that never answers.
class SilentDevice : public platform::SimulatedDevice {
public:
    void hostWrite(const std::uint8_t*, std::size_t) override {}
    std::size_t hostRead(std::uint8_t*, std::size_t) override { return 0; }
};

// The in-process bench's chip library calls the routines on its own event thread. An
// event it stores while the frame layer's handler runs is handed up once, after that
// handler returned: none lost, none twice, never inside the running handler.
TEST(FrameWakeup, EventStoredByTheLibraryThreadWhileTheHandlerRunsComesOnceAfterIt)
{
    platform::SimulatedChipLibrary chips;
    unitlink::CommunicateModule module{chips};
    platform::ManualTickerFactory tickers;
    unitlink::Communicate comm{module, tickers};
    chips.plug(0, std::make_shared<SilentDevice>(), false);
    comm.usb_Open(0);
    tickers.advance(1);

    std::vector<std::int16_t> notices;
    int depth = 0;
    int maxDepth = 0;
    comm.DeviceNotify = [&](std::int16_t status) {
        maxDepth = std::max(maxDepth, ++depth);
        notices.push_back(status);
        if (status == 3) {
            chips.raiseNotice(7);
            chips.waitIdle();  // stored and woken while this handler still runs
        }
        --depth;
    };
    chips.raiseNotice(3);
    chips.waitIdle();
    EXPECT_TRUE(notices.empty()) << "nothing is handed up on the library's thread";
    tickers.advance(1);
    EXPECT_EQ(notices, (std::vector<std::int16_t>{3}));
    tickers.advance(1);
    EXPECT_EQ(notices, (std::vector<std::int16_t>{3, 7}));
    tickers.advance(10);
    EXPECT_EQ(notices, (std::vector<std::int16_t>{3, 7})) << "no event twice";
    EXPECT_EQ(maxDepth, 1);

    comm.usb_Terminate(0);
    chips.raiseNotice(9);
    chips.waitIdle();
    tickers.advance(10);
    EXPECT_EQ(notices.size(), 2u) << "no chip open: nothing is woken";
}

} // namespace
