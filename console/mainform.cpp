#include "console/mainform.h"

#include "console/gridlayout.h"
#include "params/installsetup.h"
#include "platform/folderlock.h"
#include "platform/installation.h"
#include "platform/minimumhold.h"
#include "platform/openingplace.h"
#include "platform/prompter.h"
#include "platform/regularfile.h"
#include "platform/safefile.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLockFile>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace console {

Lamp::Lamp(QWidget* parent) : QWidget(parent)
{
    setFixedSize(14, 14);
}

void Lamp::setColors(const QColor& fill, const QColor& border)
{
    fill_ = fill;
    border_ = border;
    update();
}

void Lamp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(border_);
    painter.setBrush(fill_);
    painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
}

namespace {

// The unit grid: its size hint is the designed size of the grid (twips, 15 to the pixel),
// widened where the grid font needs more, so that a window opened at its natural size
// shows every header and value cell of 64 channels whole.
class UnitGrid : public QTableWidget {
public:
    UnitGrid(int designedHeightTwips, QWidget* parent)
        : QTableWidget(kGridRows, kGridColumns, parent), designedHeight_(designedHeightTwips)
    {
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1;
        // The number column as Resize_Grid gives it, the value column as wide as its
        // widest text: the header, a waiting stage, a reading, a frequency.
        const int numberColumn =
            (metrics.horizontalAdvance(QStringLiteral("通道")) * kTwipsPerPixel + 120) / kTwipsPerPixel;
        int valueColumn = 0;
        for (const QString& text : {QStringLiteral("实时值"), QStringLiteral("等待加荷"), QStringLiteral("-32.768"),
                                    QStringLiteral("999999")})
            valueColumn = std::max(valueColumn, metrics.horizontalAdvance(text) + margins);
        const int frame = 2 * frameWidth();
        const int width = std::max(kDesignedGridWidthTwips / kTwipsPerPixel,
                                   kGridColumns / 2 * (numberColumn + valueColumn) + frame);
        const int height = std::max(designedHeight_ / kTwipsPerPixel, kGridRows * (metrics.height() + margins) + frame);
        return {width, height};
    }

private:
    static constexpr int kDesignedGridWidthTwips = 14895;
    int designedHeight_;
};


const QString kPromptTitle = QStringLiteral("提示");

// Room around and between the parts of the window (its bands and the two unit panels) and
// of each panel (title, bands, grid, lamps, buttons), in place of the style's 9-11 px
// margins and 6 px spacing: on a 1024x768 screen under a window manager's caption and
// task bar the grids need it, to show their designed 993 px across and rows as high as
// the ink of their texts.
constexpr int kLayoutMargin = 2;
constexpr int kWindowSpacing = 2;
constexpr int kPanelSpacing = 1;

void setRoom(QBoxLayout& layout, int spacing)
{
    layout.setContentsMargins(kLayoutMargin, kLayoutMargin, kLayoutMargin, kLayoutMargin);
    layout.setSpacing(spacing);
}

// Whether the folder takes a file, through the writer every file of the folder goes through.
bool folderTakesFiles(const QString& folder, QString* why)
{
    const QString probe = QDir(folder).filePath(QStringLiteral(".kavrel-write-check"));
    const bool ok = platform::replaceFile(probe, QByteArrayLiteral("kavrel"), why);
    QFile::remove(probe);
    return ok;
}

QString missingFolder(const QString& folder)
{
    return QStringLiteral("程序文件夹%1不存在。已有安装时请把环境变量KAVREL_HOME设为它的文件夹，否则%2。")
        .arg(QDir::toNativeSeparators(folder), platform::newInstallationWayOut());
}

QString kavrelLockPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("kavrel.lock"));
}

// Temporaries of writes cut short by a crash or a power failure (their process is gone).
// A new settings.ini left is the recovery's to judge: a password change killed midway
// prepared it, and it goes only with the change's kept files.
void removeDeadTemporaries()
{
    for (const char* sub : {"", "ini", "bench", "Data", "DataBak"})
        platform::removeDeadTemporaries(platform::programPath(QLatin1String(sub)), {QStringLiteral("settings.ini")});
}

} // namespace

