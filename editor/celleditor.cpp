/*
 * Lets one line edit serve as the input for a whole grid. place lays the box over a cell and fills
 * it, eventFilter hands its keys to keyPress, and leave checks the text, copies it into the cell
 * and hides the box. The cell under edit is kept in editRow_ and editCol_, apart from the grid's
 * current cell, because Enter moves the current cell before the old one is written. editing_ marks
 * an open edit and turns a repeated leave into a no-op. Where a page supplies slotOf, text changes
 * also go straight to the bound slot.
 */
#include "editor/celleditor.h"

#include "editor/fieldfamily.h"
#include "editor/paramframe.h"
#include "params/valueentry.h"
#include "platform/desktopinput.h"
#include "platform/entryfocus.h"

#include <QApplication>
#include <QBrush>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QTableWidget>

namespace editor {

namespace {

CellRowRule sensorRow(int row)
{
    if (row == 15)  // K13
        return {3, true, CellLimits{-32.768, 32.767, 3}};
    return {0, false, std::nullopt};
}

CellRowRule zeroPressureRow(int)
{
    return {1, false, CellLimits{5.0, 50.0, 1}};
}

// Rows 3, 6, 9 and 12 hold whole fine-tune controls, the others one decimal.
CellRowRule loadingControlRow(int row)
{
    // (row - 1) % 3 gives 2 for row 3 and 0 for row 4. The same grouping by three decides in
    // ControlPage's kRows which fields are whole, so both have to change together.
    if ((row - 1) % 3 == 2)
        return {0, false, CellLimits{0, 99, 0}};
    return {1, false, CellLimits{0, 99.9, 1}};
}

CellRowRule threeDecimalsRow(int)
{
    return {3, false, CellLimits{0, 65.535, 3}};
}

CellRowRule pressureStandardRow(int)
{
    return {1, false, CellLimits{0, 6553.5, 1}};
}

} // namespace

const CellEditorConfig kSensorCellEditor{"Text_CGQCS", 2, 1, sensorRow, 8, CellEditorConfig::Enter::Down, true, false};
// Leaves Up and Down to the box and writes back even while the frame is loading. The limit of four
// characters just fits 50.0.
const CellEditorConfig kZeroPressureCellEditor{"Text_LDYL", 2, 0, zeroPressureRow, 4, CellEditorConfig::Enter::Right,
                                               false, true};
const CellEditorConfig kLoadingControlCellEditor{"Text_JXHKZCS", 1, 2, loadingControlRow, 6,
                                                 CellEditorConfig::Enter::Right, true, false};
const CellEditorConfig kDisplacementStandardCellEditor{"Text_WYCGQLDCS", 2, 1, threeDecimalsRow, 0,
                                                       CellEditorConfig::Enter::Right, true, false};
const CellEditorConfig kPressureStandardCellEditor{"Text_YLCGQLDCS", 2, 1, pressureStandardRow, 0,
                                                   CellEditorConfig::Enter::Right, true, false};
const CellEditorConfig kCantileverCellEditor{"Text_XBLXS", 2, 1, threeDecimalsRow, 0, CellEditorConfig::Enter::Right,
                                             true, false};
const CellEditorConfig kSimpleBeamCellEditor{"Text_JZLXS", 2, 1, threeDecimalsRow, 0, CellEditorConfig::Enter::Right,
                                             true, false};

// config is kept by reference and must outlive the editor; the configurations above have static
// storage. The box becomes a child of container, which owns it.
CellEditor::CellEditor(const CellEditorConfig& config, QTableWidget& grid, QWidget& container, ParamFrame& frame,
                       platform::Prompter& prompter, Admits admits, SlotOf slotOf)
    : config_(config), grid_(grid), frame_(frame), prompter_(prompter),
      admits_(std::move(admits)), slotOf_(std::move(slotOf)), box_(new QLineEdit(&container))
{
    box_->setObjectName(QString::fromUtf8(config.box));
    box_->setAlignment(Qt::AlignCenter);
    box_->setFrame(false);
    closeSideInputs(*box_);
    box_->hide();
    box_->installEventFilter(this);
    grid_.setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_.setSelectionMode(QAbstractItemView::NoSelection);
    platform::keepTabInGrid(grid_);
    markFixedCells();
    // Runs for typed text and for setText alike, so a bound slot also receives what place fills
    // in. The slot is updated before the frame hears of the edit.
    connect(box_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (slot_)
            slot_(text);
        frame_.operatorEdited();
    });
    connect(&grid_, &QTableWidget::cellClicked, this, [this](int row, int column) { place(row, column); });
}

