/*
 * Tests a model of menu bars (MenuBar holding MenuBands holding MenuTools) by itself, and then
 * MenuBarWidget, which shows such a model as Qt widgets. Changes are made on the model and reach
 * the widgets through recalcLayout or the event loop, while popup bands become menus. Clicks
 * travel the other way, from a button or menu action to the one handler set on the bar. Many tests
 * start from the same panelBar, so its order of bands and tools is part of what they check. The
 * last two belong together: one starts the other on a virtual X server.
 */
#include "platform/menuband.h"
#include "tests/support/operatorthread.h"
#include "tests/support/realinput.h"
#include "tests/support/virtualx.h"
#include "tests/support/xserver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

// A unit panel's menu bar: the menu line, two popup bands and the status line.
std::unique_ptr<MenuBar> panelBar()
{
    // Tests rely on the positions made here: MainMenu is band 0 of four, and its tools 0 to 3 are
    // Menu_Command, Menu_Other, Test_Command and Menu_Save_f0. A band or tool added in between
    // shifts the expected counts and indexes.
    auto bar = std::make_unique<MenuBar>(QStringLiteral("Show_Bar"));
    MenuBand* menu = bar->addBand(QStringLiteral("MainMenu"), MenuBand::Kind::MenuLine);
    // An opener names its popup band by key. SubMenu_Command and SubMenu_Other are added further
    // down, so the band need not exist yet when the opener is made.
    menu->addOpener(QStringLiteral("Menu_Command"), QStringLiteral("命令"), QStringLiteral("SubMenu_Command"));
    menu->addOpener(QStringLiteral("Menu_Other"), QStringLiteral("其他操作"), QStringLiteral("SubMenu_Other"));
    menu->addTool(QStringLiteral("Test_Command"), QStringLiteral("测试"));
    // The one tool that starts hidden; it still counts in toolCount and keeps its index.
    menu->addTool(QStringLiteral("Menu_Save_f0"), QStringLiteral("保存零点校正结果"))->setVisible(false);

    MenuBand* command = bar->addBand(QStringLiteral("SubMenu_Command"), MenuBand::Kind::Popup);
    command->addTool(QStringLiteral("SubMenu_StatusInitialization"), QStringLiteral("状态初始化"));
    command->addTool(QStringLiteral("SubMenu_SenorZero_YL"), QStringLiteral("压力归零"));
    command->addTool(QStringLiteral("Sep1"), QString(), MenuTool::Kind::Separator);
    // Opens the same band as Menu_Other on the menu line, so SubMenu_Other is reachable both as a
    // title's menu and as a submenu.
    command->addOpener(QStringLiteral("More"), QStringLiteral("其他"), QStringLiteral("SubMenu_Other"));

    MenuBand* other = bar->addBand(QStringLiteral("SubMenu_Other"), MenuBand::Kind::Popup);
    other->addTool(QStringLiteral("SubMenu_CJQRestore"), QStringLiteral("采集器复位"));

    MenuBand* prompt = bar->addBand(QStringLiteral("Prompt"), MenuBand::Kind::StatusBar);
    prompt->addPane(QStringLiteral("StatusBar_Prompt"), QStringLiteral("状态："), true);
    return bar;
}

} // namespace

