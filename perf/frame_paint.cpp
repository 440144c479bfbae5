// The skinned frame: a whole non-client paint of a 1920 x 1080 window, and the hover
// change over a caption button (the hit test that repaints the buttons), offscreen.
// The paint's floor is one image copy of the frame's size (BM_ImageCopy1920x1080); the
// ratio is printed at the end of the run. The hover has no floor of its own.
#include "perf/perfsupport.h"
#include "skin/engine/artwork.h"
#include "skin/engine/nccalcsize.h"
#include "skin/engine/neocaption.h"

#include <QMainWindow>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

struct Skinned {
    Skinned()
    {
        host.resize(1920, 1080);
        host.setWindowTitle(QStringLiteral("Rondix 第1台"));
        host.show();
        caption.attach(&host, vornform::loadBitmap(1100), vornform::loadBitmap(1200), 19, 20, 90, 140, 240, 400, 0, 0);
        picture = QImage(host.size(), QImage::Format_RGB32);
    }
    QMainWindow host;
    vornform::NeoCaption caption;
    QImage picture;
};

void BM_FramePaint1920x1080(benchmark::State& state)
{
    Skinned s;
    for (auto _ : state) {
        QPainter p(&s.picture);
        s.caption.ncPaint(p, 0, 0, 1920, 1080);
    }
}
BENCHMARK(BM_FramePaint1920x1080)->Unit(benchmark::kMillisecond);

void BM_ImageCopy1920x1080(benchmark::State& state)
{
    QImage source(1920, 1080, QImage::Format_RGB32);
    source.fill(Qt::darkCyan);
    QImage picture(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&picture);
        p.drawImage(0, 0, source);
    }
}
BENCHMARK(BM_ImageCopy1920x1080)->Unit(benchmark::kMillisecond);

void BM_HoverOverCaptionButton(benchmark::State& state)
{
    Skinned s;
    {
        QPainter p(&s.picture);
        s.caption.ncPaint(p, 0, 0, 1920, 1080);  // places the buttons
    }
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
        r.printRatio("BM_FramePaint1920x1080", "frame paint 1920 x 1080", "BM_ImageCopy1920x1080",
                     "one image copy of that size");
    });
}
