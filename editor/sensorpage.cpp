/*
 * Shows sensor calibration values from the shown record in a grid, one scroll value at a time, and
 * writes edits straight back to that record. The scroll value decides which sensors the columns
 * stand for: Show_CGQ fills by it, admits decides by it which columns can be edited, and slotOf
 * turns a cell into the function that stores its text. A single CellEditor serves the whole grid
 * and uses the last two as callbacks. Loading a coefficient file changes the same record and then
 * refills the grid.
 */
#include "editor/sensorpage.h"

#include "editor/mergedgrid.h"
#include "editor/paramframe.h"
#include "params/sensorimport.h"
#include "platform/desktopinput.h"
#include "platform/prompter.h"
#include "platform/regularfile.h"
#include "platform/vbnum.h"

#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace editor {

namespace {

// Row 0 is the title, 1 the channel, 2 the sensor number, 3 to 13 K1 to K11, 14 K12, 15 K13 and 16
// f0. The captions, sensorText and slotOf all rely on this order.
constexpr int kRows = 17;
constexpr int kPressurePage = 8;
constexpr int kTwipsPerPixel = 15;
constexpr int kRowHeight = 22;
const QString kTitle = QStringLiteral("传感器率定参数");

int pixels(int twips)
{
    // Adding half a pixel first rounds to the nearest: 1000 twips give 1007 / 15 = 67, where plain
    // division would give 66.
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

QString rowCaption(int row)
{
    if (row == 2)
        return QStringLiteral("编号");
    if (row == 16)
        return QStringLiteral("f0");
    return QStringLiteral("K%1").arg(row - 2);
}

// The text a sensor shows in a row.
QString sensorText(const params::CS_Record& r, std::size_t s, int row)
{
    if (row == 2)
        return r.CGQ_BH[s];
    if (row <= 13)
        return r.K[s][static_cast<std::size_t>(row - 3)];
    if (row == 14)
        return r.K12[s];
    // K13 is kept as a number, unlike the other rows, which are texts shown as they stand.
    if (row == 15)
        return platform::format3(r.K13[s]);
    return r.f0[s];
}

// Makes the item on first use, since a new grid, or a column added again after a page change, has
// none.
void setCell(QTableWidget& grid, int row, int column, const QString& text)
{
    QTableWidgetItem* item = grid.item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        grid.setItem(row, column, item);
    }
    item->setText(text);
}

} // namespace

SensorPage::SensorPage(PageContext& context)
    : state_(context.state), frame_(context.frame), console_(context.console), prompter_(context.prompter),
      panel_(new QWidget(context.panelParent))
{
    panel_->setObjectName(QStringLiteral("Parameter_CGQ"));
    auto* title = new QLabel(QStringLiteral("传感器参数"), panel_);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);

    Grid_CGQCS = new MergedCellGrid(kRows, 9, panel_);
    Grid_CGQCS->setObjectName(QStringLiteral("Grid_CGQCS"));
    Grid_CGQCS->horizontalHeader()->hide();
    Grid_CGQCS->verticalHeader()->hide();
    Grid_CGQCS->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid_CGQCS->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int r = 0; r < kRows; ++r)
        Grid_CGQCS->setRowHeight(r, kRowHeight);
    // The frame is added on both sides so that the cells keep the full 700 by 374 pixels; there
    // are no scroll bars to reach a cut-off row.
    const int frameWidth = 2 * Grid_CGQCS->frameWidth();
    Grid_CGQCS->setFixedSize(pixels(kGridTwips) + frameWidth, kRows * kRowHeight + frameWidth);
    // The pressure sensor's branch of Show_CGQ does not write this caption, so it has to be there
    // from the start.
    setCell(*Grid_CGQCS, 1, 0, QStringLiteral("通道号"));

    Scroll_CGQCS = new QScrollBar(Qt::Horizontal, panel_);
    Scroll_CGQCS->setObjectName(QStringLiteral("Scroll_CGQCS"));
    Scroll_CGQCS->setRange(0, kPressurePage);
    Scroll_CGQCS->setPageStep(1);
    Scroll_CGQCS->setFixedWidth(Grid_CGQCS->width());

    Command_ReadCGQ = new QPushButton(QStringLiteral("读取传感器参数"), panel_);
    Command_ReadCGQ->setObjectName(QStringLiteral("Command_ReadCGQ"));
    Command_ReadCGQ->setAutoDefault(false);

    auto* layout = new QVBoxLayout(panel_);
    layout->addWidget(title);
    layout->addWidget(Grid_CGQCS, 0, Qt::AlignLeft);
    layout->addWidget(Scroll_CGQCS, 0, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command_ReadCGQ);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);

    editor_ = std::make_unique<CellEditor>(
        kSensorCellEditor, *Grid_CGQCS, *panel_, frame_, prompter_,
        [this](int, int column) { return admits(column); },
        [this](int row, int column) { return slotOf(row, column); });
    Text_CGQCS = editor_->box();

    // Connected once editor_ exists, because turning a page uses it.
    QObject::connect(Scroll_CGQCS, &QScrollBar::valueChanged, panel_, [this](int page) { turnPage(page); });
    platform::scrollPageWith(*panel_, *Scroll_CGQCS);
    QObject::connect(Command_ReadCGQ, &QPushButton::clicked, panel_, [this] { readSensorFile(); });
    panel_->hide();
}

SensorPage::~SensorPage()
{
    // The box belongs to the panel; the editor goes first so that nothing of it outlives it.
    editor_.reset();
}

void SensorPage::fill()
{
    Show_CGQ(Scroll_CGQCS->value());
}

