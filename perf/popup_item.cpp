// One item of a skinned popup, drawn for each menu style (0-30) through the popup style
// the menu bar sets on its popups, on a real QMenu item, offscreen. The pattern bitmap is
// loaded for each item, as the drawing does.
#include "perf/perfsupport.h"
#include "skin/engine/artwork.h"
#include "skin/engine/popupstyle.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A popup that hands out the style option its own paint event draws an item with.
class Popup : public QMenu {
public:
    using QMenu::initStyleOption;
};

void BM_PopupItem(benchmark::State& state)
{
    const int menuStyle = int(state.range(0));
    if (vornform::findBitmap(menuStyle >= 1 && menuStyle <= 30 ? menuStyle : 100).isNull()) {
        state.SkipWithError("the menu pattern is missing");
        return;
    }
    const auto font = std::make_shared<QFont>(QStringLiteral("DejaVu Sans"), 9);
    vornform::PopupStyle style(menuStyle, [font] { return *font; }, 0);
    Popup menu;
    menu.setStyle(&style);
    QAction* open = menu.addAction(QString::fromUtf8("打开(&O)"));
    open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    open->setCheckable(true);
    open->setChecked(true);
    menu.addSeparator();
    menu.addAction(QString::fromUtf8("退出(&X)"));
    menu.ensurePolished();
    menu.adjustSize();
    menu.setActiveAction(open);  // selected: the frame is drawn as well

    QStyleOptionMenuItem option;
    menu.initStyleOption(&option, open);
    option.rect = menu.actionGeometry(open);
    QImage target(menu.size(), QImage::Format_RGB32);
    QPainter p(&target);
    for (auto _ : state) {
        menu.style()->drawControl(QStyle::CE_MenuItem, &option, &p, &menu);
        benchmark::ClobberMemory();
    }
    p.end();
    state.SetLabel(QStringLiteral("%1x%2").arg(option.rect.width()).arg(option.rect.height()).toStdString());
    menu.setStyle(nullptr);
}
BENCHMARK(BM_PopupItem)->DenseRange(0, 30)->Unit(benchmark::kMicrosecond);

// The share of an item that is the pattern load alone.
void BM_PatternLoad(benchmark::State& state)
{
    const int menuStyle = int(state.range(0));
    for (auto _ : state) {
        QImage pattern = vornform::findBitmap(menuStyle >= 1 && menuStyle <= 30 ? menuStyle : 100);
        benchmark::DoNotOptimize(pattern);
    }
}
BENCHMARK(BM_PatternLoad)->DenseRange(0, 30)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return perfsupport::runOffscreen(argc, argv);
}
