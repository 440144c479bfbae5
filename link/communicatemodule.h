#pragma once
// State of the unit link shared by every link stack of the program: the chip library,
// the chips found by the last enumeration, and the pending event that the library's
// two routines leave for the frame layer.
//
// The pending event is the only state shared with the library's thread. It is one
// 64-bit word, stored by the routines and taken-and-cleared by the frame layer with one
// atomic exchange, so a status always belongs to its kind and no event is cleared
// unseen. After storing it, a routine wakes the frame layer that opened its chip. Bits 0-31: status; bits 32-39: kind; bits 40-63: the send generation at the
// moment the event was stored (lets a stack drop a reply to an earlier packet).
#include "platform/chiplibrary.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace unitlink {

class CommunicateModule {
public:
    enum EventKind : std::int32_t { NoEvent = 0, DeviceNotice = 1, ReplyReady = 2 };

    struct PendingEvent {
        std::int32_t kind = NoEvent;
        std::int32_t status = 0;
        std::uint32_t generation = 0;  // 24 bits
    };

    static constexpr std::uint32_t kGenerationMask = 0xFFFFFF;

    explicit CommunicateModule(platform::ChipLibrary& chips);
    ~CommunicateModule();
    CommunicateModule(const CommunicateModule&) = delete;
    CommunicateModule& operator=(const CommunicateModule&) = delete;

    platform::ChipLibrary& chips() { return chips_; }

    // Chip indexes that opened during the last enumeration that found at least one.
    const std::vector<std::int32_t>& Device_List() const { return deviceList_; }

    // Opens chips 0-127 one by one (closing each again); returns how many opened and,
    // when any did, makes them the new Device_List.
    std::int32_t EnumerateDevices();
    // Opens chip i with the notify and interrupt routines installed, in parallel mode 2.
    // The routines call `wake` (from the library's thread) after storing their event.
    void OpenLink(std::int32_t i, std::function<void()> wake = {});
    // Removes both routines from chip i and closes it.
    void CloseLink(std::int32_t i);

    // The routines given to the library (called on its thread): they only store the pair.
    void NotifyRoutine(std::int32_t status);
    void InterruptRoutine(std::int32_t status);

    // Takes the pending event and leaves "no event" in its place, in one step.
    PendingEvent takePendingEvent();

    // A packet is about to be written: the send generation moves on and is returned.
    // An interrupt stored from now on carries the new generation.
    std::uint32_t beginSend();

    static std::uint64_t packEvent(const PendingEvent& event);
    static PendingEvent unpackEvent(std::uint64_t word);

private:
    platform::ChipLibrary& chips_;
    std::vector<std::int32_t> deviceList_;
    std::atomic<std::uint64_t> pending_{0};
    std::atomic<std::uint32_t> sendGeneration_{0};
};

} // namespace unitlink
