/*
 * Turns blocking and callback-style USB operations into libusb asynchronous transfers and maps
 * libusb's codes to UsbResult. The transport owns the libusb context, lists and opens devices, and
 * runs completions and hotplug callbacks inside handleEvents(). Control and bulk calls share one
 * path: they submit their transfers, then sleep until the event thread has completed the last one,
 * so another thread must be pumping events meanwhile. The interrupt transfer does not block; its
 * handler is kept in the device until completion. If libusb failed to start, the context stays
 * null and the transport behaves as one without devices.
 */
#include "platform/usbtransport.h"

#include <QtGlobal>

#include <libusb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/time.h>

namespace platform {

const char* usbResultText(UsbResult result)
{
    switch (result) {
    case UsbResult::Ok: return "success";
    case UsbResult::TimedOut: return "timed out";
    case UsbResult::NoDevice: return "no such device (it may have been disconnected)";
    case UsbResult::Access: return "access denied (insufficient permissions)";
    case UsbResult::Busy: return "resource busy (claimed by another process or driver)";
    case UsbResult::Cancelled: return "cancelled";
    case UsbResult::Stall: return "endpoint stalled";
    case UsbResult::Overflow: return "overflow";
    case UsbResult::NotSupported: return "not supported";
    case UsbResult::Error: return "USB error";
    }
    // Reached only by a value outside the enumerators, since the switch has no default.
    return "USB error";
}

namespace {

// Maps the return code of a libusb call, as opposed to the status of a finished transfer, which
// fromStatus() handles. Codes without a case, such as LIBUSB_ERROR_NO_MEM, become Error.
UsbResult fromError(int error)
{
    switch (error) {
    case LIBUSB_SUCCESS: return UsbResult::Ok;
    case LIBUSB_ERROR_TIMEOUT: return UsbResult::TimedOut;
    case LIBUSB_ERROR_NO_DEVICE:
    // A missing interface or other entity reads the same as a missing device.
    case LIBUSB_ERROR_NOT_FOUND: return UsbResult::NoDevice;
    case LIBUSB_ERROR_ACCESS: return UsbResult::Access;
    case LIBUSB_ERROR_BUSY: return UsbResult::Busy;
    case LIBUSB_ERROR_PIPE: return UsbResult::Stall;
    case LIBUSB_ERROR_OVERFLOW: return UsbResult::Overflow;
    case LIBUSB_ERROR_NOT_SUPPORTED: return UsbResult::NotSupported;
    default: return UsbResult::Error;
    }
}

UsbResult fromStatus(libusb_transfer_status status)
{
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED: return UsbResult::Ok;
    case LIBUSB_TRANSFER_TIMED_OUT: return UsbResult::TimedOut;
    case LIBUSB_TRANSFER_CANCELLED: return UsbResult::Cancelled;
    case LIBUSB_TRANSFER_NO_DEVICE: return UsbResult::NoDevice;
    case LIBUSB_TRANSFER_STALL: return UsbResult::Stall;
    case LIBUSB_TRANSFER_OVERFLOW: return UsbResult::Overflow;
    default: return UsbResult::Error;
    }
}

UsbDeviceId idOf(libusb_device* device)
{
    return {libusb_get_bus_number(device), libusb_get_device_address(device)};
}

// Owns the open handle and one reusable interrupt transfer. Control and bulk transfers are
// allocated per call in run(), so they leave no state here.
class LibusbDevice final : public UsbDevice {
public:
    explicit LibusbDevice(libusb_device_handle* handle) : handle_(handle) {}
    ~LibusbDevice() override
    {
        // The transfer must no longer be pending: libusb does not allow freeing an active one. It
        // stays null if no interrupt was ever submitted.
        if (interrupt_)
            libusb_free_transfer(interrupt_);
        libusb_close(handle_);
    }

    UsbResult claimInterface(int interface) override
    {
        // Detached for good: reattaching the serial driver would let it reconfigure
        // the chip every time the link closes it.
        if (libusb_kernel_driver_active(handle_, interface) == 1) {
            const int detached = libusb_detach_kernel_driver(handle_, interface);
            // NOT_FOUND means the driver went away between the check and the detach, which leaves
            // the interface free to claim. A negative answer from the check above, for example
            // where detaching is unsupported, skips this step and lets the claim decide.
            if (detached != LIBUSB_SUCCESS && detached != LIBUSB_ERROR_NOT_FOUND)
                return fromError(detached);
        }
        return fromError(libusb_claim_interface(handle_, interface));
    }

    void releaseInterface(int interface) override { libusb_release_interface(handle_, interface); }

