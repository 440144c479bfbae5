/*
 * Shows one channel's reply in a dialog: names, stage grid, readings of the chosen stage and both
 * curves. ShowData takes a reply, refreshes the parameter snapshot when needed, decodes the bytes
 * and keeps the stages in stages_, from which Grid_Step_Click fills the reading grid and the t90
 * picture. The buttons change nothing on screen themselves; they only send a request for a channel
 * through requests_. The shown unit and channel change only in ShowData, so stepping always counts
 * from what was last shown.
 */
#include "records/liveview.h"

#include "records/sendcopy.h"
#include "records/stagetexts.h"
#include "records/viewwidgets.h"
#include "params/sendfiles.h"
#include "platform/openingplace.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace records {

namespace {

QPushButton* button(QWidget* parent, const QString& text, QRect place)
{
    auto* b = new QPushButton(text, parent);
    b->setGeometry(place);
    // Push buttons in a QDialog are auto-default, so Enter could otherwise press one and send a
    // request.
    b->setAutoDefault(false);
    return b;
}

// A flex grid of the record views with the live view's column widths; a column given no
// width is the last one, which gets what the others leave inside the grid's frame. Its
// header row is never current: a click on it leaves the current cell where it was.
QTableWidget* flexGrid(QWidget* parent, int rows, int columns, QRect place, const std::vector<int>& widthsTwips)
{
    QTableWidget* grid = makeGrid(parent, rows, columns, place);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the columns fill the grid's width
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);    // and every row fits its height
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    for (std::size_t c = 0; c < widthsTwips.size(); ++c)
        grid->setColumnWidth(static_cast<int>(c), px(widthsTwips[c]));
    if (static_cast<int>(widthsTwips.size()) < columns)
        fillLastColumn(*grid);
    // Setting the cell back raises this signal again, but with a row above 0, which ends the
    // recursion. NoUpdate leaves the selection alone, and previousRow > 0 skips the case of no
    // earlier data cell.
    QObject::connect(grid, &QTableWidget::currentCellChanged, grid, [grid](int row, int, int previousRow, int previousColumn) {
        if (row == 0 && previousRow > 0)
            grid->setCurrentCell(previousRow, previousColumn, QItemSelectionModel::NoUpdate);
    });
    return grid;
}

// Clears every cell and writes the header row.
void resetGrid(QTableWidget& grid, const QStringList& headings)
{
    // item() is used unchecked, so every cell must already hold an item.
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.columnCount(); ++c)
            grid.item(r, c)->setText(r == 0 && c < headings.size() ? headings[c] : QString());
}

// Row 1 selected from column 1 to the last, as the stage grid starts.
void selectFirstRow(QTableWidget& grid)
{
    // The current cell is set with NoUpdate so that only the range call selects, leaving the label
    // column 0 out.
    grid.clearSelection();
    grid.setCurrentCell(1, 1, QItemSelectionModel::NoUpdate);
    grid.setRangeSelected(QTableWidgetSelectionRange(1, 1, 1, grid.columnCount() - 1), true);
}

QStringList readingTexts(const LiveReading& reading)
{
    // Goes through a CJRecord so that readingRow, which takes stored readings, also forms the live
    // texts.
    CJRecord record;
    record.CJNO = reading.No;
    record.DataValue = reading.Value;
    record.CJSJ = reading.Seconds;
    return readingRow(record);
}

} // namespace

std::optional<int> nextChannel(int c, int N)
{
    if (N <= 0)
        return std::nullopt;
    // Wraps at the end, and a channel above the count also goes to 1: with N = 8, both 8 and 12
    // give 1.
    return c >= N ? 1 : c + 1;
}

std::optional<int> previousChannel(int c, int N)
{
    if (N <= 0)
        return std::nullopt;
    // Wraps at the start, and a channel beyond the count goes to the last one: with N = 8, both 1
    // and 12 give 8, while 5 gives 4.
    return (c <= 1 || c > N) ? N : c - 1;
}