std::unique_ptr<QLockFile> lockProgramFolder(QString* problem)
{
    const QString folder = platform::programFolder();
    const QString shown = QDir::toNativeSeparators(folder);
    QString why;
    if (!QFileInfo(folder).isDir()) {
        if (problem)
            *problem = missingFolder(folder);
        return nullptr;
    }
    const QString lockPath = kavrelLockPath(folder);
    // QLockFile reads a lock file it finds: a named pipe there would hold the start for good.
    if (platform::regularFileAt(lockPath, why, platform::kWholeFileLimit) == platform::FileAt::Refused) {
        // Told by the lock file itself: the folder may well take files.
        if (problem)
            *problem = QStringLiteral("锁文件%1不能用：%2")
                           .arg(QDir::toNativeSeparators(lockPath), platform::withKind(lockPath, why));
        return nullptr;
    }
    auto lock = std::make_unique<QLockFile>(lockPath);
    // Held for the whole run; a lock left by a program that died is taken over.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        if (folderTakesFiles(folder, &why))
            return lock;
        lock->unlock();
    } else if (lock->error() == QLockFile::LockFailedError) {
        return nullptr;  // another Kavrel holds the folder
    } else if (folderTakesFiles(folder, &why)) {
        why = QStringLiteral("锁文件kavrel.lock无法建立");
    }
    if (problem)
        *problem = QStringLiteral("程序文件夹%1无法写入：\n%2").arg(shown, why);
    return nullptr;
}

std::unique_ptr<QLockFile> takeProgramFolder(platform::Prompter& prompter, bool* folderProblem)
{
    QString problem;
    std::unique_ptr<QLockFile> lock = lockProgramFolder(&problem);
    if (folderProblem)
        *folderProblem = !lock && !problem.isEmpty();
    if (!lock) {
        if (problem.isEmpty())
            tellAlreadyRunning(prompter);
        else
            prompter.critical(kPromptTitle, problem);
        return lock;
    }
    removeDeadTemporaries();
    return lock;
}

FolderStart startInProgramFolder(platform::Prompter& prompter)
{
    FolderStart start;
    const QString folder = platform::programFolder();
    // Only a live Kavrel holds kavrel.lock (an flock that goes with its process); one that
    // a dead Kavrel left is taken over below, once the start may go on.
    if (!platform::lockHolders(kavrelLockPath(folder)).empty()) {
        start.anotherKavrel = true;
        return start;
    }
    if (!QFileInfo(folder).isDir()) {
        start.refusal = missingFolder(folder);
        return start;
    }
    const platform::SettingsFile settings = platform::readSettingsFile(platform::settingsPath());
    if (settings.at == platform::SettingsAt::Missing) {
        start.refusal = platform::settingsFrom(settings).problem;
        return start;
    }
    // A database password change of kavrel-setup killed midway: while it stays unjudged
    // the databases may be split between two passwords, and a save would be undone by the
    // way out that puts the kept files back.
    const params::RecoveryResult recovered = params::recoverInterruptedPasswordChange(folder, settings);
    if (recovered.unjudged) {
        start.refusal = recovered.error;
        return start;
    }
    QString problem;
    start.lock = lockProgramFolder(&problem);
    if (!start.lock) {
        start.anotherKavrel = problem.isEmpty();
        start.refusal = problem;
        return start;
    }
    removeDeadTemporaries();
    if (!recovered.error.isEmpty())
        prompter.critical(kPromptTitle, recovered.error);
    return start;
}

void checkSettingsAtStart(platform::Prompter& prompter)
{
    const QString path = platform::settingsPath();
    QString problem = platform::readSettings().problem;
    QString why;
    if (QFileInfo(path).isFile() && !platform::restrictToOwner(path, nullptr, &why))
        problem += (problem.isEmpty() ? QString() : QStringLiteral("\n"))
                   + QStringLiteral("设置文件无法改为只有本用户能读写：%1").arg(why);
    if (!problem.isEmpty())
        prompter.exclamation(kPromptTitle, problem);
}

