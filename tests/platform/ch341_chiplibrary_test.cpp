// Ch341ChipLibrary over the recording fake transport: chip indexes and open counts,
// the bytes of every call on the wire, failed and short transfers, the interrupt and
// hotplug hand-over on the event thread, and teardown.
#include "platform/ch341chiplibrary.h"
#include "tests/platform/ch341_fakeusb.h"

#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>

namespace {

using ch341test::FakeUnit;
using ch341test::FakeUsbBus;
using ch341test::FakeUsbTransport;
using ch341test::UsbRecord;
using platform::Ch341ChipLibrary;
using platform::UsbDeviceId;
using platform::UsbResult;
using Kind = UsbRecord::Kind;

// Ids are bus, then address. C has the lowest address (3) but the higher bus, so sorting by
// address alone would put it first, while sorting by bus and then address gives A, B, C.
constexpr UsbDeviceId kChipA{1, 4};
constexpr UsbDeviceId kChipB{1, 9};
constexpr UsbDeviceId kChipC{2, 3};

// Collects the values a routine was called with, from whichever thread.
class Calls {
public:
    // The returned routine holds a bare pointer to this object, so it must not be called once the
    // object is gone. Either the library is destroyed first or the routine is removed from it.
    platform::ChipLibrary::Routine routine()
    {
        return [this](std::int32_t status) {
            std::lock_guard lock(mutex_);
            values_.push_back(status);
            if (std::this_thread::get_id() == caller_)
                onCallerThread_ = true;
            // Notified with the lock held, after the value is stored, so a waiter that wakes finds
            // the new count.
            changed_.notify_all();
        };
    }
    // Waits (bounded) until at least `count` calls came.
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        // The result is the predicate's last value: after five seconds without enough calls it is
        // false, and the test fails instead of hanging.
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return values_.size() >= count; });
    }
    std::vector<std::int32_t> values() const
    {
        std::lock_guard lock(mutex_);
        return values_;
    }
    bool onCallerThread() const
    {
        std::lock_guard lock(mutex_);
        return onCallerThread_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::int32_t> values_;
    // Taken when the object is constructed, so it must be created on the thread that the routine
    // is expected not to run on.
    std::thread::id caller_ = std::this_thread::get_id();
    bool onCallerThread_ = false;
};

// Neighbouring 31-byte pieces start 217 apart modulo 251 (31 * 7), so a swapped, repeated or
// dropped piece changes the sequence. For example, seed 3 starts 3, 10, 17.
std::vector<std::uint8_t> pattern(std::size_t size, int seed = 0)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t((i * 7 + std::size_t(seed)) % 251);
    return bytes;
}

// Warnings logged while the object lives.
class WarningLog {
public:
    // Qt takes a plain function pointer as handler, so the lambda can't capture this and reaches
    // the object through current(). The pointer is set before the handler is installed and cleared
    // only after the previous one is back, so the handler doesn't meet a null. Only one such
    // object may live at a time, because a second would take over the pointer.
    WarningLog()
    {
        current() = this;
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                current()->lines.push_back(text);
        });
    }
    ~WarningLog()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    std::vector<QString> lines;

private:
    static WarningLog*& current()
    {
        static WarningLog* log = nullptr;
        return log;
    }
    QtMessageHandler previous_ = nullptr;
};

// The bus is shared between the test and the fake transport that the library owns. The test can
// therefore steer it while the library runs and still read its records after library.reset().
// Tests that loop over cases replace the bus and call start() again for each case.
class Ch341ChipLibraryTest : public ::testing::Test {
protected:
    void start(Ch341ChipLibrary::Options options = {})
    {
        library = std::make_unique<Ch341ChipLibrary>(std::make_unique<FakeUsbTransport>(bus), options);
    }
    // The unit is returned so that a test can load its reply and look at what was written to it;
    // the bus holds the same object.
    std::shared_ptr<FakeUnit> plugUnit(UsbDeviceId id)
    {
        auto unit = std::make_shared<FakeUnit>();
        bus->plug(id, unit);
        return unit;
    }
    // Chip A on the bus, the library started and index 0 (chip A) open.
    std::shared_ptr<FakeUnit> startWithChipOpen()
    {
        auto unit = plugUnit(kChipA);
        start();
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a
        // function returning void.
        EXPECT_NE(library->openDevice(0), -1);
        return unit;
    }
    std::vector<UsbRecord> recordsOf(Kind kind) const
    {
        std::vector<UsbRecord> out;
        for (const UsbRecord& r : bus->records()) {
            if (r.kind == kind)
                out.push_back(r);
        }
        return out;
    }

