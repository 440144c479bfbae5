#pragma once
// Kavrel's main window MainForm: the two unit panels, the tool bar Main_Bar with its
// status panes, the link controls of both unit slots, and the poll loop that drives
// them. The window shows and forwards; the loop (console/pollloop.h) decides.
#include "console/pollloop.h"
#include "link/communicatemodule.h"
#include "link/usbgj.h"
#include "platform/menuband.h"

#include <QColor>
#include <QFrame>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QLockFile;
class QPushButton;
class QTableWidget;

namespace platform {
class ChipLibrary;
}

namespace console {

// A round lamp of a unit panel: a fill and a border colour.
class Lamp : public QWidget {
public:
    explicit Lamp(QWidget* parent = nullptr);
    QColor fill() const { return fill_; }
    QColor border() const { return border_; }
    void setColors(const QColor& fill, const QColor& border);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor fill_{0, 255, 0};
    QColor border_{0, 0, 0};
};

// The controls of one unit panel. What they show is filled in by the status decoding.
struct UnitPanel {
    QFrame* Show_Frame = nullptr;
    QLabel* Show_Label = nullptr;
    QTableWidget* Show_Grid = nullptr;  // 9 x 16: a header row, eight rows of eight channel pairs
    QLabel* YL_Label = nullptr;
    std::array<Lamp*, 8> Shape_Net{};
    Lamp* Shape_PQ = nullptr;
    Lamp* Shape_GDY = nullptr;
    Lamp* Shape_GYBH = nullptr;
    Lamp* Shape_Run = nullptr;
    QPushButton* Command_StartupCKQ = nullptr;
    QPushButton* Command_Statusinitialization = nullptr;
    QPushButton* Command_SenorZero_YL = nullptr;
    QPushButton* Command_AddP0 = nullptr;
    QPushButton* Command_SenorZero_WY = nullptr;
    QPushButton* Command_TestBegin = nullptr;
    std::unique_ptr<platform::MenuBar> Show_Bar;
    platform::MenuBarWidget* barWidget = nullptr;
};

// Locks the program folder for this instance. Null when another instance holds it, or
// when the folder does not exist or cannot take a file (read-only, full): then `problem`
// names the folder and the reason.
std::unique_ptr<QLockFile> lockProgramFolder(QString* problem = nullptr);
// The message of a second instance.
void tellAlreadyRunning(platform::Prompter& prompter);
// lockProgramFolder with its box: "another Kavrel" or the folder's problem. Once locked,
// the temporaries that dead processes left in the folder are removed.
// `folderProblem` tells the second from the first.
std::unique_ptr<QLockFile> takeProgramFolder(platform::Prompter& prompter, bool* folderProblem = nullptr);

// How Kavrel's start in its program folder ended.
struct FolderStart {
    std::unique_ptr<QLockFile> lock;  // the folder is Kavrel's: the start goes on
    bool anotherKavrel = false;       // a live Kavrel holds the folder: told, the start ends
    QString refusal;                  // the start cannot go on: shown, the program ends with 1
};

// Kavrel's start in the program folder, before anything of the folder is made or changed:
// a kavrel.lock that a live Kavrel holds ends it first; then a missing folder or
// settings.ini, or a password change of kavrel-setup killed midway that stays unjudged,
// refuse it with nothing made. Then the folder is locked (a stale kavrel.lock taken over)
// and checked to take files, and the temporaries of dead writers are removed. A recovery
// that was told something but left nothing unjudged shows its box, and the start goes on.
FolderStart startInProgramFolder(platform::Prompter& prompter);
// settings.ini at start-up: set back to 0600 when others could read it; a file that is
// missing, unreadable or without a database password is told now, not at the first save.
void checkSettingsAtStart(platform::Prompter& prompter);

class MainForm : public QWidget {
public:
    // `parts`: the console's pieces that the poll loop calls (console/kavrelparts.h).
    MainForm(platform::ChipLibrary& chips, platform::TickerFactory& tickers, platform::Prompter& prompter,
             ConsoleParts& parts, QWidget* parent = nullptr);
    ~MainForm() override;

    // The load: false when another instance runs in this program folder (after its
    // message); the caller then ends. Otherwise makes "\Temporary" when missing and
    // starts the poll loop. `heldLock`: the program folder's lock when the caller took it
    // already (before it touched anything else of the folder).
    bool load(std::unique_ptr<QLockFile> heldLock = nullptr);

    PollLoop& loop() { return *loop_; }
    platform::MenuBar& Main_Bar() { return mainBar_; }
    UnitPanel& panel(int index) { return panels_[static_cast<std::size_t>(index)]; }
    unitlink::USBGJ& USBGJ(int index) { return *usbgj_[static_cast<std::size_t>(index)]; }
    // The program's one frame layer and its tick source (the parameter window's own link
    // controls run on them).
    unitlink::CommunicateModule& communicateModule() { return module_; }
    platform::TickerFactory& tickers() { return tickers_; }

    // What the exit leaves when the window cannot go through it, because Qt ends the
    // process itself (the X server went away): the unit records are written back and
    // kavrel.lock is removed. No transaction can be finished then: the caller has stopped
    // the chip library's thread. No widget is touched and no box shown; the texts of the
    // records that could not be written are returned.
    QStringList endWithoutWindow();

    // The exit's pause after closing the port (10 ms) and the end of the program
    // (quits the event loop); replaceable for tests.
    std::function<void()> exitPause;
    std::function<void()> endProgram;

    // The size the window opens at: its natural size, with both grids at their designed
    // size (wider where the grid font needs it), within the screen's available area.
    QSize initialSize() const;

    // Paints a unit's run lamp when the loop changes it (solid or hollow by state);
    // without one, the lamp is drawn solid in the loop's colour.
    void setRunLampPainter(std::function<void(std::int16_t)> painter) { runLampPainter_ = std::move(painter); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildPanel(int index);
    void fitFrameOnScreen();
    void showLamp(std::int16_t index);

    platform::Prompter& prompter_;
    platform::TickerFactory& tickers_;
    unitlink::CommunicateModule module_;
    std::array<std::unique_ptr<unitlink::USBGJ>, 2> usbgj_;
    std::array<std::unique_ptr<UsbgjPort>, 2> ports_;
    platform::MenuBar mainBar_{QStringLiteral("Main_Bar")};
    std::array<UnitPanel, 2> panels_;
    std::unique_ptr<PollLoop> loop_;
    std::unique_ptr<QLockFile> lock_;
    std::function<void(std::int16_t)> runLampPainter_;
};

} // namespace console
