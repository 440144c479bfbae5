/*
 * Drives a simulated chip library and the scripted devices plugged into it, and checks what comes
 * back. Calls go in from the test's thread in a fixed order: plug a device at an index, open that
 * index, then write or read. Notices and interrupts travel the other way, queued and handed to
 * installed routines on the library's own thread. For that reason a test calls waitIdle() before
 * it looks at what a routine recorded, and what a routine shares with the test sits behind a mutex
 * or an atomic.
 */
#include "platform/simulatedchiplibrary.h"
#include "platform/bytes.h"
#include "platform/scripteddevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// What a routine saw: the statuses, and whether it ran on a thread other than the test's.
struct Calls {
    // Held around both writes in the routine, because they happen on the library's thread. The
    // tests read onCallerThread without it, after waitIdle() has let the last delivery finish.
    std::mutex mutex;
    std::vector<std::int32_t> statuses;
    bool onCallerThread = false;
    // Taken when the object is built, so a Calls has to be created on the test's own thread for
    // the comparison in routine() to mean anything.
    std::thread::id caller = std::this_thread::get_id();

    // The routine captures this, so the Calls object must outlive the last delivery to it. Tests
    // that declare one after the library destroy it first, and rely on waitIdle() having emptied
    // the queue by then.
    ChipLibrary::Routine routine()
    {
        return [this](std::int32_t status) {
            std::lock_guard lock(mutex);
            statuses.push_back(status);
            if (std::this_thread::get_id() == caller)
                onCallerThread = true;
        };
    }
    // Returns a copy made under the lock, so the caller can compare it while a later delivery
    // appends to the original.
    std::vector<std::int32_t> seen()
    {
        std::lock_guard lock(mutex);
        return statuses;
    }
};

// The count goes both ways: the size of the data on the way in, the number of bytes taken on the
// way out. A 0 afterwards was therefore set by the library and is not a leftover: {1, 2} goes in
// as 2 and comes back as 2 on success or 0 on failure.
bool write(SimulatedChipLibrary& lib, int index, const Bytes& data, std::uint32_t* reported)
{
    *reported = static_cast<std::uint32_t>(data.size());
    return lib.memWriteAddr0(index, data.data(), reported);
}

} // namespace

TEST(SimulatedChipLibrary, OpenCountsPerIndexAndCloseReleasesAtZero)
{
    SimulatedChipLibrary lib;
    lib.plug(0, std::make_shared<ScriptedDevice>());
    lib.plug(5, std::make_shared<ScriptedDevice>());

    EXPECT_EQ(lib.openDevice(0), 0);
    EXPECT_EQ(lib.openDevice(0), 0);  // open of an open index succeeds
    // A successful open returns the index it was given, so 0 is a success and callers must compare
    // with -1 rather than test for zero.
    EXPECT_EQ(lib.openDevice(5), 5);
    EXPECT_EQ(lib.openDevice(1), -1);  // no chip there
    EXPECT_EQ(lib.openDevice(-1), -1);
    EXPECT_EQ(lib.openDevice(128), -1);
    EXPECT_EQ(lib.openCount(0), 2);
    EXPECT_EQ(lib.openCount(1), 0);

    lib.closeDevice(0);
    EXPECT_EQ(lib.openCount(0), 1);
    std::uint32_t n = 0;
    EXPECT_TRUE(write(lib, 0, {1, 2}, &n));  // still held by the other opener
    EXPECT_EQ(n, 2u);

    lib.closeDevice(0);
    lib.closeDevice(0);  // an extra close leaves the count at 0
    EXPECT_EQ(lib.openCount(0), 0);
    // The count stopped at 0 instead of going to -1, so one later open would be enough to make the
    // chip usable again.
    EXPECT_FALSE(write(lib, 0, {1, 2}, &n));
    EXPECT_EQ(n, 0u);
}

TEST(SimulatedChipLibrary, EnumerationLikeOpenAndCloseKeepsAHeldChipOpen)
{
    SimulatedChipLibrary lib;
    lib.plug(3, std::make_shared<ScriptedDevice>());
    ASSERT_EQ(lib.openDevice(3), 3);  // a link stack holds the chip
    std::vector<int> found;
    // Probing works by opening and closing each index in turn. For the held chip the count goes 1,
    // 2, 1; if the probe's close released the chip outright, the holder's next write would fail.
    for (int i = 0; i < ChipLibrary::kMaxChips; ++i) {
        if (lib.openDevice(i) != -1) {
            found.push_back(i);
            lib.closeDevice(i);
        }
    }
    EXPECT_EQ(found, std::vector<int>{3});
    EXPECT_EQ(lib.openCount(3), 1);
}

