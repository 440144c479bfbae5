#pragma once
// A recording fake of the USB transport, with CH341 chips on a fake bus that answer
// like the real chip in memory mode: write packets (0xA6 + data) go to the unit behind
// the chip, a read command [0xAC, n] makes the next bulk IN deliver n bytes from it. The
// chip takes what the unit has to say at the first read after a write and serves it
// piece by piece; the unit's interrupt line completes the pending interrupt transfer.
//
// Everything lives in a FakeUsbBus that the test keeps, so that what happened can still
// be read after the library (which owns the transport) was destroyed. Completions and
// hotplug events run inside handleEvents(), on the library's event thread, as with
// libusb. sync() waits (bounded) until the event thread went once more round its loop.
#include "platform/simulatedchiplibrary.h"
#include "platform/usbtransport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ch341test {

using platform::UsbBulkTransfer;
using platform::UsbDeviceId;
using platform::UsbInterruptDone;
using platform::UsbResult;

struct UsbRecord {
    enum class Kind { Control, BulkOut, BulkIn, Interrupt };
    Kind kind = Kind::Control;
    UsbDeviceId device;
    std::uint8_t endpoint = 0;
    std::uint8_t request = 0;  // control
    std::uint16_t value = 0;   // control
    std::uint16_t index = 0;   // control
    std::vector<std::uint8_t> bytes;  // bulk OUT: sent; bulk IN: received
    int length = 0;                   // bytes asked (bulk IN, interrupt) or sent (bulk OUT)
    unsigned timeoutMs = 0;
    int queue = -1;                   // which bulk queue it belonged to
    UsbResult result = UsbResult::Ok;
};

// A unit that keeps what was written and answers reads from a reply it was given.
class FakeUnit : public platform::SimulatedDevice {
public:
    std::vector<std::uint8_t> written;
    std::deque<std::uint8_t> reply;
    std::int32_t mode = -1;

    void hostWrite(const std::uint8_t* data, std::size_t size) override { written.insert(written.end(), data, data + size); }
    std::size_t hostRead(std::uint8_t* buffer, std::size_t size) override
    {
        std::size_t n = 0;
        for (; n < size && !reply.empty(); ++n) {
            buffer[n] = reply.front();
            reply.pop_front();
        }
        return n;
    }
};

class FakeUsbBus : public std::enable_shared_from_this<FakeUsbBus> {
public:
    struct Chip {
        UsbDeviceId id;
        std::shared_ptr<platform::SimulatedDevice> unit;
        bool kernelDriver = false;   // a kernel driver holds interface 0
        UsbResult openResult = UsbResult::Ok;
        UsbResult claimResult = UsbResult::Ok;
        // Filled in by the fake.
        bool detached = false;
        bool claimed = false;
        int opens = 0;       // handles opened so far
        int handles = 0;     // handles open now
        int pendingRead = 0; // bytes asked by the last read command
        std::deque<std::uint8_t> readable;  // fetched from the unit, not yet read
        std::deque<std::vector<std::uint8_t>> interrupts;  // raised, not yet delivered
    };

    // --- the bus, as the test drives it -------------------------------------------------
    void setHotplugSupported(bool supported)
    {
        std::lock_guard lock(mutex_);
        hotplugSupported_ = supported;
    }

    // Attaches a chip; with hotplug registered, an arrival event follows.
    void plug(UsbDeviceId id, std::shared_ptr<platform::SimulatedDevice> unit = std::make_shared<FakeUnit>())
    {
        {
            std::lock_guard lock(mutex_);
            Chip& chip = chips_[key(id)];
            chip = Chip{};
            chip.id = id;
            chip.unit = std::move(unit);
            chip.unit->setInterruptLine([bus = weak_from_this(), id] {
                if (auto b = bus.lock())
                    b->lineRaised(id);
            });
            if (hotplug_)
                hotplugEvents_.push_back({id, true});
        }
        wake();
    }
    void pull(UsbDeviceId id)
    {
        {
            std::lock_guard lock(mutex_);
            chips_.erase(key(id));
            if (hotplug_)
                hotplugEvents_.push_back({id, false});
        }
        wake();
    }
    // Changes a chip in place (faults, kernel driver); `change` runs under the bus lock.
    void with(UsbDeviceId id, const std::function<void(Chip&)>& change)
    {
        std::lock_guard lock(mutex_);
        change(chips_.at(key(id)));
    }
    Chip chip(UsbDeviceId id) const
    {
        std::lock_guard lock(mutex_);
        return chips_.at(key(id));
    }

