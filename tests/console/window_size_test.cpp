// The size Kavrel's main window opens at: its grids at their designed size (wider where
// the grid font needs it), so that every header and value cell of a 64-channel panel is
// readable without the operator enlarging the window; on a smaller screen, the screen's
// available area. The screen is the offscreen platform's, which is fixed when the
// program starts: the window is opened in a child run of this test program per screen.
#include "console/status.h"
#include "console/views.h"
#include "tests/console/consoleprogram.h"
#include "tests/support/screenchild.h"
#include "tests/support/gridcolumns.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Every channel waits for its load: the widest text a value cell shows.
platform::Bytes allChannelsWaiting()
{
    return consoletest::everyChannel(8, 241, 0x3039);
}

// The console as the program runs it, shown, with both units online and unit 1 current.
struct ShownConsole {
    testsupport::TempHome home;
    consoletest::ConsoleProgram p;
    console::PollLoop& loop = p.form.loop();

    ShownConsole()
    {
        loop.Current_Unit = 0;
        loop.Unit_Online = {true, true};
        p.form.show();
        QApplication::processEvents();
    }
};

// Cells of a grid whose text does not fit: elided or cut off.
QStringList unreadableCells(const QTableWidget& grid)
{
    QStringList cut;
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    for (int r = 0; r < grid.rowCount(); ++r) {
        for (int c = 0; c < grid.columnCount(); ++c) {
            const QTableWidgetItem* item = grid.item(r, c);
            if (!item || item->text().isEmpty())
                continue;
            const QFontMetrics metrics(item->font());
            const QRect cell = grid.visualItemRect(item);
            const QString shown = metrics.elidedText(item->text(), Qt::ElideRight, cell.width() - 2 * margin);
            if (shown != item->text() || cell.height() < metrics.height() || cell.right() >= grid.viewport()->width() ||
                cell.bottom() >= grid.viewport()->height())
                cut << QStringLiteral("(%1,%2) %3").arg(r).arg(c).arg(item->text());
        }
    }
    return cut;
}

} // namespace

// Run only as the child of the test below, on the screen it names.
TEST(MainWindowSize, DISABLED_OpensOnTheScreenGiven)
{
    screenchild::expectGivenScreen();
    const QSize screen = screenchild::givenScreen();

    ShownConsole shown;
    consoletest::ConsoleProgram& p = shown.p;
    console::PollLoop& loop = shown.loop;
    p.parts.Show_Status(loop, 0, allChannelsWaiting());
    p.parts.Show_Status(loop, 1, allChannelsWaiting());
    QApplication::processEvents();

    // The frame and caption, caption and status band whole on the screen.
    const QSize natural = p.form.layout()->totalSizeHint();
    const QSize frame = p.form.frameGeometry().size() - p.form.size();
    ASSERT_FALSE(frame.isEmpty()) << "the offscreen platform frames windows";
    EXPECT_EQ(p.form.size(), natural.boundedTo(screen - frame));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(p.form.frameGeometry()));
    if (natural.width() <= screen.width() && natural.height() <= screen.height()) {
        // The window opened whole: both grids at least at their designed size, every cell readable.
        EXPECT_GE(p.form.panel(0).Show_Grid->width(), 14895 / 15);
        EXPECT_GE(p.form.panel(0).Show_Grid->height(), 2955 / 15);
        EXPECT_GE(p.form.panel(1).Show_Grid->width(), 14895 / 15);
        EXPECT_GE(p.form.panel(1).Show_Grid->height(), 2940 / 15);
        for (int unit = 0; unit < 2; ++unit) {
            const QTableWidget& grid = *p.form.panel(unit).Show_Grid;
            ASSERT_EQ(grid.item(8, 15)->text(), QStringLiteral("等待加荷"));
            EXPECT_EQ(unreadableCells(grid).join(QStringLiteral(" | ")).toStdString(), "") << "unit " << unit + 1;
        }
    }
    // On either screen every column of both grids lies inside the window, its texts whole.
    for (int unit = 0; unit < 2; ++unit)
        EXPECT_EQ(testsupport::columnsNotWhole(*p.form.panel(unit).Show_Grid).join(QStringLiteral(" | ")).toStdString(), "")
            << "unit " << unit + 1;
    // The whole window, frame included.
    std::printf("window %dx%d on %dx%d\n", p.form.frameGeometry().width(), p.form.frameGeometry().height(),
                screen.width(), screen.height());
}

