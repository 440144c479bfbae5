// Layout of the h-p and t90 plots: frame, ranges and labels, curves, construction lines,
// for both programs' rules, with fixed text metrics.
#include "records/plot.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <limits>

using namespace records;

namespace {

// Every character 6 pixels wide at 9 points and 8 at 12 points; texts 12 and 16 high.
class FakeMetrics : public PlotTextMetrics {
public:
    // Stays 16 except where the top margin test changes it; that margin is the only frame value
    // derived from the title height.
    double titleHeight = 16.0;
    QSizeF textSize(const QString& text, int points) const override
    {
        // The point size alone tells the title from captions and labels, so every pixel number
        // below rests on the title being measured at kPlotTitlePoints and the rest at another
        // size.
        if (points == kPlotTitlePoints)
            return QSizeF(8.0 * text.size(), titleHeight);
        return QSizeF(6.0 * text.size(), 12.0);
    }
};

const QString kTitle = QStringLiteral("h-p曲线");  // 5 characters: 40 x 16
const QString kX = QStringLiteral("P(kPa)");       // 6 characters: 36 x 12
const QString kY = QStringLiteral("H(mm)");        // 5 characters: 30 x 12

// Captions and title are fixed here because their widths set the margins: 30 for the ordinate
// caption on the left, 36 for the abscissa caption on the right. Changing one of these texts
// shifts the expected pixels in nearly every test.
PlotDrawing layout(PlotKind kind, const std::vector<CurveData>& curves, const PlotRules& rules,
                   QSizeF size = QSizeF(400, 300), const FakeMetrics& metrics = FakeMetrics())
{
    return layoutPlot(kind, size, metrics, curves, kX, kY, kTitle, rules);
}

CurveData curve(std::initializer_list<CurvePoint> points)
{
    return CurveData{std::vector<CurvePoint>(points)};
}

// Keeps the order in which the items were laid out. The range tests depend on it when they split
// one list of labels into abscissa and ordinate.
QStringList textsOf(const PlotDrawing& d, PlotPart part)
{
    QStringList texts;
    for (const PlotItem* item : d.itemsOf(part))
        texts << item->text;
    return texts;
}

// Copies the lines out of the drawing, so the result stays valid when the drawing passed in is a
// temporary.
std::vector<QLineF> linesOf(const PlotDrawing& d, PlotPart part)
{
    std::vector<QLineF> lines;
    for (const PlotItem* item : d.itemsOf(part))
        lines.push_back(item->line);
    return lines;
}

} // namespace

