// The wheel and Tab in Rondix's window as the operator meets them on a desktop: the
// operator's own input, sent through the X server (XTEST), reaches the window made as the
// program makes it, on a virtual X server under each window manager, on a small and a
// large screen. Judged by the sample shown and by the focused control.
#include "platform/desktopinput.h"
#include "platform/prompter.h"
#include "rawtool/rawdatawindow.h"
#include "tests/rawtool/rawfilebuilder.h"
#include "tests/support/framedwindow.h"
#include "tests/support/gridtab.h"
#include "tests/support/realinput.h"
#include "tests/support/testsupport.h"
#include "tests/support/virtualx.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QMenuBar>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

using gridtab::focusName;
using realinput::waitFor;

// Run only as the child of the test below, on a virtual X server.
TEST(RondixDesktopInput, DISABLED_TheWheelAndTabInRondixsWindowOnX11)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    platform::installDesktopInput(*qApp);  // as apps/rondix does first
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("small.cjq"));
    testsupport::writeBytes(path, testsupport::rawDataFile(testsupport::smallRun().image, testsupport::smallRunHeaders()));
    rawtool::installFontSubstitutes();
    platform::FakePrompter prompter;  // its open dialog answers with the small run
    rawtool::RawDataWindow window(prompter, &QDateTime::currentDateTime, nullptr, QStringLiteral(VORNFORM_MODULE));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    realinput::RealInput input;
    ASSERT_TRUE(input.canSend());

    prompter.answerFile(path);
    QMenuBar* menu = window.menuBar();
    input.clickAt(input.onScreen(*menu, menu->actionGeometry(window.openAction()).center()));
    QComboBox* samples = window.sampleCombo();
    ASSERT_TRUE(waitFor([&] { return samples->count() == 2 && samples->isEnabled(); })) << samples->count() << " samples";

    // Tab in the grids that only show values.
    for (QTableWidget* grid : {window.stageGrid(), window.readingGrid()}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        gridtab::expectTabLeaves(input, *grid, 1, 1);
    }

    // The wheel over the sample list: it turns only once the operator has clicked into it.
    const struct {
        const char* what;
        bool clickedInto;  // a click into the list (it opens) and Esc first
        int notches;       // turns of the wheel, positive away from the operator
        int sampleAfter;   // -1: as before
    } rows[] = {
        {"never clicked", false, -1, -1},
        {"clicked into", true, -1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.clickedInto) {
            input.clickAt(input.centreOf(*samples));
            ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() != nullptr; })) << "its list never opened";
            ASSERT_TRUE(input.type(realinput::key::Escape));
            ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
        }
        ASSERT_TRUE(waitFor([&] { return samples->hasFocus() == row.clickedInto; })) << focusName();
        QWidget* const focus = QApplication::focusWidget();
        const int sample = samples->currentIndex();
        const auto stages = [&] { return window.stageGrid()->item(1, 2)->text().toStdString(); };
        const std::string stagesBefore = stages();

        realinput::Arrivals turns(QEvent::Wheel);
        input.moveTo(input.centreOf(*samples));
        input.wheel(row.notches);
        ASSERT_TRUE(waitFor([&] { return turns.count() >= std::abs(row.notches); })) << turns.count() << " turns came";

        EXPECT_EQ(samples->currentIndex(), row.sampleAfter < 0 ? sample : row.sampleAfter);
        if (row.sampleAfter < 0) {
            EXPECT_EQ(stages(), stagesBefore) << "the stages of another sample";
        }
        EXPECT_EQ(QApplication::focusWidget(), focus) << "the focus went to " << focusName();
    }
}

class RondixWheelAndTab : public framedwindow::OnEachStage {};

TEST_P(RondixWheelAndTab, AsOnAnyDesktop)
{
    VIRTUALX_EXPECT_PASSED(
        virtualx::runOnVirtualX(QStringLiteral("RondixDesktopInput.DISABLED_TheWheelAndTabInRondixsWindowOnX11"), options()));
}

INSTANTIATE_TEST_SUITE_P(WindowManagersAndScreens, RondixWheelAndTab, framedwindow::eachStage(), framedwindow::stageName);
