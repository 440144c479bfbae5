/*
 * Plays the host towards a bench unit by calling it directly, with no wire frames in between.
 * makeBlock turns a plan into a 2435-byte parameter block, which startTest writes ahead of the
 * codes that begin a test. Everything goes out through send, which picks the transfer class and
 * the direction from the code alone. The replies it returns can be taken apart with le16, le24 and
 * decodeMicrons.
 */
#include "unitdriver.h"

#include <algorithm>
#include <set>

namespace benchtest {

platform::Bytes makeBlock(const BlockPlan& plan)
{
    // Zero-filled, so bytes the plan does not reach stay 0. Access goes through at(), which throws
    // if a plan runs off the end.
    platform::Bytes b(2435, 0);
    auto put16 = [&b](std::size_t at, std::uint32_t v) {
        b.at(at) = static_cast<std::uint8_t>(v);
        b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
    };
    auto put24 = [&b](std::size_t at, std::uint32_t v) {
        b.at(at) = static_cast<std::uint8_t>(v);
        b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
        b.at(at + 2) = static_cast<std::uint8_t>(v >> 16);
    };
    for (int ch = 0; ch < plan.channels; ++ch) {
        // A list shorter than the channel count is allowed: the channels it leaves out get state
        // 1.
        const std::uint8_t state = ch < static_cast<int>(plan.channelStates.size()) ? plan.channelStates[static_cast<std::size_t>(ch)] : 1;
        b.at(1713 + 4 * static_cast<std::size_t>(ch)) = state;
        b.at(1714 + 4 * static_cast<std::size_t>(ch)) = state ? 1 : 0;
    }
    b.at(2133) = 1;
    b.at(2134) = 1;
    b.at(2135) = 3;
    b.at(2136) = plan.zeroPoint ? 1 : 0;
    b.at(2137) = 30;
    b.at(2139) = plan.judgement;
    put16(2140, plan.loessThreshold);
    put16(2142, plan.stability);
    put16(2144, plan.loessStability);
    put16(2146, plan.zeroPointPressure);
    put16(2127, plan.firstUnload);
    put16(2131, plan.secondUnload);
    for (std::size_t s = 0; s < plan.stages.size(); ++s) {
        // Eight bytes per stage: 2 of load, 3 of collection, 3 of interval. The 24th stage ends at
        // 2363; a 25th would run into the schedule at 2366.
        put16(2172 + 8 * s, plan.stages[s].load);
        put24(2174 + 8 * s, plan.stages[s].collection);
        put24(2177 + 8 * s, plan.stages[s].interval);
    }
    // 21 entries of 3 bytes fill 2366 to 2428. A 22nd would collide with the channel count at
    // 2429.
    for (std::size_t k = 0; k < plan.schedule.size(); ++k)
        put24(2366 + 3 * k, plan.schedule[k]);
    b.at(2429) = static_cast<std::uint8_t>(plan.channels);
    put16(2431, 100);
    put16(2433, plan.stride);
    return b;
}

bench::UnitCommand commandOf(std::uint8_t code, std::uint16_t para1, std::uint16_t para2)
{
    bench::UnitCommand c;
    c.code = code;
    // Low byte first: para1 0x1234 becomes 0x34, 0x12.
    c.param = {static_cast<std::uint8_t>(para1 & 0xFF), static_cast<std::uint8_t>(para1 >> 8),
               static_cast<std::uint8_t>(para2 & 0xFF), static_cast<std::uint8_t>(para2 >> 8)};
    c.application = code == 60;
    return c;
}

std::uint16_t askedLength(std::uint8_t code, std::uint16_t para1)
{
    switch (code) {
    case 1: return 26;
    case 23: return 576;
    case 24: return 262;
    case 26: return 2435;
    case 27: return 200;
    case 28: return 10;
    case 29: return 192;
    case 30: return 267;
    case 31: return 11;
    case 34: return 8;
    case 35: return 3;
    case 38: return std::min<std::uint16_t>(para1, 2000);
    default: return 2000;
    }
}

platform::Bytes send(bench::Unit& unit, std::uint8_t code, std::uint16_t para1, std::uint16_t para2,
                     const platform::Bytes& data)
{
    static const std::set<int> writes{20, 22, 25, 60};
    static const std::set<int> reads{1, 17, 23, 24, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 38, 39};
    bench::UnitCommand c = commandOf(code, para1, para2);
    if (writes.count(code)) {
        c.transferClass = code == 20 ? 4 : 5;
        // A 2435-byte block goes out as 2000 bytes at offset 0 and 435 at offset 2000. Empty data
        // makes no call at all.
        for (std::size_t at = 0; at < data.size(); at += 2000) {
            const auto end = data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + 2000));
            unit.writeChunk(c, static_cast<std::uint16_t>(at), platform::Bytes(data.begin() + static_cast<std::ptrdiff_t>(at), end));
        }
        return {};
    }
    if (reads.count(code)) {
        c.transferClass = code == 38 || code == 39 ? 8 : 7;
        return unit.read(c, askedLength(code, para1));
    }
    // A code in neither set ends up here as a plain command, and its data argument is ignored.
    c.transferClass = code == 62 ? 9 : 6;
    unit.command(c);
    return {};
}

void startTest(bench::Unit& unit, const platform::Bytes& block)
{
    // The block goes first, so that it is in place when the starting codes arrive.
    send(unit, 20, 0, 0, block);
    for (std::uint8_t code : {2, 3, 6, 7})
        send(unit, code);
}

std::uint32_t le16(const platform::Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b.at(at) | (b.at(at + 1) << 8));
}

std::uint32_t le24(const platform::Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16));
}

std::int32_t decodeMicrons(std::uint32_t raw)
{
    // Bit 15 is the sign and higher bits are dropped: 0x8005 gives -5, 0x8000 gives 0.
    const auto magnitude = static_cast<std::int32_t>(raw & 0x7FFF);
    return (raw & 0x8000) ? -magnitude : magnitude;
}

} // namespace benchtest
