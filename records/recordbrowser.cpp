/*
 * Implements the record browser window: a tree of stored runs on the left and, for the run picked
 * there, its samples, stages, readings and two curve pictures. load opens the database, which is
 * created from a template if absent, and fills the tree; from there each choice triggers the next
 * narrower one, ShowRunNode to LoadSampleSteps to LoadStepReadings to FillReadingGrid. runs_,
 * samples_ and stageIds_ are looked up by position from the widgets, so a list and its widget have
 * to be refilled together. shownRun_ is the target of deletion and export and is emptied when the
 * run view is hidden.
 */
#include "records/recordbrowser.h"

#include "platform/desktopinput.h"
#include "platform/installation.h"
#include "platform/openingplace.h"
#include "platform/prompter.h"
#include "platform/regularfile.h"
#include "platform/safefile.h"
#include "records/runexport.h"
#include "records/viewwidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include <functional>
#include <utility>

namespace records {

namespace {

// The key role carries the node's key text. The run role carries an index into runs_ and is set on
// run nodes alone, which is how runOf tells them from name and number nodes.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kRunRole = Qt::UserRole + 1;

constexpr int kStageGridWidth = 8055;
constexpr int kReadingGridWidth = 4095;

QPushButton* makeButton(QWidget* parent, const QString& text, QRect place, double points)
{
    auto* button = new QPushButton(text, parent);
    button->setGeometry(place);
    button->setFont(viewFont(points, false));
    return button;
}

// Makes `path` from `templatePath` unless a file is there; a file another program made
// meanwhile is used as it is.
bool makeFromTemplate(const QString& path, const QString& templatePath, QString& error)
{
    if (QFileInfo::exists(path))
        return true;
    const platform::RegularRead source = platform::readRegularFile(templatePath);
    if (!source.read()) {
        error = QStringLiteral("无法读取模板%1：%2").arg(QDir::toNativeSeparators(templatePath), source.reason);
        return false;
    }
    QString writeError;
    if (platform::createNewFile(path, source.bytes, &writeError, platform::kPrivateFileMode) == platform::CreateOutcome::Failed) {
        error = writeError;
        return false;
    }
    return true;
}

// The stage grid, telling the window after its own handling of a key, and of a mouse
// button let go (with the cell the button was pressed on).
class StageGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    // Both callbacks are optional and run after the base class handler, so the grid's current cell
    // is already the new one when they are called.
    std::function<void()> keyPressed;
    std::function<void(int row, int column)> released;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        QTableWidget::keyPressEvent(event);
        if (keyPressed)
            keyPressed();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Only the left button chooses a stage.
        if (event->button() == Qt::LeftButton) {
            // Mouse events of a table arrive in viewport coordinates, which rowAt and columnAt
            // expect. Beside the cells they return -1, which stageClicked treats like the fixed
            // row and column.
            const QPoint at = event->position().toPoint();
            pressed_ = {rowAt(at.y()), columnAt(at.x())};
        }
        QTableWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QTableWidget::mouseReleaseEvent(event);
        // exchange clears the remembered cell as it is used, so a release without a left press
        // before it reports nothing.
        if (const auto cell = std::exchange(pressed_, std::nullopt); cell && released)
            released(cell->first, cell->second);
    }

private:
    std::optional<std::pair<int, int>> pressed_;
};

} // namespace

