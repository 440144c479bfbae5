// The console put together as the program runs it: the bench's units brought online,
// a panel button's command answered by the unit, the reply handled and the status polls
// decoded into the panel, the menus filled and enabled by state.
#include "bench/benchset.h"
#include "bench/unit.h"
#include "console/commandcode.h"
#include "console/pollloop.h"
#include "console/status.h"
#include "console/kavrelparts.h"
#include "console/mainform.h"
#include "console/views.h"
#include "params/database.h"
#include "params/defaultparams.h"
#include "params/installsetup.h"
#include "params/pack.h"
#include "params/paramdb.h"
#include "platform/menuband.h"
#include "platform/vbnum.h"
#include "records/installfiles.h"
#include "records/liveview.h"
#include "records/recordbrowser.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/console/benchrun.h"
#include "tests/console/consoleprogram.h"
#include "tests/records/browsing.h"
#include "tests/support/gridcolumns.h"
#include "tests/support/screenchild.h"
#include "tests/support/screenfilling.h"
#include "tests/support/testsupport.h"
#include "tests/support/virtualx.h"
#include "tests/support/xserver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDeadlineTimer>
#include <QScreen>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <QSet>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QLockFile>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

using testsupport::TempHome;

using Program = consoletest::ConsoleProgram;
using consoletest::probeBenchUnits;
using consoletest::runIntoTheSixthStage;
using consoletest::startDefaultRun;

TEST(KavrelParts, UnitMenusHoldTheirItems)
{
    TempHome home;
    Program p;
    platform::MenuBar& bar = *p.form.panel(0).Show_Bar;
    EXPECT_EQ(bar.band(QStringLiteral("SubMenu_Command"))->toolCount(), 6);
    EXPECT_EQ(bar.band(QStringLiteral("SubMenu_Valve_Control"))->toolCount(), 20);
    EXPECT_EQ(bar.tool(QStringLiteral("SubMenu_Show_Information"), QStringLiteral("SubMenu_CheckParameter"))->caption(),
              QStringLiteral("检查参数"));
}

TEST(KavrelParts, AStartedUnitIsPolledAndItsStatusReachesThePanel)
{
    TempHome home;
    Program p;
    bench::BenchSet set(p.chips);
    ASSERT_NO_FATAL_FAILURE(probeBenchUnits(home, p, set));
    console::PollLoop& loop = p.form.loop();
    EXPECT_TRUE(p.form.panel(0).Command_StartupCKQ->isEnabled());

    p.prompter.clear();
    p.form.panel(0).Command_StartupCKQ->click();
    for (int i = 0; i < 5000 && loop.Unit_State[0] < 2; ++i)
        p.step(1);
    EXPECT_GE(loop.Unit_State[0], 2) << p.prompter.messageTexts().join(QStringLiteral(" | ")).toStdString();
    for (const QString& text : p.prompter.messageTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("尚未建成"))) << text.toStdString();

    // The status polls are decoded into the panel: its pane and channel cells.
    p.step(3000);
    EXPECT_TRUE(p.paneText(0).startsWith(QStringLiteral("状态"))) << p.paneText(0).toStdString();
    EXPECT_FALSE(p.form.panel(0).Show_Grid->item(1, 1) == nullptr);
    // Started: status initialisation is offered, the test start not yet.
    EXPECT_TRUE(p.form.panel(0).Command_Statusinitialization->isEnabled());
    EXPECT_FALSE(p.form.panel(0).Command_TestBegin->isEnabled());
    EXPECT_TRUE(p.form.panel(0).Show_Bar->tool(QStringLiteral("SubMenu_Command"), QStringLiteral("SubMenu_StatusInitialization"))
                    ->isEnabled());
}

namespace {

// Runs the unit's test to its end, until a status poll has seen it finished.
void runToItsEnd(Program& p, bench::BenchSet& set)
{
    for (int hour = 0; hour < 24 * 30 && set.unit(0).state() != bench::State_WaitSaveData; ++hour)
        set.advance(3'600'000);
    ASSERT_EQ(set.unit(0).state(), bench::State_WaitSaveData);
    p.step(2000);
}

// Runs the unit's test to its end and saves it with "保存数据", as the operator does.
void finishAndSave(Program& p, bench::BenchSet& set)
{
    ASSERT_NO_FATAL_FAILURE(runToItsEnd(p, set));

    p.prompter.clear();
    ASSERT_TRUE(p.form.panel(0).Show_Bar->click(QStringLiteral("MainMenu"), QStringLiteral("Menu_SaveData")));
    const QString saved = QStringLiteral("第1台采集器，保存数据成功");
    for (int i = 0; i < 60000 && !p.prompter.messageTexts().contains(saved); ++i)
        p.step(1);
    ASSERT_TRUE(p.prompter.messageTexts().contains(saved)) << p.prompter.messageTexts().join(QStringLiteral(" | ")).toStdString();
}

} // namespace

// A whole test as an operator runs it: the unit is run to its end through the console's
// commands, and its run is saved with "保存数据" into the record database.
TEST(KavrelParts, AFinishedRunIsSavedIntoTheRecordDatabase)
{
    TempHome home;
    const QString password = QStringLiteral("test-password");
    Program p;
    bench::BenchSet set(p.chips);
    startDefaultRun(home, p, set, password);
    if (HasFatalFailure())
        return;
    QString error;
    ASSERT_NO_FATAL_FAILURE(finishAndSave(p, set));
    EXPECT_EQ(p.prompter.records().front().box.text, QStringLiteral("确定要保存第1台采集器的数据吗？"));

    params::Database db;
    ASSERT_TRUE(params::OpenJetDatabase(db, home.file(QStringLiteral("Data/GJData.dat")), password, error))
        << error.toStdString();
    params::Statement samples(db, QStringLiteral("SELECT COUNT(*) FROM TY_Information"));
    ASSERT_EQ(samples.step(), params::Statement::Step::Row);
    EXPECT_EQ(samples.integer(0), 64);
    params::Statement stages(db, QStringLiteral("SELECT COUNT(*) FROM StepData"));
    ASSERT_EQ(stages.step(), params::Statement::Step::Row);
    EXPECT_EQ(stages.integer(0), 64 * 9);
    EXPECT_EQ(p.form.USBGJ(0).ProgressValue(), 100);
}

