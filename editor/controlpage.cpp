/*
 * Shows and stores the loading control values: a table of twelve quantities by nine pressure
 * stages, and sixteen single boxes. Two tables of member pointers, kRows and kControlBoxes, tell
 * which record field belongs to a row or box and whether it is a float or an integer, so show,
 * store and slot code can run as plain loops. Grid edits reach the record twice, through the slot
 * as the text changes and again in Save_JXHKZCS, which also reads the boxes. The constructor
 * creates the boxes before wireBoxes, which links them by name.
 */
#include "editor/controlpage.h"

#include "editor/paramframe.h"
#include "platform/vbnum.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace editor {

namespace {

using params::CS_Record;
using RealStages = params::Column<float, params::kPressureStages>;
using WholeStages = params::Column<std::int32_t, params::kPressureStages>;

// Row 0 holds the stage loads and columns 0 and 1 the captions, which leaves twelve data rows and
// nine stage columns; kRows and kStageLoads must keep to these sizes.
constexpr int kGridRows = 13;
constexpr int kGridColumns = 11;
constexpr int kGridWidth = 720;
constexpr int kCaptionWidth = 80;
constexpr int kRowHeight = 22;

// The columns of JXHKZ in record order; grid row r shows column r - 1. Every third one
// (the fine-tune controls) holds whole numbers.
struct ControlRow {
    // Exactly one of the two pointers is set in a row; stageText and storeStage test real to learn
    // which type applies.
    RealStages CS_Record::*real;
    WholeStages CS_Record::*whole;
};
constexpr ControlRow kRows[12] = {
    {&CS_Record::DYJH_JZ, nullptr}, {&CS_Record::DYJH_KZWC, nullptr}, {nullptr, &CS_Record::DYJH_WTKZ},
    {&CS_Record::DYXH_JZ, nullptr}, {&CS_Record::DYXH_KZWC, nullptr}, {nullptr, &CS_Record::DYXH_WTKZ},
    {&CS_Record::GYJH_JZ, nullptr}, {&CS_Record::GYJH_KZWC, nullptr}, {nullptr, &CS_Record::GYJH_WTKZ},
    {&CS_Record::GYXH_JZ, nullptr}, {&CS_Record::GYXH_KZWC, nullptr}, {nullptr, &CS_Record::GYXH_WTKZ},
};

const char* const kStageLoads[params::kPressureStages] = {"12.5", "25", "50", "100", "200",
                                                          "400",  "800", "1600", "3200"};

// The sixteen values of the Control table in record order: the box, its limits and
// decimals, and the boxes that Enter, Up and Down go to.
struct ControlBox {
    // enter, up and down are object names that box() looks up in this same table; a name it lacks
    // gives a null target. As in ControlRow, one of real and whole is null.
    const char* name;
    float CS_Record::*real;
    std::int32_t CS_Record::*whole;
    int typedDecimals;
    const char* enter;
    const char* up;
    const char* down;
};
// Enter runs through the boxes in the order of kTabOrder and from the last back to the first. Down
// stays within one pressure instead: Text_JLDYLJZ_DY, Text_LDYLWC_DY, Text_LDYLWTKZ_DY, then on to
// Text_MJYLGZYS. The order of the entries matters as well, since the constructor and kTabOrder
// address the boxes by index.
constexpr ControlBox kControlBoxes[ControlPage::kBoxes] = {
    {"Text_JLDYLJZ_DY", &CS_Record::JLDYLJZ_DY, nullptr, 1, "Text_JLDYLJZ_ZY", "Text_DECXHP", "Text_LDYLWC_DY"},
    {"Text_LDYLWC_DY", &CS_Record::LDYLWC_DY, nullptr, 1, "Text_LDYLWC_ZY", "Text_JLDYLJZ_DY", "Text_LDYLWTKZ_DY"},
    {"Text_LDYLWTKZ_DY", nullptr, &CS_Record::LDYLWTKZ_DY, 1, "Text_LDYLWTKZ_ZY", "Text_LDYLWC_DY",
     "Text_MJYLGZYS"},
    {"Text_JLDYLJZ_ZY", &CS_Record::JLDYLJZ_ZY, nullptr, 1, "Text_JLDYLJZ_GY", "Text_DECXHP", "Text_LDYLWC_ZY"},
    {"Text_LDYLWC_ZY", &CS_Record::LDYLWC_ZY, nullptr, 1, "Text_LDYLWC_GY", "Text_JLDYLJZ_ZY", "Text_LDYLWTKZ_ZY"},
    {"Text_LDYLWTKZ_ZY", nullptr, &CS_Record::LDYLWTKZ_ZY, 1, "Text_LDYLWTKZ_GY", "Text_LDYLWC_ZY",
     "Text_MJYLGZYS"},
    {"Text_JLDYLJZ_GY", &CS_Record::JLDYLJZ_GY, nullptr, 1, "Text_LDYLWC_DY", "Text_DECXHP", "Text_LDYLWC_GY"},
    {"Text_LDYLWC_GY", &CS_Record::LDYLWC_GY, nullptr, 1, "Text_LDYLWTKZ_DY", "Text_JLDYLJZ_GY", "Text_LDYLWTKZ_GY"},
    {"Text_LDYLWTKZ_GY", nullptr, &CS_Record::LDYLWTKZ_GY, 1, "Text_MJYLGZYS", "Text_LDYLWC_GY", "Text_MJYLGZYS"},
    {"Text_MJYLGZYS", nullptr, &CS_Record::MJYLGZYS, 0, "Text_MJYLGZJG", "Text_LDYLWTKZ_DY", "Text_MJYLGZJG"},
    // Filters like its neighbours: no decimals, Enter to the next delay.
    {"Text_MJYLGZJG", nullptr, &CS_Record::MJYLGZJG, 0, "Text_YLYDDGYS", "Text_MJYLGZYS", "Text_YLYDDGYS"},
    {"Text_YLYDDGYS", nullptr, &CS_Record::YLYDDGYS, 0, "Text_YLYGDDYS", "Text_MJYLGZJG", "Text_YLYGDDYS"},
    {"Text_YLYGDDYS", nullptr, &CS_Record::YLYGDDYS, 0, "Text_SYJSDYCXHP", "Text_YLYDDGYS", "Text_SYJSDYCXHP"},
    {"Text_SYJSDYCXHP", &CS_Record::SYJSDYCXHP, nullptr, 1, "Text_DYCXHHYS", "Text_YLYGDDYS", "Text_DYCXHHYS"},
    {"Text_DYCXHHYS", nullptr, &CS_Record::DYCXHHYS, 0, "Text_DECXHP", "Text_SYJSDYCXHP", "Text_DECXHP"},
    {"Text_DECXHP", &CS_Record::DECXHP, nullptr, 1, "Text_JLDYLJZ_DY", "Text_DYCXHHYS", "Text_JLDYLJZ_DY"},
};
// The tab order: the zero-point block row by row, then the seven others.
constexpr int kTabOrder[ControlPage::kBoxes] = {0, 3, 6, 1, 4, 7, 2, 5, 8, 9, 10, 11, 12, 13, 14, 15};

// The value of a text as a float, or taken to the nearest whole number (half to even).
float realOf(const QString& text)
{
    return static_cast<float>(platform::leadingNumber(text));
}
std::int32_t wholeOf(const QString& text)
{
    // When toI32 gives no value, 0 is stored.
    return platform::toI32(platform::leadingNumber(text)).value_or(0);
}

QString stageText(const CS_Record& r, const ControlRow& row, std::size_t stage)
{
    return row.real ? platform::format1((r.*row.real)[stage]) : QString::number((r.*row.whole)[stage]);
}

// Serves both the cell editor's slot and Save_JXHKZCS, so a text is converted the same way on
// either path.
void storeStage(CS_Record& r, const ControlRow& row, std::size_t stage, const QString& text)
{
    if (row.real)
        (r.*row.real)[stage] = realOf(text);
    else
        (r.*row.whole)[stage] = wholeOf(text);
}

} // namespace

