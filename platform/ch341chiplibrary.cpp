/*
 * Drives parallel interface chips over USB for callers that address them by index, with blocking
 * bulk transfers for data and a standing interrupt transfer for notices. Opening binds an index to
 * a shared chip record. Reads and writes run on the caller's thread through that record, while one
 * event thread completes interrupt transfers, follows chips that come and go, and calls the
 * routines. A chip found missing by either thread is marked gone, and its index is refused until
 * closed as often as it was opened. Chips must be released while the event thread still runs,
 * because a release waits for the pending interrupt transfer to complete.
 */
#include "platform/ch341chiplibrary.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace platform {

namespace {

constexpr int kInterface = 0;
constexpr std::uint8_t kBulkOut = 0x02;
constexpr std::uint8_t kBulkIn = 0x82;
constexpr std::uint8_t kInterruptIn = 0x81;
constexpr int kInterruptLength = 8;

// The mode-register write that puts the parallel port in mode 2 (memory mode).
constexpr std::uint8_t kSetModeRequest = 0x9a;
constexpr std::uint16_t kMemoryModeValue = 0x2525;
constexpr std::uint16_t kMemoryModeIndex = 0x0202;

// Memory-mode commands on the bulk pipe: a write packet carries 31 data bytes after
// its command byte; a read command asks for up to 31 bytes.
constexpr std::uint8_t kWriteCommand = 0xa6;
constexpr std::uint8_t kReadCommand = 0xac;
constexpr std::uint32_t kPacketSize = 32;
// One less than kPacketSize, for the command byte; dataCarried() and the packing in
// memWriteAddr0() both rely on that difference.
constexpr std::uint32_t kPieceSize = 31;

// Longest single wait for events, so run() looks at `stopping` again within about this time even
// without a wake-up.
constexpr unsigned kEventWaitMs = 100;

constexpr std::int32_t kArrived = 3;
constexpr std::int32_t kRemoved = 0;

// Data bytes carried by the first `sent` bytes of a write transfer.
std::uint32_t dataCarried(std::uint32_t sent)
{
    // A trailing partial packet also starts with a command byte. 34 bytes sent are one full packet
    // (31 data bytes) and a tail of 2 (1 data byte), so 32; with 33 sent, the tail is a bare
    // command and the result is 31.
    const std::uint32_t tail = sent % kPacketSize;
    return sent / kPacketSize * kPieceSize + (tail > 0 ? tail - 1 : 0);
}

} // namespace

// Threads: the caller's (every public call, serialised by apiMutex) and the event
// thread (completions, hotplug, scans). What both touch is under `mutex`; routines are
// called and changed under `routineMutex`, so that once a setter returned the old
// routine is neither running nor called again. No lock is held across a blocking
// transfer, since its completion may need the event thread.
struct Ch341ChipLibrary::State {
    struct Chip {
        UsbDeviceId id;
        // Null once release() has run; stop() tests this so as not to release a chip twice.
        std::unique_ptr<UsbDevice> usb;
        // Sum of the opens over all indexes bound to this chip. Opened twice as index 0 and once
        // as index 1, it is 3 while the bindings hold 2 and 1. The chip is released when it
        // reaches 0.
        int openCount = 0;
        // Under `mutex`.
        bool gone = false;
        // Whether interruptDone() should submit the next transfer after a completion.
        bool interruptWanted = false;
        // True from a successful submission until interruptDone() has finished with its
        // completion. While it is true, the callback still holds a raw pointer to this chip, so
        // neither the chip nor its `usb` may be destroyed.
        bool interruptPending = false;
        // Under `routineMutex`.
        Routine interrupt;
    };
    struct Binding {
        std::shared_ptr<Chip> chip;
        int openCount = 0;
    };

    std::unique_ptr<UsbTransport> transport;
    Options options;

    std::mutex apiMutex;
    // Writers hold both locks, so reading under either one is enough: public calls read it under
    // apiMutex, the event thread under `mutex`.
    std::array<Binding, kMaxChips> bound;  // changed under apiMutex and mutex
    // Failures already reported, so that a caller that keeps retrying an open does not flood the
    // log. Used under apiMutex.
    std::set<std::tuple<UsbDeviceId, int, UsbResult>> logged;

    std::mutex mutex;
    std::condition_variable interruptIdle;

    // Never held together with `mutex`: code that needs both takes one after the other, which
    // rules out a deadlock between them. A routine runs with this lock held, so it must not wait
    // for a thread that is setting a routine.
    std::mutex routineMutex;
    std::array<Routine, kMaxChips> notify;