// A bench unit that has run for 4700 hours (beyond the 24 bits of seconds a load-apply
// time holds) before the test: the times the operator reads are those of the test, in
// the loads view mid-run, in the run image saved and in the record browser.
TEST(KavrelParts, TheLoadApplyTimesOfAUnitThatRanForMonthsAreThoseOfTheTest)
{
    TempHome home;
    const QString password = QStringLiteral("test-password");
    Program p;
    bench::BenchSet set(p.chips);
    startDefaultRun(home, p, set, password, 4700);
    if (HasFatalFailure())
        return;
    set.advance(2LL * 24 * 3'600'000 + 6 * 3'600'000);  // 54 hours into the test: stage 3 loaded
    p.step(2000);

    // The loads view opens modally; it is closed as soon as it shows.
    bool shown = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* view = p.form.findChild<console::Form_PlusPressure*>(); view && view->isVisible()) {
            shown = true;
            view->reject();
        }
    });
    closer.start(0);
    p.prompter.clear();
    ASSERT_TRUE(p.form.panel(0).Show_Bar->click(QStringLiteral("SubMenu_Show_Information"), QStringLiteral("SubMenu_ShowPlusPressure")));
    for (int i = 0; i < 20000 && !shown; ++i)
        p.step(1);
    closer.stop();
    ASSERT_TRUE(shown) << p.prompter.messageTexts().join(QStringLiteral(" | ")).toStdString();
    const QTableWidget& loads = *p.form.findChild<console::Form_PlusPressure*>()->ShowGrid;
    // Each stage of the default schedule lasts about a day: stage 1 loaded after the
    // unit's 3 s, stages 2 and 3 a day and two days into the test, the rest not yet.
    EXPECT_EQ(loads.item(1, 2)->text(), QStringLiteral("00:00:03"));
    for (int row = 2; row <= 3; ++row) {
        const int hours = loads.item(row, 2)->text().section(QLatin1Char(':'), 0, 0).toInt();
        EXPECT_GE(hours, 24 * (row - 1)) << loads.item(row, 2)->text().toStdString();
        EXPECT_LT(hours, 24 * (row - 1) + 6) << loads.item(row, 2)->text().toStdString();
    }
    EXPECT_EQ(loads.item(4, 2)->text(), QStringLiteral("没有加荷"));

    ASSERT_NO_FATAL_FAILURE(finishAndSave(p, set));

    // The run image as saved (the last image, \data.dat): the distinct loads' times, each
    // within the month the test ran.
    const platform::Bytes image = testsupport::readBytes(home.file(QStringLiteral("data.dat")));
    ASSERT_GE(image.size(), 342u);
    auto timeAt = [&image](int k) { return image[267 + 3 * k] | image[268 + 3 * k] << 8 | image[269 + 3 * k] << 16; };
    EXPECT_EQ(timeAt(0), 3);
    for (int k = 1; k < 24 && timeAt(k) != 0; ++k) {
        EXPECT_GT(timeAt(k), timeAt(k - 1)) << k;
        EXPECT_LT(timeAt(k), 30 * 24 * 3600) << k;
    }

    // The record browser shows the same times for the run's stages (a repeated load has
    // none of its own).
    QStringList imageTimes;
    for (int k = 0; k < 24 && timeAt(k) != 0; ++k)
        imageTimes << QStringLiteral("%1:%2:%3")
                          .arg(timeAt(k) / 3600, 2, 10, QLatin1Char('0'))
                          .arg(timeAt(k) / 60 % 60, 2, 10, QLatin1Char('0'))
                          .arg(timeAt(k) % 60, 2, 10, QLatin1Char('0'));
    records::DataBaseForm browser(p.prompter);
    ASSERT_EQ(browser.tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* project = browser.tree()->topLevelItem(0);
    ASSERT_GE(project->childCount(), 1);
    ASSERT_GE(project->child(0)->childCount(), 1);
    browsing::Browsing::click(browser, project->child(0)->child(0));
    const QTableWidget& stages = *browser.stageGrid();
    ASSERT_EQ(stages.item(0, 3)->text(), QStringLiteral("加荷时间"));
    QStringList browsed;
    for (int row = 1; row < stages.rowCount(); ++row)
        if (stages.item(row, 3) && !stages.item(row, 3)->text().isEmpty())
            browsed << stages.item(row, 3)->text();
    EXPECT_EQ(browsed, imageTimes);
    EXPECT_EQ(browsed.value(0), QStringLiteral("00:00:03"));
}

