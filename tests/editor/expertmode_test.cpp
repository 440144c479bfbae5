// The expert mode of the parameter window as the operator reaches it: the code typed
// into the masked box of the tool band and Enter, the double click on the hint that
// leaves it, and what the mode opens on the tree, the general page and the channel
// features page. The code is checked against the installation's settings.ini.
#include "editor/featurespage.h"
#include "editor/generalpage.h"
#include "platform/installation.h"
#include "tests/editor/framefixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTableWidget>
#include <QTreeWidget>

using framefixture::doubleClick;
using framefixture::Installation;
using framefixture::press;
using framefixture::type;
using framefixture::Window;

namespace {

// Compared in full with toPlainText(), line break included, so a single character that got into
// the read-only hint would show.
const QString kHint = QStringLiteral("双击此处\n退出专家模式");

// The members are built in the order they stand: the installation first, because the window is
// built on it, then the reference to the window's frame. Moving install below w would hand the
// window an unbuilt installation.
struct ExpertModeTest : ::testing::Test {
    Installation install;
    Window w{install};
    editor::ParamFrame& frame = w.frame();
    QLineEdit* code = nullptr;
    QPlainTextEdit* hint = nullptr;

    // The form has to be shown and active before a test starts, since the tests move the keyboard
    // focus and Qt sends focus events only within the active window. A failed assertion here keeps
    // the test body from running.
    void SetUp() override
    {
        code = w.form->Text_extend_command();
        hint = w.form->extendHint();
        w.form->show();
        QApplication::setActiveWindow(w.form.get());
        ASSERT_TRUE(w.form->isActiveWindow());
    }
    void leaveMode() { w.leaveExpertMode(); }
    // Asks relative to the form, so only hiding between the widget and the form counts, not the
    // state of the form itself.
    bool shown(QWidget* widget) const { return widget->isVisibleTo(w.form.get()); }
    // Counts by caption instead of looking up one node, so that a group added twice gives 2 and
    // one left behind gives 1 where 0 is expected.
    int groupCount() const
    {
        int count = 0;
        for (int i = 0; i < w.form->Tree_Select()->topLevelItemCount(); ++i)
            count += w.form->Tree_Select()->topLevelItem(i)->text(0) == QStringLiteral("隐藏参数");
        return count;
    }
};

TEST_F(ExpertModeTest, TheCodeOpensInAnyCapitalsAndNothingElseDoes)
{
    struct Row {
        const char* typed;
        bool opens;
    };
    // The last row is the correct code plus one letter. At six characters it still fits into the
    // box, so the refusal must come from the comparison and not from the length limit.
    const Row rows[] = {{"QZWMB", true}, {"qzwmb", true}, {"QzWmB", true}, {"", false},
                        {"qzwm", false}, {"abcdef", false}, {"qzwmbx", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        // Cleared for each row, so that the check for no message speaks of this entry alone.
        w.prompter.clear();
        w.enterExpertCode(QString::fromUtf8(row.typed));
        EXPECT_EQ(frame.Expert_Mode(), row.opens);
        EXPECT_EQ(w.form->state().Expert_Mode, row.opens);
        // The box is emptied after a refused entry as well as an accepted one.
        EXPECT_TRUE(code->text().isEmpty());
        EXPECT_EQ(shown(code), !row.opens);
        EXPECT_EQ(shown(hint), row.opens);
        EXPECT_TRUE(w.prompter.records().empty());
        if (row.opens) {
            EXPECT_EQ(hint->toPlainText(), kHint);
            EXPECT_TRUE(hint->isReadOnly());
            // Six keys stand before YCCS although the group is the second top-level item, so the
            // list includes child nodes. The group's own two children follow it.
            EXPECT_EQ(frame.treeNodes(), (QStringList{"CGCS", "TYCS", "BH", "TDTZ", "HZSJ", "CGQ", "YCCS",
                                                      "CGQ_LD_XS", "JXHKZCS"}));
            QTreeWidgetItem* group = w.form->node(QStringLiteral("YCCS"));
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(w.form->Tree_Select()->indexOfTopLevelItem(group), 1);
            EXPECT_TRUE(group->isExpanded());
            ASSERT_EQ(group->childCount(), 2);
            EXPECT_EQ(group->child(0)->text(0), QStringLiteral("传感器率定标准及控制系数"));
            EXPECT_EQ(group->child(1)->text(0), QStringLiteral("加卸荷控制参数"));
            // The next row must start outside the mode. If leaving failed, a wrong code would seem
            // to open it, so the assertion ends the test here.
            leaveMode();
            ASSERT_FALSE(frame.Expert_Mode());
        } else {
            EXPECT_EQ(w.form->node(QStringLiteral("YCCS")), nullptr);
        }
    }
}

TEST_F(ExpertModeTest, TheBoxMasksAndTakesAtMostSixCharacters)
{
    code->setFocus(Qt::MouseFocusReason);
    // Echo mode and font are read while the box has the focus. The test of the two states expects
    // 12.75 points after the mode was left.
    EXPECT_EQ(code->echoMode(), QLineEdit::Password);
    EXPECT_DOUBLE_EQ(code->font().pointSizeF(), 14.25);
    // Seven keys leave six characters, "qzwmbq". Its first five are the correct code, so Enter has
    // to compare the whole text and not just its beginning.
    type(code, QStringLiteral("qzwmbqz"));
    EXPECT_EQ(code->text(), QStringLiteral("qzwmbq"));
    press(code, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_FALSE(frame.Expert_Mode());
    EXPECT_TRUE(code->text().isEmpty());
}

TEST_F(ExpertModeTest, WithoutAnExpertCodeInTheSettingsNothingOpens)
{
    {
        // The inner block matters: the QSettings object writes the removal to the file when it is
        // destroyed, which has to happen before a code is entered. The assertion makes sure there
        // was an entry to remove.
        QSettings settings(platform::settingsPath(), QSettings::IniFormat);
        ASSERT_TRUE(settings.contains(QStringLiteral("Access/ExpertCode")));
        settings.remove(QStringLiteral("Access/ExpertCode"));
    }
    // Tries the code that normally opens the mode and then an empty entry, because a missing code
    // must not be matched by typing nothing.
    for (const char* typed : {"qzwmb", ""}) {
        w.enterExpertCode(QString::fromUtf8(typed));
        EXPECT_FALSE(frame.Expert_Mode()) << typed;
        EXPECT_TRUE(code->text().isEmpty());
    }
}

TEST_F(ExpertModeTest, TheTwoStatesOfTheBox)
{
    // Outside expert mode a double click does nothing.
    doubleClick(code);
    leaveMode();
    EXPECT_FALSE(frame.Expert_Mode());

    // A code typed in part is dropped when the focus moves on.
    code->setFocus(Qt::MouseFocusReason);
    type(code, QStringLiteral("qzw"));
    w.form->Tree_Select()->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(code->text().isEmpty());
    code->setFocus(Qt::MouseFocusReason);
    // "qzw" and "mb" together make the full code. Had the first part survived the change of focus,
    // the Enter below would open the mode.
    type(code, QStringLiteral("mb"));
    press(code, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_FALSE(frame.Expert_Mode());

    // Enter, leave, enter: one group each time.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        w.enterExpertCode(QStringLiteral("qzwmb"));
        ASSERT_TRUE(frame.Expert_Mode());
        // Checked in both rounds: a group left over from round 0 would make this 2 in round 1. The
        // next check makes the same count by node key.
        EXPECT_EQ(groupCount(), 1);
        EXPECT_EQ(frame.treeNodes().count(QStringLiteral("YCCS")), 1);
        // In expert mode the hint is read-only and Enter leaves the mode as it is.
        hint->setFocus(Qt::MouseFocusReason);
        press(hint, Qt::Key_Return, QStringLiteral("\r"));
        type(hint, QStringLiteral("ab"));
        EXPECT_TRUE(frame.Expert_Mode());
        EXPECT_EQ(hint->toPlainText(), kHint);
        leaveMode();
        EXPECT_FALSE(frame.Expert_Mode());
        EXPECT_EQ(groupCount(), 0);
        EXPECT_TRUE(shown(code));
        EXPECT_TRUE(code->text().isEmpty());
        EXPECT_EQ(code->echoMode(), QLineEdit::Password);
        // The length limit and the mask must hold again after leaving, otherwise the second round
        // would start with a different box.
        EXPECT_EQ(code->maxLength(), 6);
        EXPECT_DOUBLE_EQ(code->font().pointSizeF(), 12.75);
    }
    // Entering again after leaving adds the group once more.
    w.enterExpertCode(QStringLiteral("qzwmb"));
    EXPECT_EQ(groupCount(), 1);
}

TEST_F(ExpertModeTest, AUnitSwitchSavingAndSendingKeepTheModeAndANewWindowStartsWithout)
{
    w.enterExpertCode(QStringLiteral("qzwmb"));
    ASSERT_TRUE(frame.Expert_Mode());
    w.pickUnit(1);
    EXPECT_EQ(frame.selectorIndex(), 1);
    EXPECT_TRUE(frame.Expert_Mode());
    EXPECT_EQ(groupCount(), 1);
    frame.pickNode(QStringLiteral("TYCS"));
    auto* general = dynamic_cast<editor::GeneralPage*>(frame.page(QStringLiteral("TYCS")));
    ASSERT_NE(general, nullptr);
    general->Text_GZCS->setFocus(Qt::TabFocusReason);
    general->Text_GZCS->setText(QStringLiteral("60"));
    EXPECT_TRUE(w.clickTool(editor::csbar::SaveCS));
    EXPECT_TRUE(frame.CS_Saved());
    EXPECT_TRUE(frame.Expert_Mode());
    EXPECT_EQ(groupCount(), 1);

    // After opening again the test asks w for its frame, because the reference in the fixture was
    // bound to the first window's frame when the fixture was built.
    w.open();
    EXPECT_FALSE(w.frame().Expert_Mode());
    EXPECT_EQ(w.form->node(QStringLiteral("YCCS")), nullptr);
    EXPECT_TRUE(w.form->extendHint()->isHidden());
}

TEST_F(ExpertModeTest, TheModeOpensTheGeneralPageControlsAndTheChannelLists)
{
    auto* general = dynamic_cast<editor::GeneralPage*>(frame.page(QStringLiteral("TYCS")));
    auto* features = dynamic_cast<editor::FeaturesPage*>(frame.page(QStringLiteral("TDTZ")));
    ASSERT_NE(general, nullptr);
    ASSERT_NE(features, nullptr);
    // Checked with isHidden() and not isVisible(), because in the first check the channel features
    // page is the chosen one and the general page's controls could not be visible on screen.
    QWidget* const expertControls[] = {general->Combo_GJYXS, general->Combo_GJYXH, general->Combo_LDYLTZ,
                                       general->Text_GYLDFJYL, general->Grid_LDYL};
    // Set before the page is chosen, so that the page is filled for a unit with twelve channels.
    w.units.channels[0] = 12;
    frame.pickNode(QStringLiteral("TDTZ"));
    features->Scroll_Channels_Character->setValue(1);  // channels 9 to 40
    // Takes the position on the page, 0 to 31, not the channel number, and is true only if both
    // lists at that position are enabled.
    auto listsOpen = [&](int position) {
        return features->Combo_NetWork_Allot[static_cast<std::size_t>(position)]->isEnabled() &&
               features->Combo_Displacement_Sensor_Measure[static_cast<std::size_t>(position)]->isEnabled();
    };
    // Position 0 is channel 9, which the unit has, so it is the missing mode that keeps the lists
    // closed.
    EXPECT_FALSE(listsOpen(0));

    w.enterExpertCode(QStringLiteral("qzwmb"));
    ASSERT_TRUE(frame.Expert_Mode());
    // The page is scrolled by 8 channels: position 3 is channel 12 and open, position 4 is channel
    // 13 and closed.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(listsOpen(i), 8 + i + 1 <= 12) << "channel " << 8 + i + 1;
    EXPECT_EQ(features->Scroll_Channels_Character->value(), 1);
    // Opening the mode must not count as an edit, so the record stays saved and the save button
    // disabled.
    EXPECT_TRUE(frame.CS_Saved());
    EXPECT_FALSE(w.toolEnabled(editor::csbar::SaveCS));
    for (QWidget* control : expertControls)
        EXPECT_FALSE(control->isHidden()) << control->objectName().toStdString();
    // Being shown does not mean being usable: these two appear with the mode but stay disabled.
    EXPECT_FALSE(general->Combo_GJYXS->isEnabled());
    EXPECT_FALSE(general->Combo_GJYXH->isEnabled());

    // The wider limit: 30 stays in expert mode.
    frame.pickNode(QStringLiteral("TYCS"));
    general->Text_PQYDBZ->setFocus(Qt::TabFocusReason);
    general->Text_PQYDBZ->setText(QStringLiteral("30"));
    // The limit is applied when the box loses the focus, so the text is only checked after the
    // focus has moved to the tree.
    w.form->Tree_Select()->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(general->Text_PQYDBZ->text(), QStringLiteral("30"));
    EXPECT_TRUE(w.prompter.records().empty());

    // Leaving keeps what was typed; the controls go, the lists close.
    leaveMode();
    EXPECT_EQ(general->Text_PQYDBZ->text(), QStringLiteral("30"));
    for (QWidget* control : expertControls)
        EXPECT_TRUE(control->isHidden()) << control->objectName().toStdString();
    frame.pickNode(QStringLiteral("TDTZ"));
    EXPECT_FALSE(listsOpen(0));
    EXPECT_EQ(frame.shownRecord().PQYDBZ, 30);

    // Outside expert mode 30 is raised to the normal lower limit.
    frame.pickNode(QStringLiteral("TYCS"));
    general->Text_PQYDBZ->setFocus(Qt::TabFocusReason);
    general->Text_PQYDBZ->setText(QStringLiteral("30"));
    w.form->Tree_Select()->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(general->Text_PQYDBZ->text(), QStringLiteral("50"));
}

TEST_F(ExpertModeTest, LeavingOnAHiddenPageKeepsItUntilAnotherNodeIsChosen)
{
    w.enterExpertCode(QStringLiteral("qzwmb"));
    frame.pickNode(QStringLiteral("JXHKZCS"));
    ASSERT_EQ(frame.shownPanel(), QStringLiteral("JXHKZCS"));
    leaveMode();
    EXPECT_EQ(frame.shownPanel(), QStringLiteral("JXHKZCS"));
    EXPECT_EQ(frame.Page_Key(), QStringLiteral("JXHKZCS"));
    // The chosen node vanished with the group while its page stayed up, so here the shown page and
    // the tree's selection differ on purpose.
    EXPECT_TRUE(frame.selectedNode().isEmpty());
    EXPECT_EQ(w.form->Tree_Select()->currentItem(), nullptr);
    EXPECT_TRUE(frame.page(QStringLiteral("JXHKZCS"))->panel()->isVisible());

    // A unit switch finds no node to refill: the page goes.
    w.pickUnit(1);
    EXPECT_TRUE(frame.shownPanel().isEmpty());
    EXPECT_TRUE(frame.Page_Key().isEmpty());
    EXPECT_FALSE(frame.page(QStringLiteral("JXHKZCS"))->panel()->isVisible());
}

} // namespace