    bool hotplug = false;
    std::vector<UsbDeviceId> seen;  // event thread only, once it runs
    std::atomic<bool> stopping{false};
    std::thread eventThread;

    // Out of range, or called from a routine (on the event thread, which the calls may
    // have to wait for).
    bool refused(std::int32_t index) const
    {
        return index < 0 || index >= kMaxChips || std::this_thread::get_id() == eventThread.get_id();
    }

    std::vector<UsbDeviceId> attached()
    {
        std::vector<UsbDeviceId> ids = transport->listDevices(kVendorId, kProductId);
        // The sorted position is the chip index, and the set differences in scan() need sorted
        // input. Dropping duplicates keeps one device from taking two indexes.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return ids;
    }

    void logOnce(UsbDeviceId id, int stage, UsbResult result)
    {
        if (!logged.insert({id, stage, result}).second)
            return;
        qWarning("CH341 at bus %u address %u: %s failed: %s", unsigned(id.bus), unsigned(id.address),
                 stage == 0 ? "open" : "claiming the interface", usbResultText(result));
    }

    // The open chip at `index` that is still attached, or null. Under apiMutex.
    Chip* usable(std::int32_t index)
    {
        // The pointer stays valid while the caller holds apiMutex, but the chip may still go away
        // right after the check; the transfer then reports it.
        Chip* chip = bound[index].chip.get();
        std::lock_guard lock(mutex);
        return chip && !chip->gone ? chip : nullptr;
    }

    void noteResult(Chip* chip, UsbResult result)
    {
        // Other failures, such as a timeout, leave the chip usable for the next call.
        if (result == UsbResult::NoDevice) {
            std::lock_guard lock(mutex);
            chip->gone = true;
        }
    }

    // Under `mutex`.
    void submitInterrupt(Chip* chip)
    {
        const UsbResult r = chip->usb->submitInterrupt(
            kInterruptIn, kInterruptLength,
            [this, chip](UsbResult result, std::span<const std::uint8_t> bytes) { interruptDone(chip, result, bytes); });
        // If the submission fails, no completion is expected, so the flag must stay false or
        // stopInterrupt() would wait forever.
        chip->interruptPending = r == UsbResult::Ok;
        if (r == UsbResult::NoDevice)
            chip->gone = true;
    }

    void interruptDone(Chip* chip, UsbResult result, std::span<const std::uint8_t> bytes)
    {
        if (result == UsbResult::Ok) {
            // The status is bytes 1 and 2, low byte first: 0x34 then 0x12 gives 0x1234. A shorter
            // answer still calls the routine, with 0.
            const std::int32_t status = bytes.size() >= 3 ? bytes[1] | (bytes[2] << 8) : 0;
            std::lock_guard lock(routineMutex);
            if (chip->interrupt)
                chip->interrupt(status);
        }
        std::lock_guard lock(mutex);
        chip->interruptPending = false;
        if (result == UsbResult::NoDevice)
            chip->gone = true;
        // A timeout only means that nothing was signalled, so listening goes on. Any other failure
        // ends it until setIntRoutine() starts it again.
        if (chip->interruptWanted && !chip->gone && (result == UsbResult::Ok || result == UsbResult::TimedOut))
            submitInterrupt(chip);
        else if (chip->interruptWanted && result != UsbResult::Cancelled && result != UsbResult::NoDevice)
            qWarning("CH341 at bus %u address %u: interrupt transfer stopped: %s", unsigned(chip->id.bus),
                     unsigned(chip->id.address), usbResultText(result));
        // Also reached when the resubmission failed. A successful one sets the flag again under
        // the same lock, so a waiter never sees the gap between two transfers.
        if (!chip->interruptPending) {
            chip->interruptWanted = false;
            interruptIdle.notify_all();
        }
    }

    // Removes the interrupt routine and waits until no interrupt transfer is pending.
    void stopInterrupt(Chip* chip)
    {
        {
            // Taking this lock also waits for a routine that is running now, since interruptDone()
            // holds it during the call.
            std::lock_guard lock(routineMutex);
            chip->interrupt = nullptr;
        }
        std::unique_lock lock(mutex);
        chip->interruptWanted = false;
        // Cancelling does not clear the flag; the completion does, in interruptDone().
        if (chip->interruptPending)
            chip->usb->cancelInterrupt();
        // The wait gives up `mutex`, which interruptDone() needs to clear the flag. This must not
        // run on the event thread, which would then wait for itself.
        interruptIdle.wait(lock, [chip] { return !chip->interruptPending; });
    }