    // The unit behind the chip raises its interrupt: the pending interrupt transfer
    // completes with these bytes (or the next one submitted does).
    void raiseInterrupt(UsbDeviceId id, std::vector<std::uint8_t> bytes)
    {
        {
            std::lock_guard lock(mutex_);
            chips_.at(key(id)).interrupts.push_back(std::move(bytes));
        }
        wake();
    }

    // The `nth` bulk transfer from now (0: the next) ends with `result` after `actual` bytes.
    void failBulk(int nth, UsbResult result, int actual = 0)
    {
        std::lock_guard lock(mutex_);
        bulkFaults_[bulkCount_ + nth] = {result, actual};
    }

    // Waits until the event thread has run a whole round of handleEvents() that started
    // after this call. False when it did not within a few seconds.
    bool sync()
    {
        std::unique_lock lock(mutex_);
        const long ticket = ++syncWanted_;
        wake_ = true;
        changed_.notify_all();
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return syncDone_ >= ticket; });
    }

    // --- what happened ------------------------------------------------------------------
    std::vector<UsbRecord> records() const
    {
        std::lock_guard lock(mutex_);
        return records_;
    }
    void clearRecords()
    {
        std::lock_guard lock(mutex_);
        records_.clear();
    }
    int pendingInterrupts() const
    {
        std::lock_guard lock(mutex_);
        return int(pendingInterrupts_.size());
    }
    bool hotplugRegistered() const
    {
        std::lock_guard lock(mutex_);
        return hotplug_;
    }
    // Set when the transport is destroyed (libusb_exit): the state it found then.
    struct Exit {
        bool exited = false;
        bool eventsRunning = false;
        bool hotplugRegistered = false;
        int pendingInterrupts = 0;
        int openHandles = 0;
    };
    // Handles closed while an interrupt transfer was still pending on them.
    int closedWhilePending() const
    {
        std::lock_guard lock(mutex_);
        return closedWhilePending_;
    }
    Exit exit() const
    {
        std::lock_guard lock(mutex_);
        return exit_;
    }
    // Time spent inside the transport's transfer calls, for the benchmark.
    std::chrono::nanoseconds transferTime() const
    {
        std::lock_guard lock(mutex_);
        return transferTime_;
    }

