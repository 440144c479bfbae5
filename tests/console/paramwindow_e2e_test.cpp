// The parameter window opened from the console's tool "参数设置" as the program wires it:
// the main window, the console's parts and the in-process bench. The test acts on the open
// window from inside its modal loop.
#include "bench/benchset.h"
#include "bench/unit.h"
#include "console/kavrelparts.h"
#include "console/loopeditorconsole.h"
#include "console/mainform.h"
#include "editor/csform.h"
#include "editor/generalpage.h"
#include "platform/simulatedchiplibrary.h"
#include "tests/editor/framefixture.h"
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLockFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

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

} // namespace
