/*
 * Turns curves into a finished plot in two steps: a layout that only computes, and a painter that
 * only draws. Layout appends lines and texts to one drawing, and the order of appending is the
 * painting order. Its stages depend on each other: the frame gives the pixel rectangle, the ranges
 * scale values into it, the pixel positions need both, and the curves join those positions. A
 * failure is noted in the drawing, and the rules passed in decide whether the later stages still
 * run. The painter then needs only the drawing, the typeface and an image.
 */
#include "records/plot.h"

#include "platform/vbnum.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace records {

namespace {

// Both plots share one frame; these are what differs between them.
struct PlotFamily {
    // The h-p plot has 8 columns with a label at every second one, so neighbouring labels differ
    // by a quarter of the range. A range that is a multiple of xUnit, 8 / 2 = 4, therefore gives
    // whole numbers.
    int columns;      // divisions along the abscissa
    int rows;         // divisions along the ordinate
    int xLabelStep;   // a label at every xLabelStep-th column
    int yLabelStep;   // a label at every yLabelStep-th row
    int xUnit;        // abscissa range unit, columns div xLabelStep
    int yUnit;        // ordinate range unit, rows div yLabelStep
    float xSmallest;  // smallest abscissa range
    std::vector<QColor> palette;
};

// The families are function statics, so the reference a Layout keeps stays valid for its whole
// life.
const PlotFamily& familyOf(PlotKind kind)
{
    static const PlotFamily hp{8, 8, 2, 2, 4, 4, 100.0f, {QColor(65, 105, 225), QColor(148, 0, 211)}};
    static const PlotFamily t90{20, 16, 4, 2, 5, 8, 64.0f, {QColor(148, 0, 211)}};
    return kind == PlotKind::HP ? hp : t90;
}

const QColor kGridColour(211, 211, 211);
const QColor kInkColour(0, 0, 0);
constexpr int kGap = 3;  // gap, arrowhead size and tick length
// With 8 rows and a label at every second one, 1.2 gives h-p label steps of 0.3 and 2.4 gives
// steps of 0.6, both exact at the one decimal the ordinate labels show.
constexpr float kSmallYRange = 1.2f;
constexpr float kMiddleYRange = 2.4f;

// Picture sizes and text metrics beyond any screen are taken as this, so that the frame's
// whole-pixel arithmetic always fits.
constexpr double kLargestExtent = 100000.0;

// Negative sizes and NaN become 0, and infinity becomes the largest extent.
double sane(double v)
{
    if (!(v > 0.0))  // also NaN
        return 0.0;
    return std::min(v, kLargestExtent);
}

QSizeF measure(const PlotTextMetrics& metrics, const QString& text, int points)
{
    const QSizeF s = metrics.textSize(text, points);
    return QSizeF(sane(s.width()), sane(s.height()));
}

// nint() of a frame value; the values are bounded by sane(), so the conversion holds.
int near(double v)
{
    return static_cast<int>(platform::toI32(v).value_or(0));
}

// The largest value of all points, starting from 0 (NaN never raises it).
float largestOf(const std::vector<CurveData>& curves, float CurvePoint::*member)
{
    // Values below 0 never count, so curves without points, or with negative values only, give 0.
    // Infinity does get through and is left for stepRange() to refuse.
    float largest = 0.0f;
    for (const CurveData& curve : curves)
        for (const CurvePoint& p : curve.Points)
            if (p.*member > largest)
                largest = p.*member;
    return largest;
}

// The range above the small ranges: none when it is not a finite 32-bit float.
std::optional<float> stepRange(float largest, int unit, PlotRules::Range rule)
{
    if (!std::isfinite(largest))
        return std::nullopt;
    double range = 0.0;
    if (rule == PlotRules::Range::CeilToUnit) {
        // For unit 4, a largest value of 401 gives ceil(100.25) x 4 = 404, while 400 stays 400.
        range = std::ceil(static_cast<double>(largest) / unit) * unit;
    } else {
        // For unit 4, 401 gives 400 / 4 + 1 = 101 steps, so 404, and 400 gives 399 / 4 + 1 = 100
        // steps, so 400. Because of the rounding, 400.4 also gives 400 here, where the other rule
        // gives 404.
        const float less = largest - 1.0f;
        const std::optional<std::int32_t> n = platform::toI32(less);
        if (!n)
            return std::nullopt;
        // The division is a whole-number one. The 64-bit type leaves room for the added step
        // whatever 32-bit value n holds.
        range = static_cast<double>((static_cast<std::int64_t>(*n) / unit + 1) * unit);
    }
    // Tested before narrowing, because converting a double beyond float's range is undefined. The
    // negated comparison turns NaN away as well.
    if (!(range <= FLT_MAX))
        return std::nullopt;
    return static_cast<float>(range);
}

// A point whose position did not fit 32 bits keeps valid at false; it still takes its place, so
// indexes match those of the curve's points.
struct PixelPoint {
    bool valid = false;
    QPoint at;
};

// Serves a single run: run() moves the drawing out at its end. The rules and metrics are held by
// reference and must outlive the object.
class Layout {
public:
    Layout(PlotKind kind, const PlotRules& rules, const PlotTextMetrics& metrics)
        : kind_(kind), family_(familyOf(kind)), rules_(rules), metrics_(metrics)
    {
    }