DataBaseForm::DataBaseForm(platform::Prompter& prompter, QWidget* owner) : QDialog(owner), prompter_(prompter)
{
    setObjectName(QStringLiteral("DataBaseForm"));
    setWindowTitle(QStringLiteral("数据库"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(px(15240), px(10575));
    platform::placeOnOpening(*this, platform::OpeningPlace::OnOwner);

    checkBXL_ = new QCheckBox(QStringLiteral("显示仪器变形量数据"), this);
    checkBXL_->setObjectName(QStringLiteral("Check_BXL"));
    checkBXL_->setGeometry(twipsRect(0, 0, 3135, 495));
    checkBXL_->setFont(viewFont(14.25, false));
    // setChecked does not emit clicked, so a change of the box made from code would not reload the
    // database.
    connect(checkBXL_, &QCheckBox::clicked, this, &DataBaseForm::switchDatabase);

    comboTai_ = new QComboBox(this);
    comboTai_->setObjectName(QStringLiteral("Combo_Tai"));
    comboTai_->setGeometry(twipsRect(3000, 120, 615, 360));
    comboTai_->setFont(viewFont(12, false));
    comboTai_->addItems({QStringLiteral("1"), QStringLiteral("2")});
    comboTai_->setCurrentIndex(-1);
    comboTai_->hide();
    // activated is emitted for the operator's choices and not by setCurrentIndex, so code that
    // changes the index has to see to the reload itself.
    connect(comboTai_, &QComboBox::activated, this, &DataBaseForm::reloadDatabase);

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("DataTree"));
    tree_->setGeometry(twipsRect(0, 480, 3135, 8685));
    tree_->setHeaderHidden(true);
    tree_->setFont(viewFont(9, false));
    // A click and a keyboard move show the node alike; a press that makes a node current
    // shows it once, not again at its click.
    connect(tree_, &QTreeWidget::itemClicked, this, &DataBaseForm::nodeClicked);
    connect(tree_, &QTreeWidget::currentItemChanged, this, &DataBaseForm::currentNodeChanged);
    // The tree's mouse events go to its viewport, so the filter has to sit there; it sees a press
    // before the tree changes its current item.
    tree_->viewport()->installEventFilter(this);
    // Name and number nodes carry no run, so opening or closing one hides the run view.
    connect(tree_, &QTreeWidget::itemExpanded, this, &DataBaseForm::ShowRunNode);
    connect(tree_, &QTreeWidget::itemCollapsed, this, &DataBaseForm::ShowRunNode);

    expandOpen_ = makeButton(this, QStringLiteral("展开全部节点"), twipsRect(0, 9225, 1575, 495), 11.25);
    expandOpen_->setObjectName(QStringLiteral("Command_Expand_Open"));
    connect(expandOpen_, &QPushButton::clicked, this, [this] { setNodesExpanded(true); });
    expandClose_ = makeButton(this, QStringLiteral("收起全部节点"), twipsRect(1560, 9225, 1575, 495), 11.25);
    expandClose_->setObjectName(QStringLiteral("Command_Expand_Close"));
    connect(expandClose_, &QPushButton::clicked, this, [this] { setNodesExpanded(false); });
    deleteGC_ = makeButton(this, QStringLiteral("删除当前工程"), twipsRect(0, 9720, 1575, 495), 11.25);
    deleteGC_->setObjectName(QStringLiteral("Command_DeleteGC"));
    export_ = makeButton(this, QStringLiteral("导出接口"), twipsRect(1560, 9720, 1575, 495), 12);
    export_->setObjectName(QStringLiteral("Command_Export"));
    connect(deleteGC_, &QPushButton::clicked, this, &DataBaseForm::DeleteRun);
    connect(export_, &QPushButton::clicked, this, &DataBaseForm::ExportRun);

    // The label lies under Show_Frame, which is created later and so stacked above it; it is seen
    // while that frame is hidden.
    prompt_ = makeViewLabel(this, QStringLiteral("数据读取中，请稍候！"), twipsRect(6435, 5025, 5265, 525), 26.25, false, false);
    prompt_->setObjectName(QStringLiteral("Label1"));

    auto* status = new QLabel(QStringLiteral("提示：通道特征，C代表常规试验，H代表黄土单线试验，U代表黄土双线水上，"
                                             "D代表黄土双线水下，T代表t90，P代表判稳"),
                              this);
    status->setObjectName(QStringLiteral("ActiveBar21"));
    status->setGeometry(twipsRect(0, 10215, 15240, 360));
    status->setFrameShape(QFrame::Panel);
    status->setFrameShadow(QFrame::Sunken);

    showFrame_ = new QFrame(this);
    showFrame_->setObjectName(QStringLiteral("Show_Frame"));
    // The run view as designed reaches 135 twips beyond the window's right edge: it ends
    // at the window's inner edge, and so do its controls, so that they show whole.
    showFrame_->setGeometry(twipsRect(3120, 0, 12255, 10215) & rect());
    const auto inFrame = [this](QRect place) { return place & showFrame_->rect(); };
    showFrame_->setAutoFillBackground(true);
    labelTai_ = makeViewLabel(showFrame_, QStringLiteral("第1台"), twipsRect(0, 0, 3720, 315), 15.75, true, false);
    labelTai_->setObjectName(QStringLiteral("Label_Tai"));
    const char* const headings[] = {"工程名称", "工程编号", "保存时间", "通道号：土样编号"};
    for (int i = 0; i < 4; ++i)
        makeViewLabel(showFrame_, QString::fromUtf8(headings[i]), twipsRect(120, 360 + 720 * i, i == 3 ? 3735 : 3720, 315),
                      15.75, true, false);
    labelGCMC_ = makeViewLabel(showFrame_, QString(), twipsRect(120, 720, 3720, 315), 15.75, true, false);
    labelGCMC_->setObjectName(QStringLiteral("Label_GCMC"));
    labelGCBH_ = makeViewLabel(showFrame_, QString(), twipsRect(120, 1440, 3720, 315), 15.75, true, false);
    labelGCBH_->setObjectName(QStringLiteral("Label_GCBH"));
    labelBCSJ_ = makeViewLabel(showFrame_, QString(), twipsRect(120, 2160, 3720, 315), 15.75, true, false);
    labelBCSJ_->setObjectName(QStringLiteral("Label_BCSJ"));
    comboTYBH_ = new QComboBox(showFrame_);
    comboTYBH_->setObjectName(QStringLiteral("Combo_TYBH"));
    comboTYBH_->setGeometry(twipsRect(120, 2880, 3735, 360));
    comboTYBH_->setFont(viewFont(12, false));
    connect(comboTYBH_, &QComboBox::activated, this, &DataBaseForm::LoadSampleSteps);

    pictureGJ_ = makePictureBox(showFrame_, twipsRect(3960, 0, 3975, 3135), hpPicture_);
    pictureGJ_->setObjectName(QStringLiteral("Picture_GJ"));
    pictureT90_ = makePictureBox(showFrame_, inFrame(twipsRect(8040, 0, 4155, 3135)), t90Picture_);
    pictureT90_->setObjectName(QStringLiteral("Picture_t90"));

    auto* stageGrid = new StageGrid(showFrame_);
    setUpGrid(*stageGrid, kStageGridRows, kStoredStageGridColumns, twipsRect(0, 3240, kStageGridWidth, 6975));
    gridStep_ = stageGrid;
    gridStep_->setObjectName(QStringLiteral("Grid_Step"));
    gridStep_->setSelectionBehavior(QAbstractItemView::SelectItems);
    gridStep_->setStyleSheet(QStringLiteral("QTableWidget { selection-background-color: rgb(255, 255, 128); "
                                            "selection-color: rgb(81, 119, 219); }"));
    // The pressed row's stage shows when the button is let go, even after a drag to other
    // rows; a key shows the stage of the row it made current.
    stageGrid->released = [this](int row, int column) { stageClicked(row, column); };
    stageGrid->keyPressed = [this] { stageKeyMoved(); };
    gridData_ = makeGrid(showFrame_, kReadingGridRows, kReadingGridColumns,
                         inFrame(twipsRect(8160, 3240, kReadingGridWidth, 6975)));
    gridData_->setObjectName(QStringLiteral("Grid_Data"));
    gridData_->setSelectionMode(QAbstractItemView::NoSelection);
    for (QTableWidget* grid : {gridStep_, gridData_})
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the columns fill the grid's width
    FillStepGrid({}, nullptr);
    FillReadingGrid(nullptr);
    clearHpPicture();

    // Loading comes last because filling the tree touches the labels, buttons, grids and pictures
    // made above.
    load();
}

DataBaseForm::~DataBaseForm()
{
    // A current-item change raised while the tree is torn down would otherwise call ShowRunNode on
    // members already destroyed.
    disconnect(tree_, nullptr, this, nullptr);  // the tree goes after this window's members
    CloseRecordDb();
}

// Returns null for name and number nodes. The pointer goes into runs_ and lasts until
// FillRecordTree next clears that list.
const RunNode* DataBaseForm::runOf(const QTreeWidgetItem* item) const
{
    if (!item || !item->data(0, kRunRole).isValid())
        return nullptr;
    const int index = item->data(0, kRunRole).toInt();
    return index >= 0 && index < static_cast<int>(runs_.size()) ? &runs_[static_cast<std::size_t>(index)] : nullptr;
}

// Marks the start of a mouse press so that one click does not read the same run twice. Both
// members are set before the tree handles the press, because currentNodeChanged is called during
// that handling and records what it showed. The event is passed on, so the tree still reacts to it
// as usual.
bool DataBaseForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tree_->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        pressing_ = true;
        pressShown_ = nullptr;
    }
    return QDialog::eventFilter(watched, event);
}

