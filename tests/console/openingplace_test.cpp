// Every window of Kavrel opens with its whole frame, caption and close button included,
// on the work area of the screen: each opened as the operator opens it, its frame read
// from the X server once the window manager has framed it, under each window manager,
// on a large and a small screen, with the main window normal and maximised.
#include "console/kavrelparts.h"
#include "console/mainform.h"
#include "console/views.h"
#include "editor/csform.h"
#include "platform/menuband.h"
#include "platform/prompter.h"
#include "platform/simulatedchiplibrary.h"
#include "platform/ticksource.h"
#include "records/liveview.h"
#include "records/recordbrowser.h"
#include "tests/console/benchrun.h"
#include "tests/console/consoleprogram.h"
#include "tests/support/framedwindow.h"
#include "tests/support/modalcloser.h"
#include "tests/support/screenfilling.h"
#include "tests/support/testsupport.h"
#include "tests/support/virtualx.h"
#include "tests/support/xserver.h"

#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using framedwindow::Stage;
using framedwindow::WhenShown;
using framedwindow::expectWhole;
using framedwindow::frameOf;
using framedwindow::shownWindow;

// Kavrel as apps/kavrel wires it, its boxes Qt's own; the bench's and the loop's timers
// on manual tickers.
using OperatorProgram = consoletest::BasicConsoleProgram<platform::QtPrompter>;

// Presses the menu title and chooses the item `text` in the menu it opens, with the mouse.
void chooseFromMenu(QToolButton& title, const QString& text)
{
    bool chosen = false;
    QTimer::singleShot(0, &title, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            if (action->text() == text) {
                QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(action).center());
                chosen = true;
            }
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();  // a menu left open would hold the test
    });
    QTest::mousePress(&title, Qt::LeftButton);
    QTest::mouseRelease(&title, Qt::LeftButton);
    ASSERT_TRUE(chosen) << text.toStdString();
}

} // namespace

// Run only as the child of the test below, on a virtual X server.
TEST(OpeningPlace, DISABLED_KavrelsWindowsOpenWholeOnTheWorkAreaOnX11)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    testsupport::TempHome home;
    Stage stage;
    ASSERT_TRUE(stage.x.ok());
    testsupport::ModalCloser unexpectedBoxes;
    OperatorProgram p;
    bench::BenchSet set(p.chips);
    ASSERT_NO_FATAL_FAILURE(consoletest::runIntoTheSixthStage(home, p, set));
    unexpectedBoxes.clear();  // the unit's commands of the start tell what they did
    // The screen's work area as Qt knows it is the server's (a task bar has taken its room).
    for (int i = 0; i < 1000 && p.form.screen()->availableGeometry() != stage.x.workArea(); ++i)
        QTest::qWait(10);
    ASSERT_EQ(p.form.screen()->availableGeometry(), stage.x.workArea());

    stage.x.forget();
    p.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.form));
    ASSERT_NO_FATAL_FAILURE(expectWhole(stage, p.form, "main window", true, nullptr));

    platform::MenuBarWidget* mainTools = nullptr;
    for (auto* bar : p.form.findChildren<platform::MenuBarWidget*>())
        if (bar->toolWidget(console::mainbar::ToolBand, console::mainbar::DataBase))
            mainTools = bar;
    ASSERT_NE(mainTools, nullptr);
    console::UnitPanel& panel = p.form.panel(0);
    auto* information =
        qobject_cast<QToolButton*>(panel.barWidget->toolWidget(QStringLiteral("MainMenu"), QStringLiteral("Menu_Show_Information")));
    ASSERT_NE(information, nullptr);
    const auto caption = [&panel](const char* key) {
        return panel.Show_Bar->tool(QStringLiteral("SubMenu_Show_Information"), QString::fromLatin1(key))->caption();
    };

    struct Row {
        const char* name;
        std::function<QWidget*()> pick;
        std::function<void()> open;
        bool placed;  // by the program on opening, centred on the main window
    };
    const auto tool = [&](const QString& key) {
        return [&, key] { QTest::mouseClick(mainTools->toolWidget(console::mainbar::ToolBand, key), Qt::LeftButton); };
    };
    const auto menuItem = [&](const char* key) {
        return [&, key] { chooseFromMenu(*information, caption(key)); };
    };
    const Row rows[] = {
        {"参数设置", shownWindow<editor::CSForm>, tool(console::mainbar::Set_Parameter), true},
        {"数据库", shownWindow<records::DataBaseForm>, tool(console::mainbar::DataBase), true},
        {"查看当前试验数据", shownWindow<records::Form_ShowData>, menuItem("SubMenu_ShowData"), true},
        {"查看到下次采集数据需要时间信息", shownWindow<console::Form_NextTime>, menuItem("SubMenu_ShowNextTime"), true},
        {"查看已加荷重信息", shownWindow<console::Form_PlusPressure>, menuItem("SubMenu_ShowPlusPressure"), true},
        {"the service code's input box", shownWindow<QInputDialog>,
         [&] { QTest::mouseDClick(panel.Show_Label, Qt::LeftButton); }, false},
    };

    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "main window maximised" : "main window normal");
        if (maximised) {
            // As the operator maximises it: through the window manager.
            ASSERT_TRUE(stage.windowManager);
            ASSERT_EQ(screenfilling::ask(stage.x, p.form, screenfilling::kMaximised, true, p.form.size()), "");
        }
        const QRect owner = frameOf(stage, p.form);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            stage.x.forget();
            WhenShown check(row.pick, [&](QWidget& window) {
                expectWhole(stage, window, row.name, row.placed, row.placed ? &owner : nullptr);
            });
            row.open();
            for (int i = 0; i < 20000 && !check.done(); ++i) {
                p.step(1);
                QApplication::processEvents();
            }
            EXPECT_TRUE(check.done()) << "never shown";
        }
    }
    EXPECT_TRUE(unexpectedBoxes.texts().isEmpty()) << unexpectedBoxes.texts().join(QLatin1Char('|')).toStdString();
}

class KavrelsWindows : public framedwindow::OnEachStage {};

TEST_P(KavrelsWindows, OpenWithTheirWholeFrameOnTheWorkArea)
{
    VIRTUALX_EXPECT_PASSED(
        virtualx::runOnVirtualX(QStringLiteral("OpeningPlace.DISABLED_KavrelsWindowsOpenWholeOnTheWorkAreaOnX11"), options()));
}

INSTANTIATE_TEST_SUITE_P(WindowManagersAndScreens, KavrelsWindows, framedwindow::eachStage(), framedwindow::stageName);
