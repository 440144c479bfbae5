/*
 * Decodes the raw bytes of a unit's replies into rows of text and shows them in fixed-size
 * dialogs. ReplyViews creates a dialog on first use and keeps it, so a later reply refills the
 * same window. The two grid dialogs decode before they touch their grid; a reply that is too short
 * leaves the grid as it was, and the operator gets an error box in place of the window. Both size
 * themselves through fitGrid and open modally through the ViewHost, while the loess dialog is
 * refreshed in place and does not block.
 */
#include "console/views.h"

#include "console/reply.h"
#include "params/valueentry.h"
#include "platform/openingplace.h"
#include "platform/ticksource.h"
#include "platform/vbnum.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <vector>

namespace console {

namespace {

// Twips for 21 rows, the header and 20 channels: 6975 / 21 gives 332 a row, which px turns into 22
// pixels.
constexpr int kNextTimeGridHeight = 6975;
constexpr int kFrameExtra = 495;
constexpr int kScrollBarRoom = 240;

int px(int twips) { return twips / 15; }

// Three bytes, lowest first: 10, 1, 0 give 266. There is no bounds check, so callers test the
// reply's length first. The largest value, 16777215, fits the signed 32-bit casts below.
std::uint32_t u24(const platform::Bytes& data, std::size_t at)
{
    return data[at] + 256u * data[at + 1] + 65536u * data[at + 2];
}

QTableWidget* makeGrid(QWidget* parent)
{
    auto* grid = new QTableWidget(parent);
    // With both headers hidden, row 0 of the grid carries the column titles.
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->move(0, 0);
    return grid;
}

void setCell(QTableWidget& grid, int row, int column, const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    // The grid takes ownership of the item and deletes the one that was in the cell.
    grid.setItem(row, column, item);
}

// Fits the grid to its texts: rows at their design height or the font's where it needs
// more, columns at their design width or their widest text's (the last one takes the rest
// of the design width), a vertical scroll bar only where `height` (outer pixels) holds
// fewer rows than the grid has, never a horizontal one; `height` 0 shows every row. The
// window is the grid's size: its frame and caption are the window system's.
void fitGrid(QDialog& window, QTableWidget& grid, int designWidth, std::vector<int> columns, int rowTwips, int height)
{
    const QFontMetrics metrics(grid.font());
    // Qt's item delegate insets text by the focus margin plus 1 on both sides; the last 1 leaves
    // room for the grid line.
    const int margins = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1) + 1;
    int row = px(rowTwips);
    for (int r = 0; r < grid.rowCount(); ++r) {
        for (int c = 0; c < grid.columnCount(); ++c) {
            const QTableWidgetItem* item = grid.item(r, c);
            if (!item)
                continue;
            const QRect ink = metrics.boundingRect(item->text());
            // The ink can be taller than the font's own height when a substitute font supplies the
            // characters, so both are measured. The tallest text sets one height for all rows.
            row = std::max({row, metrics.height() + 2, ink.height() + 2});
            // `columns` needs an entry for each grid column. It was passed by value, so widening
            // it here does not reach the caller.
            auto& width = columns[static_cast<std::size_t>(c)];
            width = std::max(width, metrics.horizontalAdvance(item->text()) + margins);
        }
    }
    const int frame = 2 * grid.frameWidth();
    const bool scrollBar = height > 0 && grid.rowCount() * row + frame > height;
    const int bar = scrollBar ? grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid) : 0;
    int used = 0;
    for (std::size_t c = 0; c + 1 < columns.size(); ++c)
        used += columns[c];
    // With a design width of 249 pixels, a frame of 2, no bar and 86 used, the last column gets
    // 161. If its text needs more, the text wins and the window grows wider than designed.
    columns.back() = std::max(columns.back(), designWidth - frame - bar - used);
    // Without this the style's minimum section size could keep rows taller than `row`, and the
    // height computed below would not match.
    grid.verticalHeader()->setMinimumSectionSize(1);
    grid.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid.verticalHeader()->setDefaultSectionSize(row);
    for (int r = 0; r < grid.rowCount(); ++r)
        grid.setRowHeight(r, row);
    for (std::size_t c = 0; c < columns.size(); ++c)
        grid.setColumnWidth(static_cast<int>(c), columns[c]);
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.setVerticalScrollBarPolicy(scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The width is the exact sum of the parts, so nothing is cut off although the horizontal bar
    // is switched off.
    const QSize size(used + columns.back() + frame + bar, scrollBar ? height : grid.rowCount() * row + frame);
    grid.setGeometry(QRect(QPoint(0, 0), size));
    window.setFixedSize(size);
}

void setupDialog(QDialog& dialog, const QString& caption)
{
    dialog.setWindowTitle(caption);
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    platform::placeOnOpening(dialog, platform::OpeningPlace::OnOwner);
}

} // namespace