void DataBaseForm::currentNodeChanged(QTreeWidgetItem* item)
{
    ShowRunNode(item);
    if (pressing_)
        pressShown_ = item;
}

void DataBaseForm::nodeClicked(QTreeWidgetItem* item)
{
    // Clicking another node shows it on the press, so the click finds pressShown_ equal to item
    // and does nothing. Clicking the node that is already current changes nothing on the press, so
    // it is shown here.
    const bool shown = pressing_ && item == pressShown_;
    pressing_ = false;
    pressShown_ = nullptr;
    if (!shown)
        ShowRunNode(item);
}

void DataBaseForm::load()
{
    // The result is not needed: FillRecordTree checks db_ itself and leaves the tree empty when it
    // is not open.
    OpenRecordDb();
    FillRecordTree();
    prompt_->setText(QStringLiteral("请选择土样编号"));
    setNodesExpanded(true);
}

bool DataBaseForm::OpenRecordDb()
{
    const bool deformation = checkBXL_->isChecked();
    comboTai_->setVisible(deformation);
    const QString folder = platform::programPath(QStringLiteral("Data"));
    // path_ is set before the first step that can fail, because tellFailure puts it in front of
    // its message. Index -1 and 0 both give BXLData1.dat, index 1 gives BXLData2.dat.
    path_ = deformation ? QDir(folder).filePath(QStringLiteral("BXLData%1.dat").arg(std::max(comboTai_->currentIndex(), 0) + 1))
                        : QDir(folder).filePath(QStringLiteral("GJData.dat"));
    if (!QDir().mkpath(folder)) {
        tellFailure(QStringLiteral("无法创建文件夹%1").arg(QDir::toNativeSeparators(folder)), QString());
        return false;
    }
    QString error;
    const QString templatePath = platform::programPath(deformation ? QStringLiteral("BXLData.Bak") : QStringLiteral("GJData.Bak"));
    if (!makeFromTemplate(path_, templatePath, error)) {
        tellFailure(QStringLiteral("无法建立数据库"), error);
        return false;
    }
    if (!params::OpenJetDatabase(db_, path_, error)) {
        tellFailure(QStringLiteral("无法打开数据库"), error);
        return false;
    }
    return true;
}