MainForm::MainForm(platform::ChipLibrary& chips, platform::TickerFactory& tickers, platform::Prompter& prompter,
                   ConsoleParts& parts, QWidget* parent)
    : QWidget(parent), prompter_(prompter), tickers_(tickers), module_(chips)
{
    setWindowTitle(QStringLiteral("Kavrel"));
    // The panels' texts change the layout's minimum (a unit coming online shows its
    // pressure); while the window is maximised that minimum waits for its own size.
    platform::holdMinimumWhileFillingScreen(this);
    exitPause = [] { QThread::msleep(10); };
    endProgram = [] { QCoreApplication::exit(0); };

    for (std::int16_t i = 0; i < 2; ++i) {
        auto& control = usbgj_[static_cast<std::size_t>(i)];
        control = std::make_unique<unitlink::USBGJ>(i, module_, tickers, this);
        control->hide();
        ports_[static_cast<std::size_t>(i)] = std::make_unique<UsbgjPort>(*control);
    }

    mainbar::build(mainBar_);

    PollLoop::Hooks hooks;
    hooks.enableWindow = [this](bool enabled) { setEnabled(enabled); };
    hooks.lampChanged = [this](std::int16_t u) { showLamp(u); };
    hooks.settle = [this] {
        QCoreApplication::processEvents();
        if (exitPause)
            exitPause();
    };
    hooks.end = [this] {
        if (endProgram)
            endProgram();
    };
    loop_ = std::make_unique<PollLoop>(std::array<UnitLinkPort*, 2>{ports_[0].get(), ports_[1].get()}, tickers,
                                       prompter, mainBar_, parts, hooks);
    mainBar_.setToolClickHandler([this](platform::MenuTool& tool) { loop_->toolClicked(tool.key()); });

    for (std::int16_t i = 0; i < 2; ++i) {
        unitlink::USBGJ& control = *usbgj_[static_cast<std::size_t>(i)];
        control.DataReceived = [this](std::int16_t index, const platform::Bytes& data) {
            loop_->onDataReceived(index, data);
        };
        control.TransferTimeout = [this](std::int16_t index, std::uint8_t&) { loop_->onTransferTimeout(index); };
        control.DeviceNotify = [this](std::int16_t index, std::int16_t status) {
            loop_->onDeviceNotify(index, status);
        };
    }

    auto* layout = new QVBoxLayout(this);
    setRoom(*layout, kWindowSpacing);
    layout->addWidget(new platform::MenuBarWidget(mainBar_, {mainbar::ToolBand}, this));
    for (int i = 0; i < 2; ++i) {
        buildPanel(i);
        layout->addWidget(panels_[static_cast<std::size_t>(i)].Show_Frame, 1);
    }
    layout->addWidget(new platform::MenuBarWidget(mainBar_, {mainbar::StatusBand}, this));
    resize(initialSize());
}

QSize MainForm::initialSize() const
{
    const QSize natural = layout()->totalSizeHint();
    const QScreen* where = screen();
    return where ? natural.boundedTo(where->availableGeometry().size()) : natural;
}

MainForm::~MainForm()
{
    // The loop goes first: it must not call into panels or controls being destroyed.
    loop_.reset();
    for (auto& control : usbgj_) {
        control->DataReceived = nullptr;
        control->TransferTimeout = nullptr;
        control->DeviceNotify = nullptr;
    }
}

