/*
 * Builds four small tables from one descriptor array and moves floats between them and the record
 * the frame shows. A grid number from 0 to 3 ties the parts together: it indexes kGrids, gridAt
 * and editors_, so their order must stay the same. showGrid formats record values into cells, the
 * cell editors change the cell text, and saveGrid parses that text back into the record. An editor
 * still open has to be left before the store, or its text is missed.
 */
#include "editor/calibrationpage.h"

#include "editor/paramframe.h"
#include "platform/vbnum.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace editor {

namespace {

using params::CS_Record;
using Points = params::Column<float, params::kCalibrationPoints>;

constexpr int kColumns = 12;  // the caption column and K1 to K11
constexpr int kCaptionWidth = 70;
constexpr int kPointWidth = 58;
constexpr int kRowHeight = 22;

// Pairs a row's caption with a pointer to the CS_Record column it shows, so one loop serves
// columns of different names.
struct CalibrationRow {
    const char* caption;
    Points CS_Record::*values;
};

struct CalibrationGrid {
    const char* name;
    const char* title;
    int decimals;
    const CellEditorConfig* editor;
    int rowCount;
    CalibrationRow rows[5];  // rows 2 and on
};

// The decimals agree with the row rule of the editor beside them: 3 with threeDecimalsRow, 1 with
// pressureStandardRow. If one side changed alone, a redrawn cell would differ from what the editor
// wrote.
const CalibrationGrid kGrids[4] = {
    {"Grid_WYCGQLDCS", "位移传感器率定标准参数", 3, &kDisplacementStandardCellEditor, 2,
     {{"10mm", &CS_Record::mm10}, {"20mm", &CS_Record::mm20}}},
    {"Grid_YLCGQLDCS", "压力传感器率定标准参数", 1, &kPressureStandardCellEditor, 1, {{"中低压", &CS_Record::BZ}}},
    {"Grid_XBLXS", "悬臂梁控制系数", 3, &kCantileverCellEditor, 5,
     {{"低压", &CS_Record::DY},
      {"中压", &CS_Record::ZY},
      {"高压", &CS_Record::GY},
      {"超高压1", &CS_Record::CGY1},
      {"超高压2", &CS_Record::CGY2}}},
    {"Grid_JZLXS", "简支梁控制系数", 3, &kSimpleBeamCellEditor, 2,
     {{"中低压", &CS_Record::DZY}, {"高压", &CS_Record::JZL_GY}}},
};

} // namespace

CalibrationPage::CalibrationPage(PageContext& context) : FieldPage(context, "Parameter_LD_XS")
{
    auto* layout = new QVBoxLayout(panel_);
    layout->addWidget(makeTitle(QStringLiteral("传感器率定标准及控制系数")));
    QTableWidget** grids[4] = {&Grid_WYCGQLDCS, &Grid_YLCGQLDCS, &Grid_XBLXS, &Grid_JZLXS};
    for (std::size_t g = 0; g < 4; ++g) {
        const CalibrationGrid& spec = kGrids[g];
        // Two header rows come before the data, so Grid_XBLXS gets 2 + 5 = 7 rows.
        const int rows = 2 + spec.rowCount;
        QTableWidget* grid = makeGrid(spec.name, rows, kColumns, kPointWidth, kRowHeight);
        // Row 0 merges its equal neighbours: the title spans the eleven points.
        grid->clearSpans();
        grid->setSpan(0, 1, 1, kColumns - 1);
        grid->setColumnWidth(0, kCaptionWidth);
        // The width is 70 + 11 * 58 + 4 = 712; a grid with two data rows is 4 * 22 + 4 = 92 high.
        grid->setFixedSize(kCaptionWidth + (kColumns - 1) * kPointWidth + 4, rows * kRowHeight + 4);
        *grids[g] = grid;
        layout->addWidget(grid);
        // Made last: CellEditor marks the fixed cells at once, and its box is positioned in the
        // coordinates of panel_, where the layout has just put the grid.
        editors_[g] = std::make_unique<CellEditor>(*spec.editor, *grid, *panel_, frame_, prompter_);
    }
    layout->addStretch(1);
    panel_->hide();
}

CalibrationPage::~CalibrationPage()
{
    for (auto& editor : editors_)
        editor.reset();
}

QTableWidget* CalibrationPage::gridAt(int grid) const
{
    QTableWidget* const grids[4] = {Grid_WYCGQLDCS, Grid_YLCGQLDCS, Grid_XBLXS, Grid_JZLXS};
    return grids[grid];
}

void CalibrationPage::fill()
{
    Show_WYCGQLDCS();
    Show_YLCGQLDCS();
    Show_XBLXS();
    Show_JZLXS();
}

void CalibrationPage::store()
{
    Save_WYCGQLDCS();
    Save_YLCGQLDCS();
    Save_XBLXS();
    Save_JZLXS();
}

void CalibrationPage::leaveEditor()
{
    for (auto& editor : editors_)
        editor->leave();
}

void CalibrationPage::showGrid(int g)
{
    const CalibrationGrid& spec = kGrids[g];
    QTableWidget* grid = gridAt(g);
    const CS_Record& r = frame_.shownRecord();
    grid->setUpdatesEnabled(false);
    grid->item(1, 0)->setText(QStringLiteral("K值"));
    for (int c = 1; c < kColumns; ++c) {
        grid->item(0, c)->setText(QString::fromUtf8(spec.title));
        grid->item(1, c)->setText(QStringLiteral("K%1").arg(c));
    }
    for (int row = 2; row < 2 + spec.rowCount; ++row) {
        const CalibrationRow& data = spec.rows[row - 2];
        grid->item(row, 0)->setText(QString::fromUtf8(data.caption));
        for (int c = 1; c < kColumns; ++c)
            grid->item(row, c)->setText(
                platform::formatFixed((r.*data.values)[static_cast<std::size_t>(c - 1)], spec.decimals));
    }
    grid->setUpdatesEnabled(true);
}

// Parses the cell text, so a value returns with no more digits than its cell holds: with one
// decimal, 12.34 is shown and written back as 12.3.
void CalibrationPage::saveGrid(int g)
{
    const CalibrationGrid& spec = kGrids[g];
    QTableWidget* grid = gridAt(g);
    CS_Record& r = frame_.shownRecord();
    for (int row = 2; row < 2 + spec.rowCount; ++row) {
        const CalibrationRow& data = spec.rows[row - 2];
        for (int c = 1; c < kColumns; ++c)
            (r.*data.values)[static_cast<std::size_t>(c - 1)] =
                static_cast<float>(platform::leadingNumber(grid->item(row, c)->text()));
    }
}

} // namespace editor
