/*
 * Builds the labels, grids and picture boxes of the record views from places in pixels and font
 * sizes in points. Labels paint their own text, so that its baseline follows from the font and the
 * box height, and a fixed caption may grow once when it is first shown. Grids get an item in each
 * cell at set-up, which the functions that write and clear texts rely on. A picture box shows a
 * copy of the plot's image, so drawing must be followed by showPicture.
 */
#include "records/viewwidgets.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QPalette>
#include <QPixmap>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace records {

const char* const kViewFace = "宋体";

int px(int twips)
{
    // Adding 7 rounds sizes from zero up to the nearest pixel: 22 twips give 29 / 15 = 1, 23 give
    // 30 / 15 = 2.
    return (twips + 7) / 15;
}

QRect twipsRect(int left, int top, int width, int height)
{
    // Position and size are rounded separately, so a right edge can differ by a pixel from the
    // rounded sum of left and width.
    return QRect(px(left), px(top), px(width), px(height));
}

QFont viewFont(double points, bool bold)
{
    QFont f(QString::fromUtf8(kViewFace));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

namespace {

// The face's glyph box above and below the baseline, in pixels: the typographic ascender
// and descender of its OS/2 table (for a CJK face the ideographic em box), else the line
// box.
std::pair<qreal, qreal> glyphBox(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
    const QByteArray os2 = raw.isValid() ? raw.fontTable("OS/2") : QByteArray();
    // The descender ends at byte 71, so a shorter table cannot be read; the line metrics stand in
    // for it.
    if (os2.size() < 72 || raw.unitsPerEm() <= 0)
        return {metrics.ascent(), metrics.descent()};
    // Font tables store their numbers high byte first; the cast restores the sign.
    const auto word = [&os2](int at) {
        return static_cast<std::int16_t>((static_cast<std::uint8_t>(os2[at]) << 8) | static_cast<std::uint8_t>(os2[at + 1]));
    };
    const qreal scale = raw.pixelSize() / raw.unitsPerEm();
    // The descender is normally negative in the table, and is negated to give a height below the
    // baseline.
    return {word(68) * scale, -word(70) * scale};
}

class ViewLabel : public QLabel {
public:
    ViewLabel(const QString& text, QWidget* parent, bool fixedText) : QLabel(text, parent), fixedText_(fixedText) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect box = contentsRect();
        const QFontMetrics metrics(font());
        int flags = static_cast<int>(alignment());
        // A wrapping label whose text fits the width is placed like a single line.
        const bool oneLine = !wordWrap() || metrics.horizontalAdvance(text()) <= box.width();
        // Once fitted, the stored baseline is used: computing it from the enlarged height would
        // move the text.
        const int baseline = box.top() + (grown_ >= 0 ? grown_ : glyphBaseline(font(), box.height()));
        QRect place = box;
        if (oneLine) {
            // Starting one ascent above the baseline and aligning to the top puts the line exactly
            // on it.
            place = QRect(box.left(), baseline - metrics.ascent(), box.width(), metrics.height());
            flags = (flags & ~Qt::AlignVertical_Mask) | Qt::AlignTop;
        } else {
            flags |= Qt::TextWordWrap;
            // Shifts the wrapped block by the distance between the glyph baseline and the one a
            // single centred line would have.
            place.translate(0, baseline - (box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent()));
        }
        style()->drawItemText(&painter, place, flags, palette(), isEnabled(), text(), foregroundRole());
    }

    void showEvent(QShowEvent* event) override
    {
        QLabel::showEvent(event);
        // Runs at the first show, so the neighbours must have their places by then; growToInk sets
        // grown_ even when nothing has to grow.
        if (fixedText_ && grown_ < 0)
            growToInk();
    }

private:
    // Grows the label where the ink of its one line of text reaches past it, by the rows
    // it needs and no further than the gap to a neighbour; the text keeps its baseline.
    void growToInk()
    {
        const int height = contentsRect().height();
        const int baseline = glyphBaseline(font(), height);
        grown_ = baseline;
        const QRect ink = QFontMetrics(font()).tightBoundingRect(text());
        int up = std::max(0, -(baseline + ink.top()));
        // QRect's bottom is the last row inside, hence the 1: baseline 10, ink bottom 2 and height
        // 12 lack one row.
        int down = std::max(0, baseline + ink.bottom() + 1 - height);
        if ((up == 0 && down == 0) || !parentWidget())
            return;
        for (const QWidget* other : parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QRect g = other->geometry();
            // Siblings that share no column with the label cannot be run into.
            if (other == this || g.right() < x() || g.left() > geometry().right())
                continue;
            // The free rows between the two: a sibling ending at row 17 above a label at 20 leaves
            // 2.
            if (g.bottom() < y())
                up = std::min(up, y() - g.bottom() - 1);
            if (g.top() > geometry().bottom())
                down = std::min(down, g.top() - geometry().bottom() - 1);
        }
        // The top edge moves up by `up`, so the baseline lies that much lower inside the label and
        // stays put on the window.
        grown_ = baseline + up;
        setGeometry(x(), y() - up, width(), this->height() + up + down);
    }

    bool fixedText_;
    int grown_ = -1;  // the baseline once the label has been fitted to its ink
};

} // namespace

int glyphBaseline(const QFont& font, int height)
{
    const auto [above, below] = glyphBox(font);
    // Height 20 with 14 above and 4 below gives 1 + 14 = 15.
    return static_cast<int>(std::lround((height - (above + below)) / 2 + above));
}

QLabel* makeViewLabel(QWidget* parent, const QString& text, QRect place, double points, bool bold, bool wrap)
{
    auto* label = new ViewLabel(text, parent, !text.isEmpty());
    label->setTextFormat(Qt::PlainText);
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
    // The minimum is 16 pixels and the default 18, so the wanted row height is not below the
    // limit.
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
    // Row 0 is emptied too, so headings must be written again; items, colours and alignment stay.
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.columnCount(); ++c)
            grid.item(r, c)->setText(QString());
}

void setRow(QTableWidget& grid, int row, const QStringList& texts)
{
    if (row < 0 || row >= grid.rowCount())
        return;
    // Surplus texts are dropped, and cells beyond the last text keep what they showed.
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
    // Call this after the grid's size and the other columns are set. Width 400, frame 1 and 300
    // used leave 98; a negative rest becomes 0.
    grid.setColumnWidth(last, std::max(0, grid.width() - 2 * grid.frameWidth() - used));
}

QLabel* makePictureBox(QWidget* parent, QRect place, PlotPicture& picture)
{
    auto* box = new QLabel(parent);
    box->setGeometry(place);
    // The image takes the label's size, so the geometry must be set first.
    picture.image = QImage(box->size(), QImage::Format_RGB32);
    picture.font = QFont(QString::fromUtf8(kViewFace));
    picture.background = parent->palette().color(QPalette::Base);  // the window background colour of a picture box
    clearPicture(picture, *box);
    return box;
}

void showPicture(const PlotPicture& picture, QLabel& box)
{
    // The pixmap is a copy: later changes to the image appear after another call.
    box.setPixmap(QPixmap::fromImage(picture.image));
}

void clearPicture(PlotPicture& picture, QLabel& box)
{
    picture.image.fill(picture.background);
    showPicture(picture, box);
}

} // namespace records