    UsbResult controlOut(std::uint8_t request, std::uint16_t value, std::uint16_t index, unsigned timeoutMs) override
    {
        const auto type = std::uint8_t(unsigned(LIBUSB_ENDPOINT_OUT) | unsigned(LIBUSB_REQUEST_TYPE_VENDOR) |
                                        unsigned(LIBUSB_RECIPIENT_DEVICE));
        // The setup packet is a local buffer. That works because run() returns only after the
        // transfer has completed. The data length in it is 0, so the packet is the whole transfer.
        std::array<unsigned char, LIBUSB_CONTROL_SETUP_SIZE> setup{};
        libusb_fill_control_setup(setup.data(), type, request, value, index, 0);
        // Length 0 matters to transferDone(): libusb does not count the setup bytes in
        // actual_length, so a success gives 0 of 0 bytes and is not taken for a short transfer.
        UsbBulkTransfer item{0, setup.data(), 0};
        run(std::span(&item, 1), [&](libusb_transfer* t, UsbBulkTransfer&, void* slot) {
            libusb_fill_control_transfer(t, handle_, setup.data(), &LibusbDevice::transferDone, slot, timeoutMs);
        });
        return item.result;
    }

    void bulkQueue(std::span<UsbBulkTransfer> items, unsigned timeoutMs) override
    {
        run(items, [&](libusb_transfer* t, UsbBulkTransfer& item, void* slot) {
            libusb_fill_bulk_transfer(t, handle_, item.endpoint, item.data, item.length, &LibusbDevice::transferDone,
                                      slot, timeoutMs);
        });
    }

    UsbResult submitInterrupt(std::uint8_t endpoint, int length, UsbInterruptDone done) override;
    void cancelInterrupt() override
    {
        if (interrupt_)
            libusb_cancel_transfer(interrupt_);  // NOT_FOUND: already completed, done still runs
    }

private:
    // The transfers of one call. They complete on the event thread (never on the
    // caller's, so that no other completion or hotplug callback runs there), while this
    // thread may still be submitting.
    struct Queue {
        // Guards the fields below, and also the results written into the caller's items while the
        // queue is active.
        std::mutex mutex;
        std::condition_variable finished;
        std::span<UsbBulkTransfer> items;
        std::vector<libusb_transfer*> transfers;
        // True from a successful submission until its completion has been handled; only such
        // transfers may be cancelled.
        std::vector<bool> inFlight;
        // Submitted transfers whose completion has not been handled yet; the caller wakes at 0.
        int remaining = 0;
        bool stopped = false;
    };
    // The user data of one transfer, which tells the shared callback which queue and which item it
    // completed.
    struct Slot {
        Queue* queue;
        std::size_t position;
    };

    // Submits every item (`fill` prepares its transfer), waits for all completions;
    // after a failed or short one, the later ones are cancelled.
    template <typename Fill>
    void run(std::span<UsbBulkTransfer> items, Fill fill);
    static void LIBUSB_CALL transferDone(libusb_transfer* transfer);
    static void LIBUSB_CALL interruptDone(libusb_transfer* transfer);

