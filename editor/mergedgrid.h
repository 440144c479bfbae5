#pragma once
// A grid of the parameter pages whose first row holds merged cells (a title over several
// columns). Without headers, Qt leaves the first pixel row of such a cell open to the
// grid's column lines (for an outer line it draws only on some repaints), so that they
// show a pixel into the title: the grid draws that row of the cell again, whole.
#include <QTableWidget>

namespace editor {

class MergedCellGrid : public QTableWidget {
public:
    MergedCellGrid(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace editor