CellEditor::~CellEditor() = default;

void CellEditor::markFixedCells()
{
    const QPalette palette = grid_.palette();
    for (int r = 0; r < grid_.rowCount(); ++r)
        for (int c = 0; c < grid_.columnCount(); ++c) {
            if (r >= config_.fixedRows && c >= config_.fixedColumns)
                continue;
            QTableWidgetItem* item = grid_.item(r, c);
            // Items already without flags are skipped, so a repeated call styles just the new
            // ones.
            if (!item || item->flags() == Qt::NoItemFlags)
                continue;
            item->setFlags(Qt::NoItemFlags);
            item->setBackground(palette.brush(QPalette::Button));
            item->setForeground(palette.brush(QPalette::ButtonText));
        }
}

bool CellEditor::opens(int row, int column) const
{
    if (row < config_.fixedRows || column < config_.fixedColumns || row >= grid_.rowCount() ||
        column >= grid_.columnCount() || !grid_.item(row, column))
        return false;
    return !admits_ || admits_(row, column);
}

// An edit still open is not closed here: editRow_ and editCol_ are simply replaced. moveAndPlace
// therefore leaves the old cell first.
void CellEditor::place(int row, int column)
{
    if (!opens(row, column))
        return;
    grid_.setCurrentCell(row, column);
    QTableWidgetItem* item = grid_.item(row, column);
    const QRect cell = grid_.visualItemRect(item);
    QWidget* container = box_->parentWidget();
    // visualItemRect is in viewport coordinates, but the box is a child of the container, so the
    // corner has to be mapped.
    box_->setGeometry(QRect(grid_.viewport()->mapTo(container, cell.topLeft()), cell.size()));
    // The slot is bound before the fill, which it stores like any other change.
    slot_ = slotOf_ ? slotOf_(row, column) : Slot{};
    {
        // The frame counts as loading during this setText, which can fire textChanged although the
        // operator typed nothing. The block ends before the box gets the focus.
        ParamFrame::Loading loading(frame_);
        box_->setText(item->text());
    }
    box_->show();
    box_->raise();
    editRow_ = row;
    editCol_ = column;
    editing_ = true;
    box_->setFocus(Qt::OtherFocusReason);
    params::Select_Text(*box_);
}

void CellEditor::leave()
{
    if (!editing_)
        return;
    // Cleared first, because handing the focus to the grid below sends the box a FocusOut, which
    // calls leave again.
    editing_ = false;
    // slot_ is still bound here, so if the check replaces the text, the slot receives the new text
    // too.
    if (const std::optional<CellLimits> limits = config_.row(editRow_).limits)
        params::Check_Value(*box_, limits->lower, limits->upper, static_cast<std::uint8_t>(limits->decimals),
                            prompter_);
    if (!frame_.Is_Loading() || config_.writeBackWhileLoading)
        if (QTableWidgetItem* item = grid_.item(editRow_, editCol_))
            item->setText(box_->text());
    slot_ = {};
    // The grid takes the focus the box gives up, not whatever comes next in the window.
    if (box_->hasFocus())
        grid_.setFocus(Qt::OtherFocusReason);
    box_->hide();
}

