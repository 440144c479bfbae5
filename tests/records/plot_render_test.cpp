// Painting a plot onto a picture on the offscreen platform.
#include "records/plot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <limits>

using namespace records;

namespace {

QColor pixel(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

} // namespace

TEST(PlotRender, PaintsGridAxisAndCurveColours)
{
    PlotPicture picture{QImage(400, 300, QImage::Format_RGB32), QApplication::font(),
                        QColor(240, 240, 240)};
    // A level curve at half the ordinate range lies on the middle grid line.
    const std::vector<CurveData> curves{CurveData{{{0, 0.6f}, {100, 0.6f}}}};
    const PlotRules rules = PlotRules::kavrel();
    EXPECT_EQ(DrawHPCurve(picture, curves, "P(kPa)", "H(mm)", "h-p曲线", rules), PlotFailure::None);

    const QtPlotTextMetrics metrics(picture.font);
    const PlotDrawing d = layoutPlot(PlotKind::HP, QSizeF(400, 300), metrics, curves, "P(kPa)",
                                     "H(mm)", "h-p曲线", rules);
    const PlotFrame& f = d.frame;
    ASSERT_GT(f.cell, 10);
    const int half = f.cell / 2;
    const QImage& image = picture.image;
    EXPECT_EQ(pixel(image, f.left + 2 * f.cell + half, f.top + f.cell), QColor(211, 211, 211));
    EXPECT_EQ(pixel(image, f.left + f.cell, f.top + f.cell + half), QColor(211, 211, 211));
    EXPECT_EQ(pixel(image, f.left, f.top + f.cell + half), QColor(0, 0, 0));
    EXPECT_EQ(pixel(image, f.left + half, f.bottom), QColor(0, 0, 0));
    EXPECT_EQ(pixel(image, f.left + 2 * f.cell + half, f.top + 4 * f.cell), QColor(65, 105, 225));
    EXPECT_EQ(pixel(image, f.left + 2 * f.cell + half, f.top + f.cell + half), QColor(240, 240, 240));

    // The title is painted in black somewhere across the top margin.
    bool inked = false;
    for (int y = 0; y < f.top && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = pixel(image, x, y) == QColor(0, 0, 0);
    EXPECT_TRUE(inked);
}

TEST(PlotRender, LinesReachingFarBeyondThePicture)
{
    // A first reading far left of the axis, one pixel below the start: the centroid lies a
    // third of a pixel below the start, and the construction lines end some 1e10 pixels
    // to the left. What lies inside the picture is painted all the same.
    PlotPicture picture{QImage(400, 300, QImage::Format_RGB32), QApplication::font(), Qt::white};
    const std::vector<CurveData> curves{CurveData{{{0, 0}, {-1e7f, 0.005f}, {0, 0}}}};
    EXPECT_EQ(DrawT90Curve(picture, curves, "t(min)", "H(mm)", "t90曲线", PlotRules::rondix()),
              PlotFailure::None);

    const QtPlotTextMetrics metrics(picture.font);
    const PlotDrawing d = layoutPlot(PlotKind::T90, QSizeF(400, 300), metrics, curves, "t(min)",
                                     "H(mm)", "t90曲线", PlotRules::rondix());
    const auto construction = d.itemsOf(PlotPart::Construction);
    ASSERT_EQ(construction.size(), 2u);
    EXPECT_LT(construction[0]->line.x2(), -1e9);
    EXPECT_EQ(pixel(picture.image, 1, d.frame.top), QColor(148, 0, 211));
    EXPECT_EQ(pixel(picture.image, d.frame.left + d.frame.cell / 2, d.frame.top + d.frame.cell),
              QColor(211, 211, 211));

    PlotPicture empty{QImage(), QApplication::font(), Qt::white};
    EXPECT_EQ(DrawHPCurve(empty, {}, "P(kPa)", "H(mm)", "h-p曲线", PlotRules::kavrel()),
              PlotFailure::None);
}
