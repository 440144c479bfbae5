#pragma once
// The interface chip library: the seven calls the unit link relies on.
//
// Implementations: SimulatedChipLibrary (in-process bench), BenchSocketChipLibrary
// (a bench in another process) and Ch341ChipLibrary (the real chip over libusb).
// Each counts opens per chip index: opening an open index succeeds, close releases
// at a count of 0, so that an enumeration never closes a chip a link stack holds.
//
// The two routines are called from a thread of the library's own, never from the
// caller's; setting a routine to none guarantees it is not called afterwards.
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class ChipLibrary {
public:
    // Routine given to the library: device notice (3 arrived, 1 removal pending,
    // 0 removed) or interrupt (the unit has a reply ready). An empty function is "none".
    using Routine = std::function<void(std::int32_t status)>;

    static constexpr int kMaxChips = 128;

    virtual ~ChipLibrary() = default;

    // -1: the chip cannot be opened; any other value: opened.
    virtual std::int32_t openDevice(std::int32_t index) = 0;
    virtual void closeDevice(std::int32_t index) = 0;
    virtual bool setDeviceNotify(std::int32_t index, Routine routine) = 0;
    virtual bool setParaMode(std::int32_t index, std::int32_t mode) = 0;
    virtual bool setIntRoutine(std::int32_t index, Routine routine) = 0;
    // Writes `*length` bytes at address 0; `*length` returns the bytes written.
    virtual bool memWriteAddr0(std::int32_t index, const std::uint8_t* buffer, std::uint32_t* length) = 0;
    // Reads `*length` bytes at address 0; `*length` returns the bytes read (fewer: failed).
    virtual bool memReadAddr0(std::int32_t index, std::uint8_t* buffer, std::uint32_t* length) = 0;

    // Ends the library's own thread: once it returns no routine runs, and none is called
    // again. For an end of the process that cannot first destroy what uses the library
    // (an exit hook); the destructor does the same.
    virtual void stop() = 0;
};

} // namespace platform
