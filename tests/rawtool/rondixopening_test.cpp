// Rondix's window opens centred on the screen's work area with its whole frame on it, and
// so do its open dialog and its boxes: each opened as the operator opens it, its frame
// read from the X server once framed, under each window manager, on a large and a small
// screen.
#include "platform/prompter.h"
#include "rawtool/rawdatawindow.h"
#include "tests/support/framedwindow.h"
#include "tests/support/testsupport.h"
#include "tests/support/virtualx.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>


using framedwindow::expectWhole;
using framedwindow::shownWindow;
using framedwindow::WhenShown;

// Run only as the child of the test below, on a virtual X server.
TEST(RondixOpening, DISABLED_TheWindowItsOpenDialogAndItsBoxesOpenWholeOnTheWorkAreaOnX11)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    testsupport::TempHome home;
    const QString bad = home.file(QStringLiteral("bad.cjq"));
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("xyz");  // too short for a trailer: an open error
    }
    framedwindow::Stage stage;
    ASSERT_TRUE(stage.x.ok());
    for (int i = 0; i < 1000 && QGuiApplication::primaryScreen()->availableGeometry() != stage.x.workArea(); ++i)
        QTest::qWait(10);
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), stage.x.workArea());

    // Made and shown as the program does.
    rawtool::installFontSubstitutes();
    platform::QtPrompter prompter;
    rawtool::RawDataWindow window(prompter, &QDateTime::currentDateTime, nullptr, QStringLiteral(VORNFORM_MODULE));
    prompter.setParent(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect area = stage.x.workArea();
    ASSERT_NO_FATAL_FAILURE(expectWhole(stage, window, "Rondix", true, &area));

    // The open dialog, from the menu with the mouse; a bad file typed into it gives the
    // open error's box.
    QAction* open = window.menuBar()->actions().value(0);
    ASSERT_NE(open, nullptr);
    WhenShown dialog(
        shownWindow<QFileDialog>, [&](QWidget& shown) { expectWhole(stage, shown, "the open dialog", false, nullptr); },
        [&](QWidget& shown) {
            // The path typed into the name field, its completion list closed, then Open.
            auto* name = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* buttons = shown.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            if (!name || !buttons) {
                ADD_FAILURE() << "not Qt's own file dialog";
                static_cast<QDialog&>(shown).reject();
                return;
            }
            EXPECT_TRUE(QTest::qWaitForWindowActive(&shown));
            // Keys through the window, as the keyboard sends them: the field's completion
            // list takes them while it is open and hands them on to the field.
            QTest::mouseClick(name, Qt::LeftButton);
            for (const QChar c : bad)
                QTest::keyClick(shown.windowHandle(), c.toLatin1());
            while (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
            if (shown.isVisible()) {
                ADD_FAILURE() << "the dialog did not take " << name->text().toStdString();
                static_cast<QDialog&>(shown).reject();
            }
        });
    WhenShown box(
        shownWindow<QMessageBox>, [&](QWidget& shown) { expectWhole(stage, shown, "the open error's box", false, nullptr); },
        [](QWidget& shown) { QTest::keyClick(&shown, Qt::Key_Return); });
    QTest::mouseClick(window.menuBar(), Qt::LeftButton, {}, window.menuBar()->actionGeometry(open).center());
    for (int i = 0; i < 1000 && !box.done(); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(dialog.done()) << "no open dialog";
    EXPECT_TRUE(box.done()) << "no open error";
}

class RondixOpensWhole : public framedwindow::OnEachStage {};

TEST_P(RondixOpensWhole, TheWindowItsOpenDialogAndItsBoxesOpenWithTheirWholeFrameOnTheWorkArea)
{
    VIRTUALX_EXPECT_PASSED(virtualx::runOnVirtualX(
        QStringLiteral("RondixOpening.DISABLED_TheWindowItsOpenDialogAndItsBoxesOpenWholeOnTheWorkAreaOnX11"), options()));
}

INSTANTIATE_TEST_SUITE_P(WindowManagersAndScreens, RondixOpensWhole, framedwindow::eachStage(), framedwindow::stageName);
