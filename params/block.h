#pragma once
// CS_Block: the 2435-byte parameter block a unit runs a test with, and the range-checked
// little-endian writes every packer of it uses.
#include "platform/bytes.h"

#include <cstdint>

namespace params {

constexpr int CS_BlockSize = 2435;

// Offsets of the block's areas.
namespace block {
constexpr int DisplacementSensors = 0;     // 64 sensor entries of 25 bytes
constexpr int SensorEntrySize = 25;
constexpr int PressureSensor = 1600;
constexpr int LowMiddleCalibration = 1625;  // 11 values, 16-bit
constexpr int HighCalibration = 1647;
constexpr int Standard10mm = 1669;
constexpr int Standard20mm = 1691;
constexpr int ChannelEntries = 1713;        // 64 entries of 4 bytes
constexpr int ChannelEntrySize = 4;
constexpr int StageControl = 1969;          // 24 entries of 6 bytes
constexpr int StageControlSize = 6;
constexpr int ZeroPointControl = 2113;
constexpr int General = 2133;
constexpr int RunSection = 2172;            // copied by the unit to the start of every run image
constexpr int LoadTimeEntries = 2172;       // 24 LoadTimeEntry of 8 bytes
constexpr int LoadTimeEntrySize = 8;
constexpr int T90Schedule = 2366;           // 20 entries, 24-bit
constexpr int T90ScheduleEntries = 20;
constexpr int ChannelsInUse = 2429;
constexpr int ChannelDataNeed = 2431;
constexpr int ChannelDataLength = 2433;
} // namespace block

// Writes unsigned little-endian fields into a block. A value that does not fit its width
// (negative, too large, not a finite number) is refused: nothing is written and the call
// returns false. Real values are rounded to the nearest integer, halves to even.
class BlockEncoder {
public:
    explicit BlockEncoder(platform::Bytes& bytes) : bytes_(bytes) {}

    bool u8(int offset, std::int64_t value);
    bool u16(int offset, std::int64_t value);
    bool u24(int offset, std::int64_t value);

    bool real16(int offset, double value);
    bool real24(int offset, double value);

    // The zero-point pressure of a 50 cm2 ring: a signed 16-bit value, so 0..32767.
    bool i16NonNegative(int offset, double value);

private:
    bool put(int offset, int width, std::int64_t value, std::int64_t max);
    platform::Bytes& bytes_;
};

} // namespace params