// Mid-run the operator looks at the channels: the view shows the stages the unit has
// reached with the schedule's loads, and t90 readings at the schedule's times.
TEST(KavrelParts, TheLiveChannelViewShowsTheStagesReachedSoFar)
{
    TempHome home;
    Program p;
    bench::BenchSet set(p.chips);
    ASSERT_NO_FATAL_FAILURE(runIntoTheSixthStage(home, p, set));

    p.prompter.clear();
    auto waitForCaption = [&](const QString& caption) {
        for (int i = 0; i < 20000 && !(p.parts.liveView() && p.parts.liveView()->windowTitle() == caption); ++i)
            p.step(1);
    };
    ASSERT_TRUE(p.form.panel(0).Show_Bar->click(QStringLiteral("SubMenu_Show_Information"), QStringLiteral("SubMenu_ShowData")));
    waitForCaption(QStringLiteral("第1台采集器，第1通道数据"));
    records::Form_ShowData* view = p.parts.liveView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(p.prompter.messageTexts().isEmpty()) << p.prompter.messageTexts().join(QStringLiteral(" | ")).toStdString();

    const params::CS_Record schedule = params::defaultRecord(params::kBenchUnits[0], params::kBenchDataLength);
    const std::vector<records::LiveStage>& stages = view->Stage_List();
    ASSERT_GE(stages.size(), 5u);
    ASSERT_LE(stages.size(), 6u);
    int t90Stages = 0;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        EXPECT_EQ(view->Grid_Step->item(static_cast<int>(i) + 1, 2)->text(), platform::format1(schedule.HZ[i])) << i;
        const bool t90 = schedule.CJSJ[i] == 0;
        EXPECT_EQ(view->Grid_Step->item(static_cast<int>(i) + 1, 1)->text().contains(QLatin1Char('T')), t90) << i;
        if (!t90 || i + 1 == stages.size())
            continue;
        ++t90Stages;
        ASSERT_EQ(stages[i].Readings.size(), 20u) << i;
        EXPECT_EQ(stages[i].Readings[15].Seconds, 64 * 60);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(stages[i].Readings[16 + static_cast<std::size_t>(k)].Seconds, schedule.T90[k] * 60) << i;
    }
    EXPECT_GE(t90Stages, 1);

    view->Command_next->click();
    waitForCaption(QStringLiteral("第1台采集器，第2通道数据"));
    EXPECT_EQ(p.parts.liveView(), view);
    const std::size_t shown = view->Stage_List().size();
    EXPECT_GE(shown, 5u);

    // A request that gets no reply: the console says so, the window stays as it was.
    set.wire(0).injectFault(bench::WireFault::NoReply, bench::WireEnd::kAlways);
    view->Command_next->click();
    const QString failed = QStringLiteral("第1台采集器，读取第3通道数据失败");
    for (int i = 0; i < 20000 && !p.prompter.messageTexts().contains(failed); ++i)
        p.step(1);
    EXPECT_TRUE(p.prompter.messageTexts().contains(failed)) << p.prompter.messageTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(view->windowTitle(), QStringLiteral("第1台采集器，第2通道数据"));
    EXPECT_EQ(view->Stage_List().size(), shown);
    set.wire(0).injectFault(bench::WireFault::None);

    // Closed, the window is made anew by the next reply.
    view->close();
    p.prompter.clear();
    ASSERT_TRUE(p.form.panel(0).Show_Bar->click(QStringLiteral("SubMenu_Show_Information"), QStringLiteral("SubMenu_ShowData")));
    waitForCaption(QStringLiteral("第1台采集器，第1通道数据"));
    ASSERT_NE(p.parts.liveView(), nullptr);
    EXPECT_TRUE(p.parts.liveView()->isVisible());
    EXPECT_GE(p.parts.liveView()->Stage_List().size(), 5u);
}

// Run only as the child of the test below, on the screen it names: mid-run the operator
// opens each view of the unit's information menu; each shows every column of its grids
// inside its window.
TEST(KavrelParts, DISABLED_TheUnitsViewsShowEveryColumnInsideTheirWindowOnTheScreenGiven)
{
    screenchild::expectGivenScreen();
    TempHome home;
    Program p;
    bench::BenchSet set(p.chips);
    ASSERT_NO_FATAL_FAILURE(runIntoTheSixthStage(home, p, set));
    p.form.show();
    QApplication::processEvents();

    // The views are made once and kept, shown or not: the shown one of a kind.
    auto shown = [&p]<typename View>() -> QDialog* {
        for (QDialog* window : p.form.findChildren<QDialog*>())
            if (dynamic_cast<View*>(window) && window->isVisible())
                return window;
        return nullptr;
    };
    struct View {
        const char* item;
        std::function<QDialog*()> window;
        std::function<std::vector<const QTableWidget*>(QDialog&)> grids;
    };
    const View views[] = {
        {"SubMenu_ShowNextTime", [&] { return shown.operator()<console::Form_NextTime>(); },
         [](QDialog& w) { return std::vector<const QTableWidget*>{dynamic_cast<console::Form_NextTime&>(w).ShowGrid}; }},
        {"SubMenu_ShowPlusPressure", [&] { return shown.operator()<console::Form_PlusPressure>(); },
         [](QDialog& w) { return std::vector<const QTableWidget*>{dynamic_cast<console::Form_PlusPressure&>(w).ShowGrid}; }},
        {"SubMenu_ShowData", [&] { return shown.operator()<records::Form_ShowData>(); },
         [](QDialog& w) {
             auto& view = dynamic_cast<records::Form_ShowData&>(w);
             return std::vector<const QTableWidget*>{view.Grid_Step, view.Grid_Data};
         }},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.item);
        // Checked once the view shows (a modal one from inside its loop), then closed.
        bool checked = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QDialog* window = v.window();
            if (checked || !window)
                return;
            checked = true;
            const std::vector<const QTableWidget*> grids = v.grids(*window);
            ASSERT_FALSE(grids.empty());
            EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry()));
            for (const QTableWidget* grid : grids) {
                EXPECT_FALSE(grid->item(1, 1)->text().isEmpty()) << grid->objectName().toStdString();
                EXPECT_EQ(testsupport::columnsNotWhole(*grid).join(QStringLiteral(" | ")).toStdString(), "")
                    << grid->objectName().toStdString();
            }
            window->close();
        });
        watch.start(0);
        p.prompter.clear();
        ASSERT_TRUE(p.form.panel(0).Show_Bar->click(QStringLiteral("SubMenu_Show_Information"), QString::fromLatin1(v.item)));
        for (int i = 0; i < 20000 && !checked; ++i) {
            p.step(1);
            QApplication::processEvents();
        }
        EXPECT_TRUE(checked) << p.prompter.messageTexts().join(QStringLiteral(" | ")).toStdString();
    }
}