    std::shared_ptr<FakeUsbBus> bus = std::make_shared<FakeUsbBus>();
    std::unique_ptr<Ch341ChipLibrary> library;
};

// --- chip indexes and open counts -------------------------------------------------------

TEST_F(Ch341ChipLibraryTest, IndexesFollowBusThenAddressAndAnIndexWithoutChipGivesMinusOne)
{
    // Plugged in reverse, and the fake also lists its chips from the highest id down, so the
    // expected order can only come from the library's own sorting.
    bus->plug(kChipC);
    bus->plug(kChipB);
    bus->plug(kChipA);
    start();
    const struct {
        std::int32_t index;
        UsbDeviceId chip;
    } cases[] = {{0, kChipA}, {1, kChipB}, {2, kChipC}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_NE(library->openDevice(c.index), -1);
        EXPECT_EQ(bus->chip(c.chip).handles, 1);
        EXPECT_TRUE(bus->chip(c.chip).claimed);
    }
    for (std::int32_t index : {3, 127, 128, -1})
        EXPECT_EQ(library->openDevice(index), -1) << index;
    // The fake records control, bulk and interrupt transfers only; opening and claiming show up in
    // the chip's counters instead.
    EXPECT_TRUE(bus->records().empty()) << "opening transfers nothing";
}

TEST_F(Ch341ChipLibraryTest, OpenCountKeepsOneClaimedHandleUntilTheLastClose)
{
    bus->plug(kChipA);
    // The fake's claim takes the interface away from the kernel driver and sets detached, which is
    // checked below.
    bus->with(kChipA, [](FakeUsbBus::Chip& c) { c.kernelDriver = true; });
    start();
    ASSERT_NE(library->openDevice(0), -1);
    ASSERT_NE(library->openDevice(0), -1);
    // opens counts the handles ever made and handles those open now. The second openDevice must
    // only raise the library's count: a second claim on the fake would return Busy.
    EXPECT_EQ(bus->chip(kChipA).opens, 1);
    EXPECT_TRUE(bus->chip(kChipA).detached);
    EXPECT_TRUE(bus->chip(kChipA).claimed);

    library->closeDevice(0);
    EXPECT_TRUE(bus->chip(kChipA).claimed);
    EXPECT_EQ(bus->chip(kChipA).handles, 1);
    library->closeDevice(0);
    EXPECT_FALSE(bus->chip(kChipA).claimed);
    EXPECT_EQ(bus->chip(kChipA).handles, 0);
    library->closeDevice(0);  // one close too many changes nothing
    EXPECT_EQ(bus->chip(kChipA).handles, 0);

    // After the count fell to zero, a new open needs a new handle, so opens goes from 1 to 2. The
    // claim succeeds only because the last close released the interface.
    ASSERT_NE(library->openDevice(0), -1);
    EXPECT_EQ(bus->chip(kChipA).opens, 2);
    EXPECT_TRUE(bus->chip(kChipA).claimed);
}

TEST_F(Ch341ChipLibraryTest, AChipThatShiftedIndexIsSharedNotOpenedTwice)
{
    bus->plug(kChipA);
    bus->plug(kChipB);
    start();
    ASSERT_NE(library->openDevice(1), -1);  // chip B
    // Chip B was opened as index 1 and is index 0 from here on. The library has to recognise the
    // chip by its identity, not its index, and share the handle it already has.
    bus->pull(kChipA);                       // B is now the first chip
    ASSERT_NE(library->openDevice(0), -1);
    EXPECT_EQ(bus->chip(kChipB).opens, 1);
    // Both indexes now count on the same handle, so closing one must leave the chip claimed for
    // the other.
    library->closeDevice(0);
    EXPECT_TRUE(bus->chip(kChipB).claimed) << "index 1 still holds it";
    library->closeDevice(1);
    EXPECT_FALSE(bus->chip(kChipB).claimed);
}