ControlPage::ControlPage(PageContext& context) : FieldPage(context, "Parameter_Control")
{
    Grid_JXHKZCS = makeGrid("Grid_JXHKZCS", kGridRows, kGridColumns, kCaptionWidth, kRowHeight);
    Grid_JXHKZCS->clearSpans();
    // Column 0 merges its equal neighbours: one caption over each pressure state.
    Grid_JXHKZCS->setSpan(1, 0, 6, 1);
    Grid_JXHKZCS->setSpan(7, 0, 6, 1);
    // The integer division leaves a remainder that column 0 takes up: (720 - 160) / 9 = 62, nine
    // stages make 558, and column 0 gets 720 - 558 - 80 = 82, so the columns add up to 720.
    const int stageWidth = (kGridWidth - 2 * kCaptionWidth) / params::kPressureStages;
    Grid_JXHKZCS->setColumnWidth(0, kGridWidth - params::kPressureStages * stageWidth - kCaptionWidth);
    Grid_JXHKZCS->setColumnWidth(1, kCaptionWidth);
    for (int c = 2; c < kGridColumns; ++c)
        Grid_JXHKZCS->setColumnWidth(c, stageWidth);
    Grid_JXHKZCS->setFixedSize(kGridWidth + 4, kGridRows * kRowHeight + 4);

    for (std::size_t i = 0; i < kBoxes; ++i) {
        auto* b = new QLineEdit(panel_);
        b->setObjectName(QString::fromUtf8(kControlBoxes[i].name));
        b->setFixedWidth(90);
        boxes[i] = b;
    }

    auto* layout = new QVBoxLayout(panel_);
    layout->addWidget(makeTitle(QStringLiteral("加卸荷控制参数")));
    layout->addWidget(Grid_JXHKZCS);
    auto* zero = new QGridLayout;
    const QString heads[3] = {QStringLiteral("低压"), QStringLiteral("中压"), QStringLiteral("高压")};
    const QString captions[3] = {QStringLiteral("加零点压力校正"), QStringLiteral("零点压力误差"),
                                 QStringLiteral("零点压力微调控制")};
    for (int c = 0; c < 3; ++c)
        zero->addWidget(new QLabel(heads[c], panel_), 0, c + 1, Qt::AlignCenter);
    // The boxes are stored pressure by pressure but laid out quantity by quantity, hence the index
    // 3 * c + r: the middle pressure (c = 1) in the third row (r = 2) is box 5, Text_LDYLWTKZ_ZY.
    for (int r = 0; r < 3; ++r) {
        zero->addWidget(new QLabel(captions[r], panel_), r + 1, 0);
        for (int c = 0; c < 3; ++c)
            zero->addWidget(boxes[static_cast<std::size_t>(3 * c + r)], r + 1, c + 1);
    }
    const QString others[7] = {QStringLiteral("每级压力跟踪延时"), QStringLiteral("每级压力跟踪间隔"),
                               QStringLiteral("压力由低到高延时"), QStringLiteral("压力由高到低延时"),
                               QStringLiteral("试验结束第一次卸荷P"), QStringLiteral("第一次卸荷后延时"),
                               QStringLiteral("第二次卸荷P")};
    for (int k = 0; k < 7; ++k) {
        zero->addWidget(new QLabel(others[k], panel_), 4 + k, 0);
        // Boxes 9 to 15 follow the nine of the zero-point block; their rows start at 4, below the
        // heading and its three rows.
        zero->addWidget(boxes[static_cast<std::size_t>(9 + k)], 4 + k, 1);
    }
    zero->setColumnStretch(4, 1);
    layout->addLayout(zero);
    layout->addStretch(1);

    wireBoxes();
    // Every change of the cell editor's box goes into the slot of its cell at once.
    auto slotOf = [this](int row, int column) -> CellEditor::Slot {
        // The first cell that opens is row 1, column 2, by the fixed counts in
        // kLoadingControlCellEditor, so neither index drops below zero.
        const ControlRow& control = kRows[row - 1];
        const auto stage = static_cast<std::size_t>(column - 2);
        // control refers into the static kRows and stays valid after slotOf returns. The record is
        // fetched at each change and not captured, so the text goes to the record shown at that
        // moment. Typing 12 into an empty box stores 1, then 12.
        return [this, &control, stage](const QString& text) { storeStage(frame_.shownRecord(), control, stage, text); };
    };
    cellEditor_ = std::make_unique<CellEditor>(kLoadingControlCellEditor, *Grid_JXHKZCS, *panel_, frame_, prompter_,
                                               CellEditor::Admits{}, slotOf);
    Text_JXHKZCS = cellEditor_->box();
    panel_->hide();
}

