#pragma once
// The handful of USB operations the CH341 driver uses, behind one small interface so
// that the driver's logic (chip indexes, open counts, packet layout, the interrupt and
// hotplug hand-over, teardown) can be tested against a recording fake.
//
// makeLibusbTransport() gives the real one, over libusb-1.0. Every call is thread-safe.
// The owner dedicates a thread to handleEvents() (Ch341ChipLibrary's event thread): every
// completion and hotplug callback runs there, never on a caller's thread, and the
// blocking transfer calls wait for it, so they must not be called from that thread.
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace platform {

enum class UsbResult { Ok, TimedOut, NoDevice, Access, Busy, Cancelled, Stall, Overflow, NotSupported, Error };
const char* usbResultText(UsbResult result);

// Where a device sits on the machine; chips are ordered by bus, then address.
struct UsbDeviceId {
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
    auto operator<=>(const UsbDeviceId&) const = default;
};

// One bulk transfer of a queue: OUT sends `length` bytes from `data`, IN receives at
// most `length` bytes into it. `actual` and `result` are filled in by the transport.
struct UsbBulkTransfer {
    std::uint8_t endpoint = 0;  // bit 7 set: IN
    std::uint8_t* data = nullptr;
    int length = 0;
    int actual = 0;
    UsbResult result = UsbResult::Ok;
};

// Completion of an interrupt transfer: its result and the bytes received.
using UsbInterruptDone = std::function<void(UsbResult result, std::span<const std::uint8_t> bytes)>;

// An opened device. Destroying it closes the device; the owner first releases the
// interface and makes sure no interrupt transfer is pending.
class UsbDevice {
public:
    virtual ~UsbDevice() = default;

    // Claims the interface, detaching a kernel driver that holds it (not reattached).
    virtual UsbResult claimInterface(int interface) = 0;
    virtual void releaseInterface(int interface) = 0;

    // Vendor control transfer, host to device, without a data stage.
    virtual UsbResult controlOut(std::uint8_t request, std::uint16_t value, std::uint16_t index, unsigned timeoutMs) = 0;

    // Submits every transfer of the queue at once, in order, and waits until all
    // completed. Each times out `timeoutMs` after its submission. When one fails or
    // comes short, the ones after it are cancelled (result Cancelled).
    virtual void bulkQueue(std::span<UsbBulkTransfer> queue, unsigned timeoutMs) = 0;

    // Submits one interrupt IN transfer of `length` bytes without a time-out (nobody
    // waits on it); `done` runs once, inside handleEvents(). At most one at a time.
    virtual UsbResult submitInterrupt(std::uint8_t endpoint, int length, UsbInterruptDone done) = 0;
    // Asks for the pending interrupt transfer to end; its `done` still runs (Cancelled,
    // or its real result when it had already completed).
    virtual void cancelInterrupt() = 0;
};

class UsbTransport {
public:
    virtual ~UsbTransport() = default;

    // The attached devices with this vendor and product id, in any order.
    virtual std::vector<UsbDeviceId> listDevices(std::uint16_t vendor, std::uint16_t product) = 0;
    // Opens the device at `id`; on failure returns null and sets `*result`.
    virtual std::unique_ptr<UsbDevice> open(UsbDeviceId id, UsbResult* result) = 0;

    // Calls `changed(id, arrived)` inside handleEvents() when a device of this vendor and
    // product id arrives or leaves. False: hotplug is not supported here.
    virtual bool startHotplug(std::uint16_t vendor, std::uint16_t product,
                              std::function<void(UsbDeviceId id, bool arrived)> changed) = 0;
    virtual void stopHotplug() = 0;

    // Runs the completions and hotplug callbacks that are due, waiting at most
    // `timeoutMs` for one; returns early when wakeEvents() is called.
    virtual void handleEvents(unsigned timeoutMs) = 0;
    virtual void wakeEvents() = 0;
};

// The real transport over libusb-1.0. When libusb cannot start, it lists no device.
std::unique_ptr<UsbTransport> makeLibusbTransport();

} // namespace platform
