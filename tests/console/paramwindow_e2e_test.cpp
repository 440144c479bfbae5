// The parameter window opened from the console's tool "参数设置" as the program wires it:
// the main window, the console's parts and the in-process bench. The test acts on the open
// window from inside its modal loop.
#include "bench/benchset.h"
#include "bench/unit.h"
#include "console/kavrelparts.h"
#include "console/loopeditorconsole.h"
#include "console/mainform.h"
#include "editor/csform.h"
#include "editor/batchband.h"
#include "editor/featurespage.h"
#include "editor/generalpage.h"
#include "editor/identitypage.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/editor/framefixture.h"
#include "tests/support/screenchild.h"
#include "tests/support/gridcolumns.h"
#include "tests/support/testsupport.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

using testsupport::TempHome;

namespace {

struct Program {
    framefixture::Installation install;
    const TempHome& home = install.home;
    platform::SimulatedChipLibrary chips;
    platform::ManualTickerFactory tickers;
    platform::FakePrompter prompter;
    std::unique_ptr<console::KavrelParts> parts;
    std::unique_ptr<console::MainForm> form;
    std::unique_ptr<bench::BenchSet> set;

    Program()
    {
        QString error;
        EXPECT_TRUE(bench::writeDefaultInstallation(home.path(), false));
        set = std::make_unique<bench::BenchSet>(chips);
        EXPECT_TRUE(set->open(&error)) << error.toStdString();
        parts = std::make_unique<console::KavrelParts>(prompter);
        form = std::make_unique<console::MainForm>(chips, tickers, prompter, *parts);
        parts->attach(*form);
        form->exitPause = [] {};
        form->endProgram = [] {};
    }
    ~Program() { parts->detach(); }

    console::PollLoop& loop() { return form->loop(); }
    void step(int ms)
    {
        for (int i = 0; i < ms; ++i) {
            chips.waitIdle();
            tickers.advance(1);
        }
    }
    void start()
    {
        ASSERT_TRUE(form->load());
        for (int i = 0; i < 20000 && (loop().Probing || loop().Reinit_Requested); ++i)
            step(1);
        ASSERT_FALSE(loop().Probing);
    }
    // Clicks "参数设置" and runs `act` on the window from inside its modal loop; `act`
    // closes the window.
    void withParameterWindow(const std::function<void(editor::CSForm&)>& act)
    {
        bool acted = false;
        QTimer::singleShot(0, form.get(), [&] {
            auto* window = form->findChild<editor::CSForm*>();
            ASSERT_NE(window, nullptr);
            act(*window);
            acted = true;
            if (window->isVisible()) {
                ADD_FAILURE() << "the window is still open";
                window->done(0);
            }
        });
        ASSERT_TRUE(form->Main_Bar().click(QStringLiteral("ToolBar"), QStringLiteral("Set_Parameter")));
        for (int i = 0; i < 200 && !acted; ++i)
            step(1);
        ASSERT_TRUE(acted);
    }
    bool told(const QString& text) const { return prompter.messageTexts().contains(text); }
};

bool sendEnabled(editor::CSForm& w)
{
    return w.ActiveBar21().tool(editor::csbar::ToolBar, editor::csbar::SendCS)->isEnabled();
}

TEST(ParameterWindowFromConsole, SendsTheFirstUnitsParametersAndTheConsoleReloadsThem)
{
    Program p;
    p.start();
    ASSERT_TRUE(p.loop().Unit_Online[0]);
    ASSERT_TRUE(p.loop().Unit_Online[1]);
    // The console has the second unit current; the window opens on the first anyway.
    ASSERT_TRUE(p.form->Main_Bar().click(QStringLiteral("ToolBar"), QStringLiteral("change_Port")));
    p.step(20);
    ASSERT_EQ(p.loop().Current_Unit, 1);
    const QString sendCS = p.home.file(QStringLiteral("ini/SendCS1.dat"));

    p.withParameterWindow([&](editor::CSForm& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("参数设置"));
        EXPECT_EQ(w.SelectCKQ()->currentText(), QStringLiteral("第一台"));
        EXPECT_EQ(w.state().Tai_Index, 0);
        EXPECT_EQ(p.prompter.messageTexts(), QStringList());
        // The console's port is closed while the window is shown.
        EXPECT_FALSE(p.loop().holdsPort());

        // The P0 test is ticked on the general page; the parameters stay saved.
        w.frame().pickNode(QStringLiteral("TYCS"));
        auto* general = dynamic_cast<editor::GeneralPage*>(w.frame().page(QStringLiteral("TYCS")));
        ASSERT_NE(general, nullptr);
        general->Check_P0->click();
        EXPECT_TRUE(sendEnabled(w));

        ASSERT_TRUE(w.ActiveBar21().click(editor::csbar::ToolBar, editor::csbar::SendCS));
        ASSERT_TRUE(w.download().Download_Running());
        EXPECT_FALSE(w.SelectCKQ()->isEnabled());
        EXPECT_FALSE(sendEnabled(w));
        w.reject();
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(p.told(QStringLiteral("参数正在发送，请等发送结束后再关闭。")));

        for (int i = 0; i < 60000 && w.download().Download_Running(); ++i)
            p.step(1);
        EXPECT_TRUE(p.told(QStringLiteral("参数发送完毕"))) << p.prompter.messageTexts().join('|').toStdString();
        EXPECT_TRUE(w.SelectCKQ()->isEnabled());
        EXPECT_TRUE(sendEnabled(w));
        w.reject();
        EXPECT_FALSE(w.isVisible());
    });