TEST(SimulatedChipLibrary, WriteReadAndModeReachTheDevice)
{
    SimulatedChipLibrary lib;
    auto device = std::make_shared<ScriptedDevice>();
    lib.plug(2, device);
    ASSERT_EQ(lib.openDevice(2), 2);

    EXPECT_TRUE(lib.setParaMode(2, 2));
    EXPECT_EQ(device->mode(), 2);
    EXPECT_EQ(lib.paraMode(2), 2);

    std::uint32_t n = 0;
    EXPECT_TRUE(write(lib, 2, {0x12, 0x00}, &n));
    EXPECT_EQ(n, 2u);
    // The inner parentheses are needed because the macro splits its arguments at commas that stand
    // outside parentheses, and braces do not protect them.
    EXPECT_EQ(device->writes(), std::vector<Bytes>{(Bytes{0x12, 0x00})});

    device->setReadData({0x12, 0x00, 0x0B, 0x0A});
    // Larger than the four bytes the device holds, so the later request for 6 stays inside the
    // buffer however many bytes are copied.
    std::uint8_t buffer[8] = {};
    n = 4;
    EXPECT_TRUE(lib.memReadAddr0(2, buffer, &n));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0x12, 0x00, 0x0B, 0x0A}));

    n = 6;  // more than the device has: fewer bytes reported, the read failed
    EXPECT_FALSE(lib.memReadAddr0(2, buffer, &n));
    EXPECT_EQ(n, 4u);

    EXPECT_EQ(lib.device(2), device);
    // An index without a chip gives a null pointer, not an exception, so callers have to check
    // before using it.
    EXPECT_EQ(lib.device(3), nullptr);
}

TEST(SimulatedChipLibrary, CallsOnAnUnopenedOrMissingChipFail)
{
    SimulatedChipLibrary lib;
    lib.plug(1, std::make_shared<ScriptedDevice>());
    std::uint32_t n = 0;
    EXPECT_FALSE(write(lib, 1, {7}, &n));  // plugged, not opened
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(write(lib, 9, {7}, &n));  // no chip
    EXPECT_EQ(n, 0u);
    // An index far out of range is reported through the return value here, whereas plug() throws
    // for one.
    EXPECT_FALSE(write(lib, 200, {7}, &n));
    EXPECT_FALSE(lib.setParaMode(1, 2));
    std::uint8_t buffer[2];
    n = 2;
    EXPECT_FALSE(lib.memReadAddr0(1, buffer, &n));
    EXPECT_EQ(n, 0u);
    // The count pointer may be null without a crash. The chip is also unopened at this point, so
    // the case does not show that null alone makes the call fail.
    EXPECT_FALSE(lib.memWriteAddr0(1, buffer, nullptr));
}

