#pragma once
// The chip library of the in-process bench: chips at chosen indexes 0-127, each with a
// simulated device behind it. Routines are called from the library's own thread, as a
// real chip library does; waitIdle() lets a test wait until everything that thread has
// to deliver was delivered, so tests stay deterministic without sleeping.
//
// Rules of this library:
// - openDevice of an index with a chip counts one more open and returns the index; of an
//   index without a chip, -1. closeDevice counts one open less; the chip is released at 0.
// - setParaMode, memWriteAddr0 and memReadAddr0 work only on a plugged chip that is open;
//   otherwise they return false and report 0 bytes. setParaMode hands the mode on to the
//   device. A pull forgets the opens of the chip: after a new plug the host opens again.
// - Routines belong to an index, not to a chip: they may be set whether or not the index
//   is open or plugged, and they stay installed across pull and plug (the host hears of
//   the removal through them and removes them itself).
// - One event thread delivers a queue of events in order. A notice goes to every
//   installed notify routine (indexes in ascending order); an interrupt goes to the
//   interrupt routine of its index, and is dropped when that is none.
// - Setting a routine (to none or to another one) returns only when the routine it
//   replaced is not running, and that routine is never called afterwards, even for an
//   event already queued. (Asked from inside a routine, it does not wait for itself.)
//   A routine must therefore not block on a lock that the thread setting it holds.
// - No lock is held while the library calls into a device: a device may raise its
//   interrupt, or pull its own chip, from inside hostWrite. Devices are called on the
//   caller's thread, without serialisation; a device used from several threads guards
//   its own state.
// - stop() and destruction drop what is still queued, wait for a routine that is running
//   and join the event thread (asked from inside a routine, the thread ends by itself).
#include "platform/chiplibrary.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// What sits behind a simulated chip: the unit's end of the wire.
class SimulatedDevice {
public:
    virtual ~SimulatedDevice() = default;
    // The library hands the device a way to raise its interrupt (from any thread). The line
    // is set at plug, before the device is reachable, and stays quiet once the chip was
    // pulled or the library is gone.
    void setInterruptLine(std::function<void()> raise) { raiseInterrupt_ = std::move(raise); }
    // The host wrote `size` bytes at address 0.
    virtual void hostWrite(const std::uint8_t* data, std::size_t size) = 0;
    // The host reads up to `size` bytes at address 0; returns the bytes delivered.
    virtual std::size_t hostRead(std::uint8_t* buffer, std::size_t size) = 0;
    // Parallel mode set by the host.
    virtual void hostSetMode(std::int32_t) {}

protected:
    void raiseInterrupt()
    {
        if (raiseInterrupt_)
            raiseInterrupt_();
    }

private:
    std::function<void()> raiseInterrupt_;
};

class SimulatedChipLibrary : public ChipLibrary {
public:
    SimulatedChipLibrary();
    ~SimulatedChipLibrary() override;

    // Puts a chip at `index` with `device` behind it. raiseNotice: the installed notify
    // routines are told 3 (arrived).
    void plug(std::int32_t index, std::shared_ptr<SimulatedDevice> device, bool raiseNotice = true);
    // Takes the chip away: installed notify routines are told 0 (removed); open handles
    // fail from now on.
    void pull(std::int32_t index, bool raiseNotice = true);
    bool isPlugged(std::int32_t index) const;
    std::shared_ptr<SimulatedDevice> device(std::int32_t index) const;
    int openCount(std::int32_t index) const;
    // The parallel mode last set on the plugged chip (0 before any).
    std::int32_t paraMode(std::int32_t index) const;
    bool hasNotifyRoutine(std::int32_t index) const;
    bool hasIntRoutine(std::int32_t index) const;

    // Queues an interrupt of chip `index` for its installed interrupt routine.
    void raiseInterrupt(std::int32_t index, std::int32_t status = 0);
    // Queues a device notice for every installed notify routine.
    void raiseNotice(std::int32_t status);

    // Blocks until the library thread has delivered every queued event (also those that
    // routines queued meanwhile). Returns at once when asked from inside a routine.
    void waitIdle();

    std::int32_t openDevice(std::int32_t index) override;
    void closeDevice(std::int32_t index) override;
    bool setDeviceNotify(std::int32_t index, Routine routine) override;
    bool setParaMode(std::int32_t index, std::int32_t mode) override;
    bool setIntRoutine(std::int32_t index, Routine routine) override;
    bool memWriteAddr0(std::int32_t index, const std::uint8_t* buffer, std::uint32_t* length) override;
    bool memReadAddr0(std::int32_t index, std::uint8_t* buffer, std::uint32_t* length) override;
    void stop() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