TEST(MainWindowSize, OpensAtItsGridsDesignedSizeOrTheScreensAvailableArea)
{
    struct Case {
        int width;
        int height;
        bool whole;  // the natural size fits
    };
    for (const Case& k : {Case{1920, 1080, true}, Case{1024, 768, false}}) {
        SCOPED_TRACE(k.width);
        const screenchild::ChildRun run = screenchild::runOnScreen(
            QSize(k.width, k.height), QStringLiteral("MainWindowSize.DISABLED_OpensOnTheScreenGiven"));
        ASSERT_TRUE(run.passed) << run.output.toStdString();
        const QString& output = run.output;
        const QRegularExpressionMatch opened =
            QRegularExpression(QStringLiteral("window (\\d+)x(\\d+) on")).match(output);
        ASSERT_TRUE(opened.hasMatch()) << output.toStdString();
        const QSize window(opened.captured(1).toInt(), opened.captured(2).toInt());
        EXPECT_LE(window.width(), k.width);
        EXPECT_LE(window.height(), k.height);
        if (k.whole) {
            EXPECT_GT(window.width(), 14895 / 15);
            EXPECT_GT(window.height(), (2955 + 2940) / 15);
        } else {
            EXPECT_TRUE(window.width() == k.width || window.height() == k.height)
                << "the screen's available area in the direction the window does not fit";
        }
    }
}

namespace {

void putU24(platform::Bytes& data, std::size_t at, std::uint32_t v)
{
    data[at] = v & 0xFF;
    data[at + 1] = (v >> 8) & 0xFF;
    data[at + 2] = (v >> 16) & 0xFF;
}

// Shows a view as the console does (modally, over the main window) and checks it while it
// is open; the check closes nothing, the view is closed afterwards.
void whileShown(const std::function<void()>& show, const std::function<void(QDialog&)>& check)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!window) {
            ADD_FAILURE() << "no view is shown";
            return;
        }
        check(*window);
        seen = true;
        window->done(0);
    });
    show();
    EXPECT_TRUE(seen);
}

// A view shows its grid whole in its window and its window on the screen: the grid fills
// the window (the frame and caption are the window system's), every column inside the
// grid's frame, no horizontal scroll bar, rows at their design height of about 22 pixels while the font needs no more.
void expectGridFillsItsWindow(QDialog& window, QTableWidget& grid)
{
    const QSize screen = window.screen()->availableGeometry().size();
    EXPECT_LE(window.frameGeometry().width(), screen.width());
    EXPECT_LE(window.frameGeometry().height(), screen.height());
    EXPECT_EQ(grid.geometry(), window.rect());
    EXPECT_EQ(testsupport::columnsNotWhole(grid).join(QStringLiteral(" | ")).toStdString(), "");
    EXPECT_FALSE(grid.horizontalScrollBar()->isVisible());
    const QFontMetrics metrics(grid.font());
    for (int r = 0; r < grid.rowCount(); ++r) {
        EXPECT_GE(grid.rowHeight(r), metrics.height()) << "row " << r;
        if (metrics.boundingRect(QStringLiteral("第通道级荷重")).height() + 2 <= 22) {
            EXPECT_EQ(grid.rowHeight(r), 22) << "row " << r;
        }
    }
}

} // namespace

