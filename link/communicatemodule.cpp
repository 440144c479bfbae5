/*
 * Shares one chip library among the link stacks and passes its callbacks on as a single packed
 * event. The routines that OpenLink installs store the event and then call wake; the woken stack
 * collects it with takePendingEvent. beginSend numbers the packets, so an interrupt stored before
 * a send can be told from one stored after it.
 */
#include "link/communicatemodule.h"

namespace unitlink {

CommunicateModule::CommunicateModule(platform::ChipLibrary& chips) : chips_(chips) {}

CommunicateModule::~CommunicateModule() = default;

std::int32_t CommunicateModule::EnumerateDevices()
{
    std::vector<std::int32_t> found;
    for (std::int32_t index = 0; index < platform::ChipLibrary::kMaxChips; ++index) {
        if (chips_.openDevice(index) != -1) {
            found.push_back(index);
            chips_.closeDevice(index);
        }
    }
    // An enumeration that finds nothing keeps the previous list; callers go by the count.
    if (!found.empty())
        deviceList_ = found;
    return static_cast<std::int32_t>(found.size());
}

void CommunicateModule::OpenLink(std::int32_t i, std::function<void()> wake)
{
    chips_.openDevice(i);
    // The event is stored before wake runs, because the woken stack looks for it in pending_.
    chips_.setDeviceNotify(i, [this, wake](std::int32_t status) {
        NotifyRoutine(status);
        if (wake)
            wake();
    });
    chips_.setParaMode(i, 2);
    chips_.setIntRoutine(i, [this, wake](std::int32_t status) {
        InterruptRoutine(status);
        if (wake)
            wake();
    });
}

void CommunicateModule::CloseLink(std::int32_t i)
{
    chips_.setDeviceNotify(i, {});
    chips_.setIntRoutine(i, {});
    chips_.closeDevice(i);
}

void CommunicateModule::NotifyRoutine(std::int32_t status)
{
    pending_.store(packEvent({DeviceNotice, status, 0}), std::memory_order_release);
}

void CommunicateModule::InterruptRoutine(std::int32_t)
{
    const std::uint32_t generation = sendGeneration_.load(std::memory_order_acquire);
    pending_.store(packEvent({ReplyReady, 0, generation}), std::memory_order_release);
}

CommunicateModule::PendingEvent CommunicateModule::takePendingEvent()
{
    // The zero left behind unpacks to kind NoEvent, so a second take finds nothing to do.
    return unpackEvent(pending_.exchange(0, std::memory_order_acq_rel));
}

std::uint32_t CommunicateModule::beginSend()
{
    // fetch_add returns the old value, hence the + 1; the mask makes 0 follow 0xFFFFFF, matching
    // the 24 bits an event can carry.
    return (sendGeneration_.fetch_add(1, std::memory_order_acq_rel) + 1) & kGenerationMask;
}

std::uint64_t CommunicateModule::packEvent(const PendingEvent& event)
{
    // Going through uint32_t stops a negative status from sign-extending over the kind: status -1
    // with kind 1 and generation 0 packs to 0x1FFFFFFFF.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(event.status)) |
           (static_cast<std::uint64_t>(static_cast<std::uint8_t>(event.kind)) << 32) |
           (static_cast<std::uint64_t>(event.generation & kGenerationMask) << 40);
}

CommunicateModule::PendingEvent CommunicateModule::unpackEvent(std::uint64_t word)
{
    PendingEvent event;
    event.status = static_cast<std::int32_t>(static_cast<std::uint32_t>(word & 0xFFFFFFFFu));
    event.kind = static_cast<std::int32_t>((word >> 32) & 0xFF);
    event.generation = static_cast<std::uint32_t>(word >> 40) & kGenerationMask;
    return event;
}

} // namespace unitlink