    // The frame is laid out whatever the curves hold, so a failure in ranges or positions still
    // leaves grid, axes, title and captions. Curves follow only when both stages let the drawing
    // go on.
    PlotDrawing run(QSizeF size, const std::vector<CurveData>& curves, const QString& xCaption,
                    const QString& yCaption, const QString& title)
    {
        const double width = sane(size.width());
        const double height = sane(size.height());
        d_.size = QSizeF(width, height);
        frame(width, height, xCaption, yCaption, title);
        if (ranges(curves) && pixels(curves)) {
            if (kind_ == PlotKind::HP)
                hpCurves(curves);
            else
                t90Curve(curves);
        }
        // A member is not moved by a plain return, so without std::move the whole item list would
        // be copied.
        return std::move(d_);
    }

private:
    void line(PlotPart part, const QColor& colour, double x1, double y1, double x2, double y2)
    {
        PlotItem item;
        item.kind = PlotItem::Kind::Line;
        item.part = part;
        item.colour = colour;
        // End points go to the picture as 32-bit floats.
        item.line = QLineF(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                           static_cast<float>(y2));
        d_.items.push_back(item);
    }

    void text(PlotPart part, int points, double x, double y, const QString& text)
    {
        PlotItem item;
        item.kind = PlotItem::Kind::Text;
        item.part = part;
        item.colour = kInkColour;
        item.at = QPointF(x, y);
        item.text = text;
        item.points = points;
        d_.items.push_back(item);
    }

    // Notes a failure; true when the drawing ends here.
    bool fail(PlotFailure failure)
    {
        // Only the first failure is kept. With SkipStep others may follow it, but the caller is
        // told the earliest.
        if (d_.failure == PlotFailure::None)
            d_.failure = failure;
        return rules_.onFailure == PlotRules::OnFailure::EndDrawing;
    }