void DataBaseForm::CloseRecordDb()
{
    db_.close();
}

void DataBaseForm::reloadDatabase()
{
    CloseRecordDb();
    load();
}

void DataBaseForm::switchDatabase()
{
    // Switching the box on starts from the first entry, whatever was chosen earlier; switching it
    // off leaves the index alone.
    if (checkBXL_->isChecked() && comboTai_->currentIndex() != 0)
        comboTai_->setCurrentIndex(0);  // the choice reloads, as the operator's would
    reloadDatabase();
}

void DataBaseForm::hideRunView()
{
    // With shownRun_ empty, DeleteRun and ExportRun return at once; the disabled buttons make that
    // visible.
    shownRun_.reset();
    deleteGC_->setEnabled(false);
    export_->setEnabled(false);
    showFrame_->hide();
}

void DataBaseForm::FillRecordTree()
{
    // The items hold indexes into runs_, so tree and list are emptied together; an early return
    // below then leaves both empty.
    tree_->clear();
    runs_.clear();
    hideRunView();
    if (!db_.isOpen())
        return;
    QString error;
    const std::optional<RecordTree> records = readRecordTree(db_, error);
    if (!records) {
        tellFailure(QStringLiteral("读取工程列表失败"), error);
        return;
    }
    for (const NameNode& name : *records) {
        auto* nameItem = new QTreeWidgetItem(tree_, {name.GCMC});
        nameItem->setData(0, kKeyRole, name.key);
        for (const NumberNode& number : name.numbers) {
            auto* numberItem = new QTreeWidgetItem(nameItem, {number.GCBH});
            numberItem->setData(0, kKeyRole, number.key);
            for (const RunNode& run : number.runs) {
                auto* runItem = new QTreeWidgetItem(numberItem, {run.text});
                runItem->setData(0, kKeyRole, run.key);
                runItem->setData(0, kRunRole, static_cast<int>(runs_.size()));
                runs_.push_back(run);
            }
        }
    }
}