TEST_F(Ch341ChipLibraryTest, ARefusedOpenOrClaimGivesMinusOneAndLogsItsCauseOnce)
{
    const struct {
        const char* name;
        UsbResult open;
        UsbResult claim;
        const char* cause;
    } cases[] = {
        {"no permission", UsbResult::Access, UsbResult::Ok, "access denied"},
        {"claimed elsewhere", UsbResult::Ok, UsbResult::Busy, "busy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own bus, so handle counts and faults from the case before can't leak
        // in.
        bus = std::make_shared<FakeUsbBus>();
        bus->plug(kChipA);
        bus->with(kChipA, [&](FakeUsbBus::Chip& chip) {
            chip.openResult = c.open;
            chip.claimResult = c.claim;
        });
        start();
        // Created after start(), so that only warnings from the two open attempts are counted.
        // Both attempts fail for the same cause, and the second must stay silent.
        WarningLog log;
        EXPECT_EQ(library->openDevice(0), -1);
        EXPECT_EQ(library->openDevice(0), -1);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.lines[0].contains(QLatin1String(c.cause))) << log.lines[0].toStdString();
        // With a refused open no handle was ever made. With a refused claim the handle already
        // exists, and the library must close it again.
        EXPECT_EQ(bus->chip(kChipA).handles, 0) << "a handle whose claim failed is closed";
        library.reset();
    }
}

// --- bytes on the wire ------------------------------------------------------------------

TEST_F(Ch341ChipLibraryTest, OpenSequenceSendsOnlyTheModeRegisterWrite)
{
    plugUnit(kChipA);
    start();
    Calls calls;
    ASSERT_NE(library->openDevice(0), -1);
    EXPECT_TRUE(library->setDeviceNotify(0, calls.routine()));
    EXPECT_TRUE(library->setParaMode(0, 2));
    EXPECT_TRUE(library->setIntRoutine(0, calls.routine()));

    // Filtered by kind because setIntRoutine also leaves a record, its submitted interrupt
    // transfer, which is not part of the mode write.
    const std::vector<UsbRecord> control = recordsOf(Kind::Control);
    ASSERT_EQ(control.size(), 1u);
    // The fake switches its unit to mode 2 only for exactly this request, value and index.
    EXPECT_EQ(control[0].request, 0x9a);
    EXPECT_EQ(control[0].value, 0x2525);
    EXPECT_EQ(control[0].index, 0x0202);
    EXPECT_LE(control[0].timeoutMs, 100u);
    EXPECT_TRUE(recordsOf(Kind::BulkOut).empty());
    EXPECT_TRUE(recordsOf(Kind::BulkIn).empty());

    bus->clearRecords();
    // The refusal must come before any transfer, hence the cleared records and the check that they
    // stay empty.
    EXPECT_FALSE(library->setParaMode(0, 1)) << "only the memory mode is known";
    EXPECT_TRUE(bus->records().empty());
}