TEST(PlotFrame, HpFrameFollowsTheTextMetrics)
{
    const PlotDrawing d = layout(PlotKind::HP, {curve({{0, 0}})}, PlotRules::kavrel());
    // top nint(1.5 x 16) = 24; left nint(30 + 3) = 33; right nint(400 - 36 + 3) = 367;
    // bottom nint(300 - 18 - 3) = 279; cell min(334 div 8, 255 div 8) = 31.
    EXPECT_EQ(d.frame.left, 33);
    EXPECT_EQ(d.frame.top, 24);
    EXPECT_EQ(d.frame.cell, 31);
    // The frame ends on a whole number of cells, at 281 and 272, not at the margins 367 and 279.
    // What the integer division leaves over stays empty to the right and below.
    EXPECT_EQ(d.frame.right, 33 + 8 * 31);
    EXPECT_EQ(d.frame.bottom, 24 + 8 * 31);

    const auto grid = linesOf(d, PlotPart::Grid);
    // Eight horizontal lines come first, from the top edge down to y 241, then eight vertical ones
    // from x 64 to the right edge. The left and bottom edges are missing from the grid because the
    // two axes lie there.
    ASSERT_EQ(grid.size(), 16u);
    EXPECT_EQ(grid.front(), QLineF(33, 24, 281, 24));  // top edge
    EXPECT_EQ(grid[7], QLineF(33, 24 + 7 * 31, 281, 24 + 7 * 31));
    EXPECT_EQ(grid[8], QLineF(64, 24, 64, 272));   // first vertical line
    EXPECT_EQ(grid.back(), QLineF(281, 24, 281, 272));  // right edge

    EXPECT_EQ(linesOf(d, PlotPart::Axis),
              (std::vector<QLineF>{QLineF(33, 24, 33, 272), QLineF(33, 272, 281, 272)}));
    // Three lines per arrow: a shaft and two barbs reaching 3 pixels back and 3 sideways. The
    // ordinate arrow rises 12 pixels above the frame, and the abscissa arrow runs 36 pixels past
    // its right edge.
    EXPECT_EQ(linesOf(d, PlotPart::Arrow),
              (std::vector<QLineF>{QLineF(33, 12, 33, 24), QLineF(33, 12, 30, 15),
                                   QLineF(33, 12, 36, 15), QLineF(281, 272, 317, 272),
                                   QLineF(314, 269, 317, 272), QLineF(314, 275, 317, 272)}));

    const auto ticks = linesOf(d, PlotPart::Tick);
    // One tick per grid line, 3 pixels long and pointing into the frame. The first leaves the
    // ordinate axis to the right, the last leaves the abscissa axis upwards.
    ASSERT_EQ(ticks.size(), 16u);
    EXPECT_EQ(ticks.front(), QLineF(33, 24, 36, 24));
    EXPECT_EQ(ticks.back(), QLineF(281, 272, 281, 269));

    const auto title = d.itemsOf(PlotPart::Title);
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0]->text, kTitle);
    EXPECT_EQ(title[0]->points, 12);
    // Centred on the picture, not on the frame: (400 - 40) / 2 = 180. The position is not rounded
    // to whole pixels, as the 16 / 6 below shows.
    EXPECT_DOUBLE_EQ(title[0]->at.x(), 180.0);
    EXPECT_DOUBLE_EQ(title[0]->at.y(), 16.0 / 6);

    const auto captions = d.itemsOf(PlotPart::Caption);
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_EQ(captions[0]->text, kY);
    // 3 pixels right of the axis at 33, and one text height of 12 above the frame top at 24.
    EXPECT_EQ(captions[0]->at, QPointF(36, 12));
    EXPECT_EQ(captions[1]->text, kX);
    // Starts at the right edge of the frame; 257 is the bottom 272 less the text height 12 and a
    // gap of 3.
    EXPECT_EQ(captions[1]->at, QPointF(281, 257));

    // Labels centred under and beside their grid lines: "0" is 6 wide, "1.2" 18 wide.
    const auto labels = d.itemsOf(PlotPart::Label);
    // Five abscissa labels come first, then five ordinate labels, so index 4 is the last load and
    // index 9 the last deformation. Each axis has eight cells and a label at every second grid
    // line.
    ASSERT_EQ(labels.size(), 10u);
    EXPECT_EQ(labels[0]->at, QPointF(33 - 3, 275));
    EXPECT_EQ(labels[4]->text, "100");
    EXPECT_EQ(labels[4]->at, QPointF(281 - 9, 275));
    EXPECT_EQ(labels[9]->text, "1.2");
    // The largest ordinate value stands at the bottom because deformation grows downwards from the
    // top edge. The text ends 3 pixels left of the axis and is centred on the line by half its
    // height of 12.
    EXPECT_EQ(labels[9]->at, QPointF(33 - 18 - 3, 272 - 6));

    // Painting order: grid, axes, title, arrows, captions, ticks, labels.
    EXPECT_EQ(d.items.front().part, PlotPart::Grid);
    // The labels can close the list only because a curve of one point gives no segment; curve and
    // construction lines would add further items.
    EXPECT_EQ(d.items.back().part, PlotPart::Label);
    EXPECT_EQ(d.failure, PlotFailure::None);
}

