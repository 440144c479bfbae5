#include "console/gridlayout.h"

#include <algorithm>

namespace console {

QString gridHeader(int column)
{
    return column % 2 == 0 ? QStringLiteral("通道") : QStringLiteral("实时值");
}

std::vector<int> initGridColumns(int width, int columnCount)
{
    std::vector<int> widths(static_cast<std::size_t>(std::max(columnCount, 0)), kNumberColumnTwips);
    const int n = columnCount / 2;
    if (n == 0) {
        if (!widths.empty())
            widths.back() = width;
        return widths;
    }
    const int w = (width - n * kNumberColumnTwips) / n;
    for (std::size_t c = 1; c < widths.size(); c += 2)
        widths[c] = w;
    widths.back() = width - (n - 1) * (w + kNumberColumnTwips) - kNumberColumnTwips;
    return widths;
}

GridSizes resizeGrid(int width, int height, int numberColumn)
{
    GridSizes sizes;
    const int h = height / kGridRows;
    sizes.rows.fill(h);
    sizes.rows[0] = height - (kGridRows - 1) * h;
    const int b = (width - 8 * numberColumn) / 8;
    for (std::size_t c = 0; c < sizes.columns.size(); ++c)
        sizes.columns[c] = c % 2 == 0 ? numberColumn : b;
    sizes.columns[kGridColumns - 1] = width - 8 * numberColumn - 7 * b;
    return sizes;
}

std::vector<int> twipsToPixels(const std::vector<int>& spans)
{
    // Each edge at the rounded length of the spans before it: a span differs from its
    // exact length by less than a pixel, and the spans together fill the rounded whole.
    auto pixels = [](long long twips) { return static_cast<int>((twips + kTwipsPerPixel / 2) / kTwipsPerPixel); };
    std::vector<int> result;
    result.reserve(spans.size());
    long long end = 0;
    int edge = 0;
    for (const int span : spans) {
        end += std::max(span, 0);
        const int next = pixels(end);
        result.push_back(next - edge);
        edge = next;
    }
    return result;
}

} // namespace console