TEST_F(Ch341ChipLibraryTest, WritesGoAsWritePacketsInOneBulkTransfer)
{
    const struct {
        std::uint32_t size;
        // Each started group of 31 data bytes adds one command byte. 32 bytes need two packets, so
        // 34 bytes are sent. 4032 is 130 * 31 + 2, which gives 130 full packets and a last one of
        // 3 bytes.
        int transferBytes;  // packets of 0xA6 + 31 data bytes; the last one shorter
    } cases[] = {{1, 2}, {31, 32}, {32, 34}, {62, 64}, {4032, 130 * 32 + 3}};
    auto unit = startWithChipOpen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        bus->clearRecords();
        // The unit appends every write to this buffer, so it has to be emptied between cases for
        // the comparison at the end.
        unit->written.clear();
        const std::vector<std::uint8_t> data = pattern(c.size, int(c.size));
        std::uint32_t length = c.size;
        EXPECT_TRUE(library->memWriteAddr0(0, data.data(), &length));
        EXPECT_EQ(length, c.size);
        ASSERT_EQ(bus->records().size(), 1u);
        const UsbRecord r = bus->records()[0];
        EXPECT_EQ(r.kind, Kind::BulkOut);
        EXPECT_EQ(r.endpoint, 0x02);
        EXPECT_LE(r.timeoutMs, 100u);
        ASSERT_EQ(int(r.bytes.size()), c.transferBytes);
        std::vector<std::uint8_t> carried;
        // Takes the packets apart again: the byte at each multiple of 32 must be the command, the
        // rest is data. The min() ends the last packet where the transfer ends; with 34 bytes the
        // second packet is just bytes 32 and 33.
        for (std::size_t at = 0; at < r.bytes.size(); at += 32) {
            EXPECT_EQ(r.bytes[at], 0xa6) << "packet at " << at;
            carried.insert(carried.end(), r.bytes.begin() + long(at) + 1,
                           r.bytes.begin() + long(std::min(at + 32, r.bytes.size())));
        }
        EXPECT_EQ(carried, data);
        EXPECT_EQ(unit->written, data);
    }
    bus->clearRecords();
    std::uint32_t none = 0;
    // A length of zero succeeds without a transfer, and the data pointer may then be null.
    EXPECT_TRUE(library->memWriteAddr0(0, nullptr, &none));
    EXPECT_TRUE(bus->records().empty());
}

TEST_F(Ch341ChipLibraryTest, ReadsGoAsQueuedPiecesOfAtMost31Bytes)
{
    const struct {
        std::uint32_t size;
        std::vector<int> pieces;
        // How many bulkQueue() calls the pieces are spread over; the fake numbers each call. 4034
        // bytes are 130 pieces of 31 and one of 4, 131 in all, carried by nine queues.
        int queues;
    } cases[] = {
        {1, {1}, 1},
        {31, {31}, 1},
        {32, {31, 1}, 1},
        {4034, [] {
             std::vector<int> p(130, 31);
             p.push_back(4);
             return p;
         }(), 9},
    };
    auto unit = startWithChipOpen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        bus->clearRecords();
        const std::vector<std::uint8_t> reply = pattern(c.size, 3);
        unit->reply.assign(reply.begin(), reply.end());
        std::vector<std::uint8_t> buffer(c.size, 0xee);
        std::uint32_t length = c.size;
        EXPECT_TRUE(library->memReadAddr0(0, buffer.data(), &length));
        EXPECT_EQ(length, c.size);
        EXPECT_EQ(buffer, reply);

        const std::vector<UsbRecord> records = bus->records();
        // Two transfers for each piece, the read command and then the read itself. This must be
        // fatal, as the loop below indexes the records by that count.
        ASSERT_EQ(records.size(), 2 * c.pieces.size());
        std::set<int> queues;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            const UsbRecord& out = records[2 * i];
            const UsbRecord& in = records[2 * i + 1];
            EXPECT_EQ(out.kind, Kind::BulkOut);
            EXPECT_EQ(out.endpoint, 0x02);
            EXPECT_EQ(out.bytes, (std::vector<std::uint8_t>{0xac, std::uint8_t(c.pieces[i])})) << "piece " << i;
            EXPECT_EQ(in.kind, Kind::BulkIn);
            EXPECT_EQ(in.endpoint, 0x82);
            EXPECT_EQ(in.length, c.pieces[i]) << "piece " << i;
            // A command and its read belong in the same queue: if the command fails, the queue
            // stops and the read that depends on it does not run.
            EXPECT_EQ(in.queue, out.queue);
            EXPECT_LE(out.timeoutMs, 100u);
            EXPECT_LE(in.timeoutMs, 100u);
            queues.insert(in.queue);
        }
        EXPECT_EQ(int(queues.size()), c.queues);
    }
}