void DataBaseForm::setNodesExpanded(bool expanded)
{
    // The nodes are collected first because setExpanded calls ShowRunNode through the signals, and
    // this way no iterator is live while that runs. Nodes already in the wanted state are skipped
    // and raise nothing.
    std::vector<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        nodes.push_back(*it);
    for (QTreeWidgetItem* node : nodes)
        if (node->childCount() > 0 && node->isExpanded() != expanded)
            node->setExpanded(expanded);  // raises Expand or Collapse of that node
}

void DataBaseForm::ShowRunNode(QTreeWidgetItem* item)
{
    const RunNode* node = runOf(item);
    if (!node) {
        hideRunView();
        return;
    }
    // This is a copy, so the run view does not depend on runs_. run points into the copy and must
    // not be used after the reset further down.
    shownRun_ = *node;
    const RunKey* run = &shownRun_->run;
    deleteGC_->setEnabled(true);
    export_->setEnabled(true);
    labelGCMC_->setText(run->GCMC);
    labelGCBH_->setText(run->GCBH);
    labelTai_->setText(records::unitLabel(*run));
    labelBCSJ_->setText(shownRun_->text);

    comboTYBH_->clear();
    platform::forgetChoices(*comboTYBH_);  // the samples of another run
    // Places in samples_ equal places in the combo box, so both are emptied before the query; a
    // failed read then leaves no samples of the previous run behind.
    samples_.clear();
    clearStageViews();
    QString error;
    std::optional<std::vector<SampleRow>> samples = db_.isOpen() ? readRunSamples(db_, *run, error) : std::nullopt;
    showFrame_->show();
    if (!samples) {
        // The frame stays visible, but without shownRun_ a run whose samples cannot be read can be
        // neither deleted nor exported.
        shownRun_.reset();
        deleteGC_->setEnabled(false);
        export_->setEnabled(false);
        tellFailure(QStringLiteral("读取土样列表失败"), db_.isOpen() ? error : QStringLiteral("数据库没有打开"));
        return;
    }
    samples_ = std::move(*samples);
    for (const SampleRow& sample : samples_)
        comboTYBH_->addItem(sampleListItem(sample));
    if (!samples_.empty()) {
        comboTYBH_->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, so the first sample has to be loaded by a
        // direct call.
        LoadSampleSteps(0);
    }
}