private:
    friend class FakeUsbTransport;
    friend class FakeUsbDevice;

    struct PendingInterrupt {
        UsbDeviceId id;
        int length = 0;
        UsbInterruptDone done;
        bool cancelled = false;
    };
    struct Fault {
        UsbResult result;
        int actual;
    };

    static int key(UsbDeviceId id) { return id.bus << 8 | id.address; }
    Chip* find(UsbDeviceId id)
    {
        auto it = chips_.find(key(id));
        return it == chips_.end() ? nullptr : &it->second;
    }
    // The unit's interrupt line, from any thread, also from inside a transfer call.
    void lineRaised(UsbDeviceId id)
    {
        {
            std::lock_guard lock(lineMutex_);
            lineRaises_.push_back(id);
        }
        changed_.notify_all();
    }
    // Under mutex_: interrupts raised on the line become interrupt data of their chip.
    void takeLineRaises()
    {
        std::lock_guard lock(lineMutex_);
        for (UsbDeviceId id : lineRaises_) {
            if (Chip* chip = find(id))
                chip->interrupts.push_back(std::vector<std::uint8_t>(8, 0));
        }
        lineRaises_.clear();
    }
    void wake()
    {
        std::lock_guard lock(mutex_);
        wake_ = true;
        changed_.notify_all();
    }

    // Under mutex_: whether handleEvents() has something to run.
    bool workDue()
    {
        takeLineRaises();
        if (!hotplugEvents_.empty())
            return true;
        for (const auto& [handle, pending] : pendingInterrupts_) {
            const Chip* chip = find(pending.id);
            if (pending.cancelled || !chip || !chip->interrupts.empty())
                return true;
        }
        return false;
    }

    void handleEvents(unsigned timeoutMs)
    {
        std::vector<std::function<void()>> work;
        long ticket = 0;
        {
            std::unique_lock lock(mutex_);
            ++eventsRunning_;
            ticket = syncWanted_;
            // A round someone waits for in sync() does not wait for work.
            changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return wake_ || ticket > syncDone_ || workDue(); });
            wake_ = false;
            takeLineRaises();
            for (const auto& [id, arrived] : hotplugEvents_) {
                if (hotplug_)
                    work.push_back([changed = hotplugChanged_, id = id, arrived = arrived] { changed(id, arrived); });
            }
            hotplugEvents_.clear();
            for (auto it = pendingInterrupts_.begin(); it != pendingInterrupts_.end();) {
                PendingInterrupt& p = it->second;
                Chip* chip = find(p.id);
                std::optional<std::pair<UsbResult, std::vector<std::uint8_t>>> end;
                if (p.cancelled)
                    end = {UsbResult::Cancelled, {}};
                else if (!chip)
                    end = {UsbResult::NoDevice, {}};
                else if (!chip->interrupts.empty()) {
                    std::vector<std::uint8_t> bytes = std::move(chip->interrupts.front());
                    chip->interrupts.pop_front();
                    if (int(bytes.size()) > p.length)
                        bytes.resize(std::size_t(p.length));
                    end = {UsbResult::Ok, std::move(bytes)};
                }
                if (!end) {
                    ++it;
                    continue;
                }
                work.push_back([done = std::move(p.done), end = std::move(*end)] { done(end.first, end.second); });
                it = pendingInterrupts_.erase(it);
            }
        }
        for (auto& w : work)
            w();
        std::lock_guard lock(mutex_);
        --eventsRunning_;
        syncDone_ = std::max(syncDone_, ticket);
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int, Chip> chips_;
    std::mutex lineMutex_;  // taken under mutex_, or alone
    std::vector<UsbDeviceId> lineRaises_;
    std::vector<UsbRecord> records_;
    std::map<const void*, PendingInterrupt> pendingInterrupts_;
    std::vector<std::pair<UsbDeviceId, bool>> hotplugEvents_;
    std::function<void(UsbDeviceId, bool)> hotplugChanged_;
    std::map<long, Fault> bulkFaults_;
    long bulkCount_ = 0;
    int queueCount_ = 0;
    int openHandles_ = 0;
    int closedWhilePending_ = 0;
    int eventsRunning_ = 0;
    bool hotplugSupported_ = true;
    bool hotplug_ = false;
    bool wake_ = false;
    long syncWanted_ = 0;
    long syncDone_ = 0;
    Exit exit_;
    std::chrono::nanoseconds transferTime_{0};
};

class FakeUsbDevice final : public platform::UsbDevice {
public:
    FakeUsbDevice(std::shared_ptr<FakeUsbBus> bus, UsbDeviceId id) : bus_(std::move(bus)), id_(id) {}
    ~FakeUsbDevice() override
    {
        std::lock_guard lock(bus_->mutex_);
        --bus_->openHandles_;
        if (bus_->pendingInterrupts_.erase(this))
            ++bus_->closedWhilePending_;
        if (FakeUsbBus::Chip* chip = bus_->find(id_))
            --chip->handles;
    }

    UsbResult claimInterface(int) override
    {
        std::lock_guard lock(bus_->mutex_);
        FakeUsbBus::Chip* chip = bus_->find(id_);
        if (!chip)
            return UsbResult::NoDevice;
        if (chip->kernelDriver) {
            chip->kernelDriver = false;
            chip->detached = true;
        }
        if (chip->claimResult != UsbResult::Ok)
            return chip->claimResult;
        if (chip->claimed)
            return UsbResult::Busy;
        chip->claimed = true;
        return UsbResult::Ok;
    }
    void releaseInterface(int) override
    {
        std::lock_guard lock(bus_->mutex_);
        if (FakeUsbBus::Chip* chip = bus_->find(id_))
            chip->claimed = false;
    }