// Run only as the child of the test below, on the screen it names.
TEST(ReplyViewSize, DISABLED_ShowEveryRowOnTheScreenGiven)
{
    screenchild::expectGivenScreen();
    testsupport::TempHome home;
    consoletest::ConsoleProgram p;
    console::PollLoop& loop = p.form.loop();
    p.form.show();
    QApplication::processEvents();

    // The widest texts: 100 hours for every channel and stage, the largest load.
    platform::Bytes times(console::kNextTimeReplyBytes, 0);
    for (std::size_t k = 0; k < 64; ++k)
        putU24(times, 3 * k, 360000);
    platform::Bytes loads(console::kLoadsReplyBytes, 0);
    for (std::size_t s = 0; s < console::kStages; ++s) {
        loads[1 + 8 * s] = 0xFF;
        loads[2 + 8 * s] = 0xFF;
        putU24(loads, 195 + 3 * s, s == 0 ? 0 : 360000);  // stage 1: "没有加荷"
    }

    for (const int channels : {1, 4, 20, 21, 64}) {
        SCOPED_TRACE(channels);
        loop.Channels_In_Use = {static_cast<std::uint8_t>(channels), static_cast<std::uint8_t>(channels)};
        whileShown([&] { p.parts.showNextTime(loop, 0, times); },
                   [&](QDialog& window) {
                       auto* view = dynamic_cast<console::Form_NextTime*>(&window);
                       ASSERT_NE(view, nullptr);
                       QTableWidget& grid = *view->ShowGrid;
                       ASSERT_EQ(grid.rowCount(), channels + 1);
                       expectGridFillsItsWindow(window, grid);
                       if (channels <= 20) {
                           EXPECT_FALSE(grid.verticalScrollBar()->isVisible());
                           EXPECT_EQ(unreadableCells(grid).join(QStringLiteral(" | ")).toStdString(), "");
                           return;
                       }
                       // The design height, scrolled: every text fits its column, the last
                       // row comes into view.
                       EXPECT_EQ(grid.height(), 6975 / 15);
                       ASSERT_TRUE(grid.verticalScrollBar()->isVisible());
                       grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
                       const QRect last = grid.visualItemRect(grid.item(channels, 1));
                       EXPECT_TRUE(grid.viewport()->rect().contains(last));
                       const QFontMetrics metrics(grid.font());
                       for (int r = 0; r <= channels; ++r)
                           for (int c = 0; c < 2; ++c)
                               EXPECT_LT(metrics.horizontalAdvance(grid.item(r, c)->text()), grid.columnWidth(c));
                   });
    }

    whileShown([&] { p.parts.showPlusPressure(loop, 0, loads); },
               [&](QDialog& window) {
                   auto* view = dynamic_cast<console::Form_PlusPressure*>(&window);
                   ASSERT_NE(view, nullptr);
                   QTableWidget& grid = *view->ShowGrid;
                   ASSERT_EQ(grid.rowCount(), 25);
                   ASSERT_EQ(grid.item(2, 2)->text(), QStringLiteral("100:00:00"));
                   ASSERT_EQ(grid.item(1, 2)->text(), QStringLiteral("没有加荷"));
                   expectGridFillsItsWindow(window, grid);
                   EXPECT_FALSE(grid.verticalScrollBar()->isVisible());
                   EXPECT_EQ(unreadableCells(grid).join(QStringLiteral(" | ")).toStdString(), "");
               });
}

TEST(ReplyViewSize, ShowEveryRowWithoutScrollingSidewaysOnALargeAndASmallScreen)
{
    screenchild::expectPassesOnScreens(QStringLiteral("ReplyViewSize.DISABLED_ShowEveryRowOnTheScreenGiven"));
}