    const std::vector<std::uint8_t> sent = testsupport::readBytes(sendCS);
    ASSERT_EQ(sent.size(), 2436u);
    EXPECT_EQ(p.set->unit(0).parameterBlock(), platform::Bytes(sent.begin(), sent.begin() + 2435));
    EXPECT_EQ(p.loop().Param_Image[0], platform::Bytes(sent.begin(), sent.end()));
    EXPECT_EQ(testsupport::readBytes(p.home.file(QStringLiteral("ini/SendP01.ini"))), std::vector<std::uint8_t>{1});
    for (int unit = 0; unit < 2; ++unit) {
        EXPECT_EQ(p.loop().Pending_Command[unit].Comm_Code, 0);
        EXPECT_EQ(p.loop().Current_Command[unit].Comm_Code, 0);
    }
    // The console's current unit has its port again.
    EXPECT_TRUE(p.loop().holdsPort());
    EXPECT_EQ(p.loop().heldPort(), p.loop().portOf(1));
}

TEST(ParameterWindowFromConsole, AnOfflineUnitIsNotSentTo)
{
    Program p;
    p.set->pull(0);
    p.start();
    ASSERT_FALSE(p.loop().Unit_Online[0]);
    ASSERT_TRUE(p.loop().Unit_Online[1]);

    // What the window reads of the console: the unit never identified has no largest
    // load of its own, its record gives one; a port index outside the list gives -1.
    const console::LoopEditorConsole units(p.loop());
    const auto record = console::acceptanceOf(p.loop().Unit_Configs[0]);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(units.Max_Load(0), 0);
    EXPECT_EQ(units.configuredMaxLoad(0), record->Max_Load);
    EXPECT_EQ(units.loadLimit(0), record->Max_Load);
    EXPECT_EQ(units.loadLimit(1), p.loop().Max_Load[1]);
    EXPECT_EQ(units.Beam_Type(0), p.loop().Unit_Configs[0].Beam_Type);
    EXPECT_EQ(units.unitPort(1), p.loop().portOf(1));
    EXPECT_EQ(units.Port_List(static_cast<std::int32_t>(p.loop().Port_List.size())), -1);
    EXPECT_EQ(units.Port_List(-1), -1);

    p.withParameterWindow([&](editor::CSForm& w) {
        ASSERT_TRUE(w.ActiveBar21().click(editor::csbar::ToolBar, editor::csbar::SendCS));
        ASSERT_NE(p.prompter.lastMessage(), nullptr);
        EXPECT_EQ(p.prompter.lastMessage()->text, QStringLiteral("第1台采控器，没有联机!"));
        EXPECT_EQ(p.prompter.lastMessage()->icon, platform::BoxIcon::Critical);
        EXPECT_FALSE(w.download().Download_Running());
        w.reject();
    });
    EXPECT_FALSE(QFile::exists(p.home.file(QStringLiteral("ini/SendCS1.dat"))));
}

// The window's size and reach. The controls an operator sees on a panel: boxes, lists,
// labels, buttons, grids, scroll bars and tab strips, not the parts they are made of.
QList<QWidget*> controlsOf(QWidget* panel)
{
    QList<QWidget*> controls;
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(panel))
            continue;
        bool part = false;
        for (QWidget* up = w->parentWidget(); up && up != panel; up = up->parentWidget())
            part = part || qobject_cast<QAbstractScrollArea*>(up) || qobject_cast<QComboBox*>(up) ||
                   qobject_cast<QTabBar*>(up) || qobject_cast<QAbstractSpinBox*>(up);
        if (!part && (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                      qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractScrollArea*>(w) ||
                      qobject_cast<QAbstractSlider*>(w) || qobject_cast<QTabBar*>(w)))
            controls << w;
    }
    return controls;
}

