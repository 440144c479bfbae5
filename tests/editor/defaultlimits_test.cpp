// A fresh installation's parameters as the parameter window shows them, for each unit of
// the bench: every value lies within the limits that the window holds outside expert
// mode, so that passing through the boxes changes nothing and raises no box.
#include "editor/celleditor.h"
#include "editor/generalpage.h"
#include "editor/schedulepage.h"
#include "params/defaultparams.h"
#include "params/valueentry.h"
#include "tests/editor/framefixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

using framefixture::Installation;
using framefixture::press;
using framefixture::Window;

namespace {

// The bench's units as the console identifies them: the largest load of their pressure
// class and their beam type (1 cantilever, 2 simply supported).
void identifyBenchUnits(framefixture::FakeUnits& units)
{
    for (std::size_t u = 0; u < 2; ++u) {
        const params::UnitModel& model = params::kBenchUnits[u];
        units.channels[u] = static_cast<std::uint8_t>(model.channels);
        // Class 0 gives 800, class 1 gives 1600 and every other value 3200. The configured load is
        // set to the same figure.
        units.maxLoad[u] = model.pressureClass == 0 ? 800 : model.pressureClass == 1 ? 1600 : 3200;
        units.configured[u] = units.maxLoad[u];
        // The model's beam index counts from 0 and the beam type from 1, hence the added one; the
        // unit info below takes the index as it is.
        units.beamType[u] = static_cast<std::uint8_t>(model.beamIndex + 1);
        units.infos[u] = params::UnitInfo{static_cast<std::int32_t>(u), model.beamIndex, model.pressureClass};
    }
}

} // namespace

TEST(InstallationDefaults, EveryShownValueLiesWithinTheWindowsNormalLimits)
{
    Installation install;
    Window w{install};
    // Done before the first pickUnit(), as the load limits below depend on these values.
    identifyBenchUnits(w.units);
    for (int unit = 0; unit < 2; ++unit) {
        SCOPED_TRACE(testing::Message() << "unit " << unit + 1);
        w.pickUnit(unit);
        auto* general = dynamic_cast<editor::GeneralPage*>(w.frame().page(QStringLiteral("TYCS")));
        auto* schedule = dynamic_cast<editor::SchedulePage*>(w.frame().page(QStringLiteral("HZSJ")));
        ASSERT_NE(general, nullptr);
        ASSERT_NE(schedule, nullptr);
        // Both nodes are picked after the unit, so that each page is filled with this unit's
        // parameters before its texts are read.
        w.frame().pickNode(QStringLiteral("TYCS"));
        w.frame().pickNode(QStringLiteral("HZSJ"));

        struct Case {
            QString what;
            QString shown;  // the text the window shows
            editor::Limits limits;
            int decimals;
        };
        const auto box = [](const char* name) { return editor::generalFieldLimits(name); };
        // Text_GYQHYL stands here twice, once with the limits of either beam type, so its value
        // has to fit both whichever unit is picked.
        std::vector<Case> cases = {
            {QStringLiteral("Text_GZCS"), general->Text_GZCS->text(), box("Text_GZCS"), 0},
            {QStringLiteral("Text_PQYDBZ"), general->Text_PQYDBZ->text(), box("Text_PQYDBZ"), 0},
            {QStringLiteral("Text_HTJSZDPBSYBXZ"), general->Text_HTJSZDPBSYBXZ->text(), box("Text_HTJSZDPBSYBXZ"), 3},
            {QStringLiteral("Text_GYLDFJYL"), general->Text_GYLDFJYL->text(), box("Text_GYLDFJYL"), 1},
            {QStringLiteral("Text_GYQHYL, cantilever"), general->Text_GYQHYL->text(), editor::highPressureSwitchLimits(1), 1},
            {QStringLiteral("Text_GYQHYL, simply supported"), general->Text_GYQHYL->text(),
             editor::highPressureSwitchLimits(2), 1},
        };
        // Row 2 of the editor table describes the same grid row that is read below. The limits are
        // optional, so their presence is asserted before they are used.
        const std::optional<editor::CellLimits> zero = editor::kZeroPressureCellEditor.row(2).limits;
        ASSERT_TRUE(zero);
        for (int c = 0; c < 3; ++c)
            cases.push_back({QStringLiteral("Grid_LDYL column %1").arg(c + 1), general->Grid_LDYL->item(2, c)->text(),
                             {zero->lower, zero->upper}, zero->decimals});
        const editor::Limits minutes{0, editor::SchedulePage::kMaxMinutes};
        // The load limit belongs to the unit, so it is asked for inside the loop; the limit for
        // minutes is the same for both.
        const editor::Limits loads{0, static_cast<double>(w.units.loadLimit(unit))};
        for (int s = 0; s < editor::SchedulePage::kStages; ++s) {
            cases.push_back({QStringLiteral("Text_HZ %1").arg(s + 1), schedule->Text_HZ[s]->text(), loads, 1});
            // A stage may hold the word t90 instead of a time. It is no number, so the numeric
            // check does not apply to it.
            if (schedule->Text_CJSJ[s]->text() != QStringLiteral("t90"))
                cases.push_back({QStringLiteral("Text_CJSJ %1").arg(s + 1), schedule->Text_CJSJ[s]->text(), minutes, 1});
            cases.push_back({QStringLiteral("Text_PWJG %1").arg(s + 1), schedule->Text_PWJG[s]->text(), minutes, 1});
        }
        for (int b = 0; b < editor::SchedulePage::kT90Boxes; ++b)
            cases.push_back({QStringLiteral("Text_T90 %1").arg(b + 1), schedule->Text_T90[b]->text(), minutes, 0});

        for (const Case& c : cases) {
            // The empty message shows that the value is within its limits. The unchanged text is a
            // separate demand: a value within them could still be rewritten, for instance to other
            // decimals, and would then count as a change.
            const params::CheckedValue checked = params::checkValue(c.shown, c.limits.lower, c.limits.upper, c.decimals);
            EXPECT_EQ(checked.message, QString()) << c.what.toStdString() << " " << c.shown.toStdString();
            EXPECT_EQ(checked.text, c.shown) << c.what.toStdString();
        }
        // The stability standards are exactly 0.005 or 0.010 outside expert mode.
        for (QLineEdit* standard : {general->Text_GJWDBZ, general->Text_HTWDBZ}) {
            // The check may correct the box it is given, so it works on a copy apart from the
            // page. The copy has no object name, so the original's is passed along, and a prompter
            // of its own keeps the messages of the two standards apart.
            QLineEdit copy(standard->text());
            platform::FakePrompter prompter;
            editor::FieldFamily::stabilityStandard(copy, standard->objectName(), prompter);
            EXPECT_TRUE(prompter.records().empty()) << standard->objectName().toStdString();
            EXPECT_EQ(copy.text(), standard->text());
        }
    }
}