Form_ShowData::Form_ShowData(LiveChannelRequests& requests, platform::Prompter& prompter, QWidget* parent)
    : QDialog(parent), requests_(requests), prompter_(prompter)
{
    setObjectName(QStringLiteral("Form_ShowData"));
    setWindowTitle(QStringLiteral("显示数据"));
    // CustomizeWindowHint drops the default title bar buttons, so only those named here appear.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(px(13410), px(10650));
    platform::placeOnOpening(*this, platform::OpeningPlace::OnOwner);

    makeViewLabel(this, QStringLiteral("工程名称"), twipsRect(600, 0, 3720, 315), 15.75, true, true);
    Label_GCMC = makeViewLabel(this, QString(), twipsRect(600, 360, 3720, 675), 15.75, true, true);
    makeViewLabel(this, QStringLiteral("工程编号"), twipsRect(600, 1080, 3720, 315), 15.75, true, true);
    Label_GCBH = makeViewLabel(this, QString(), twipsRect(600, 1440, 3720, 315), 15.75, true, true);
    makeViewLabel(this, QStringLiteral("保存时间"), twipsRect(600, 1800, 3720, 315), 15.75, true, true);
    Label_BCSJ = makeViewLabel(this, QString(), twipsRect(600, 2160, 3720, 315), 15.75, true, true);
    Label_TYBH = makeViewLabel(this, QStringLiteral("土样编号"), twipsRect(600, 2520, 3735, 315), 15.75, true, true);

    Command_prev = button(this, QStringLiteral("上一通道"), twipsRect(600, 2880, 1215, 375));
    Command_refresh = button(this, QStringLiteral("刷新当前通道"), twipsRect(1920, 2880, 1335, 375));
    Command_next = button(this, QStringLiteral("下一通道"), twipsRect(3360, 2880, 1095, 375));
    // The channel count is asked for at each click, so a change since the last reply is taken into
    // account.
    connect(Command_next, &QPushButton::clicked, this,
            [this] { ask(nextChannel(shownChannel_, requests_.channelsInUse(shownUnit_))); });
    connect(Command_prev, &QPushButton::clicked, this,
            [this] { ask(previousChannel(shownChannel_, requests_.channelsInUse(shownUnit_))); });
    connect(Command_refresh, &QPushButton::clicked, this, [this] { ask(shownChannel_); });

    Picture_GJ = makePictureBox(this, twipsRect(4440, 0, 3975, 3135), hpPicture_);
    Picture_t90 = makePictureBox(this, twipsRect(8640, 0, 4155, 3135), t90Picture_);

    // The sixth column gets 7875 - 6000 - 240 = 1635 twips, the five before it 1200 each.
    Grid_Step = flexGrid(this, kStageGridRows, kStageGridColumns, twipsRect(600, 3240, 7875, 6975),
                         {1200, 1200, 1200, 1200, 1200, 7875 - 6000 - 240});
    Grid_Step->setObjectName(QStringLiteral("Grid_Step"));
    resetGrid(*Grid_Step, stageHeadings());
    connect(Grid_Step, &QTableWidget::cellClicked, this, [this](int row, int) { Grid_Step_Click(row); });
    // Only two widths are given; when the grid has more columns, flexGrid lets the last one fill
    // the rest.
    Grid_Data = flexGrid(this, kReadingGridRows, kReadingGridColumns, twipsRect(8640, 3240, 4095, 6975), {1200, 1200});
    Grid_Data->setObjectName(QStringLiteral("Grid_Data"));
    Grid_Data->setSelectionMode(QAbstractItemView::NoSelection);
    resetGrid(*Grid_Data, readingHeadings());
}

Form_ShowData::~Form_ShowData() = default;

Form_ShowData::FileStamp Form_ShowData::stampOf(std::int16_t unit)
{
    // The path takes the unit counted from 0, whereas Get_HZ_Time_BH is given unit + 1.
    const QFileInfo info(params::sendGJPath(static_cast<std::uint8_t>(unit)));
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified()};
}

void Form_ShowData::readSnapshot(std::int16_t unit)
{
    // Starts from an empty snapshot, so that a failed read cannot leave another unit's names or
    // times in it.
    snapshot_ = LiveSnapshot{};
    snapshotUnit_ = unit;
    // Taken before the read: if the file changes meanwhile, the next comparison differs and the
    // file is read again.
    snapshotStamp_ = stampOf(unit);
    QString error;
    snapshotRead_ = Get_HZ_Time_BH(static_cast<std::int16_t>(unit + 1), snapshot_, &error);
    if (snapshotRead_)
        return;
    QString text = QStringLiteral("第%1台采集器的参数副本读取失败：").arg(unit + 1) + error;
    // With no T90_Count the decoder stops at the first t90 stage, which the added line tells the
    // operator.
    if (snapshot_.T90_Count == 0)
        text += QStringLiteral("\nt90级的数据无法显示。");
    prompter_.message({QStringLiteral("提示"), text, platform::BoxIcon::Exclamation, platform::BoxButtons::Ok});
}

