#pragma once
// A scripted unit and the host's side of the wire, written out independently of the
// wire end under test.
#include "bench/unitport.h"

#include <vector>

namespace benchtest {

using bench::UnitCommand;
using platform::Bytes;

// A unit that records what reaches it and answers reads from a script.
class ScriptedUnit : public bench::UnitPort {
public:
    struct Chunk {
        UnitCommand command;
        std::uint16_t offset;
        Bytes data;
    };
    bool command(const UnitCommand& c) override
    {
        commands.push_back(c);
        return acknowledges;
    }
    void writeChunk(const UnitCommand& c, std::uint16_t offset, const Bytes& data) override
    {
        chunks.push_back({c, offset, data});
    }
    Bytes read(const UnitCommand& c, std::uint16_t askedLength) override
    {
        reads.push_back(c);
        askedLengths.push_back(askedLength);
        return readData;
    }
    int calls() const { return int(commands.size() + chunks.size() + reads.size()); }

    std::vector<UnitCommand> commands;
    std::vector<Chunk> chunks;
    std::vector<UnitCommand> reads;
    std::vector<std::uint16_t> askedLengths;
    Bytes readData;
    bool acknowledges = true;  // false: the unit answers no command
};

// Host side, written independently of the wire end: split into nibbles, mark the first.
inline Bytes frame(const Bytes& packet)
{
    Bytes out;
    for (std::uint8_t b : packet) {
        out.push_back(b % 16);
        out.push_back(b / 16);
    }
    out[0] += 16;
    return out;
}

inline Bytes join(const Bytes& nibbles)
{
    Bytes out(nibbles.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(nibbles[2 * i + 1] * 16 + nibbles[2 * i]);
    if (!out.empty())
        out[0] %= 16;
    return out;
}

// A 16-byte header with both sums filled in, followed by `data`.
inline Bytes packet(std::uint8_t cls, std::uint8_t code, std::uint16_t length, std::uint16_t offset,
             Bytes params = {0, 0, 0, 0}, const Bytes& data = {}, std::uint8_t application = 0)
{
    Bytes p = {cls, code, std::uint8_t(length % 256), std::uint8_t(length / 256),
               std::uint8_t(offset % 256), std::uint8_t(offset / 256)};
    p.insert(p.end(), params.begin(), params.end());
    unsigned headerSum = 0, dataSum = 0;
    for (int i = 0; i < 10; ++i)
        headerSum += p[i];
    for (std::uint8_t b : data)
        dataSum += b;
    p.push_back(std::uint8_t(headerSum % 256));
    p.push_back(std::uint8_t(headerSum / 256 % 256));
    p.push_back(std::uint8_t(dataSum % 256));
    p.push_back(std::uint8_t(dataSum / 256 % 256));
    p.push_back(application);
    p.push_back(0);
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

} // namespace benchtest