TEST(KavrelParts, TheUnitsViewsShowEveryColumnInsideTheirWindowOnALargeAndASmallScreen)
{
    screenchild::expectPassesOnScreens(QStringLiteral("KavrelParts.DISABLED_TheUnitsViewsShowEveryColumnInsideTheirWindowOnTheScreenGiven"));
}

namespace {

// Records what each modal window shows while it is up, instead of entering its loop.
class RecordingHost : public console::ViewHost {
public:
    struct Shown {
        QString title;
        QWidget* owner = nullptr;
        QString database;
        QStringList projects;
    };
    void showModal(QDialog& window) override
    {
        Shown shown{window.windowTitle(), window.parentWidget(), {}, {}};
        if (auto* browser = dynamic_cast<records::DataBaseForm*>(&window)) {
            shown.database = browser->databasePath();
            for (int i = 0; i < browser->tree()->topLevelItemCount(); ++i)
                shown.projects << browser->tree()->topLevelItem(i)->text(0);
        }
        modal.push_back(shown);
    }
    void showModeless(QDialog& window) override { window.show(); }
    std::vector<Shown> modal;
};

// The console with a recording view host given to its parts, its units not probed.
struct HostedConsole {
    platform::SimulatedChipLibrary chips;
    platform::ManualTickerFactory tickers;
    platform::FakePrompter prompter;
    RecordingHost host;
    console::KavrelParts parts{prompter, &host};
    console::MainForm form{chips, tickers, prompter, parts};

    HostedConsole()
    {
        parts.attach(form);
        form.exitPause = [] {};
        form.endProgram = [] {};
        form.loop().Probing = false;
    }
    ~HostedConsole() { parts.detach(); }
    HostedConsole(const HostedConsole&) = delete;
    HostedConsole& operator=(const HostedConsole&) = delete;

    // Clicks a tool of the main tool bar and lets the loop run the command.
    void clickTool(const QString& key)
    {
        ASSERT_TRUE(form.Main_Bar().click(QStringLiteral("ToolBar"), key));
        form.loop().tick();
    }
};

} // namespace

TEST(KavrelParts, TheToolDataBaseOpensTheRecordBrowserModallyOverTheMainWindow)
{
    TempHome home;
    const QString password = QStringLiteral("test-password");
    {
        QSettings ini(home.file(QStringLiteral("settings.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Database/Password"), password);
    }
    records::RecordInstallResult made;
    QString error;
    ASSERT_TRUE(records::makeRecordInstallation(home.path(), password, {1, 2}, false, made, error)) << error.toStdString();

    HostedConsole p;

    for (int opening = 0; opening < 2; ++opening)
        p.clickTool(QStringLiteral("DataBase"));
    ASSERT_EQ(p.host.modal.size(), 2u) << "a new window at each opening";
    for (const RecordingHost::Shown& shown : p.host.modal) {
        EXPECT_EQ(shown.title, QStringLiteral("数据库"));
        EXPECT_EQ(shown.owner, &p.form);
        EXPECT_EQ(shown.database, home.file(QStringLiteral("Data/GJData.dat")));
        EXPECT_TRUE(shown.projects.isEmpty());
    }
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("Data/GJData.dat"))));
    EXPECT_TRUE(p.prompter.records().empty()) << p.prompter.messageTexts().join(QLatin1Char('|')).toStdString();
}

// "参数设置" opens the parameter window through the view host given to the parts, as the
// record browser does (the program's own host is made only when none is given).
TEST(KavrelParts, TheToolSetParameterOpensTheParameterWindowThroughTheGivenViewHost)
{
    TempHome home;
    ASSERT_NO_FATAL_FAILURE(consoletest::makeParamInstallation(home.path(), QStringLiteral("test-password")));

    HostedConsole p;

    p.clickTool(QStringLiteral("Set_Parameter"));
    ASSERT_EQ(p.host.modal.size(), 1u);
    EXPECT_EQ(p.host.modal[0].title, QStringLiteral("参数设置"));
    EXPECT_EQ(p.host.modal[0].owner, &p.form);
    EXPECT_TRUE(p.prompter.records().empty()) << p.prompter.messageTexts().join(QLatin1Char('|')).toStdString();
}

namespace {

// The pointer goes to `global` as the operator moves it: the X server's pointer, whose
// crossings of windows the program is told of; until `arrived` holds (or 5 s pass).
void movePointer(QPoint global, const std::function<bool()>& arrived)
{
    QCursor::setPos(global);
    for (int i = 0; i < 500 && !arrived(); ++i)
        QTest::qWait(10);
}

} // namespace

