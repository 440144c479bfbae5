#include "editor/mergedgrid.h"

#include <QHeaderView>
#include <QPainter>
#include <QPaintEvent>

namespace editor {

void MergedCellGrid::paintEvent(QPaintEvent* event)
{
    QTableWidget::paintEvent(event);
    if (!showGrid() || rowCount() == 0 || columnCount() == 0 || !horizontalHeader()->isHidden())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QRect done;
    for (int column = 0; column < columnCount(); ++column) {
        if (rowSpan(0, column) == 1 && columnSpan(0, column) == 1)
            continue;
        const QModelIndex index = model()->index(0, column);
        const QRect cell = visualRect(index);
        if (cell == done || cell.isEmpty())
            continue;
        done = cell;
        // The cell's top and left pixel rows, where the grid lines were let through,
        // drawn again: the grid's background, then the cell by its own delegate.
        const QRegion open = QRegion(cell.left(), cell.top(), cell.width(), 1) + QRegion(cell.left(), cell.top(), 1, cell.height());
        painter.save();
        painter.setClipRegion(open & event->region());
        option.rect = cell;
        painter.fillRect(cell, viewport()->palette().brush(viewport()->backgroundRole()));
        itemDelegateForIndex(index)->paint(&painter, option, index);
        painter.restore();
    }
}

} // namespace editor
