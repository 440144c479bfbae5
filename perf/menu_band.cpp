// The menu band: render of a five-title strip into a caption composition, offscreen.
// Floor: BM_TitleTextsAlone, the five titles' text drawn by QPainter alone in the same
// font and band; the ratio is printed at the end of the run.
#include "perf/perfsupport.h"
#include "skin/engine/menubar.h"

#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

const char* const kTitles[] = {"文件(&F)", "编辑(&E)", "查看(&V)", "试验(&T)", "帮助(&H)"};

void BM_RenderFiveTitles(benchmark::State& state)
{
    QMenuBar menu;
    for (const char* title : kTitles)
        menu.addMenu(QString::fromUtf8(title))->addAction(QStringLiteral("Item"));
    vornform::MenuBar bar;
    bar.setHMenu(&menu);
    QImage composition(1920, 50, QImage::Format_RGB32);
    composition.fill(Qt::gray);
    QFont font;
    font.setPixelSize(12);
    int hot = 0;
    for (auto _ : state) {
        bar.setHotItem(hot = hot % 5 + 1);
        QPainter p(&composition);
        bar.render(font, p, 10, 30, 1000, 20, 0);
    }
}
BENCHMARK(BM_RenderFiveTitles)->Unit(benchmark::kMicrosecond);

void BM_TitleTextsAlone(benchmark::State& state)
{
    QImage composition(1920, 50, QImage::Format_RGB32);
    composition.fill(Qt::gray);
    QFont font;
    font.setPixelSize(12);
    QStringList titles;
    for (const char* title : kTitles)
        titles << QString::fromUtf8(title);
    for (auto _ : state) {
        QPainter p(&composition);
        p.setFont(font);
        int x = 10;
        for (const QString& title : titles) {
            const QRect place(x, 30, p.fontMetrics().horizontalAdvance(title) + 12, 20);
            p.drawText(place, Qt::AlignCenter | Qt::TextShowMnemonic, title);
            x = place.right() + 1;
        }
    }
}
BENCHMARK(BM_TitleTextsAlone)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return perfsupport::runOffscreenWithRatios(argc, argv, [](const perfsupport::MeanReporter& r) {
        r.printRatio("BM_RenderFiveTitles", "five titles rendered", "BM_TitleTextsAlone", "their text by QPainter alone");
    });
}
