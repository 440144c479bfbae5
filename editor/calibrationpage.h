#pragma once
// The calibration page (node CGQ_LD_XS, panel Parameter_LD_XS) of the expert mode: the
// calibration standards of the displacement and pressure sensors and the control
// coefficients of the cantilever and the simply supported beam, in four grids of eleven
// points each. Their cell editors change only the cells; the page's store copies the
// grids into the shown record when the page is committed. All four grids are shown
// whatever the unit's apparatus.
#include "editor/celleditor.h"
#include "editor/fieldpage.h"

#include <memory>

class QTableWidget;

namespace editor {

class CalibrationPage : public FieldPage {
public:
    explicit CalibrationPage(PageContext& context);
    ~CalibrationPage() override;

    void fill() override;
    void store() override;
    void leaveEditor() override;

    void Show_WYCGQLDCS() { showGrid(0); }
    void Show_YLCGQLDCS() { showGrid(1); }
    void Show_XBLXS() { showGrid(2); }
    void Show_JZLXS() { showGrid(3); }
    void Save_WYCGQLDCS() { saveGrid(0); }
    void Save_YLCGQLDCS() { saveGrid(1); }
    void Save_XBLXS() { saveGrid(2); }
    void Save_JZLXS() { saveGrid(3); }

    QTableWidget* Grid_WYCGQLDCS = nullptr;
    QTableWidget* Grid_YLCGQLDCS = nullptr;
    QTableWidget* Grid_XBLXS = nullptr;
    QTableWidget* Grid_JZLXS = nullptr;
    // The floating boxes and editors, in the order of the grids above.
    CellEditor& cellEditor(int grid) { return *editors_[static_cast<std::size_t>(grid)]; }

private:
    void showGrid(int grid);
    void saveGrid(int grid);
    QTableWidget* gridAt(int grid) const;

    std::unique_ptr<CellEditor> editors_[4];
};

} // namespace editor
