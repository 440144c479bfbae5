#pragma once
// The sensor parameter page (node CGQ, panel Parameter_CGQ): the calibration parameters
// of the 64 displacement sensors and the pressure sensor, eight sensors to a page of the
// grid Grid_CGQCS, the pressure sensor on the last page of Scroll_CGQCS. Every cell is
// edited through the floating box Text_CGQCS, which stores each change into the shown
// record at once; the page has no store of its own. The button Command_ReadCGQ loads K1
// to K13 from a sensor coefficient file.
#include "editor/celleditor.h"
#include "editor/parampage.h"

#include <memory>

class QPushButton;
class QScrollBar;
class QTableWidget;

namespace editor {

class SensorPage : public ParamPage {
public:
    explicit SensorPage(PageContext& context);
    ~SensorPage() override;

    QWidget* panel() override { return panel_; }
    void fill() override;
    void leaveEditor() override { editor_->leave(); }

    // Fills the grid for a scroll value (0-7 channels, 8 the pressure sensor).
    void Show_CGQ(int page);
    // The click of Command_ReadCGQ.
    void readSensorFile();
    CellEditor& cellEditor() { return *editor_; }

    QTableWidget* Grid_CGQCS = nullptr;
    QScrollBar* Scroll_CGQCS = nullptr;
    QLineEdit* Text_CGQCS = nullptr;
    QPushButton* Command_ReadCGQ = nullptr;

    // Grid width in twips; columns are set in twips and shown at 15 twips to the pixel.
    static constexpr int kGridTwips = 10500;

private:
    // The page turn: the new page shown, an open edit ended into its own slot.
    void turnPage(int page);
    bool admits(int column) const;
    CellEditor::Slot slotOf(int row, int column);

    params::ParamWindowState& state_;
    ParamFrame& frame_;
    const EditorConsole& console_;
    platform::Prompter& prompter_;
    QWidget* panel_;
    std::unique_ptr<CellEditor> editor_;
};

} // namespace editor
