// Input sent through the X server reaches what the server gives it to: the focused
// window's keys, the wheel where the pointer is, and a click that a popup's grab takes.
#include "tests/support/realinput.h"
#include "tests/support/testsupport.h"
#include "tests/support/virtualx.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using realinput::waitFor;

TEST(RealInput, DISABLED_ReachesTheWindowAsTheServerDeliversIt)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    auto* text = new QPlainTextEdit;
    text->setPlainText(QString(QStringLiteral("line\n")).repeated(200));
    auto* button = new QPushButton(QStringLiteral("menu"));
    QMenu menu;
    menu.addAction(QStringLiteral("one"));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    layout->addWidget(field);
    layout->addWidget(text);
    layout->addWidget(button);
    window.resize(400, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));
    xserver::syncWithProgram();

    realinput::RealInput input;
    ASSERT_TRUE(input.canSend());
    // The line has the focus as the window opens: the click is waited for, not its look.
    ASSERT_TRUE(realinput::deliverClick(input, input.centreOf(*field)));
    ASSERT_TRUE(waitFor([&] { return field->hasFocus() && input.keysGoTo(*field); }));
    ASSERT_TRUE(realinput::deliverKey(input, realinput::key::Tab));
    EXPECT_TRUE(waitFor([&] { return text->hasFocus(); })) << "Tab moved the focus";
    ASSERT_TRUE(realinput::deliverKey(input, realinput::key::Tab, true));
    EXPECT_TRUE(waitFor([&] { return field->hasFocus(); })) << "Shift+Tab moved it back";

    input.moveTo(input.centreOf(*text));
    input.wheel(-3);
    EXPECT_TRUE(waitFor([&] { return text->verticalScrollBar()->value() > 0; })) << "the wheel scrolled the text";

    // The click that closes an open popup goes to the popup (its grab), not to the button.
    menu.popup(field->mapToGlobal(field->rect().center()));
    ASSERT_TRUE(waitFor([&] { return menu.isVisible(); }));
    xserver::syncWithProgram();
    input.clickAt(input.centreOf(*button));
    EXPECT_TRUE(waitFor([&] { return !menu.isVisible(); }));
    input.clickAt(input.centreOf(*button));
    EXPECT_TRUE(waitFor([&] { return clicks > 0; })) << "a click with no popup open reaches the button";
}

TEST(RealInput, ReachesTheWindowAsTheServerDeliversIt)
{
    VIRTUALX_EXPECT_PASSED(virtualx::runOnVirtualX(QStringLiteral("RealInput.DISABLED_ReachesTheWindowAsTheServerDeliversIt"),
                                                   {QSize(1024, 768), QStringLiteral("openbox")}));
}
