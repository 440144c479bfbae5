// The unit grid's geometry in twips: Init_Grid's columns, Resize_Grid's rows and
// columns, and their conversion to pixels.
#include "console/gridlayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>

using namespace console;

TEST(GridLayout, InitGridGivesNumberColumns700AndSharesTheRestWithTheLastColumnTakingTheRemainder)
{
    const std::vector<int> widths = initGridColumns(14895);
    ASSERT_EQ(widths.size(), 16u);
    for (std::size_t c = 0; c < 15; ++c)
        EXPECT_EQ(widths[c], c % 2 == 0 ? 700 : 1161) << c;
    EXPECT_EQ(widths[15], 1168);
    EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), 14895);

    const std::vector<int> small = initGridColumns(5000);  // narrower than the number columns
    EXPECT_EQ(std::accumulate(small.begin(), small.end(), 0), 5000);
    EXPECT_TRUE(initGridColumns(1000, 0).empty());
    EXPECT_EQ(initGridColumns(1000, 1), std::vector<int>{1000});
}

TEST(GridLayout, ResizeGridGivesTheHeaderRowTheRemainderOfTheHeight)
{
    const GridSizes sizes = resizeGrid(14895, 2955, 600);
    EXPECT_EQ(sizes.rows[0], 331);
    for (std::size_t r = 1; r < 9; ++r)
        EXPECT_EQ(sizes.rows[r], 328);
    // (14895 - 4800) / 8 = 1261, the last column 14895 - 4800 - 7 * 1261 = 1268.
    for (std::size_t c = 0; c < 15; ++c)
        EXPECT_EQ(sizes.columns[c], c % 2 == 0 ? 600 : 1261) << c;
    EXPECT_EQ(sizes.columns[15], 1268);
    EXPECT_EQ(std::accumulate(sizes.rows.begin(), sizes.rows.end(), 0), 2955);
}

// Each span within a pixel of its length and each edge within half a pixel of where the
// twips put it, so that the spans fill the whole and no span takes the rounding of the
// others: on a grid 972 pixels wide, rounding each column on its own left the last value
// column 71 pixels of its 75.
TEST(GridLayout, PixelSpansLieWithinAPixelOfTheirLengthAndFillTheWholeLength)
{
    const GridSizes designed = resizeGrid(14895, 6840, 600);  // rows of 760 twips: 50.7 pixels
    const GridSizes small = resizeGrid(972 * 15, 169 * 15, 615);
    const std::vector<int> cases[] = {
        initGridColumns(14895),
        initGridColumns(972 * 15),
        {designed.rows.begin(), designed.rows.end()},
        {small.rows.begin(), small.rows.end()},
        {small.columns.begin(), small.columns.end()},
    };
    for (const std::vector<int>& spans : cases) {
        const std::vector<int> pixels = twipsToPixels(spans);
        ASSERT_EQ(pixels.size(), spans.size());
        long long twips = 0;
        int edge = 0;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            SCOPED_TRACE(testing::Message() << spans.size() << " spans from " << spans.front() << ", span " << i);
            EXPECT_LT(std::abs(pixels[i] * 15 - spans[i]), 15);
            twips += spans[i];
            edge += pixels[i];
            EXPECT_LE(std::abs(edge * 15 - twips), 7);
        }
        EXPECT_EQ(edge, (twips + 7) / 15);
    }
    EXPECT_EQ(twipsToPixels({15, -30, 15}), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(twipsToPixels({}), std::vector<int>{});
}

TEST(GridLayout, HeadersAndChannelNumbers)
{
    EXPECT_EQ(gridHeader(0), QStringLiteral("通道"));
    EXPECT_EQ(gridHeader(15), QStringLiteral("实时值"));
    EXPECT_EQ(channelOfNumberCell(1, 0), 1);
    EXPECT_EQ(channelOfNumberCell(2, 6), 12);
    EXPECT_EQ(channelOfNumberCell(8, 14), 64);
}