TEST_F(Ch341ChipLibraryTest, AFailedOrShortTransferStopsAtOnceAndReportsWhatCameWhole)
{
    const struct {
        const char* name;
        std::uint32_t replyBytes;  // what the unit has
        // Counted from 0, so even numbers are read commands and odd ones the reads that follow.
        // Number 5 is the read of the third piece: cut to 10 bytes, it gives 31 + 31 + 10 = 72
        // bytes after 6 transfers.
        int failAt;                // bulk transfer that fails (-1: none)
        UsbResult result;
        int actual;
        std::uint32_t expectRead;
        std::size_t expectTransfers;
    } cases[] = {
        {"unit has fewer bytes", 40, -1, UsbResult::Ok, 0, 40, 4},
        {"second piece times out", 100, 3, UsbResult::TimedOut, 0, 31, 4},
        {"read command not sent", 100, 2, UsbResult::TimedOut, 0, 31, 3},
        {"a piece comes short", 100, 5, UsbResult::Ok, 10, 72, 6},
        {"stall on the first piece", 100, 1, UsbResult::Stall, 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bus = std::make_shared<FakeUsbBus>();
        auto unit = plugUnit(kChipA);
        start();
        ASSERT_NE(library->openDevice(0), -1);
        const std::vector<std::uint8_t> reply = pattern(c.replyBytes);
        unit->reply.assign(reply.begin(), reply.end());
        // Counts from the next bulk transfer on. Opening causes none, so the number matches the
        // position within the read below.
        if (c.failAt >= 0)
            bus->failBulk(c.failAt, c.result, c.actual);

        // Room for four pieces of 31, more than any case delivers. The fill is not zero, so the
        // check on the cleared tail can tell clearing from leaving the bytes alone.
        std::vector<std::uint8_t> buffer(124, 0xee);
        std::uint32_t length = std::uint32_t(buffer.size());
        EXPECT_FALSE(library->memReadAddr0(0, buffer.data(), &length));
        EXPECT_EQ(length, c.expectRead);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + length, reply.begin()));
        EXPECT_TRUE(std::all_of(buffer.begin() + length, buffer.end(), [](std::uint8_t b) { return b == 0; }))
            << "the part not read is cleared";
        // The fake leaves the rest of a stopped queue out of the records, but a further queue
        // would be recorded, so this also shows that the library started none.
        EXPECT_EQ(bus->records().size(), c.expectTransfers) << "nothing runs after the failed transfer";
        for (const UsbRecord& r : bus->records())
            EXPECT_LE(r.timeoutMs, 100u);
        library.reset();
    }
}

TEST_F(Ch341ChipLibraryTest, AWriteThatTimesOutReportsTheDataBytesItCarried)
{
    startWithChipOpen();
    bus->failBulk(0, UsbResult::TimedOut, 2 * 32 + 5);  // two packets and 4 data bytes of the third
    const std::vector<std::uint8_t> data = pattern(100);
    std::uint32_t length = 100;
    EXPECT_FALSE(library->memWriteAddr0(0, data.data(), &length));
    // The transfer ended after 69 bytes, in packets of 32, 32 and 5. Each loses its command byte,
    // leaving 31 + 31 + 4 = 66 data bytes; the caller must not be told the raw count.
    EXPECT_EQ(length, 2u * 31 + 4);
    ASSERT_EQ(bus->records().size(), 1u);
    EXPECT_LE(bus->records()[0].timeoutMs, 100u);
}

