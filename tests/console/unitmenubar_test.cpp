// A unit panel's menu bar takes the operator's mouse and keys as a menu bar does while
// one of its menus is open: a click on another title opens that title's menu, a click on
// a tool of the bar closes the menu and acts as its click does, the pointer switches
// between titles, Left and Right step between the enabled titles, and a click on the open
// menu's own title or Esc closes it. Driven by real input through the X server (an open
// menu's grab takes it as it takes the operator's) on Kavrel's main window wired as the
// program wires it, under each window manager on the operator's small screen, and judged
// from what the X server shows: which menu window is mapped and under which title.
#include "bench/benchset.h"
#include "console/mainform.h"
#include "console/pollloop.h"
#include "platform/menuband.h"
#include "platform/prompter.h"
#include "tests/console/benchrun.h"
#include "tests/console/consoleprogram.h"
#include "tests/support/modalcloser.h"
#include "tests/support/operatorthread.h"
#include "tests/support/realinput.h"
#include "tests/support/testsupport.h"
#include "tests/support/virtualx.h"
#include "tests/support/xserver.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Kavrel as apps/kavrel wires it, its boxes Qt's own; the bench's and the loop's timers
// on manual tickers (nothing changes the unit's state while the rows run).
using OperatorProgram = consoletest::BasicConsoleProgram<platform::QtPrompter>;

const QString kMainMenu = QStringLiteral("MainMenu");
const QString kPromptTitle = QStringLiteral("提示");

struct Step {
    realinput::Action action;
    const char* menuAfter;      // the title whose menu is open after it, "" for none
};

struct Row {
    const char* name;
    const char* opened;         // the title whose menu a click opened first
    std::vector<Step> steps;
    const char* boxAfter;       // the text of the box the last step shows, "" for none
    int testClicks;             // clicks that reach the tool 测试
};

// The program's box on the X server: its window, mapped and titled "提示"; 0 when none is.
xcb_window_t boxShown(xserver::XServer& x)
{
    const xcb_window_t box = realinput::OperatorThread::onProgram([] {
        const QWidget* modal = QApplication::activeModalWidget();
        return modal ? static_cast<xcb_window_t>(modal->winId()) : xcb_window_t(0);
    });
    return box && x.viewable(box) && x.text(box, "_NET_WM_NAME") == kPromptTitle ? box : 0;
}

} // namespace