    UsbResult controlOut(std::uint8_t request, std::uint16_t value, std::uint16_t index, unsigned timeoutMs) override
    {
        const auto start = std::chrono::steady_clock::now();
        std::lock_guard lock(bus_->mutex_);
        UsbRecord r = record(UsbRecord::Kind::Control);
        r.request = request;
        r.value = value;
        r.index = index;
        r.timeoutMs = timeoutMs;
        FakeUsbBus::Chip* chip = bus_->find(id_);
        r.result = chip ? UsbResult::Ok : UsbResult::NoDevice;
        if (chip && request == 0x9a && value == 0x2525 && index == 0x0202)
            chip->unit->hostSetMode(2);
        bus_->records_.push_back(std::move(r));
        bus_->transferTime_ += std::chrono::steady_clock::now() - start;
        return bus_->records_.back().result;
    }

    void bulkQueue(std::span<UsbBulkTransfer> queue, unsigned timeoutMs) override
    {
        const auto start = std::chrono::steady_clock::now();
        std::lock_guard lock(bus_->mutex_);
        const int number = bus_->queueCount_++;
        bool stopped = false;
        for (UsbBulkTransfer& t : queue) {
            t.actual = 0;
            if (stopped) {
                t.result = UsbResult::Cancelled;
                continue;
            }
            UsbRecord r = record(t.endpoint & 0x80 ? UsbRecord::Kind::BulkIn : UsbRecord::Kind::BulkOut);
            r.endpoint = t.endpoint;
            r.length = t.length;
            r.timeoutMs = timeoutMs;
            r.queue = number;
            std::optional<FakeUsbBus::Fault> fault;
            if (auto f = bus_->bulkFaults_.find(bus_->bulkCount_++); f != bus_->bulkFaults_.end()) {
                fault = f->second;
                bus_->bulkFaults_.erase(f);
            }
            FakeUsbBus::Chip* chip = bus_->find(id_);
            if (!chip) {
                t.result = UsbResult::NoDevice;
            } else if (r.kind == UsbRecord::Kind::BulkOut) {
                t.actual = fault ? std::min(fault->actual, t.length) : t.length;
                t.result = fault ? fault->result : UsbResult::Ok;
                r.bytes.assign(t.data, t.data + t.actual);
                chipReceives(*chip, r.bytes);
            } else {
                const int asked = std::min(t.length, chip->pendingRead);
                const int n = fault ? std::min(fault->actual, asked) : asked;
                if (chip->readable.size() < std::size_t(n)) {
                    std::vector<std::uint8_t> more(4096);
                    more.resize(chip->unit->hostRead(more.data(), more.size()));
                    chip->readable.insert(chip->readable.end(), more.begin(), more.end());
                }
                t.actual = int(std::min(chip->readable.size(), std::size_t(n)));
                std::copy_n(chip->readable.begin(), t.actual, t.data);
                chip->readable.erase(chip->readable.begin(), chip->readable.begin() + t.actual);
                chip->pendingRead = 0;
                t.result = fault ? fault->result : UsbResult::Ok;
                r.bytes.assign(t.data, t.data + t.actual);
            }
            r.result = t.result;
            bus_->records_.push_back(std::move(r));
            stopped = t.result != UsbResult::Ok || t.actual < t.length;
        }
        bus_->transferTime_ += std::chrono::steady_clock::now() - start;
    }