// Run only as the child of the test below, on a virtual X server.
TEST(KavrelParts, DISABLED_ABandTitleIsDrawnAsTheOthersOnceTheViewOpenedFromItsMenuIsClosedOnX11)
{
    TempHome home;
    Program p;
    bench::BenchSet set(p.chips);
    QCursor::setPos(p.form.screen()->geometry().bottomRight());
    p.form.show();
    ASSERT_NO_FATAL_FAILURE(probeBenchUnits(home, p, set));
    console::PollLoop& loop = p.form.loop();
    console::UnitPanel& panel = p.form.panel(0);
    QTest::mouseClick(panel.Command_StartupCKQ, Qt::LeftButton);
    for (int i = 0; i < 5000 && loop.Unit_State[0] < 2; ++i)
        p.step(1);
    p.step(1000);
    QTest::mouseClick(panel.Command_Statusinitialization, Qt::LeftButton);
    for (int i = 0; i < 5000 && loop.Unit_State[0] != 3; ++i)
        p.step(1);
    p.step(1000);
    ASSERT_EQ(loop.Unit_State[0], 3);

    auto* title = qobject_cast<QToolButton*>(panel.barWidget->toolWidget(QStringLiteral("MainMenu"), QStringLiteral("Menu_Show_Information")));
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(title->isEnabled());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.form));
    const QImage plain = title->grab().toImage();

    // The pointer comes to the title; the button goes down there, and up over the menu
    // it opened (which holds the pointer while it is open); the pointer goes to the item.
    QWindow* window = p.form.windowHandle();
    const QPoint titleAt = title->mapTo(&p.form, title->rect().center());
    movePointer(title->mapToGlobal(title->rect().center()), [&] { return title->underMouse(); });
    ASSERT_TRUE(title->underMouse());
    bool chosen = false;
    QTimer::singleShot(0, &p.form, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            QTest::mouseRelease(menu->windowHandle(), Qt::LeftButton, {}, menu->mapFromGlobal(title->mapToGlobal(title->rect().center())));
            for (QAction* action : menu->actions()) {
                if (action->text() != QStringLiteral("查看当前试验数据"))
                    continue;
                const QPoint at = menu->actionGeometry(action).center();
                movePointer(menu->mapToGlobal(at), [&] { return menu->activeAction() == action; });
                QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, at);
                chosen = true;
            }
        }
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();  // so that a menu left open cannot hold the test
    });
    QTest::mousePress(window, Qt::LeftButton, {}, titleAt);
    ASSERT_TRUE(chosen);
    for (int i = 0; i < 20000 && !(p.parts.liveView() && p.parts.liveView()->isVisible()); ++i)
        p.step(1);
    records::Form_ShowData* view = p.parts.liveView();
    ASSERT_TRUE(view && view->isVisible());

    // The pointer goes to the view's top right corner, where a window manager puts its
    // close button, and the window system asks the view to close.
    const QPoint corner = view->mapToGlobal(QPoint(view->width() - 5, 5));
    movePointer(corner, [&] { return QApplication::widgetAt(corner) && QApplication::widgetAt(corner)->window() == view; });
    QCloseEvent close;
    QApplication::sendEvent(view->windowHandle(), &close);
    QApplication::processEvents();
    ASSERT_FALSE(view->isVisible());
    EXPECT_TRUE(title->grab().toImage() == plain) << "the title is still drawn raised";

    // So it stays through a click elsewhere in the window.
    const QPoint elsewhere = panel.Show_Grid->mapTo(&p.form, QPoint(5, 5));
    movePointer(p.form.mapToGlobal(elsewhere), [&] { return panel.Show_Grid->viewport()->underMouse(); });
    QTest::mouseClick(window, Qt::LeftButton, {}, elsewhere);
    EXPECT_TRUE(title->grab().toImage() == plain) << "the title is still drawn raised";
}

// A band title of a unit panel is drawn as the others again once the view opened from its
// menu is closed with its title-bar button: the menu opened and its item chosen with the
// mouse, the view shown by the reply, the view closed by the window system.
TEST(KavrelParts, ABandTitleIsDrawnAsTheOthersOnceTheViewOpenedFromItsMenuIsClosed)
{
    const virtualx::ChildRun run = virtualx::runOnVirtualX(
        QStringLiteral("KavrelParts.DISABLED_ABandTitleIsDrawnAsTheOthersOnceTheViewOpenedFromItsMenuIsClosedOnX11"));
    VIRTUALX_EXPECT_PASSED(run);
}

namespace {

int colourDistance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The ink of a text in an image: the pixels further than `threshold` from the paper, and
// the box around them.
struct Ink {
    int pixels = 0;
    QRect box;
};

// The colour most pixels of an image have.
QRgb paperOf(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb most = 0;
    int count = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > count) {
            most = it.key();
            count = it.value();
        }
    return most;
}

// A cell of a grid drawn on its own, by the grid's delegate with the grid's options for
// it, on a widget of the grid's font.
class FreeCell : public QWidget {
public:
    FreeCell(QTableWidget& grid, int row, int column, QSize size, QRgb paper)
        : grid_(grid), index_(grid.model()->index(row, column)), paper_(paper)
    {
        setFont(grid.font());
        setPalette(grid.palette());
        resize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStyleOptionViewItem option = testsupport::gridItemOptions(grid_);
        option.rect = rect();
        if (grid_.selectionModel()->isSelected(index_))
            option.state |= QStyle::State_Selected;
        if (index_ == grid_.currentIndex() && grid_.hasFocus())
            option.state |= QStyle::State_HasFocus;
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgb(paper_));
        grid_.itemDelegate()->paint(&painter, option, index_);
    }

private:
    QTableWidget& grid_;
    QModelIndex index_;
    QRgb paper_;
};

// The ink of a text: where an image differs by more than `threshold` from the same image
// without the text (its paper, or the widget drawn without it).
Ink inkAgainst(const QImage& image, const QImage& bare, int threshold)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* bareLine = reinterpret_cast<const QRgb*>(bare.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (colourDistance(line[x], bareLine[x]) > threshold) {
                ++ink.pixels;
                ink.box |= QRect(x, y, 1, 1);
            }
    }
    return ink;
}

// The ink's threshold: half the largest difference of a text drawn free from its paper.
int inkThreshold(const QImage& image, const QImage& bare)
{
    int far = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* bareLine = reinterpret_cast<const QRgb*>(bare.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            far = std::max(far, colourDistance(line[x], bareLine[x]));
    }
    return far / 2;
}

QImage paperImage(QSize size, QRgb paper)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(paper);
    return image;
}

