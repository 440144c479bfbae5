// The console as an operator uses it: Kavrel's main window with its pieces attached as
// the program attaches them, over bench units. Commands are clicked on the panels' menus
// and buttons; what goes out is read from the loop's in-flight slot as each command is
// taken, what comes back from the boxes, the files and the panel.
#include "bench/benchset.h"
#include "console/commandcode.h"
#include "console/operatorcommands.h"
#include "console/reply.h"
#include "console/views.h"
#include "params/database.h"
#include "params/installsetup.h"
#include "params/paramdb.h"
#include "tests/console/benchunits.h"
#include "tests/console/consoleprogram.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using console::CommandKind;
using platform::Bytes;

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

// Judges by the code alone and ignores the kind, so a raw command that carries one of these codes
// counts as a status poll too.
bool isStatusPoll(std::int32_t code)
{
    return code == console::Comm_ReadStatus || code == console::Comm_ReadLoadStatus ||
           code == console::Comm_ReadSensorStatus;
}

// A command as the loop took it from the pending slot.
struct Taken {
    std::int32_t code;
    std::int32_t para1;
    std::int32_t para2;
    CommandKind kind;
    // Compares all four fields, so a raw command and a plain one with the same code and parameters
    // are unequal.
    bool operator==(const Taken&) const = default;
};

// GoogleTest finds this through the namespace of Taken and prints the commands readably when a
// comparison fails, instead of dumping their bytes.
std::ostream& operator<<(std::ostream& out, const Taken& t)
{
    return out << "{" << t.code << ", " << t.para1 << ", " << t.para2 << ", kind " << static_cast<int>(t.kind)
               << "}";
}

// What the operator sees of a panel: every grid cell, the pressure line and the status pane.
struct PanelView {
    QStringList cells;
    QString label;
    QString pane;
    bool operator==(const PanelView&) const = default;
};

// Harness for the tests: plugUnit puts a unit on the simulated chip, bringOnline lets the console
// find it, and startUnit makes the console poll it, in that order. Time is simulated and moves as
// step() is called, so a wait costs no fixed real time and limits are counted in simulated
// milliseconds.
class ConsoleOnBench : public ::testing::Test {
protected:
    // One bench unit of `channels` channels on chip 0, named by pz1.sys.
    void plugUnit(int channels = 64)
    {
        testsupport::openBenchUnits(set, home, {{1, 0, testsupport::benchIdentity("240201", channels)}});
    }

    void bringOnline()
    {
        ASSERT_TRUE(p.form.load());
        // Both flags are needed: a requested probe that has not begun yet leaves Probing false and
        // would look like a finished one.
        ASSERT_TRUE(runUntil([this] { return !loop().Probing && !loop().Reinit_Requested; }, 20000));
        ASSERT_TRUE(loop().Unit_Online[0]);
        p.prompter.clear();
    }

    // Starts the unit with its panel button; from then on it is polled.
    void startUnit()
    {
        p.form.panel(0).Command_StartupCKQ->click();
        ASSERT_TRUE(runUntil([this] { return p.prompter.messageTexts().contains(u("第1台采集器已经启动")); }));
        // The start's own box and commands are dropped, so a test that follows sees just what it
        // causes itself.
        p.prompter.clear();
        taken.clear();
    }

    console::PollLoop& loop() { return p.form.loop(); }

    // Steps the program one millisecond at a time, noting every command the loop takes.
    void step(int ms)
    {
        for (int i = 0; i < ms; ++i) {
            p.step(1);
            ++clockMs;
            noteTaken();
        }
    }
    // Tests the condition before each step, so one that already holds costs no time, and once more
    // after the last step. With a limit of 20 it therefore looks up to 21 times over 20 ms.
    bool runUntil(const std::function<bool()>& done, int limitMs = 60000)
    {
        for (int i = 0; i < limitMs; ++i) {
            if (done())
                return true;
            step(1);
        }
        return done();
    }
    void noteTaken()
    {
        const console::Command_Record& current = loop().Current_Command[0];
        // A command stays in the slot for many milliseconds, so its sequence number tells a new
        // one from one already noted; code 0 means the slot is empty. Clearing `taken` leaves
        // lastSequence alone, so a poll in flight at that moment is not noted a second time.
        if (current.sequence != lastSequence && current.Comm_Code != 0) {
            lastSequence = current.sequence;
            taken.push_back({current.Comm_Code, current.Comm_Para1, current.Comm_Para2, current.kind});
        }
    }

