// The unit panels of the main window refreshed: decoded statuses on the widgets, the
// commands enabled by state, a greyed panel that takes no input, each unit's own
// calibration samples, and the grid laid out.
#include "console/mainform.h"
#include "console/menustate.h"
#include "console/unitpanel.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/console/loopfixture.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace console;
using platform::Bytes;

namespace {

// The member order is part of the fixture: parts is built on log, form on the four members before
// it, and refresh on form. Members are constructed in this order and destroyed in reverse, so
// moving one above something it refers to would break construction or teardown.
struct Panels {
    testsupport::TempHome home;
    platform::SimulatedChipLibrary chips;
    platform::ManualTickerFactory tickers;
    platform::FakePrompter prompter;
    consoletest::Log log;
    consoletest::FakeParts parts{log};  // the refresh under test is driven by hand
    MainForm form{chips, tickers, prompter, parts};
    bool service = false;
    // The lambda reads service at the time of the call, so a test can switch service mode between
    // two refreshes by assigning the flag.
    UnitPanelRefresh refresh{form, [this] { return service; }};

    // Commands with an empty band name have no tool to add, and MainMenu is left out because its
    // tools are not popup tools. The window is shown and its events processed so that widgets have
    // real sizes before a test measures or clicks them.
    Panels()
    {
        // The popup tools of the menu layout.
        for (int i = 0; i < 2; ++i)
            for (const CommandKey& k : stateCommands())
                if (*k.band && std::string_view(k.band) != "MainMenu")
                    form.panel(i).Show_Bar->band(QString::fromLatin1(k.band))->addTool(QString::fromLatin1(k.key), k.key);
        form.resize(1100, 800);
        form.show();
        QApplication::processEvents();
    }
    PollLoop& loop() { return form.loop(); }
    UnitPanel& panel(int i) { return form.panel(i); }
    // The tests dereference the result without a check, so band and key must name a tool that
    // already exists on the panel.
    platform::MenuTool* tool(int i, const char* band, const char* key)
    {
        return panel(i).Show_Bar->tool(QString::fromLatin1(band), QString::fromLatin1(key));
    }
    QString pane(int i) { return tool(i, "Prompt", "StatusBar_Prompt")->caption(); }
    // Writes the loop's fields directly and refreshes nothing; the panels follow at the next
    // refresh call, which each test makes itself.
    void online(std::int16_t current, bool unit0, bool unit1)
    {
        loop().Current_Unit = current;
        loop().Unit_Online = {unit0, unit1};
    }
};

// The state code sits in byte 4. With the other bytes zero, a channel reads as 0.000 without a
// flag.
Bytes statusReply(std::uint8_t state)
{
    Bytes reply(kStatusReplyBytes, 0);
    reply[4] = state;
    return reply;
}

// From offset 8 each channel takes three bytes: value low byte, value high byte, and a flag byte
// left at zero here. For f = 1000 (0x03E8) channel 1 gets 0xE8 at 8 and 0x03 at 9, and channel 64
// starts at 8 + 3 * 63 = 197. Values above 0xFFFF would lose their upper bits.
Bytes frequencyStatus(std::uint32_t f)
{
    Bytes reply = statusReply(State_ShowFrequency);
    for (std::size_t k = 0; k < 64; ++k) {
        reply[8 + 3 * k] = static_cast<std::uint8_t>(f & 0xff);
        reply[9 + 3 * k] = static_cast<std::uint8_t>(f >> 8 & 0xff);
    }
    return reply;
}

// A mouse click as the operator makes it: press and release in the middle.
void clickWidget(QWidget* widget)
{
    const QPointF middle = QRectF(widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, middle, widget->mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, middle, widget->mapToGlobal(middle), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // Sent straight to the widget and handled before sendEvent returns, so the caller can check
    // the effect at once. The widget's own enabled state then decides whether the click counts.
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

} // namespace

// Both units are online and the current unit moves from index 0 to index 1, so the same panel is
// checked greyed and then active. Input is tried by two routes, mouse events on widgets and
// Show_Bar->click(), since a tool could refuse one and still accept the other.
TEST(UnitPanelEnabling, AGreyedPanelIgnoresInputAndAnActiveOneTakesIt)
{
    Panels p;
    p.online(0, true, true);
    std::vector<QString> clickedTools;
    // The handler is installed before the first refresh, so any tool click that got through while
    // the panel was greyed would be recorded.
    p.panel(1).Show_Bar->setToolClickHandler([&](platform::MenuTool& t) { clickedTools.push_back(t.key()); });
    int clicks = 0;
    QObject::connect(p.panel(1).Command_StartupCKQ, &QPushButton::clicked, [&] { ++clicks; });

    for (std::int16_t i = 0; i < 2; ++i)
        p.refresh.refreshUnit(i);
    QApplication::processEvents();

    UnitPanel& other = p.panel(1);
    EXPECT_FALSE(other.Show_Frame->isEnabled());
    EXPECT_FALSE(other.Show_Grid->isEnabled());
    EXPECT_FALSE(other.Show_Label->isEnabled());
    clickWidget(other.Command_StartupCKQ);
    EXPECT_EQ(clicks, 0) << "the panel of an online unit that is not current takes no click";
    for (int t = 0; t < other.Show_Bar->band(QStringLiteral("MainMenu"))->toolCount(); ++t)
        EXPECT_FALSE(other.Show_Bar->band(QStringLiteral("MainMenu"))->toolAt(t)->isEnabled()) << t;
    EXPECT_FALSE(other.Show_Bar->click(QStringLiteral("MainMenu"), QStringLiteral("Menu_SaveData")));
    EXPECT_FALSE(other.Show_Bar->click(QStringLiteral("MainMenu"), QStringLiteral("Test_Command")));
    QWidget* saveData = other.barWidget->toolWidget(QStringLiteral("MainMenu"), QStringLiteral("Menu_SaveData"));
    ASSERT_NE(saveData, nullptr);
    EXPECT_FALSE(saveData->isEnabled());
    clickWidget(saveData);
    EXPECT_TRUE(clickedTools.empty());
    EXPECT_EQ(p.pane(1), QStringLiteral("状态："));
    // Item (1, 0) is the number cell of channel 1; its ink is checked here in grey and after the
    // switch in blue, which shows that a refresh recolours the grid in both directions.
    EXPECT_EQ(other.Show_Grid->item(1, 0)->foreground().color(), inkColour(Ink::GrayText));

    // The unit switch makes it the active panel.
    p.online(1, true, true);
    for (std::int16_t i = 0; i < 2; ++i)
        p.refresh.refreshUnit(i);
    QApplication::processEvents();
    EXPECT_FALSE(p.panel(0).Show_Frame->isEnabled()) << "the former current unit's panel is greyed";
    EXPECT_TRUE(other.Show_Frame->isEnabled());
    clickWidget(other.Command_StartupCKQ);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(other.Show_Bar->click(QStringLiteral("MainMenu"), QStringLiteral("Menu_SaveData")));
    EXPECT_FALSE(other.Show_Bar->click(QStringLiteral("MainMenu"), QStringLiteral("Test_Command")))
        << "no refresh enables 测试 again";
    EXPECT_EQ(p.pane(1), QStringLiteral("状态：等待启动采集器"));
    EXPECT_EQ(other.Show_Grid->item(1, 0)->foreground().color(), inkColour(Ink::RoyalBlue));
}

// The order of states matters, because a refresh changes some tools and leaves others as the
// previous state set them. State 8 comes first to enable SubMenu_ShowNextTime, then state 2 has to
// leave it alone; starting directly in state 2 would not show that.
TEST(UnitPanelCommands, TheDecisionsReachTheMenuToolsButtonsAndRunLamp)
{
    Panels p;
    p.online(0, true, false);
    UnitPanel& u = p.panel(0);
    p.refresh.Refresh_Panel(0);

    p.loop().Unit_State[0] = 8;
    p.refresh.Refresh_Command(0);
    p.loop().Unit_State[0] = 2;
    // The count is taken between the two refreshes, so a rise proves that the second one laid the
    // bar out again.
    const int layouts = u.Show_Bar->layoutCount();
    p.refresh.Refresh_Command(0);
    EXPECT_GT(u.Show_Bar->layoutCount(), layouts);
    EXPECT_TRUE(p.tool(0, "SubMenu_Command", "SubMenu_SenorZero_WY")->isEnabled());
    EXPECT_FALSE(u.Command_SenorZero_WY->isEnabled()) << "the button differs from its menu twin in state 2";
    EXPECT_TRUE(p.tool(0, "SubMenu_Show_Information", "SubMenu_ShowNextTime")->isEnabled())
        << "state 2 leaves what state 8 gave";
    EXPECT_FALSE(p.tool(0, "MainMenu", "Menu_Valve_Control")->isVisible());
    EXPECT_TRUE(p.refresh.runLampSolid(0));

    p.loop().Shape_Run[0] = QColor(255, 0, 0);
    p.loop().Unit_State[0] = 1;
    p.service = true;
    p.refresh.Refresh_Command(0);
    // Here the difference between button and menu twin runs the other way from state 2: the button
    // is on and the menu tool off. Driving both from one flag would break one of the two states.
    EXPECT_TRUE(u.Command_Statusinitialization->isEnabled());
    EXPECT_FALSE(p.tool(0, "SubMenu_Command", "SubMenu_StatusInitialization")->isEnabled());
    EXPECT_TRUE(p.tool(0, "MainMenu", "Menu_Valve_Control")->isVisible());
    EXPECT_EQ(u.Shape_Run->fill(), QColor(Qt::transparent)) << "hollow in state 1";
    EXPECT_EQ(u.Shape_Run->border(), QColor(255, 0, 0));

    // Taken offline: every command off, the lamp and the valve opener's visibility kept.
    p.online(0, false, false);
    // Service mode is switched off together with the unit going offline. The valve opener still
    // stays visible, which shows that the offline refresh does not evaluate service mode for it.
    // SubMenu_ShowData also remains enabled.
    p.service = false;
    p.refresh.Refresh_Command(0);
    EXPECT_FALSE(u.Command_Statusinitialization->isEnabled());
    EXPECT_FALSE(p.tool(0, "MainMenu", "Menu_Progress_Control")->isEnabled());
    EXPECT_TRUE(p.tool(0, "SubMenu_Show_Information", "SubMenu_ShowData")->isEnabled());
    EXPECT_TRUE(p.tool(0, "MainMenu", "Menu_Valve_Control")->isVisible());
    EXPECT_EQ(u.Shape_Run->fill(), QColor(Qt::transparent));
}

TEST(UnitPanelStatus, AStatusIsShownOnTheGridLabelLampsPaneAndMainBar)
{
    Panels p;
    p.online(0, true, false);
    p.refresh.refreshUnit(0);
    UnitPanel& u = p.panel(0);
    QTableWidget* grid = u.Show_Grid;
    // Channels fill the grid eight to a row below a header row, in pairs of number and value
    // columns. Channel 12 is the fourth of the second row, so the cursor should land on row 2,
    // column 2 * 3 + 1 = 7.
    p.loop().Cursor_Channel = 12;
    EXPECT_EQ(u.Shape_Net[0]->fill(), QColor(Qt::transparent)) << "hollow until a status colours it";

    Bytes reply = statusReply(18);
    reply[2] = 0x01;
    reply[3] = 0x01;
    // Low byte first, 0x03E8 is 1000, shown in thousandths as 1.000. The third byte carries the
    // flag that turns the cell red.
    reply[8] = 0xe8;  // channel 1: 1.000, highlighted
    reply[9] = 0x03;
    reply[10] = Channel_Highlight;
    p.refresh.Show_Status(0, reply);
    EXPECT_EQ(p.loop().Unit_State[0], 18);
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("1.000"));
    EXPECT_EQ(grid->item(1, 1)->foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(grid->item(8, 15)->text(), QStringLiteral("0.000"));
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("1")) << "channel numbers are not touched";
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_EQ(grid->currentColumn(), 7);
    EXPECT_EQ(u.YL_Label->text(), QStringLiteral("实时压力:0.0kPa设定应加荷重:0.0kPa"));
    EXPECT_EQ(u.Shape_Net[0]->fill(), QColor(255, 0, 0));
    EXPECT_EQ(u.Shape_Net[1]->fill(), QColor(0, 255, 0));
    EXPECT_EQ(u.Shape_PQ->fill(), QColor(0, 255, 0));
    EXPECT_EQ(p.pane(0), QStringLiteral("状态:试验已经结束，等待保存数据"));
    EXPECT_FALSE(p.form.Main_Bar().tool(mainbar::ToolBand, mainbar::Set_Parameter)->isEnabled());

    // A blank channel keeps its colour; a state without a text keeps the pane.
    reply[4] = 6;
    reply[10] = Channel_Blank;
    // A fault code in byte 7 replaces the whole pressure text and turns the label red. The load
    // status further down starts from that red label.
    reply[7] = Sensor_Fault;
    p.refresh.Show_Status(0, reply);
    EXPECT_EQ(grid->item(1, 1)->text(), QString());
    EXPECT_EQ(grid->item(1, 1)->foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(p.pane(0), QStringLiteral("状态:试验已经结束，等待保存数据"));
    EXPECT_TRUE(p.form.Main_Bar().tool(mainbar::ToolBand, mainbar::Set_Parameter)->isEnabled());
    EXPECT_EQ(u.YL_Label->text(), QStringLiteral("故障"));
    EXPECT_EQ(u.YL_Label->palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 0, 0));

    // A load status keeps the label's red and the grid; it keeps the wait seconds.
    Bytes load(kLoadStatusReplyBytes, 0);
    load[4] = State_Processing;
    load[7] = Sensor_OutOfRange;
    load[8] = 44;
    // The wait is low byte first: 44 + 1 * 256 = 300 seconds.
    load[9] = 1;
    p.refresh.Show_LoadStatus(0, load);
    EXPECT_EQ(p.refresh.Wait_Seconds(), 300);
    EXPECT_EQ(u.YL_Label->text(), QStringLiteral("出界"));
    EXPECT_EQ(u.YL_Label->palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(grid->item(8, 15)->text(), QStringLiteral("0.000"));
    load[4] = 27;
    // Byte 9 is still 1, so the two bytes now read 256. The expected 300 shows that a load status
    // in state 27 does not overwrite the wait taken in State_Processing.
    load[8] = 0;
    p.refresh.Show_LoadStatus(0, load);
    EXPECT_EQ(p.refresh.Wait_Seconds(), 300);
    EXPECT_EQ(p.loop().Unit_State[0], 27);
}

TEST(UnitPanelStatus, ASensorStatusRebuildsTheGridWithOneValue)
{
    Panels p;
    p.online(0, true, false);
    p.refresh.refreshUnit(0);
    QTableWidget* grid = p.panel(0).Show_Grid;
    // Fills the value cells first; without this, the later check that cell (4, 9), channel 29, is
    // empty would pass even if the sensor status cleared nothing.
    p.refresh.Show_Status(0, statusReply(8));
    ASSERT_EQ(grid->item(4, 9)->text(), QStringLiteral("0.000"));

    // The outer bytes, state and channel, are both 12. Between them stand two values, low byte
    // first: 220 + 5 * 256 = 1500, shown as 1.500, and 208 + 7 * 256 = 2000, shown as the
    // frequency in the pane.
    p.refresh.Show_SensorStatus(0, {12, 220, 5, 0, 208, 7, 0, 12});
    EXPECT_EQ(p.loop().Unit_State[0], 12);
    EXPECT_EQ(grid->item(2, 7)->text(), QStringLiteral("1.500"));
    EXPECT_EQ(grid->item(2, 7)->foreground().color(), QColor(0, 0, 255));
    EXPECT_TRUE(grid->item(4, 9) == nullptr || grid->item(4, 9)->text().isEmpty());
    EXPECT_EQ(grid->item(8, 14)->text(), QStringLiteral("64"));
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("实时值"));
    EXPECT_TRUE(grid->item(8, 14)->font().bold());
    EXPECT_EQ(grid->item(8, 14)->foreground().color(), inkColour(Ink::RoyalBlue));
    EXPECT_EQ(p.pane(0), QStringLiteral("状态：第12通道位移传感器频率：2000"));
    // A grid left with updates disabled after the rebuild would stop repainting, though its items
    // would still hold the right texts.
    EXPECT_TRUE(grid->updatesEnabled());
}

// Statuses of the two units are interleaved on purpose: samples kept in one shared buffer would
// mix 7000 into unit 1's series. Unit 2 collects samples too, but as startCalibration was never
// called for it, its save tool must stay hidden however many arrive.
TEST(UnitPanelCalibration, TwoUnitsKeepTheirOwnSamplesAndOnlyTheCompleteUnitOffersToSave)
{
    Panels p;
    p.online(0, true, true);
    auto saveVisible = [&](int i) { return p.tool(i, "MainMenu", "Menu_Save_f0")->isVisible(); };
    EXPECT_FALSE(saveVisible(0));
    EXPECT_FALSE(saveVisible(1));

    p.refresh.startCalibration(0);
    p.refresh.Show_Status(0, frequencyStatus(1000));
    p.refresh.Show_Status(1, frequencyStatus(7000));  // the other unit, after a unit switch
    p.refresh.Show_Status(0, frequencyStatus(1001));
    EXPECT_EQ(p.refresh.calib(0).Calib_Data[0][5], 1000);
    EXPECT_EQ(p.refresh.calib(0).Calib_Data[1][5], 1001);
    EXPECT_EQ(p.refresh.calib(1).Calib_Data[0][5], 7000);
    EXPECT_EQ(p.refresh.calib(1).Calib_Count, 1);
    EXPECT_FALSE(p.refresh.calib(1).Calib_Mode);
    EXPECT_FALSE(saveVisible(0));

    p.refresh.Show_Status(1, frequencyStatus(7001));
    p.refresh.Show_Status(1, frequencyStatus(7002));
    EXPECT_FALSE(saveVisible(1)) << "no calibration runs on unit 2";
    // The third sample completes the calibration. Two samples are kept, so the oldest drops out:
    // 1000, 1001, 1002 leaves 1001 in row 0 and 1002 in row 1.
    p.refresh.Show_Status(0, frequencyStatus(1002));
    EXPECT_TRUE(saveVisible(0));
    EXPECT_FALSE(saveVisible(1));
    EXPECT_TRUE(p.refresh.calib(0).complete());
    EXPECT_EQ(p.refresh.calib(0).Calib_Data[0][63], 1001);
    EXPECT_EQ(p.refresh.calib(0).Calib_Data[1][63], 1002);

    p.refresh.finishCalibration(0);
    EXPECT_FALSE(saveVisible(0));
    EXPECT_EQ(p.refresh.calib(0).Calib_Count, 0);
    EXPECT_FALSE(p.refresh.calib(0).Calib_Mode);
}

TEST(UnitPanelGrid, InitGridFillsTheGridWidthAndAResizeFitsRowsAndColumns)
{
    Panels p;
    p.online(0, true, false);
    QTableWidget* grid = p.panel(0).Show_Grid;
    p.refresh.Init_Grid(0);
    int total = 0;
    for (int c = 0; c < 16; ++c)
        total += grid->columnWidth(c);
    // Exact equality matters: sixteen widths rounded down separately could leave a strip uncovered
    // at the right edge, so the rounding remainder has to go to some column.
    EXPECT_EQ(total, grid->viewport()->width());
    EXPECT_NEAR(grid->columnWidth(0), 700 / 15, 1);

    // The window made taller: the rows grow with it and still fill the grid exactly.
    const int before = grid->rowHeight(1);
    p.form.resize(p.form.width() + 150, p.form.height() + 400);
    QApplication::processEvents();
    int rows = 0;
    for (int r = 0; r < 9; ++r)
        rows += grid->rowHeight(r);
    EXPECT_EQ(rows, grid->viewport()->height());
    EXPECT_GT(grid->rowHeight(1), before);
    EXPECT_EQ(grid->rowHeight(8), grid->rowHeight(1));
    // The header row may be taller than a channel row but not shorter, which leaves it room to
    // take the pixels that do not divide evenly among nine rows.
    EXPECT_GE(grid->rowHeight(0), grid->rowHeight(1));
    total = 0;
    for (int c = 0; c < 16; ++c)
        total += grid->columnWidth(c);
    EXPECT_EQ(total, grid->viewport()->width());
}