// Lookups answer null for an unknown key and for a position outside 0 to count - 1, so callers
// have to test the pointer. With four bands, bandAt(4) is the first position past the end.
TEST(MenuBar, FindsBandsByKeyAndToolsByKeyOrPosition)
{
    auto bar = panelBar();
    EXPECT_EQ(bar->bandCount(), 4);
    MenuBand* menu = bar->band(QStringLiteral("MainMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(bar->band(QStringLiteral("mainmenu")), menu);  // keys ignore case
    EXPECT_EQ(bar->bandAt(0), menu);
    EXPECT_EQ(bar->bandAt(4), nullptr);
    EXPECT_EQ(bar->band(QStringLiteral("Nothing")), nullptr);

    EXPECT_EQ(menu->toolCount(), 4);
    EXPECT_EQ(menu->toolAt(2)->key(), QStringLiteral("Test_Command"));
    EXPECT_EQ(menu->toolAt(-1), nullptr);
    EXPECT_EQ(menu->toolAt(4), nullptr);
    EXPECT_EQ(menu->tool(QStringLiteral("TEST_COMMAND")), menu->toolAt(2));
    EXPECT_EQ(menu->indexOf(QStringLiteral("Menu_Save_f0")), 3);
    EXPECT_EQ(menu->tool(QStringLiteral("Nothing")), nullptr);
    // A tool leads back to its band and the band to its bar; the click handlers below depend on
    // this, as they are handed nothing but the tool.
    EXPECT_EQ(&menu->toolAt(0)->band(), menu);
    EXPECT_EQ(&menu->bar(), bar.get());

    MenuTool* pane = bar->tool(QStringLiteral("Prompt"), QStringLiteral("StatusBar_Prompt"));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->kind(), MenuTool::Kind::StatusPane);
    EXPECT_EQ(pane->caption(), QStringLiteral("状态："));
    EXPECT_TRUE(pane->stretches());
    EXPECT_EQ(bar->tool(QStringLiteral("Nothing"), QStringLiteral("StatusBar_Prompt")), nullptr);
    EXPECT_EQ(menu->toolAt(0)->opens(), QStringLiteral("SubMenu_Command"));
}

TEST(MenuBar, RefusesDuplicateKeysAndRemovesTools)
{
    auto bar = panelBar();
    // Differs from the existing Prompt band in case alone, and so counts as a duplicate. A refused
    // addBand or addTool returns null, which a caller chaining calls on the result must keep in
    // mind.
    EXPECT_EQ(bar->addBand(QStringLiteral("PROMPT"), MenuBand::Kind::StatusBar), nullptr);
    // An empty key is refused as well, even for the first band that would have it.
    EXPECT_EQ(bar->addBand(QString(), MenuBand::Kind::ToolBar), nullptr);
    MenuBand* menu = bar->band(QStringLiteral("MainMenu"));
    EXPECT_EQ(menu->addTool(QStringLiteral("test_command"), QStringLiteral("x")), nullptr);
    EXPECT_TRUE(menu->removeTool(QStringLiteral("Test_Command")));
    EXPECT_FALSE(menu->removeTool(QStringLiteral("Test_Command")));
    EXPECT_EQ(menu->toolCount(), 3);
    // Removal closes the gap: Menu_Save_f0 moves from position 3 to 2, so positions kept from
    // before a removal no longer fit.
    EXPECT_EQ(menu->toolAt(2)->key(), QStringLiteral("Menu_Save_f0"));
}

TEST(MenuBar, ToolFlagsAndCaptions)
{
    auto bar = panelBar();
    MenuTool* tool = bar->tool(QStringLiteral("MainMenu"), QStringLiteral("Menu_Save_f0"));
    // Enabled and visible are separate flags: this tool is hidden yet enabled, and after the two
    // setters below it is the other way round.
    EXPECT_TRUE(tool->isEnabled());
    EXPECT_FALSE(tool->isVisible());
    tool->setVisible(true);
    tool->setEnabled(false);
    tool->setCaption(QStringLiteral("保存"));
    tool->setToolTip(QStringLiteral("提示"));
    EXPECT_TRUE(tool->isVisible());
    EXPECT_FALSE(tool->isEnabled());
    EXPECT_EQ(tool->caption(), QStringLiteral("保存"));
    EXPECT_EQ(tool->toolTip(), QStringLiteral("提示"));
    bar->band(QStringLiteral("Prompt"))->setVisible(false);
    EXPECT_FALSE(bar->band(QStringLiteral("Prompt"))->isVisible());
}

// The result of click says whether the handler was called. The tool has to be a plain button,
// enabled and visible, and its band must be visible too.
TEST(MenuBar, ClicksReachTheHandlerOnlyForEnabledVisibleButtons)
{
    auto bar = panelBar();
    QStringList clicked;
    bar->setToolClickHandler([&](MenuTool& tool) { clicked << tool.key(); });

    EXPECT_TRUE(bar->click(QStringLiteral("MainMenu"), QStringLiteral("Test_Command")));
    // The popup band needs no open menu, nor any widget at all, for its tool to be clicked through
    // the model.
    EXPECT_TRUE(bar->click(QStringLiteral("SubMenu_Command"), QStringLiteral("SubMenu_SenorZero_YL")));  // popup band
    EXPECT_FALSE(bar->click(QStringLiteral("MainMenu"), QStringLiteral("Menu_Save_f0")));   // invisible
    EXPECT_FALSE(bar->click(QStringLiteral("MainMenu"), QStringLiteral("Menu_Command")));   // an opener
    EXPECT_FALSE(bar->click(QStringLiteral("Prompt"), QStringLiteral("StatusBar_Prompt"))); // a pane
    EXPECT_FALSE(bar->click(QStringLiteral("MainMenu"), QStringLiteral("Nothing")));
    bar->tool(QStringLiteral("MainMenu"), QStringLiteral("Test_Command"))->setEnabled(false);
    EXPECT_FALSE(bar->click(QStringLiteral("MainMenu"), QStringLiteral("Test_Command")));
    // Enabled again so that the hidden band is the sole reason left for the next refusal.
    bar->tool(QStringLiteral("MainMenu"), QStringLiteral("Test_Command"))->setEnabled(true);
    bar->band(QStringLiteral("MainMenu"))->setVisible(false);
    EXPECT_FALSE(bar->click(QStringLiteral("MainMenu"), QStringLiteral("Test_Command")));

    // Of the eight clicks above two were accepted, and they arrive in the order they were made.
    EXPECT_EQ(clicked, (QStringList{QStringLiteral("Test_Command"), QStringLiteral("SubMenu_SenorZero_YL")}));
}

TEST(MenuBar, RecalcLayoutIsCounted)
{
    MenuBar bar;
    // Adding no band and having no view, this bar shows that the count belongs to the model and
    // goes up even when there is nothing to lay out.
    EXPECT_EQ(bar.layoutCount(), 0);
    bar.recalcLayout();
    bar.recalcLayout();
    EXPECT_EQ(bar.layoutCount(), 2);
}

TEST(MenuBarWidget, ShowsTheBandsAsWidgetsAfterRecalcLayout)
{
    auto bar = panelBar();
    // The bar is already filled when the view is made, so its widgets can be looked up without a
    // recalcLayout first.
    MenuBarWidget view(*bar);
    auto* test = qobject_cast<QToolButton*>(view.toolWidget(QStringLiteral("MainMenu"), QStringLiteral("Test_Command")));
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->text(), QStringLiteral("测试"));
    auto* pane = qobject_cast<QLabel*>(view.toolWidget(QStringLiteral("Prompt"), QStringLiteral("StatusBar_Prompt")));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->text(), QStringLiteral("状态："));
    // A hidden tool has a widget too. isHidden is asked because the view itself is never shown
    // here: isVisible would be false for every widget in it.
    EXPECT_TRUE(view.toolWidget(QStringLiteral("MainMenu"), QStringLiteral("Menu_Save_f0"))->isHidden());
    EXPECT_EQ(view.toolWidget(QStringLiteral("SubMenu_Command"), QStringLiteral("SubMenu_SenorZero_YL")), nullptr);  // popups are menus

    MenuTool* prompt = bar->tool(QStringLiteral("Prompt"), QStringLiteral("StatusBar_Prompt"));
    prompt->setCaption(QStringLiteral("状态：等待启动采集器"));
    bar->tool(QStringLiteral("MainMenu"), QStringLiteral("Test_Command"))->setEnabled(false);
    bar->tool(QStringLiteral("MainMenu"), QStringLiteral("Menu_Save_f0"))->setVisible(true);
    // The pointers test and pane were fetched before this call and are read after it, so a change
    // of caption or flags has to update the existing widgets and not replace them.
    bar->recalcLayout();
    EXPECT_EQ(pane->text(), QStringLiteral("状态：等待启动采集器"));
    EXPECT_FALSE(test->isEnabled());
    EXPECT_FALSE(view.toolWidget(QStringLiteral("MainMenu"), QStringLiteral("Menu_Save_f0"))->isHidden());
}

