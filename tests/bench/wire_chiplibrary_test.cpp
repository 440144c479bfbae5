// A wire end plugged into the in-process chip library, as Kavrel's default bench uses it.
#include "bench/wireend.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/bench/wire_testunit.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace benchtest;

// Plugs a scripted unit's wire end into device 2. The library reports from a thread of its own, so
// a test calls waitIdle() before it looks at interrupts or notices.
class WireInLibraryTest : public ::testing::Test {
protected:
    WireInLibraryTest()
    {
        chips.plug(2, wire, false);
        EXPECT_EQ(chips.openDevice(2), 2);
        chips.setIntRoutine(2, [this](std::int32_t) { ++interrupts; });
        chips.setDeviceNotify(2, [this](std::int32_t status) { notices.push_back(status); });
    }
    bool write(const Bytes& frameBytes)
    {
        std::uint32_t length = std::uint32_t(frameBytes.size());
        return chips.memWriteAddr0(2, frameBytes.data(), &length);
    }
    Bytes read(std::uint32_t size)
    {
        Bytes out(size);
        std::uint32_t length = size;
        chips.memReadAddr0(2, out.data(), &length);
        // The library puts the count it delivered into length; cutting the buffer to it lets an
        // empty result mean that nothing was read.
        out.resize(length);
        return out;
    }

    std::shared_ptr<ScriptedUnit> unit = std::make_shared<ScriptedUnit>();
    std::shared_ptr<bench::WireEnd> wire = std::make_shared<bench::WireEnd>(unit);
    platform::SimulatedChipLibrary chips;
    std::atomic<int> interrupts{0};
    std::vector<int> notices; // written by the library thread, read after waitIdle()
};

TEST_F(WireInLibraryTest, AReplyRaisesTheChipsInterruptAndIsReadAtAddress0)
{
    unit->readData = {0x5A};
    ASSERT_TRUE(write(frame(packet(7, 35, 3, 0))));
    chips.waitIdle();
    EXPECT_EQ(interrupts, 1);
    // Two nibbles per byte: 17 bytes of reply head and the 3 asked for make 20 bytes, 40 nibbles.
    const Bytes reply = join(read(2 * 20));
    ASSERT_EQ(reply.size(), 20u);
    EXPECT_EQ(reply[0], 2);
    // The total counts the single byte the unit gave; the two zeros after 0x5A are filling.
    EXPECT_EQ(reply[5], 1);
    EXPECT_EQ(Bytes(reply.begin() + 17, reply.end()), (Bytes{0x5A, 0, 0}));
}

TEST_F(WireInLibraryTest, APullDuringATransferLosesTheReplyAndItsInterrupt)
{
    // Holding the reply back fixes the order: the pull is sure to come before the interrupt.
    wire->injectFault(bench::WireFault::LateReply);
    ASSERT_TRUE(write(frame(packet(6, 7, 0, 0))));
    chips.pull(2);
    // True even now: the wire end still held a reply, and it is the library that drops the
    // interrupt.
    EXPECT_TRUE(wire->releaseLateReply());
    chips.waitIdle();
    EXPECT_EQ(interrupts, 0) << "the interrupt line of a pulled chip is quiet";
    EXPECT_EQ(notices, (std::vector<int>{0}));
    EXPECT_TRUE(read(2).empty());
    EXPECT_FALSE(write(frame(packet(6, 7, 0, 0))));
    EXPECT_EQ(unit->commands.size(), 1u) << "only the packet before the pull reached the unit";
}

} // namespace
