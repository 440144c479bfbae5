#pragma once
// Test helpers: parameter blocks laid out by hand, and the console's side of the
// UnitPort calls (reply lengths as the host asks them).
#include "bench/unit.h"

#include <cstdint>
#include <vector>

namespace benchtest {

struct StagePlan {
    std::uint16_t load;          // 0.1 kPa
    std::uint32_t collection;    // seconds; 0 = t90 stage
    std::uint32_t interval;      // units of 2 s; 0 = no stability check
};

struct BlockPlan {
    int channels = 4;                          // channels 1..channels in use
    std::vector<std::uint8_t> channelStates;   // TDZT per channel; default all 1
    std::vector<StagePlan> stages;
    std::vector<std::uint32_t> schedule;       // t90 increments, seconds
    std::uint16_t stride = 200;
    std::uint16_t stability = 5;               // 0.001 mm, consolidation
    std::uint16_t loessStability = 5;          // 0.001 mm, loess
    bool zeroPoint = false;
    std::uint16_t zeroPointPressure = 0;       // block value (x10, 30 cm2 ring)
    std::uint8_t judgement = 0;
    std::uint16_t loessThreshold = 0;
    std::uint16_t firstUnload = 0;
    std::uint16_t secondUnload = 0;
};

platform::Bytes makeBlock(const BlockPlan& plan);

bench::UnitCommand commandOf(std::uint8_t code, std::uint16_t para1 = 0, std::uint16_t para2 = 0);

// The reply length the host asks for a read code.
std::uint16_t askedLength(std::uint8_t code, std::uint16_t para1);

// Sends a code the way the host's class says: a write of data in chunks of 2000,
// a read (returns the reply), or a plain command.
platform::Bytes send(bench::Unit& unit, std::uint8_t code, std::uint16_t para1 = 0, std::uint16_t para2 = 0,
                     const platform::Bytes& data = {});

// Writes `block`, starts the unit up and begins a test (codes 20, 2, 3, 6, 7).
void startTest(bench::Unit& unit, const platform::Bytes& block);

std::uint32_t le16(const platform::Bytes& b, std::size_t at);
std::uint32_t le24(const platform::Bytes& b, std::size_t at);
// Sign and magnitude, 0.001 mm.
std::int32_t decodeMicrons(std::uint32_t raw);

} // namespace benchtest
