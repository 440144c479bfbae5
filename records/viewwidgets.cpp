#include "records/viewwidgets.h"

#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QTableWidget>

#include <algorithm>

namespace records {

const char* const kViewFace = "宋体";

int px(int twips)
{
    return (twips + 7) / 15;
}

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

QFont viewFont(double points, bool bold)
{
    QFont f(QString::fromUtf8(kViewFace));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QLabel* makeViewLabel(QWidget* parent, const QString& text, QRect place, double points, bool bold, bool wrap)
{
    auto* label = new QLabel(text, parent);
    label->setFont(viewFont(points, bold));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(wrap);
    label->setGeometry(place);
    return label;
}

QTableWidget* makeGrid(QWidget* parent, int rows, int columns, QRect place)
{
    auto* grid = new QTableWidget(parent);
    setUpGrid(*grid, rows, columns, place);
    return grid;
}

void setUpGrid(QTableWidget& grid, int rows, int columns, QRect place)
{
    grid.setRowCount(rows);
    grid.setColumnCount(columns);
    grid.setGeometry(place);
    grid.horizontalHeader()->hide();
    grid.verticalHeader()->hide();
    grid.verticalHeader()->setMinimumSectionSize(px(240));
    grid.verticalHeader()->setDefaultSectionSize(px(270));  // 25 rows fit the grid's height
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid.setFont(viewFont(9, false));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            if (r == 0 || c == 0) {
                item->setBackground(QColor(212, 208, 200));  // the fixed row and column
                item->setFlags(Qt::ItemIsEnabled);
            }
            grid.setItem(r, c, item);
        }
}

void clearGrid(QTableWidget& grid)
{
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.columnCount(); ++c)
            grid.item(r, c)->setText(QString());
}

void setRow(QTableWidget& grid, int row, const QStringList& texts)
{
    if (row < 0 || row >= grid.rowCount())
        return;
    for (int c = 0; c < texts.size() && c < grid.columnCount(); ++c)
        grid.item(row, c)->setText(texts[c]);
}

void fillLastColumn(QTableWidget& grid)
{
    const int last = grid.columnCount() - 1;
    if (last < 0)
        return;
    int used = 0;
    for (int c = 0; c < last; ++c)
        used += grid.columnWidth(c);
    grid.setColumnWidth(last, std::max(0, grid.width() - 2 * grid.frameWidth() - used));
}

QLabel* makePictureBox(QWidget* parent, QRect place, PlotPicture& picture)
{
    auto* box = new QLabel(parent);
    box->setGeometry(place);
    picture.image = QImage(box->size(), QImage::Format_RGB32);
    picture.font = QFont(QString::fromUtf8(kViewFace));
    picture.background = parent->palette().color(QPalette::Base);  // the window background colour of a picture box
    clearPicture(picture, *box);
    return box;
}

void showPicture(const PlotPicture& picture, QLabel& box)
{
    box.setPixmap(QPixmap::fromImage(picture.image));
}

void clearPicture(PlotPicture& picture, QLabel& box)
{
    picture.image.fill(picture.background);
    showPicture(picture, box);
}

} // namespace records
