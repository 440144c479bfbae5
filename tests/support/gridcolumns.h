#pragma once
// Whether a grid shows every column whole: each column ends inside the grid's viewport,
// the viewport lies inside the window, and each cell's text fits its column (or its span).
#include <QFontMetrics>
#include <QStringList>
#include <QStyleOptionViewItem>
#include <QTableWidget>

namespace testsupport {

// What does not fit, one text per column or cell; empty when everything does.
inline QStringList columnsNotWhole(const QTableWidget& grid)
{
    QStringList cut;
    const QWidget& viewport = *grid.viewport();
    const QRect inWindow(viewport.mapTo(grid.window(), QPoint(0, 0)), viewport.size());
    if (!grid.window()->rect().contains(inWindow))
        cut << QStringLiteral("the viewport ends at x %1, the window at %2").arg(inWindow.right()).arg(grid.window()->rect().right());
    // A grid that draws its texts unshortened on one line shows a text as wide as its cell
    // whole; any other shortens it once it reaches the cell's width.
    const bool unshortened = grid.textElideMode() == Qt::ElideNone && !grid.wordWrap();
    for (int c = 0; c < grid.columnCount(); ++c) {
        const int right = grid.columnViewportPosition(c) + grid.columnWidth(c);
        if (right > viewport.width())
            cut << QStringLiteral("column %1 ends at %2, the viewport at %3").arg(c).arg(right).arg(viewport.width());
        for (int r = 0; r < grid.rowCount(); ++r) {
            const QTableWidgetItem* item = grid.item(r, c);
            if (!item)
                continue;
            // A cell spanned over its neighbours shows its text across the span; a cell
            // that a span starting before it covers shows none.
            const QRect cell = grid.visualItemRect(item);
            if (cell.left() != grid.columnViewportPosition(c) || cell.top() != grid.rowViewportPosition(r))
                continue;
            const int width = cell.width() + (grid.showGrid() ? 1 : 0);
            const QFontMetrics metrics(item->data(Qt::FontRole).isValid() ? item->font() : grid.font());
            const int text = metrics.horizontalAdvance(item->text());
            if (unshortened ? text > width : text >= width)
                cut << QStringLiteral("(%1,%2) %3").arg(r).arg(c).arg(item->text());
        }
    }
    return cut;
}

// What the grid gives its delegate for every cell (to draw a cell alone as the grid does).
inline QStyleOptionViewItem gridItemOptions(const QTableWidget& grid)
{
    struct Options : QTableWidget {
        static QStyleOptionViewItem of(const QTableWidget& grid)
        {
            QStyleOptionViewItem option;
            const auto init = &Options::initViewItemOption;
            (grid.*init)(&option);
            return option;
        }
    };
    return Options::of(grid);
}

} // namespace testsupport
