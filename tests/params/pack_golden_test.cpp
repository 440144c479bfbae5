// The block of a small record, byte by byte, against the layout written out by hand.
#include "params/pack.h"
#include "tests/params/pack_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using packfixture::minimalSnapshot;
using packfixture::text;

namespace {

struct Field {
    int offset;
    int width;
    std::int64_t value;
};

std::vector<std::uint8_t> blockOf(const std::vector<Field>& fields)
{
    std::vector<std::uint8_t> bytes(2435, 0);
    for (const Field& f : fields) {
        for (int i = 0; i < f.width; ++i)
            bytes[f.offset + i] = static_cast<std::uint8_t>((f.value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

void expectSameBytes(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    int differences = 0;
    for (std::size_t i = 0; i < actual.size() && differences < 20; ++i) {
        if (actual[i] != expected[i]) {
            ADD_FAILURE() << "byte " << i << ": " << int(actual[i]) << ", expected " << int(expected[i]);
            ++differences;
        }
    }
}

} // namespace

TEST(PackGolden, MinimalRecordPacksEveryByteOfTheLayout)
{
    std::vector<Field> fields = {
        // displacement sensor of channel 1: K1 = 1000, K2..K11 as 100..1000 above it
        {0, 3, 1000}, {5, 2, 100}, {7, 2, 200}, {9, 2, 300}, {11, 2, 400}, {13, 2, 500},
        {15, 2, 600}, {17, 2, 700}, {19, 2, 800}, {21, 2, 900}, {23, 2, 1000},
        // pressure sensor: K1 = 70000 (three bytes), then 50..500 above it
        {1600, 3, 70000}, {1605, 2, 50}, {1607, 2, 100}, {1609, 2, 150}, {1611, 2, 200}, {1613, 2, 250},
        {1615, 2, 300}, {1617, 2, 350}, {1619, 2, 400}, {1621, 2, 450}, {1623, 2, 500},
        // low/middle calibration (BZ + 50) x DY x 10: 50 x 1.5 x 10, 150 x 2 x 10; high: none
        {1625, 2, 750}, {1627, 2, 3000},
        // displacement standards x 1000
        {1671, 2, 1000}, {1711, 2, 20000},
        // channel 1: consolidation, valve 3, 20 mm; channel 2 unused stays 0
        {1713, 1, 1}, {1714, 1, 3}, {1715, 1, 1},
        // stage control: 12.5 kPa from row 0, 100 kPa from row 3, low pressure, loading
        {1969, 2, 15}, {1971, 2, 5}, {1973, 2, 3}, {1975, 2, 20}, {1977, 2, 10}, {1979, 2, 4},
        // zero-point and unloading control, low class
        {2113, 2, 12}, {2115, 2, 3}, {2117, 2, 7}, {2119, 2, 30}, {2121, 2, 60}, {2123, 2, 5},
        {2125, 2, 6}, {2127, 2, 500}, {2129, 2, 300}, {2131, 2, 100},
        // general: valve mask (valve 3), cantilever, low, zero point on, 30 cm2, automatic
        {2133, 1, 4}, {2134, 1, 1}, {2135, 1, 1}, {2136, 1, 1}, {2137, 1, 30}, {2139, 1, 1},
        {2140, 2, 15}, {2142, 2, 10}, {2144, 2, 15}, {2146, 2, 50}, {2148, 2, 20}, {2150, 2, 4000},
        {2152, 1, 1}, {2153, 1, 3}, {2154, 1, 80},
        // load and time: (125, 3600 s, 300 x 2 s), then the t90 stage (1000, 0, 0)
        {2172, 2, 125}, {2174, 3, 3600}, {2177, 3, 300}, {2180, 2, 1000},
        // t90 schedule: 6, then the steps of the fixed times, then 30 min and 60 min
        {2366, 3, 6}, {2369, 3, 9}, {2372, 3, 15}, {2375, 3, 30}, {2378, 3, 60}, {2381, 3, 120},
        {2384, 3, 120}, {2387, 3, 120}, {2390, 3, 120}, {2393, 3, 120}, {2396, 3, 120},
        {2399, 3, 120}, {2402, 3, 120}, {2405, 3, 120}, {2408, 3, 120}, {2411, 3, 120},
        {2414, 3, 1800 - 1440}, {2417, 3, 1800},
        // data area: one channel, need 10 + (2 x 18 + 8) + 6, share capped at 968
        {2429, 1, 1}, {2431, 2, 60}, {2433, 2, 968},
    };
    const params::PackResult result = params::Pack_Parameter(minimalSnapshot());
    EXPECT_EQ(text(result.text), "");
    ASSERT_TRUE(result.Channels_In_Use.has_value());
    EXPECT_EQ(*result.Channels_In_Use, 1);
    expectSameBytes(result.block, blockOf(fields));
    // The pressure sensor's first coefficient is spread over three bytes, low byte first.
    EXPECT_EQ(result.block[1600], 0x70);
    EXPECT_EQ(result.block[1601], 0x11);
    EXPECT_EQ(result.block[1602], 0x01);
}
