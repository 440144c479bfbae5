// Kavrel's main window, maximised through the window manager while its layout's minimum
// changes (a unit brought online shows its pressure), restores to the size it had before
// (or its new minimum, when that is larger), inside the screen's work area, and the window
// manager is never told the maximised size as the window's own. Read from the X server,
// in a child on a virtual X server of the operator's small screen under each window
// manager (icewm takes the size hints' size as the window's normal geometry; openbox
// keeps its own, but is sent the same hints).
#include "bench/benchset.h"
#include "console/mainform.h"
#include "console/pollloop.h"
#include "platform/menuband.h"
#include "tests/console/consoleprogram.h"
#include "tests/support/screenfilling.h"
#include "tests/support/testsupport.h"
#include "tests/support/virtualx.h"
#include "tests/support/xserver.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

using screenfilling::text;

// The operator's small screen.
constexpr QSize kScreen(1024, 768);

// When the layout's minimum changes: with the window maximised, or between the window
// manager's resize to the work area and its maximised state (the order icewm keeps).
enum class When { Maximised, BeforeTheState };

// Unit 2 brought online while the window is maximised (or about to be): its pressure
// label appears and the layout's minimum grows. Then the window is restored through the
// window manager.
void expectOwnSizeBack(When when)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_FALSE(qEnvironmentVariableIsEmpty(virtualx::kWindowManagerVariable));
    xserver::XServer x;
    ASSERT_TRUE(x.ok());
    testsupport::TempHome home;
    consoletest::ConsoleProgram p;
    bench::BenchSet set(p.chips);
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
    QString error;
    ASSERT_TRUE(set.open(&error)) << error.toStdString();
    p.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.form));

    // The window as it opened, once the window manager has framed it (a window manager
    // may maximise a window that opens larger than the work area, until the window has
    // fitted itself into it).
    const xcb_window_t id = screenfilling::idOf(p.form);
    const QRect workArea = p.form.screen()->availableGeometry();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return x.size(id) == p.form.size() && !p.form.windowHandle()->frameMargins().isNull() &&
                   !screenfilling::isInOnServer(x, p.form, screenfilling::kMaximised) &&
                   !screenfilling::isIn(p.form, screenfilling::kMaximised);
        },
        20000))
        << text(x.size(id)) << " on the X server, " << text(p.form.size()) << " in the window";
    const QSize own = p.form.size();
    const QRect frameBefore = p.form.frameGeometry();
    std::printf("opened at %s, frame %s at %d,%d, work area %s\n", text(own).c_str(), text(frameBefore.size()).c_str(),
                frameBefore.x(), frameBefore.y(), text(workArea.size()).c_str());

    ASSERT_TRUE(p.form.load());
    console::PollLoop& loop = p.form.loop();
    for (int i = 0; i < 20000 && (loop.Probing || loop.Reinit_Requested); ++i)
        p.step(1);
    ASSERT_TRUE(loop.Unit_Online[1]) << "unit 2 answers";
    QApplication::processEvents();
    ASSERT_EQ(text(x.size(id)), text(own));
    // What the window manager has been told as the window opened: the window tells it
    // nothing more while it fills the screen.
    const QSize told = xserver::sizeHints(x, id).size;

    QSize filling;
    if (when == When::Maximised) {
        ASSERT_EQ(screenfilling::ask(x, p.form, screenfilling::kMaximised, true, own), "");
        filling = p.form.size();
    } else {
        // The window told by a configure notice that it has the work area, as a window
        // manager that resizes before it tells the state tells it (its own frame may
        // fill the work area already; the size differs from what the hints hold).
        filling = workArea.size();
        if (filling == told)
            filling.rheight() -= 1;
        x.sendConfigureNotify(id, QRect(p.form.geometry().topLeft(), filling));
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.form.size() == filling; }, 20000)) << text(p.form.size());
    }

    // Unit 2's panel made current, the unit started and initialised with the panel's
    // buttons, as the operator does it.
    const QSize before = p.form.layout()->totalMinimumSize();
    console::UnitPanel& panel = p.form.panel(1);
    auto clickAndRun = [&](QWidget* target, const std::function<bool()>& reached) {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isEnabled());
        QTest::mouseClick(target, Qt::LeftButton);
        for (int i = 0; i < 20000 && !reached(); ++i)
            p.step(1);
        ASSERT_TRUE(reached());
    };
    QWidget* changePort = nullptr;
    for (platform::MenuBarWidget* bar : p.form.findChildren<platform::MenuBarWidget*>())
        if (QWidget* tool = bar->toolWidget(console::mainbar::ToolBand, console::mainbar::change_Port))
            changePort = tool;
    ASSERT_NO_FATAL_FAILURE(clickAndRun(changePort, [&] { return loop.Current_Unit == 1 && !loop.Probing; }));
    p.step(1000);
    ASSERT_NO_FATAL_FAILURE(clickAndRun(panel.Command_StartupCKQ, [&] { return loop.Unit_State[1] >= 2; }));
    p.step(1000);
    ASSERT_NO_FATAL_FAILURE(clickAndRun(panel.Command_Statusinitialization, [&] {
        return loop.Unit_State[1] == 3 && !panel.YL_Label->text().isEmpty();
    }));
    QApplication::processEvents();
    const QSize after = p.form.layout()->totalMinimumSize();
    std::printf("layout's minimum %s, then %s\n", text(before).c_str(), text(after).c_str());
    ASSERT_NE(text(after), text(before)) << "the layout's minimum changed while the window filled the screen";
    EXPECT_EQ(text(p.form.size()), text(filling));
    EXPECT_EQ(text(xserver::sizeHints(x, id).size), text(told)) << "the window manager is told another size";

    if (when == When::BeforeTheState) {
        ASSERT_EQ(screenfilling::ask(x, p.form, screenfilling::kMaximised, true, own), "");
        EXPECT_EQ(text(xserver::sizeHints(x, id).size), text(told)) << "the window manager is told another size";
    }

    // Restored: its own size where it stood, or the new minimum where that is larger, its
    // frame inside the work area if it was before; the window manager is told that size
    // and the new minimum.
    const QSize restored = own.expandedTo(after);
    ASSERT_EQ(screenfilling::ask(x, p.form, screenfilling::kMaximised, false, restored), "") << "restored";
    // The layout's minimum as it is now: the panels' texts may have changed its width since.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return xserver::sizeHints(x, id).minimum == p.form.layout()->totalMinimumSize(); }, 20000))
        << "hinted minimum " << text(xserver::sizeHints(x, id).minimum) << ", the layout's "
        << text(p.form.layout()->totalMinimumSize());
    EXPECT_EQ(text(xserver::sizeHints(x, id).size), text(restored));
    EXPECT_EQ(text(x.size(id)), text(restored));
    const QRect frameAfter = p.form.frameGeometry();
    EXPECT_EQ(frameAfter.topLeft(), frameBefore.topLeft());
    if (workArea.contains(frameBefore)) {
        EXPECT_TRUE(workArea.contains(frameAfter)) << "frame " << frameAfter.x() << "," << frameAfter.y() << " "
                                                   << text(frameAfter.size()) << " in the work area " << text(workArea.size());
    }
    std::printf("restored to %s, frame %s at %d,%d\n", text(x.size(id)).c_str(), text(p.form.frameGeometry().size()).c_str(),
                p.form.frameGeometry().x(), p.form.frameGeometry().y());
}

} // namespace

