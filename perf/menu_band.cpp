// The menu band: render of a five-title strip into a caption composition, offscreen.
#include "perf/perfsupport.h"
#include "skin/engine/menubar.h"

#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

void BM_RenderFiveTitles(benchmark::State& state)
{
    QMenuBar menu;
    for (const char* title : {"文件(&F)", "编辑(&E)", "查看(&V)", "试验(&T)", "帮助(&H)"})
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

} // namespace

int main(int argc, char** argv)
{
    return perfsupport::runOffscreen(argc, argv);
}
