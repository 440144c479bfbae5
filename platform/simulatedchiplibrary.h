#pragma once
// The chip library of the in-process bench: chips at chosen indexes 0-127, each with a
// simulated device behind it. Routines are called from the library's own thread, as a
// real chip library does; waitIdle() lets a test wait until everything that thread has
// to deliver was delivered, so tests stay deterministic without sleeping.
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
    // The library hands the device a way to raise its interrupt (from any thread).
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

    // Queues an interrupt of chip `index` for its installed interrupt routine.
    void raiseInterrupt(std::int32_t index, std::int32_t status = 0);
    // Queues a device notice for every installed notify routine.
    void raiseNotice(std::int32_t status);

    // Blocks until the library thread has delivered every queued event.
    void waitIdle();

    std::int32_t openDevice(std::int32_t index) override;
    void closeDevice(std::int32_t index) override;
    bool setDeviceNotify(std::int32_t index, Routine routine) override;
    bool setParaMode(std::int32_t index, std::int32_t mode) override;
    bool setIntRoutine(std::int32_t index, Routine routine) override;
    bool memWriteAddr0(std::int32_t index, const std::uint8_t* buffer, std::uint32_t* length) override;
    bool memReadAddr0(std::int32_t index, std::uint8_t* buffer, std::uint32_t* length) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
