#pragma once
// The loading control page (node JXHKZCS, panel Parameter_Control) of the expert mode:
// the loading and unloading control values of the nine pressure stages in the grid
// Grid_JXHKZCS, whose cell editor stores every change into the shown record at once,
// and the sixteen zero-point and unloading values in boxes of the field family, stored
// when the page is committed. The commit stores the whole grid again.
#include "editor/celleditor.h"
#include "editor/fieldpage.h"

#include <array>
#include <memory>

class QLineEdit;
class QTableWidget;

namespace editor {

class ControlPage : public FieldPage {
public:
    static constexpr int kBoxes = 16;

    explicit ControlPage(PageContext& context);
    ~ControlPage() override;

    void fill() override { Show_JXHKZCS(); }
    void store() override { Save_JXHKZCS(); }
    void leaveEditor() override;

    void Show_JXHKZCS();
    void Save_JXHKZCS();

    QTableWidget* Grid_JXHKZCS = nullptr;
    QLineEdit* Text_JXHKZCS = nullptr;  // the floating box of the grid
    // Text_JLDYLJZ_DY ... Text_DECXHP in record order.
    std::array<QLineEdit*, kBoxes> boxes{};
    QLineEdit* box(const char* name) const;
    CellEditor& cellEditor() { return *cellEditor_; }

private:
    void wireBoxes();

    std::unique_ptr<CellEditor> cellEditor_;
};

} // namespace editor
