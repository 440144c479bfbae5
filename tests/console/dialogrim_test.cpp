// A box over Kavrel's main window on a desktop that draws no window frames (X without a
// window manager): it has a rim of its own, so that it cannot be taken for part of the
// main window, whose clicks it holds until it is answered; the rim takes no click. Where
// the window system frames windows the box is left as it is. Whether the desktop frames
// windows is fixed when the offscreen platform starts: each case runs in a child run.
#include "platform/dialogrim.h"
#include "platform/prompter.h"
#include "tests/console/consoleprogram.h"
#include "tests/support/screenchild.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct BoxSeen {
    bool shown = false;
    QWidget* rim = nullptr;
    bool rimCoversBox = false;
    int edgeGray = -1;  // the box's own left edge as it is drawn
    bool mainWindowTookClick = false;
    bool answeredByClick = false;
};

// Opens a reply box over the real main window through the program's own prompter, looks
// at it while it is open, then answers it with a window-level click on its button (the
// click goes through the rim when there is one).
BoxSeen showReplyBox(bool* framedDesktop)
{
    testsupport::TempHome home;
    consoletest::ConsoleProgram p;
    p.form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&p.form));
    *framedDesktop = p.form.frameGeometry() != p.form.geometry();

    // A button of the main window that takes clicks while no box is open.
    QPushButton* begin = p.form.panel(0).Command_TestBegin;
    p.form.panel(0).Show_Frame->setEnabled(true);
    begin->setEnabled(true);
    bool clicked = false;
    QObject::connect(begin, &QPushButton::clicked, [&] { clicked = true; });
    const QPoint onBegin = begin->mapTo(&p.form, begin->rect().center());
    QTest::mouseClick(p.form.windowHandle(), Qt::LeftButton, {}, onBegin);
    EXPECT_TRUE(clicked);
    clicked = false;

    platform::QtPrompter boxes;
    boxes.setParent(&p.form);
    BoxSeen seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        seen.shown = true;
        seen.rim = platform::dialogRim(*box);
        if (seen.rim)
            seen.rimCoversBox = seen.rim->isVisible() && seen.rim->geometry() == box->rect();
        const QImage drawn = box->grab().toImage();
        seen.edgeGray = qGray(drawn.pixel(0, drawn.height() / 2));
        // The main window's clicks are held while the box is open.
        QTest::mouseClick(p.form.windowHandle(), Qt::LeftButton, {}, onBegin);
        seen.mainWindowTookClick = clicked;
        QAbstractButton* ok = box->buttons().value(0);
        if (ok)
            QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, ok->mapTo(box, ok->rect().center()));
        seen.answeredByClick = !box->isVisible();
        if (!seen.answeredByClick)
            box->done(0);
    });
    boxes.information(QStringLiteral("提示"), QStringLiteral("第1台采集器已经启动"));
    return seen;
}

} // namespace

// Run only as a child of the test below: says what the box looked like.
TEST(DialogRim, DISABLED_ReplyBoxOverTheMainWindow)
{
    platform::outlineDialogsWithoutFrame(*qApp);
    bool framed = false;
    const BoxSeen seen = showReplyBox(&framed);
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(!seen.rim || seen.rimCoversBox);
    EXPECT_TRUE(seen.answeredByClick) << "a click on the box's button, through the rim if any, answers it";
    std::printf("framed=%d rim=%d edge=%d held=%d\n", framed, seen.rim != nullptr, seen.edgeGray,
                !seen.mainWindowTookClick);
}

TEST(DialogRim, ABoxHasARimExactlyWhereWindowsHaveNoFrame)
{
    for (const bool frames : {false, true}) {
        SCOPED_TRACE(frames);
        const screenchild::ChildRun run = screenchild::runOnScreen(
            QSize(1024, 768), QStringLiteral("DialogRim.DISABLED_ReplyBoxOverTheMainWindow"), frames);
        ASSERT_TRUE(run.passed) << run.output.toStdString();
        const QRegularExpressionMatch seen =
            QRegularExpression(QStringLiteral("framed=(\\d) rim=(\\d) edge=(\\d+) held=(\\d)")).match(run.output);
        ASSERT_TRUE(seen.hasMatch()) << run.output.toStdString();
        ASSERT_EQ(seen.captured(1).toInt(), frames ? 1 : 0) << "the desktop asked for";
        EXPECT_EQ(seen.captured(2).toInt(), frames ? 0 : 1);
        if (frames)
            EXPECT_GT(seen.captured(3).toInt(), 180) << "the box's own face up to its edge";
        else
            EXPECT_LT(seen.captured(3).toInt(), 100) << "a dark line along the box's edge";
        EXPECT_EQ(seen.captured(4).toInt(), 1) << "the main window's click is held while the box is open";
    }
}
