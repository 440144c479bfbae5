#pragma once
// The run image a unit returns for a saved run (code 33) and the channel block it
// returns for one channel (code 32): a bounds-checked reader shared by Kavrel's run
// saver, its live channel view and Rondix.
//
// Image layout: a 342-byte run header, then one block of L bytes per channel 1..N.
// A block is a run of stage records: flags, presence, load (u16, 0.1 kPa), n readings
// (u16 sign and magnitude, 0.001 mm), stable value, stable count, spare.
#include "platform/bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <QString>
#include <vector>

namespace records {

constexpr std::size_t kRunHeaderSize = 342;
constexpr int kMaxStages = 24;
constexpr int kMaxReadings = 20;
constexpr int kMaxChannels = 64;
// The largest image a unit sends: the run header and 64 blocks of the largest channel
// data length, 968 bytes.
constexpr std::int64_t kLargestRunImage = kRunHeaderSize + kMaxChannels * 968;
constexpr std::uint32_t kNoLoadApplyTime = 16777215;  // all 24 bits set: a repeated load

// Flag bits of a stage record's flags byte (its low nibble; the high nibble is unused).
enum StepFlag : std::uint8_t {
    StepFlag_NoCheck = 1,  // no stability check: the result is the last reading
    StepFlag_NoT90 = 2,    // plain stage: one reading at the stage's collection time
    StepFlag_Down = 4,     // first stage of a loess double-line channel: below water
    StepFlag_End = 8,      // no stage starts here: the channel's stages ended
};

// u16 / u24 little-endian reads; the caller has checked the bounds.
std::uint32_t readU16(const std::uint8_t* p);
std::uint32_t readU24(const std::uint8_t* p);

// A reading or stable value in mm: bit 15 the sign, bits 0..14 the magnitude in 0.001 mm.
// Computed in single precision, as the records store it.
float decodeReading(std::uint16_t coded);

struct RunHeader {
    int channelCount = 0;       // N, byte 257
    int channelDataNeed = 0;    // bytes 259-260
    int channelDataLength = 0;  // L, bytes 261-262: the stride of the channel blocks
    std::array<std::uint16_t, kMaxStages> plannedLoad{};    // 0.1 kPa
    std::array<std::uint32_t, kMaxStages> collectionTime{}; // seconds
    std::array<std::uint32_t, kMaxStages> checkInterval{};  // units of 2 seconds
    // The t90 schedule up to its first 0 entry (0..20 increments, seconds).
    std::vector<std::uint32_t> t90Schedule;
    std::array<std::uint32_t, kMaxStages> loadApplyTimes{}; // seconds, one per distinct load

    // Times of the t90 readings from the stage's start: running sums of the schedule.
    std::vector<std::int32_t> t90ReadingTimes() const;
};

// Reads the header fields; nothing when the image is shorter than the header.
std::optional<RunHeader> readRunHeader(const std::uint8_t* image, std::size_t size);

struct RawStep {
    std::uint8_t flags = 0;  // the whole byte
    std::uint16_t load = 0;  // 0.1 kPa
    std::vector<std::uint16_t> readings;
    std::uint16_t stableValue = 0;
    std::uint8_t stableCount = 0;
    std::size_t offset = 0;  // position of the record in the image

    bool noCheck() const { return flags & StepFlag_NoCheck; }
    bool noT90() const { return flags & StepFlag_NoT90; }
    bool down() const { return flags & StepFlag_Down; }
};

// Why a channel's walk stopped.
enum class WalkEnd {
    Empty,         // first flags byte 0 or an end mark: no stages
    EndMark,       // the flags byte after the last stage marks the end
    MaxStages,     // 24 stages read
    BlockEnd,      // the last 6 bytes of the block hold no stage
    RecordTooLong, // the next record would reach beyond its block: it was dropped
    OutOfImage,    // the block or a record lies beyond the image: a failure
};

struct ChannelWalk {
    std::vector<RawStep> steps;
    WalkEnd end = WalkEnd::Empty;
    bool failed() const { return end == WalkEnd::OutOfImage; }
};

// Walks the stages of the block at [blockStart, blockStart + stride) of the image.
// t90Readings is the number of readings of a t90 stage (the schedule's length).
// The position is compared with the block's end before the next flags byte is read,
// and a record never reaches beyond its own block; every read is bounds-checked.
ChannelWalk walkChannel(const std::uint8_t* image, std::size_t size, std::int64_t blockStart,
                        std::int64_t stride, int t90Readings);

// Start of channel c's block (c from 1) in a run image with the given stride.
inline std::int64_t channelBlockStart(int channel, std::int64_t stride)
{
    return static_cast<std::int64_t>(kRunHeaderSize) + static_cast<std::int64_t>(channel - 1) * stride;
}

// Load-apply time of each stage: stages that repeat the previous stage's load have none
// (kNoLoadApplyTime); the others take the header's entries 0, 1, 2, ... in turn.
std::vector<std::uint32_t> loadApplyTimes(const RunHeader& header, const std::vector<RawStep>& steps);

// Checks a run image from a unit before it is decoded: N in 1..64, L at least 6 and
// every channel block within the image. Returns an empty text or the reason, worded for the operator.
QString checkRunImage(const RunHeader& header, std::size_t size);

} // namespace records