void DataBaseForm::clearStageViews()
{
    // The h-p picture is cleared after FillStepGrid, which has just drawn a curve of the origin
    // alone. The t90 picture needs its own call, since FillReadingGrid leaves it as it is when
    // given no readings.
    FillStepGrid({}, nullptr);
    stageIds_.clear();
    FillReadingGrid(nullptr);
    clearHpPicture();
    clearT90Picture();
}

void DataBaseForm::clearHpPicture()
{
    hpCurves_.clear();
    clearPicture(hpPicture_, *pictureGJ_);
}

void DataBaseForm::clearT90Picture()
{
    t90Curve_.reset();
    clearPicture(t90Picture_, *pictureT90_);
}

void DataBaseForm::LoadSampleSteps(int position)
{
    clearStageViews();
    if (position < 0 || position >= static_cast<int>(samples_.size()))
        return;
    QString error;
    const auto stages = readSampleStages(db_, samples_[static_cast<std::size_t>(position)].TYID, error);
    if (!stages) {
        tellFailure(QStringLiteral("读取土样%1的压力级失败").arg(comboTYBH_->itemText(position)), error);
        return;
    }
    std::optional<std::vector<StoredStage>> partnerStages;
    // drawsWithPartner cannot be true for a digit below 3, so the second query is saved.
    if (testTypeDigit(*stages) >= 3) {
        if (const auto q = partnerPosition(samples_, static_cast<std::size_t>(position))) {
            partnerStages = readSampleStages(db_, samples_[*q].TYID, error);
            // A partner that cannot be read is reported, but the sample's own stages are still
            // shown.
            if (!partnerStages)
                tellFailure(QStringLiteral("读取土样%1的压力级失败").arg(comboTYBH_->itemText(static_cast<int>(*q))), error);
        }
    }
    const bool both = partnerStages && drawsWithPartner(*stages, *partnerStages);
    FillStepGrid(*stages, both ? &*partnerStages : nullptr);
    // FillStepGrid has selected row 1, so this is stage 0. It must be set before the readings
    // load, because FillReadingGrid picks the curve's start by it. With no stages, stageIds_ is
    // empty and LoadStepReadings only clears the grid.
    currentStage_ = gridStep_->currentRow() - 1;
    LoadStepReadings(currentStage_);
}

void DataBaseForm::FillStepGrid(const std::vector<StoredStage>& stages, const std::vector<StoredStage>* partner)
{
    gridStep_->setUpdatesEnabled(false);
    clearGrid(*gridStep_);
    static const int widths[] = {1000, 1200, 980, 1270, 1200, 1200};
    int used = 0;
    for (int c = 0; c < 6; ++c) {
        gridStep_->setColumnWidth(c, px(widths[c]));
        used += widths[c];
    }
    // The six widths add up to 6850, which leaves 8055 - 6850 - 300 = 905 twips for the last
    // column.
    gridStep_->setColumnWidth(6, px(kStageGridWidth - used - 300));
    setRow(*gridStep_, 0, storedStageHeadings());
    selectStageRow(1);
    stageIds_.clear();
    // Row 0 holds the headings, so stage r goes to row r + 1. Stages beyond the grid's rows get no
    // entry in stageIds_ and cannot be chosen, yet the curve and stableValues_ still take them in.
    for (std::size_t r = 0; r < stages.size() && static_cast<int>(r) + 1 < gridStep_->rowCount(); ++r) {
        stageIds_.push_back(stages[r].StepID);
        setRow(*gridStep_, static_cast<int>(r) + 1, storedStageRow(stages[r]));
    }
    stableValues_ = stableValues(stages);
    gridStep_->setUpdatesEnabled(true);

    hpCurves_ = {storedHpCurve(stages)};
    if (partner)
        hpCurves_.push_back(storedHpCurve(*partner));
    DrawHPCurve(hpPicture_, hpCurves_, QStringLiteral("P(kPa)"), QStringLiteral("H(mm)"), QStringLiteral("h-p曲线"),
                PlotRules::kavrel());
    showPicture(hpPicture_, *pictureGJ_);
}

