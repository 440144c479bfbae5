#pragma once
// The h-p and t90 curve plots, shared by Kavrel's record views and Rondix.
//
// Two steps: layoutPlot() turns a picture size, a text measurer and the curves into a
// drawing (a list of lines and texts in painting order, with the frame and ranges it
// used); paintPlot() paints such a drawing onto an image. DrawHPCurve()/DrawT90Curve()
// do both on a PlotPicture. Each program passes its own PlotRules.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

namespace records {

// One point of a curve: X the load in kPa (h-p) or the time in minutes (t90), Y the
// deformation in mm, growing downward on the plot.
struct CurvePoint {
    float X = 0.0f;
    float Y = 0.0f;
};

// One curve; Points[0] is its starting point.
struct CurveData {
    std::vector<CurvePoint> Points;
};

// Rondix's names for the same types.
using Curve_Point = CurvePoint;
using Curve_Data = CurveData;

enum class PlotKind { HP, T90 };

// What each program does differently with the same plot.
struct PlotRules {
    enum class Range {
        CeilToUnit,  // the smallest multiple of the unit not below the largest value
        NearStep,    // (near(largest - 1) div unit + 1) x unit
    };
    enum class OnFailure {
        EndDrawing,  // the drawing ends where the failure happens; what is drawn stays
        SkipStep,    // the failing step is left out and the next one runs
    };
    Range range = Range::CeilToUnit;
    OnFailure onFailure = OnFailure::EndDrawing;
    // Curves end at their last point whose Y is not 0 (the t90 plot keeps one such
    // index over the whole curve list); false joins every point.
    bool stopAtLastNonZero = true;
    // The t90 construction also needs that cut-off index to be 2 or more.
    bool constructionNeedsCutOff = true;
    // h-p curves past the palette: a failure (false) or the last palette colour (true).
    bool extraCurvesTakeLastColour = false;
    // Label values: i x range formed in single precision before the division.
    bool labelProductInSingle = true;

    static PlotRules kavrel();
    static PlotRules rondix();
};

// Font sizes of the plot, in points.
inline constexpr int kPlotTitlePoints = 12;
inline constexpr int kPlotTextPoints = 9;

// Width and height in pixels of a text at a font size, as the picture measures them.
class PlotTextMetrics {
public:
    virtual ~PlotTextMetrics() = default;
    virtual QSizeF textSize(const QString& text, int points) const = 0;
};

// Text metrics of a typeface laid out at 96 dots per inch (15 twips per pixel), the
// same on a screen and offscreen.
class QtPlotTextMetrics : public PlotTextMetrics {
public:
    explicit QtPlotTextMetrics(const QFont& face);
    QSizeF textSize(const QString& text, int points) const override;

private:
    QFont face_;
    QImage device_;
};

enum class PlotPart { Grid, Axis, Title, Arrow, Caption, Tick, Label, Curve, Construction };

// One thing to paint: a line one pixel wide, or a text with its top-left corner at `at`.
struct PlotItem {
    enum class Kind { Line, Text };
    Kind kind = Kind::Line;
    PlotPart part = PlotPart::Grid;
    QColor colour;
    QLineF line;
    QPointF at;
    QString text;
    int points = 0;
};

enum class PlotFailure {
    None,
    Range,          // a largest value that is not a finite number
    Overflow,       // a label value or pixel position beyond its number type
    CurveColour,    // more h-p curves than colours
};

struct PlotFrame {
    int left = 0;
    int top = 0;
    int right = 0;   // end of the abscissa axis
    int bottom = 0;  // the abscissa axis
    int cell = 0;    // side of a square grid cell; 0 or less for a picture too small
};

struct PlotDrawing {
    QSizeF size;
    PlotFrame frame;
    float xRange = 0.0f;
    float yRange = 0.0f;
    std::vector<PlotItem> items;  // in painting order
    PlotFailure failure = PlotFailure::None;

    std::vector<const PlotItem*> itemsOf(PlotPart part) const;
};

// Lays out a whole plot. Nothing here fails hard: bad input (no curves, empty curves,
// NaN, infinite values) gives a drawing with fewer items and a failure noted.
PlotDrawing layoutPlot(PlotKind kind, QSizeF size, const PlotTextMetrics& metrics,
                       const std::vector<CurveData>& curves, const QString& xCaption,
                       const QString& yCaption, const QString& title, const PlotRules& rules);

// Where the t90 construction's first line, from p0 through the centroid of p0, p1, p2,
// meets the abscissa axis at `bottom`; none when the centroid lies level with p0.
std::optional<float> t90LineFoot(QPoint p0, QPoint p1, QPoint p2, int bottom);

// Clears the image to `background` and paints the drawing onto it with the face at the
// drawing's font sizes; the image is set to 96 dots per inch first.
void paintPlot(QImage& image, const PlotDrawing& drawing, const QFont& face,
               const QColor& background);

// A picture box: its image (whose size is the drawing area), typeface and background.
struct PlotPicture {
    QImage image;
    QFont font;
    QColor background = Qt::white;
};

PlotFailure DrawHPCurve(PlotPicture& picture, const std::vector<CurveData>& curves,
                        const QString& xCaption, const QString& yCaption, const QString& title,
                        const PlotRules& rules);
PlotFailure DrawT90Curve(PlotPicture& picture, const std::vector<CurveData>& curves,
                         const QString& xCaption, const QString& yCaption, const QString& title,
                         const PlotRules& rules);

} // namespace records
