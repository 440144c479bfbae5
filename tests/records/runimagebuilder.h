/*
 * The constructor sizes a zeroed image for its channels, tests then overwrite bytes in place, and
 * walk() or block() reads the result back. Positions are not checked, so a write must stay within
 * the size set at construction. Channel count and stride are taken from the image's own bytes, so
 * later edits to them count.
 */
#pragma once
// Builds run images byte by byte in tests, as a unit lays them out.
#include "records/runimage.h"

#include <initializer_list>

namespace testsupport {

struct ImageBuilder {
    platform::Bytes image = platform::Bytes(records::kRunHeaderSize, 0);

    ImageBuilder(int channels, int stride)
    {
        image[257] = static_cast<std::uint8_t>(channels);
        put16(261, static_cast<std::uint32_t>(stride));
        image.resize(records::kRunHeaderSize + static_cast<std::size_t>(channels * stride), 0);
    }
    void put16(std::size_t at, std::uint32_t v)
    {
        image[at] = v & 0xFF;
        image[at + 1] = (v >> 8) & 0xFF;
    }
    void put24(std::size_t at, std::uint32_t v)
    {
        // put16 masks its value, so the third byte is left to be written here.
        put16(at, v);
        image[at + 2] = (v >> 16) & 0xFF;
    }
    void schedule(std::initializer_list<std::uint32_t> increments)
    {
        // No end mark is written: the zeroed header supplies it, so a shorter second schedule
        // would leave old entries behind. At most 21 entries fit, as the next would start at 257,
        // the channel count.
        std::size_t k = 0;
        for (auto v : increments)
            put24(194 + 3 * k++, v);
    }
    // Writes a stage record at `at`; returns the position after it.
    std::size_t record(std::size_t at, std::uint8_t flags, std::uint16_t load, std::initializer_list<std::uint16_t> readings,
                       std::uint16_t stable = 0, std::uint8_t count = 0)
    {
        image[at] = flags;
        image[at + 1] = 1;
        put16(at + 2, load);
        std::size_t p = at + 4;
        // The number of readings is not checked against flags or schedule; the caller must make
        // them agree.
        for (auto r : readings) {
            put16(p, r);
            p += 2;
        }
        put16(p, stable);
        image[p + 2] = count;
        // Steps over the stable value, the count and one byte left as it was, so a record is 8 + 2
        // * readings bytes long.
        return p + 4;
    }
    // The first `length` bytes of channel c's block: the reply of a unit to code 32.
    platform::Bytes block(int channel, std::size_t length) const
    {
        const auto start = static_cast<std::size_t>(
            records::channelBlockStart(channel, static_cast<std::int64_t>(records::readU16(image.data() + 261))));
        return platform::Bytes(image.begin() + static_cast<std::ptrdiff_t>(start),
                               image.begin() + static_cast<std::ptrdiff_t>(start + length));
    }
    records::ChannelWalk walk(int channel)
    {
        using namespace records;
        const auto header = readRunHeader(image.data(), image.size());
        return walkChannel(image.data(), image.size(), channelBlockStart(channel, header->channelDataLength),
                           header->channelDataLength, static_cast<int>(header->t90Schedule.size()));
    }
};

} // namespace testsupport
