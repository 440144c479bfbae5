// The wheel and Tab in Kavrel's windows as the operator meets them on a desktop: the
// operator's own input, sent through the X server (XTEST), reaches the windows wired as
// the program wires them, on a virtual X server under each window manager, on a small and
// a large screen. Judged by what the windows hold (the record, whether the parameters
// count as edited), by what they show (the channels on a page) and by the focused control.
#include "console/kavrelparts.h"
#include "console/mainform.h"
#include "editor/csform.h"
#include "editor/featurespage.h"
#include "editor/generalpage.h"
#include "editor/identitypage.h"
#include "editor/sensorpage.h"
#include "platform/desktopinput.h"
#include "platform/menuband.h"
#include "records/liveview.h"
#include "records/recordbrowser.h"
#include "tests/console/benchrun.h"
#include "tests/console/consoleprogram.h"
#include "tests/support/framedwindow.h"
#include "tests/support/gridtab.h"
#include "tests/support/modalcloser.h"
#include "tests/support/realinput.h"
#include "tests/support/testsupport.h"
#include "tests/support/virtualx.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

using framedwindow::WhenShown;
using framedwindow::shownWindow;
using gridtab::focusName;
using realinput::RealInput;
using realinput::waitFor;

// Kavrel as apps/kavrel wires it, its boxes Qt's own; the bench's and the loop's timers
// on manual tickers.
using OperatorProgram = consoletest::BasicConsoleProgram<platform::QtPrompter>;

// How the operator gave the field the focus before turning the wheel over it.
enum class Reach {
    Never,    // the pointer only passes over it
    Opening,  // the window gave it the focus as it opened
    Click,  // a click into it (its list opens) and Esc
    Tab,    // a click into the text box `from`, then Tab until the field has the focus
};

struct WheelRow {
    const char* what;
    const char* window;  // "参数设置" or "数据库"
    const char* page;    // the parameter window's node shown first, nullptr for none
    std::function<void()> first;  // what the operator did before, nothing when empty
    std::function<QWidget*()> over;  // the control under the pointer
    Reach reach;
    std::function<QWidget*()> from;  // for Reach::Tab
    // What the operator did then, the field keeping the focus (turned the page), nothing
    // when empty.
    std::function<void()> then;
    int notches;                     // turns of the wheel, positive away from the operator
    std::function<QString()> shown;  // what the window shows of its page
    QString shownAfter;              // empty: as before
    std::function<QString()> value;  // what the field and the record hold
    QString valueAfter;              // empty: as before
};

// The text of a combo box and the record's value behind it, "text/value".
QString held(const QComboBox* list, int value)
{
    return list->currentText() + QLatin1Char('/') + QString::number(value);
}

// The program runs its timers (the console's commands) and takes in what the server sent
// it until `done` holds or 20 s pass.
bool runUntil(OperatorProgram& p, const std::function<bool()>& done)
{
    for (QDeadlineTimer deadline(20000); !done() && !deadline.hasExpired();) {
        p.step(1);
        QApplication::processEvents();
    }
    return done();
}

// Opens the window of the main tool `key` with a click and runs `check` on it once shown;
// then `close` ends it, and the test goes on once the server has taken it off the screen
// (a click meant for the main window would reach it otherwise). Where the main window is
// not the one that has the keys, the operator clicks its caption `neutral` first: under
// openbox the press of the click that activates a window does not reach the program.
void withWindow(OperatorProgram& p, RealInput& input, platform::MenuBarWidget& tools, QWidget& neutral,
                const QString& key, std::function<QWidget*()> pick, std::function<void(QWidget&)> check,
                std::function<void(QWidget&)> close)
{
    if (!input.keysGoTo(tools)) {
        input.clickAt(input.centreOf(neutral));
        ASSERT_TRUE(waitFor([&] { return input.keysGoTo(tools) && tools.isActiveWindow(); }))
            << "the main window never came back";
    }
    xcb_window_t shownId = XCB_WINDOW_NONE;
    WhenShown shown(std::move(pick), std::move(check), [&](QWidget& window) {
        shownId = static_cast<xcb_window_t>(window.winId());
        close(window);
    });
    input.clickAt(input.centreOf(*tools.toolWidget(console::mainbar::ToolBand, key)));
    EXPECT_TRUE(runUntil(p, [&] { return shown.done(); })) << key.toStdString() << " never shown";
    EXPECT_TRUE(waitFor([&] { return !input.viewable(shownId); })) << key.toStdString() << " still on the screen";
}

} // namespace

