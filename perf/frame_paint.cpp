// The skinned frame: a whole non-client paint of a 1920 x 1080 window, and the hover
// change over a caption button (the hit test that repaints the buttons), offscreen.
// The paint's floor (BM_FrameBands1920x1080) draws the same bands with QPainter straight
// onto the window's picture, from the skin's two pictures decoded beforehand: the caption
// band (left piece, middle pieces, right piece, the three buttons, the title text), the
// sides and the bottom edge, the same rectangles from the same cells. Before it is
// timed, its picture is checked to be the skinned paint's in every pixel of those bands.
// The ratio is printed at the end of the run. The hover has no floor of its own.
#include "perf/perfsupport.h"
#include "skin/engine/artwork.h"
#include "skin/engine/nccalcsize.h"
#include "skin/engine/neocaption.h"

#include <QMainWindow>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The strip layout the frame is attached with: button size, the end of the left piece,
// the right piece.
constexpr int kButtonWidth = 19;
constexpr int kButtonHeight = 20;
constexpr int kLeftEnd = 90;
constexpr int kRightStart = 140;
constexpr int kRightEnd = 240;
const QString kTitle = QStringLiteral("Rondix 第1台");

struct Skinned {
    Skinned()
    {
        host.resize(kWidth, kHeight);
        host.setWindowTitle(kTitle);
        host.show();
        caption.attach(&host, vornform::loadBitmap(1100), vornform::loadBitmap(1200), kButtonWidth, kButtonHeight,
                       kLeftEnd, kRightStart, kRightEnd, 0, 0, 0);
        picture = QImage(host.size(), QImage::Format_RGB32);
    }
    void paint()
    {
        QPainter p(&picture);
        caption.ncPaint(p, 0, 0, kWidth, kHeight);
    }
    QMainWindow host;
    vornform::NeoCaption caption;
    QImage picture;
};

void BM_FramePaint1920x1080(benchmark::State& state)
{
    Skinned s;
    for (auto _ : state)
        s.paint();
}
BENCHMARK(BM_FramePaint1920x1080)->Unit(benchmark::kMicrosecond);

// The plainest paint of the frame's bands: each piece of the pictures drawn where it
// belongs, on the window's picture itself.
struct Bands {
    QImage strip = vornform::loadBitmap(1100);   // the caption strip
    QImage border = vornform::loadBitmap(1200);  // the border cells, B x B each
    QFont titleFont;
    QColor titleColour;
    int H = strip.height();
    int B = border.height();

    explicit Bands(bool active)
    {
        titleFont = QFont(QStringLiteral("宋体"));
        titleFont.setPixelSize(12);  // 9 points at 96 dpi
        titleFont.setWeight(active ? QFont::Bold : QFont::Normal);
        titleColour = active ? QColor(Qt::white) : QColor(170, 180, 167);
    }

    void paint(QImage& picture) const
    {
        QPainter p(&picture);
        // Caption band: left piece, middle pieces of 52, right piece, buttons, title.
        const int rightWidth = kRightEnd - kRightStart + 1;
        const int rightAt = kWidth - rightWidth + 1;
        p.drawImage(0, 0, strip, 0, 0, kLeftEnd, H);
        for (int x = kLeftEnd; x < rightAt; x += 52)
            p.drawImage(x, 0, strip, kLeftEnd + 1, 0, std::min(52, rightAt - x), H);
        p.drawImage(rightAt, 0, strip, kRightStart, 0, rightWidth, H);
        const int buttonSources[3] = {240, 240 + 2 * kButtonWidth, 240 + 3 * kButtonWidth};  // close, maximize, minimize
        int left = rightAt + rightWidth + 4 - B;
        for (int sx : buttonSources) {
            left -= kButtonWidth + 1;
            p.drawImage(left, 5, strip, sx, 0, kButtonWidth, kButtonHeight);
        }
        p.setFont(titleFont);
        p.setPen(titleColour);
        const QRect text(28, 8, kWidth - 80 - 28, (H - B - 2) / 2);
        p.setClipRect(text);
        p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, kTitle);
        p.setClipping(false);
        // Sides: cell 0 down the left, cell 4 down the right, above the bottom edge.
        for (int y = H; y < kHeight - B; y += B) {
            const int h = std::min(B, kHeight - B - y);
            p.drawImage(0, y, border, 0, 0, B, h);
            p.drawImage(kWidth - B, y, border, 4 * B, 0, B, h);
        }
        // Bottom edge: cell 3 across, cells 2 and 6 at the corners.
        const int y = kHeight - B;
        for (int x = B; x < kWidth - B; x += B)
            p.drawImage(x, y, border, 3 * B, 0, B, B);
        p.drawImage(0, y, border, 2 * B, 0, B, B);
        p.drawImage(kWidth - B, y, border, 6 * B, 0, B, B);
    }

    // The first pixel of the bands (not the client area between them) where two pictures
    // differ; none when they are the same.
    std::optional<QPoint> difference(const QImage& a, const QImage& b) const
    {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool band = y < H || y >= kHeight - B || x < B || x >= kWidth - B;
                if (band && a.pixel(x, y) != b.pixel(x, y))
                    return QPoint(x, y);
            }
        return std::nullopt;
    }
    double share() const { return double(kWidth * H + (kHeight - H) * 2 * B + (kWidth - 2 * B) * B) / (kWidth * kHeight); }
};

void BM_FrameBands1920x1080(benchmark::State& state)
{
    Skinned s;
    s.picture.fill(Qt::black);
    s.paint();
    const Bands bands(s.caption.frame()->windowActive());
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(Qt::black);
    bands.paint(picture);
    if (const std::optional<QPoint> at = bands.difference(picture, s.picture)) {
        const std::string where = "the floor's bands differ from the skinned frame's at " + std::to_string(at->x()) + ", " +
                                  std::to_string(at->y());
        return state.SkipWithError(where.c_str());
    }
    for (auto _ : state)
        bands.paint(picture);
    state.counters["band_share"] = bands.share();
}
BENCHMARK(BM_FrameBands1920x1080)->Unit(benchmark::kMicrosecond);

void BM_HoverOverCaptionButton(benchmark::State& state)
{
    Skinned s;
    s.paint();  // places the buttons
    bool over = false;
    for (auto _ : state) {
        int code = vornform::HTCAPTION;
        s.caption.hitTest(over ? 1900 : 1000, 12, code);
        over = !over;
        benchmark::DoNotOptimize(code);
    }
}
BENCHMARK(BM_HoverOverCaptionButton)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return perfsupport::runOffscreenWithRatios(argc, argv, [](const perfsupport::MeanReporter& r) {
        r.printRatio("BM_FramePaint1920x1080", "frame paint 1920 x 1080", "BM_FrameBands1920x1080",
                     "the same bands drawn straight from the decoded pictures");
    });
}
