#include "platform/simulatedchiplibrary.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace platform {

namespace {

bool validIndex(std::int32_t index)
{
    return index >= 0 && index < ChipLibrary::kMaxChips;
}

enum class RoutineKind { None, Notify, Interrupt };

struct Event {
    RoutineKind kind;
    std::int32_t index;   // Interrupt: the chip; Notify: unused (every installed routine)
    std::int32_t status;
};

struct Chip {
    std::shared_ptr<SimulatedDevice> device;  // null: no chip at this index
    std::uint64_t generation = 0;             // changes at every plug and pull
    int openCount = 0;
    std::int32_t mode = 0;
    ChipLibrary::Routine notify;
    ChipLibrary::Routine interrupt;
};

} // namespace

// Everything the event thread and the devices' interrupt lines share. The thread holds
// its own reference, so that the library may go away while a routine still runs.
struct Core {
    mutable std::mutex mutex;
    std::condition_variable wake;      // event thread: an event was queued, or stop
    std::condition_variable changed;   // callers: a delivery ended, or the queue emptied
    std::array<Chip, ChipLibrary::kMaxChips> chips;
    std::uint64_t nextGeneration = 1;
    std::deque<Event> queue;
    bool busy = false;                 // an event was taken from the queue and is being delivered
    RoutineKind deliveringKind = RoutineKind::None;  // the routine slot being called right now
    std::int32_t deliveringIndex = -1;
    std::uint64_t deliveryNumber = 0;  // counts the calls of routines
    bool stop = false;
    std::thread::id eventThread;

    void queueEvent(const Event& event)
    {
        // Caller holds `mutex`.
        queue.push_back(event);
        wake.notify_one();
    }

    // Calls the routine of one slot, without holding the lock while it runs. The lock is
    // held on entry and on return.
    void deliver(std::unique_lock<std::mutex>& lock, RoutineKind kind, std::int32_t index, std::int32_t status)
    {
        Chip& chip = chips[static_cast<std::size_t>(index)];
        const ChipLibrary::Routine& slot = kind == RoutineKind::Notify ? chip.notify : chip.interrupt;
        if (!slot)
            return;
        ChipLibrary::Routine routine = slot;
        deliveringKind = kind;
        deliveringIndex = index;
        ++deliveryNumber;
        lock.unlock();
        routine(status);
        routine = nullptr;  // the copy goes before a waiting setter is released
        lock.lock();
        deliveringKind = RoutineKind::None;
        deliveringIndex = -1;
        changed.notify_all();
    }

    void run()
    {
        std::unique_lock lock(mutex);
        eventThread = std::this_thread::get_id();
        for (;;) {
            wake.wait(lock, [this] { return stop || !queue.empty(); });
            if (stop)
                return;
            const Event event = queue.front();
            queue.pop_front();
            busy = true;
            if (event.kind == RoutineKind::Interrupt) {
                deliver(lock, RoutineKind::Interrupt, event.index, event.status);
            } else {
                for (std::int32_t i = 0; i < ChipLibrary::kMaxChips && !stop; ++i)
                    deliver(lock, RoutineKind::Notify, i, event.status);
            }
            busy = false;
            changed.notify_all();
        }
    }

    // Installs a routine; once this returns, the routine it replaced is not running and
    // will not be called again (unless it is the event thread itself asking).
    bool setRoutine(RoutineKind kind, std::int32_t index, ChipLibrary::Routine routine)
    {
        if (!validIndex(index))
            return false;
        std::unique_lock lock(mutex);
        Chip& chip = chips[static_cast<std::size_t>(index)];
        (kind == RoutineKind::Notify ? chip.notify : chip.interrupt) = std::move(routine);
        // Waits for the call running now only: a later call is already of the new routine.
        if (std::this_thread::get_id() != eventThread && deliveringKind == kind && deliveringIndex == index) {
            const std::uint64_t running = deliveryNumber;
            changed.wait(lock, [&] {
                return deliveryNumber != running || !(deliveringKind == kind && deliveringIndex == index);
            });
        }
        return true;
    }

