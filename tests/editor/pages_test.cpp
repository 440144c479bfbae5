// The general parameter page and the load schedule page with their field family, as
// the window builds them: real key, focus and mouse events on the page's boxes.
#include "editor/generalpage.h"
#include "editor/schedulepage.h"
#include "tests/editor/framefixture.h"
#include "tests/support/gridcolumns.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <functional>

using framefixture::Installation;
using framefixture::press;
using framefixture::type;
using framefixture::Window;
using platform::BoxIcon;

namespace {

// Checks the general and schedule pages by sending events straight to their boxes and reading back
// text, focus, recorded prompts and the database. PagesTest opens the window with the recording
// prompter, so a message box is noted and answered without stopping the test. A value travels from
// the database into the shown record, into the boxes when its page is picked, back into the record
// when another page is picked, and to the database on a save. Leaving a box checks and reformats
// its text, so most tests enter a box, change it and then move the focus. The last test compares
// rendered pixels of the grids' merged titles.
void click(QWidget* target, Qt::MouseButton button)
{
    const QPointF at(5, 5);
    QMouseEvent down(QEvent::MouseButtonPress, at, target->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
}

// install comes before w because the window reads its databases. general and schedule stay null
// until SetUp finds them, and they belong to the form that w opened first.
struct PagesTest : ::testing::Test {
    Installation install;
    Window w{install};
    editor::ParamFrame& frame = w.frame();
    editor::GeneralPage* general = nullptr;
    editor::SchedulePage* schedule = nullptr;

    void SetUp() override
    {
        general = dynamic_cast<editor::GeneralPage*>(frame.page(QStringLiteral("TYCS")));
        schedule = dynamic_cast<editor::SchedulePage*>(frame.page(QStringLiteral("HZSJ")));
        ASSERT_NE(general, nullptr);
        ASSERT_NE(schedule, nullptr);
        // The window must be shown and active, because Qt delivers focus events only inside the
        // active window, and the selecting and checking tested here hang on those events.
        w.form->show();
        QApplication::setActiveWindow(w.form.get());
        ASSERT_TRUE(w.form->isActiveWindow());
    }
    // Picking a node also leaves the page shown before, which writes its boxes into the record;
    // several tests call this just for that commit.
    void show(const char* key) { frame.pickNode(QString::fromUtf8(key)); }
    QWidget* focus() const { return w.form->focusWidget(); }
    // The operator puts the caret into a box, as a Tab does.
    void enter(QLineEdit* box) { box->setFocus(Qt::TabFocusReason); }
    // The focus moves on to the tree: the box is left.
    void leave() { w.form->Tree_Select()->setFocus(Qt::MouseFocusReason); }
};

TEST_F(PagesTest, LeavingAFieldHoldsItToItsLimits)
{
    // box is a function so that the field is looked up when its row runs. unit adjusts the fake
    // unit that the limits are taken from, and after is the text once the leave has checked and
    // reformatted it, as 0.01 becomes 0.010.
    struct Row {
        const char* what;
        std::function<QLineEdit*()> box;
        bool expert;
        std::function<void(framefixture::FakeUnits&)> unit;
        QString typed;
        QString after;
        QString message;  // "" for none
        BoxIcon icon;
    };
    const auto info = BoxIcon::Information;
    auto none = [](framefixture::FakeUnits&) {};
    // The common end of two messages; the rows put the name of the standard in front of it.
    const QString stability = QStringLiteral("只能是0.005或0.01！\r\n系统将默认为0.01！");
    const std::vector<Row> rows = {
        {"air-supply criterion below its limit", [&] { return general->Text_PQYDBZ; }, false, none, "30", "50",
         "你输入的数据低于取值下限50，系统自动修改数据为50", info},
        {"air-supply criterion in expert mode", [&] { return general->Text_PQYDBZ; }, true, none, "30", "30", "", info},
        {"consolidation standard 0.01", [&] { return general->Text_GJWDBZ; }, false, none, "0.01", "0.010", "", info},
        {"consolidation standard 0.005", [&] { return general->Text_GJWDBZ; }, false, none, "0.005", "0.005", "", info},
        {"consolidation standard 0.008", [&] { return general->Text_GJWDBZ; }, false, none, "0.008", "0.010",
         "固结稳定标准" + stability, BoxIcon::Critical},
        {"consolidation standard 0.008 in expert mode", [&] { return general->Text_GJWDBZ; }, true, none, "0.008",
         "0.008", "", info},
        {"loess standard", [&] { return general->Text_HTWDBZ; }, false, none, "0.02", "0.010",
         "黄土稳定标准" + stability, BoxIcon::Critical},
        {"switch-over pressure, cantilever", [&] { return general->Text_GYQHYL; }, false,
         [](framefixture::FakeUnits& u) { u.beamType[0] = 1; }, "1000", "800.0",
         "你输入的数据高于取值上限800.0，系统自动修改数据为800.0", info},
        {"switch-over pressure, simply supported", [&] { return general->Text_GYQHYL; }, false,
         [](framefixture::FakeUnits& u) { u.beamType[0] = 2; }, "1000", "1000.0", "", info},
        {"load above the unit's largest", [&] { return schedule->Text_HZ[3]; }, false, none, "3500", "3200.0",
         "你输入的数据高于取值上限3200.0，系统自动修改数据为3200.0", info},
        {"load of a unit not identified: its record's class", [&] { return schedule->Text_HZ[3]; }, false,
         [](framefixture::FakeUnits& u) {
             // A largest load of 0 makes the unit count as not identified, and the limit then
             // comes from the configured class: 2000 is cut to 1600.0 although the fake's usual
             // limit is 3200.
             u.maxLoad[0] = 0;
             u.configured[0] = 1600;
         },
         "2000", "1600.0", "你输入的数据高于取值上限1600.0，系统自动修改数据为1600.0", info},
        {"load of a unit not identified, within its record's class", [&] { return schedule->Text_HZ[3]; }, false,
         [](framefixture::FakeUnits& u) {
             // The same fallback with a value inside the class: 1200 passes and is merely
             // reformatted, so a largest load of 0 is not itself taken as the limit.
             u.maxLoad[0] = 0;
             u.configured[0] = 1600;
         },
         "1200", "1200.0", "", info},
        {"a t90 collection time", [&] { return schedule->Text_CJSJ[2]; }, false, none, "t90", "t90", "", info},
        {"t90 reading time", [&] { return schedule->Text_T90[1]; }, false, none, "300000", "279620",
         "你输入的数据高于取值上限279620，系统自动修改数据为279620", info},
        {"an empty load", [&] { return schedule->Text_HZ[0]; }, false, none, "", "0.0", "", info},
        {"an empty tracking count", [&] { return general->Text_GZCS; }, false, none, "", "50",
         "你输入的数据低于取值下限50，系统自动修改数据为50", info},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Starts from a fresh fake, so that a beam type or load class set by one row does not
        // reach the next.
        w.units = framefixture::FakeUnits{};
        row.unit(w.units);
        // Sets the flag directly instead of typing the expert code, so that a row can switch the
        // mode either way.
        w.form->state().Expert_Mode = row.expert;
        QLineEdit* box = row.box();
        // The box's parent tells which page holds it; that page must be in front before the box
        // can take the focus.
        show(box->parentWidget() == general->panel() ? "TYCS" : "HZSJ");
        w.prompter.clear();
        enter(box);
        ASSERT_EQ(focus(), box);
        // setText goes past the key filter, so the row tests the check on leaving alone. An empty
        // text counts as 0 there: a load becomes 0.0, while the tracking count is raised to its
        // lower limit of 50.
        box->setText(row.typed);
        leave();
        EXPECT_EQ(box->text(), row.after);
        if (row.message.isEmpty()) {
            EXPECT_TRUE(w.prompter.records().empty()) << w.prompter.messageTexts().join('|').toStdString();
        } else {
            // Fatal on purpose, since the lines below read the first record.
            ASSERT_EQ(w.prompter.records().size(), 1u);
            EXPECT_EQ(w.prompter.records()[0].box.text, row.message);
            EXPECT_EQ(w.prompter.records()[0].box.title, QStringLiteral("提示"));
            EXPECT_EQ(w.prompter.records()[0].box.icon, row.icon);
        }
    }
}

TEST_F(PagesTest, TypingPassesOnlyWhatTheFieldTakes)
{
    show("HZSJ");
    QLineEdit* load = schedule->Text_HZ[0];
    enter(load);
    load->clear();
    type(load, ".");
    // A point typed into an empty box gets a leading zero and the caret goes behind it, at
    // position 2. The second point is then refused, because the text already has one.
    EXPECT_EQ(load->text(), QStringLiteral("0."));
    EXPECT_EQ(load->cursorPosition(), 2);
    type(load, ".");
    EXPECT_EQ(load->text(), QStringLiteral("0."));

    load->setText(QStringLiteral("12.5"));
    // With the caret behind the one decimal, a further digit is refused. The same box still takes
    // a digit before the point, where 12.5 becomes 162.5.
    load->setCursorPosition(4);
    type(load, "3");
    EXPECT_EQ(load->text(), QStringLiteral("12.5"));
    load->setCursorPosition(1);
    type(load, "6");
    EXPECT_EQ(load->text(), QStringLiteral("162.5"));

    // Right after the box got the focus its whole text is selected: a digit replaces it.
    leave();
    enter(load);
    EXPECT_EQ(load->selectedText(), load->text());
    type(load, "7");
    EXPECT_EQ(load->text(), QStringLiteral("7"));

    // The clipboard holds digits that the field would accept, so a paste that got through would
    // change the text.
    QApplication::clipboard()->setText(QStringLiteral("999"));
    press(load, Qt::Key_Minus, QStringLiteral("-"));
    type(load, "x");
    // Character 22 is the control code that Ctrl+V carries as its text. The minus, the letter and
    // the paste must all leave the 7 alone.
    press(load, Qt::Key_V, QString(QChar(22)), Qt::ControlModifier);
    EXPECT_EQ(load->text(), QStringLiteral("7"));
    // The middle button (the X11 paste) never reaches the box.
    click(load, Qt::MiddleButton);
    EXPECT_EQ(load->text(), QStringLiteral("7"));

    // The typing limit: five characters in the tracking count.
    show("TYCS");
    // The first digit replaces the text selected on entry, so the five digits fill the box exactly
    // and the sixth is dropped.
    QLineEdit* count = general->Text_GZCS;
    enter(count);
    type(count, "12345");
    type(count, "6");
    EXPECT_EQ(count->text(), QStringLiteral("12345"));

    show("HZSJ");
    QLineEdit* t90 = schedule->Text_T90[0];
    enter(t90);
    t90->setText(QStringLiteral("12"));
    t90->setCursorPosition(2);
    // The t90 reading times are whole numbers, so the point is refused here although the load box
    // takes one.
    type(t90, ".");
    EXPECT_EQ(t90->text(), QStringLiteral("12"));
}

TEST_F(PagesTest, ArrowsEnterAndTabMoveAsTheFieldsSay)
{
    show("HZSJ");
    struct Row {
        const char* what;
        QLineEdit* from;
        int key;
        QString text;
        bool selectAll;  // as after getting the focus; else the caret at the start
        QWidget* to;
    };
    auto& s = *schedule;
    // Indexes are one below the stage numbers, so 0 and 23 are stages 1 and 24. Left and Right go
    // through interval, load and time of one stage, while Up, Down and Enter stay in the column
    // and wrap at its ends. Left and Right first need the caret at that end of the text.
    const std::vector<Row> rows = {
        {"Right with the whole text selected", s.Text_HZ[5], Qt::Key_Right, "", true, s.Text_CJSJ[5]},
        {"Right from the interval to the load", s.Text_PWJG[5], Qt::Key_Right, "", true, s.Text_HZ[5]},
        {"Left with a selection only ends it", s.Text_CJSJ[5], Qt::Key_Left, "", true, s.Text_CJSJ[5]},
        {"Left at the start", s.Text_CJSJ[5], Qt::Key_Left, "", false, s.Text_HZ[5]},
        {"Left from the load to the interval", s.Text_HZ[5], Qt::Key_Left, "", false, s.Text_PWJG[5]},
        {"Up on stage 1", s.Text_PWJG[0], Qt::Key_Up, "", true, s.Text_PWJG[23]},
        {"Down on stage 24", s.Text_HZ[23], Qt::Key_Down, "", true, s.Text_HZ[0]},
        {"Enter on stage 24", s.Text_HZ[23], Qt::Key_Return, "\r", true, s.Text_HZ[0]},
        {"Enter in a collection time", s.Text_CJSJ[7], Qt::Key_Return, "\r", true, s.Text_CJSJ[8]},
        {"t90 box 4 Right wraps", s.Text_T90[3], Qt::Key_Right, "", true, s.Text_T90[0]},
        {"t90 box 1 Left wraps", s.Text_T90[0], Qt::Key_Left, "", false, s.Text_T90[3]},
        {"t90 box 4 Enter wraps", s.Text_T90[3], Qt::Key_Return, "\r", true, s.Text_T90[0]},
        {"t90 boxes: Up does nothing", s.Text_T90[1], Qt::Key_Up, "", true, s.Text_T90[1]},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        enter(row.from);
        // Entering selected the whole text; setting the caret to 0 ends the selection, so that
        // Left starts from the beginning of the text.
        if (!row.selectAll)
            row.from->setCursorPosition(0);
        press(row.from, row.key, row.text);
        EXPECT_EQ(focus(), row.to) << (focus() ? focus()->objectName().toStdString() : "none");
    }
    // The moves through the schedule may have raised boxes; they are dropped because the check at
    // the end is about the general page.
    w.prompter.clear();

    // Values within their limits, so that passing through them brings up no box.
    frame.shownRecord().HTJSZDPBSYBXZ = 0.5f;
    frame.shownRecord().GZCS = 100;
    show("TYCS");
    auto& g = *general;
    // With the box hidden, the moves must pass over it in both directions. It is shown again
    // below, and the same moves then stop at it.
    g.Text_GYLDFJYL->hide();
    const std::vector<Row> generalRows = {
        {"Enter in the switch-over pressure, zero-point box hidden", g.Text_GYQHYL, Qt::Key_Return, "\r", true,
         g.Text_HTJSZDPBSYBXZ},
        {"Down in the switch-over pressure, zero-point box hidden", g.Text_GYQHYL, Qt::Key_Down, "", true,
         g.Text_HTJSZDPBSYBXZ},
        {"Up in the air-supply criterion, zero-point box hidden", g.Text_PQYDBZ, Qt::Key_Up, "", true, g.Combo_QYDCZ},
        {"Tab skips the hidden expert controls", g.Text_GYQHYL, Qt::Key_Tab, "\t", true, w.form->Tree_Select()},
    };
    for (const Row& row : generalRows) {
        SCOPED_TRACE(row.what);
        enter(row.from);
        press(row.from, row.key, row.text);
        EXPECT_EQ(focus(), row.to) << (focus() ? focus()->objectName().toStdString() : "none");
    }
    g.Text_GYLDFJYL->show();
    enter(g.Text_GYQHYL);
    // Now the box is a stop: Enter goes from the switch-over pressure to it, Down on to the
    // air-supply criterion, and Up back to it.
    press(g.Text_GYQHYL, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(focus(), g.Text_GYLDFJYL);
    press(g.Text_GYLDFJYL, Qt::Key_Down);
    EXPECT_EQ(focus(), g.Text_PQYDBZ);
    press(g.Text_PQYDBZ, Qt::Key_Up);
    EXPECT_EQ(focus(), g.Text_GYLDFJYL);
    // Values passed through on the way are within their limits: no box came up.
    EXPECT_TRUE(w.prompter.records().empty()) << w.prompter.messageTexts().join('|').toStdString();
}

TEST_F(PagesTest, TheT90SwitchFlipsACollectionTime)
{
    // A load together with a time of 0 is what makes the stage show t90.
    frame.shownRecord().HZ[0] = 12.5f;
    frame.shownRecord().CJSJ[0] = 0;
    show("HZSJ");
    QLineEdit* time = schedule->Text_CJSJ[0];
    ASSERT_EQ(time->text(), QStringLiteral("t90"));
    ASSERT_TRUE(time->isReadOnly());
    ASSERT_TRUE(frame.CS_Saved());
    enter(time);

    // press sends a press and a release, and the pair must switch just once. The box then holds an
    // editable, selected 0, and the record counts as unsaved.
    press(time, Qt::Key_PageDown);
    EXPECT_EQ(time->text(), QStringLiteral("0"));
    EXPECT_FALSE(time->isReadOnly());
    EXPECT_EQ(time->selectedText(), QStringLiteral("0"));
    EXPECT_FALSE(frame.CS_Saved());
    // Page Up switches as Page Down does, and a held Shift does not prevent it.
    press(time, Qt::Key_PageUp, QString(), Qt::ShiftModifier);
    EXPECT_EQ(time->text(), QStringLiteral("t90"));
    EXPECT_TRUE(time->isReadOnly());

    // A release repeated while the key is held does not switch.
    QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(time, &repeated);
    EXPECT_EQ(time->text(), QStringLiteral("t90"));

    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        click(time, button);
        EXPECT_EQ(time->text(), QStringLiteral("t90"));
    }
    click(time, Qt::MiddleButton);
    EXPECT_EQ(time->text(), QStringLiteral("0"));
    EXPECT_FALSE(time->isReadOnly());
    // The middle button released while another is held does not switch.
    const QPointF at(5, 5);
    // The fifth argument lists the buttons still down after the release; a left button there is
    // what has to block the switch.
    QMouseEvent held(QEvent::MouseButtonRelease, at, time->mapToGlobal(at), Qt::MiddleButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(time, &held);
    EXPECT_EQ(time->text(), QStringLiteral("0"));

    // Committed, the switched stage stores its time; a t90 stage stores 0.
    time->setText(QStringLiteral("15.0"));
    // Going to another page writes the boxes into the record. The text 15.0 is stored as the time,
    // and after the second switch, from 15.0 back to t90, 0 is stored.
    show("CGCS");
    EXPECT_EQ(frame.shownRecord().CJSJ[0], 15.0);
    show("HZSJ");
    press(time, Qt::Key_PageDown);
    show("CGCS");
    EXPECT_EQ(frame.shownRecord().CJSJ[0], 0.0);
}

TEST_F(PagesTest, ASaveLeavesTheFieldHoldingTheFocusFirst)
{
    show("TYCS");
    enter(general->Text_PQYDBZ);
    general->Text_PQYDBZ->setText(QStringLiteral("99999"));
    // Nothing leaves the box between setText and the save, so 99999 is still unchecked here. The
    // stored 95 shows that the save corrected the value before writing it.
    ASSERT_TRUE(w.clickTool(editor::csbar::SaveCS));
    EXPECT_EQ(general->Text_PQYDBZ->text(), QStringLiteral("95"));
    EXPECT_EQ(w.prompter.messageTexts(),
              QStringList{QStringLiteral("你输入的数据高于取值上限95，系统自动修改数据为95")});
    EXPECT_EQ(install.stored(0, w.units).PQYDBZ, 95);
    EXPECT_TRUE(frame.CS_Saved());
}

TEST_F(PagesTest, EscapeInABoxAsksToClose)
{
    show("HZSJ");
    QLineEdit* load = schedule->Text_HZ[2];
    enter(load);
    // The digit replaces the selected text and makes the record unsaved; without a change the
    // prompt would have nothing to ask about.
    type(load, "5");
    // The answer has to be queued before Escape is pressed, because the prompt is answered during
    // that key event. Cancel keeps the window open.
    w.prompter.answerMessage(platform::BoxAnswer::Cancel);
    press(load, Qt::Key_Escape, QString(QChar(27)));
    ASSERT_EQ(w.prompter.records().size(), 1u);
    EXPECT_EQ(w.prompter.records()[0].box.text, QStringLiteral("参数已经修改并未保存，是否保存后退出参数设置界面？"));
    EXPECT_TRUE(w.form->isVisible());
    // The prompt left the box first: the value was checked, no box came for it.
    EXPECT_EQ(load->text(), QStringLiteral("5.0"));
}

// Does without the fixture because the database must be filled before the window opens and reads
// it.
TEST(PagesRoundTrip, RecordPageRecordDatabase)
{
    Installation install;
    // Values chosen for what the page does to them: 0.0123 is shown as 0.012 and 12.34 as 12.3,
    // and 7 has no item in its combo box.
    install.exec(0, "UPDATE TYCS SET GJWDBZ = 0.0123, HDMJ = 7, PQYDBZ = 80, LDYL1 = 12.34, LDYL3 = 40");
    // Clears the whole schedule, so that stage 5 later stands behind stages with no load and shows
    // whether loads after a gap survive.
    install.exec(0, "UPDATE HZ_Time SET HZ = 0, CJSJ = 0, PWJG = 0");
    install.exec(0, "UPDATE HZ_Time SET HZ = 12.5, CJSJ = 0, PWJG = 1.5 WHERE ID = 1");
    install.exec(0, "UPDATE HZ_Time SET HZ = 400, CJSJ = 60, PWJG = 2 WHERE ID = 5");
    install.exec(0, "UPDATE T90 SET T90 = 30");
    // The grid shows these values divided by 60: 6 becomes 0.10, 15 becomes 0.25 and 3840 becomes
    // 64.00.
    install.exec(0, "UPDATE T90FixedTime SET value = 6 WHERE id = 1");
    install.exec(0, "UPDATE T90FixedTime SET value = 15 WHERE id = 2");
    install.exec(0, "UPDATE T90FixedTime SET value = 3840 WHERE id = 16");
    Window w{install};
    editor::ParamFrame& frame = w.frame();
    auto* general = dynamic_cast<editor::GeneralPage*>(frame.page(QStringLiteral("TYCS")));
    auto* schedule = dynamic_cast<editor::SchedulePage*>(frame.page(QStringLiteral("HZSJ")));
    ASSERT_TRUE(general && schedule);

    // The apparatus of the record differs from the identified unit's: the page never writes it.
    frame.shownRecord().GJYXS = 0;
    frame.shownRecord().GJYXH = 0;
    frame.pickNode(QStringLiteral("TYCS"));
    EXPECT_EQ(general->Text_GJWDBZ->text(), QStringLiteral("0.012"));
    // No item matches 7, so nothing is selected. The commit must then keep the 7 and not write the
    // index -1 into the record.
    EXPECT_EQ(general->Combo_HDMJ->currentIndex(), -1);
    EXPECT_EQ(general->Combo_GJYXS->currentIndex(), 1);
    EXPECT_EQ(general->Combo_GJYXH->currentIndex(), 2);
    EXPECT_FALSE(general->Check_P0->isChecked());
    EXPECT_EQ(general->Grid_LDYL->item(0, 0)->text(), QStringLiteral("零点压力"));
    EXPECT_EQ(general->Grid_LDYL->item(1, 2)->text(), QStringLiteral("高压"));
    EXPECT_EQ(general->Grid_LDYL->item(2, 0)->text(), QStringLiteral("12.3"));
    EXPECT_EQ(general->Grid_LDYL->item(2, 2)->text(), QStringLiteral("40.0"));

    // Ticking the check boxes sets the window's flags, not the saved state.
    general->Check_P0->click();
    general->Check_YQBXL->click();
    EXPECT_TRUE(w.form->state().Check_P0);
    EXPECT_TRUE(w.form->state().Check_YQBXL);
    EXPECT_TRUE(frame.CS_Saved());

    // Leaving the general page commits it. The record takes the rounded values as shown, 0.012 and
    // 12.3, yet still counts as saved because the operator changed nothing.
    frame.pickNode(QStringLiteral("HZSJ"));
    const params::CS_Record& r = frame.shownRecord();
    EXPECT_FLOAT_EQ(r.GJWDBZ, 0.012f);
    EXPECT_EQ(r.HDMJ, 7);
    EXPECT_EQ(r.PQYDBZ, 80);
    EXPECT_EQ(r.GJYXS, 0);
    EXPECT_EQ(r.GJYXH, 0);
    EXPECT_FLOAT_EQ(r.LDYL[0], 12.3f);
    EXPECT_FLOAT_EQ(r.LDYL[2], 40.0f);
    EXPECT_TRUE(frame.CS_Saved());

    EXPECT_EQ(schedule->Text_CJSJ[0]->text(), QStringLiteral("t90"));
    EXPECT_TRUE(schedule->Text_CJSJ[0]->isReadOnly());
    // Stage 2 has a time of 0 like stage 1 but no load, so it shows a plain editable 0.0 and not
    // t90.
    EXPECT_EQ(schedule->Text_CJSJ[1]->text(), QStringLiteral("0.0"));
    EXPECT_FALSE(schedule->Text_CJSJ[1]->isReadOnly());
    EXPECT_EQ(schedule->Text_HZ[4]->text(), QStringLiteral("400.0"));
    EXPECT_EQ(schedule->Text_T90[0]->text(), QStringLiteral("30"));
    EXPECT_EQ(schedule->Grid_T90->item(2, 0)->text(), QStringLiteral("0.10"));
    EXPECT_EQ(schedule->Grid_T90->item(2, 1)->text(), QStringLiteral("0.25"));
    EXPECT_EQ(schedule->Grid_T90->item(4, 7)->text(), QStringLiteral("64.00"));
    EXPECT_EQ(schedule->Grid_T90->item(0, 0)->text(), QStringLiteral("测定固结系数（t90）采集时间"));
    EXPECT_EQ(schedule->Grid_T90->item(1, 0)->background().color(),
              schedule->panel()->palette().color(QPalette::Button));

    // An operator's pick replaces the value without an item.
    schedule->Text_T90[1]->setText(QStringLiteral("45"));
    EXPECT_FALSE(frame.CS_Saved());
    ASSERT_TRUE(w.clickTool(editor::csbar::SaveCS));
    EXPECT_TRUE(frame.CS_Saved());
    // A save leaves the tick in place; it is gone only after the window is opened again.
    EXPECT_TRUE(general->Check_P0->isChecked());

    const params::CS_Record stored = install.stored(0, w.units);
    EXPECT_FLOAT_EQ(stored.GJWDBZ, 0.012f);
    EXPECT_EQ(stored.HDMJ, 7);
    EXPECT_EQ(stored.T90[1], 45);
    EXPECT_FLOAT_EQ(stored.HZ[0], 12.5f);
    EXPECT_EQ(stored.CJSJ[0], 0.0);
    EXPECT_FLOAT_EQ(stored.HZ[4], 400.0f);
    EXPECT_EQ(stored.CJSJ[4], 60.0);

    // Reopened: the check boxes are unticked, the loads behind the first zero stage are there.
    w.open();
    // w.open() has destroyed the form that frame, general and schedule came from, so the page is
    // looked up again and the old names must not be used from here on.
    auto* reopened = dynamic_cast<editor::GeneralPage*>(w.frame().page(QStringLiteral("TYCS")));
    w.frame().pickNode(QStringLiteral("TYCS"));
    EXPECT_FALSE(reopened->Check_P0->isChecked());
    EXPECT_FALSE(reopened->Check_YQBXL->isChecked());
    EXPECT_FALSE(w.form->state().Check_P0);
    reopened->Combo_HDMJ->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so the
    // signal is sent by hand to stand for the operator's pick.
    emit reopened->Combo_HDMJ->activated(1);
    EXPECT_FALSE(w.frame().CS_Saved());
    ASSERT_TRUE(w.clickTool(editor::csbar::SaveCS));
    EXPECT_EQ(install.stored(0, w.units).HDMJ, 1);
    // The second save must not drop stage 5 either, although stages 2 to 4 are empty.
    EXPECT_FLOAT_EQ(install.stored(0, w.units).HZ[4], 400.0f);
}

} // namespace

namespace {

// The merged cells of the grid's first row that do not show as their delegate draws them
// alone: a grid line let through a cell shows as pixels that differ.
QStringList mergedCellsNotWhole(QTableWidget& grid)
{
    QStringList cut;
    // Both images use the same format without alpha, so that their pixels can be compared
    // directly.
    const QImage shown = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStyleOptionViewItem option = testsupport::gridItemOptions(grid);
    QRect done;
    for (int column = 0; column < grid.columnCount(); ++column) {
        const QModelIndex index = grid.model()->index(0, column);
        const QRect cell = grid.visualRect(index);
        // Each column under a merged cell gives the same rectangle, so comparing with the last one
        // handles a title once. Cells that span a single column are skipped.
        if (grid.columnSpan(0, column) == 1 || cell == done)
            continue;
        done = cell;
        QImage alone(cell.size(), QImage::Format_RGB32);
        // The base colour stands in for the grid's background wherever the delegate paints
        // nothing.
        alone.fill(grid.palette().color(QPalette::Base));
        {
            // The inner block ends the painter before the image is read.
            QPainter painter(&alone);
            // The reference cell is drawn at the origin of its own image, not at its place in the
            // grid; the copy below cuts the shown cell to match.
            option.rect = alone.rect();
            grid.itemDelegateForIndex(index)->paint(&painter, option, index);
        }
        const QImage there = shown.copy(cell);
        QStringList differing;
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x)
                if (there.pixel(x, y) != alone.pixel(x, y))
                    differing << QStringLiteral("(%1,%2)").arg(x).arg(y);
        // Reports the number of differing pixels and the first six positions; a column line let
        // through would show up as positions sharing one x.
        if (!differing.isEmpty())
            cut << QStringLiteral("%1 \"%2\": %3 pixels differ, first %4")
                       .arg(grid.objectName(), index.data().toString())
                       .arg(differing.size())
                       .arg(differing.mid(0, 6).join(QLatin1Char(' ')));
    }
    return cut;
}

} // namespace

// The titles merged over the columns of a page's grid show whole, no column line through
// them: each page picked with the mouse in the tree (the expert pages' grids are made
// alike).
TEST_F(PagesTest, MergedTitlesOfTheGridsShowWholeWithoutAColumnLineThroughThem)
{
    // grid is called after the page has been picked, so a grid found by its object name is looked
    // up at that moment.
    struct Page {
        const char* node;
        std::function<QTableWidget*()> grid;
    };
    const Page pages[] = {
        {"荷重、时间", [&] { return schedule->Grid_T90; }},
        {"传感器参数", [&] { return w.form->findChild<QTableWidget*>(QStringLiteral("Grid_CGQCS")); }},
    };
    QTreeWidget* tree = w.form->Tree_Select();
    for (const Page& page : pages) {
        SCOPED_TRACE(page.node);
        const QList<QTreeWidgetItem*> nodes = tree->findItems(QString::fromUtf8(page.node), Qt::MatchExactly | Qt::MatchRecursive);
        // The title has to match exactly one node at any depth of the tree; otherwise the click
        // below could open another page.
        ASSERT_EQ(nodes.size(), 1);
        // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to
        // the tree widget.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(nodes[0]).center());
        QTableWidget* grid = page.grid();
        ASSERT_NE(grid, nullptr);
        // The comparison takes its pixels from the grid as displayed, so the click must really
        // have brought its page to the front.
        ASSERT_TRUE(grid->isVisible());
        EXPECT_EQ(mergedCellsNotWhole(*grid).join(QStringLiteral(" | ")).toStdString(), "");
    }
}