// A text shows whole when its ink has the box of the same text drawn free, and all but a
// share of its pixels: a pixel lost at an edge of the ink takes the box with it, while a
// text centred to a fraction of a pixel (one wider than its cell's text margins), or drawn
// on a button's face that shades with the button's height, shades a few edge pixels
// differently.
bool sameInk(const Ink& shown, const Ink& whole, int percent)
{
    return whole.pixels > 0 && shown.box.size() == whole.box.size() && shown.pixels * 100 >= whole.pixels * percent;
}

QString inkText(const Ink& shown, const Ink& whole, QSize in)
{
    return QStringLiteral("%1 of %2 ink pixels, %3x%4 of %5x%6, at %7,%8 in %9x%10")
        .arg(shown.pixels)
        .arg(whole.pixels)
        .arg(shown.box.width())
        .arg(shown.box.height())
        .arg(whole.box.width())
        .arg(whole.box.height())
        .arg(shown.box.left())
        .arg(shown.box.top())
        .arg(in.width())
        .arg(in.height());
}

// The texts of a grid that the screen does not show whole: each cell as `shownCell` gives
// it (an area of the grid's viewport inside the grid lines) against the same text drawn
// free in the cell's font and colours, across and down; and a text that touches its
// cell's edge where the cell has room for a pixel on each side. Adds every text it
// looked at to `seen`.
QStringList gridTextsNotWhole(QTableWidget& grid, QSet<QString>& seen, const std::function<QImage(const QRect&)>& shownCell)
{
    QStringList cut;
    const int line = grid.showGrid() ? 1 : 0;
    for (int r = 0; r < grid.rowCount(); ++r) {
        for (int c = 0; c < grid.columnCount(); ++c) {
            const QTableWidgetItem* item = grid.item(r, c);
            if (!item || item->text().isEmpty())
                continue;
            seen << item->text();
            const QRect inside(grid.columnViewportPosition(c), grid.rowViewportPosition(r), grid.columnWidth(c) - line,
                               grid.rowHeight(r) - line);
            const QImage cell = shownCell(inside);
            const QRgb paper = paperOf(cell);
            // The same cell drawn free: wider and higher by the same number of pixels on
            // each side, so that the text keeps its place to the fraction of a pixel.
            const QFontMetrics metrics(grid.font());
            const int room = std::max(0, metrics.horizontalAdvance(item->text()) - cell.width()) / 2 + metrics.height();
            const QImage free = FreeCell(grid, r, c, cell.size() + QSize(2 * room, 2 * room), paper)
                                    .grab()
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
            const int threshold = inkThreshold(free, paperImage(free.size(), paper));
            const Ink whole = inkAgainst(free, paperImage(free.size(), paper), threshold);
            const Ink shown = inkAgainst(cell, paperImage(cell.size(), paper), threshold);
            const bool roomAcross = cell.width() >= whole.box.width() + 2;
            const bool roomDown = cell.height() >= whole.box.height() + 2;
            const bool onEdge = (roomAcross && (shown.box.left() <= 0 || shown.box.right() >= cell.width() - 1)) ||
                                (roomDown && (shown.box.top() <= 0 || shown.box.bottom() >= cell.height() - 1));
            if (!sameInk(shown, whole, 98) || onEdge)
                cut << QStringLiteral("(%1,%2) %3: %4").arg(r).arg(c).arg(item->text(), inkText(shown, whole, cell.size()));
        }
    }
    return cut;
}

// The texts of a window's labels and buttons (its bands' captions and panes, the panels'
// titles, the lamps' labels, the buttons) that do not show whole: a text's ink as its
// widget draws it (the widget drawn with and without the text) against the same widget
// drawn larger by a line's height on each side, and inside what the window shows of the
// widget. Adds every text it looked at to `seen`.
QStringList widgetTextsNotWhole(QWidget& window, QSet<QString>& seen)
{
    QStringList cut;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        auto* label = qobject_cast<QLabel*>(widget);
        auto* button = qobject_cast<QAbstractButton*>(widget);
        const QString text = label ? label->text() : button ? button->text() : QString();
        if (!widget->isVisible() || text.isEmpty())
            continue;
        seen << text;
        auto setText = [&](const QString& t) { label ? label->setText(t) : button->setText(t); };
        // Drawn at `size` (whatever size it is held to) with its text and without it;
        // then back as it was.
        auto drawn = [&](QSize size) {
            const QRect was = widget->geometry();
            const QSize least = widget->minimumSize();
            const QSize most = widget->maximumSize();
            widget->setMinimumSize(0, 0);
            widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            widget->resize(size);
            const QImage with = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
            setText(QString());
            const QImage without = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
            setText(text);
            widget->setMinimumSize(least);
            widget->setMaximumSize(most);
            widget->setGeometry(was);
            return std::pair{with, without};
        };
        const int room = QFontMetrics(widget->font()).height();
        const auto [with, without] = drawn(widget->size());
        const auto [freeWith, freeWithout] = drawn(widget->size() + QSize(2 * room, 2 * room));
        const int threshold = inkThreshold(freeWith, freeWithout);
        const Ink whole = inkAgainst(freeWith, freeWithout, threshold);
        const Ink shown = inkAgainst(with, without, threshold);
        const bool hidden = !(QRegion(shown.box) - widget->visibleRegion()).isEmpty();
        if (!sameInk(shown, whole, 95) || hidden)
            cut << QStringLiteral("%1 \"%2\": %3%4")
                       .arg(QString::fromLatin1(widget->metaObject()->className()), text,
                            inkText(shown, whole, widget->size()),
                            hidden ? QStringLiteral(", partly outside what the window shows of it") : QString());
    }
    return cut;
}