void Form_ShowData::ShowData(std::int16_t Index, std::uint8_t TDNO, const platform::Bytes& data)
{
    shownUnit_ = Index;
    shownChannel_ = TDNO;
    // Rereads for another unit or a changed file. After a failed read every reply tries again, and
    // shows the message again if that fails too.
    if (!snapshotRead_ || Index != snapshotUnit_ || stampOf(Index) != snapshotStamp_)
        readSnapshot(Index);

    setWindowTitle(QStringLiteral("第%1台采集器，第%2通道数据").arg(Index + 1).arg(TDNO));
    if (TDNO >= 1 && TDNO <= kLiveChannels) {
        const auto k = static_cast<std::size_t>(TDNO - 1);
        Label_GCMC->setText(snapshot_.GCMC[k]);
        Label_GCBH->setText(snapshot_.GCBH[k]);
        Label_TYBH->setText(QStringLiteral("土样编号：") + snapshot_.tybh[k]);
    }
    // Without channels in use, nextChannel and previousChannel give nothing, so the buttons are
    // disabled; refresh stays available.
    const bool stepping = requests_.channelsInUse(Index) > 0;
    Command_prev->setEnabled(stepping);
    Command_next->setEnabled(stepping);

    // Painting is held back until the new rows and the selection are in place, so the emptied grid
    // is not seen.
    Grid_Step->setUpdatesEnabled(false);
    resetGrid(*Grid_Step, stageHeadings());
    const LiveStages decoded = decodeLiveStages(data.data(), data.size(), TDNO, snapshot_);
    // Row 0 holds the headings, so stage i goes to row i + 1; the decoder gives at most 24 rows.
    for (std::size_t i = 0; i < decoded.rows.size(); ++i)
        setRow(*Grid_Step, static_cast<int>(i) + 1, decoded.rows[i]);
    // Must be replaced before Grid_Step_Click runs below, since that reads its stage from here.
    stages_ = decoded.stages;
    DrawHPCurve(hpPicture_, {liveHPCurve(decoded)}, QStringLiteral("P(kPa)"), QStringLiteral("H(mm)"),
                QStringLiteral("h-p曲线"), PlotRules::kavrel());
    showPicture(hpPicture_, *Picture_GJ);
    selectFirstRow(*Grid_Step);
    Grid_Step->setUpdatesEnabled(true);

    if (stages_.empty()) {
        // Nothing of the channel shown before stays under this caption.
        Grid_Data->setUpdatesEnabled(false);
        resetGrid(*Grid_Data, readingHeadings());
        Grid_Data->setUpdatesEnabled(true);
        clearPicture(t90Picture_, *Picture_t90);
        return;
    }
    // Setting the selection in code does not emit cellClicked, so the first stage's readings and
    // curve are filled by a direct call.
    Grid_Step_Click(1);
}

// Shows the stage in grid row `row`, where row 1 is stages_[0]. The header row and rows below the
// last stage are ignored, so the readings already shown stay.
void Form_ShowData::Grid_Step_Click(int row)
{
    if (row < 1 || static_cast<std::size_t>(row) > stages_.size())
        return;
    const auto s = static_cast<std::size_t>(row - 1);
    const LiveStage& stage = stages_[s];
    Grid_Data->setUpdatesEnabled(false);
    resetGrid(*Grid_Data, readingHeadings());
    for (std::size_t m = 0; m < stage.Readings.size(); ++m)
        setRow(*Grid_Data, static_cast<int>(m) + 1, readingTexts(stage.Readings[m]));
    Grid_Data->setUpdatesEnabled(true);

    // The decoder gives a stage either one reading or 16 to 20, so this test picks out the t90
    // stages; for the others the old curve is cleared.
    if (stage.Readings.size() >= static_cast<std::size_t>(kBuiltInT90Readings)) {
        DrawT90Curve(t90Picture_, {liveT90Curve(stages_, s)}, QStringLiteral("t(min)"), QStringLiteral("H(mm)"),
                     QStringLiteral("t90曲线"), PlotRules::kavrel());
        showPicture(t90Picture_, *Picture_t90);
    } else {
        clearPicture(t90Picture_, *Picture_t90);
    }
}

void Form_ShowData::ask(std::optional<int> channel)
{
    // Without a channel nothing is sent. The unit is the one last shown, so a reply has to come
    // through ShowData before the buttons can mean the right one.
    if (channel)
        requests_.requestChannel(shownUnit_, *channel);
}

} // namespace records
