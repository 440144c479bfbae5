// One item of a skinned popup, drawn for each menu style (0-30) through the popup style
// the menu bar sets on its popups, on a real QMenu item, offscreen. The pattern bitmap is
// loaded for each item, as the drawing does (the artwork loader decodes it once per
// process). Target: 0.2 ms an item.
// Floor: BM_ItemWithoutPattern, the same item without its pattern drawn by QPainter
// alone: its surface filled with one colour, the check mark, the caption twice and the
// shortcut, the selection frame, and the surface copied into the popup. The ratio of
// each style to it is printed at the end of the run.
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

// A popup with a checked "打开(&O)" (Ctrl+O, selected), a separator and "退出(&X)", in
// the popup style of `menuStyle`.
struct SkinnedPopup {
    explicit SkinnedPopup(int menuStyle) : style(menuStyle, [font = font] { return *font; }, 0)
    {
        menu.setStyle(&style);
        open = menu.addAction(QString::fromUtf8("打开(&O)"));
        open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
        open->setCheckable(true);
        open->setChecked(true);
        menu.addSeparator();
        menu.addAction(QString::fromUtf8("退出(&X)"));
        menu.ensurePolished();
        menu.adjustSize();
        menu.setActiveAction(open);  // selected: the frame is drawn as well
        menu.initStyleOption(&option, open);
        option.rect = menu.actionGeometry(open);
    }
    ~SkinnedPopup() { menu.setStyle(nullptr); }

    const std::shared_ptr<QFont> font = std::make_shared<QFont>(QStringLiteral("DejaVu Sans"), 9);
    vornform::PopupStyle style;
    Popup menu;
    QAction* open = nullptr;
    QStyleOptionMenuItem option;
};

void BM_PopupItem(benchmark::State& state)
{
    const int menuStyle = int(state.range(0));
    if (vornform::findBitmap(menuStyle >= 1 && menuStyle <= 30 ? menuStyle : 100).isNull()) {
        state.SkipWithError("the menu pattern is missing");
        return;
    }
    SkinnedPopup popup(menuStyle);
    QImage target(popup.menu.size(), QImage::Format_RGB32);
    QPainter p(&target);
    for (auto _ : state) {
        popup.menu.style()->drawControl(QStyle::CE_MenuItem, &popup.option, &p, &popup.menu);
        benchmark::ClobberMemory();
    }
    p.end();
    state.SetLabel(QStringLiteral("%1x%2").arg(popup.option.rect.width()).arg(popup.option.rect.height()).toStdString());
}
BENCHMARK(BM_PopupItem)->DenseRange(0, 30)->Unit(benchmark::kMicrosecond);

void BM_ItemWithoutPattern(benchmark::State& state)
{
    SkinnedPopup popup(1);
    const QRect rc = popup.option.rect;
    const int w = rc.width(), h = rc.height();
    const QString caption = QString::fromUtf8("打开(&O)");
    const QString shortcut = QKeySequence(QStringLiteral("Ctrl+O")).toString(QKeySequence::NativeText);
    QImage target(popup.menu.size(), QImage::Format_RGB32);
    QPainter painter(&target);
    const int flags = Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::AlignVCenter | Qt::AlignLeft;
    for (auto _ : state) {
        QImage surface(w + 1, h + 1, QImage::Format_RGB32);
        QPainter p(&surface);
        p.fillRect(surface.rect(), QColor(212, 208, 200));
        p.setFont(*popup.font);
        for (int dy : {-1, 1, 0}) {  // the check mark, its two edges and itself
            p.setPen(dy ? Qt::white : Qt::black);
            p.drawPolyline(QPolygon({QPoint(6, 9 + dy), QPoint(8, 11 + dy), QPoint(12, 7 + dy)}));
        }
        p.setPen(Qt::white);
        p.drawText(QRect(25, 0, w - 25, h), flags, caption);
        p.setPen(Qt::black);
        p.drawText(QRect(w - 60, 0, 60, h), flags, shortcut);
        p.drawText(QRect(25, -1, w - 25, h), flags, caption);
        p.setPen(Qt::gray);
        p.drawRect(QRect(1, 1, w - 3, h - 3));
        p.end();
        painter.drawImage(rc.topLeft(), surface, QRect(0, 0, w, h));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ItemWithoutPattern)->Unit(benchmark::kMicrosecond);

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
    return perfsupport::runOffscreenWithRatios(argc, argv, [](const perfsupport::MeanReporter& r) {
        const std::optional<double> floor = r.seconds("BM_ItemWithoutPattern");
        if (!floor)
            return;
        std::printf("item without its pattern (floor) %.1f us; per style: item us, ratio (target under 200 us)\n", *floor * 1e6);
        for (int style = 0; style <= 30; ++style)
            if (const auto item = r.seconds("BM_PopupItem/" + std::to_string(style)))
                std::printf("  style %2d: %6.1f us, ratio %.2f\n", style, *item * 1e6, *item / *floor);
    });
}