// The page area's bar moved, as the operator drags it, just far enough to show [from, to).
void scrollTo(QScrollBar* bar, int from, int to, int view)
{
    int value = bar->value();
    if (from < value)
        value = from;
    else if (to > value + view)
        value = to - view;
    bar->setValue(value);
}

// The controls of the shown panel (and of the batch band) that the page area's bars cannot
// bring whole into view inside the window and the screen. `still`: no bar is needed.
QStringList unreachable(editor::CSForm& w, QWidget* panel, bool still)
{
    QScrollArea* area = w.pageArea();
    QWidget* page = area->widget();
    // Where the window stands is the window manager's choice; its frame fits the screen.
    const QSize screen = w.screen()->availableGeometry().size();
    QStringList lost;
    if (w.frameGeometry().width() > screen.width() || w.frameGeometry().height() > screen.height())
        lost << QStringLiteral("the window (%1x%2)").arg(w.frameGeometry().width()).arg(w.frameGeometry().height());
    QList<QWidget*> controls = controlsOf(panel);
    if (w.TD_Deal()->isVisible())
        controls << controlsOf(w.TD_Deal());
    for (QWidget* control : controls) {
        const QRect inPage(control->mapTo(page, QPoint(0, 0)), control->size());
        const QSize view = area->viewport()->size();
        if (!still) {
            scrollTo(area->horizontalScrollBar(), inPage.left(), inPage.right() + 1, view.width());
            scrollTo(area->verticalScrollBar(), inPage.top(), inPage.bottom() + 1, view.height());
        }
        const QRect shown(control->mapTo(&w, QPoint(0, 0)), control->size());
        const QRect viewport(area->viewport()->mapTo(&w, QPoint(0, 0)), view);
        // A control larger than the view is reached part by part over the bars' range.
        const bool larger = shown.width() > view.width() || shown.height() > view.height();
        if (larger ? still || !page->rect().contains(inPage) : !viewport.contains(shown) || !w.rect().contains(shown))
            lost << control->objectName() + QLatin1Char(' ') + QString::fromUtf8(control->metaObject()->className());
    }
    if (still && (area->horizontalScrollBar()->isVisible() || area->verticalScrollBar()->isVisible()))
        lost << QStringLiteral("the page area's scroll bars");
    area->horizontalScrollBar()->setValue(0);
    area->verticalScrollBar()->setValue(0);
    return lost;
}

// A click on the node, as the operator makes it.
void clickNode(editor::CSForm& w, const QString& key)
{
    QTreeWidgetItem* item = w.node(key);
    ASSERT_NE(item, nullptr) << key.toStdString();
    QTreeWidget* tree = w.Tree_Select();
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    QApplication::processEvents();
}

// A click on the down arrow of a scroll bar.
void clickDownArrow(QScrollBar* bar)
{
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 4));
    QApplication::processEvents();
}

// Captions of tree nodes that do not show whole.
QStringList cutCaptions(QTreeWidget* tree)
{
    QStringList cut;
    const int margins = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
    const QFontMetrics metrics(tree->font());
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QRect rect = tree->visualItemRect(*it);
        if (rect.width() < metrics.horizontalAdvance((*it)->text(0)) + margins || rect.left() < 0 ||
            rect.right() >= tree->viewport()->width())
            cut << (*it)->text(0);
    }
    if (tree->horizontalScrollBar()->isVisible())
        cut << QStringLiteral("(a horizontal scroll bar)");
    return cut;
}