TEST(MenuBarWidget, ChangesAlsoShowWhenTheEventLoopRuns)
{
    auto bar = panelBar();
    MenuBarWidget view(*bar);
    bar->tool(QStringLiteral("Prompt"), QStringLiteral("StatusBar_Prompt"))->setCaption(QStringLiteral("状态：运行"));
    // No recalcLayout is called in this test; the changed caption has to reach the label through
    // work queued for the event loop.
    QCoreApplication::processEvents();
    auto* pane = qobject_cast<QLabel*>(view.toolWidget(QStringLiteral("Prompt"), QStringLiteral("StatusBar_Prompt")));
    EXPECT_EQ(pane->text(), QStringLiteral("状态：运行"));
}

TEST(MenuBarWidget, ClickOfAButtonReachesTheHandler)
{
    auto bar = panelBar();
    MenuBarWidget view(*bar);
    QStringList clicked;
    bar->setToolClickHandler([&](MenuTool& tool) {
        clicked << tool.key();
        // The band is fetched before the removal, so that nothing after removeTool needs the tool
        // any more.
        MenuBand& band = tool.band();
        band.removeTool(tool.key());  // a handler may change the bar under the click
        band.bar().recalcLayout();
    });
    auto* test = qobject_cast<QToolButton*>(view.toolWidget(QStringLiteral("MainMenu"), QStringLiteral("Test_Command")));
    ASSERT_NE(test, nullptr);
    // The handler removes the tool while its own button is still delivering this click, so the
    // view must not destroy the button under the running signal.
    test->click();
    EXPECT_EQ(clicked, QStringList{QStringLiteral("Test_Command")});
    EXPECT_EQ(view.toolWidget(QStringLiteral("MainMenu"), QStringLiteral("Test_Command")), nullptr);
    // Runs what the removal and the layout may have left queued while bar and view are both still
    // alive.
    QCoreApplication::processEvents();
}

