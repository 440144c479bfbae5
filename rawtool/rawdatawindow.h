#pragma once
// Rondix's one window: opens a raw data file, decodes it at every change of the channel
// data length field, shows the samples, stages, readings and both curves, and stores
// the run in the record database. A shell over RawDataSession, the views' texts and the
// run store; every box goes through the Prompter.
#include "rawtool/rawdatasession.h"
#include "records/plot.h"

#include <QDateTime>
#include <QMainWindow>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollBar;
class QTableWidget;

namespace platform {
class Prompter;
}

namespace rawtool {

// Maps the Windows face names of Rondix's window ("宋体") to the installed CJK faces.
void installFontSubstitutes();

// At start: whether the program folder holds an installation (settings.ini). Without one,
// or with a settings.ini that is no regular file or too large to be one, it says so in one
// box, with the text Kavrel gives; Rondix then ends before it makes anything there.
bool checkInstallationAtStart(platform::Prompter& prompter);

class RawDataWindow : public QMainWindow {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // `clock` gives the local time of each decode (the run's save time). `skinModule`
    // is the skin library that keeps the window on top (none: the window is not).
    explicit RawDataWindow(platform::Prompter& prompter, Clock clock = &QDateTime::currentDateTime,
                           QWidget* parent = nullptr, const QString& skinModule = {});

    // Asks for a raw data file and reads it; true when it was read (and decoded with the
    // offered stride when that is above 0).
    bool OpenRawFile();
    // The menu entries' actions.
    void openClicked();
    void saveClicked();

    const RawDataSession& session() const { return session_; }

    QAction* openAction() const { return open_; }
    QAction* saveAction() const { return save_; }
    QAction* exitAction() const { return exit_; }
    QLineEdit* strideField() const { return strideField_; }
    QScrollBar* strideSpin() const { return strideSpin_; }
    QComboBox* sampleCombo() const { return sampleCombo_; }
    QTableWidget* stageGrid() const { return stageGrid_; }
    QTableWidget* readingGrid() const { return readingGrid_; }
    QLabel* projectNameLabel() const { return projectName_; }
    QLabel* projectNumberLabel() const { return projectNumber_; }
    const records::PlotPicture& hpPicture() const { return hpPicture_; }
    const records::PlotPicture& t90Picture() const { return t90Picture_; }

    // Shows stage s of the selected sample (the stage grid's click on row s + 1).
    void ShowStageReadings(int s, bool layoutOnly);
    void ShowSampleStages(int a, bool layoutOnly);

private:
    void strideChanged();
    void spinChanged(int value);
    void FillSampleCombo();
    void setDecodedState(bool decoded);
    const records::ChannelRecords* selectedSample() const;

    platform::Prompter& prompter_;
    Clock clock_;
    RawDataSession session_;

    QAction* open_ = nullptr;
    QAction* save_ = nullptr;
    QAction* exit_ = nullptr;
    QLineEdit* strideField_ = nullptr;
    QScrollBar* strideSpin_ = nullptr;
    QLabel* projectName_ = nullptr;
    QLabel* projectNumber_ = nullptr;
    QComboBox* sampleCombo_ = nullptr;
    QLabel* hpBox_ = nullptr;
    QLabel* t90Box_ = nullptr;
    QTableWidget* stageGrid_ = nullptr;
    QTableWidget* readingGrid_ = nullptr;
    records::PlotPicture hpPicture_;
    records::PlotPicture t90Picture_;
};

} // namespace rawtool