// Run only as the child of the test below, on the screen it names: the window opened from
// the console, walked through its pages by clicks on the tree, back and forth, before and
// in the expert mode, and across a unit switch.
TEST(ParameterWindowSize, DISABLED_KeepsItsSizeOnTheScreenGiven)
{
    screenchild::expectGivenScreen();
    Program p;
    p.start();
    p.form->show();
    QApplication::processEvents();

    p.withParameterWindow([&](editor::CSForm& w) {
        QApplication::processEvents();
        const QSize opened = w.size();
        const QSize screen = w.screen()->availableGeometry().size();
        const QSize largest = w.pageArea()->sizeHint();
        if (screen.width() >= 1920) {
            // The window opens with room for the largest page, expert pages and the band included.
            EXPECT_GE(w.pageArea()->viewport()->width(), largest.width());
            EXPECT_GE(w.pageArea()->viewport()->height(), largest.height());
        } else {
            const QSize frame = w.frameGeometry().size();
            EXPECT_TRUE(frame.width() == screen.width() || frame.height() == screen.height())
                << "cut to the available area: " << frame.width() << "x" << frame.height();
        }
        // The size a panel asks for is the same before and after it is first filled: the
        // window measured the pages unfilled when it opened.
        std::map<QString, QSize> unfilled;
        for (const char* name : {"Parameter_Channels_Character", "Parameter_Serial_Number", "Parameter_CGQ",
                                 "Parameter_HZ_Time", "Parameter_Currency"}) {
            QWidget* panel = w.findChild<QWidget*>(QString::fromUtf8(name));
            ASSERT_NE(panel, nullptr);
            unfilled[QString::fromUtf8(name)] = panel->sizeHint();
        }
        // Down to 1024x768 every page shows whole; below, the page area scrolls.
        const bool whole = screen.width() >= 1024 && screen.height() >= 768;

        struct Visit {
            const char* node;
            const char* panel;
        };
        const Visit walk[] = {{"TDTZ", "Parameter_Channels_Character"}, {"CGQ", "Parameter_CGQ"},
                              {"TDTZ", "Parameter_Channels_Character"}, {"HZSJ", "Parameter_HZ_Time"},
                              {"BH", "Parameter_Serial_Number"},        {"TYCS", "Parameter_Currency"},
                              {"HZSJ", "Parameter_HZ_Time"},            {"BH", "Parameter_Serial_Number"},
                              {"CGQ_LD_XS", "Parameter_LD_XS"},         {"JXHKZCS", "Parameter_Control"},
                              {"TDTZ", "Parameter_Channels_Character"}, {"TYCS", "Parameter_Currency"}};
        auto visit = [&](const Visit& v) {
            SCOPED_TRACE(v.node);
            const QString key = QString::fromUtf8(v.node);
            clickNode(w, key);
            ASSERT_EQ(w.frame().shownPanel(), key);
            QWidget* panel = w.findChild<QWidget*>(QString::fromUtf8(v.panel));
            ASSERT_NE(panel, nullptr);
            ASSERT_TRUE(panel->isVisible());
            if (!w.state().Expert_Mode && unfilled.count(panel->objectName())) {
                EXPECT_EQ(panel->sizeHint(), unfilled[panel->objectName()]);
            }
            EXPECT_EQ(w.size(), opened);
            EXPECT_EQ(unreachable(w, panel, whole).join(QStringLiteral(", ")).toStdString(), "");
            // Where the page shows whole, so does every column of its grids.
            for (const QTableWidget* grid : panel->findChildren<QTableWidget*>()) {
                if (whole && grid->isVisible()) {
                    EXPECT_EQ(testsupport::columnsNotWhole(*grid).join(QStringLiteral(" | ")).toStdString(), "")
                        << grid->objectName().toStdString();
                }
            }
            if (key == QLatin1String("TDTZ")) {
                // The fourth block at the last position: channels 57 to 64.
                auto* page = dynamic_cast<editor::FeaturesPage*>(w.frame().page(key));
                ASSERT_NE(page, nullptr);
                page->Scroll_Channels_Character->setValue(0);
                for (int step = 0; step < 4; ++step)
                    clickDownArrow(page->Scroll_Channels_Character);
                ASSERT_EQ(page->Scroll_Channels_Character->value(), 4);
                EXPECT_EQ(page->Label_Channels_Character[24]->text(), QStringLiteral("第57通道"));
                EXPECT_EQ(unreachable(w, panel, whole).join(QStringLiteral(", ")).toStdString(), "");
            }
            if (key == QLatin1String("BH")) {
                // Each tab, its scroll bar at the last position: channels 33 to 64.
                auto* page = dynamic_cast<editor::IdentityPage*>(w.frame().page(key));
                ASSERT_NE(page, nullptr);
                for (int tab = 0; tab < 3; ++tab) {
                    QTabBar* bar = page->Tab_BH->tabBar();
                    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
                    QApplication::processEvents();
                    ASSERT_EQ(page->Tab_BH->currentIndex(), tab);
                    QScrollBar* scroll = tab == 0 ? page->Scroll_GCMC : tab == 1 ? page->Scroll_GCBH : page->Scroll_TYBH;
                    scroll->setValue(0);
                    for (int step = 0; step < 8; ++step)
                        clickDownArrow(scroll);
                    ASSERT_EQ(scroll->value(), 8);
                    EXPECT_EQ(unreachable(w, panel, whole).join(QStringLiteral(", ")).toStdString(), "");
                }
                // The page's own key takes the focus to a box that may lie out of view: the
                // page area follows it.
                QTabBar* bar = page->Tab_BH->tabBar();
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
                page->Scroll_GCBH->setValue(0);
                QLineEdit* first = page->Text_GCBH[0];
                QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
                ASSERT_EQ(QApplication::focusWidget(), first);
                for (int box = 1; box < 4; ++box)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                QLineEdit* fourth = page->Text_GCBH[3];
                ASSERT_EQ(QApplication::focusWidget(), fourth);
                const QRect shown(fourth->mapTo(w.pageArea()->viewport(), QPoint(0, 0)), fourth->size());
                EXPECT_TRUE(w.pageArea()->viewport()->rect().contains(shown))
                    << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height() << " in "
                    << w.pageArea()->viewport()->width() << "x" << w.pageArea()->viewport()->height() << " at "
                    << w.pageArea()->horizontalScrollBar()->value();
                w.pageArea()->horizontalScrollBar()->setValue(0);
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
            }
        };
        for (std::size_t i = 0; i < 5; ++i)
            visit(walk[i]);

        // A unit switch by the keyboard on the selector.
        QTest::keyClick(w.SelectCKQ(), Qt::Key_Down);
        QApplication::processEvents();
        ASSERT_EQ(w.state().Tai_Index, 1);
        EXPECT_EQ(w.size(), opened);

        QLineEdit* code = w.Text_extend_command();
        QTest::mouseClick(code, Qt::LeftButton);
        QTest::keyClicks(code, QStringLiteral("qzwmb"));
        QTest::keyClick(code, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_TRUE(w.state().Expert_Mode);
        EXPECT_EQ(w.size(), opened);
        EXPECT_EQ(cutCaptions(w.Tree_Select()).join(QStringLiteral(", ")).toStdString(), "");
        for (std::size_t i = 5; i < std::size(walk); ++i)
            visit(walk[i]);
        w.reject();
    });
}

TEST(ParameterWindowSize, KeepsItsSizeAndReachesEveryControlOnLargeAndSmallScreens)
{
    screenchild::expectPassesOnScreens(QStringLiteral("ParameterWindowSize.DISABLED_KeepsItsSizeOnTheScreenGiven"),
                                       {QSize(1920, 1080), QSize(1024, 768), QSize(800, 600)});
}

} // namespace