TEST(MenuBarWidget, PopupBandsBecomeMenusReadWhenTheyOpen)
{
    auto bar = panelBar();
    MenuBarWidget view(*bar);
    QStringList clicked;
    bar->setToolClickHandler([&](MenuTool& tool) { clicked << tool.key(); });
    bar->tool(QStringLiteral("SubMenu_Command"), QStringLiteral("SubMenu_SenorZero_YL"))->setEnabled(false);

    // The caller owns the returned menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(view.buildMenu(QStringLiteral("SubMenu_Command")));
    const QList<QAction*> actions = menu->actions();
    // The separator is an action as well: two plain items, the line and the opener make four.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("状态初始化"));
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isSeparator());
    ASSERT_NE(actions[3]->menu(), nullptr);
    // The submenu already has its item although neither menu has been opened.
    EXPECT_EQ(actions[3]->menu()->actions().size(), 1);
    EXPECT_EQ(actions[3]->menu()->actions()[0]->text(), QStringLiteral("采集器复位"));

    actions[0]->trigger();
    // An item of the submenu reports to the same handler as one of the menu above it, and under
    // its own key.
    actions[3]->menu()->actions()[0]->trigger();
    EXPECT_EQ(clicked, (QStringList{QStringLiteral("SubMenu_StatusInitialization"), QStringLiteral("SubMenu_CJQRestore")}));

    // The opener on the bar fills its menu from the popup band each time it opens.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* opener = qobject_cast<QToolButton*>(view.toolWidget(QStringLiteral("MainMenu"), QStringLiteral("Menu_Command")));
    ASSERT_NE(opener, nullptr);
    // Returns how many actions the opener's menu holds, or -1 if no menu was open when the timer
    // fired. The timer is set before the click because the click does not return while the menu's
    // own event loop runs; the callback counts inside that loop and then closes the menu, which
    // lets the click return.
    const auto itemsWhenOpened = [&] {
        qsizetype items = -1;
        QTimer::singleShot(0, &view, [&] {
            if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                items = open->actions().size();
            closeOpenPopups();
        });
        QTest::mouseClick(opener, Qt::LeftButton);
        return items;
    };
    EXPECT_EQ(itemsWhenOpened(), 4);
    // Nothing asks for a layout between the two openings: the hidden item is missing from the
    // second count, 3 instead of 4, because the menu is filled afresh.
    bar->tool(QStringLiteral("SubMenu_Command"), QStringLiteral("SubMenu_StatusInitialization"))->setVisible(false);
    EXPECT_EQ(itemsWhenOpened(), 3);
}