    // Works inward from the text sizes. Say the picture is 640 x 480, the title 20 high, the y
    // caption 40 wide and the x caption 60 x 16: T = 30, L = 43, R = 583, B = 453. On the h-p plot
    // the cell is then min(540 / 8, 423 / 8) = 52, and the axes end at XE = 459 and YE = 446.
    void frame(double width, double height, const QString& xCaption, const QString& yCaption,
               const QString& title)
    {
        const int W = near(width);
        const int H = near(height);
        const QSizeF titleSize = measure(metrics_, title, kPlotTitlePoints);
        const int T = near(1.5 * titleSize.height());
        const QSizeF ySize = measure(metrics_, yCaption, kPlotTextPoints);
        const QSizeF xSize = measure(metrics_, xCaption, kPlotTextPoints);
        const int L = near(ySize.width() + kGap);
        const int R = near(W - xSize.width() + kGap);
        const int B = near(H - 1.5 * xSize.height() - kGap);
        const int nx = family_.columns;
        const int ny = family_.rows;
        // The smaller quotient keeps the cells square and the grid within both limits; the
        // remainder stays empty at the right or bottom. In a picture too small for its texts c is
        // 0 or negative, which does no harm here as nothing is divided by it.
        const int c = std::min((R - L) / nx, (B - T) / ny);
        const int XE = L + nx * c;
        const int YE = T + ny * c;
        d_.frame = PlotFrame{L, T, XE, YE, c};

        // The bottom and left grid lines are left out, since the axes run there.
        for (int i = 0; i <= ny - 1; ++i)
            line(PlotPart::Grid, kGridColour, L, T + i * c, XE, T + i * c);
        for (int i = 1; i <= nx; ++i)
            line(PlotPart::Grid, kGridColour, L + i * c, T, L + i * c, YE);

        line(PlotPart::Axis, kInkColour, L, T, L, YE);
        line(PlotPart::Axis, kInkColour, L, YE, XE, YE);

        text(PlotPart::Title, kPlotTitlePoints, (width - titleSize.width()) / 2,
             titleSize.height() / 6, title);

        // Each arrow lengthens its axis by the size of its caption: the ordinate upward by the
        // caption's height, the abscissa to the right by the caption's width. The captions below
        // are placed against these same lengths.
        const double Hy = ySize.height();
        line(PlotPart::Arrow, kInkColour, L, T - Hy, L, T);
        line(PlotPart::Arrow, kInkColour, L, T - Hy, L - kGap, T - Hy + kGap);
        line(PlotPart::Arrow, kInkColour, L, T - Hy, L + kGap, T - Hy + kGap);
        const double Wx = xSize.width();
        line(PlotPart::Arrow, kInkColour, XE, YE, XE + Wx, YE);
        line(PlotPart::Arrow, kInkColour, XE + Wx - kGap, YE - kGap, XE + Wx, YE);
        line(PlotPart::Arrow, kInkColour, XE + Wx - kGap, YE + kGap, XE + Wx, YE);

        text(PlotPart::Caption, kPlotTextPoints, L + kGap, T - Hy, yCaption);
        text(PlotPart::Caption, kPlotTextPoints, XE, YE - xSize.height() - kGap, xCaption);

        // Ticks point into the frame and skip the corner where the axes meet.
        for (int i = 0; i <= ny - 1; ++i)
            line(PlotPart::Tick, kInkColour, L, T + i * c, L + kGap, T + i * c);
        for (int i = 1; i <= nx; ++i)
            line(PlotPart::Tick, kInkColour, L + i * c, YE, L + i * c, YE - kGap);
    }

    // The value of the label at division i; none when i x range overflows.
    std::optional<double> labelValue(int i, float range, int divisions) const
    {
        // The two precisions part only for huge ranges: with i = 8 and a range of 1e38 the float
        // product is infinite and the label fails, while the double product divides back to 1e38.
        double product = static_cast<double>(i) * static_cast<double>(range);
        if (rules_.labelProductInSingle)
            product = static_cast<float>(i) * range;
        if (!std::isfinite(product))
            return std::nullopt;
        return product / divisions;
    }

    // One label, placed from its size; false when the drawing ends.
    bool label(int i, float range, int divisions, int decimals, double x, double y, bool beside)
    {
        // When a label has no value under SkipStep, this returns true without adding an item, so
        // the caller's loop goes on to the next label.
        const std::optional<double> value = labelValue(i, range, divisions);
        if (!value)
            return !fail(PlotFailure::Overflow);
        const QString label = platform::formatFixed(*value, decimals);
        const QSizeF s = measure(metrics_, label, kPlotTextPoints);
        if (beside)  // ends the gap left of the axis, centred on its grid line
            text(PlotPart::Label, kPlotTextPoints, x - s.width() - kGap, y - s.height() / 2, label);
        else  // centred under its grid line
            text(PlotPart::Label, kPlotTextPoints, x - s.width() / 2, y + kGap, label);
        return true;
    }

    // Ranges and labels; false when the drawing ends.
    bool ranges(const std::vector<CurveData>& curves)
    {
        // The abscissa is finished, labels included, before the ordinate is looked at, so a
        // failing ordinate range leaves the abscissa labels in the drawing.
        const PlotFrame& f = d_.frame;

        const float xm = largestOf(curves, &CurvePoint::X);
        std::optional<float> xRange = family_.xSmallest;
        // The smallest range holds only below its own value. On the t90 plot 63.9 keeps 64, but 64
        // itself is stepped up to the next multiple of 5, which is 65 under both rules.
        if (!(xm < family_.xSmallest))
            xRange = stepRange(xm, family_.xUnit, rules_.range);
        if (!xRange && fail(PlotFailure::Range))
            return false;
        // With SkipStep a missing range falls back to the smallest one, so the range is positive
        // and pixels() can divide by it.
        d_.xRange = xRange.value_or(family_.xSmallest);
        for (int i = 0; i <= family_.columns; i += family_.xLabelStep)
            if (!label(i, d_.xRange, family_.columns, 0, f.left + i * f.cell, f.bottom, false))
                return false;

        const float ym = largestOf(curves, &CurvePoint::Y);
        std::optional<float> yRange;
        // These limits are inclusive: exactly 1.2 keeps the small range. Above 2.4 the ordinate
        // moves to whole multiples of yUnit, so 2.5 on the h-p plot gives 4.
        if (ym <= kSmallYRange)
            yRange = kSmallYRange;
        else if (ym <= kMiddleYRange)
            yRange = kMiddleYRange;
        else
            yRange = stepRange(ym, family_.yUnit, rules_.range);
        if (!yRange && fail(PlotFailure::Range))
            return false;
        d_.yRange = yRange.value_or(kSmallYRange);
        // Row 0 is the top of the frame, so the label 0.0 stands there and the values grow
        // downward.
        for (int i = 0; i <= family_.rows; i += family_.yLabelStep)
            if (!label(i, d_.yRange, family_.rows, 1, f.left, f.top + i * f.cell, true))
                return false;
        return true;
    }

