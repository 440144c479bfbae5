#pragma once
// The record browser ("数据库"): a modal window over a record database, with the run
// tree (project name, number, save time), the run view of the chosen run, and the stage
// and reading views of a sample with their h-p and t90 curves. It opens on
// \Data\GJData.dat; "显示仪器变形量数据" switches to \Data\BXLData<n>.dat of unit 1 or 2.
// "删除当前工程" deletes the shown run after two questions; "导出接口" writes its interface
// file. A missing database is made from its template without ever replacing a file.
// Every query is finished before control returns to the operator or a box is shown.
#include "params/database.h"
#include "records/plot.h"
#include "records/recordbrowse.h"

#include <QDialog>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform {
class Prompter;
}

namespace records {

class DataBaseForm : public QDialog {
    Q_OBJECT
public:
    // Loads at once: opens \Data\GJData.dat (made from \GJData.Bak when missing), fills
    // the tree and expands it. Boxes go through `prompter`.
    explicit DataBaseForm(platform::Prompter& prompter, QWidget* owner = nullptr);
    ~DataBaseForm() override;

    // The file being browsed (absolute path).
    const QString& databasePath() const { return path_; }
    bool databaseOpen() const { return db_.isOpen(); }

    QCheckBox* deformationBox() const { return checkBXL_; }
    QComboBox* unitCombo() const { return comboTai_; }
    QTreeWidget* tree() const { return tree_; }
    QPushButton* expandButton() const { return expandOpen_; }
    QPushButton* collapseButton() const { return expandClose_; }
    QPushButton* deleteButton() const { return deleteGC_; }
    QPushButton* exportButton() const { return export_; }
    QLabel* prompt() const { return prompt_; }
    QFrame* runView() const { return showFrame_; }
    QLabel* unitLabel() const { return labelTai_; }
    QLabel* nameLabel() const { return labelGCMC_; }
    QLabel* numberLabel() const { return labelGCBH_; }
    QLabel* timeLabel() const { return labelBCSJ_; }
    QComboBox* sampleCombo() const { return comboTYBH_; }
    QTableWidget* stageGrid() const { return gridStep_; }
    QTableWidget* readingGrid() const { return gridData_; }
    const PlotPicture& hpPicture() const { return hpPicture_; }
    const PlotPicture& t90Picture() const { return t90Picture_; }
    // The curves last handed to the plotters (none since the picture was last cleared).
    const std::vector<CurveData>& hpCurves() const { return hpCurves_; }
    const std::optional<CurveData>& t90Curve() const { return t90Curve_; }
    // The run of a run node (none for other nodes).
    const RunNode* runOf(const QTreeWidgetItem* item) const;

    // The two run buttons' actions, on the run shown in the run view (nothing while none is).
    void DeleteRun();
    void ExportRun();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    bool OpenRecordDb();
    void CloseRecordDb();
    void FillRecordTree();
    void ShowRunNode(QTreeWidgetItem* item);
    void currentNodeChanged(QTreeWidgetItem* item);
    void nodeClicked(QTreeWidgetItem* item);
    void setNodesExpanded(bool expanded);
    void switchDatabase();
    void reloadDatabase();
    void hideRunView();

    void LoadSampleSteps(int position);
    void FillStepGrid(const std::vector<StoredStage>& stages, const std::vector<StoredStage>* partner);
    void stageClicked(int row, int column);
    void stageKeyMoved();
    // Makes `row` the current row (at `column`) and its stage cells the one selection.
    void selectStageRow(int row, int column = 1);
    void LoadStepReadings(int stage);
    void FillReadingGrid(const std::vector<StoredReading>* readings);
    void clearStageViews();
    void clearHpPicture();
    void clearT90Picture();

    // Box "提示" (critical) naming the file and what failed.
    void tellFailure(const QString& what, const QString& error);

    platform::Prompter& prompter_;
    params::Database db_;
    QString path_;

    std::vector<RunNode> runs_;  // the run nodes, by the index each run node carries
    // The run in the run view, kept when it is shown: what the run buttons act on,
    // whichever node the tree has current meanwhile.
    std::optional<RunNode> shownRun_;
    // The node that the tree's current mouse press made current and showed; its click
    // then shows nothing more.
    QTreeWidgetItem* pressShown_ = nullptr;
    bool pressing_ = false;
    std::vector<SampleRow> samples_;
    std::vector<std::int64_t> stageIds_;
    std::vector<float> stableValues_;
    int currentStage_ = 0;

    QCheckBox* checkBXL_ = nullptr;
    QComboBox* comboTai_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QPushButton* expandOpen_ = nullptr;
    QPushButton* expandClose_ = nullptr;
    QPushButton* deleteGC_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* prompt_ = nullptr;
    QFrame* showFrame_ = nullptr;
    QLabel* labelTai_ = nullptr;
    QLabel* labelGCMC_ = nullptr;
    QLabel* labelGCBH_ = nullptr;
    QLabel* labelBCSJ_ = nullptr;
    QComboBox* comboTYBH_ = nullptr;
    QLabel* pictureGJ_ = nullptr;
    QLabel* pictureT90_ = nullptr;
    QTableWidget* gridStep_ = nullptr;
    QTableWidget* gridData_ = nullptr;
    PlotPicture hpPicture_;
    PlotPicture t90Picture_;
    std::vector<CurveData> hpCurves_;
    std::optional<CurveData> t90Curve_;
};

} // namespace records