ControlPage::~ControlPage()
{
    cellEditor_.reset();
}

QLineEdit* ControlPage::box(const char* name) const
{
    for (std::size_t i = 0; i < kBoxes; ++i)
        if (qstrcmp(kControlBoxes[i].name, name) == 0)
            return boxes[i];
    return nullptr;
}

void ControlPage::leaveEditor()
{
    // The cell editor belongs to this class and is unknown to the base, so both have to be left.
    FieldPage::leaveEditor();
    cellEditor_->leave();
}

// Must run after boxes is filled, because the rules capture the target pointers found now, not
// their names.
void ControlPage::wireBoxes()
{
    for (std::size_t i = 0; i < kBoxes; ++i) {
        const ControlBox& spec = kControlBoxes[i];
        FieldRule rule;
        // Whole fields reach 65535 and floats 6553.5, which just fills the six characters that
        // typing allows.
        const Limits limits = spec.real ? Limits{0, 6553.5} : Limits{0, 65535};
        rule.limits = [limits] { return limits; };
        rule.shownDecimals = spec.real ? 1 : 0;
        // Taken from the table and not from the field type: Text_LDYLWTKZ_DY holds a whole number
        // yet lets one decimal be typed.
        rule.typedDecimals = spec.typedDecimals;
        rule.typingLimit = 6;
        QLineEdit* enter = box(spec.enter);
        QLineEdit* up = box(spec.up);
        QLineEdit* down = box(spec.down);
        rule.enter = [enter] { return enter; };
        rule.up = [up] { return up; };
        rule.down = [down] { return down; };
        family_->add(boxes[i], rule);
    }
}