// Every later message about settings.ini gives the verdict of Kavrel's start-up box, with
// its reason: 参数设置 after a start that told a settings.ini that cannot be read (or is
// missing, or holds no password) says the same, never something else about it.
TEST(ParameterWindowFromConsole, ALaterMessageAboutTheSettingsGivesTheStartUpVerdict)
{
    const struct {
        const char* name;
        const char* content;  // nullptr: no file; "": a folder in its place
    } kinds[] = {
        {"missing", nullptr},
        {"a folder", ""},
        {"not INI", "[Database\nPassword=frame-test\n"},
        {"no password", "[Link]\nChip=bench\n"},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Program p;
        const QString settings = p.home.file(QStringLiteral("settings.ini"));
        ASSERT_TRUE(QFile::remove(settings));
        if (kind.content && !*kind.content) {
            ASSERT_TRUE(QDir().mkpath(settings));
        } else if (kind.content) {
            testsupport::writeBytes(settings, std::vector<std::uint8_t>(kind.content, kind.content + std::strlen(kind.content)));
        }
        p.start();
        console::checkSettingsAtStart(p.prompter);  // as Kavrel's start tells it
        ASSERT_EQ(p.prompter.messageTexts().size(), 1);
        const QString verdict = p.prompter.messageTexts().first();
        ASSERT_TRUE(verdict.contains(QDir::toNativeSeparators(settings))) << verdict.toStdString();

        p.withParameterWindow([&](editor::CSForm& w) { w.reject(); });
        ASSERT_EQ(p.prompter.messageTexts().size(), 2);
        const QString later = p.prompter.messageTexts().last();
        EXPECT_TRUE(later.contains(verdict)) << later.toStdString();
    }
}