TEST_F(Ch341ChipLibraryTest, CallsOnAChipNotOpenFailWithoutTransfers)
{
    // The chip is on the bus but openDevice is not called, so the failures come from the missing
    // open and not from a missing chip.
    plugUnit(kChipA);
    start();
    std::vector<std::uint8_t> buffer(8, 0xee);
    std::uint32_t length = 8;
    EXPECT_FALSE(library->memReadAddr0(0, buffer.data(), &length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(8, 0));
    // The length is both input and output, and the failed read set it to 0, so it needs its value
    // back before the next call.
    length = 8;
    EXPECT_FALSE(library->memWriteAddr0(0, buffer.data(), &length));
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(library->setParaMode(0, 2));
    Calls calls;
    EXPECT_FALSE(library->setIntRoutine(0, calls.routine()));
    EXPECT_TRUE(bus->records().empty());
}

// --- interrupt and device notices ---------------------------------------------------------

TEST_F(Ch341ChipLibraryTest, EachInterruptReachesTheRoutineOnTheEventThreadAndIsResubmitted)
{
    startWithChipOpen();
    Calls calls;
    ASSERT_TRUE(library->setIntRoutine(0, calls.routine()));
    // The status is taken from bytes 1 and 2, low byte first: 0x34 and 0x12 give 0x1234.
    bus->raiseInterrupt(kChipA, {0x00, 0x34, 0x12, 0, 0, 0, 0, 0});
    ASSERT_TRUE(calls.waitFor(1));
    bus->raiseInterrupt(kChipA, {0x00, 0x01, 0x00, 0, 0, 0, 0, 0});
    ASSERT_TRUE(calls.waitFor(2));
    EXPECT_EQ(calls.values(), (std::vector<std::int32_t>{0x1234, 0x0001}));
    EXPECT_FALSE(calls.onCallerThread());

    // waitFor() can return while the event thread is still inside the round that called the
    // routine. sync() waits for a later round, so the resubmission has been recorded by then.
    ASSERT_TRUE(bus->sync());
    const std::vector<UsbRecord> submitted = recordsOf(Kind::Interrupt);
    // One submission from setIntRoutine and one after each of the two interrupts.
    ASSERT_EQ(submitted.size(), 3u) << "one pending transfer, resubmitted after each completion";
    for (const UsbRecord& r : submitted) {
        EXPECT_EQ(r.endpoint, 0x81);
        EXPECT_EQ(r.length, 8);
    }
    EXPECT_EQ(bus->pendingInterrupts(), 1);
}

TEST_F(Ch341ChipLibraryTest, NoInterruptRoutineRunsAfterItWasSetToNone)
{
    startWithChipOpen();
    std::atomic<bool> removed{false};
    std::atomic<int> lateCalls{0};
    std::atomic<int> calls{0};
    ASSERT_TRUE(library->setIntRoutine(0, [&](std::int32_t) {
        ++calls;
        if (removed)
            ++lateCalls;
    }));
    std::atomic<bool> raising{true};
    // Raises interrupts without pause from a second thread, so that removing the routine happens
    // while deliveries are under way.
    std::thread unit([&] {
        while (raising)
            bus->raiseInterrupt(kChipA, {0, 0, 0, 0, 0, 0, 0, 0});
    });
    // Let some interrupts through before the routine goes.
    while (calls < 3)
        ASSERT_TRUE(bus->sync());
    // Must not return while the routine can still run. The flag is set directly afterwards, so a
    // call that comes later counts as late.
    EXPECT_TRUE(library->setIntRoutine(0, {}));
    removed = true;
    EXPECT_EQ(bus->pendingInterrupts(), 0) << "the pending transfer was cancelled and has completed";
    // Two full rounds of the event thread, with interrupts still being raised, give a late call
    // the chance to show itself.
    ASSERT_TRUE(bus->sync());
    ASSERT_TRUE(bus->sync());
    raising = false;
    // The thread uses the locals of this test by reference, so it has to end before they do.
    unit.join();
    EXPECT_EQ(lateCalls, 0);
}

TEST_F(Ch341ChipLibraryTest, ARoutineCallingBackIntoTheLibraryIsRefusedInsteadOfDeadlocking)
{
    startWithChipOpen();
    // Both results start as true, so finding false proves that the calls were made and refused.
    std::atomic<bool> readResult{true};
    std::atomic<bool> removeResult{true};
    Calls calls;
    auto done = calls.routine();
    // This runs on the event thread, which also has to deliver the completion of a cancelled
    // transfer. Waiting here for that completion would mean waiting for itself, so the library has
    // to refuse such calls.
    ASSERT_TRUE(library->setIntRoutine(0, [&](std::int32_t status) {
        std::uint8_t byte = 0;
        std::uint32_t length = 1;
        readResult = library->memReadAddr0(0, &byte, &length);
        removeResult = library->setIntRoutine(0, {});
        // closeDevice reports nothing, so its refusal is checked through the handle count at the
        // end.
        library->closeDevice(0);
        // Called last, so that both results are stored before the waiting test thread goes on.
        done(status);
    }));
    bus->raiseInterrupt(kChipA, {0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(calls.waitFor(1));
    EXPECT_FALSE(readResult);
    EXPECT_FALSE(removeResult);
    EXPECT_EQ(bus->chip(kChipA).handles, 1) << "the close from the routine was refused";
}

TEST_F(Ch341ChipLibraryTest, ClosingTheLastHandleEndsThePendingInterruptFirst)
{
    startWithChipOpen();
    Calls calls;
    ASSERT_TRUE(library->setIntRoutine(0, calls.routine()));
    ASSERT_EQ(bus->pendingInterrupts(), 1);
    library->closeDevice(0);
    EXPECT_EQ(bus->pendingInterrupts(), 0);
    // This is the check that proves the order. The fake also drops a pending transfer when its
    // handle is destroyed, so the zero above would appear even if the handle were closed too
    // early.
    EXPECT_EQ(bus->closedWhilePending(), 0);
    EXPECT_EQ(bus->chip(kChipA).handles, 0);
}

TEST_F(Ch341ChipLibraryTest, ArrivalAndDepartureReachTheNotifyRoutine)
{
    const struct {
        const char* name;
        bool hotplug;
    } cases[] = {{"hotplug", true}, {"periodic scan", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bus = std::make_shared<FakeUsbBus>();
        // When unsupported, the fake refuses the registration and sends no events, so the library
        // can learn of changes only by listing the devices again.
        bus->setHotplugSupported(c.hotplug);
        plugUnit(kChipA);
        start({std::chrono::milliseconds(1)});
        EXPECT_EQ(bus->hotplugRegistered(), c.hotplug);
        Calls calls;
        ASSERT_NE(library->openDevice(0), -1);
        ASSERT_TRUE(library->setDeviceNotify(0, calls.routine()));

        plugUnit(kChipB);
        // Each change is awaited before the next one. With the periodic scan, a chip plugged and
        // pulled between two scans would go unnoticed.
        ASSERT_TRUE(calls.waitFor(1));
        bus->pull(kChipB);
        ASSERT_TRUE(calls.waitFor(2));
        // The routine set for index 0 is told about chip B too: 3 for the arrival, 0 for the
        // departure.
        EXPECT_EQ(calls.values(), (std::vector<std::int32_t>{3, 0}));
        EXPECT_FALSE(calls.onCallerThread());

        ASSERT_TRUE(library->setDeviceNotify(0, {}));
        plugUnit(kChipC);
        // Gives the event thread two whole rounds after the plug, enough time for an unwanted
        // notice to arrive.
        ASSERT_TRUE(bus->sync());
        ASSERT_TRUE(bus->sync());
        EXPECT_EQ(calls.values().size(), 2u) << "no notice after the routine was removed";
        library.reset();
    }
}

TEST_F(Ch341ChipLibraryTest, APulledChipFailsItsCallsAtOnce)
{
    startWithChipOpen();
    Calls notices;
    Calls interrupts;
    ASSERT_TRUE(library->setDeviceNotify(0, notices.routine()));
    ASSERT_TRUE(library->setIntRoutine(0, interrupts.routine()));
    bus->pull(kChipA);
    // Once the notice is in, the library knows that the chip is gone. The calls below rely on that
    // to fail without a transfer.
    ASSERT_TRUE(notices.waitFor(1));
    ASSERT_TRUE(bus->sync());
    EXPECT_EQ(bus->pendingInterrupts(), 0) << "the interrupt transfer ended with the device";
    bus->clearRecords();

    std::vector<std::uint8_t> buffer(62, 0xee);
    std::uint32_t length = 62;
    EXPECT_FALSE(library->memReadAddr0(0, buffer.data(), &length));
    EXPECT_EQ(length, 0u);
    length = 62;
    EXPECT_FALSE(library->memWriteAddr0(0, buffer.data(), &length));
    EXPECT_FALSE(library->setParaMode(0, 2));
    EXPECT_EQ(library->openDevice(0), -1);
    EXPECT_TRUE(bus->records().empty()) << "a chip known to be gone is not asked";
    // Closing an index whose chip has gone must still be accepted.
    library->closeDevice(0);
    // The pending transfer ended with NoDevice, which must not be passed on as an interrupt.
    EXPECT_TRUE(interrupts.values().empty());
}

// --- teardown ---------------------------------------------------------------------------------

TEST_F(Ch341ChipLibraryTest, TeardownEndsEverythingBeforeLibusbExits)
{
    plugUnit(kChipA);
    plugUnit(kChipB);
    start();
    Calls calls;
    for (std::int32_t index : {0, 1}) {
        ASSERT_NE(library->openDevice(index), -1);
        ASSERT_TRUE(library->setDeviceNotify(index, calls.routine()));
        ASSERT_TRUE(library->setIntRoutine(index, calls.routine()));
    }
    // Teardown has to release the chip whatever its open count; no closeDevice call is made in
    // this test.
    ASSERT_NE(library->openDevice(1), -1);  // still opened twice when the library goes
    // Leaves an interrupt to be delivered just as the library goes, so teardown runs against a
    // busy event thread.
    bus->raiseInterrupt(kChipA, {0, 1, 0, 0, 0, 0, 0, 0});
    library.reset();

    // A snapshot taken in the fake transport's destructor. It shows what the library had already
    // ended by the time it let go of the transport, not the state after everything was destroyed.
    const FakeUsbBus::Exit exit = bus->exit();
    EXPECT_TRUE(exit.exited);
    EXPECT_FALSE(exit.eventsRunning) << "the event thread was joined first";
    EXPECT_FALSE(exit.hotplugRegistered);
    EXPECT_EQ(exit.pendingInterrupts, 0);
    EXPECT_EQ(exit.openHandles, 0);
    EXPECT_EQ(bus->closedWhilePending(), 0);
    EXPECT_FALSE(bus->chip(kChipA).claimed);
    EXPECT_FALSE(bus->chip(kChipB).claimed);
}

} // namespace

namespace {

// Over the real libusb, on a machine without a CH341: it starts, finds nothing, and
// tears its event thread and hotplug registration down cleanly.
TEST(Ch341ChipLibraryOverLibusb, WithoutAChipEveryIndexGivesMinusOneAndTeardownIsClean)
{
    // An attached chip would make index 0 valid and contradict the expectations, so the test is
    // skipped then.
    if (!platform::makeLibusbTransport()->listDevices(Ch341ChipLibrary::kVendorId, Ch341ChipLibrary::kProductId).empty())
        GTEST_SKIP() << "a CH341 is attached here";
    Ch341ChipLibrary library;
    Calls calls;
    for (std::int32_t index : {0, 1, 127})
        EXPECT_EQ(library.openDevice(index), -1);
    // Device notices don't need an open chip, while an interrupt routine does.
    EXPECT_TRUE(library.setDeviceNotify(0, calls.routine()));
    EXPECT_FALSE(library.setIntRoutine(0, calls.routine()));
    std::uint8_t buffer[4] = {1, 2, 3, 4};
    std::uint32_t length = 4;
    EXPECT_FALSE(library.memReadAddr0(0, buffer, &length));
    EXPECT_EQ(length, 0u);
    // calls is declared after library and therefore destroyed first, so the routine pointing to it
    // is removed before the test ends.
    EXPECT_TRUE(library.setDeviceNotify(0, {}));
}

} // namespace