    bool statusPollInFlight() { return loop().Awaiting_Reply && isStatusPoll(loop().Current_Command[0].Comm_Code); }
    // Checks the pending slot as well as the current one, since a clicked command can wait there
    // while no reply is awaited.
    bool slotsEmpty()
    {
        return !loop().Awaiting_Reply && loop().Pending_Command[0].Comm_Code == 0 &&
               loop().Current_Command[0].Comm_Code == 0;
    }
    bool clickTool(const char* band, const char* key)
    {
        return p.form.panel(0).Show_Bar->click(u(band), u(key));
    }

    // Takes a snapshot as plain text, cells row by row, with an empty string where the grid has no
    // item. Two snapshots can then be compared whole to show that nothing on the panel changed.
    PanelView panelView(int unit)
    {
        const console::UnitPanel& panel = p.form.panel(unit);
        PanelView view{{}, panel.YL_Label->text(), p.paneText(unit)};
        for (int r = 0; r < panel.Show_Grid->rowCount(); ++r)
            for (int c = 0; c < panel.Show_Grid->columnCount(); ++c)
                view.cells << (panel.Show_Grid->item(r, c) ? panel.Show_Grid->item(r, c)->text() : QString());
        return view;
    }
    // Index 17 follows from the row-by-row order of the cells, so it shifts if the grid's column
    // count or layout changes; at() needs at least 18 cells.
    bool valuesShown(int unit) { return !panelView(unit).cells.at(17).isEmpty(); }  // channel 1's value

    // Declaration order matters: the bench set refers to the program's chip library, so it comes
    // after the program and is destroyed before it, and the temporary home outlives both.
    testsupport::TempHome home;
    consoletest::ConsoleProgram p;
    bench::BenchSet set{p.chips};
    std::vector<Taken> taken;
    std::uint64_t lastSequence = 0;
    // Counts the milliseconds run through step(); calling loop().tick() directly moves neither
    // this clock nor `taken`.
    std::int64_t clockMs = 0;
};

// ---- raw commands and the application download from the menus

TEST_F(ConsoleOnBench, RawCommandsFromTheMenusAreReportedAsDoneAndTouchNothingElse)
{
    plugUnit();
    // The three lines of this file are the code and the two parameters of the raw command expected
    // below: 27, 0, 0.
    testsupport::writeBytes(home.file(u("tempCommand.txt")), {'2', '7', '\n', '0', '\n', '0', '\n'});
    // The first four bytes are two little-endian words that come back as the download's
    // parameters: 16 + 0 * 256 = 16, and 0x34 + 0x12 * 256 = 0x1234. The sixteen bytes 0 to 15
    // follow as the content, matching the first word.
    Bytes application{16, 0, 0x34, 0x12};
    for (std::uint8_t b = 0; b < 16; ++b)
        application.push_back(b);
    testsupport::writeBytes(home.file(u("KVT31.GH")), application);

    struct Case {
        const char* tool;
        Taken command;
        platform::BoxAnswer answer;  // to the box after the reply
        const char* box;
    };
    const Case cases[] = {
        {"SubMenu_ReadComm", {38, 21, 16608, CommandKind::Raw}, platform::BoxAnswer::Ok, "第1台采集器通讯完毕"},
        {"SubMenu_Comm", {27, 0, 0, CommandKind::Raw}, platform::BoxAnswer::Ok, "第1台采集器通讯完毕"},
        {"SubMenu_SendApplication", {60, 16, 0x1234, CommandKind::Download}, platform::BoxAnswer::No,
         "第1台采集器，调试程序发送成功。是否启动调试程序？"},
    };
    bringOnline();
    // First with nothing in flight (the unit is not started, nothing polls it), then
    // clicked while a status poll is in flight.
    for (const bool duringPoll : {false, true}) {
        if (duringPoll)
            startUnit();
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.tool) + (duringPoll ? " during a status poll" : " with nothing in flight"));
            // An earlier case may have left a result file; with it gone, the checks at the end of
            // the loop body speak of this command's reply.
            QFile::remove(console::resultFilePath(0));
            if (duringPoll)
                ASSERT_TRUE(runUntil([this] { return statusPollInFlight(); }));
            else
                ASSERT_TRUE(slotsEmpty());
            const std::int32_t pollCode = loop().Current_Command[0].Comm_Code;
            taken.clear();
            p.prompter.clear();
            // The answer is scripted before the click, so it is ready when the box comes up.
            p.prompter.answerMessage(k.answer);
            ASSERT_TRUE(clickTool("SubMenu_Other", k.tool));

            PanelView before = panelView(0);
            if (duringPoll) {
                // The poll is handled as a poll: it shows nothing and is decoded into the panel.
                ASSERT_TRUE(runUntil([this] { return !loop().Awaiting_Reply; }));
                EXPECT_TRUE(p.prompter.records().empty());
                EXPECT_TRUE(valuesShown(0));
                // The poll's reply may rightly change the panel, so the snapshot is taken again
                // after it; the comparison below then covers the raw reply alone.
                before = panelView(0);
            }
            ASSERT_TRUE(runUntil([this] { return !p.prompter.records().empty() && slotsEmpty(); }));

            // Compares the whole list, so a poll slipping in before the command ended would fail
            // as well. The poll that was in flight at the click is absent because its sequence
            // number had already been noted.
            EXPECT_EQ(taken, std::vector<Taken>{k.command}) << "after the poll " << pollCode;
            EXPECT_EQ(p.prompter.messageTexts(), QStringList{u(k.box)});
            EXPECT_FALSE(QFile::exists(console::dataFilePath(0)));
            EXPECT_EQ(panelView(0), before) << "the raw reply is not decoded into the panel";
            EXPECT_FALSE(loop().Raw_Mode(0));
            EXPECT_FALSE(loop().Download_Running(0));
            if (k.command.code == console::Comm_ReadData) {
                EXPECT_EQ(testsupport::readBytes(console::resultFilePath(0)).size(), 21u);
            }
            if (k.command.code == console::Comm_ReadStatus) {
                EXPECT_FALSE(QFile::exists(console::resultFilePath(0)));
            }
        }
    }
}