namespace {

// The pointer rests on a widget: moved there, and the tool tip asked of the widget under
// it as the application's hover timer asks it.
QString toolTipOnHover(QWidget& window, QWidget& target)
{
    QToolTip::hideText();
    const QPoint at = target.mapTo(&window, target.rect().center());
    QTest::mouseMove(&window, at);
    const QPoint global = window.mapToGlobal(at);
    QWidget* under = QApplication::widgetAt(global);
    if (!under)
        return QStringLiteral("<nothing under the pointer>");
    QHelpEvent hover(QEvent::ToolTip, under->mapFromGlobal(global), global);
    QApplication::sendEvent(under, &hover);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

// Run only as the child of the test below, on the screen it names.
TEST(ValveLamps, DISABLED_StandUnderTheirLabelsOnTheScreenGiven)
{
    screenchild::expectGivenScreen();
    testsupport::TempHome home;
    consoletest::ConsoleProgram p;
    p.form.show();
    QApplication::processEvents();

    struct Expected {
        console::Lamp* console::UnitPanel::*lamp;  // or a network valve
        int net;
        const char* label;  // none for the run lamp
        const char* toolTip;
    };
    const Expected lamps[] = {
        {nullptr, 0, "1", "一号网络阀"},
        {nullptr, 1, "2", "二号网络阀"},
        {nullptr, 2, "3", "三号网络阀"},
        {nullptr, 3, "4", "四号网络阀"},
        {nullptr, 4, "5", "五号网络阀"},
        {nullptr, 5, "6", "六号网络阀"},
        {nullptr, 6, "7", "七号网络阀"},
        {nullptr, 7, "8", "八号网络阀"},
        {&console::UnitPanel::Shape_PQ, 0, "A", "排气阀"},
        {&console::UnitPanel::Shape_GDY, 0, "B", "高低压切换阀"},
        {&console::UnitPanel::Shape_GYBH, 0, "C", "高压保护阀"},
        {&console::UnitPanel::Shape_Run, 0, nullptr, "通讯状态"},
    };
    for (int unit = 0; unit < 2; ++unit) {
        console::UnitPanel& panel = p.form.panel(unit);
        const QList<QLabel*> labels = panel.Show_Frame->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        for (const Expected& e : lamps) {
            SCOPED_TRACE(QStringLiteral("unit %1, %2").arg(unit + 1).arg(QString::fromUtf8(e.toolTip)).toStdString());
            QWidget& lamp = e.lamp ? *(panel.*(e.lamp)) : *panel.Shape_Net[static_cast<std::size_t>(e.net)];
            const QRect lampRect(lamp.mapTo(&p.form, QPoint(0, 0)), lamp.size());
            ASSERT_TRUE(lamp.isVisible());
            EXPECT_TRUE(p.form.rect().contains(lampRect));

            // The label right above the lamp, centred on it, its text whole.
            QList<QLabel*> above;
            for (QLabel* label : labels) {
                const QRect r(label->mapTo(&p.form, QPoint(0, 0)), label->size());
                if (label->isVisible() && r.bottom() < lampRect.top() && lampRect.top() - r.bottom() <= 8 &&
                    r.left() <= lampRect.center().x() && r.right() >= lampRect.center().x())
                    above << label;
            }
            if (!e.label) {
                EXPECT_TRUE(above.isEmpty());
            } else {
                ASSERT_EQ(above.size(), 1);
                const QLabel& label = *above.front();
                EXPECT_EQ(label.text(), QString::fromUtf8(e.label));
                const QRect r(label.mapTo(&p.form, QPoint(0, 0)), label.size());
                EXPECT_LE(std::abs(r.center().x() - lampRect.center().x()), 1);
                EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), label.contentsRect().width());
                EXPECT_LE(label.fontMetrics().height(), label.contentsRect().height());
            }
            EXPECT_EQ(toolTipOnHover(p.form, lamp), QString::fromUtf8(e.toolTip));
        }
    }
    QToolTip::hideText();
}

TEST(ValveLamps, StandUnderTheirLabelsAndNameTheirValveOnHoverOnALargeAndASmallScreen)
{
    screenchild::expectPassesOnScreens(QStringLiteral("ValveLamps.DISABLED_StandUnderTheirLabelsOnTheScreenGiven"));
}