// A click on an item of an open band menu, then a click on another tool of the bar, as
// window-level events: the menu's own event loop runs while it is open.
TEST(MenuBarWidget, AClickOnADisabledItemClosesTheMenuAndTheNextClickIsNotLost)
{
    const struct {
        const char* item;  // the item clicked in the menu of "命令"
        bool disabled;
    } cases[] = {
        {"SubMenu_SenorZero_YL", true},
        {"SubMenu_StatusInitialization", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Each case gets its own bar and view, so neither clicks nor an open menu carry over from
        // the case before.
        auto bar = panelBar();
        QStringList clicked;
        bar->setToolClickHandler([&](MenuTool& tool) { clicked << tool.key(); });
        bar->tool(QStringLiteral("SubMenu_Command"), QString::fromUtf8(c.item))->setEnabled(!c.disabled);
        MenuBarWidget view(*bar);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QWindow* window = view.windowHandle();
        QWidget* opener = view.toolWidget(QStringLiteral("MainMenu"), QStringLiteral("Menu_Command"));
        QWidget* test = view.toolWidget(QStringLiteral("MainMenu"), QStringLiteral("Test_Command"));
        // The clicks are sent to the window and not to a widget, so the centres are mapped into
        // the view's coordinates. That way Qt itself decides whether an open popup or the bar gets
        // the event.
        const QPoint openerAt = opener->mapTo(&view, opener->rect().center());
        const QPoint testAt = test->mapTo(&view, test->rect().center());

        bool menuSeen = false;
        bool openAfterItem = false;
        bool openAfterNextClick = false;
        // Has to be queued before the opener is clicked at the end: that click stays inside the
        // menu's event loop, and this callback does the remaining clicks from within it.
        QTimer::singleShot(0, &view, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Without a menu nothing more is clicked, and menuSeen stays false so that the test
            // fails on it.
            if (!menu)
                return;
            menuSeen = true;
            QAction* item = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->text() == bar->tool(QStringLiteral("SubMenu_Command"), QString::fromUtf8(c.item))->caption())
                    item = action;
            }
            if (item)
                QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(item).center());
            // Taken before the next click, to tell a menu closed by the item from one closed by
            // the click on Test_Command.
            openAfterItem = QApplication::activePopupWidget() != nullptr;
            QTest::mouseClick(window, Qt::LeftButton, {}, testAt);
            openAfterNextClick = QApplication::activePopupWidget() != nullptr;
            while (QWidget* popup = QApplication::activePopupWidget())
                popup->close();  // so that a menu left open cannot hold the test
        });
        QTest::mouseClick(window, Qt::LeftButton, {}, openerAt);

        EXPECT_TRUE(menuSeen);
        EXPECT_FALSE(openAfterItem);
        EXPECT_FALSE(openAfterNextClick);
        // A disabled item closes the menu without reaching the handler, leaving Test_Command
        // alone; an enabled one is reported first and Test_Command second.
        const QStringList expected = c.disabled ? QStringList{QStringLiteral("Test_Command")}
                                                : QStringList{QString::fromUtf8(c.item), QStringLiteral("Test_Command")};
        EXPECT_EQ(clicked, expected);
    }
}

TEST(MenuBarWidget, ShowsOnlyTheNamedBandsAndHostsCustomWidgets)
{
    MenuBar bar(QStringLiteral("ActiveBar21"));
    MenuBand* tools = bar.addBand(QStringLiteral("ToolBar"), MenuBand::Kind::ToolBar, QStringLiteral("工具栏"));
    tools->addTool(QStringLiteral("SaveCS"), QStringLiteral("保存参数"));
    MenuBand* second = bar.addBand(QStringLiteral("ToolBar2"), MenuBand::Kind::ToolBar);
    second->addTool(QStringLiteral("Label1"), QStringLiteral("当前选择的采控器是"), MenuTool::Kind::Label);
    second->addTool(QStringLiteral("SelectCKQ"), QString(), MenuTool::Kind::Custom);

    // The list of bands ignores case like the other keys: "toolbar2" selects ToolBar2, and ToolBar
    // gets no widgets in this view.
    MenuBarWidget top(bar, {QStringLiteral("toolbar2")});
    EXPECT_EQ(top.toolWidget(QStringLiteral("ToolBar"), QStringLiteral("SaveCS")), nullptr);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("第一台"), QStringLiteral("第二台")});
    top.setCustomWidget(QStringLiteral("ToolBar2"), QStringLiteral("SelectCKQ"), combo);
    EXPECT_EQ(top.toolWidget(QStringLiteral("ToolBar2"), QStringLiteral("SelectCKQ")), combo);

    // The hosted widget survives a rebuild of the rows.
    second->addTool(QStringLiteral("Extra"), QStringLiteral("扩展命令"), MenuTool::Kind::Label);
    // The added tool changes the set of widgets in the row. The combo must come back as the same
    // object with its two entries, since its contents are not stored in the model.
    bar.recalcLayout();
    EXPECT_EQ(top.toolWidget(QStringLiteral("ToolBar2"), QStringLiteral("SelectCKQ")), combo);
    EXPECT_EQ(combo->count(), 2);
    // The flag of a Custom tool is carried over to the hosted widget by the layout, as for the
    // view's own buttons.
    bar.tool(QStringLiteral("ToolBar2"), QStringLiteral("SelectCKQ"))->setEnabled(false);
    bar.recalcLayout();
    EXPECT_FALSE(combo->isEnabled());
}