// ---- commands queued while another one is in flight

TEST_F(ConsoleOnBench, AClickDuringAStatusPollGoesOutAfterThePoll)
{
    plugUnit();
    bringOnline();
    startUnit();
    ASSERT_TRUE(runUntil([this] { return statusPollInFlight(); }));
    // The poll in flight has been noted already, so after this the list holds just what is taken
    // next.
    taken.clear();
    p.form.panel(0).Command_Statusinitialization->click();
    ASSERT_TRUE(runUntil([this] { return p.prompter.messageTexts().contains(u("第1台采集器已经初始化")); }));
    EXPECT_EQ(taken, (std::vector<Taken>{{console::Comm_StatusInitialization, 0, 0, CommandKind::Plain}}))
        << "the only command taken after the poll";
    EXPECT_EQ(p.prompter.messageTexts(), QStringList{u("第1台采集器已经初始化")});
}

TEST_F(ConsoleOnBench, APollsReplyFreesBothSlotsAndTheNextPollFollowsAfterThePollPeriod)
{
    plugUnit();
    bringOnline();
    startUnit();
    ASSERT_TRUE(runUntil([this] { return statusPollInFlight(); }));
    ASSERT_TRUE(runUntil([this] { return !loop().Awaiting_Reply; }));
    EXPECT_TRUE(slotsEmpty());
    const std::int64_t handledAt = clockMs;
    ASSERT_TRUE(runUntil([this] { return loop().Pending_Command[0].Comm_Code != 0; }));
    EXPECT_EQ(loop().Pending_Command[0].Comm_Code, console::Comm_ReadStatus);
    // Fifty idle ticks of 10 ms: the first within 10 ms of the reply.
    EXPECT_GE(clockMs - handledAt, 490);
    // If the first idle tick comes d ms after the reply, with d from 0 to 10, the fiftieth comes
    // at d + 49 * 10, which is between 490 and 500 ms.
    EXPECT_LE(clockMs - handledAt, 500);
}

