/*
 * Shows the general settings of the shown record in one panel and writes them back on store. The
 * constructor makes the controls, wireFields() then gives each text box its rule from kFields, and
 * the cell editor is set on the grid last. Show_TYCS() loads the controls and Save_TYCS() reads
 * them; edits in between only tell the frame that something changed, while the two check boxes set
 * the window's state at once. Expert_Mode decides both the limits in force and which controls are
 * visible.
 */
#include "editor/generalpage.h"

#include "editor/paramframe.h"
#include "params/valueentry.h"
#include "platform/vbnum.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace editor {

namespace {

// The boxes of the page: limits outside and in expert mode, shown and typed decimals,
// typing limit.
struct GeneralField {
    // The object name of the box, by which field() and generalFieldLimits() find the row.
    const char* name;
    Limits limits;
    Limits expert;
    int shown;
    int typed;
    int typingLimit;
};

// In the row of Text_GYQHYL only the expert limits reach the box's check, as wireFields() replaces
// the others by those of the unit's beam type. The expert maximum 255 of Text_GZCS is also the
// largest value byteOf() can return.
constexpr GeneralField kFields[] = {
    {"Text_PQYDBZ", {50, 95}, {1, 99}, 0, 0, 5},
    {"Text_GZCS", {50, 250}, {1, 255}, 0, 0, 5},
    {"Text_HTJSZDPBSYBXZ", {0.1, 1.0}, {0, 65.535}, 3, 3, 5},
    {"Text_GJWDBZ", {0.005, 0.01}, {0, 65.535}, 3, 3, 5},
    {"Text_HTWDBZ", {0.005, 0.01}, {0, 65.535}, 3, 3, 5},
    {"Text_GYQHYL", {200, 1600}, {0, 6553.5}, 1, 3, 5},  // 800 for a cantilever apparatus
    {"Text_GYLDFJYL", {5, 50}, {0, 6553.5}, 1, 3, 4},
};

const GeneralField& field(const char* name)
{
    for (const GeneralField& f : kFields)
        if (qstrcmp(f.name, name) == 0)
            return f;
    // An unknown name yields the first row, with its limits 50 to 95, so the names passed in must
    // match the table exactly.
    return kFields[0];
}

// The order of the items is part of the record's format: selectItem() and storeItem() use the
// index as the stored value, so new items belong at the end.
QComboBox* combo(QWidget* parent, const char* name, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setEditable(false);
    box->addItems(items);
    return box;
}

QLineEdit* textBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setFixedWidth(90);
    return box;
}

// The item of a record value; no item when the list has none for it.
void selectItem(QComboBox& box, std::uint8_t value)
{
    // A value of 2 in a list of two items gives index -1 and an empty box; storeItem() then leaves
    // the 2 in the record.
    box.setCurrentIndex(value < box.count() ? value : -1);
}

// An operator's pick replaces the record value; with no item shown the value stays.
void storeItem(const QComboBox& box, std::uint8_t& value)
{
    if (box.currentIndex() >= 0)
        value = static_cast<std::uint8_t>(box.currentIndex());
}

float realOf(const QString& text)
{
    return static_cast<float>(platform::leadingNumber(text));
}

} // namespace

Limits generalFieldLimits(std::string_view box)
{
    for (const GeneralField& f : kFields)
        if (box == f.name)
            return f.limits;
    // Unlike field(), an unknown name gives the limits 0 and 0 here.
    return {};
}

Limits highPressureSwitchLimits(std::uint8_t beamType)
{
    // Only type 1 has the lower maximum; any other value of beamType gets 1600.
    return {200, beamType == 1 ? 800.0 : 1600.0};
}

