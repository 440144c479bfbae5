/*
 * Computes how far a simulated soil sample has settled and packs the result into the 16-bit word
 * of a reading. soilOfChannel() fixes a sample's constants, finalSettlement() gives the target for
 * a load, and settlementAt() moves from the stage's start towards it by the share
 * degreeOfConsolidation() returns. Nothing is stored between calls, so the caller has to keep the
 * start value and highest load of each stage.
 */
#include "bench/consolidation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bench {

ChannelSoil soilOfChannel(int channel)
{
    // A small spread of samples: scale 0.8-1.5, t90 10-40 minutes.
    const int c = std::clamp(channel, 1, 64);
    ChannelSoil soil;
    // The odd factor 37 shares no divisor with 64, so the 64 channels get 64 different scales:
    // channel 64 gives 0.8, channel 1 gives 0.8 + 0.7 * 37 / 63, about 1.21.
    soil.scaleMm = 0.8 + 0.7 * static_cast<double>((c * 37) % 64) / 63.0;
    soil.t90Seconds = 600.0 + 1800.0 * static_cast<double>((c * 23) % 64) / 63.0;
    soil.reboundRatio = 0.10 + 0.10 * static_cast<double>((c * 11) % 8) / 7.0;
    soil.collapseMm = 0.3 + 0.3 * static_cast<double>((c * 5) % 16) / 15.0;
    return soil;
}

double degreeOfConsolidation(double seconds, double t90Seconds)
{
    if (seconds <= 0.0 || t90Seconds <= 0.0)
        return seconds > 0.0 ? 1.0 : 0.0;
    // Time factor with Tv(90 %) = 0.848; U = sqrt(4 Tv / pi) up to 60 %, then the
    // exponential tail of the first Fourier term.
    const double tv = 0.848 * seconds / t90Seconds;
    const double pi = std::numbers::pi;
    if (tv <= 0.2827)
        return std::sqrt(4.0 * tv / pi);
    // At seconds equal to t90Seconds, tv is 0.848 and this yields 0.90.
    return std::min(1.0, 1.0 - 8.0 / (pi * pi) * std::exp(-pi * pi * tv / 4.0));
}

static double virginCurve(const ChannelSoil& soil, double loadKpa)
{
    return soil.scaleMm * std::log10(1.0 + std::max(0.0, loadKpa) / 25.0);
}

double finalSettlement(const ChannelSoil& soil, double loadKpa, double maxLoadKpa)
{
    const double top = std::max(loadKpa, maxLoadKpa);
    const double atTop = virginCurve(soil, top);
    if (loadKpa >= top)
        return atTop;
    return atTop - soil.reboundRatio * (atTop - virginCurve(soil, loadKpa));
}

double settlementAt(const ChannelSoil& soil, double startMm, double targetMm, double seconds)
{
    // Rebound is quicker than consolidation.
    const double t90 = targetMm < startMm ? soil.t90Seconds / 4.0 : soil.t90Seconds;
    return startMm + (targetMm - startMm) * degreeOfConsolidation(seconds, t90);
}

std::int32_t micronsOf(double mm)
{
    return static_cast<std::int32_t>(std::lround(mm * 1000.0));
}

std::uint16_t encodeMicrons(std::int32_t microns)
{
    // Larger magnitudes saturate so that they cannot spill into the sign bit: -5 becomes 0x8005,
    // 40000 becomes 32767.
    const std::uint32_t magnitude = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::abs(microns)), 32767u);
    return static_cast<std::uint16_t>(magnitude | (microns < 0 ? 0x8000u : 0u));
}

std::uint16_t encodeReading(double mm)
{
    return encodeMicrons(micronsOf(mm));
}

} // namespace bench