    void release(Chip* chip)
    {
        // Comes first, as the pending transfer uses `usb`. The caller must not hold `mutex` or
        // routineMutex, and must keep the chip alive until this returns.
        stopInterrupt(chip);
        chip->usb->releaseInterface(kInterface);
        chip->usb.reset();
    }

    void changed(UsbDeviceId id, bool arrived)
    {
        // Marked before the routines run, so that whoever they alert already finds the chip
        // refused. An arrival does not revive a gone chip: it has to be closed and opened anew.
        if (!arrived) {
            std::lock_guard lock(mutex);
            for (const Binding& b : bound) {
                if (b.chip && b.chip->id == id)
                    b.chip->gone = true;
            }
        }
        std::lock_guard lock(routineMutex);
        // Every routine set hears of every chip, whatever index it was set for.
        for (const Routine& routine : notify) {
            if (routine)
                routine(arrived ? kArrived : kRemoved);
        }
    }

    void scan()
    {
        const std::vector<UsbDeviceId> now = attached();
        std::vector<UsbDeviceId> left, came;
        // With A and B seen before and B and C attached now, `left` is A and `came` is C. Removals
        // are reported before arrivals.
        std::set_difference(seen.begin(), seen.end(), now.begin(), now.end(), std::back_inserter(left));
        std::set_difference(now.begin(), now.end(), seen.begin(), seen.end(), std::back_inserter(came));
        seen = now;
        for (UsbDeviceId id : left)
            changed(id, false);
        for (UsbDeviceId id : came)
            changed(id, true);
    }

    void run()
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point nextScan = Clock::now() + options.scanInterval;
        while (!stopping.load()) {
            unsigned wait = kEventWaitMs;
            if (!hotplug) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextScan - Clock::now());
                // Sleeps no longer than until the next scan: 30 ms left waits 30, 400 ms left
                // waits 100, and an overdue scan waits 0.
                wait = unsigned(std::clamp<long long>(left.count(), 0, kEventWaitMs));
            }
            transport->handleEvents(wait);
            if (!hotplug && !stopping.load() && Clock::now() >= nextScan) {
                scan();
                nextScan = Clock::now() + options.scanInterval;
            }
        }
    }
};

Ch341ChipLibrary::Ch341ChipLibrary() : Ch341ChipLibrary(makeLibusbTransport()) {}

Ch341ChipLibrary::Ch341ChipLibrary(std::unique_ptr<UsbTransport> transport)
    : Ch341ChipLibrary(std::move(transport), Options{})
{
}

Ch341ChipLibrary::Ch341ChipLibrary(std::unique_ptr<UsbTransport> transport, Options options)
    : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.transport = std::move(transport);
    s.options = options;
    s.hotplug = s.transport->startHotplug(kVendorId, kProductId,
                                          [&s](UsbDeviceId id, bool arrived) { s.changed(id, arrived); });
    if (!s.hotplug)
        s.seen = s.attached();  // the chips already there are no news
    // Started last, because run() reads the transport, the options, `hotplug` and `seen` without a
    // lock.
    s.eventThread = std::thread([&s] { s.run(); });
}

Ch341ChipLibrary::~Ch341ChipLibrary()
{
    stop();
    // Only after stop(), when the event thread has ended and the bound chips have let go of their
    // devices.
    state_->transport.reset();
}

void Ch341ChipLibrary::stop()
{
    State& s = *state_;
    // A second call finds the thread joined and does nothing, so the destructor may follow an
    // explicit stop().
    if (!s.eventThread.joinable())
        return;
    {
        std::lock_guard api(s.apiMutex);
        {
            std::lock_guard lock(s.routineMutex);
            for (Routine& routine : s.notify)
                routine = nullptr;
        }
        for (State::Binding& b : s.bound) {
            // A chip bound to two indexes is met twice; its `usb` is null the second time.
            if (b.chip && b.chip->usb)
                s.release(b.chip.get());
        }
        // Cleared only now, since the bindings keep the chips alive during release(), and under
        // `mutex`, since changed() may be walking them.
        std::lock_guard lock(s.mutex);
        for (State::Binding& b : s.bound)
            b = {};
    }
    if (s.hotplug)
        s.transport->stopHotplug();
    // Set before the wake-up; otherwise the loop could wake, find it false and go back to waiting.
    s.stopping = true;
    s.transport->wakeEvents();
    s.eventThread.join();
}