TEST(SimulatedChipLibrary, PulledChipFailsItsCallsUntilPluggedAndOpenedAgain)
{
    SimulatedChipLibrary lib;
    auto device = std::make_shared<ScriptedDevice>();
    device->setReadData({1, 2});
    lib.plug(4, device);
    ASSERT_EQ(lib.openDevice(4), 4);

    // The pull takes the count from 1 to 0 although the holder has not closed, which is why its
    // write and read below fail with a count of 0.
    lib.pull(4);
    EXPECT_FALSE(lib.isPlugged(4));
    EXPECT_EQ(lib.openCount(4), 0);
    std::uint32_t n = 0;
    EXPECT_FALSE(write(lib, 4, {1}, &n));
    EXPECT_EQ(n, 0u);
    std::uint8_t buffer[2] = {};
    n = 2;
    EXPECT_FALSE(lib.memReadAddr0(4, buffer, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(lib.openDevice(4), -1);
    lib.closeDevice(4);  // the holder's close after the pull is harmless
    EXPECT_EQ(lib.openCount(4), 0);

    // The same device object goes back in, so the failed write that follows comes from the lost
    // open and not from a different chip.
    lib.plug(4, device);
    EXPECT_FALSE(write(lib, 4, {1}, &n));  // the old open died with the pull
    ASSERT_EQ(lib.openDevice(4), 4);
    EXPECT_TRUE(write(lib, 4, {1}, &n));
    EXPECT_EQ(n, 1u);
    lib.waitIdle();
}

TEST(SimulatedChipLibrary, NoticesGoToEveryInstalledNotifyRoutineFromTheLibraryThread)
{
    SimulatedChipLibrary lib;
    Calls a, b, c;
    lib.plug(0, std::make_shared<ScriptedDevice>());
    // Without this wait the notice of the first plug could still be in the queue when a and b are
    // installed, and would turn up as an extra 3 in their lists.
    lib.waitIdle();  // nobody was listening: nothing delivered
    EXPECT_TRUE(lib.setDeviceNotify(0, a.routine()));
    EXPECT_TRUE(lib.setDeviceNotify(5, b.routine()));
    EXPECT_TRUE(lib.setDeviceNotify(6, c.routine()));
    EXPECT_TRUE(lib.setDeviceNotify(6, {}));  // none again

    lib.plug(7, std::make_shared<ScriptedDevice>());
    lib.pull(7);
    lib.plug(8, std::make_shared<ScriptedDevice>(), false);  // quietly
    lib.raiseNotice(1);
    lib.waitIdle();

    // The 3 comes from plugging index 7, the 0 from pulling it and the 1 from raiseNotice(1); the
    // quiet plug of 8 adds nothing. The routines sit at 0 and 5, so a notice is not addressed to
    // the index it came from, unlike an interrupt.
    EXPECT_EQ(a.seen(), (std::vector<std::int32_t>{3, 0, 1}));
    EXPECT_EQ(b.seen(), (std::vector<std::int32_t>{3, 0, 1}));
    EXPECT_TRUE(c.seen().empty());
    EXPECT_FALSE(a.onCallerThread);
    EXPECT_FALSE(b.onCallerThread);
    EXPECT_TRUE(lib.hasNotifyRoutine(0));
    EXPECT_FALSE(lib.hasNotifyRoutine(6));
    EXPECT_FALSE(lib.setDeviceNotify(128, a.routine()));
}

TEST(SimulatedChipLibrary, InterruptGoesToTheRoutineOfItsIndexAndIsDroppedWithoutOne)
{
    SimulatedChipLibrary lib;
    Calls zero, five;
    // No chip is plugged in this test: an interrupt raised directly on the library needs a routine
    // at its index, but neither a device nor an open.
    lib.setIntRoutine(0, zero.routine());
    lib.setIntRoutine(5, five.routine());
    lib.raiseInterrupt(5, 9);
    lib.raiseInterrupt(0);
    lib.raiseInterrupt(3);  // no routine: dropped
    lib.waitIdle();
    // The status was left out in raiseInterrupt(0), and it arrives as 0.
    EXPECT_EQ(zero.seen(), std::vector<std::int32_t>{0});
    EXPECT_EQ(five.seen(), std::vector<std::int32_t>{9});
    EXPECT_FALSE(five.onCallerThread);

    // An empty routine removes the installed one. The interrupt raised next is dropped, so the
    // size stays at 1.
    lib.setIntRoutine(5, {});
    lib.raiseInterrupt(5);
    lib.waitIdle();
    EXPECT_EQ(five.seen().size(), 1u);
    EXPECT_FALSE(lib.hasIntRoutine(5));
    EXPECT_TRUE(lib.hasIntRoutine(0));
}

TEST(SimulatedChipLibrary, DeviceRaisesItsInterruptFromInsideHostWrite)
{
    SimulatedChipLibrary lib;
    auto device = std::make_shared<ScriptedDevice>();
    device->queueReply({0x12, 0x00});
    lib.plug(1, device);
    ASSERT_EQ(lib.openDevice(1), 1);

    // The routine reads the reply back through the library, as the link does on its tick.
    std::mutex m;
    // Filled on the library's thread and read on the test's, both under m.
    Bytes got;
    // The interrupt is raised while the host's write is still in progress, and this routine calls
    // back into the library. It would hang if the library delivered while holding a lock that the
    // read needs.
    lib.setIntRoutine(1, [&](std::int32_t) {
        std::uint8_t buffer[2] = {};
        std::uint32_t n = 2;
        lib.memReadAddr0(1, buffer, &n);
        // Taken after the read, so m is not held across a call into the library.
        std::lock_guard lock(m);
        got.assign(buffer, buffer + n);
    });
    std::uint32_t n = 0;
    EXPECT_TRUE(write(lib, 1, {0x12, 0x00}, &n));
    lib.waitIdle();
    std::lock_guard lock(m);
    EXPECT_EQ(got, (Bytes{0x12, 0x00}));
}

TEST(SimulatedChipLibrary, InterruptLineOfAPulledChipIsQuiet)
{
    SimulatedChipLibrary lib;
    auto oldDevice = std::make_shared<ScriptedDevice>();
    auto newDevice = std::make_shared<ScriptedDevice>();
    Calls calls;
    lib.setIntRoutine(2, calls.routine());
    lib.plug(2, oldDevice);
    // The chip has not been opened, and its interrupt still reaches the routine: delivery depends
    // on the chip being plugged, not on the open count.
    oldDevice->raise();
    lib.waitIdle();
    EXPECT_EQ(calls.seen().size(), 1u);

    // The old device stays alive in this test and can still be raised after its pull. It is raised
    // once with the index empty and once with another chip there; a line tied to the index alone
    // would let the second one through and make the count 2.
    lib.pull(2);
    oldDevice->raise();
    lib.plug(2, newDevice);
    oldDevice->raise();  // replaced by another chip at the same index: still quiet
    lib.waitIdle();
    EXPECT_EQ(calls.seen().size(), 1u);
    newDevice->raise();
    lib.waitIdle();
    EXPECT_EQ(calls.seen().size(), 2u);
}

TEST(SimulatedChipLibrary, PluggingOverAChipReplacesItAndForgetsItsOpens)
{
    SimulatedChipLibrary lib;
    auto first = std::make_shared<ScriptedDevice>();
    auto second = std::make_shared<ScriptedDevice>();
    lib.plug(6, first);
    ASSERT_EQ(lib.openDevice(6), 6);
    // No pull comes first, yet the opens made on the first chip are dropped, so the count goes
    // from 1 to 0 and a holder has to open again.
    lib.plug(6, second);
    EXPECT_EQ(lib.device(6), second);
    EXPECT_EQ(lib.openCount(6), 0);
    // Bad arguments to plug() throw, with a different type for an index out of range than for a
    // null device. The other calls report failure through their return value.
    EXPECT_THROW(lib.plug(128, second), std::out_of_range);
    EXPECT_THROW(lib.plug(0, nullptr), std::invalid_argument);
}

TEST(SimulatedChipLibrary, WaitIdleWaitsForEveryQueuedEventAndForEventsRoutinesQueue)
{
    SimulatedChipLibrary lib;
    std::atomic<int> count{0};
    std::atomic<int> chained{0};
    lib.setIntRoutine(0, [&](std::int32_t) { ++count; });
    lib.setIntRoutine(1, [&](std::int32_t status) {
        // Each call queues the next while it is itself still running, so waitIdle() has to count
        // the running call as work. Looking at the queue alone, it could return between two links
        // of the chain.
        ++chained;
        if (status > 0)
            lib.raiseInterrupt(1, status - 1);  // queued from the library thread
    });
    for (int i = 0; i < 1000; ++i)
        lib.raiseInterrupt(0);
    lib.raiseInterrupt(1, 20);
    lib.waitIdle();
    EXPECT_EQ(count.load(), 1000);
    // The chain starts with status 20 and queues 19, 18 and so on down to 0, where it stops: 21
    // calls.
    EXPECT_EQ(chained.load(), 21);
}

TEST(SimulatedChipLibrary, RoutineMayChangeRoutinesAndWaitIdleWithoutDeadlock)
{
    SimulatedChipLibrary lib;
    std::atomic<int> calls{0};
    // The routine is replaced while its own call is on the stack. A set from another thread waits
    // for the running call, and doing the same here would hang.
    lib.setIntRoutine(0, [&](std::int32_t) {
        ++calls;
        lib.waitIdle();              // from the library thread: returns at once
        lib.setIntRoutine(0, {});    // removes itself without waiting for itself
    });
    lib.raiseInterrupt(0);
    lib.raiseInterrupt(0);
    lib.waitIdle();
    // The first call removes the routine, so the second interrupt is dropped whether it was queued
    // before or after the removal.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(lib.hasIntRoutine(0));
}

TEST(SimulatedChipLibrary, SettingNoneWaitsForTheRunningCallAndDropsQueuedEvents)
{
    SimulatedChipLibrary lib;
    std::mutex m;
    std::condition_variable cv;
    // These two flags form a handshake under m: the routine reports that it is running, then stays
    // in its call until the setter thread has started, so that the removal overlaps the call.
    bool entered = false;
    bool setterStarted = false;
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};

    lib.setIntRoutine(0, [&](std::int32_t) {
        ++calls;
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return setterStarted; });
        lock.unlock();
        // Stretches the call past the moment the setter goes on, so a removal that failed to wait
        // would be likely to read finished while it is still false.
        for (int i = 0; i < 20000; ++i)  // keeps running a while after the setter started
            std::this_thread::yield();
        finished = true;
    });
    lib.raiseInterrupt(0);
    lib.raiseInterrupt(0);  // queued behind the running call
    lib.raiseInterrupt(0);
    {
        // Makes sure the first call has begun before the removal. Otherwise the routine could be
        // removed before any delivery, and calls would be 0.
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return entered; });
    }
    // A plain bool is enough, since the setter thread writes it and the test reads it after
    // join(), which orders the two.
    bool finishedWhenSetReturned = false;
    std::thread setter([&] {
        {
            // The lock must be released before setIntRoutine(): the routine needs m to leave its
            // wait, and the removal waits for the routine, so holding m across it would deadlock.
            std::lock_guard lock(m);
            setterStarted = true;
        }
        cv.notify_all();
        lib.setIntRoutine(0, {});
        finishedWhenSetReturned = finished.load();
    });
    setter.join();
    EXPECT_TRUE(finishedWhenSetReturned);
    lib.waitIdle();
    EXPECT_EQ(calls.load(), 1);
}