TEST_F(ConsoleOnBench, ANoticesRefreshSurvivesThePollsReplyAndItsFailure)
{
    plugUnit();
    bringOnline();
    startUnit();
    // The failing round has to be last: it pulls the unit, which then stays offline, while the
    // answered round needs the unit back online for the next one.
    for (const bool pollFails : {false, true}) {
        SCOPED_TRACE(pollFails ? "the poll fails" : "the poll is answered");
        ASSERT_TRUE(runUntil([this] { return statusPollInFlight(); }));
        p.prompter.clear();
        p.chips.raiseNotice(3);
        if (pollFails)
            p.chips.pull(0, false);
        ASSERT_TRUE(runUntil([this] { return !loop().Awaiting_Reply; }));
        // value(0) gives an empty string when no box came, so the check fails cleanly instead of
        // reading past the end of the list.
        EXPECT_EQ(p.prompter.messageTexts().value(0), u("第1台采控器联机卡已插入！"));
        // The limit of 20 ms leaves room for two 10 ms ticks; a refresh lost with the poll's
        // handler would not show up in that time.
        ASSERT_TRUE(runUntil([this] { return loop().Probing; }, 20))
            << "the refresh outlives the poll's handler and runs at the next tick";
        ASSERT_TRUE(runUntil([this] { return !loop().Probing; }, 20000));
        if (!pollFails) {
            ASSERT_TRUE(loop().Unit_Online[0]) << "probed again";
            p.prompter.clear();
        }
    }
    EXPECT_FALSE(loop().Unit_Online[0]);
}

// ---- the reply-wait give-up

TEST_F(ConsoleOnBench, TheGiveUpTakesTheUnitsOfflineKeepingTheLastReadings)
{
    plugUnit();
    bringOnline();
    startUnit();
    // Readings must be on the panel first, or there would be nothing for the give-up to keep. The
    // wait ends as the next poll goes out, so the ticks counted below start with that poll.
    ASSERT_TRUE(runUntil([this] { return valuesShown(0) && statusPollInFlight(); }));
    const PanelView before = panelView(0);
    ASSERT_TRUE(p.form.panel(0).Show_Frame->isEnabled());

    // The loop's own ticks without the link moving: no reply and no failure comes.
    for (int t = 1; t < console::kReplyWaitLimit; ++t)
        loop().tick();
    EXPECT_TRUE(loop().Awaiting_Reply);
    EXPECT_TRUE(loop().Unit_Online[0]);
    loop().tick();
    EXPECT_FALSE(loop().Awaiting_Reply);
    EXPECT_FALSE(loop().Unit_Online[0]);
    EXPECT_EQ(panelView(0), before) << "the grid keeps its readings and the pane its text";
    EXPECT_NE(p.paneText(0), u("状态：等待启动采集器"));
    EXPECT_FALSE(p.form.panel(0).Show_Frame->isEnabled()) << "the panel is greyed";
    EXPECT_FALSE(p.form.panel(0).Command_Statusinitialization->isEnabled());
    EXPECT_TRUE(p.prompter.records().empty());

    loop().tick();
    EXPECT_EQ(p.prompter.messageTexts(), QStringList{u("第1台采集器没有联机!")})
        << "the poll still pending is dropped on the next idle tick";
}

// ---- a test start the unit cannot run

TEST_F(ConsoleOnBench, AStartTheUnitCannotRunIsNotAnsweredAndTheConsoleSaysItFailed)
{
    plugUnit();  // a fresh unit: no parameters were ever sent to it
    // What the bench says, from the chip library's thread.
    struct Said {
        std::mutex mutex;
        QStringList texts;
    };
    // Shared ownership, because the callback is kept in the bench set, a fixture member that
    // outlives this test's locals, and may still be called after the test body returns.
    const auto said = std::make_shared<Said>();
    set.unitMessage = [said](const QString& text) {
        const std::lock_guard lock(said->mutex);
        said->texts << text;
    };
    bringOnline();
    // The window is shown because the clicks below are mouse events sent to its buttons, not calls
    // of click().
    p.form.show();
    startUnit();
    // Status initialisation and displacement zeroing are answered as ever.
    QTest::mouseClick(p.form.panel(0).Command_Statusinitialization, Qt::LeftButton);
    ASSERT_TRUE(runUntil([this] { return p.prompter.messageTexts().contains(u("第1台采集器已经初始化")); }));
    // Waits for the state and for empty slots, so the next click's command goes out with nothing
    // ahead of it.
    ASSERT_TRUE(runUntil([this] { return loop().Unit_State[0] == 3 && slotsEmpty(); }));
    QTest::mouseClick(p.form.panel(0).Command_SenorZero_WY, Qt::LeftButton);
    ASSERT_TRUE(runUntil([this] { return loop().Unit_State[0] == 7 && slotsEmpty(); }));
    // A mouse click on a disabled button does nothing, so without this check the wait for the
    // boxes would run out with no hint why.
    ASSERT_TRUE(p.form.panel(0).Command_TestBegin->isEnabled());

    p.prompter.clear();
    taken.clear();
    p.prompter.answerMessage(platform::BoxAnswer::Ok);
    QTest::mouseClick(p.form.panel(0).Command_TestBegin, Qt::LeftButton);
    ASSERT_TRUE(runUntil([this] { return p.prompter.records().size() >= 2 && slotsEmpty(); }));
    EXPECT_EQ(p.prompter.messageTexts(), (QStringList{u("确定要开始试验吗？"), u("第1台采集器，试验开始失败")}));
    EXPECT_EQ(p.prompter.lastMessage()->icon, platform::BoxIcon::Critical);
    // Looks at the first command alone, so whatever the loop takes while the failure is being
    // noticed does not matter.
    EXPECT_EQ(taken.front(), (Taken{console::Comm_TestBegin, 0, 0, CommandKind::Plain}));
    EXPECT_EQ(set.unit(0).state(), bench::State_WaitTestBegin);
    const std::lock_guard lock(said->mutex);
    // The loop below would pass on an empty list, so at least one message is required first; the
    // same message may come more than once.
    ASSERT_FALSE(said->texts.isEmpty());
    for (const QString& text : said->texts)
        EXPECT_EQ(text, u("模拟采集器240201不能开始试验，没有应答开始试验命令：采集器中没有参数（先发送参数）"));
}