void SensorPage::Show_CGQ(int page)
{
    const params::CS_Record& r = frame_.shownRecord();
    QTableWidget& grid = *Grid_CGQCS;
    // One repaint for the whole fill.
    grid.setUpdatesEnabled(false);
    // The title span of a channel page would otherwise stay when the grid changes to two columns.
    grid.clearSpans();
    if (page >= kPressurePage) {
        // Shrinking the grid deletes the items of columns 2 to 8; setCell makes them again on the
        // way back to a channel page.
        grid.setColumnCount(2);
        grid.setColumnWidth(0, pixels(1000));
        grid.setColumnWidth(1, pixels(2200));
        setCell(grid, 0, 0, QString());
        setCell(grid, 0, 1, kTitle);
        setCell(grid, 1, 1, QStringLiteral("压力传感器"));
        for (int row = 2; row < kRows; ++row) {
            setCell(grid, row, 0, rowCaption(row));
            setCell(grid, row, 1, sensorText(r, params::kSensors - 1, row));
        }
    } else {
        grid.setColumnCount(9);
        // Integer division gives 9500 / 8 = 1187 twips per sensor, and column 0 takes the
        // remainder: 10500 - 9496 = 1004.
        const int sensorWidth = (kGridTwips - 1000) / 8;
        grid.setColumnWidth(0, pixels(kGridTwips - 8 * sensorWidth));
        setCell(grid, 0, 0, QString());
        setCell(grid, 1, 0, QStringLiteral("通道号"));
        for (int row = 2; row < kRows; ++row)
            setCell(grid, row, 0, rowCaption(row));
        for (int column = 1; column <= 8; ++column) {
            grid.setColumnWidth(column, pixels(sensorWidth));
            // Channels count from 1 and the record's arrays from 0: page 2, column 3 is channel 19
            // at index 18.
            const int channel = 8 * page + column;
            setCell(grid, 0, column, kTitle);
            setCell(grid, 1, column, QStringLiteral("第%1通道").arg(channel));
            for (int row = 2; row < kRows; ++row)
                setCell(grid, row, column, sensorText(r, static_cast<std::size_t>(channel - 1), row));
        }
        grid.setSpan(0, 1, 1, 8);
    }
    editor_->markFixedCells();
    grid.setUpdatesEnabled(true);
}

// The scroll bar already holds the new value here. The open edit still reaches its old sensor
// because its slot captured the index when it was made.
void SensorPage::turnPage(int page)
{
    Show_CGQ(page);
    // An edit still open ends into the slot it was placed over; the refilled grid keeps
    // the new page's values.
    ParamFrame::Loading loading(frame_);
    editor_->leave();
}

// With 20 channels, page 2 admits columns 1 to 4, which are channels 17 to 20. The pressure sensor
// does not depend on the channel count.
bool SensorPage::admits(int column) const
{
    const int page = Scroll_CGQCS->value();
    if (page >= kPressurePage)
        return true;
    return 8 * page + column <= console_.Channel_Total(state_.Tai_Index);
}

// Must mirror sensorText row for row, or an edit would land in another field than the one shown.
// The index is captured by value, but the record by reference, so an open edit has to be left
// before that record goes away.
CellEditor::Slot SensorPage::slotOf(int row, int column)
{
    const int page = Scroll_CGQCS->value();
    const std::size_t s = page >= kPressurePage ? params::kSensors - 1 : static_cast<std::size_t>(8 * page + column - 1);
    params::CS_Record& r = frame_.shownRecord();
    if (row == 2)
        return [&r, s](const QString& text) { r.CGQ_BH[s] = text; };
    if (row <= 13)
        return [&r, s, k = static_cast<std::size_t>(row - 3)](const QString& text) { r.K[s][k] = text; };
    if (row == 14)
        return [&r, s](const QString& text) { r.K12[s] = text; };
    if (row == 15)
        return [&r, s](const QString& text) { r.K13[s] = static_cast<float>(platform::leadingNumber(text)); };
    return [&r, s](const QString& text) { r.f0[s] = text; };
}

void SensorPage::readSensorFile()
{
    // Ends an open edit first, so that its text cannot be written over the values loaded from the
    // file.
    editor_->leave();
    platform::FileDialogSpec dialog;
    dialog.title = QStringLiteral("打开传感器参数文件");
    dialog.filter = QStringLiteral("传感器参数文件(*.dat)");
    dialog.defaultSuffix = QStringLiteral(".dat");
    const std::optional<QString> path = prompter_.openFile(dialog);
    if (!path)
        return;

    const platform::RegularRead file = platform::readRegularFile(*path, params::kSensorFileLimit);
    if (!file.read()) {
        prompter_.critical(QStringLiteral("提示"), QStringLiteral("传感器参数文件") + QFileInfo(*path).fileName() +
                                                     QStringLiteral("无法读取：") +
                                                     (file.tooLarge ? QStringLiteral("文件大于1MB。") : file.reason));
        return;
    }

    const params::SensorFile parsed = params::parseSensorFile(file.bytes);
    // Stays 0 for a file without usable lines too, so the message at the end covers that case as
    // well as a file whose sensor numbers do not match.
    int matched = 0;
    if (parsed.lines > 0) {
        matched = params::applySensorFile(parsed, frame_.shownRecord());
        Show_CGQ(Scroll_CGQCS->value());
        frame_.operatorEdited();
    }
    if (matched == 0)
        prompter_.information(QStringLiteral("提示"),
                              QStringLiteral("文件中没有与传感器编号相符的数据，传感器参数没有改变。"));
}

} // namespace editor
