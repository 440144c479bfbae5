#pragma once
// The widgets of the record views (Rondix's window, Kavrel's record browser): places in
// twips (15 to a pixel), the "宋体" face, flex grids as QTableWidget with a fixed header
// row and fixed first column, and picture boxes as labels showing a plot's image.
#include "records/plot.h"

#include <QFont>
#include <QRect>
#include <QStringList>

class QLabel;
class QTableWidget;
class QWidget;

namespace records {

extern const char* const kViewFace;  // "宋体"

// Twips (15 to a pixel) to pixels.
int px(int twips);
QRect twipsRect(int left, int top, int width, int height);
QFont viewFont(double points, bool bold);

// The baseline, from the top of a box `height` pixels high, on which `font`'s glyph box
// (the face's own ascender and descender, not its taller line box) is centred in it. One
// offset per font: labels of one font and height share their baseline.
int glyphBaseline(const QFont& font, int height);

// A centred label in the view face, showing its text as plain text. A line of text stands
// on the glyph baseline of its font; a text given here (a fixed caption) whose ink is
// still taller than the place grows it by the pixels it needs once the window shows,
// never into a neighbour. A label made without a text shows data and keeps its place.
QLabel* makeViewLabel(QWidget* parent, const QString& text, QRect place, double points, bool bold, bool wrap);

// A grid of `rows` x `columns` cells, every cell an item, centred; row 0 and column 0
// are fixed (grey, not selectable).
QTableWidget* makeGrid(QWidget* parent, int rows, int columns, QRect place);
// The same for a grid already made (of a class of its own).
void setUpGrid(QTableWidget& grid, int rows, int columns, QRect place);
void clearGrid(QTableWidget& grid);
// Writes the texts into row `row` from column 0; a row beyond the grid is left out.
void setRow(QTableWidget& grid, int row, const QStringList& texts);
// The last column gets what the columns before it leave of the grid's width inside its
// frame, so that it ends at the grid's inner edge.
void fillLastColumn(QTableWidget& grid);

// A picture box: a label of `place` whose picture is an image of its size in the view
// face, on the window background colour of `parent`.
QLabel* makePictureBox(QWidget* parent, QRect place, PlotPicture& picture);
void showPicture(const PlotPicture& picture, QLabel& box);
void clearPicture(PlotPicture& picture, QLabel& box);

} // namespace records