// ---- menus

TEST_F(ConsoleOnBench, TheUnitResetIsDisabledInEveryStateAndReadPortSitsOnTheFirstPanelOnly)
{
    // No unit is plugged in here: the loop's fields are set by hand and Refresh_Command is called
    // directly, so each state can be tried without driving a unit into it.
    console::PollLoop& l = loop();
    l.Current_Unit = 0;
    l.Unit_Online = {true, false};
    const platform::MenuBar& bar = *p.form.panel(0).Show_Bar;
    for (const std::uint8_t state : {0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 18, 20}) {
        SCOPED_TRACE(state);
        l.Unit_State[0] = state;
        p.parts.Refresh_Command(l, 0);
        EXPECT_FALSE(bar.tool(u("SubMenu_Other"), u("SubMenu_CJQRestore"))->isEnabled());
        EXPECT_TRUE(bar.tool(u("SubMenu_Other"), u("SubMenu_ForceInitialization"))->isEnabled());
    }
    EXPECT_NE(p.form.panel(0).Show_Bar->tool(u("SubMenu_Other"), u("SubMenu_ReadPort")), nullptr);
    EXPECT_EQ(p.form.panel(1).Show_Bar->tool(u("SubMenu_Other"), u("SubMenu_ReadPort")), nullptr);
    // Shows that the lookup works on the second panel, so the null result above means that this
    // one entry is absent.
    EXPECT_NE(p.form.panel(1).Show_Bar->tool(u("SubMenu_Other"), u("SubMenu_ReadComm")), nullptr);
}

// ---- channel limits: a 16-channel unit with a send file naming 64 channels

class SixteenChannelUnit : public ConsoleOnBench {
protected:
    void SetUp() override
    {
        // makeParamInstallation asserts inside itself, and a fatal failure there returns from that
        // function alone; the macro makes it end the set-up too.
        ASSERT_NO_FATAL_FAILURE(consoletest::makeParamInstallation(home.path(), u("test-password")));
        Bytes sendCS(console::kParamImageBytes, 0);
        // This byte of the image becomes Channels_In_Use, 64 here, while the unit reports 16
        // channels. Both are checked below, since the tests mean something just as long as the two
        // numbers differ.
        sendCS[2429] = 64;
        testsupport::writeBytes(home.file(u("ini/SendCS1.dat")), sendCS);
        plugUnit(16);
        bringOnline();
        ASSERT_EQ(loop().Channels_In_Use[0], 64);
        ASSERT_EQ(loop().Channel_Total[0], 16);
    }
};