// The first few of a list, and how many there are.
std::string firstOf(const QStringList& list)
{
    return list.isEmpty() ? std::string()
                          : QStringLiteral("%1 of them: ").arg(list.size()).toStdString() +
                                list.mid(0, 4).join(QStringLiteral(" | ")).toStdString();
}

QString columnWidths(const QTableWidget& grid)
{
    QStringList widths;
    for (int c = 0; c < grid.columnCount(); ++c)
        widths << QString::number(grid.columnWidth(c));
    return widths.join(QLatin1Char(' '));
}

std::string rectText(const QRect& r)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
}

const QString kGridTextsChild =
    QStringLiteral("KavrelParts.DISABLED_TheUnitGridsShowEveryTextWholeAfterEachLayoutOnTheScreenGiven");

// The small screen, where a task bar leaves the grids less than their designed height.
constexpr QSize kSmallScreen(1024, 768);

} // namespace

// Run only as the child of the tests below, on a virtual X server of the screen they name,
// under the window manager they name or none: unit 1 has finished its test on the bench,
// so that its panel shows "试验结束" in every channel. After start-up, a click on "刷新连接",
// a click on "采集器切换" and one back, a maximise and a restore, every text of both grids is
// whole as the X server shows it, every other text of the window too, and the window's
// frame lies inside the screen's work area; at start-up each grid has at least its
// designed size (less height only under a task bar on the small screen, never rows lower
// than the text's ink).
TEST(KavrelParts, DISABLED_TheUnitGridsShowEveryTextWholeAfterEachLayoutOnTheScreenGiven)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QSize screen = screenchild::givenScreen();
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), screen);
    const QString windowManager = qEnvironmentVariable(virtualx::kWindowManagerVariable);
    xserver::XServer x;
    ASSERT_TRUE(x.ok());
    // The screen's work area as the window manager gives it: icewm's task bar takes the
    // bottom of the screen (it may set the area a moment after it took the screen).
    const bool taskBar = windowManager == QStringLiteral("icewm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return (x.workArea().height() < screen.height()) == taskBar; }, 20000))
        << "work area " << rectText(x.workArea());
    const QRect workArea = x.workArea();
    std::printf("work area %s on %dx%d under %s\n", rectText(workArea).c_str(), screen.width(), screen.height(),
                windowManager.isEmpty() ? "no window manager" : qPrintable(windowManager));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::primaryScreen()->availableGeometry() == workArea; }, 20000));

    TempHome home;
    Program p;
    bench::BenchSet set(p.chips);
    p.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.form));
    const auto id = static_cast<xcb_window_t>(p.form.winId());
    // Framed (a window manager tells its frame) and where the X server has it.
    auto settled = [&] {
        return (windowManager.isEmpty() || !p.form.windowHandle()->frameMargins().isNull()) &&
               x.onScreen(id) == p.form.geometry();
    };
    ASSERT_TRUE(QTest::qWaitFor(settled, 20000)) << rectText(x.onScreen(id)) << " against " << rectText(p.form.geometry());
    ASSERT_NO_FATAL_FAILURE(startDefaultRun(home, p, set, QStringLiteral("test-password")));
    ASSERT_NO_FATAL_FAILURE(runToItsEnd(p, set));
    console::PollLoop& loop = p.form.loop();

    // The current unit's panel once status polls have filled it again.
    auto pollShown = [&] {
        QApplication::processEvents();
        for (int i = 0; i < 20000 && loop.Probing; ++i)
            p.step(1);
        p.step(2000);
        const QTableWidget& grid = *p.form.panel(loop.Current_Unit).Show_Grid;
        for (int i = 0; i < 5000 && !(grid.item(1, 1) && !grid.item(1, 1)->text().isEmpty()); ++i)
            p.step(1);
        QApplication::processEvents();
    };
    auto clickTool = [&](const QString& key) {
        QWidget* tool = nullptr;
        for (platform::MenuBarWidget* bar : p.form.findChildren<platform::MenuBarWidget*>())
            if (QWidget* w = bar->toolWidget(console::mainbar::ToolBand, key))
                tool = w;
        ASSERT_NE(tool, nullptr) << key.toStdString();
        ASSERT_TRUE(tool->isEnabled()) << key.toStdString();
        QTest::mouseClick(tool, Qt::LeftButton);
        p.step(100);
        pollShown();
    };
    // What the screen shows now: the window drawn and on the X server.
    auto screenShot = [&] {
        p.form.repaint();
        xserver::syncWithProgram();
        const QImage shot = x.capture(QRect(QPoint(0, 0), screen));
        EXPECT_FALSE(shot.isNull());
        return shot;
    };
    // The window lies whole in the work area: its frame; maximised, the window itself
    // (icewm puts a maximised window's borders past the screen's edges).
    auto check = [&](const char* path) {
        SCOPED_TRACE(path);
        const QRect frame = x.outerOnScreen(id);
        std::printf("%s: window %s, frame %s\n", path, rectText(x.onScreen(id)).c_str(), rectText(frame).c_str());
        const QRect placed = p.form.isMaximized() ? x.onScreen(id) : frame;
        EXPECT_TRUE(workArea.contains(placed)) << "window " << rectText(placed) << ", work area " << rectText(workArea);
        const QPoint window = x.onScreen(id).topLeft();
        for (std::int16_t unit = 0; unit < 2; ++unit) {
            QTableWidget& grid = *p.form.panel(unit).Show_Grid;
            const std::string where = "unit " + std::to_string(unit + 1) + ", grid " + rectText(grid.geometry()) +
                                      ", columns " + columnWidths(grid).toStdString();
            std::printf("  %s\n", where.c_str());
            auto texts = [&](QSet<QString>& seen) {
                const QImage shot = screenShot();
                const QPoint viewport = window + grid.viewport()->mapTo(&p.form, QPoint(0, 0));
                return gridTextsNotWhole(grid, seen, [&](const QRect& inside) {
                    return shot.copy(inside.translated(viewport)).convertToFormat(QImage::Format_RGB32);
                });
            };
            QSet<QString> seen;
            EXPECT_EQ(firstOf(texts(seen)), "") << where;
            for (const char* shown : {"通道", "实时值", "1", "64"}) {
                EXPECT_TRUE(seen.contains(QString::fromUtf8(shown))) << where << ": " << shown;
            }
            if (unit == 0 && loop.Current_Unit == 0) {
                EXPECT_TRUE(seen.contains(QStringLiteral("试验结束"))) << where;
            }
            // What the bench does not show in this panel: every channel at its end and
            // every channel at the lowest reading, as status replies bring them.
            const struct {
                std::uint8_t channelState;
                std::uint16_t reading;
                const char* text;
            } replies[] = {{254, 0, "试验结束"}, {0, 0xFFFF, "-32.767"}};
            for (const auto& reply : replies) {
                p.parts.Show_Status(loop, unit, consoletest::everyChannel(loop.Unit_State[static_cast<std::size_t>(unit)],
                                                                          reply.channelState, reply.reading));
                QApplication::processEvents();
                QSet<QString> shown;
                EXPECT_EQ(firstOf(texts(shown)), "") << where;
                EXPECT_TRUE(shown.contains(QString::fromUtf8(reply.text))) << where;
            }
        }
        QSet<QString> seen;
        EXPECT_EQ(firstOf(widgetTextsNotWhole(p.form, seen)), "");
        for (const char* shown : {"刷新连接", "第一台采控器相关数据", "第二台采控器相关数据", "查看试验信息", "C", "开始试验"}) {
            EXPECT_TRUE(seen.contains(QString::fromUtf8(shown))) << shown;
        }
    };
    // Maximised and restored as the operator does it, through the window manager (a
    // client message to the root window, as a pager or a window tool sends it); without
    // one, where nothing maximises a window, resized to the screen and back through the X
    // server. The request is sent again while it has not been acted on: a window manager
    // may drop one that comes while it is still busy with the window.
    const QRect normal = x.onScreen(id);
    auto maximise = [&](bool on) {
        auto done = [&] {
            const QRect shown = x.onScreen(id);
            if (shown != p.form.geometry())
                return false;
            if (windowManager.isEmpty())
                return shown == (on ? QRect(QPoint(0, 0), screen) : normal);
            return p.form.isMaximized() == on && (shown == normal) != on;
        };
        for (QDeadlineTimer deadline(60000); !deadline.hasExpired();) {
            if (windowManager.isEmpty())
                x.configure(id, on ? QRect(QPoint(0, 0), screen) : normal);
            else
                screenfilling::request(x, p.form, screenfilling::kMaximised, on);
            if (QTest::qWaitFor(done, 1000))
                return;
        }
        FAIL() << (on ? "not maximised: " : "not restored: ") << rectText(x.onScreen(id)) << ", was " << rectText(normal);
    };

    pollShown();
    ASSERT_EQ(loop.Current_Unit, 0);
    ASSERT_TRUE(QTest::qWaitFor(settled, 20000)) << rectText(x.onScreen(id)) << " against " << rectText(p.form.geometry());
    // The grids at start-up: at least their designed size; under a task bar on the small
    // screen at least nine rows of 21 px (19 px of ink, a grid line and a pixel).
    const int designed[] = {2955 / 15, 2940 / 15};
    for (int unit = 0; unit < 2; ++unit) {
        const QSize grid = p.form.panel(unit).Show_Grid->size();
        EXPECT_GE(grid.width(), 14895 / 15) << "unit " << unit + 1;
        EXPECT_GE(grid.height(), taskBar && screen == kSmallScreen ? 9 * 21 : designed[unit]) << "unit " << unit + 1;
    }
    check("start-up");
    ASSERT_NO_FATAL_FAILURE(clickTool(console::mainbar::Refresh_Communication));
    check("刷新连接");
    ASSERT_NO_FATAL_FAILURE(clickTool(console::mainbar::change_Port));
    ASSERT_EQ(loop.Current_Unit, 1);
    check("采集器切换");
    ASSERT_NO_FATAL_FAILURE(clickTool(console::mainbar::change_Port));
    ASSERT_EQ(loop.Current_Unit, 0);
    check("采集器切换 back");
    ASSERT_NO_FATAL_FAILURE(maximise(true));
    pollShown();
    check("maximised");
    ASSERT_NO_FATAL_FAILURE(maximise(false));
    pollShown();
    check("restored");
}

namespace {

// The child above on the large and the small screen under `windowManager` (empty: none).
void expectGridTextsWholeUnder(const QString& windowManager)
{
    for (const QSize screen : screenchild::kOperatorScreens) {
        SCOPED_TRACE(screen.width());
        VIRTUALX_EXPECT_PASSED(virtualx::runOnVirtualX(kGridTextsChild, virtualx::Options{screen, windowManager}));
    }
}

} // namespace

TEST(KavrelParts, TheUnitGridsShowEveryTextWholeAfterEachLayoutOnALargeAndASmallScreenWithoutAWindowManager)
{
    expectGridTextsWholeUnder(QString());
}

TEST(KavrelParts, TheUnitGridsShowEveryTextWholeAfterEachLayoutOnALargeAndASmallScreenUnderOpenbox)
{
    expectGridTextsWholeUnder(QStringLiteral("openbox"));
}

TEST(KavrelParts, TheUnitGridsShowEveryTextWholeAfterEachLayoutOnALargeAndASmallScreenUnderIcewmWithItsTaskBar)
{
    expectGridTextsWholeUnder(QStringLiteral("icewm"));
}
