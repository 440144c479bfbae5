#pragma once
// The layout of a unit grid (Show_Grid): 9 rows by 16 columns, row 0 the header
// ("通道" over each channel number column, "实时值" over each value column), then eight
// rows of eight channel-number and value column pairs, channels 1..64 row by row.
// Sizes are in twips, 15 to a pixel.
#include <QString>

#include <array>
#include <vector>

namespace console {

constexpr int kTwipsPerPixel = 15;
constexpr int kGridRows = 9;
constexpr int kGridColumns = 16;
constexpr int kNumberColumnTwips = 700;

QString gridHeader(int column);  // "通道" on even columns, "实时值" on odd ones
// The channel number in cell (row, column) of an even column, rows 1..
constexpr int channelOfNumberCell(int row, int column) { return 8 * (row - 1) + column / 2 + 1; }

// Init_Grid's column widths for a grid `width` twips wide: 700 for every number column,
// the rest shared out evenly between the value columns, the last column taking what the
// division left so that the columns fill the grid exactly.
std::vector<int> initGridColumns(int width, int columnCount = kGridColumns);

// Resize_Grid's sizes for the designed grid: rows of height div 9 with the remainder on
// the header row; number columns `numberColumn` wide (the text "通道" plus 120), value
// columns sharing the rest, the last column taking the remainder.
struct GridSizes {
    std::array<int, kGridRows> rows{};
    std::array<int, kGridColumns> columns{};
};
GridSizes resizeGrid(int width, int height, int numberColumn);

// Pixel sizes of consecutive spans given in twips, laid end to end: each edge lies at the
// rounded length of the spans before it, so that no span is more than a pixel off its
// exact length and together they fill the whole length (a negative span counts as 0).
std::vector<int> twipsToPixels(const std::vector<int>& spans);

} // namespace console