    libusb_device_handle* handle_;
    libusb_transfer* interrupt_ = nullptr;
    // Receives the interrupt data. There is one buffer for the device, which is why only one
    // interrupt transfer can be pending.
    std::array<std::uint8_t, 64> interruptBuffer_{};
    UsbInterruptDone interruptDone_;
};

// Records one completion and wakes run() after the last. It blocks on the mutex while run() is
// still submitting, so it always sees the queue fully set up.
void LIBUSB_CALL LibusbDevice::transferDone(libusb_transfer* transfer)
{
    auto* slot = static_cast<Slot*>(transfer->user_data);
    Queue& queue = *slot->queue;
    std::lock_guard lock(queue.mutex);
    UsbBulkTransfer& item = queue.items[slot->position];
    item.actual = transfer->actual_length;
    item.result = fromStatus(transfer->status);
    queue.inFlight[slot->position] = false;
    // A short transfer counts as a failure for those after it. With four items of 32 bytes, if
    // item 1 brings 20, items 2 and 3 are cancelled while item 0 is left alone. Cancelled
    // transfers come back through this callback too, so they still count down `remaining`;
    // `stopped` keeps them from starting another round of cancelling.
    if (!queue.stopped && (item.result != UsbResult::Ok || item.actual < item.length)) {
        queue.stopped = true;
        for (std::size_t i = slot->position + 1; i < queue.items.size(); ++i) {
            if (queue.inFlight[i])
                libusb_cancel_transfer(queue.transfers[i]);
        }
    }
    // Notified under the lock: the waiter cannot free the queue before this returns.
    if (--queue.remaining == 0)
        queue.finished.notify_all();
}

template <typename Fill>
void LibusbDevice::run(std::span<UsbBulkTransfer> items, Fill fill)
{
    Queue queue;
    queue.items = items;
    queue.transfers.assign(items.size(), nullptr);
    queue.inFlight.assign(items.size(), false);
    // Sized once and never grown, because libusb holds pointers to the elements until the
    // transfers complete.
    std::vector<Slot> cells(items.size());
    // Held through the whole submission loop and released only by the wait. Otherwise a fast
    // completion could run before its inFlight flag and count were set, and `remaining` could
    // reach 0 while items were still to be submitted.
    std::unique_lock lock(queue.mutex);
    std::size_t next = 0;
    while (next < items.size() && !queue.stopped) {
        UsbBulkTransfer& item = items[next];
        item.actual = 0;
        item.result = UsbResult::Ok;
        libusb_transfer* t = libusb_alloc_transfer(0);
        // Stands as the error when the allocation returns null, so both failures take the same
        // branch below.
        int r = LIBUSB_ERROR_NO_MEM;
        if (t) {
            queue.transfers[next] = t;
            cells[next] = {&queue, next};
            fill(t, item, &cells[next]);
            r = libusb_submit_transfer(t);
        }
        if (r != LIBUSB_SUCCESS) {
            item.result = fromError(r);
            // Ends the loop. The failed item keeps its own error, and transfers submitted before
            // it are still waited for.
            queue.stopped = true;
        } else {
            queue.inFlight[next] = true;
            ++queue.remaining;
        }
        ++next;
    }
    // Items never submitted get no completion, so their results are set here. If the submission of
    // item 1 of 4 fails, items 2 and 3 end as Cancelled with 0 bytes.
    for (; next < items.size(); ++next) {
        items[next].actual = 0;
        items[next].result = UsbResult::Cancelled;
    }
    // Returns at once when nothing was submitted, as with an empty span or a failed first item.
    // There is no time limit here: each transfer's own time-out ends the wait.
    queue.finished.wait(lock, [&] { return queue.remaining == 0; });
    lock.unlock();
    // Only now has libusb finished with every transfer. Entries are null where the allocation
    // failed or the loop stopped earlier.
    for (libusb_transfer* t : queue.transfers) {
        if (t)
            libusb_free_transfer(t);
    }
}

void LIBUSB_CALL LibusbDevice::interruptDone(libusb_transfer* transfer)
{
    auto* self = static_cast<LibusbDevice*>(transfer->user_data);
    // Moved out first: `done` may submit the next transfer, which sets a new one.
    UsbInterruptDone done = std::move(self->interruptDone_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly. This must
    // come before the call to `done`, or it would erase the handler of a transfer submitted from
    // there.
    self->interruptDone_ = nullptr;
    const int actual = std::clamp(transfer->actual_length, 0, static_cast<int>(self->interruptBuffer_.size()));
    // The bytes are a view of the device's buffer, which the next transfer overwrites; `done` must
    // use or copy them before it submits again.
    if (done)
        done(fromStatus(transfer->status), std::span<const std::uint8_t>(self->interruptBuffer_.data(), actual));
}

UsbResult LibusbDevice::submitInterrupt(std::uint8_t endpoint, int length, UsbInterruptDone done)
{
    // Allocated on first use, then refilled for every later submission.
    if (!interrupt_) {
        interrupt_ = libusb_alloc_transfer(0);
        if (!interrupt_)
            return UsbResult::Error;
    }
    // Keeps the transfer within the buffer: a request for 100 bytes becomes 64, a negative one 0.
    length = std::clamp(length, 0, static_cast<int>(interruptBuffer_.size()));
    // Stored before the submission, because the completion may run on the event thread before this
    // method returns.
    interruptDone_ = std::move(done);
    libusb_fill_interrupt_transfer(interrupt_, handle_, endpoint, interruptBuffer_.data(), length,
                                   &LibusbDevice::interruptDone, this, 0);
    const int r = libusb_submit_transfer(interrupt_);
    if (r != LIBUSB_SUCCESS) {
        // A rejected submission never completes, so the handler is dropped uncalled and the caller
        // learns of the failure from the result alone.
        interruptDone_ = nullptr;
        return fromError(r);
    }
    return UsbResult::Ok;
}

class LibusbTransport final : public UsbTransport {
public:
    LibusbTransport()
    {
        const int r = libusb_init(&context_);
        if (r != LIBUSB_SUCCESS) {
            context_ = nullptr;
            qWarning("CH341: libusb could not start: %s", libusb_strerror(r));
        }
    }
    ~LibusbTransport() override
    {
        // libusb requires all device handles to be closed before this, so every device opened here
        // must be destroyed before the transport.
        if (context_)
            libusb_exit(context_);
    }

    std::vector<UsbDeviceId> listDevices(std::uint16_t vendor, std::uint16_t product) override
    {
        std::vector<UsbDeviceId> ids;
        forEachDevice([&](libusb_device* d, const libusb_device_descriptor& descriptor) {
            if (descriptor.idVendor == vendor && descriptor.idProduct == product)
                ids.push_back(idOf(d));
            return false;
        });
        return ids;
    }

    std::unique_ptr<UsbDevice> open(UsbDeviceId id, UsbResult* result) override
    {
        *result = UsbResult::NoDevice;
        libusb_device_handle* handle = nullptr;
        // Finds the device again by bus and address. If it has left, or libusb is not running, the
        // visitor never matches and the NoDevice set above stands.
        forEachDevice([&](libusb_device* d, const libusb_device_descriptor&) {
            if (idOf(d) != id)
                return false;
            *result = fromError(libusb_open(d, &handle));
            return true;
        });
        if (!handle)
            return nullptr;
        return std::make_unique<LibusbDevice>(handle);
    }

    bool startHotplug(std::uint16_t vendor, std::uint16_t product,
                      std::function<void(UsbDeviceId, bool)> changed) override
    {
        if (!context_ || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
            return false;
        // Set before registering, since an event may arrive on the event thread as soon as the
        // callback is registered.
        changed_ = std::move(changed);
        const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
        // The flags are 0, so devices already attached are not reported; they have to be found
        // with listDevices().
        const int r = libusb_hotplug_register_callback(context_, events, 0, vendor, product,
                                                       LIBUSB_HOTPLUG_MATCH_ANY, &LibusbTransport::hotplug, this,
                                                       &hotplug_);
        registered_ = r == LIBUSB_SUCCESS;
        return registered_;
    }

    void stopHotplug() override
    {
        // The flag makes a repeated call, or one after a failed start, do nothing.
        if (registered_)
            libusb_hotplug_deregister_callback(context_, hotplug_);
        registered_ = false;
    }

    void handleEvents(unsigned timeoutMs) override
    {
        if (!context_) {
            // Nothing can happen without libusb: just wait, so the caller's loop idles.
            std::unique_lock lock(idleMutex_);
            // The flag holds a wake-up sent before the wait began, which then returns immediately.
            // Clearing it below makes one wake-up end one wait.
            idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return woken_; });
            woken_ = false;
            return;
        }
        // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us.
        timeval tv{static_cast<time_t>(timeoutMs / 1000), static_cast<suseconds_t>((timeoutMs % 1000) * 1000)};
        libusb_handle_events_timeout_completed(context_, &tv, nullptr);
    }

    void wakeEvents() override
    {
        if (context_) {
            libusb_interrupt_event_handler(context_);
            return;
        }
        std::lock_guard lock(idleMutex_);
        woken_ = true;
        idle_.notify_all();
    }

private:
    // Visits the attached devices until `visit` returns true.
    template <typename Visit>
    void forEachDevice(Visit visit)
    {
        if (!context_)
            return;
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context_, &list);
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device_descriptor descriptor{};
            // A device whose descriptor cannot be read is skipped rather than ending the visit.
            if (libusb_get_device_descriptor(list[i], &descriptor) != LIBUSB_SUCCESS)
                continue;
            if (visit(list[i], descriptor))
                break;
        }
        // A negative count is an error and leaves no list to free. The 1 also drops the list's
        // reference on each device, so a visitor must not keep the pointer; an opened handle holds
        // its own reference.
        if (count >= 0)
            libusb_free_device_list(list, 1);
    }

    static int LIBUSB_CALL hotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* self)
    {
        // Runs on the thread inside handleEvents(). Only the bus and address are passed on, so the
        // receiver does not depend on the libusb device after it has left.
        auto* transport = static_cast<LibusbTransport*>(self);
        if (transport->changed_)
            transport->changed_(idOf(device), event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
        return 0;  // stay registered
    }

    libusb_context* context_ = nullptr;
    std::mutex idleMutex_;
    std::condition_variable idle_;
    // Used only without a context, guarded by idleMutex_.
    bool woken_ = false;
    std::function<void(UsbDeviceId, bool)> changed_;
    libusb_hotplug_callback_handle hotplug_ = 0;
    bool registered_ = false;
};

} // namespace

std::unique_ptr<UsbTransport> makeLibusbTransport()
{
    return std::make_unique<LibusbTransport>();
}

} // namespace platform
