#pragma once
// The floating cell editor of a grid: a cell is never edited inside the grid. A click on
// a cell that opens the editor lays the grid's box over the cell, fills it with the
// cell's text and gives it the focus; the box filters what may be typed, moves to a
// neighbouring cell on Enter and the arrow keys, and when it is left holds its value
// against the row's limits, writes it back into the cell and hides. Every grid's editor
// is this one class; what differs from grid to grid is data (CellEditorConfig) and, for
// the grids that store each change at once, the record slot the page binds to a cell.
//
// The grid never edits in place; its fixed rows and columns are ordinary cells drawn as
// headers that never become current. Where a move ends the edit, the leave runs
// directly in its order (Enter: the current cell moves, then the leave; arrows: the
// leave, then the move); nothing waits on pending window events.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;
class QTableWidget;
class QWidget;

namespace platform {
class Prompter;
}

namespace editor {

class ParamFrame;

// Held when the box is left: lower and upper limit, decimals of the value written back.
struct CellLimits {
    double lower = 0;
    double upper = 0;
    int decimals = 0;
};

// What a box accepts in a row.
struct CellRowRule {
    int typedDecimals = 0;              // digits after the point while typing; 0: digits only
    bool minus = false;                 // one leading "-" may be typed
    std::optional<CellLimits> limits;   // none: no check on leaving
};

struct CellEditorConfig {
    const char* box;                    // object name of the floating box
    int fixedRows = 0;
    int fixedColumns = 0;
    CellRowRule (*row)(int row) = nullptr;
    int typingLimit = 0;                // most characters typing may make; 0: no limit
    enum class Enter { Down, Right } enter = Enter::Right;
    bool upDown = true;                 // false: Up and Down are left to the box
    bool writeBackWhileLoading = false; // the leave writes into the cell whatever Is_Loading
};

// The two grids' editors that this window configures.
extern const CellEditorConfig kSensorCellEditor;  // Text_CGQCS over Grid_CGQCS
extern const CellEditorConfig kZeroPressureCellEditor;  // Text_LDYL over Grid_LDYL
extern const CellEditorConfig kLoadingControlCellEditor;  // Text_JXHKZCS over Grid_JXHKZCS
// The calibration grids: the displacement and pressure standards, the cantilever and
// the simply supported beam coefficients.
extern const CellEditorConfig kDisplacementStandardCellEditor;  // Text_WYCGQLDCS over Grid_WYCGQLDCS
extern const CellEditorConfig kPressureStandardCellEditor;      // Text_YLCGQLDCS over Grid_YLCGQLDCS
extern const CellEditorConfig kCantileverCellEditor;            // Text_XBLXS over Grid_XBLXS
extern const CellEditorConfig kSimpleBeamCellEditor;            // Text_JZLXS over Grid_JZLXS

class CellEditor : public QObject {
public:
    // Takes the slot of the cell that a box is placed over; every change of the box's
    // text is stored there until the box is left.
    using Slot = std::function<void(const QString&)>;
    using SlotOf = std::function<Slot(int row, int column)>;
    using Admits = std::function<bool(int row, int column)>;

    // The box is made on `container` (the grid's parent). `admits` narrows the cells that
    // open the box beyond the fixed ones; `slotOf` is given for the grids that store each
    // change at once.
    CellEditor(const CellEditorConfig& config, QTableWidget& grid, QWidget& container, ParamFrame& frame,
               platform::Prompter& prompter, Admits admits = {}, SlotOf slotOf = {});
    ~CellEditor() override;

    QLineEdit* box() const { return box_; }
    bool editing() const { return editing_; }
    int Edit_Row() const { return editRow_; }
    int Edit_Col() const { return editCol_; }

    // Draws the fixed cells as headers that never become current (after a fill that made
    // new cells).
    void markFixedCells();
    // Placement over the cell (row, column), when it opens the box.
    void place(int row, int column);
    // The leave: limit check, write-back into the cell under edit, the box hidden.
    void leave();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool opens(int row, int column) const;
    bool keyPress(QKeyEvent& key);
    // The current cell moved by a key (wrapping within the cells that are not fixed),
    // then placement there.
    void moveAndPlace(int key);
    void moveCurrent(int key);

    const CellEditorConfig& config_;
    QTableWidget& grid_;
    ParamFrame& frame_;
    platform::Prompter& prompter_;
    Admits admits_;
    SlotOf slotOf_;
    Slot slot_;
    QLineEdit* box_;
    bool editing_ = false;
    int editRow_ = 0;
    int editCol_ = 0;
};

} // namespace editor