    UsbResult submitInterrupt(std::uint8_t endpoint, int length, UsbInterruptDone done) override
    {
        std::lock_guard lock(bus_->mutex_);
        UsbRecord r = record(UsbRecord::Kind::Interrupt);
        r.endpoint = endpoint;
        r.length = length;
        FakeUsbBus::Chip* chip = bus_->find(id_);
        r.result = chip ? UsbResult::Ok : UsbResult::NoDevice;
        bus_->records_.push_back(r);
        if (!chip)
            return UsbResult::NoDevice;
        if (bus_->pendingInterrupts_.count(this))
            return UsbResult::Busy;
        bus_->pendingInterrupts_[this] = {id_, length, std::move(done), false};
        bus_->changed_.notify_all();
        return UsbResult::Ok;
    }
    void cancelInterrupt() override
    {
        std::lock_guard lock(bus_->mutex_);
        auto it = bus_->pendingInterrupts_.find(this);
        if (it != bus_->pendingInterrupts_.end())
            it->second.cancelled = true;
        bus_->changed_.notify_all();
    }

private:
    UsbRecord record(UsbRecord::Kind kind) const
    {
        UsbRecord r;
        r.kind = kind;
        r.device = id_;
        return r;
    }

    // The chip takes apart what came on its bulk OUT pipe, 32 bytes a packet; the data of
    // the write packets of one transfer reaches the unit as one write.
    static void chipReceives(FakeUsbBus::Chip& chip, const std::vector<std::uint8_t>& bytes)
    {
        std::vector<std::uint8_t> data;
        for (std::size_t at = 0; at < bytes.size(); at += 32) {
            const std::size_t n = std::min<std::size_t>(32, bytes.size() - at);
            if (bytes[at] == 0xa6)
                data.insert(data.end(), bytes.begin() + long(at) + 1, bytes.begin() + long(at + n));
            else if (bytes[at] == 0xac && n >= 2)
                chip.pendingRead = bytes[at + 1];
        }
        if (!data.empty()) {
            chip.readable.clear();
            chip.unit->hostWrite(data.data(), data.size());
        }
    }

    std::shared_ptr<FakeUsbBus> bus_;
    UsbDeviceId id_;
};

class FakeUsbTransport final : public platform::UsbTransport {
public:
    explicit FakeUsbTransport(std::shared_ptr<FakeUsbBus> bus) : bus_(std::move(bus)) {}
    ~FakeUsbTransport() override
    {
        std::lock_guard lock(bus_->mutex_);
        bus_->exit_ = {true, bus_->eventsRunning_ > 0, bus_->hotplug_, int(bus_->pendingInterrupts_.size()),
                       bus_->openHandles_};
        bus_->hotplugChanged_ = nullptr;
    }

    std::vector<UsbDeviceId> listDevices(std::uint16_t vendor, std::uint16_t product) override
    {
        std::lock_guard lock(bus_->mutex_);
        std::vector<UsbDeviceId> ids;
        if (vendor == 0x1a86 && product == 0x5512) {
            // Deliberately not in bus/address order.
            for (auto it = bus_->chips_.rbegin(); it != bus_->chips_.rend(); ++it)
                ids.push_back(it->second.id);
        }
        return ids;
    }

    std::unique_ptr<platform::UsbDevice> open(UsbDeviceId id, UsbResult* result) override
    {
        std::lock_guard lock(bus_->mutex_);
        FakeUsbBus::Chip* chip = bus_->find(id);
        *result = !chip ? UsbResult::NoDevice : chip->openResult;
        if (*result != UsbResult::Ok)
            return nullptr;
        ++chip->opens;
        ++chip->handles;
        ++bus_->openHandles_;
        return std::make_unique<FakeUsbDevice>(bus_, id);
    }

    bool startHotplug(std::uint16_t, std::uint16_t, std::function<void(UsbDeviceId, bool)> changed) override
    {
        std::lock_guard lock(bus_->mutex_);
        if (!bus_->hotplugSupported_)
            return false;
        bus_->hotplugChanged_ = std::move(changed);
        bus_->hotplug_ = true;
        return true;
    }
    void stopHotplug() override
    {
        std::lock_guard lock(bus_->mutex_);
        bus_->hotplug_ = false;
    }

    void handleEvents(unsigned timeoutMs) override { bus_->handleEvents(timeoutMs); }
    void wakeEvents() override { bus_->wake(); }

private:
    std::shared_ptr<FakeUsbBus> bus_;
};

} // namespace ch341test
