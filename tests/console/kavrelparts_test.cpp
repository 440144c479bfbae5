// The console put together as the program runs it: the bench's units brought online,
// a panel button's command answered by the unit, the reply handled and the status polls
// decoded into the panel, the menus filled and enabled by state.
#include "bench/benchset.h"
#include "console/kavrelparts.h"
#include "console/mainform.h"
#include "platform/menuband.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/support/testsupport.h"

#include <QLockFile>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using testsupport::TempHome;

namespace {

struct Program {
    platform::SimulatedChipLibrary chips;
    platform::ManualTickerFactory tickers;
    platform::FakePrompter prompter;
    console::KavrelParts parts{prompter};
    console::MainForm form{chips, tickers, prompter, &parts};
    Program()
    {
        parts.attach(form);
        form.exitPause = [] {};
        form.endProgram = [] {};
    }
    ~Program() { parts.detach(); }
    void step(int ms)
    {
        for (int i = 0; i < ms; ++i) {
            chips.waitIdle();
            tickers.advance(1);
        }
    }
    QString paneText(int unit)
    {
        return form.panel(unit).Show_Bar->tool(QStringLiteral("Prompt"), QStringLiteral("StatusBar_Prompt"))->caption();
    }
};

} // namespace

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
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
    Program p;
    bench::BenchSet set(p.chips);
    QString error;
    ASSERT_TRUE(set.open(&error)) << error.toStdString();
    ASSERT_TRUE(p.form.load());
    console::PollLoop& loop = p.form.loop();
    for (int i = 0; i < 20000 && (loop.Probing || loop.Reinit_Requested); ++i)
        p.step(1);
    ASSERT_TRUE(loop.Unit_Online[0]);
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