NextTimeLayout nextTimeLayout(int channels)
{
    NextTimeLayout layout;
    const int n = std::max(channels, 0);
    layout.rows = n + 1;
    layout.scrollBar = n > 20;
    layout.column1 = layout.gridWidth - layout.column0 - (layout.scrollBar ? kScrollBarRoom : 0);
    // Multiplying before dividing keeps the rounding loss below one twip: 8 channels give 9 * 6975
    // / 21 = 2989. With 24 channels the height stays 6975 and column1 shrinks to 3735 - 1300 - 240
    // = 2195.
    layout.gridHeight = layout.scrollBar ? kNextTimeGridHeight : (n + 1) * kNextTimeGridHeight / 21;
    layout.windowHeight = layout.gridHeight + kFrameExtra;
    return layout;
}

std::optional<std::vector<std::array<QString, 2>>> nextTimeRows(const platform::Bytes& data, int channels)
{
    // A negative count becomes 0, which yields an empty list and not nullopt, so the window then
    // shows the header alone. Bytes beyond 3 * n are ignored.
    const auto n = static_cast<std::size_t>(std::clamp(channels, 0, 64));
    if (data.size() < 3 * n)
        return std::nullopt;
    std::vector<std::array<QString, 2>> rows;
    for (std::size_t k = 0; k < n; ++k)
        rows.push_back({QStringLiteral("第%1通道").arg(k + 1),
                        params::Format_Time(static_cast<std::int32_t>(u24(data, 3 * k)))});
    return rows;
}

std::optional<std::vector<std::array<QString, 3>>> loadRows(const platform::Bytes& data)
{
    // 267 is the end of the last time field, 195 + 3 * 24, so this one test covers every read
    // below.
    if (data.size() < kLoadsReplyBytes)
        return std::nullopt;
    std::vector<std::array<QString, 3>> rows;
    for (std::size_t s = 0; s < kStages; ++s) {
        std::array<QString, 3> row{QStringLiteral("第%1级").arg(s + 1), QString(), QString()};
        // Loads are 8 bytes apart from byte 1, low byte first, in tenths of a kPa: stage 3 reads
        // bytes 17 and 18, and 244, 1 give 500, or 50 kPa. Its time is at bytes 201 to 203.
        const int load = data[1 + 8 * s] + 256 * data[2 + 8 * s];
        // A stage without a load keeps its row with two blank cells, so the result has 24 rows
        // whatever the reply holds.
        if (load != 0) {
            row[1] = platform::format1(load / 10.0);
            const std::uint32_t applied = u24(data, 195 + 3 * s);
            row[2] = applied != 0 ? params::Format_Time(static_cast<std::int32_t>(applied))
                                  : QStringLiteral("没有加荷");
        }
        rows.push_back(row);
    }
    return rows;
}

Form_NextTime::Form_NextTime(QWidget* parent) : QDialog(parent)
{
    setupDialog(*this, QStringLiteral("到下次采集数据需要时间"));
    ShowGrid = makeGrid(this);
    ShowGrid->setColumnCount(2);
    ShowGrid->resize(px(3735), px(kNextTimeGridHeight));
}

bool Form_NextTime::Refresh_Grid(int channels, const platform::Bytes& data)
{
    const auto rows = nextTimeRows(data, channels);
    if (!rows)
        return false;
    // Sized from the decoded rows, not from `channels`, so the grid agrees with the clamped count.
    const NextTimeLayout layout = nextTimeLayout(static_cast<int>(rows->size()));
    ShowGrid->hide();
    ShowGrid->setRowCount(layout.rows);
    ShowGrid->clearContents();
    setCell(*ShowGrid, 0, 0, QStringLiteral("通道号"));
    setCell(*ShowGrid, 0, 1, QStringLiteral("需要时间"));
    for (std::size_t k = 0; k < rows->size(); ++k) {
        setCell(*ShowGrid, static_cast<int>(k) + 1, 0, (*rows)[k][0]);
        setCell(*ShowGrid, static_cast<int>(k) + 1, 1, (*rows)[k][1]);
    }
    // Up to 20 channels every row shows; more scroll in the grid's design height.
    fitGrid(*this, *ShowGrid, px(layout.gridWidth), {px(layout.column0), 0}, kNextTimeGridHeight / 21,
            layout.scrollBar ? px(layout.gridHeight) : 0);
    ShowGrid->show();
    return true;
}