TEST(PlotFrame, T90GridHasTwentyColumnsAndSixteenRows)
{
    const PlotDrawing d = layout(PlotKind::T90, {curve({{0, 0}})}, PlotRules::rondix());
    // cell min(334 div 20, 255 div 16) = 15
    EXPECT_EQ(d.frame.cell, 15);
    // The width would allow cells of 334 div 20 = 16, but cells are square, so the height decides
    // and the frame ends at x 333.
    EXPECT_EQ(d.frame.right, 33 + 20 * 15);
    EXPECT_EQ(d.frame.bottom, 24 + 16 * 15);
    EXPECT_EQ(linesOf(d, PlotPart::Grid).size(), 16u + 20u);
    EXPECT_EQ(linesOf(d, PlotPart::Tick).size(), 16u + 20u);
    // Six abscissa labels stand four columns apart and nine ordinate labels two rows apart, unlike
    // the five and five of the h-p plot.
    EXPECT_EQ(d.itemsOf(PlotPart::Label).size(), 6u + 9u);
}

TEST(PlotFrame, TopMarginRoundsHalfToEven)
{
    // 1.5 x 15 = 22.5 goes down to 22 while 1.5 x 17 = 25.5 goes up to 26. Only the two ties
    // together pin the rule, since rounding halves up would give 23 for the first. 15.4 gives
    // 23.1, an ordinary rounding.
    for (const auto& [height, top] : {std::pair{16.0, 24}, {15.0, 22}, {17.0, 26}, {15.4, 23}}) {
        FakeMetrics metrics;
        metrics.titleHeight = height;
        const PlotDrawing d = layout(PlotKind::HP, {curve({{0, 0}})}, PlotRules::kavrel(),
                                     QSizeF(400, 300), metrics);
        EXPECT_EQ(d.frame.top, top) << "title height " << height;
    }
}

TEST(PlotFrame, PictureTooSmallCollapsesWithoutFailing)
{
    // At 40 x 30 the margins cross: the left one is 33 but the right one is 40 - 36 + 3 = 7, so
    // the width left for cells is -26. The number of grid lines and curve segments must not depend
    // on the cell size.
    for (const QSizeF size : {QSizeF(40, 30), QSizeF(0, 0), QSizeF(-5, std::nan(""))}) {
        const PlotDrawing d = layout(PlotKind::HP, {curve({{0, 0}, {50, 0.5f}})},
                                     PlotRules::kavrel(), size);
        EXPECT_LE(d.frame.cell, 0);
        EXPECT_EQ(d.failure, PlotFailure::None);
        EXPECT_EQ(linesOf(d, PlotPart::Grid).size(), 16u);
        EXPECT_EQ(linesOf(d, PlotPart::Curve).size(), 1u);
    }
}

