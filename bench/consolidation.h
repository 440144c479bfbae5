#pragma once
// The soil model behind the simulated displacement sensors: a Terzaghi-like settlement
// per channel. Within a stage the settlement moves from where the stage began towards a
// final value that grows with the load; it rises with the square root of time at first
// and levels off. Unloading rebounds a little. Everything is a plain function of its
// inputs, so a test can recompute what the unit recorded.
#include <cstdint>

namespace bench {

struct ChannelSoil {
    double scaleMm = 1.0;       // final settlement at 50 kPa is about 0.3 x scale
    double t90Seconds = 900.0;  // time to 90 % consolidation within a stage
    double reboundRatio = 0.15; // share of the settlement given back on unloading
    double collapseMm = 0.4;    // extra settlement of a loess sample when soaked
};

// The sample of channel 1..64: deterministic, different per channel.
ChannelSoil soilOfChannel(int channel);

// Degree of consolidation U (0..1) after `seconds` for a stage whose t90 is `t90Seconds`.
double degreeOfConsolidation(double seconds, double t90Seconds);

// Final settlement (mm) under `loadKpa` of a sample whose highest load so far is
// `maxLoadKpa` (>= loadKpa once loaded): on the virgin curve when the load is the
// highest yet, else on the rebound branch below the highest.
double finalSettlement(const ChannelSoil& soil, double loadKpa, double maxLoadKpa);

// Settlement (mm) `seconds` into a stage that began at `startMm` heading for `targetMm`.
double settlementAt(const ChannelSoil& soil, double startMm, double targetMm, double seconds);

// Readings in 0.001 mm, sign and magnitude: bit 15 the sign, bits 0-14 the magnitude
// (clamped to 32.767 mm).
std::uint16_t encodeReading(double mm);
std::uint16_t encodeMicrons(std::int32_t microns);
std::int32_t micronsOf(double mm);

} // namespace bench