Form_PlusPressure::Form_PlusPressure(QWidget* parent) : QDialog(parent)
{
    setupDialog(*this, QStringLiteral("已加载荷重信息"));
    ShowGrid = makeGrid(this);
    ShowGrid->setColumnCount(3);
    const LoadsLayout layout;
    ShowGrid->resize(px(layout.gridWidth), px(layout.gridHeight));
}

bool Form_PlusPressure::Refresh_Grid(const platform::Bytes& data)
{
    const auto rows = loadRows(data);
    if (!rows)
        return false;
    const LoadsLayout layout;
    ShowGrid->hide();
    // 25 rows: the header and the 24 that loadRows returns on success.
    ShowGrid->setRowCount(layout.rows);
    ShowGrid->clearContents();
    setCell(*ShowGrid, 0, 0, QStringLiteral("级数"));
    setCell(*ShowGrid, 0, 1, QStringLiteral("荷重(kPa)"));
    setCell(*ShowGrid, 0, 2, QStringLiteral("加荷时间"));
    for (std::size_t s = 0; s < rows->size(); ++s)
        for (int c = 0; c < 3; ++c)
            setCell(*ShowGrid, static_cast<int>(s) + 1, c, (*rows)[s][static_cast<std::size_t>(c)]);
    // All 25 rows show.
    fitGrid(*this, *ShowGrid, px(layout.gridWidth), {px(layout.columns[0]), px(layout.columns[1]), 0},
            layout.gridHeight / layout.rows, 0);
    ShowGrid->show();
    return true;
}

void QtViewHost::showModal(QDialog& window)
{
    // exec() runs its own event loop, in which the timer would go on firing; suspending it keeps
    // polling still until the window closes.
    if (pollTimer_)
        pollTimer_->suspend();
    window.exec();
    if (pollTimer_)
        pollTimer_->resume();
}

void QtViewHost::showModeless(QDialog& window)
{
    window.show();
    window.raise();
}

ReplyViews::ReplyViews(OperatorConsole& console, ViewHost& host, QWidget* owner)
    : console_(console), host_(host), owner_(owner)
{
}

// The two grid dialogs are also Qt children of owner_ when one is given, so this object must be
// destroyed before that widget, or they would be deleted twice.
ReplyViews::~ReplyViews() = default;

void ReplyViews::tellShort(std::int16_t index)
{
    console_.prompter().message({QStringLiteral("提示"),
                                 unitMessage(index, QStringLiteral("台采集器的回答不完整，无法显示。")),
                                 platform::BoxIcon::Critical, platform::BoxButtons::Ok});
}

void ReplyViews::showNextTime(std::int16_t index, const platform::Bytes& data)
{
    if (!nextTime_)
        nextTime_ = std::make_unique<Form_NextTime>(owner_);
    // The unit's channel limit decides how long the reply must be. Refilling comes before showing,
    // so old rows are not presented as a new answer.
    if (!nextTime_->Refresh_Grid(channelLimit(console_, index), data)) {
        tellShort(index);
        return;
    }
    host_.showModal(*nextTime_);
}

void ReplyViews::showPlusPressure(std::int16_t index, const platform::Bytes& data)
{
    if (!loads_)
        loads_ = std::make_unique<Form_PlusPressure>(owner_);
    if (!loads_->Refresh_Grid(data)) {
        tellShort(index);
        return;
    }
    host_.showModal(*loads_);
}

void ReplyViews::showLoessCriterion(std::int16_t index, const platform::Bytes& data)
{
    if (!loess_)
        loess_ = std::make_unique<Form_HT>(console_, owner_);
    loess_->refreshData(index, data);
    // A dialog that is already open only gets the new data; it is not raised over the window the
    // operator is working in.
    if (!loess_->isVisible())
        host_.showModeless(*loess_);
}

} // namespace console