    // The device behind an open, plugged chip, or null.
    std::shared_ptr<SimulatedDevice> openDevice(std::int32_t index) const
    {
        if (!validIndex(index))
            return nullptr;
        std::lock_guard lock(mutex);
        const Chip& chip = chips[static_cast<std::size_t>(index)];
        return chip.openCount > 0 ? chip.device : nullptr;
    }

    void removeChip(Chip& chip)
    {
        // Caller holds `mutex`. Routines stay installed: they belong to the host, which
        // hears of the removal through them and removes them itself.
        chip.device.reset();
        chip.generation = nextGeneration++;
        chip.openCount = 0;
        chip.mode = 0;
    }
};

struct SimulatedChipLibrary::State {
    std::shared_ptr<Core> core = std::make_shared<Core>();
    std::thread thread;
};

SimulatedChipLibrary::SimulatedChipLibrary() : state_(std::make_unique<State>())
{
    std::shared_ptr<Core> core = state_->core;
    state_->thread = std::thread([core] { core->run(); });
    // The event thread's id is known before any caller can ask for it.
    std::unique_lock lock(core->mutex);
    core->eventThread = state_->thread.get_id();
}

SimulatedChipLibrary::~SimulatedChipLibrary()
{
    stop();
}

void SimulatedChipLibrary::stop()
{
    if (!state_->thread.joinable())
        return;
    {
        std::lock_guard lock(state_->core->mutex);
        state_->core->stop = true;
        state_->core->queue.clear();
        state_->core->changed.notify_all();
    }
    state_->core->wake.notify_all();
    if (state_->thread.get_id() == std::this_thread::get_id())
        state_->thread.detach();  // stopped from a routine: the thread ends when it returns
    else
        state_->thread.join();
}

void SimulatedChipLibrary::plug(std::int32_t index, std::shared_ptr<SimulatedDevice> device, bool raiseNotice)
{
    if (!validIndex(index))
        throw std::out_of_range("SimulatedChipLibrary::plug: chip index outside 0-127");
    if (!device)
        throw std::invalid_argument("SimulatedChipLibrary::plug: no device");
    Core& core = *state_->core;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(core.mutex);
        generation = core.nextGeneration++;
    }
    // The line works only while this very plug lasts, and never after the library is gone.
    std::weak_ptr<Core> weak = state_->core;
    device->setInterruptLine([weak, index, generation] {
        const std::shared_ptr<Core> core = weak.lock();
        if (!core)
            return;
        std::lock_guard lock(core->mutex);
        if (core->stop || core->chips[static_cast<std::size_t>(index)].generation != generation)
            return;
        core->queueEvent({RoutineKind::Interrupt, index, 0});
    });
    std::lock_guard lock(core.mutex);
    Chip& chip = core.chips[static_cast<std::size_t>(index)];
    if (chip.device)
        core.removeChip(chip);
    chip.device = std::move(device);
    chip.generation = generation;
    if (raiseNotice)
        core.queueEvent({RoutineKind::Notify, -1, 3});
}

void SimulatedChipLibrary::pull(std::int32_t index, bool raiseNotice)
{
    if (!validIndex(index))
        return;
    Core& core = *state_->core;
    std::lock_guard lock(core.mutex);
    Chip& chip = core.chips[static_cast<std::size_t>(index)];
    if (!chip.device)
        return;
    core.removeChip(chip);
    if (raiseNotice)
        core.queueEvent({RoutineKind::Notify, -1, 0});
}

bool SimulatedChipLibrary::isPlugged(std::int32_t index) const
{
    if (!validIndex(index))
        return false;
    std::lock_guard lock(state_->core->mutex);
    return state_->core->chips[static_cast<std::size_t>(index)].device != nullptr;
}

std::shared_ptr<SimulatedDevice> SimulatedChipLibrary::device(std::int32_t index) const
{
    if (!validIndex(index))
        return nullptr;
    std::lock_guard lock(state_->core->mutex);
    return state_->core->chips[static_cast<std::size_t>(index)].device;
}

int SimulatedChipLibrary::openCount(std::int32_t index) const
{
    if (!validIndex(index))
        return 0;
    std::lock_guard lock(state_->core->mutex);
    return state_->core->chips[static_cast<std::size_t>(index)].openCount;
}