// The operator tabs through every control of the general page of each unit: nothing is
// changed, no box comes up and the parameters stay saved.
TEST(InstallationDefaults, TabbingThroughTheGeneralPageChangesNothing)
{
    Installation install;
    Window w{install};
    identifyBenchUnits(w.units);
    w.form->show();
    QApplication::setActiveWindow(w.form.get());
    auto* general = dynamic_cast<editor::GeneralPage*>(w.frame().page(QStringLiteral("TYCS")));
    ASSERT_NE(general, nullptr);
    const std::vector<QLineEdit*> boxes = {general->Text_HTJSZDPBSYBXZ, general->Text_GJWDBZ, general->Text_HTWDBZ,
                                           general->Text_GYQHYL, general->Text_PQYDBZ, general->Text_GZCS};
    for (int unit = 0; unit < 2; ++unit) {
        SCOPED_TRACE(testing::Message() << "unit " << unit + 1);
        w.pickUnit(unit);
        w.frame().pickNode(QStringLiteral("TYCS"));
        // Without a saved state at the start, the same check after the tabbing would say nothing.
        ASSERT_TRUE(w.frame().CS_Saved());
        QStringList before;
        for (QLineEdit* b : boxes)
            before << b->text();
        // Drops any message that picking the unit raised, so that those found later come from the
        // tabbing.
        w.prompter.clear();

        general->Combo_HDMJ->setFocus(Qt::TabFocusReason);
        std::vector<QWidget*> passed;
        // The walk ends at the first control met a second time, which covers both a full round and
        // a Tab that does not move. The bound of 40 steps and the focus test end it in other
        // cases.
        for (int step = 0; step < 40 && w.form->focusWidget(); ++step) {
            QWidget* at = w.form->focusWidget();
            if (std::find(passed.begin(), passed.end(), at) != passed.end())
                break;
            passed.push_back(at);
            press(at, Qt::Key_Tab, QStringLiteral("\t"));
        }
        // Proves that the walk really went through each of these boxes; otherwise the checks below
        // would hold without a single box having been left.
        for (QLineEdit* b : boxes)
            EXPECT_NE(std::find(passed.begin(), passed.end(), b), passed.end()) << b->objectName().toStdString();
        EXPECT_TRUE(w.prompter.records().empty()) << w.prompter.messageTexts().join('|').toStdString();
        EXPECT_TRUE(w.frame().CS_Saved());
        QStringList after;
        for (QLineEdit* b : boxes)
            after << b->text();
        // Compares the shown texts as well, since a box could be rewritten without the parameters
        // counting as changed.
        EXPECT_EQ(after, before);
    }
}