    // Pixel positions of every point; false when the drawing ends.
    bool pixels(const std::vector<CurveData>& curves)
    {
        // Covers all curves and points, even those a later cut-off leaves undrawn. With EndDrawing
        // one position that does not fit therefore ends the drawing before any curve is joined.
        const PlotFrame& f = d_.frame;
        pixels_.resize(curves.size());
        for (std::size_t k = 0; k < curves.size(); ++k) {
            pixels_[k].resize(curves[k].Points.size());
            for (std::size_t j = 0; j < curves[k].Points.size(); ++j) {
                const CurvePoint& p = curves[k].Points[j];
                // With a frame from 43 to 459 and a range of 100, a load of 50 lands at 0.5 x 416
                // + 43 = 251.
                const auto px = platform::toI32(static_cast<double>(p.X) / d_.xRange
                                                    * (f.right - f.left) + f.left);
                const auto py = platform::toI32(static_cast<double>(p.Y) / d_.yRange
                                                    * (f.bottom - f.top) + f.top);
                if (px && py)
                    pixels_[k][j] = PixelPoint{true, QPoint(*px, *py)};
                else if (fail(PlotFailure::Overflow))
                    return false;
            }
        }
        return true;
    }

    // Zeros between other values are kept, only the trailing ones fall away: Y values 0, 0.3, 0,
    // 0.5, 0, 0 give index 3. A curve of zeros, or one without points, gives -1.
    static int lastNonZero(const CurveData& curve)
    {
        int last = -1;
        for (std::size_t j = 0; j < curve.Points.size(); ++j)
            if (curve.Points[j].Y != 0.0f)
                last = static_cast<int>(j);
        return last;
    }

    // Joins neighbouring points up to and including index cutOff; -1 draws nothing, and a cutOff
    // past the end is stopped by the size. An invalid point leaves a gap, as both segments
    // touching it are skipped.
    void polyline(std::size_t k, int cutOff, const QColor& colour)
    {
        const std::vector<PixelPoint>& pts = pixels_[k];
        for (std::size_t j = 1; j < pts.size(); ++j) {
            // Compared as int, because -1 converted to an unsigned index would be the largest
            // value and never stop the loop.
            if (static_cast<int>(j) > cutOff)
                break;
            if (pts[j - 1].valid && pts[j].valid)
                line(PlotPart::Curve, colour, pts[j - 1].at.x(), pts[j - 1].at.y(), pts[j].at.x(),
                     pts[j].at.y());
        }
    }

    void hpCurves(const std::vector<CurveData>& curves)
    {
        const std::vector<QColor>& palette = family_.palette;
        for (std::size_t k = 0; k < curves.size(); ++k) {
            QColor colour;
            // Curve k takes colour k of the palette, so the h-p plot has its own colours for two
            // curves and the rules decide from the third on.
            if (k < palette.size()) {
                colour = palette[k];
            } else if (rules_.extraCurvesTakeLastColour) {
                colour = palette.back();
            } else {
                if (fail(PlotFailure::CurveColour))
                    return;
                continue;
            }
            const int all = static_cast<int>(curves[k].Points.size()) - 1;
            polyline(k, rules_.stopAtLastNonZero ? lastNonZero(curves[k]) : all, colour);
        }
    }

