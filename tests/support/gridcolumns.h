#pragma once
// Whether a grid shows every column whole: each column ends inside the grid's viewport,
// the viewport lies inside the window, and each cell's text is narrower than its column.
#include <QFontMetrics>
#include <QStringList>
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
    const QFontMetrics metrics(grid.font());
    for (int c = 0; c < grid.columnCount(); ++c) {
        const int right = grid.columnViewportPosition(c) + grid.columnWidth(c);
        if (right > viewport.width())
            cut << QStringLiteral("column %1 ends at %2, the viewport at %3").arg(c).arg(right).arg(viewport.width());
        for (int r = 0; r < grid.rowCount(); ++r) {
            const QTableWidgetItem* item = grid.item(r, c);
            if (item && metrics.horizontalAdvance(item->text()) >= grid.columnWidth(c))
                cut << QStringLiteral("(%1,%2) %3").arg(r).arg(c).arg(item->text());
        }
    }
    return cut;
}

} // namespace testsupport