// Run only as the child of the tests below, on a virtual X server under a window manager.
TEST(UnitMenuBarOnX11, DISABLED_TakesTheOperatorsClicksPointerAndKeys)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    testsupport::TempHome home;
    OperatorProgram p;
    bench::BenchSet set(p.chips);
    p.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.form));
    ASSERT_NO_FATAL_FAILURE(consoletest::probeBenchUnits(home, p, set));
    console::PollLoop& loop = p.form.loop();
    ASSERT_EQ(loop.Current_Unit, 0);

    // Unit 1 started: its band has enabled titles on both sides of a greyed one (光标控制),
    // and one enabled but hidden outside service mode (阀门控制) between 其他操作 and the
    // last, 查看试验信息.
    console::UnitPanel& panel = p.form.panel(0);
    {
        testsupport::ModalCloser started;  // "第1台采集器已经启动"
        QTest::mouseClick(panel.Command_StartupCKQ, Qt::LeftButton);
        for (int i = 0; i < 20000 && loop.Unit_State[0] != 2; ++i)
            p.step(1);
        p.step(1000);
        ASSERT_EQ(loop.Unit_State[0], 2);
        QApplication::processEvents();
    }
    const struct {
        const char* key;
        bool enabled;
        bool visible;
    } flags[] = {
        {"Menu_Command", true, true},     {"Menu_Cursor_Control", false, true}, {"Menu_Progress_Control", true, true},
        {"Menu_Other", true, true},       {"Menu_Valve_Control", true, false},  {"Menu_Show_Information", true, true},
        {"Test_Command", true, true},     {"Menu_SaveData", true, true},
    };
    // The titles and tools of unit 1's band that the window shows, by caption.
    xserver::WindowPlaces band;
    band.window = static_cast<xcb_window_t>(p.form.winId());
    QStringList titles;
    for (const auto& f : flags) {
        const QString key = QString::fromLatin1(f.key);
        const platform::MenuTool* tool = panel.Show_Bar->tool(kMainMenu, key);
        QWidget* widget = panel.barWidget->toolWidget(kMainMenu, key);
        ASSERT_TRUE(tool && widget) << f.key;
        ASSERT_EQ(tool->isEnabled(), f.enabled) << f.key;
        ASSERT_EQ(widget->isVisible(), f.visible) << f.key;
        if (!f.visible)
            continue;
        band.inWindow[tool->caption()] = QRect(widget->mapTo(&p.form, QPoint(0, 0)), widget->size());
        if (tool->kind() == platform::MenuTool::Kind::MenuOpener)
            titles << tool->caption();
    }
    std::atomic<int> testClicks{0};
    QObject::connect(qobject_cast<QToolButton*>(panel.barWidget->toolWidget(kMainMenu, QStringLiteral("Test_Command"))),
                     &QToolButton::clicked, [&] { ++testClicks; });

    using realinput::clickOn;
    using realinput::pointerOnto;
    using realinput::press;
    using realinput::key::Escape;
    using realinput::key::Left;
    using realinput::key::Right;
    const Row rows[] = {
        {"a click on another title", "命令", {{clickOn("过程控制"), "过程控制"}}, "", 0},
        {"the pointer onto another title", "命令", {{pointerOnto("其他操作"), "其他操作"}}, "", 0},
        {"the pointer onto another title, then a click on it, then another",
         "命令",
         {{pointerOnto("过程控制"), "过程控制"}, {clickOn("过程控制"), "过程控制"}, {clickOn("过程控制"), ""}},
         "",
         0},
        {"the pointer onto a greyed title", "命令", {{pointerOnto("光标控制"), "命令"}}, "", 0},
        {"the pointer onto a tool", "命令", {{pointerOnto("测试"), "命令"}}, "", 0},
        {"a click on a greyed title", "命令", {{clickOn("光标控制"), ""}}, "", 0},
        {"Right past a greyed title", "命令", {{press("Right", Right), "过程控制"}}, "", 0},
        {"Left past a greyed title", "过程控制", {{press("Left", Left), "命令"}}, "", 0},
        {"Left at the first title wraps past a hidden one", "命令", {{press("Left", Left), "查看试验信息"}}, "", 0},
        {"Right past a hidden title", "其他操作", {{press("Right", Right), "查看试验信息"}}, "", 0},
        {"Right at the last title wraps", "查看试验信息", {{press("Right", Right), "命令"}}, "", 0},
        {"a click on the title Right reached", "命令", {{press("Right", Right), "过程控制"}, {clickOn("过程控制"), ""}}, "", 0},
        {"a click on the open menu's own title", "其他操作", {{clickOn("其他操作"), ""}}, "", 0},
        {"Esc", "过程控制", {{press("Esc", Escape), ""}}, "", 0},
        {"a click on the tool 测试", "命令", {{clickOn("测试"), ""}}, "", 1},
        {"a click on the tool 保存数据", "过程控制", {{clickOn("保存数据"), ""}}, "确定要保存第1台采集器的数据吗？", 0},
    };

    // What went wrong in the rows, told on this thread once the steps are done.
    std::vector<std::string> failures;
    realinput::OperatorThread op(band.window);
    op.run([&](realinput::RealInput& input) {
        if (!input.canSend()) {
            failures.push_back("the X server takes no XTEST input");
            return;
        }
        for (const Row& row : rows) {
            const std::string name = row.name;
            const int clicksBefore = testClicks;
            auto fail = [&](const std::string& what) { failures.push_back(name + ": " + what); };
            auto menuNow = [&] { return xserver::menusShown(input, QCoreApplication::applicationPid(), band, titles); };

            clickOn(row.opened).sendWith(input, band);
            if (!op.waitUntil([&] { return menuNow() == QString::fromUtf8(row.opened); })) {
                fail("the menu of " + std::string(row.opened) + " did not open: " + menuNow().toStdString());
                continue;
            }
            for (const Step& step : row.steps) {
                const std::string failure = op.expectAfter(input, step.action, band, menuNow, QString::fromUtf8(step.menuAfter));
                if (!failure.empty())
                    fail(failure);
            }

            const QString boxText = QString::fromUtf8(row.boxAfter);
            if (!boxText.isEmpty()) {
                if (!op.waitUntil([&] { return boxShown(input) != 0; })) {
                    fail("no box");
                } else {
                    const QString text = op.onProgram([] {
                        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                        return box ? box->text() : QString();
                    });
                    if (text != boxText)
                        fail("the box says " + text.toStdString());
                    // Answered with Esc (No): nothing is queued.
                    input.type(Escape);
                    if (!op.waitUntil([&] { return boxShown(input) == 0; }))
                        fail("the box stayed after Esc");
                    if (op.onProgram([&] { return loop.Pending_Command[0].Comm_Code; }) != 0)
                        fail("a command was queued");
                }
            } else if (op.settle(input) && boxShown(input) != 0) {
                fail("a box is shown");
            }
            if (testClicks - clicksBefore != row.testClicks)
                fail("测试 was clicked " + std::to_string(testClicks - clicksBefore) + " times");

            // The next row starts with nothing open.
            realinput::OperatorThread::closeWhatIsOpen();
            if (!op.waitUntil([&] { return menuNow().isEmpty() && boxShown(input) == 0; }))
                fail("left open: " + menuNow().toStdString());
        }
    });
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

class UnitMenuBar : public ::testing::TestWithParam<const char*> {};

TEST_P(UnitMenuBar, TakesTheOperatorsClicksPointerAndKeysAcrossItsTitles)
{
    VIRTUALX_EXPECT_PASSED(virtualx::runOnVirtualX(QStringLiteral("UnitMenuBarOnX11.DISABLED_TakesTheOperatorsClicksPointerAndKeys"),
                                                   virtualx::Options{QSize(1024, 768), QString::fromLatin1(GetParam())}));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, UnitMenuBar, ::testing::Values("openbox", "icewm"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