void MainForm::buildPanel(int index)
{
    UnitPanel& p = panels_[static_cast<std::size_t>(index)];
    p.Show_Frame = new QFrame(this);
    p.Show_Frame->setFrameShape(QFrame::Box);
    // No unit is online before probing: the panel starts greyed.
    p.Show_Frame->setEnabled(false);
    auto* layout = new QVBoxLayout(p.Show_Frame);
    setRoom(*layout, kPanelSpacing);

    p.Show_Label = new QLabel(index == 0 ? QStringLiteral("第一台采控器相关数据") : QStringLiteral("第二台采控器相关数据"),
                              p.Show_Frame);
    layout->addWidget(p.Show_Label);

    p.Show_Bar = std::make_unique<platform::MenuBar>(QStringLiteral("Show_Bar%1").arg(index));
    platform::MenuBand* menu = p.Show_Bar->addBand(QStringLiteral("MainMenu"), platform::MenuBand::Kind::MenuLine);
    const struct {
        const char* key;
        const char* caption;
        const char* popup;
    } openers[] = {
        {"Menu_Command", "命令", "SubMenu_Command"},
        {"Menu_Cursor_Control", "光标控制", "SubMenu_Cursor_Control"},
        {"Menu_Progress_Control", "过程控制", "SubMenu_Progress_Control"},
        {"Menu_Other", "其他操作", "SubMenu_Other"},
        {"Menu_Valve_Control", "阀门控制", "SubMenu_Valve_Control"},
        {"Menu_Show_Information", "查看试验信息", "SubMenu_Show_Information"},
    };
    for (const auto& o : openers) {
        p.Show_Bar->addBand(QString::fromUtf8(o.popup), platform::MenuBand::Kind::Popup);
        menu->addOpener(QString::fromUtf8(o.key), QString::fromUtf8(o.caption), QString::fromUtf8(o.popup));
    }
    menu->addTool(QStringLiteral("Test_Command"), QStringLiteral("测试"));
    menu->addTool(QStringLiteral("Menu_SaveData"), QStringLiteral("保存数据"));
    menu->addTool(QStringLiteral("Menu_Save_f0"), QStringLiteral("保存零点校正结果"));
    platform::MenuBand* prompt = p.Show_Bar->addBand(QStringLiteral("Prompt"), platform::MenuBand::Kind::StatusBar);
    prompt->addPane(QStringLiteral("StatusBar_Prompt"), QStringLiteral("状态："), true);
    p.barWidget = new platform::MenuBarWidget(*p.Show_Bar, {}, p.Show_Frame);
    layout->addWidget(p.barWidget);

    // Designed 14895 x 2955 twips for the first unit, 14895 x 2940 for the second.
    p.Show_Grid = new UnitGrid(index == 0 ? 2955 : 2940, p.Show_Frame);
    QFont gridFont(QStringLiteral("宋体"));
    gridFont.setPointSizeF(14.25);
    p.Show_Grid->setFont(gridFont);
    p.Show_Grid->horizontalHeader()->hide();
    p.Show_Grid->verticalHeader()->hide();
    p.Show_Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    p.Show_Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(p.Show_Grid, 1);

    // The pressure label, then the lamps in one line: each valve lamp under its label,
    // the run lamp without one; every lamp names its valve in its tool tip.
    auto* lamps = new QGridLayout;
    lamps->setVerticalSpacing(0);
    lamps->setHorizontalSpacing(6);
    p.YL_Label = new QLabel(p.Show_Frame);
    lamps->addWidget(p.YL_Label, 1, 0);
    lamps->setColumnStretch(0, 1);
    const struct {
        Lamp** lamp;
        const char* label;
        const char* toolTip;
    } lampTable[] = {
        {&p.Shape_Net[0], "1", "一号网络阀"}, {&p.Shape_Net[1], "2", "二号网络阀"},
        {&p.Shape_Net[2], "3", "三号网络阀"}, {&p.Shape_Net[3], "4", "四号网络阀"},
        {&p.Shape_Net[4], "5", "五号网络阀"}, {&p.Shape_Net[5], "6", "六号网络阀"},
        {&p.Shape_Net[6], "7", "七号网络阀"}, {&p.Shape_Net[7], "8", "八号网络阀"},
        {&p.Shape_PQ, "A", "排气阀"},          {&p.Shape_GDY, "B", "高低压切换阀"},
        {&p.Shape_GYBH, "C", "高压保护阀"},    {&p.Shape_Run, "", "通讯状态"},
    };
    int column = 1;
    for (const auto& l : lampTable) {
        *l.lamp = new Lamp(p.Show_Frame);
        (*l.lamp)->setToolTip(QString::fromUtf8(l.toolTip));
        if (*l.label)
            lamps->addWidget(new QLabel(QString::fromUtf8(l.label), p.Show_Frame), 0, column, Qt::AlignHCenter);
        lamps->addWidget(*l.lamp, 1, column, Qt::AlignHCenter);
        ++column;
    }
    layout->addLayout(lamps);

    auto* buttons = new QHBoxLayout;
    const struct {
        QPushButton* UnitPanel::*member;
        const char* caption;
    } six[] = {
        {&UnitPanel::Command_StartupCKQ, "启动采控器"},   {&UnitPanel::Command_Statusinitialization, "状态初始化"},
        {&UnitPanel::Command_SenorZero_YL, "压力归零"},  {&UnitPanel::Command_AddP0, "加零点"},
        {&UnitPanel::Command_SenorZero_WY, "位移归零"},  {&UnitPanel::Command_TestBegin, "开始试验"},
    };
    for (const auto& b : six) {
        p.*(b.member) = new QPushButton(QString::fromUtf8(b.caption), p.Show_Frame);
        buttons->addWidget(p.*(b.member));
    }
    layout->addLayout(buttons);
}

void MainForm::showLamp(std::int16_t index)
{
    if (runLampPainter_) {
        runLampPainter_(index);
        return;
    }
    const QColor colour = loop_->Shape_Run[static_cast<std::size_t>(index)];
    panels_[static_cast<std::size_t>(index)].Shape_Run->setColors(colour, colour);
}

void tellAlreadyRunning(platform::Prompter& prompter)
{
    prompter.information(kPromptTitle, QStringLiteral("全自动Kavrel已经启动"));
}

bool MainForm::load(std::unique_ptr<QLockFile> heldLock)
{
    lock_ = heldLock ? std::move(heldLock) : takeProgramFolder(prompter_);
    if (!lock_) {
        loop_->Exit_Requested = true;
        return false;
    }
    QDir().mkpath(platform::programPath(QStringLiteral("Temporary")));
    loop_->start();
    return true;
}

QStringList MainForm::endWithoutWindow()
{
    const QStringList failed = loop_->writeBackUnitConfigs();
    lock_.reset();
    return failed;
}

void MainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        fitFrameOnScreen();
}

// The window opens where the window manager puts it, cut to the screen's work area with
// its frame and caption, so that the whole frame (caption and status band included)
// lies on the screen.
void MainForm::fitFrameOnScreen()
{
    platform::placeOpeningWindow(*this, platform::OpeningPlace::AsPlaced);
}

void MainForm::closeEvent(QCloseEvent* event)
{
    if (loop_->requestClose())
        event->accept();
    else
        event->ignore();
}

} // namespace console