// Run only as the child of the test below, on a virtual X server.
TEST(DesktopInput, DISABLED_TheWheelAndTabInKavrelsWindowsOnX11)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    platform::installDesktopInput(*qApp);  // as apps/kavrel does first
    testsupport::TempHome home;
    testsupport::ModalCloser unexpectedBoxes;
    OperatorProgram p;
    bench::BenchSet set(p.chips);
    ASSERT_NO_FATAL_FAILURE(consoletest::runIntoTheSixthStage(home, p, set));
    unexpectedBoxes.clear();  // the unit's commands of the start tell what they did
    p.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.form));
    RealInput input;
    ASSERT_TRUE(input.canSend());

    platform::MenuBarWidget* tools = nullptr;
    for (auto* bar : p.form.findChildren<platform::MenuBarWidget*>())
        if (bar->toolWidget(console::mainbar::ToolBand, console::mainbar::DataBase))
            tools = bar;
    ASSERT_NE(tools, nullptr);

    // Tab in the grids that only show values: the channel grid of each unit's panel (the
    // current unit's, so each in turn) and the live channel view's two tables.
    {
        SCOPED_TRACE("unit 1's channel grid");
        gridtab::expectTabLeaves(input, *p.form.panel(0).Show_Grid, 2, 0);
    }
    input.clickAt(input.centreOf(*tools->toolWidget(console::mainbar::ToolBand, console::mainbar::change_Port)));
    ASSERT_TRUE(runUntil(p, [&] { return p.form.loop().Current_Unit == 1 && p.form.panel(1).Show_Grid->isEnabled(); }));
    {
        SCOPED_TRACE("unit 2's channel grid");
        gridtab::expectTabLeaves(input, *p.form.panel(1).Show_Grid, 2, 0);
    }
    input.clickAt(input.centreOf(*tools->toolWidget(console::mainbar::ToolBand, console::mainbar::change_Port)));
    ASSERT_TRUE(runUntil(p, [&] { return p.form.loop().Current_Unit == 0 && p.form.panel(0).Show_Grid->isEnabled(); }));
    ASSERT_TRUE(p.form.panel(0).Show_Bar->click(QStringLiteral("SubMenu_Show_Information"), QStringLiteral("SubMenu_ShowData")));
    ASSERT_TRUE(runUntil(p, [&] { return shownWindow<records::Form_ShowData>() != nullptr; }));
    auto* live = static_cast<records::Form_ShowData*>(shownWindow<records::Form_ShowData>());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(live));
    ASSERT_TRUE(waitFor([&] { return live->isActiveWindow(); }));
    for (QTableWidget* grid : {live->Grid_Step, live->Grid_Data}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        gridtab::expectTabLeaves(input, *grid, 1, 1);
    }
    const auto liveId = static_cast<xcb_window_t>(live->winId());
    live->close();
    ASSERT_TRUE(waitFor([&] { return !input.viewable(liveId); })) << "the live channel view still on the screen";

    // The wheel over the pages of the parameter window and over the drop-downs of the
    // windows, in the order the operator meets them.
    editor::CSForm* form = nullptr;
    const auto features = [&] { return dynamic_cast<editor::FeaturesPage*>(form->frame().page(QStringLiteral("TDTZ"))); };
    const auto general = [&] { return dynamic_cast<editor::GeneralPage*>(form->frame().page(QStringLiteral("TYCS"))); };
    const auto identity = [&] { return dynamic_cast<editor::IdentityPage*>(form->frame().page(QStringLiteral("BH"))); };
    const auto sensors = [&] { return dynamic_cast<editor::SensorPage*>(form->frame().page(QStringLiteral("CGQ"))); };
    const auto record = [&form]() -> const params::CS_Record& { return form->frame().shownRecord(); };
    const auto firstChannel = [&] { return features()->Label_Channels_Character[0]->text(); };
    const auto areaPlace = [&] {
        return form->pageArea()->verticalScrollBar()->value() > 0 ? QStringLiteral("scrolled") : QStringLiteral("at the top");
    };
    records::DataBaseForm* browser = nullptr;
    const auto nothing = [] { return QString(); };
    // The operator makes the window lower than the page, which then scrolls in it.
    const auto lower = [&] {
        form->resize(form->width(), form->pageArea()->y() + 300);
        QScrollBar* area = form->pageArea()->verticalScrollBar();
        ASSERT_TRUE(waitFor([&] {
            return area->maximum() > 0 && input.size(static_cast<xcb_window_t>(form->winId())) == form->size();
        })) << "the page fits the window";
        area->setValue(0);
    };
    // The browser shows the deformation data, and with them its unit list.
    const auto deformation = [&] {
        input.clickAt(input.centreOf(*browser->deformationBox()));
        ASSERT_TRUE(waitFor([&] { return browser->unitCombo()->isVisible(); }));
    };
    // The 状态 of the channels, as the record holds them.
    const auto states = [&](std::initializer_list<int> channels) {
        QString held;
        for (const int channel : channels)
            held += QString::number(record().TDZT[static_cast<std::size_t>(channel)]);
        return held;
    };
    // The operator turns the page of 通道特征 with the wheel over `where`, a place of the
    // page away from the field; then the page starts at `first`.
    const auto turnPage = [&](QWidget* where, const QString& first) {
        input.moveTo(input.centreOf(*where));
        input.wheel(-1);
        ASSERT_TRUE(waitFor([&] { return firstChannel() == first; })) << firstChannel().toStdString();
    };
    const WheelRow rows[] = {
        {"the unit selector, with the focus the window gave it as it opened", "参数设置", nullptr, {},
         [&] { return form->SelectCKQ(); }, Reach::Opening, {}, {}, -1, nothing, {},
         [&] { return held(form->SelectCKQ(), form->state().Tai_Index); }, {}},
        {"a 状态 drop-down, never clicked, two turns", "参数设置", "TDTZ", {},
         [&] { return features()->Combo_Channels_State[8]; }, Reach::Never, {}, {}, -2, firstChannel,
         QStringLiteral("第17通道"), [&] { return QString::number(record().TDZT[8]) + QString::number(record().TDZT[24]); },
         {}},
        {"a row title of the channel page", "参数设置", "TDTZ", {}, [&] { return features()->Label_Channels_Character[32]; },
         Reach::Never, {}, {}, 1, firstChannel, QStringLiteral("第9通道"), nothing, {}},
        {"the 状态 drop-down of 第17通道 clicked into, then the page turned by the wheel", "参数设置", "TDTZ", {},
         [&] { return features()->Combo_Channels_State[8]; }, Reach::Click, {},
         [&] { ASSERT_NO_FATAL_FAILURE(turnPage(features()->Label_Channels_Character[32], QStringLiteral("第17通道"))); },
         1, firstChannel, QStringLiteral("第9通道"), [&] { return states({8, 16, 24}); }, {}},
        {"a name box of the identity page", "参数设置", "BH", {}, [&] { return identity()->Text_GCMC[5]; }, Reach::Never, {}, {},
         -1, [&] { return identity()->Label_GCMC[0]->text(); }, QStringLiteral("第5通道"), [&] { return record().GCMC[5]; },
         {}},
        {"the sensor grid", "参数设置", "CGQ", {}, [&] { return sensors()->Grid_CGQCS; }, Reach::Never, {}, {}, -1,
         [&] { return sensors()->Grid_CGQCS->item(1, 1)->text(); }, QStringLiteral("第9通道"), nothing, {}},
        {"环刀面积, never clicked, in a window lower than the page", "参数设置", "TYCS", lower,
         [&] { return general()->Combo_HDMJ; }, Reach::Never, {}, {}, -1, areaPlace, QStringLiteral("scrolled"),
         [&] { return general()->Combo_HDMJ->currentText(); }, {}},
        {"the 方向 drop-down of 第9通道 clicked into", "参数设置", "TDTZ", {},
         [&] { return features()->Combo_Sample_Direction[0]; }, Reach::Click, {}, {}, -1, firstChannel, {},
         [&] { return held(features()->Combo_Sample_Direction[0], record().CZSP[8]); }, QStringLiteral("水平/1")},
        {"环刀面积 tabbed to", "参数设置", "TYCS", {}, [&] { return general()->Combo_HDMJ; }, Reach::Tab,
         [&] { return general()->Text_GZCS; }, {}, -1, areaPlace, {}, [&] { return general()->Combo_HDMJ->currentText(); },
         QStringLiteral("50cm2")},
        {"the record browser's unit list, never clicked", "数据库", nullptr, deformation,
         [&] { return browser->unitCombo(); }, Reach::Never, {}, {}, -1, nothing, {},
         [&] { return browser->unitCombo()->currentText() + QLatin1Char(' ') + browser->databasePath(); }, {}},
    };

    const auto run = [&](const WheelRow& row) {
        SCOPED_TRACE(row.what);
        if (row.page && form->frame().selectedNode() != QString::fromLatin1(row.page)) {
            QTreeWidget* tree = form->Tree_Select();
            QTreeWidgetItem* node = form->node(QString::fromLatin1(row.page));
            ASSERT_NE(node, nullptr);
            input.clickAt(input.onScreen(*tree->viewport(), tree->visualItemRect(node).center()));
            ASSERT_TRUE(waitFor([&] { return form->frame().shownPanel() == QString::fromLatin1(row.page); }));
        }
        if (row.first) {
            ASSERT_NO_FATAL_FAILURE(row.first());
        }
        QWidget* field = row.over();
        ASSERT_TRUE(field->isVisible() && !field->visibleRegion().isEmpty()) << "not on the screen";
        if (row.reach == Reach::Click) {
            input.clickAt(input.centreOf(*field));
            ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() != nullptr; })) << "its list never opened";
            ASSERT_TRUE(input.type(realinput::key::Escape));
            ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
        } else if (row.reach == Reach::Tab) {
            ASSERT_TRUE(realinput::deliverClick(input, input.centreOf(*row.from())));
            ASSERT_TRUE(waitFor([&] { return row.from()->hasFocus() && input.keysGoTo(*field); })) << focusName();
            for (int i = 0; i < 60 && !field->hasFocus(); ++i) {
                QWidget* const was = QApplication::focusWidget();
                ASSERT_TRUE(input.type(realinput::key::Tab));
                ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != was; })) << "Tab stays in " << focusName();
            }
        }
        ASSERT_TRUE(waitFor([&] { return field->hasFocus() == (row.reach != Reach::Never); })) << focusName();
        if (row.then) {
            ASSERT_NO_FATAL_FAILURE(row.then());
            ASSERT_TRUE(waitFor([&] { return field->hasFocus() == (row.reach != Reach::Never); })) << focusName();
        }
        QWidget* const focus = QApplication::focusWidget();
        const bool edited = form && form->isVisible() && form->frame().saveEnabled();
        const QString shownBefore = row.shown();
        const QString valueBefore = row.value();

        realinput::Arrivals turns(QEvent::Wheel);
        input.moveTo(input.centreOf(*field));
        input.wheel(row.notches);
        ASSERT_TRUE(waitFor([&] { return turns.count() >= std::abs(row.notches); })) << turns.count() << " turns came";

        EXPECT_EQ(row.shown().toStdString(), (row.shownAfter.isEmpty() ? shownBefore : row.shownAfter).toStdString());
        EXPECT_EQ(row.value().toStdString(), (row.valueAfter.isEmpty() ? valueBefore : row.valueAfter).toStdString());
        EXPECT_EQ(QApplication::focusWidget(), focus) << "the focus went to " << focusName();
        if (form && form->isVisible()) {
            EXPECT_EQ(form->frame().saveEnabled(), edited || !row.valueAfter.isEmpty())
                << "保存参数 " << (form->frame().saveEnabled() ? "enabled" : "disabled");
        }
    };

    const auto runRowsOf = [&](const char* window) {
        for (const WheelRow& row : rows)
            if (QByteArray(row.window) == window)
                run(row);
    };

    withWindow(
        p, input, *tools, *p.form.panel(0).Show_Label, console::mainbar::Set_Parameter, shownWindow<editor::CSForm>,
        [&](QWidget& window) {
            form = static_cast<editor::CSForm*>(&window);
            ASSERT_TRUE(waitFor([&] { return form->isActiveWindow(); }));
            runRowsOf("参数设置");
        },
        [&](QWidget& window) {
            static_cast<editor::CSForm&>(window).done(0);
            form = nullptr;
        });
    withWindow(
        p, input, *tools, *p.form.panel(0).Show_Label, console::mainbar::DataBase, shownWindow<records::DataBaseForm>,
        [&](QWidget& window) {
            browser = static_cast<records::DataBaseForm*>(&window);
            ASSERT_TRUE(waitFor([&] { return browser->isActiveWindow(); }));
            runRowsOf("数据库");
        },
        [&](QWidget& window) { window.close(); });
    EXPECT_TRUE(unexpectedBoxes.texts().isEmpty()) << unexpectedBoxes.texts().join(QLatin1Char('|')).toStdString();
}

class KavrelsWheelAndTab : public framedwindow::OnEachStage {};

TEST_P(KavrelsWheelAndTab, AsOnAnyDesktop)
{
    VIRTUALX_EXPECT_PASSED(
        virtualx::runOnVirtualX(QStringLiteral("DesktopInput.DISABLED_TheWheelAndTabInKavrelsWindowsOnX11"), options()));
}

INSTANTIATE_TEST_SUITE_P(WindowManagersAndScreens, KavrelsWheelAndTab, framedwindow::eachStage(), framedwindow::stageName);
