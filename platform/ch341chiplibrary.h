#pragma once
// The real interface chip: CH341 parallel interface chips (USB id 1A86:5512) driven
// over libusb-1.0 through the UsbTransport seam.
//
// Chip index i (0-127) is the i-th attached chip, ordered by bus, then address. An open
// index keeps the device it opened until its last close. Every transfer times out after
// at most 100 ms, and a chip known to be gone fails at once, so no call blocks its
// caller for long. The routines run on the library's event thread; they must only hand
// their value over and return (calling back into the library from a routine fails).
#include "platform/chiplibrary.h"
#include "platform/usbtransport.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace platform {

class Ch341ChipLibrary : public ChipLibrary {
public:
    static constexpr std::uint16_t kVendorId = 0x1a86;
    static constexpr std::uint16_t kProductId = 0x5512;
    static constexpr unsigned kTransferTimeoutMs = 100;
    // Read pieces submitted together in one queue.
    static constexpr int kReadPiecesPerQueue = 16;

    struct Options {
        // Where hotplug is not supported: how often the event thread looks for chips
        // that came or went.
        std::chrono::milliseconds scanInterval{1000};
    };

    // Over libusb.
    Ch341ChipLibrary();
    explicit Ch341ChipLibrary(std::unique_ptr<UsbTransport> transport);
    Ch341ChipLibrary(std::unique_ptr<UsbTransport> transport, Options options);
    ~Ch341ChipLibrary() override;

    Ch341ChipLibrary(const Ch341ChipLibrary&) = delete;
    Ch341ChipLibrary& operator=(const Ch341ChipLibrary&) = delete;

    std::int32_t openDevice(std::int32_t index) override;
    void closeDevice(std::int32_t index) override;
    bool setDeviceNotify(std::int32_t index, Routine routine) override;
    bool setParaMode(std::int32_t index, std::int32_t mode) override;
    bool setIntRoutine(std::int32_t index, Routine routine) override;
    bool memWriteAddr0(std::int32_t index, const std::uint8_t* buffer, std::uint32_t* length) override;
    bool memReadAddr0(std::int32_t index, std::uint8_t* buffer, std::uint32_t* length) override;
    // Lets every chip go as well.
    void stop() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