// One row of the range tables. The two largest values become the second point of a curve that
// starts at (0, 0), and the ranges are compared as exact floats.
struct RangeCase {
    const char* name;
    bool rondix;
    PlotKind kind;
    float largestX;
    float largestY;
    float xRange;
    float yRange;
    QStringList xLabels;  // empty: not checked
    QStringList yLabels;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RangeCase. Without it a failing case would be reported as a dump of raw bytes.
void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlotRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(PlotRanges, RangesAndLabels)
{
    const RangeCase& c = GetParam();
    const PlotRules rules = c.rondix ? PlotRules::rondix() : PlotRules::kavrel();
    const PlotDrawing d =
        layout(c.kind, {curve({{0, 0}, {c.largestX, c.largestY}})}, rules);
    EXPECT_EQ(d.xRange, c.xRange);
    EXPECT_EQ(d.yRange, c.yRange);
    const QStringList labels = textsOf(d, PlotPart::Label);
    const int xCount = c.kind == PlotKind::HP ? 5 : 6;
    // Must stop the test on a wrong count, because the checks below cut the list at xCount and
    // would otherwise compare labels of the wrong axis.
    ASSERT_EQ(labels.size(), xCount + (c.kind == PlotKind::HP ? 5 : 9));
    if (!c.xLabels.isEmpty()) {
        EXPECT_EQ(labels.mid(0, xCount), c.xLabels);
    }
    if (!c.yLabels.isEmpty()) {
        EXPECT_EQ(labels.mid(xCount), c.yLabels);
    }
}

const QStringList kHpY12{"0.0", "0.3", "0.6", "0.9", "1.2"};
// The eight steps are 0.15 each but are printed with one decimal, so the texts are unevenly
// spaced: 0.15 shows as 0.2, 0.45 as 0.5 and 1.05 as 1.1.
const QStringList kT90Y12{"0.0", "0.2", "0.3", "0.5", "0.6", "0.8", "0.9", "1.1", "1.2"};
// A range of 64 is not a multiple of the five intervals, so the labels are rounded from steps of
// 12.8: 25.6 shows as 26 and 38.4 as 38. With 65 the step is exactly 13.
const QStringList kT90X64{"0", "13", "26", "38", "51", "64"};
const QStringList kT90X65{"0", "13", "26", "39", "52", "65"};
const QStringList kT90X1440{"0", "288", "576", "864", "1152", "1440"};

INSTANTIATE_TEST_SUITE_P(
    Kavrel, PlotRanges,
    ::testing::Values(
        RangeCase{"load50", false, PlotKind::HP, 50, 0.8f, 100, 1.2f, {"0", "25", "50", "75", "100"}, kHpY12},
        RangeCase{"nothing", false, PlotKind::HP, 0, 0, 100, 1.2f, {}, {}},
        RangeCase{"load1600", false, PlotKind::HP, 1600, 2.0f, 1600, 2.4f,
                  {"0", "400", "800", "1200", "1600"}, {"0.0", "0.6", "1.2", "1.8", "2.4"}},
        RangeCase{"load1601", false, PlotKind::HP, 1601, 3.1f, 1604, 4,
                  {"0", "401", "802", "1203", "1604"}, {"0.0", "1.0", "2.0", "3.0", "4.0"}},
        RangeCase{"load100_5", false, PlotKind::HP, 100.5f, 4.3f, 104, 8,
                  {"0", "26", "52", "78", "104"}, {"0.0", "2.0", "4.0", "6.0", "8.0"}},
        RangeCase{"exactly1_2", false, PlotKind::HP, 100, 1.2f, 100, 1.2f, {}, kHpY12},
        RangeCase{"exactly2_4", false, PlotKind::HP, 100, 2.4f, 100, 2.4f, {}, {}},
        RangeCase{"exactly4", false, PlotKind::HP, 100, 4.0f, 100, 4, {}, {}},
        RangeCase{"t90below64", false, PlotKind::T90, 63.9f, 1.0f, 64, 1.2f, kT90X64, kT90Y12},
        RangeCase{"t90at64", false, PlotKind::T90, 64, 2.0f, 65, 2.4f, kT90X65,
                  {"0.0", "0.3", "0.6", "0.9", "1.2", "1.5", "1.8", "2.1", "2.4"}},
        RangeCase{"t90at64_3", false, PlotKind::T90, 64.3f, 0, 65, 1.2f, {}, {}},
        RangeCase{"t90at100", false, PlotKind::T90, 100, 3.0f, 100, 8,
                  {"0", "20", "40", "60", "80", "100"},
                  {"0.0", "1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "7.0", "8.0"}},
        RangeCase{"t90at1440", false, PlotKind::T90, 1440, 8.2f, 1440, 16, kT90X1440, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Loads and times follow the same steps as above: 112.5 gives 116 and 64 gives 65. The ordinate
// differs just above 4: 4.4 keeps the range 4, so that point lies below the frame, while 4.6 takes
// 8.
INSTANTIATE_TEST_SUITE_P(
    Rondix, PlotRanges,
    ::testing::Values(
        RangeCase{"nothing", true, PlotKind::HP, 0, 0, 100, 1.2f, {"0", "25", "50", "75", "100"}, kHpY12},
        RangeCase{"load800", true, PlotKind::HP, 800, 1.2f, 800, 1.2f, {"0", "200", "400", "600", "800"}, kHpY12},
        RangeCase{"load101", true, PlotKind::HP, 101, 1.25f, 104, 2.4f, {"0", "26", "52", "78", "104"}, {}},
        RangeCase{"load112_5", true, PlotKind::HP, 112.5f, 2.5f, 116, 4, {}, {}},
        RangeCase{"load100", true, PlotKind::HP, 100, 4.6f, 100, 8, {}, {}},
        RangeCase{"deform4_4", true, PlotKind::HP, 100, 4.4f, 100, 4, {}, {"0.0", "1.0", "2.0", "3.0", "4.0"}},
        RangeCase{"t90below64", true, PlotKind::T90, 63.9f, 0.9f, 64, 1.2f, kT90X64, kT90Y12},
        RangeCase{"t90at64", true, PlotKind::T90, 64, 3.0f, 65, 8, kT90X65, {}},
        RangeCase{"t90at1440", true, PlotKind::T90, 1440, 0, 1440, 1.2f, kT90X1440, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlotCurves, PixelPositionsRoundHalfToEven)
{
    // 400 x 301: left 33, top 24, cell 32, so 256 pixels along each axis; ranges 128 and 4
    // make every position exact. 2.75 kPa lands on 38.5, 3.25 on 39.5; 5.5/64 mm on 29.5
    // and 6.5/64 on 30.5.
    const CurveData c = curve({{0, 0}, {2.75f, 5.5f / 64}, {3.25f, 6.5f / 64}, {128, 4}});
    for (const PlotRules& rules : {PlotRules::kavrel(), PlotRules::rondix()}) {
        // The extra pixel of height matters: 280 - 24 = 256 gives cells of 32, whereas a height of
        // 300 leaves 255 and cells of 31, and the positions would no longer fall on exact halves.
        const PlotDrawing d = layout(PlotKind::HP, {c}, rules, QSizeF(400, 301));
        ASSERT_EQ(d.frame.cell, 32);
        EXPECT_EQ(d.xRange, 128);
        EXPECT_EQ(d.yRange, 4);
        // Each axis has one tie going down and one going up: 38.5 becomes 38 and 39.5 becomes 40,
        // while 29.5 and 30.5 both become 30. That is why the middle segment is level.
        EXPECT_EQ(linesOf(d, PlotPart::Curve),
                  (std::vector<QLineF>{QLineF(33, 24, 38, 30), QLineF(38, 30, 40, 30),
                                       QLineF(40, 30, 289, 280)}));
    }
}

TEST(PlotCurves, TrailingZerosEndKavrelCurvesButRondixJoinsThem)
{
    const CurveData stages = curve({{0, 0}, {12.5f, 0.3f}, {25, 0.5f}, {50, 0}});
    const CurveData zeros = curve({{0, 0}, {12.5f, 0}, {25, 0}});
    const CurveData start = curve({{0, 0}});
    const CurveData inner = curve({{0, 0}, {12.5f, 0}, {25, 0.5f}});
    struct Case {
        CurveData data;
        std::size_t kavrel;
        std::size_t rondix;
    };
    // Kavrel draws up to the last non-zero deformation. In the first case that is index 2, giving
    // two segments, where Rondix joins all four points with three. A zero between the start and a
    // later reading does not end the curve, as the last case shows.
    for (const Case& c : {Case{stages, 2, 3}, Case{zeros, 0, 2}, Case{start, 0, 0}, Case{inner, 2, 2}}) {
        EXPECT_EQ(linesOf(layout(PlotKind::HP, {c.data}, PlotRules::kavrel()), PlotPart::Curve).size(),
                  c.kavrel);
        EXPECT_EQ(linesOf(layout(PlotKind::HP, {c.data}, PlotRules::rondix()), PlotPart::Curve).size(),
                  c.rondix);
    }
}

TEST(PlotCurves, HpCurveColoursAndAThirdCurve)
{
    const std::vector<CurveData> two{curve({{0, 0}, {100, 1}}), curve({{0, 0}, {400, 2}})};
    const PlotDrawing d = layout(PlotKind::HP, two, PlotRules::kavrel());
    EXPECT_EQ(d.xRange, 400);  // both curves count
    EXPECT_EQ(d.yRange, 2.4f);
    const auto curves = d.itemsOf(PlotPart::Curve);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0]->colour, QColor(65, 105, 225));
    EXPECT_EQ(curves[1]->colour, QColor(148, 0, 211));

    std::vector<CurveData> three = two;
    three.push_back(curve({{0, 0}, {50, 0.5f}}));
    const PlotDrawing kavrel = layout(PlotKind::HP, three, PlotRules::kavrel());
    // Kavrel has colours for two curves only, and the failure arises when the third is reached,
    // after the first two have been laid out.
    EXPECT_EQ(kavrel.failure, PlotFailure::CurveColour);
    EXPECT_EQ(kavrel.itemsOf(PlotPart::Curve).size(), 2u);  // curves 0 and 1 stay drawn

    const PlotDrawing rondix = layout(PlotKind::HP, three, PlotRules::rondix());
    EXPECT_EQ(rondix.failure, PlotFailure::None);
    const auto all = rondix.itemsOf(PlotPart::Curve);
    ASSERT_EQ(all.size(), 3u);
    // Rondix gives the third curve the colour of the second instead of failing.
    EXPECT_EQ(all[2]->colour, QColor(148, 0, 211));
}

TEST(PlotCurves, T90DrawsOnlyTheFirstCurveWithOneCutOffForTheList)
{
    // Kavrel's cut-off is the last non-zero index of any curve of the list: curve 1's
    // point 3 lets curve 0 run to its point 3 although that one is 0.
    const std::vector<CurveData> list{curve({{0, 0}, {1, 0.2f}, {2, 0.3f}, {3, 0}, {4, 0}}),
                                      curve({{0, 0}, {1, 0}, {2, 0}, {3, 0.1f}}),
                                      curve({{0, 0}, {100, 0}})};
    const PlotDrawing kavrel = layout(PlotKind::T90, list, PlotRules::kavrel());
    EXPECT_EQ(kavrel.xRange, 100);  // the last curve still widens the range
    const auto lines = kavrel.itemsOf(PlotPart::Curve);
    ASSERT_EQ(lines.size(), 3u);
    for (const PlotItem* item : lines)
        EXPECT_EQ(item->colour, QColor(148, 0, 211));
    EXPECT_EQ(kavrel.failure, PlotFailure::None);

    // Alone, the first curve ends at its own last non-zero point, index 2, and has two segments
    // instead of three. Rondix has no cut-off and joins all five points with four.
    EXPECT_EQ(layout(PlotKind::T90, {list[0]}, PlotRules::kavrel()).itemsOf(PlotPart::Curve).size(), 2u);
    EXPECT_EQ(layout(PlotKind::T90, list, PlotRules::rondix()).itemsOf(PlotPart::Curve).size(), 4u);
}

TEST(PlotConstruction, LineFootThroughTheCentroid)
{
    // The line runs from the first point through the mean of the three to the height given last.
    // Here the mean is (43, 60), so x moves 3 for every 30 down, and 200 down from (40, 30) gives
    // 40 + 20 = 60.
    EXPECT_EQ(t90LineFoot({40, 30}, {43, 60}, {46, 90}, 230), 60.0f);
    EXPECT_FLOAT_EQ(*t90LineFoot({40, 30}, {41, 60}, {43, 90}, 190), 47.111111f);
    // Rising at first: the foot lies left of the first point.
    EXPECT_EQ(t90LineFoot({40, 90}, {43, 60}, {46, 30}, 230), 26.0f);
    // Level at the start: no foot.
    EXPECT_FALSE(t90LineFoot({40, 30}, {43, 30}, {46, 30}, 230));
    // The second and third points differ from the first, but their heights average 30 again, so
    // the line through the mean is level and never reaches the bottom.
    EXPECT_FALSE(t90LineFoot({40, 30}, {43, 29}, {46, 31}, 230));
}

TEST(PlotConstruction, LinesEndAtTheFootAndOneAndAHalfTimesIt)
{
    // t90 frame of 400 x 300: left 33, top 24, cell 15, bottom 264; 64 minutes over 300
    // pixels, 1.2 mm over 240. Points: (0, 0) -> (33, 24); (6.4 min, 0.15) -> (63, 54);
    // (12.8, 0.3) -> (93, 84). Centroid (63, 54); foot 30 x 240 / 30 + 33 = 273.
    const CurveData c = curve({{0, 0}, {6.4f, 0.15f}, {12.8f, 0.3f}, {20, 0.4f}, {30, 0.45f}});
    for (const PlotRules& rules : {PlotRules::kavrel(), PlotRules::rondix()}) {
        const PlotDrawing d = layout(PlotKind::T90, {c}, rules);
        ASSERT_EQ(d.frame.bottom, 264);
        const auto lines = d.itemsOf(PlotPart::Construction);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0]->line, QLineF(33, 24, 273, 264));
        // The factor applies to the pixel position itself, counted from the left edge of the
        // picture: 1.5 x 273 = 409.5. Counted from the axis at 33 it would be 393. The end is
        // neither rounded nor cut at the picture width of 400.
        EXPECT_EQ(lines[1]->line, QLineF(33, 24, 409.5, 264));
        EXPECT_EQ(lines[0]->colour, QColor(148, 0, 211));
        EXPECT_EQ(d.items.back().part, PlotPart::Construction);
    }
}

TEST(PlotConstruction, CurvesWithoutConstructionLines)
{
    struct Case {
        const char* name;
        CurveData data;
        // The two expectations differ only where Kavrel's cut-off leaves fewer than three points.
        bool kavrel;  // construction lines under each program's rules
        bool rondix;
    };
    // Fewer than three points, or three whose mean is level with the first, give no lines. In the
    // cut-off case the last non-zero index is 1 for Kavrel, while Rondix still uses the zero at
    // index 2. The check after the loop picks the level curve by its index 3, so new cases belong
    // at the end.
    const Case cases[] = {
        {"two points", curve({{0, 0}, {6.4f, 0.15f}}), false, false},
        {"one point", curve({{0, 0.2f}}), false, false},
        {"no points", curve({}), false, false},
        {"level start", curve({{0, 0.3f}, {6.4f, 0.3f}, {12.8f, 0.3f}, {20, 0.5f}}), false, false},
        {"cut-off below 2", curve({{0, 0}, {6.4f, 0.15f}, {12.8f, 0}, {20, 0}}), false, true},
        {"rising", curve({{0, 0.3f}, {6.4f, 0.15f}, {12.8f, 0.1f}}), true, true},
    };
    for (const Case& c : cases) {
        const PlotDrawing kavrel = layout(PlotKind::T90, {c.data}, PlotRules::kavrel());
        const PlotDrawing rondix = layout(PlotKind::T90, {c.data}, PlotRules::rondix());
        EXPECT_EQ(!kavrel.itemsOf(PlotPart::Construction).empty(), c.kavrel) << c.name;
        EXPECT_EQ(!rondix.itemsOf(PlotPart::Construction).empty(), c.rondix) << c.name;
        EXPECT_EQ(kavrel.failure, PlotFailure::None) << c.name;
        EXPECT_EQ(rondix.failure, PlotFailure::None) << c.name;
    }
    // The level curve is drawn all the same.
    EXPECT_EQ(layout(PlotKind::T90, {cases[3].data}, PlotRules::kavrel()).itemsOf(PlotPart::Curve).size(),
              3u);
}

TEST(PlotBadInput, NothingFailsHard)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // No curves at all: the frame with the smallest ranges.
    for (const PlotKind kind : {PlotKind::HP, PlotKind::T90}) {
        const PlotDrawing d = layout(kind, {}, PlotRules::kavrel());
        // With no value to raise them, the ranges stay at the smallest of each plot kind, as for a
        // curve of zeros.
        EXPECT_EQ(d.xRange, kind == PlotKind::HP ? 100 : 64);
        EXPECT_EQ(d.yRange, 1.2f);
        EXPECT_TRUE(d.itemsOf(PlotPart::Curve).empty());
    }

    // NaN never raises a range; its point has no pixel position. Kavrel ends the
    // drawing before the curves, Rondix leaves out the segments that touch it.
    const CurveData withNan = curve({{0, 0}, {50, 0.5f}, {nan, 0.6f}, {80, 0.7f}, {90, 0.8f}});
    const PlotDrawing k1 = layout(PlotKind::HP, {withNan}, PlotRules::kavrel());
    EXPECT_EQ(k1.xRange, 100);
    EXPECT_EQ(k1.failure, PlotFailure::Overflow);
    EXPECT_TRUE(k1.itemsOf(PlotPart::Curve).empty());
    // All ten labels are there, so the failure strikes after the frame is complete.
    EXPECT_EQ(k1.itemsOf(PlotPart::Label).size(), 10u);
    const PlotDrawing r1 = layout(PlotKind::HP, {withNan}, PlotRules::rondix());
    EXPECT_EQ(r1.failure, PlotFailure::Overflow);
    // Five points make four segments. The two that meet at the NaN point drop out, leaving the
    // first and the last.
    EXPECT_EQ(r1.itemsOf(PlotPart::Curve).size(), 2u);

    // An infinite value: no range. Kavrel stops before the labels; Rondix keeps the
    // smallest range and goes on.
    const CurveData withInf = curve({{0, 0}, {inf, 0.5f}, {50, 0.6f}});
    const PlotDrawing k2 = layout(PlotKind::HP, {withInf}, PlotRules::kavrel());
    EXPECT_EQ(k2.failure, PlotFailure::Range);
    EXPECT_TRUE(k2.itemsOf(PlotPart::Label).empty());
    const PlotDrawing r2 = layout(PlotKind::HP, {withInf}, PlotRules::rondix());
    EXPECT_EQ(r2.failure, PlotFailure::Range);
    EXPECT_EQ(r2.xRange, 100);
    EXPECT_EQ(r2.itemsOf(PlotPart::Label).size(), 10u);

    // The largest float: Kavrel's range holds it but the label products overflow;
    // Rondix's step count does not fit 32 bits, and the smallest range stays.
    const float big = std::numeric_limits<float>::max();
    const PlotDrawing k3 = layout(PlotKind::T90, {curve({{0, 0}, {big, 0.5f}})}, PlotRules::kavrel());
    EXPECT_EQ(k3.xRange, big);
    EXPECT_EQ(k3.failure, PlotFailure::Overflow);
    // The label for zero is laid out before the overflow ends the drawing, so one text remains,
    // not an empty list.
    EXPECT_EQ(textsOf(k3, PlotPart::Label), QStringList{"0"});
    const PlotDrawing r3 = layout(PlotKind::T90, {curve({{0, 0}, {big, 0.5f}})}, PlotRules::rondix());
    EXPECT_EQ(r3.failure, PlotFailure::Range);
    EXPECT_EQ(r3.xRange, 64);
    // The full set of six and nine labels: after a failed range Rondix goes on with the smallest
    // one.
    EXPECT_EQ(r3.itemsOf(PlotPart::Label).size(), 15u);

    // A swelling far beyond the range has no 32-bit pixel position.
    const PlotDrawing k4 = layout(PlotKind::HP, {curve({{0, 0}, {1, 0.5f}, {2, -1e12f}})},
                                  PlotRules::kavrel());
    // Only the largest value counts, so a negative reading, however far out, does not widen the
    // range.
    EXPECT_EQ(k4.yRange, 1.2f);
    EXPECT_EQ(k4.failure, PlotFailure::Overflow);
    // Even the segment between the first two points, which have valid positions, is missing: under
    // Kavrel's rules one point without a position keeps the whole curve from being drawn.
    EXPECT_TRUE(k4.itemsOf(PlotPart::Curve).empty());
}