    void t90Curve(const std::vector<CurveData>& curves)
    {
        if (curves.empty())
            return;
        // Only the first curve is drawn, though the others can still move its cut-off below.
        const QColor& colour = family_.palette.front();
        int cutOff = static_cast<int>(curves.front().Points.size()) - 1;
        if (rules_.stopAtLastNonZero) {
            // One index over the whole list: the last non-zero point of any curve.
            cutOff = -1;
            for (const CurveData& curve : curves)
                if (const int last = lastNonZero(curve); last >= 0)
                    cutOff = last;
        }
        polyline(0, cutOff, colour);

        // Construction lines from the first point: through the centroid of the first three
        // points to the abscissa axis, and to 1.5 times that foot's abscissa. A curve of
        // fewer than three points, or level at its start, has none.
        const std::vector<PixelPoint>& pts = pixels_.front();
        // All three points feed the centroid, so one without a pixel position rules the
        // construction out.
        if (pts.size() < 3 || !pts[0].valid || !pts[1].valid || !pts[2].valid)
            return;
        // A cut-off below 2 means the third point lies beyond the drawn part of the curve.
        if (rules_.constructionNeedsCutOff && cutOff < 2)
            return;
        const int bottom = d_.frame.bottom;
        const std::optional<float> foot = t90LineFoot(pts[0].at, pts[1].at, pts[2].at, bottom);
        if (!foot)
            return;
        const QPoint p0 = pts[0].at;
        line(PlotPart::Construction, colour, p0.x(), p0.y(), *foot, bottom);
        line(PlotPart::Construction, colour, p0.x(), p0.y(), 1.5 * static_cast<double>(*foot),
             bottom);
    }

    PlotKind kind_;
    const PlotFamily& family_;
    const PlotRules& rules_;
    const PlotTextMetrics& metrics_;
    PlotDrawing d_;
    // Runs parallel to the curves: pixels_[k][j] belongs to point j of curve k.
    std::vector<std::vector<PixelPoint>> pixels_;
};

// Cuts a line to the rectangle (Liang-Barsky); false when nothing of it lies inside. The
// painter is never handed coordinates far beyond the image.
bool clipLine(QLineF& line, const QRectF& rect)
{
    // t0 and t1 bound the part of the line still inside, as fractions of its length. A line from
    // (-10, 5) to (30, 5) against a rectangle 20 wide starting at x = 0 gives t0 = 10 / 40 = 0.25
    // and t1 = 30 / 40 = 0.75, so it is cut to x = 0 to 20.
    double t0 = 0.0;
    double t1 = 1.0;
    const double x = line.x1();
    const double y = line.y1();
    const double dx = line.dx();
    const double dy = line.dy();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x - rect.left(), rect.right() - x, y - rect.top(), rect.bottom() - y};
    for (int i = 0; i < 4; ++i) {
        // The line runs parallel to this edge: it is wholly outside it or not limited by it, and
        // dividing by p would fail.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the line enters across this edge, which can only raise the start; a
        // positive one means it leaves, which can only lower the end.
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    line = QLineF(x + t0 * dx, y + t0 * dy, x + t1 * dx, y + t1 * dy);
    return true;
}

constexpr int kDotsPerMeter96 = 3780;  // 96 dots per inch

} // namespace

PlotRules PlotRules::kavrel()
{
    // These rules are the member defaults of PlotRules, so changing a default changes them too.
    return PlotRules{};
}

PlotRules PlotRules::rondix()
{
    // Sets every member, so nothing here rests on the defaults.
    PlotRules rules;
    rules.range = Range::NearStep;
    rules.onFailure = OnFailure::SkipStep;
    rules.stopAtLastNonZero = false;
    rules.constructionNeedsCutOff = false;
    rules.extraCurvesTakeLastColour = true;
    rules.labelProductInSingle = false;
    return rules;
}

// The one-pixel image is never drawn on; it only carries the resolution that turns point sizes
// into pixels.
QtPlotTextMetrics::QtPlotTextMetrics(const QFont& face)
    : face_(face), device_(1, 1, QImage::Format_RGB32)
{
    device_.setDotsPerMeterX(kDotsPerMeter96);
    device_.setDotsPerMeterY(kDotsPerMeter96);
}

QSizeF QtPlotTextMetrics::textSize(const QString& text, int points) const
{
    QFont font(face_);
    font.setPointSize(points);
    const QFontMetrics fm(font, &device_);
    // The height is the font's line height and does not depend on the text, so even an empty
    // caption takes up vertical room in the frame.
    return QSizeF(fm.horizontalAdvance(text), fm.height());
}

// The pointers lead into this drawing's own items: they hold only while the drawing lives and its
// item list is unchanged.
std::vector<const PlotItem*> PlotDrawing::itemsOf(PlotPart part) const
{
    std::vector<const PlotItem*> found;
    for (const PlotItem& item : items)
        if (item.part == part)
            found.push_back(&item);
    return found;
}