TEST_F(SixteenChannelUnit, TheNextTimeViewListsTheUnitsChannelsOnly)
{
    // The view opens modally; close it as soon as it shows.
    bool shown = false;
    auto closeWhenShown = [&] {
        if (auto* view = p.form.findChild<console::Form_NextTime*>(); view && view->isVisible()) {
            shown = true;
            view->reject();
        }
    };
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, closeWhenShown);
    // A Qt timer with interval 0 fires on each pass of the event loop, including the nested one a
    // modal window runs, so it can close the view while the call that opened it is still blocked.
    closer.start(0);
    ASSERT_TRUE(p.parts.commands().toolClicked(0, u("SubMenu_ShowNextTime")));
    ASSERT_TRUE(runUntil([&] { return p.form.findChild<console::Form_NextTime*>() != nullptr && slotsEmpty(); }));
    closer.stop();
    EXPECT_TRUE(shown);
    const console::Form_NextTime* view = p.form.findChild<console::Form_NextTime*>();
    // One heading row and 16 channels; going by the send file's 64 channels would give 65 rows.
    EXPECT_EQ(view->ShowGrid->rowCount(), 17);
    EXPECT_EQ(view->ShowGrid->item(16, 0)->text(), u("第16通道"));
    EXPECT_TRUE(p.prompter.records().empty());
}

TEST_F(SixteenChannelUnit, SavingTheZeroCalibrationStopsAtTheUnitsChannels)
{
    // Stored zero readings: channels 17-32 none, 33-64 one far from what the unit reports
    // there (nothing).
    QString error;
    {
        // The block closes the statements and then the database before the console goes on to work
        // with the same file.
        params::Database db;
        ASSERT_TRUE(params::OpenJetDatabase(db, params::paramDbPath(0), error)) << error.toStdString();
        // Zero for channels 1 to 16 lets the final check see that a reading was really stored
        // there; zero for 17 to 32 and 2000 above them are marks that must survive the save.
        params::Statement none(db, u("update CGQ set f0 = '0' where ID <= 32"));
        ASSERT_EQ(none.step(), params::Statement::Step::Done) << none.error().toStdString();
        params::Statement far(db, u("update CGQ set f0 = '2000' where ID > 32"));
        ASSERT_EQ(far.step(), params::Statement::Step::Done) << far.error().toStdString();
    }
    startUnit();
    p.form.panel(0).Command_Statusinitialization->click();
    ASSERT_TRUE(runUntil([this] { return p.prompter.messageTexts().contains(u("第1台采集器已经初始化")); }));
    p.prompter.clear();
    ASSERT_TRUE(runUntil([this] { return loop().Unit_State[0] == 3; }));
    ASSERT_TRUE(clickTool("SubMenu_Other", "SubMenu_SenorFix"));
    const platform::MenuTool* save = p.form.panel(0).Show_Bar->tool(u("MainMenu"), u("Menu_Save_f0"));
    // The save entry appears once the console is in the calibration state, so its visibility tells
    // when it can be clicked.
    ASSERT_TRUE(runUntil([&] { return save->isVisible(); }));
    p.prompter.clear();
    p.prompter.answerMessage(platform::BoxAnswer::Ok);  // saved
    p.prompter.answerMessage(platform::BoxAnswer::No);  // stay in the calibration state
    ASSERT_TRUE(clickTool("MainMenu", "Menu_Save_f0"));
    ASSERT_TRUE(runUntil([this] { return p.prompter.records().size() >= 2; }, 100));
    EXPECT_EQ(p.prompter.messageTexts(),
              (QStringList{u("位移传感器零点校正结果已经保存到参数表中，请重新传送参数，使校正结果生效！"),
                           u("是否退出传感器零点校正状态，单击“否”后，可以用状态初始化退出传感器零点校正状态")}));

    // Opened afresh, so the rows show what reached the file and not what the console holds in
    // memory.
    params::Database db;
    ASSERT_TRUE(params::OpenJetDatabase(db, params::paramDbPath(0), error)) << error.toStdString();
    params::Statement rows(db, u("select ID, f0 from CGQ order by ID asc"));
    for (int channel = 1; channel <= 64; ++channel) {
        SCOPED_TRACE(channel);
        ASSERT_EQ(rows.step(), params::Statement::Step::Row);
        const QString f0 = rows.text(1);
        // toInt() gives 0 for text that is not a number, so the lower bound rejects an unreadable
        // value as well as the 0 stored beforehand.
        if (channel <= 16)
            EXPECT_TRUE(f0.toInt() > 0 && f0.toInt() < 0xFFFFFF) << "the unit's reading: " << f0.toStdString();
        else
            EXPECT_EQ(f0, channel <= 32 ? u("0") : u("2000"));
    }
}

} // namespace