std::int32_t Ch341ChipLibrary::openDevice(std::int32_t index)
{
    State& s = *state_;
    if (s.refused(index))
        return -1;
    std::lock_guard api(s.apiMutex);
    State::Binding& binding = s.bound[index];
    // An index in use never looks at the device list again, so it keeps its chip even when others
    // come or go and the order shifts.
    if (binding.chip) {
        std::lock_guard lock(s.mutex);
        if (binding.chip->gone)
            return -1;
        ++binding.openCount;
        ++binding.chip->openCount;
        return index;
    }
    const std::vector<UsbDeviceId> ids = s.attached();
    if (std::size_t(index) >= ids.size())
        return -1;
    const UsbDeviceId id = ids[index];

    // The device may already be open under another index (the order shifted since).
    std::shared_ptr<State::Chip> chip;
    {
        std::lock_guard lock(s.mutex);
        for (const State::Binding& b : s.bound) {
            // A gone chip is passed over even if its id matches, so a device plugged in again gets
            // a record of its own.
            if (b.chip && b.chip->id == id && !b.chip->gone)
                chip = b.chip;
        }
    }
    if (!chip) {
        UsbResult result = UsbResult::Ok;
        std::unique_ptr<UsbDevice> usb = s.transport->open(id, &result);
        if (!usb) {
            s.logOnce(id, 0, result);
            return -1;
        }
        result = usb->claimInterface(kInterface);
        if (result != UsbResult::Ok) {
            s.logOnce(id, 1, result);
            return -1;
        }
        chip = std::make_shared<State::Chip>();
        chip->id = id;
        chip->usb = std::move(usb);
    }
    // Goes from 0 to 1 for a new chip, and adds to the opens of the other indexes for a shared
    // one.
    ++chip->openCount;
    std::lock_guard lock(s.mutex);
    binding = {std::move(chip), 1};
    return index;
}

void Ch341ChipLibrary::closeDevice(std::int32_t index)
{
    State& s = *state_;
    if (s.refused(index))
        return;
    std::lock_guard api(s.apiMutex);
    State::Binding& binding = s.bound[index];
    if (!binding.chip)
        return;
    // Keeps the chip alive past the reset of the binding, which may hold the last other reference,
    // until release() is done.
    std::shared_ptr<State::Chip> chip = binding.chip;
    if (--binding.openCount == 0) {
        std::lock_guard lock(s.mutex);
        binding = {};
    }
    // Runs without `mutex`, which release() takes itself. Another index still bound to the chip
    // keeps it open.
    if (--chip->openCount == 0)
        s.release(chip.get());
}

bool Ch341ChipLibrary::setDeviceNotify(std::int32_t index, Routine routine)
{
    State& s = *state_;
    if (s.refused(index))
        return false;
    // Needs neither an open chip nor apiMutex, as the routines belong to the index and this lock
    // alone guards them.
    std::lock_guard lock(s.routineMutex);
    s.notify[index] = std::move(routine);
    return true;
}

bool Ch341ChipLibrary::setParaMode(std::int32_t index, std::int32_t mode)
{
    State& s = *state_;
    if (s.refused(index) || mode != 2)
        return false;
    std::lock_guard api(s.apiMutex);
    State::Chip* chip = s.usable(index);
    if (!chip)
        return false;
    const UsbResult r = chip->usb->controlOut(kSetModeRequest, kMemoryModeValue, kMemoryModeIndex, kTransferTimeoutMs);
    s.noteResult(chip, r);
    return r == UsbResult::Ok;
}

bool Ch341ChipLibrary::setIntRoutine(std::int32_t index, Routine routine)
{
    State& s = *state_;
    if (s.refused(index))
        return false;
    std::lock_guard api(s.apiMutex);
    // Not usable(), so that a routine can also be removed from a chip that is gone. Removing one
    // where no chip is open succeeds as well.
    State::Chip* chip = s.bound[index].chip.get();
    if (!routine) {
        if (chip)
            s.stopInterrupt(chip);
        return true;
    }
    if (!s.usable(index))
        return false;
    {
        // Stored before the submission, since the first completion may arrive at once on the event
        // thread.
        std::lock_guard lock(s.routineMutex);
        chip->interrupt = std::move(routine);
    }
    {
        std::lock_guard lock(s.mutex);
        chip->interruptWanted = true;
        // With a transfer already under way, the call merely replaces the routine.
        if (!chip->interruptPending)
            s.submitInterrupt(chip);
        if (chip->interruptPending)
            return true;
        chip->interruptWanted = false;
    }
    // The submission failed: the routine is taken out again, so that a false return leaves none
    // set.
    std::lock_guard lock(s.routineMutex);
    chip->interrupt = nullptr;
    return false;
}