TEST(SimulatedChipLibrary, DestructionWithQueuedEventsAndADeviceThatOutlivesIt)
{
    auto device = std::make_shared<ScriptedDevice>();
    std::atomic<int> calls{0};
    {
        // The library is destroyed at the end of this block with events possibly still queued,
        // while calls and device live on outside it.
        SimulatedChipLibrary lib;
        lib.plug(0, device);
        lib.setIntRoutine(0, [&](std::int32_t) { ++calls; });
        for (int i = 0; i < 100; ++i)
            lib.raiseInterrupt(0);
    }
    device->raise();  // the library is gone: nothing happens
    // How many events ran before the destruction depends on scheduling, so just the upper bound
    // can be checked.
    EXPECT_LE(calls.load(), 100);
}

// Several threads use the library at once while its thread delivers: run under
// AddressSanitizer, this catches races on the library's own state and on routines
// that are replaced while they are being called.
TEST(SimulatedChipLibrary, ConcurrentUseIsSafe)
{
    SimulatedChipLibrary lib;
    constexpr int kChips = 4;
    std::vector<std::shared_ptr<ScriptedDevice>> devices;
    for (int i = 0; i < kChips; ++i) {
        devices.push_back(std::make_shared<ScriptedDevice>());
        // One reply for each of the 300 writes that the chip's user thread makes below, so the
        // script lasts for the whole run.
        for (int round = 0; round < 300; ++round)
            devices.back()->queueReply({1, 2, 3, 4});
        lib.plug(i, devices.back());
    }

    std::atomic<bool> stop{false};
    std::atomic<long> delivered{0};
    std::vector<std::thread> threads;
    // Link-like users: open, install routines, write, read, remove routines, close.
    for (int t = 0; t < kChips; ++t) {
        // The index is captured by value because the loop changes t while the threads run. The
        // rest is captured by reference and outlives them, as all are joined before the test ends.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                // Owned by this round's two routines and this scope. A routine called after its
                // replacement had been freed would touch released memory, which the sanitizer can
                // report.
                auto counter = std::make_shared<std::atomic<long>>(0);
                lib.openDevice(t);
                lib.setDeviceNotify(t, [counter, &delivered](std::int32_t) { ++*counter; ++delivered; });
                lib.setParaMode(t, 2);
                lib.setIntRoutine(t, [counter, &delivered](std::int32_t) { ++*counter; ++delivered; });
                std::uint8_t out[4] = {0x12, 0, 3, 4};
                std::uint32_t n = 4;
                lib.memWriteAddr0(t, out, &n);
                std::uint8_t in[4];
                n = 4;
                lib.memReadAddr0(t, in, &n);
                lib.setDeviceNotify(t, {});
                lib.setIntRoutine(t, {});
                lib.closeDevice(t);
            }
        });
    }
    // Plug and pull of another chip (notices to every installed routine), interrupts
    // raised on every index, enumerations.
    threads.emplace_back([&] {
        // Index 100 lies outside the chips used by the other threads and outside the enumeration
        // of 0 to 7, so its plugs and pulls disturb them through notices alone.
        auto extra = std::make_shared<ScriptedDevice>();
        for (int round = 0; round < 300; ++round) {
            lib.plug(100, extra);
            lib.pull(100);
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            for (int i = 0; i < kChips; ++i)
                lib.raiseInterrupt(i);
            for (int i = 0; i < 8; ++i) {
                // Indexes 4 to 7 hold no chip and fail to open. On 0 to 3 each successful open is
                // paired with a close, so the final counts still come to 0.
                if (lib.openDevice(i) != -1)
                    lib.closeDevice(i);
            }
        }
    });
    threads.emplace_back([&] {
        while (!stop)
            lib.waitIdle();
    });
    // The first five threads, four users and the plugger, run a fixed number of rounds. The last
    // two loop until stop is set, so joining them before that would hang.
    for (int t = 0; t < kChips + 1; ++t)
        threads[static_cast<std::size_t>(t)].join();
    stop = true;
    for (std::size_t t = kChips + 1; t < threads.size(); ++t)
        threads[t].join();
    lib.waitIdle();

    for (int i = 0; i < kChips; ++i) {
        EXPECT_EQ(lib.openCount(i), 0) << i;
        EXPECT_FALSE(lib.hasIntRoutine(i)) << i;
        EXPECT_FALSE(lib.hasNotifyRoutine(i)) << i;
    }
    // Whether a routine caught an event during the storm depends on scheduling; after
    // it the library still delivers, exactly once.
    ASSERT_NE(lib.openDevice(0), -1);
    // Read after waitIdle() with the routines removed, so no late delivery can add to it and the
    // difference of 1 is exact.
    const long before = delivered.load();
    lib.setIntRoutine(0, [&delivered](std::int32_t) { ++delivered; });
    lib.raiseInterrupt(0);
    lib.waitIdle();
    EXPECT_EQ(delivered.load(), before + 1);
    // delivered was declared after the library and is destroyed before it, so the routine that
    // refers to it is removed first.
    lib.setIntRoutine(0, {});
    lib.closeDevice(0);
}