void DataBaseForm::selectStageRow(int row, int column)
{
    gridStep_->clearSelection();
    gridStep_->setCurrentCell(row, column);
    // The highlight starts at column 1, so the fixed first column stays plain; the clearing above
    // drops whatever a drag had selected.
    gridStep_->setRangeSelected(QTableWidgetSelectionRange(row, 1, row, gridStep_->columnCount() - 1), true);
}

void DataBaseForm::stageClicked(int row, int column)
{
    if (row < 1 || column < 1) {
        selectStageRow(currentStage_ + 1);  // the fixed row and column never become current
        return;
    }
    selectStageRow(row);
    currentStage_ = row - 1;
    LoadStepReadings(currentStage_);
}

void DataBaseForm::stageKeyMoved()
{
    // The grid has already moved its current cell. If that landed on the fixed row or column, the
    // selection goes back to the last stage.
    const int row = gridStep_->currentRow();
    const int column = gridStep_->currentColumn();
    if (row < 1 || column < 1) {
        selectStageRow(currentStage_ + 1);
        return;
    }
    // Keys that move within the row keep the readings as they are and cost no query.
    const bool otherStage = row - 1 != currentStage_;
    selectStageRow(row, column);  // the highlight is the current row, whatever the key extended
    if (otherStage) {
        currentStage_ = row - 1;
        LoadStepReadings(currentStage_);
    }
}

void DataBaseForm::LoadStepReadings(int stage)
{
    // Rows below the last stage can be selected too; they give an index past stageIds_ and an
    // empty reading grid, while the t90 picture stays.
    if (stage < 0 || stage >= static_cast<int>(stageIds_.size())) {
        FillReadingGrid(nullptr);
        return;
    }
    // Emptying the grid before the query keeps readings of the previous stage from standing under
    // the new one if the read fails.
    FillReadingGrid(nullptr);
    QString error;
    const auto readings = readStageReadings(db_, stageIds_[static_cast<std::size_t>(stage)], error);
    if (!readings) {
        clearT90Picture();
        tellFailure(QStringLiteral("读取第%1个压力级的采集数据失败").arg(stage + 1), error);
        return;
    }
    FillReadingGrid(&*readings);
}

void DataBaseForm::FillReadingGrid(const std::vector<StoredReading>* readings)
{
    gridData_->setUpdatesEnabled(false);
    clearGrid(*gridData_);
    gridData_->setColumnWidth(0, px(1200));
    gridData_->setColumnWidth(1, px(1200));
    fillLastColumn(*gridData_);
    setRow(*gridData_, 0, readingHeadings());
    if (readings)
        for (std::size_t r = 0; r < readings->size() && static_cast<int>(r) + 1 < gridData_->rowCount(); ++r)
            setRow(*gridData_, static_cast<int>(r) + 1, storedReadingRow((*readings)[r]));
    gridData_->setUpdatesEnabled(true);
    if (!readings)
        return;  // the t90 picture keeps what it shows
    if (static_cast<int>(readings->size()) < kT90MinReadings) {
        clearT90Picture();
        return;
    }
    // stableValues_ is shifted by one, so the entry at a 0-based stage is the WDZ of the stage
    // before: the third stage (index 2) starts from that of the second, and the first starts from
    // entry 0, which is 0. This relies on the callers having set currentStage_ to the stage being
    // shown.
    const std::size_t at = static_cast<std::size_t>(currentStage_);
    const float start = at < stableValues_.size() ? stableValues_[at] : 0.0f;
    t90Curve_ = storedT90Curve(*readings, start);
    DrawT90Curve(t90Picture_, {*t90Curve_}, QStringLiteral("t(min)"), QStringLiteral("H(mm)"), QStringLiteral("t90曲线"),
                 PlotRules::kavrel());
    showPicture(t90Picture_, *pictureT90_);
}