void CellEditor::moveCurrent(int key)
{
    const int firstRow = config_.fixedRows;
    const int lastRow = grid_.rowCount() - 1;
    const int firstCol = config_.fixedColumns;
    const int lastCol = grid_.columnCount() - 1;
    // A current cell that is missing (-1) or lies in the headers gives no starting point; the cell
    // last edited is used instead.
    int row = grid_.currentRow() < firstRow ? editRow_ : grid_.currentRow();
    int col = grid_.currentColumn() < firstCol ? editCol_ : grid_.currentColumn();
    switch (key) {
    // Steps wrap inside the same row or column: with 12 columns and one fixed, Right from column
    // 11 goes to column 1 of the same row.
    case Qt::Key_Left: col = col <= firstCol ? lastCol : col - 1; break;
    case Qt::Key_Right: col = col >= lastCol ? firstCol : col + 1; break;
    case Qt::Key_Up: row = row <= firstRow ? lastRow : row - 1; break;
    case Qt::Key_Down: row = row >= lastRow ? firstRow : row + 1; break;
    default: return;
    }
    grid_.setCurrentCell(row, col);
}

void CellEditor::moveAndPlace(int key)
{
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter) {
        moveCurrent(config_.enter == CellEditorConfig::Enter::Down ? Qt::Key_Down : Qt::Key_Right);
        leave();
    } else {
        leave();
        moveCurrent(key);
    }
    // If the target cell is not admitted, place returns at once and the box stays hidden.
    place(grid_.currentRow(), grid_.currentColumn());
}

// Returns true to swallow the key and false to let the line edit handle it.
bool CellEditor::keyPress(QKeyEvent& key)
{
    const bool selected = box_->hasSelectedText();
    const int caret = selected ? box_->selectionStart() : box_->cursorPosition();
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: moveAndPlace(key.key()); return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete: return false;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!config_.upDown)
            return false;
        moveAndPlace(key.key());
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // With text selected the key only collapses the selection to its start or end.
        if (selected) {
            box_->setCursorPosition(key.key() == Qt::Key_Left ? caret
                                                              : caret + static_cast<int>(box_->selectedText().size()));
            return true;
        }
        // The arrow leaves the cell at the edge of the text: in 12.5, Right moves on with the
        // caret at 4, but at 3 the box just moves its caret.
        if (caret != (key.key() == Qt::Key_Left ? 0 : box_->text().size()))
            return false;
        moveAndPlace(key.key());
        return true;
    default: break;
    }
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    const CellRowRule rule = config_.row(editRow_);
    std::int16_t passed = 0;
    // Where the row permits a minus, it bypasses Key_Number and is accepted at the start of a text
    // that has none yet.
    if (text.at(0) == QLatin1Char('-') && rule.minus)
        passed = caret == 0 && !box_->text().contains(QLatin1Char('-')) ? std::int16_t{'-'} : std::int16_t{0};
    else
        passed = params::Key_Number(*box_, static_cast<std::int16_t>(text.at(0).unicode()),
                                    static_cast<std::uint8_t>(rule.typedDecimals), nullptr);
    // Codes below 32, such as Backspace, are not counted. Selected text is about to be replaced:
    // with a limit of 6, a digit typed into 6553.5 is refused (6 + 1 > 6), but with two characters
    // selected it fits (6 - 2 + 1 = 5).
    if (passed >= 32 && config_.typingLimit > 0) {
        const auto replaced = selected ? box_->selectedText().size() : 0;
        if (box_->text().size() - replaced + 1 > config_.typingLimit)
            return true;
    }
    return passed == 0;
}

bool CellEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != box_)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        if (!platform::windowFocus(static_cast<QFocusEvent*>(event)->reason()))
            params::Select_Text(*box_);
        return false;
    case QEvent::FocusOut:
        // A focus loss that windowFocus recognises by its reason leaves the edit open; other
        // losses end it. The event still goes on to the line edit.
        if (!platform::windowFocus(static_cast<QFocusEvent*>(event)->reason()))
            leave();
        return false;
    case QEvent::KeyPress: return keyPress(*static_cast<QKeyEvent*>(event));
    default: return sideInput(*event);
    }
}

} // namespace editor