PlotDrawing layoutPlot(PlotKind kind, QSizeF size, const PlotTextMetrics& metrics,
                       const std::vector<CurveData>& curves, const QString& xCaption,
                       const QString& yCaption, const QString& title, const PlotRules& rules)
{
    return Layout(kind, rules, metrics).run(size, curves, xCaption, yCaption, title);
}

std::optional<float> t90LineFoot(QPoint p0, QPoint p1, QPoint p2, int bottom)
{
    const auto cx = static_cast<float>((static_cast<double>(p0.x()) + p1.x() + p2.x()) / 3);
    const auto cy = static_cast<float>((static_cast<double>(p0.y()) + p1.y() + p2.y()) / 3);
    // Level points would make the division below divide by zero, as the line never reaches the
    // axis.
    if (static_cast<double>(cy) == p0.y())
        return std::nullopt;
    // Stretches the step from p0 to the centroid until it reaches `bottom`. With p0 (43, 30), a
    // centroid of (53, 40) and bottom 446 the foot is 10 x 416 / 10 + 43 = 459.
    const double foot = (static_cast<double>(cx) - p0.x()) * (static_cast<double>(bottom) - p0.y())
                            / (static_cast<double>(cy) - p0.y())
                        + p0.x();
    if (!(std::fabs(foot) <= FLT_MAX))
        return std::nullopt;
    return static_cast<float>(foot);
}

void paintPlot(QImage& image, const PlotDrawing& drawing, const QFont& face,
               const QColor& background)
{
    if (image.isNull())
        return;
    // Must come before any font is measured on the image: the layout measured at this resolution,
    // and another one would give texts of a different size from the room kept for them.
    image.setDotsPerMeterX(kDotsPerMeter96);
    image.setDotsPerMeterY(kDotsPerMeter96);
    image.fill(background);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Two pixels wider than the image on each side, so that the cut ends of clipped lines fall
    // outside the visible area.
    const QRectF reach = QRectF(image.rect()).adjusted(-2, -2, 2, 2);
    for (const PlotItem& item : drawing.items) {
        if (item.kind == PlotItem::Kind::Line) {
            // Clipping changes its argument, so it works on a copy and the drawing can be painted
            // again on another image.
            QLineF line = item.line;
            if (!clipLine(line, reach))
                continue;
            painter.setPen(QPen(item.colour, 1));
            painter.drawLine(line);
        } else {
            QFont font(face);
            font.setPointSize(item.points);
            painter.setFont(font);
            painter.setPen(item.colour);
            const QFontMetrics fm(font, &image);
            // Text goes to the nearest whole pixel; `at` is its top-left corner.
            const QPoint at(static_cast<int>(std::lround(item.at.x())),
                            static_cast<int>(std::lround(item.at.y())));
            // drawText() takes the left end of the baseline, so the ascent is added to get there
            // from the top-left corner.
            painter.drawText(at + QPoint(0, fm.ascent()), item.text);
        }
    }
}

namespace {

// Measures and paints with the same typeface, which keeps the layout true to the result. The
// picture is cleared and painted even when a failure is returned, so the caller finds whatever was
// laid out.
PlotFailure drawPlot(PlotKind kind, PlotPicture& picture, const std::vector<CurveData>& curves,
                     const QString& xCaption, const QString& yCaption, const QString& title,
                     const PlotRules& rules)
{
    const QtPlotTextMetrics metrics(picture.font);
    const PlotDrawing drawing = layoutPlot(kind, QSizeF(picture.image.size()), metrics, curves,
                                           xCaption, yCaption, title, rules);
    paintPlot(picture.image, drawing, picture.font, picture.background);
    return drawing.failure;
}

} // namespace

PlotFailure DrawHPCurve(PlotPicture& picture, const std::vector<CurveData>& curves,
                        const QString& xCaption, const QString& yCaption, const QString& title,
                        const PlotRules& rules)
{
    return drawPlot(PlotKind::HP, picture, curves, xCaption, yCaption, title, rules);
}

PlotFailure DrawT90Curve(PlotPicture& picture, const std::vector<CurveData>& curves,
                         const QString& xCaption, const QString& yCaption, const QString& title,
                         const PlotRules& rules)
{
    return drawPlot(PlotKind::T90, picture, curves, xCaption, yCaption, title, rules);
}

} // namespace records