TEST(ScriptedDevice, EachWriteTakesTheNextReplyAndRaisesTheInterrupt)
{
    SimulatedChipLibrary lib;
    auto device = std::make_shared<ScriptedDevice>();
    device->queueReply({0x12, 0x00});
    device->queueReply({0x13, 0x00}, false);  // served, but no interrupt
    lib.plug(0, device);
    ASSERT_EQ(lib.openDevice(0), 0);
    Calls calls;
    lib.setIntRoutine(0, calls.routine());

    // Returns as many bytes as the library reports, so a failed read would show up as a shorter
    // result instead of as zeros.
    auto readTwo = [&] {
        std::uint8_t buffer[2] = {};
        std::uint32_t n = 2;
        lib.memReadAddr0(0, buffer, &n);
        return Bytes(buffer, buffer + n);
    };
    std::uint32_t n = 0;
    // Replies go out in queue order whatever the host wrote: 0x11 brings {0x12, 0x00}.
    write(lib, 0, {0x11}, &n);
    lib.waitIdle();
    EXPECT_EQ(calls.seen().size(), 1u);
    EXPECT_EQ(readTwo(), (Bytes{0x12, 0x00}));
    EXPECT_EQ(readTwo(), (Bytes{0x12, 0x00}));  // reads serve the current reply again

    write(lib, 0, {0x12}, &n);
    lib.waitIdle();
    EXPECT_EQ(calls.seen().size(), 1u);
    EXPECT_EQ(readTwo(), (Bytes{0x13, 0x00}));

    write(lib, 0, {0x13}, &n);  // script used up: the reply stays, no interrupt
    lib.waitIdle();
    EXPECT_EQ(calls.seen().size(), 1u);
    EXPECT_EQ(readTwo(), (Bytes{0x13, 0x00}));
    EXPECT_EQ(device->writes(), (std::vector<Bytes>{{0x11}, {0x12}, {0x13}}));
    // Two reads after the first write and one after each of the other two make 4; a repeated read
    // of the same reply counts too.
    EXPECT_EQ(device->readCount(), 4);
}