std::int32_t SimulatedChipLibrary::paraMode(std::int32_t index) const
{
    if (!validIndex(index))
        return 0;
    std::lock_guard lock(state_->core->mutex);
    return state_->core->chips[static_cast<std::size_t>(index)].mode;
}

bool SimulatedChipLibrary::hasNotifyRoutine(std::int32_t index) const
{
    if (!validIndex(index))
        return false;
    std::lock_guard lock(state_->core->mutex);
    return static_cast<bool>(state_->core->chips[static_cast<std::size_t>(index)].notify);
}

bool SimulatedChipLibrary::hasIntRoutine(std::int32_t index) const
{
    if (!validIndex(index))
        return false;
    std::lock_guard lock(state_->core->mutex);
    return static_cast<bool>(state_->core->chips[static_cast<std::size_t>(index)].interrupt);
}

void SimulatedChipLibrary::raiseInterrupt(std::int32_t index, std::int32_t status)
{
    if (!validIndex(index))
        return;
    std::lock_guard lock(state_->core->mutex);
    state_->core->queueEvent({RoutineKind::Interrupt, index, status});
}

void SimulatedChipLibrary::raiseNotice(std::int32_t status)
{
    std::lock_guard lock(state_->core->mutex);
    state_->core->queueEvent({RoutineKind::Notify, -1, status});
}

void SimulatedChipLibrary::waitIdle()
{
    Core& core = *state_->core;
    std::unique_lock lock(core.mutex);
    if (std::this_thread::get_id() == core.eventThread)
        return;  // asked from a routine: waiting would never end
    core.changed.wait(lock, [&] { return core.stop || (core.queue.empty() && !core.busy); });
}

std::int32_t SimulatedChipLibrary::openDevice(std::int32_t index)
{
    if (!validIndex(index))
        return -1;
    std::lock_guard lock(state_->core->mutex);
    Chip& chip = state_->core->chips[static_cast<std::size_t>(index)];
    if (!chip.device)
        return -1;
    ++chip.openCount;
    return index;
}

void SimulatedChipLibrary::closeDevice(std::int32_t index)
{
    if (!validIndex(index))
        return;
    std::lock_guard lock(state_->core->mutex);
    Chip& chip = state_->core->chips[static_cast<std::size_t>(index)];
    if (chip.openCount > 0)
        --chip.openCount;
}

bool SimulatedChipLibrary::setDeviceNotify(std::int32_t index, Routine routine)
{
    return state_->core->setRoutine(RoutineKind::Notify, index, std::move(routine));
}

bool SimulatedChipLibrary::setIntRoutine(std::int32_t index, Routine routine)
{
    return state_->core->setRoutine(RoutineKind::Interrupt, index, std::move(routine));
}

bool SimulatedChipLibrary::setParaMode(std::int32_t index, std::int32_t mode)
{
    std::shared_ptr<SimulatedDevice> device;
    {
        if (!validIndex(index))
            return false;
        std::lock_guard lock(state_->core->mutex);
        Chip& chip = state_->core->chips[static_cast<std::size_t>(index)];
        if (chip.openCount == 0 || !chip.device)
            return false;
        chip.mode = mode;
        device = chip.device;
    }
    device->hostSetMode(mode);
    return true;
}

bool SimulatedChipLibrary::memWriteAddr0(std::int32_t index, const std::uint8_t* buffer, std::uint32_t* length)
{
    if (!length)
        return false;
    const std::shared_ptr<SimulatedDevice> device = state_->core->openDevice(index);
    if (!device || (!buffer && *length > 0)) {
        *length = 0;
        return false;
    }
    // No lock is held here: the device may raise its interrupt from inside hostWrite.
    device->hostWrite(buffer, *length);
    return true;
}

bool SimulatedChipLibrary::memReadAddr0(std::int32_t index, std::uint8_t* buffer, std::uint32_t* length)
{
    if (!length)
        return false;
    const std::uint32_t asked = *length;
    const std::shared_ptr<SimulatedDevice> device = state_->core->openDevice(index);
    if (!device || (!buffer && asked > 0)) {
        *length = 0;
        return false;
    }
    std::size_t got = device->hostRead(buffer, asked);
    if (got > asked)
        got = asked;
    *length = static_cast<std::uint32_t>(got);
    return got == asked;
}

} // namespace platform