GeneralPage::GeneralPage(PageContext& context) : FieldPage(context, "Parameter_Currency")
{
    Check_P0 = new QCheckBox(QStringLiteral("做北京地区P0试验"), panel_);
    Check_P0->setObjectName(QStringLiteral("Check_P0"));
    Check_YQBXL = new QCheckBox(QStringLiteral("做仪器变形量试验"), panel_);
    Check_YQBXL->setObjectName(QStringLiteral("Check_YQBXL"));
    Text_PQYDBZ = textBox(panel_, "Text_PQYDBZ");
    Combo_QYDCZ = combo(panel_, "Combo_QYDCZ", {QStringLiteral("不判"), QStringLiteral("自动")});
    Text_GZCS = textBox(panel_, "Text_GZCS");
    Combo_HDMJ = combo(panel_, "Combo_HDMJ", {QStringLiteral("30cm2"), QStringLiteral("50cm2")});
    Combo_JHHJSPDFF = combo(panel_, "Combo_JHHJSPDFF", {QStringLiteral("人工判定"), QStringLiteral("自动判定")});
    Text_HTJSZDPBSYBXZ = textBox(panel_, "Text_HTJSZDPBSYBXZ");
    Text_GJWDBZ = textBox(panel_, "Text_GJWDBZ");
    Text_HTWDBZ = textBox(panel_, "Text_HTWDBZ");
    Text_GYQHYL = textBox(panel_, "Text_GYQHYL");
    Combo_GJYXS = combo(panel_, "Combo_GJYXS", {QStringLiteral("悬臂梁固结仪"), QStringLiteral("简支梁固结仪")});
    Combo_GJYXH = combo(panel_, "Combo_GJYXH", {QStringLiteral("低压"), QStringLiteral("中压"), QStringLiteral("高压")});
    Combo_LDYLTZ = combo(panel_, "Combo_LDYLTZ", {QStringLiteral("不加零点压力"), QStringLiteral("加零点压力")});
    Text_GYLDFJYL = textBox(panel_, "Text_GYLDFJYL");
    // These two show what the console reports about the unit. They cannot be changed here, and
    // Save_TYCS() does not store them.
    Combo_GJYXS->setEnabled(false);
    Combo_GJYXH->setEnabled(false);

    Grid_LDYL = makeGrid("Grid_LDYL", 3, 3, 80, 24);

    auto* layout = new QVBoxLayout(panel_);
    layout->addWidget(makeTitle(QStringLiteral("通用参数")));
    layout->addWidget(Check_P0);
    layout->addWidget(Check_YQBXL);
    auto* grid = new QGridLayout;
    // The next free row of the grid. addRow advances it, and the two direct addWidget calls below
    // must do so themselves.
    int row = 0;
    auto addRow = [&](const QString& caption, QWidget* control, bool expert) {
        auto* label = new QLabel(caption, panel_);
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1, Qt::AlignLeft);
        ++row;
        // The caption is listed with its control, so that both appear and vanish together.
        if (expert) {
            expertOnly_.push_back(label);
            expertOnly_.push_back(control);
        }
    };
    addRow(QStringLiteral("气源压力低判定标准（%）"), Text_PQYDBZ, false);
    grid->addWidget(new QLabel(QStringLiteral("标准(%)=(当前压力÷设定压力)×100"), panel_), row++, 1);
    addRow(QStringLiteral("气源压力低时采集器操作"), Combo_QYDCZ, false);
    addRow(QStringLiteral("跟踪次数"), Text_GZCS, false);
    addRow(QStringLiteral("环刀面积"), Combo_HDMJ, false);
    addRow(QStringLiteral("加荷或浸水判定方法"), Combo_JHHJSPDFF, false);
    addRow(QStringLiteral("黄土浸水自动判别试样变形值"), Text_HTJSZDPBSYBXZ, false);
    addRow(QStringLiteral("固结稳定标准"), Text_GJWDBZ, false);
    addRow(QStringLiteral("黄土稳定标准"), Text_HTWDBZ, false);
    addRow(QStringLiteral("高压切换压力"), Text_GYQHYL, false);
    addRow(QStringLiteral("固结仪型式"), Combo_GJYXS, true);
    addRow(QStringLiteral("固结仪型号"), Combo_GJYXH, true);
    addRow(QStringLiteral("零点压力特征"), Combo_LDYLTZ, true);
    addRow(QStringLiteral("高压零点附加压力"), Text_GYLDFJYL, true);
    grid->addWidget(Grid_LDYL, row++, 0, 1, 2, Qt::AlignLeft);
    expertOnly_.push_back(Grid_LDYL);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    // Hidden until expertModeChanged() shows them. A hidden box also fails usable(), which takes
    // it out of the arrow and Enter moves.
    for (QWidget* w : expertOnly_)
        w->hide();

    // The check boxes belong to the window, not to the record.
    QObject::connect(Check_P0, &QCheckBox::toggled, panel_, [this](bool on) { state_.Check_P0 = on; });
    QObject::connect(Check_YQBXL, &QCheckBox::toggled, panel_, [this](bool on) { state_.Check_YQBXL = on; });
    // activated comes from the operator's pick only, not from the setCurrentIndex() of a load. The
    // two disabled combos need no connection.
    for (QComboBox* box : {Combo_QYDCZ, Combo_HDMJ, Combo_JHHJSPDFF, Combo_LDYLTZ})
        QObject::connect(box, &QComboBox::activated, panel_, [this] { frame_.operatorEdited(); });
    // Must come after the boxes are made, because the rules copy their pointers.
    wireFields();
    ldylEditor_ = std::make_unique<CellEditor>(kZeroPressureCellEditor, *Grid_LDYL, *panel_, frame_, prompter_);
    Text_LDYL = ldylEditor_->box();
    panel_->hide();
}