TEST(MenuBarWidget, OutlivesItsBar)
{
    auto bar = panelBar();
    MenuBarWidget view(*bar);
    // Declared first, the bar would normally be destroyed after the view; the reset forces the
    // opposite order. From then on lookups in the view answer null.
    bar.reset();
    EXPECT_EQ(view.toolWidget(QStringLiteral("MainMenu"), QStringLiteral("Test_Command")), nullptr);
    // Updates queued while the bar was alive must not reach for it now.
    QCoreApplication::processEvents();
}

// Run only as the child of the test below, on a virtual X server under a window manager.
TEST(MenuBarWidgetOnX11, DISABLED_LeftAndRightInASubmenu)
{
    // Checked first because the window id is used as an X11 window below, which holds only on the
    // xcb platform.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    auto bar = panelBar();
    MenuBarWidget view(*bar);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    xserver::WindowPlaces titles;
    titles.window = static_cast<xcb_window_t>(view.winId());
    const QStringList captions{QStringLiteral("命令"), QStringLiteral("其他操作")};
    for (const char* key : {"Menu_Command", "Menu_Other"}) {
        QWidget* title = view.toolWidget(QStringLiteral("MainMenu"), QString::fromLatin1(key));
        ASSERT_NE(title, nullptr);
        // The places are keyed by the button's text, since the steps name the title to click by
        // its caption.
        titles.inWindow[qobject_cast<QToolButton*>(title)->text()] = QRect(title->mapTo(&view, QPoint(0, 0)), title->size());
    }

    // 命令's menu holds 状态初始化, 压力归零, a line and 其他, which opens a submenu.
    using realinput::press;
    using namespace realinput::key;
    // Each step starts from the menus the step before left open, so their order matters. "命令 >
    // menu" stands for the menu of 命令 with a submenu open. Three Downs pass 状态初始化 and 压力归零, skip
    // the line and end on 其他. Esc closes just the submenu; the last Left then goes from 命令, the
    // first of two titles, round to 其他操作.
    const struct {
        realinput::Action action;
        const char* shown;
    } steps[] = {
        {realinput::clickOn("命令"), "命令"},
        {press("Down", Down), "命令"},
        {press("Down", Down), "命令"},
        {press("Down", Down), "命令"},  // onto 其他
        {press("Right", Right), "命令 > menu"},
        {press("Left", Left), "命令"},
        {press("Right", Right), "命令 > menu"},
        {press("Right", Right), "命令 > menu"},  // on the submenu's plain item
        {press("Esc", Escape), "命令"},
        {press("Left", Left), "其他操作"},  // in the top menu: to the title before, wrapping
    };
    // Failures are collected as text during the run and reported once op.run has returned. The
    // steps go on after a failure, so later entries may merely follow from the first.
    std::vector<std::string> failures;
    realinput::OperatorThread op(titles.window);
    op.run([&](realinput::RealInput& input) {
        const auto shown = [&] { return xserver::menusShown(input, QCoreApplication::applicationPid(), titles, captions); };
        for (const auto& step : steps) {
            const std::string failure = op.expectAfter(input, step.action, titles, shown, QString::fromUtf8(step.shown));
            if (!failure.empty())
                failures.push_back(failure);
        }
    });
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

// In a submenu Left and Right keep their meaning (Right opens the highlighted item's
// submenu, Left closes the submenu); only in the top menu do they step between titles.
TEST(MenuBarWidget, LeftAndRightStepBetweenTitlesOnlyFromTheTopMenu)
{
    // The name must match the test above exactly, DISABLED_ included; that prefix keeps an
    // ordinary run from executing it without the X server and window manager it needs.
    VIRTUALX_EXPECT_PASSED(virtualx::runOnVirtualX(QStringLiteral("MenuBarWidgetOnX11.DISABLED_LeftAndRightInASubmenu"),
                                                   {QSize(1024, 768), QStringLiteral("openbox")}));
}