void ControlPage::Show_JXHKZCS()
{
    const CS_Record& r = frame_.shownRecord();
    Grid_JXHKZCS->setUpdatesEnabled(false);
    for (int s = 0; s < params::kPressureStages; ++s)
        Grid_JXHKZCS->item(0, s + 2)->setText(QString::fromUtf8(kStageLoads[s]));
    // Rows 1 and 7 are the top cells of the two merged captions, and a span shows the text of its
    // top cell.
    Grid_JXHKZCS->item(1, 0)->setText(QStringLiteral("低压状态"));
    Grid_JXHKZCS->item(7, 0)->setText(QStringLiteral("高压状态"));
    const QString quantities[3] = {QStringLiteral("加荷校正"), QStringLiteral("控制误差"), QStringLiteral("微调控制")};
    for (int row = 1; row < kGridRows; ++row) {
        // (row - 1) % 3 repeats the three captions over the four groups of kRows: row 8 gives 7 %
        // 3 = 1, the second caption.
        Grid_JXHKZCS->item(row, 1)->setText(quantities[(row - 1) % 3]);
        for (int s = 0; s < params::kPressureStages; ++s)
            Grid_JXHKZCS->item(row, s + 2)->setText(stageText(r, kRows[row - 1], static_cast<std::size_t>(s)));
    }
    Grid_JXHKZCS->setUpdatesEnabled(true);
    for (std::size_t i = 0; i < kBoxes; ++i) {
        const ControlBox& spec = kControlBoxes[i];
        boxes[i]->setText(spec.real ? platform::format1(r.*spec.real) : QString::number(r.*spec.whole));
    }
    // The boxes lead the window's tab order, the grid follows them.
    std::vector<QWidget*> order;
    for (const int i : kTabOrder)
        order.push_back(boxes[static_cast<std::size_t>(i)]);
    order.push_back(Grid_JXHKZCS);
    firstInWindow(order.front());
    applyTabOrder(order);
}

void ControlPage::Save_JXHKZCS()
{
    CS_Record& r = frame_.shownRecord();
    // Rewrites the whole table from the cells, edited or not, so they must have been filled from
    // this same record before. Text in an open cell box counts here once its leave has written the
    // cell.
    for (int row = 1; row < kGridRows; ++row)
        for (int s = 0; s < params::kPressureStages; ++s)
            storeStage(r, kRows[row - 1], static_cast<std::size_t>(s), Grid_JXHKZCS->item(row, s + 2)->text());
    for (std::size_t i = 0; i < kBoxes; ++i) {
        const ControlBox& spec = kControlBoxes[i];
        if (spec.real)
            r.*spec.real = realOf(boxes[i]->text());
        else
            r.*spec.whole = wholeOf(boxes[i]->text());
    }
}

} // namespace editor