void GeneralPage::expertModeChanged()
{
    for (QWidget* w : expertOnly_)
        w->setVisible(state_.Expert_Mode);
}

GeneralPage::~GeneralPage()
{
    ldylEditor_.reset();
}

void GeneralPage::leaveEditor()
{
    FieldPage::leaveEditor();
    // The floating box of the grid is not added to the family in wireFields(), so the base call
    // alone would miss it.
    ldylEditor_->leave();
}

void GeneralPage::wireFields()
{
    auto rule = [this](const char* name) {
        const GeneralField& f = field(name);
        FieldRule r;
        // The row is copied into the function, but Expert_Mode is read at each call. One rule thus
        // serves both modes: 252 in Text_GZCS is above the normal 250 and within the expert 255.
        r.limits = [this, f] { return state_.Expert_Mode ? f.expert : f.limits; };
        r.shownDecimals = f.shown;
        r.typedDecimals = f.typed;
        r.typingLimit = f.typingLimit;
        return r;
    };
    // The pointer is taken now, the visibility is tested when the key is pressed.
    auto visible = [](QWidget* box) { return [box]() -> QWidget* { return usable(box) ? box : nullptr; }; };

    FieldRule pqydbz = rule("Text_PQYDBZ");
    // Up goes to the zero-point box while it is shown, else to the previous control.
    pqydbz.up = visible(Text_GYLDFJYL);
    family_->add(Text_PQYDBZ, pqydbz);
    family_->add(Text_GZCS, rule("Text_GZCS"));
    family_->add(Text_HTJSZDPBSYBXZ, rule("Text_HTJSZDPBSYBXZ"));
    for (auto [box, name, caption] : {std::tuple{Text_GJWDBZ, "Text_GJWDBZ", "固结稳定标准"},
                                      std::tuple{Text_HTWDBZ, "Text_HTWDBZ", "黄土稳定标准"}}) {
        FieldRule r = rule(name);
        const Limits expertLimits = field(name).expert;
        // A rule with its own leave never has its limits asked, so this function handles both
        // modes: the expert range as a plain limit check, otherwise the choice between the two
        // fixed values.
        r.leave = [this, expertLimits, text = QString::fromUtf8(caption)](QLineEdit& b) {
            if (state_.Expert_Mode)
                params::Check_Value(b, expertLimits.lower, expertLimits.upper, 3, prompter_);
            else
                FieldFamily::stabilityStandard(b, text, prompter_);
        };
        family_->add(box, r);
    }
    FieldRule gyqhyl = rule("Text_GYQHYL");
    // Asked at each leave for the unit selected then: 1000 is within the limits for one beam type
    // and too high for type 1.
    gyqhyl.limits = [this] {
        if (state_.Expert_Mode)
            return field("Text_GYQHYL").expert;
        return highPressureSwitchLimits(console_.Beam_Type(state_.Tai_Index));
    };
    // Enter and Down go to the zero-point box while it is shown, else to the soaking value.
    auto zeroPointOrSoaking = [this]() -> QWidget* {
        return usable(Text_GYLDFJYL) ? static_cast<QWidget*>(Text_GYLDFJYL) : Text_HTJSZDPBSYBXZ;
    };
    gyqhyl.enter = zeroPointOrSoaking;
    gyqhyl.down = zeroPointOrSoaking;
    family_->add(Text_GYQHYL, gyqhyl);
    FieldRule gyldfjyl = rule("Text_GYLDFJYL");
    // These targets need no visibility test of their own, because keyPress() checks each one. Down
    // leads to Text_PQYDBZ, whose Up leads back here, which closes the ring of boxes.
    gyldfjyl.enter = [this] { return Text_HTJSZDPBSYBXZ; };
    gyldfjyl.up = [this] { return Text_GYQHYL; };
    gyldfjyl.down = [this] { return Text_PQYDBZ; };
    family_->add(Text_GYLDFJYL, gyldfjyl);
}