// Run only as the children of the tests below, on a virtual X server under a window manager.
TEST(MaximisedMainWindow, DISABLED_UnitOnlineWhileMaximisedOnX11)
{
    expectOwnSizeBack(When::Maximised);
}

TEST(MaximisedMainWindow, DISABLED_UnitOnlineBetweenTheResizeAndTheStateOnX11)
{
    expectOwnSizeBack(When::BeforeTheState);
}

class MaximisedMainWindow : public ::testing::TestWithParam<const char*> {
protected:
    void expectChildPasses(const char* test)
    {
        VIRTUALX_EXPECT_PASSED(virtualx::runOnVirtualX(QStringLiteral("MaximisedMainWindow.DISABLED_") + QLatin1String(test),
                                                       virtualx::Options{kScreen, QString::fromLatin1(GetParam())}));
    }
};

TEST_P(MaximisedMainWindow, RestoresToItsOwnSizeAfterItsLayoutChangedWhileMaximised)
{
    expectChildPasses("UnitOnlineWhileMaximisedOnX11");
}

TEST_P(MaximisedMainWindow, RestoresToItsOwnSizeAfterItsLayoutChangedBetweenTheResizeAndTheMaximisedState)
{
    expectChildPasses("UnitOnlineBetweenTheResizeAndTheStateOnX11");
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, MaximisedMainWindow, ::testing::Values("openbox", "icewm"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
