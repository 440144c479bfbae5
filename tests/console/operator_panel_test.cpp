// A unit panel's buttons, menu tools and title label reach the operator commands with
// the panel's index.
#include "console/commandcode.h"
#include "console/operatorpanel.h"
#include "tests/console/operator_fakeconsole.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(OperatorPanel, ButtonsToolsAndTheLabelAreConnectedForThePanelsUnit)
{
    consoletest::FakeConsole console;
    consoletest::ScriptedChannels channels;
    console::OperatorCommands commands(console, channels, [] { return QString(); });

    // Owns the label and buttons as their parent. Declared before panel, it is destroyed after it,
    // so the panel's plain pointers stay valid throughout.
    QWidget host;
    console::UnitPanel panel;
    panel.Show_Label = new QLabel(&host);
    panel.Command_StartupCKQ = new QPushButton(&host);
    panel.Command_Statusinitialization = new QPushButton(&host);
    panel.Command_SenorZero_YL = new QPushButton(&host);
    panel.Command_AddP0 = new QPushButton(&host);
    panel.Command_SenorZero_WY = new QPushButton(&host);
    panel.Command_TestBegin = new QPushButton(&host);
    panel.Show_Bar = std::make_unique<platform::MenuBar>();
    panel.Show_Bar->addBand(QStringLiteral("SubMenu_Valve_Control"), platform::MenuBand::Kind::Popup)
        ->addTool(QStringLiteral("SubMenu_OpenNetValve3"), QStringLiteral("打开3号网络阀"));
    // The widgets and the bar must exist before they are connected. Index 1 differs from the
    // fake's current unit, 0, so a command that took its unit from there would show below.
    console::connectOperatorCommands(panel, 1, commands);

    panel.Command_SenorZero_WY->click();
    panel.Show_Bar->click(QStringLiteral("SubMenu_Valve_Control"), QStringLiteral("SubMenu_OpenNetValve3"));
    // Stops the test here if a command is lacking, before the indexing below runs past the end.
    ASSERT_EQ(console.queued.size(), 2u);
    EXPECT_EQ(console.queued[0].code, console::Comm_SenorZero_WY);
    EXPECT_EQ(console.queued[1].code, 47);
    EXPECT_EQ(console.queued[1].index, 1);
    EXPECT_EQ(console.menuUnit, 1);

    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    // sendEvent delivers before it returns, so the outcome can be checked without an event loop.
    QCoreApplication::sendEvent(panel.Show_Label, &dbl);
    // One record for the whole test: neither click opened a box, and the double click opened just
    // the masked input.
    ASSERT_EQ(console.fake.records().size(), 1u);
    EXPECT_TRUE(console.fake.records()[0].inputBox.masked);
    EXPECT_EQ(console.refreshed, std::vector<std::int16_t>{1});
}

} // namespace