// Loads the controls from the record, and the two disabled combos from the unit. A setText() that
// changes a text also reaches frame_.operatorEdited() through the field family.
void GeneralPage::Show_TYCS()
{
    const params::CS_Record& r = frame_.shownRecord();
    const params::UnitInfo u = console_.Unit_Infos(state_.Tai_Index);
    selectItem(*Combo_HDMJ, r.HDMJ);
    selectItem(*Combo_JHHJSPDFF, r.JHHJSPDFF);
    Text_HTJSZDPBSYBXZ->setText(platform::format3(r.HTJSZDPBSYBXZ));
    Text_GJWDBZ->setText(platform::format3(r.GJWDBZ));
    Text_HTWDBZ->setText(platform::format3(r.HTWDBZ));
    Text_GYQHYL->setText(platform::format1(r.GYQHYL));
    selectItem(*Combo_GJYXS, u.Beam_Index);
    selectItem(*Combo_GJYXH, u.Pressure_Class);
    selectItem(*Combo_LDYLTZ, r.LDYLTZ);
    Text_GYLDFJYL->setText(platform::format1(r.GYLDFJYL));
    selectItem(*Combo_QYDCZ, r.QYDCZ);
    Text_PQYDBZ->setText(QString::number(r.PQYDBZ));
    Text_GZCS->setText(QString::number(r.GZCS));
    const QString heads[3] = {QStringLiteral("低压"), QStringLiteral("中压"), QStringLiteral("高压")};
    for (int c = 0; c < 3; ++c) {
        // Row 0 is one cell spanning all columns, so only the text of column 0 is seen.
        Grid_LDYL->item(0, c)->setText(QStringLiteral("零点压力"));
        Grid_LDYL->item(1, c)->setText(heads[c]);
        Grid_LDYL->item(2, c)->setText(platform::format1(r.LDYL[static_cast<std::size_t>(c)]));
    }
    // The tree comes from the context and not from this panel, so each load links it again between
    // Text_GYLDFJYL and the grid.
    applyTabOrder({Combo_HDMJ, Combo_JHHJSPDFF, Text_HTJSZDPBSYBXZ, Text_GJWDBZ, Text_HTWDBZ, Text_GYQHYL,
                   Combo_GJYXS, Combo_GJYXH, Combo_LDYLTZ, Text_GYLDFJYL, tree_, Grid_LDYL, Check_YQBXL, Check_P0,
                   Combo_QYDCZ, Text_PQYDBZ, Text_GZCS});
}

std::uint8_t GeneralPage::byteOf(QLineEdit& box)
{
    // A text that fits a byte is taken as it stands, without asking the limits. "300" does not
    // fit: the leave then applies the field's limits and may correct the box, which is read a
    // second time. If that still fails, the result is 0.
    if (const auto value = platform::toU8(platform::leadingNumber(box.text())))
        return *value;
    family_->leave(box);
    return platform::toU8(platform::leadingNumber(box.text())).value_or(0);
}

void GeneralPage::Save_TYCS()
{
    params::CS_Record& r = frame_.shownRecord();
    storeItem(*Combo_HDMJ, r.HDMJ);
    storeItem(*Combo_JHHJSPDFF, r.JHHJSPDFF);
    storeItem(*Combo_LDYLTZ, r.LDYLTZ);
    storeItem(*Combo_QYDCZ, r.QYDCZ);
    r.HTJSZDPBSYBXZ = realOf(Text_HTJSZDPBSYBXZ->text());
    r.GJWDBZ = realOf(Text_GJWDBZ->text());
    r.HTWDBZ = realOf(Text_HTWDBZ->text());
    r.GYQHYL = realOf(Text_GYQHYL->text());
    r.GYLDFJYL = realOf(Text_GYLDFJYL->text());
    // Reads the cells, not the floating box: a value still being typed there counts only once the
    // cell editor has put it into the grid.
    for (int c = 0; c < 3; ++c)
        r.LDYL[static_cast<std::size_t>(c)] = realOf(Grid_LDYL->item(2, c)->text());
    // The byte fields come last because byteOf() may run a leave with its message; the other
    // values are in the record by then.
    r.PQYDBZ = byteOf(*Text_PQYDBZ);
    r.GZCS = byteOf(*Text_GZCS);
}

} // namespace editor