bool Ch341ChipLibrary::memWriteAddr0(std::int32_t index, const std::uint8_t* buffer, std::uint32_t* length)
{
    State& s = *state_;
    if (!length)
        return false;
    // Read before it is zeroed, so that each early failure reports 0 bytes written.
    const std::uint32_t size = *length;
    *length = 0;
    if (s.refused(index))
        return false;
    std::lock_guard api(s.apiMutex);
    State::Chip* chip = s.usable(index);
    if (!chip || (!buffer && size > 0))
        return false;
    if (size == 0)
        return true;

    std::vector<std::uint8_t> packets;
    // Rounded up to whole packets: 40 bytes reserve 64, of which 42 are used, a packet of 32 and
    // one of 10.
    packets.reserve((size + kPieceSize - 1) / kPieceSize * kPacketSize);
    for (std::uint32_t at = 0; at < size; at += kPieceSize) {
        const std::uint32_t n = std::min(kPieceSize, size - at);
        packets.push_back(kWriteCommand);
        packets.insert(packets.end(), buffer + at, buffer + at + n);
    }
    UsbBulkTransfer transfer{kBulkOut, packets.data(), int(packets.size())};
    chip->usb->bulkQueue(std::span(&transfer, 1), kTransferTimeoutMs);
    // A failed transfer may still have sent part of its bytes, so the count returned comes from
    // what was sent, less the command bytes.
    s.noteResult(chip, transfer.result);
    *length = std::min(size, dataCarried(std::uint32_t(std::max(transfer.actual, 0))));
    return transfer.result == UsbResult::Ok && *length == size;
}

bool Ch341ChipLibrary::memReadAddr0(std::int32_t index, std::uint8_t* buffer, std::uint32_t* length)
{
    State& s = *state_;
    if (!length)
        return false;
    const std::uint32_t size = *length;
    if (!buffer) {
        *length = 0;
        return size == 0;
    }
    std::uint32_t got = 0;
    bool failed = s.refused(index);
    if (!failed) {
        std::lock_guard api(s.apiMutex);
        State::Chip* chip = s.usable(index);
        failed = !chip;
        // Filled completely before the queue takes pointers into it, as growing the vector would
        // move the commands. For 500 bytes the first queue has 16 pieces (496 bytes) and the
        // second has one of 4.
        std::vector<std::array<std::uint8_t, 2>> commands;
        std::vector<UsbBulkTransfer> queue;
        while (!failed && got < size) {
            // One queue: a read command and the read of its answer for each piece.
            commands.clear();
            queue.clear();
            for (std::uint32_t at = got; at < size && commands.size() < kReadPiecesPerQueue; at += kPieceSize)
                commands.push_back({kReadCommand, std::uint8_t(std::min(kPieceSize, size - at))});
            std::uint32_t at = got;
            for (auto& command : commands) {
                queue.push_back({kBulkOut, command.data(), 2});
                queue.push_back({kBulkIn, buffer + at, command[1]});
                at += command[1];
            }
            chip->usb->bulkQueue(queue, kTransferTimeoutMs);
            // Pieces count in order up to the first failure, so `got` is always an unbroken run
            // from the start of the buffer.
            for (std::size_t i = 0; i < queue.size() && !failed; i += 2) {
                const UsbBulkTransfer& out = queue[i];
                const UsbBulkTransfer& in = queue[i + 1];
                if (out.result != UsbResult::Ok || out.actual != out.length) {
                    s.noteResult(chip, out.result);
                    failed = true;
                } else if (in.result != UsbResult::Ok || in.actual != in.length) {
                    s.noteResult(chip, in.result);
                    // A short answer counts for the bytes that came, but still ends the read as
                    // failed.
                    if (in.result == UsbResult::Ok)
                        got += std::uint32_t(std::clamp(in.actual, 0, in.length));
                    failed = true;
                } else {
                    got += std::uint32_t(in.length);
                }
            }
        }
    }
    // Clears the rest, including what later pieces of a failed queue may have stored beyond the
    // gap.
    if (got < size)
        std::memset(buffer + got, 0, size - got);
    *length = got;
    return !failed;
}

} // namespace platform
