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
#include <QLineEdit>
#include <QScrollBar>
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

    // The wheel over the sample list and over the arrows of 通道数据长度: each turns only
    // once the operator has chosen it, and only for as long as it shows the file it was
    // chosen with.
    QScrollBar* arrows = window.strideSpin();
    QLineEdit* stride = window.strideField();
    enum class Reach {
        Never,      // the pointer only passes over it
        ClickList,  // a click into the sample list (it opens) and Esc
        ClickField, // a click into 通道数据长度
    };
    const struct {
        const char* what;
        Reach reach;
        bool reopened;    // then the operator opens a file again with the menu
        QWidget* over;    // under the pointer
        int notches;      // turns of the wheel, positive away from the operator
        int sampleAfter;  // -1: as before
        int strideStep;   // how far the stride moved
    } rows[] = {
        {"the sample list, never clicked", Reach::Never, false, samples, -1, -1, 0},
        {"the sample list clicked into", Reach::ClickList, false, samples, -1, 1, 0},
        {"the sample list clicked into, then a file opened", Reach::ClickList, true, samples, -1, -1, 0},
        {"the stride's arrows, the focus in the sample list", Reach::Never, false, arrows, -1, -1, 0},
        {"the stride's arrows, 通道数据长度 clicked into", Reach::ClickField, false, arrows, -1, 0, 1},
        {"the stride's arrows, 通道数据长度 clicked into, then a file opened", Reach::ClickField, true, arrows, -1, -1, 0},
    };
    const QString offered = stride->text();
    const QString second = home.file(QStringLiteral("again.cjq"));
    testsupport::writeBytes(second, testsupport::rawDataFile(testsupport::smallRun().image, testsupport::smallRunHeaders()));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.reach == Reach::ClickList) {
            input.clickAt(input.centreOf(*samples));
            ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() != nullptr; })) << "its list never opened";
            ASSERT_TRUE(input.type(realinput::key::Escape));
            ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
        } else if (row.reach == Reach::ClickField) {
            ASSERT_TRUE(realinput::deliverClick(input, input.centreOf(*stride)));
        }
        QWidget* const chosen = row.reach == Reach::ClickList ? static_cast<QWidget*>(samples)
                               : row.reach == Reach::ClickField ? static_cast<QWidget*>(stride)
                                                                 : nullptr;
        if (chosen) {
            ASSERT_TRUE(waitFor([&] { return chosen->hasFocus(); })) << focusName();
        }
        if (row.reopened) {
            const std::size_t asked = prompter.records().size();
            prompter.answerFile(second);
            input.clickAt(input.onScreen(*menu, menu->actionGeometry(window.openAction()).center()));
            ASSERT_TRUE(waitFor([&] { return prompter.records().size() > asked; })) << "the file never opened";
            // The file shows its first sample, with the stride it offers.
            ASSERT_EQ(samples->currentIndex(), 0);
            ASSERT_EQ(stride->text(), offered);
            if (chosen) {
                ASSERT_TRUE(waitFor([&] { return chosen->hasFocus(); })) << focusName();
            }
        }
        QWidget* const focus = QApplication::focusWidget();
        const int sample = samples->currentIndex();
        const qint64 strideBefore = stride->text().toLongLong();
        const auto stages = [&] { return window.stageGrid()->item(1, 2)->text().toStdString(); };
        const std::string stagesBefore = stages();

        realinput::Arrivals turns(QEvent::Wheel);
        input.moveTo(input.centreOf(*row.over));
        input.wheel(row.notches);
        ASSERT_TRUE(waitFor([&] { return turns.count() >= std::abs(row.notches); })) << turns.count() << " turns came";

        EXPECT_EQ(samples->currentIndex(), row.sampleAfter < 0 ? sample : row.sampleAfter);
        if (row.sampleAfter < 0) {
            EXPECT_EQ(stages(), stagesBefore) << "the stages of another sample";
        }
        EXPECT_EQ(stride->text().toLongLong(), strideBefore + row.strideStep);
        EXPECT_EQ(arrows->value(), 0);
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
