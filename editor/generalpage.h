#pragma once
// The general parameter page (node TYCS, panel Parameter_Currency): the unit-wide settings
// of a test, stored into the shown record when the page is committed. The check boxes
// "做北京地区P0试验" and "做仪器变形量试验" are not part of the record: they set Check_P0
// and Check_YQBXL of the window, which the download reads.
#include "editor/celleditor.h"
#include "editor/fieldpage.h"

#include <cstdint>
#include <memory>
#include <string_view>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace editor {

// The limits of a box of the page outside expert mode, from the page's table.
Limits generalFieldLimits(std::string_view box);
// The limits of Text_GYQHYL outside expert mode for a unit of that Beam_Type.
Limits highPressureSwitchLimits(std::uint8_t beamType);

class GeneralPage : public FieldPage {
public:
    explicit GeneralPage(PageContext& context);
    ~GeneralPage() override;

    void fill() override { Show_TYCS(); }
    void store() override { Save_TYCS(); }
    void leaveEditor() override;
    // The apparatus settings and the zero-point controls are shown in expert mode only.
    void expertModeChanged() override;

    void Show_TYCS();
    void Save_TYCS();

    QCheckBox* Check_P0 = nullptr;
    QCheckBox* Check_YQBXL = nullptr;
    QLineEdit* Text_PQYDBZ = nullptr;
    QComboBox* Combo_QYDCZ = nullptr;
    QLineEdit* Text_GZCS = nullptr;
    QComboBox* Combo_HDMJ = nullptr;
    QComboBox* Combo_JHHJSPDFF = nullptr;
    QLineEdit* Text_HTJSZDPBSYBXZ = nullptr;
    QLineEdit* Text_GJWDBZ = nullptr;
    QLineEdit* Text_HTWDBZ = nullptr;
    QLineEdit* Text_GYQHYL = nullptr;
    QComboBox* Combo_GJYXS = nullptr;
    QComboBox* Combo_GJYXH = nullptr;
    QComboBox* Combo_LDYLTZ = nullptr;
    QLineEdit* Text_GYLDFJYL = nullptr;
    QTableWidget* Grid_LDYL = nullptr;
    QLineEdit* Text_LDYL = nullptr;  // the floating box of Grid_LDYL
    CellEditor& zeroPressureEditor() { return *ldylEditor_; }

private:
    void wireFields();
    // A byte field's value; a text that does not fit is first held against the field's
    // limits as leaving it would.
    std::uint8_t byteOf(QLineEdit& box);

    std::vector<QWidget*> expertOnly_;
    std::unique_ptr<CellEditor> ldylEditor_;
};

} // namespace editor
