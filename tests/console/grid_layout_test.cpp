// The unit grid's geometry in twips: Init_Grid's columns, Resize_Grid's rows and
// columns, and their conversion to pixels.
#include "console/gridlayout.h"

#include <gtest/gtest.h>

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

TEST(GridLayout, PixelSpansStayEqualAndTheRemainderSpanFillsTheWholeLength)
{
    const std::vector<int> pixels = twipsToPixels(initGridColumns(14895), 15);
    EXPECT_EQ(std::accumulate(pixels.begin(), pixels.end(), 0), 993);  // 14895 / 15
    for (std::size_t c = 0; c < 15; ++c)
        EXPECT_EQ(pixels[c], c % 2 == 0 ? 47 : 77) << c;  // 46.7 and 77.4 pixels
    EXPECT_EQ(pixels[15], 993 - 8 * 47 - 7 * 77);

    const GridSizes sizes = resizeGrid(14895, 6840, 600);  // rows of 760 twips: 50.7 pixels
    const std::vector<int> rows = twipsToPixels({sizes.rows.begin(), sizes.rows.end()}, 0);
    EXPECT_EQ(rows, (std::vector<int>{48, 51, 51, 51, 51, 51, 51, 51, 51}));
    EXPECT_EQ(twipsToPixels({15, -30, 15}, 1), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(twipsToPixels({}, 0), std::vector<int>{});
}

TEST(GridLayout, HeadersAndChannelNumbers)
{
    EXPECT_EQ(gridHeader(0), QStringLiteral("通道"));
    EXPECT_EQ(gridHeader(15), QStringLiteral("实时值"));
    EXPECT_EQ(channelOfNumberCell(1, 0), 1);
    EXPECT_EQ(channelOfNumberCell(2, 6), 12);
    EXPECT_EQ(channelOfNumberCell(8, 14), 64);
}