void DataBaseForm::DeleteRun()
{
    if (!shownRun_ || !db_.isOpen())
        return;
    // Copies are taken before the prompts, so what gets deleted is the run the operator was asked
    // about.
    const RunKey run = shownRun_->run;
    const QString saveTime = shownRun_->text;
    using platform::BoxAnswer;
    using platform::BoxButtons;
    using platform::BoxIcon;
    if (prompter_.message({QStringLiteral("确定要删除数据吗?"),
                           QStringLiteral("确定要删除") + run.GCMC + QStringLiteral("中,") + run.GCBH + QStringLiteral("工程,在") +
                               saveTime + QStringLiteral("是保存的数据吗?"),
                           BoxIcon::Question, BoxButtons::OkCancel, -1}) != BoxAnswer::Ok)
        return;
    if (prompter_.message({QStringLiteral("再次确认"), QStringLiteral("删除后将不可恢复,请再次确认!"), BoxIcon::Critical,
                           BoxButtons::OkCancel, -1}) != BoxAnswer::Ok)
        return;
    QString error;
    // The match ignores Tai_NO and P0, so tree nodes that differ only in these go together with
    // the chosen one.
    const bool deleted = deleteRuns(db_, run, error);  // committed or rolled back on return
    // The tree is read again whether or not the deletion worked, and before the message, so the
    // window behind it shows the current state of the database.
    FillRecordTree();
    setNodesExpanded(true);
    if (!deleted)
        prompter_.message({QStringLiteral("提示"), QStringLiteral("数据删除失败，数据库没有改变：") + error, BoxIcon::Critical,
                           BoxButtons::Ok, -1});
}

void DataBaseForm::ExportRun()
{
    if (!shownRun_ || !db_.isOpen())
        return;
    const RunKey run = shownRun_->run;
    // This name serves for messages until makeInterfaceFile supplies the final one. The lambda
    // captures fileName by reference, so later failures name the file actually being written.
    QString fileName = interfaceFileName(run.GCBH, run.BCSJ);
    const auto failed = [&](const QString& reason) {
        prompter_.message({QStringLiteral("提示"), QStringLiteral("接口文件") + fileName + QStringLiteral("无法写入：") + reason,
                           platform::BoxIcon::Critical, platform::BoxButtons::Ok, -1});
    };
    QString error;
    const std::optional<InterfaceFile> file = makeInterfaceFile(db_, run, error);
    if (!file)
        return failed(error);
    // When no run matches, nothing is written and the folder is not created either.
    if (file->runs == 0) {
        prompter_.exclamation(QStringLiteral("提示"), QStringLiteral("数据库中没有找到该工程的数据，接口文件没有生成。"));
        return;
    }
    fileName = file->fileName;
    const QString folder = platform::programPath(QStringLiteral("数据接口"));
    if (!QDir().mkpath(folder))
        return failed(QStringLiteral("无法创建文件夹%1").arg(QDir::toNativeSeparators(folder)));
    if (!platform::replaceFile(QDir(folder).filePath(fileName), file->bytes, &error))
        return failed(error);
    prompter_.plain(QStringLiteral("生成接口文件"),
                    QStringLiteral("接口文件\"") + fileName + QStringLiteral("\"已生成,请在\"数据接口\"文件夹下查看"));
}

void DataBaseForm::tellFailure(const QString& what, const QString& error)
{
    QString text = QDir::toNativeSeparators(path_) + QStringLiteral("：") + what;
    if (!error.isEmpty())
        text += QStringLiteral("\n") + error;
    prompter_.message({QStringLiteral("提示"), text, platform::BoxIcon::Critical, platform::BoxButtons::Ok, -1});
}

} // namespace records
