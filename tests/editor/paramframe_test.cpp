// The frame of the parameter window: load, page switch and commit, the saved flag and the
// two tools, the unit selector and its prompt, the close prompt, and what happens when a
// unit's parameter database cannot be read or written. Two pages of the test's own plug
// in through the page interface: one stores on commit, one stores each edit at once.
#include "editor/batchband.h"
#include "params/valueentry.h"
#include "platform/vbnum.h"
#include "tests/editor/framefixture.h"
#include "tests/support/unprivileged.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

using framefixture::Installation;
using framefixture::Window;
using platform::BoxAnswer;
using platform::BoxIcon;

namespace {

// The general page's PQYDBZ in one box, stored when the page is committed. Leaving the
// box limits it to 0..100.
class CommitPage : public editor::ParamPage {
public:
    // The members are initialised in the order they are declared, not in the order of this list.
    // panel_ therefore has to stay declared above box, which takes it as its parent.
    explicit CommitPage(editor::PageContext& c)
        : frame_(c.frame), prompter_(c.prompter), panel_(new QWidget(c.panelParent)), box(new QLineEdit(panel_))
    {
        // textChanged also fires when fill() sets the text, so operatorEdited() is called during a
        // fill too. The tests below expect the saved flag to survive that, so the frame has to
        // tell its own filling from typing.
        QObject::connect(box, &QLineEdit::textChanged, [this] { frame_.operatorEdited(); });
    }
    QWidget* panel() override { return panel_; }
    void fill() override
    {
        ++fills;
        box->setText(QString::number(frame_.shownRecord().PQYDBZ));
    }
    // ImmediatePage leaves this at the interface's default, because its edits are in the record as
    // soon as they are typed.
    bool hasStore() const override { return true; }
    void store() override
    {
        ++stores;
        // The box text reaches the record here and nowhere else on this page. Where toU8 yields no
        // value, the record gets 0 instead of keeping the old number.
        frame_.shownRecord().PQYDBZ = platform::toU8(platform::leadingNumber(box->text())).value_or(0);
    }
    void leaveEditor() override
    {
        // The flag is set by hand in a test and does not follow Qt's focus, so the limits are
        // applied only in tests that set it. Elsewhere the box text goes to store() as it stands.
        if (focused)
            params::Check_Value(*box, 0, 100, 0, prompter_);
    }

    editor::ParamFrame& frame_;
    platform::Prompter& prompter_;
    QWidget* panel_;
    QLineEdit* box;
    bool focused = false;  // the box holds the focus
    // The two counters let a test tell a refill from a commit even when the text of the box is the
    // same before and after.
    int fills = 0;
    int stores = 0;
};

// The project name of channel 1, stored as it changes. The other pages are placeholders.
class ImmediatePage : public editor::ParamPage {
public:
    explicit ImmediatePage(editor::PageContext& c)
        : frame_(c.frame), panel_(new QWidget(c.panelParent)), box(new QLineEdit(panel_))
    {
        // The record is changed before the frame is told, so whatever the frame does on the edit
        // already finds the new name. During fill() this writes back the text that was just read
        // from the same record.
        QObject::connect(box, &QLineEdit::textChanged, [this](const QString& text) {
            frame_.shownRecord().GCMC[0] = text;
            frame_.operatorEdited();
        });
    }
    QWidget* panel() override { return panel_; }
    void fill() override { box->setText(frame_.shownRecord().GCMC[0]); }
    QStringList batchButtons() const override { return {QStringLiteral("Command_SameGCMC")}; }

    editor::ParamFrame& frame_;
    QWidget* panel_;
    QLineEdit* box;
};

// The pointers do not own the pages: the maker hands each page over in a unique_ptr and keeps the
// bare address. They are valid while that window lives, and a further window opened with the same
// maker overwrites them.
struct Pages {
    CommitPage* general = nullptr;
    ImmediatePage* names = nullptr;
    editor::PageMaker maker()
    {
        // The function captures this, so the Pages object has to outlive any window that may still
        // call the maker.
        return [this](const editor::PageSpec& spec, editor::PageContext& c) -> std::unique_ptr<editor::ParamPage> {
            const QString key = QString::fromUtf8(spec.key);
            if (key == QLatin1String("TYCS")) {
                // The address is taken before the return moves the unique_ptr away. Reading it
                // from page afterwards would give null.
                auto page = std::make_unique<CommitPage>(c);
                general = page.get();
                return page;
            }
            if (key == QLatin1String("BH")) {
                auto page = std::make_unique<ImmediatePage>(c);
                names = page.get();
                return page;
            }
            // The remaining nodes get the program's own pages, so the schedule page in the event
            // table below is the real one.
            return editor::makePage(spec, c);
        };
    }
};

// The order of the members matters: the window is built from the installation and the maker, so it
// comes after both and is destroyed before them. frame is bound once to the first window's frame;
// after w.open() a test has to ask w.frame() again.
struct FrameTest : ::testing::Test {
    Installation install;
    Pages pages;
    Window w{install, pages.maker()};
    editor::ParamFrame& frame = w.frame();

    // Reads the unit's database, as against frame.shownRecord(), which is the window's working
    // copy. Comparing the two shows whether an edit was really written.
    params::CS_Record stored(int unit) { return install.stored(unit, w.units); }
    void pressEscape()
    {
        // sendEvent returns after the key has been handled, any prompt included. An answer
        // therefore has to be queued before this is called.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w.form.get(), &press);
    }
};

TEST_F(FrameTest, AFreshWindowShowsTheFirstUnitAndNoPage)
{
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("参数设置"));
    EXPECT_EQ(w.form->SelectCKQ()->currentText(), QStringLiteral("第一台"));
    EXPECT_EQ(frame.state().Tai_Index, 0);
    EXPECT_EQ(frame.Page_Key(), QString());
    EXPECT_FALSE(w.toolEnabled(editor::csbar::SaveCS));
    EXPECT_TRUE(w.toolEnabled(editor::csbar::SendCS));
    EXPECT_TRUE(frame.CS_Saved());
    // Building the window already creates the page, otherwise the pointer would be null here. It
    // is not filled before its node is picked.
    EXPECT_EQ(pages.general->fills, 0);
    EXPECT_EQ(w.form->Tree_Select()->currentItem(), nullptr);

    // The tree: the group and its five pages, expanded, in their order.
    QTreeWidgetItem* group = w.form->node(QStringLiteral("CGCS"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(w.form->Tree_Select()->topLevelItemCount(), 1);
    EXPECT_EQ(group->text(0), QStringLiteral("常规参数"));
    EXPECT_TRUE(group->isExpanded());
    QStringList children;
    for (int i = 0; i < group->childCount(); ++i)
        children << group->child(i)->text(0);
    EXPECT_EQ(children, (QStringList{QStringLiteral("通用参数"), QStringLiteral("编号"), QStringLiteral("通道特征"),
                                     QStringLiteral("荷重、时间"), QStringLiteral("传感器参数")}));
    // The unit's record came from its database.
    EXPECT_EQ(frame.shownRecord(), stored(0));
    // A push button in a QDialog is autoDefault unless told otherwise, and Enter typed in an edit
    // box would then press it.
    for (QPushButton* button : w.form->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
    }
}

TEST_F(FrameTest, EventsMoveTheToolsTheSavedFlagAndWhatIsShown)
{
    const std::uint8_t before = stored(0).PQYDBZ;
    // The typed number has to differ from the stored one, because setText with the same text emits
    // no textChanged and the edit would go unnoticed: a stored 42 gives 43, anything else gives
    // 42.
    const std::uint8_t typed = before == 42 ? 43 : 42;
    struct Row {
        const char* event;
        std::function<void()> act;
        bool saved;
        QString panel;
        bool band;
        QStringList buttons;
    };
    const QStringList gcmc{QStringLiteral("Command_SameGCMC")};
    // The rows form one session and depend on their order: each starts from the page, the edits
    // and the saved flag that the row before left behind.
    const std::vector<Row> rows = {
        {"pick the general page", [&] { frame.pickNode("TYCS"); }, true, "TYCS", false, {}},
        {"edit in it", [&] { pages.general->box->setText(QString::number(typed)); }, false, "TYCS", false, {}},
        {"pick the same node again", [&] { frame.pickNode("TYCS"); }, false, "TYCS", false, {}},
        {"pick the number page", [&] { frame.pickNode("BH"); }, false, "BH", true, gcmc},
        {"save", [&] { w.clickTool(editor::csbar::SaveCS); }, true, "BH", true, gcmc},
        {"edit a name", [&] { pages.names->box->setText(QStringLiteral("甲")); }, false, "BH", true, gcmc},
        {"the group node", [&] { frame.pickNode("CGCS"); }, false, "", false, {}},
        {"the schedule page", [&] { frame.pickNode("HZSJ"); }, false, "HZSJ", false, {}},
        {"save again", [&] { w.clickTool(editor::csbar::SaveCS); }, true, "HZSJ", false, {}},
    };
    for (const Row& row : rows) {
        row.act();
        SCOPED_TRACE(row.event);
        EXPECT_EQ(frame.CS_Saved(), row.saved);
        EXPECT_EQ(w.toolEnabled(editor::csbar::SaveCS), !row.saved);
        EXPECT_EQ(w.toolEnabled(editor::csbar::SendCS), row.saved);
        EXPECT_EQ(frame.shownPanel(), row.panel);
        // isVisibleTo() asks whether the widget would be seen if the form were shown. isVisible()
        // would be false for everything in a form that is not on screen.
        EXPECT_EQ(w.form->TD_Deal()->isVisibleTo(w.form.get()), row.band);
        // The loop runs over the keys of the whole band, so a button that belongs to another page
        // and stays visible is found as well.
        for (const QString& key : editor::batchButtonKeys())
            EXPECT_EQ(w.form->TD_Deal()->button(key)->isVisibleTo(w.form.get()), row.buttons.contains(key))
                << key.toStdString();
        EXPECT_EQ(pages.general->panel()->isVisibleTo(w.form.get()), row.panel == QLatin1String("TYCS"));
        EXPECT_EQ(pages.names->panel()->isVisibleTo(w.form.get()), row.panel == QLatin1String("BH"));
    }
    // The same node again committed and refilled; leaving it committed once more.
    EXPECT_EQ(pages.general->stores, 2);
    // The first pick fills the page and the repeated pick fills it again. Picking the number page
    // fills that page and leaves this count alone.
    EXPECT_EQ(pages.general->fills, 2);
    // The name was typed on the number page but saved from the schedule page, so a save has to
    // write the whole record and not just what the page in view holds.
    const params::CS_Record saved = stored(0);
    EXPECT_EQ(saved.PQYDBZ, typed);
    EXPECT_EQ(saved.GCMC[0], QStringLiteral("甲"));
    EXPECT_TRUE(w.prompter.records().empty()) << w.prompter.messageTexts().join('|').toStdString();
}

TEST_F(FrameTest, OnlyTheOperatorsPicksOfNodesSwitchPages)
{
    QTreeWidget* tree = w.form->Tree_Select();
    // The tree needs to be laid out for visualItemRect() to give usable positions, and a widget
    // gets the keyboard focus only in an active window.
    w.form->show();
    QApplication::setActiveWindow(w.form.get());
    tree->setFocus(Qt::TabFocusReason);

    // A mouse click on a node shows its page.
    auto clickNode = [&](const char* key) {
        // visualItemRect() answers in coordinates of the viewport, so the mouse events below go to
        // the viewport and not to the tree itself.
        const QPoint at = tree->visualItemRect(w.form->node(QString::fromUtf8(key))).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The last button argument is the state after the event: the left button is held on
            // the press and no button is held on the release.
            QMouseEvent mouse(type, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(tree->viewport(), &mouse);
        }
    };
    clickNode("TYCS");
    EXPECT_EQ(frame.Page_Key(), QStringLiteral("TYCS"));
    EXPECT_EQ(pages.general->fills, 1);
    // Again on the node shown: committed and filled again.
    clickNode("TYCS");
    // The second click leaves the tree's current item as it is, so a page switch that hung on the
    // change of the current item alone would not run here.
    EXPECT_EQ(pages.general->stores, 1);
    EXPECT_EQ(pages.general->fills, 2);
    // The keyboard moves to the next node: the page switch runs.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(tree, &down);
    EXPECT_EQ(frame.Page_Key(), QStringLiteral("BH"));
    EXPECT_EQ(pages.general->stores, 2);

    // The window's own changes of the tree (a unit switch refilling the page) switch nothing.
    w.pickUnit(1);
    EXPECT_EQ(frame.Page_Key(), QStringLiteral("BH"));
    EXPECT_EQ(tree->currentItem(), w.form->node(QStringLiteral("BH")));
    // The general page is not in view during the unit switch, so it is neither committed nor
    // refilled; both counts stay at 2.
    EXPECT_EQ(pages.general->stores, 2);
    EXPECT_EQ(pages.general->fills, 2);
}

TEST_F(FrameTest, TheOperatorsFirstPickOfTheSecondUnitSwitchesUnits)
{
    // The window already stands when this is written. The box can show 77 only if the pick itself
    // reads the second unit's database.
    install.exec(1, "UPDATE TYCS SET PQYDBZ = 77");
    frame.pickNode("TYCS");
    w.pickUnit(1);
    EXPECT_EQ(frame.state().Tai_Index, 1);
    EXPECT_EQ(pages.general->box->text(), QStringLiteral("77"));
    EXPECT_TRUE(frame.CS_Saved());
    EXPECT_TRUE(w.prompter.records().empty());
    // Picking the unit already shown does nothing.
    const int fills = pages.general->fills;
    // An unchanged fill count shows that the record was not loaded again. A unit whose load failed
    // behaves differently: picking it again retries, as the failure tests show.
    w.pickUnit(1);
    EXPECT_EQ(pages.general->fills, fills);
}

TEST_F(FrameTest, UnitSwitchYesSavesTheOldUnitBeforeTheNewOneIsRead)
{
    const params::CS_Record second = stored(1);
    frame.pickNode("TYCS");
    pages.general->box->setText(QStringLiteral("55"));
    // The prompt comes up and is answered inside pickUnit(), so the answer has to be waiting
    // before the call.
    w.prompter.answerMessage(BoxAnswer::Yes);
    w.pickUnit(1);
    ASSERT_EQ(w.prompter.records().size(), 1u);
    const platform::MessageBoxSpec& box = w.prompter.records()[0].box;
    EXPECT_EQ(box.title, QStringLiteral("保存?"));
    EXPECT_EQ(box.text, QStringLiteral("参数已经修改，并且没有保存，是否保存参数？"));
    EXPECT_EQ(box.icon, BoxIcon::Question);
    EXPECT_EQ(box.buttons, platform::BoxButtons::YesNoCancel);
    // 55 stood only in the box until the switch. The page therefore has to be committed first,
    // then the old unit written, and only then may the new unit become the shown one; a commit
    // after that would put 55 into the second unit.
    EXPECT_EQ(stored(0).PQYDBZ, 55);
    // The page shows the new unit; nothing of the old page went into its record.
    EXPECT_EQ(frame.state().Tai_Index, 1);
    EXPECT_EQ(frame.shownRecord(), second);
    EXPECT_EQ(stored(1), second);
    EXPECT_EQ(pages.general->box->text(), QString::number(second.PQYDBZ));
    EXPECT_TRUE(frame.CS_Saved());
    EXPECT_FALSE(w.toolEnabled(editor::csbar::SaveCS));
    EXPECT_TRUE(w.toolEnabled(editor::csbar::SendCS));
}

TEST_F(FrameTest, UnitSwitchNoDropsTheEditsAndTheOldUnitShowsItsDatabaseAgain)
{
    const params::CS_Record first = stored(0);
    // The number page is used because its edit is already in the record when the prompt appears.
    // No has to discard a changed record here, not merely an uncommitted box.
    frame.pickNode("BH");
    pages.names->box->setText(QStringLiteral("丢弃"));
    w.prompter.answerMessage(BoxAnswer::No);
    w.pickUnit(1);
    EXPECT_EQ(stored(0), first);
    w.pickUnit(0);
    // Still one prompt after the way back: the dropped edit no longer counts as unsaved, and the
    // first unit's name comes from its database again.
    EXPECT_EQ(w.prompter.records().size(), 1u);
    EXPECT_EQ(frame.shownRecord().GCMC[0], first.GCMC[0]);
    EXPECT_EQ(pages.names->box->text(), first.GCMC[0]);
}

TEST_F(FrameTest, UnitSwitchCancelKeepsTheOldUnitWithItsEdits)
{
    frame.pickNode("TYCS");
    pages.general->box->setText(QStringLiteral("66"));
    w.prompter.answerMessage(BoxAnswer::Cancel);
    w.pickUnit(1);
    EXPECT_EQ(w.prompter.records().size(), 1u);
    EXPECT_EQ(frame.state().Tai_Index, 0);
    // The pick had already moved the selector to the second unit, so the window has to set it back
    // to 0. The guard must be down again after that, or the operator's next pick would be ignored;
    // the second pick below shows that it is taken.
    EXPECT_EQ(w.form->SelectCKQ()->currentIndex(), 0);
    EXPECT_EQ(pages.general->box->text(), QStringLiteral("66"));
    EXPECT_FALSE(frame.CS_Saved());
    EXPECT_TRUE(w.toolEnabled(editor::csbar::SaveCS));
    EXPECT_FALSE(frame.Switch_Guard());
    // The next pick of the operator asks again.
    w.prompter.answerMessage(BoxAnswer::Cancel);
    w.pickUnit(1);
    EXPECT_EQ(w.prompter.records().size(), 2u);
}

TEST_F(FrameTest, ClosePromptAlsoByEscape)
{
    const params::CS_Record first = stored(0);
    frame.pickNode("TYCS");
    w.form->show();

    // Saved: the window closes without a question.
    EXPECT_TRUE(frame.requestClose());
    EXPECT_TRUE(w.prompter.records().empty());

    pages.general->box->setText(QStringLiteral("12"));
    w.prompter.answerMessage(BoxAnswer::Cancel);
    pressEscape();
    ASSERT_EQ(w.prompter.records().size(), 1u);
    const platform::MessageBoxSpec& box = w.prompter.records()[0].box;
    EXPECT_EQ(box.title, QStringLiteral("提示"));
    EXPECT_EQ(box.text, QStringLiteral("参数已经修改并未保存，是否保存后退出参数设置界面？"));
    EXPECT_EQ(box.icon, BoxIcon::Question);
    EXPECT_TRUE(w.form->isVisible());

    w.prompter.answerMessage(BoxAnswer::No);
    // close() takes the same way through the prompt as Escape. No lets the window go without
    // touching the database.
    EXPECT_TRUE(w.form->close());
    EXPECT_EQ(stored(0), first);

    // Yes writes and closes.
    w.open(pages.maker());
    w.form->show();
    // The new window brought a new frame and new pages. pages.general points to the new page by
    // now, while the fixture's frame still refers to the first window.
    w.frame().pickNode("TYCS");
    pages.general->box->setText(QStringLiteral("13"));
    w.prompter.answerMessage(BoxAnswer::Yes);
    pressEscape();
    EXPECT_FALSE(w.form->isVisible());
    EXPECT_EQ(stored(0).PQYDBZ, 13);
}

TEST_F(FrameTest, TheDownloadsTimersStandStillWhileABoxIsShown)
{
    frame.pickNode("TYCS");
    pages.general->box->setText(QStringLiteral("33"));
    std::vector<bool> running;
    // The callback runs while a box is up, which is the one moment at which the stopped timers can
    // be seen from a test.
    w.prompter.whileShown = [&] {
        for (int unit = 0; unit < 2; ++unit)
            running.push_back(w.form->download().TimerRun(unit).isRunning());
    };
    w.prompter.answerMessage(BoxAnswer::Cancel);
    EXPECT_FALSE(frame.requestClose());
    // Two entries, for units 0 and 1, mean that one box was shown and both timers stood still.
    // Cancel has to start them again just as a completed close attempt would.
    EXPECT_EQ(running, (std::vector<bool>{false, false}));
    EXPECT_TRUE(w.form->download().TimerRun(0).isRunning());
    EXPECT_TRUE(w.form->download().TimerRun(1).isRunning());
}

TEST_F(FrameTest, TheFieldHoldingTheFocusIsLeftBeforeASave)
{
    frame.pickNode("TYCS");
    // 99999 does not fit the record's byte. The save has to leave the field first, which cuts it
    // to 100 in the box, and then commit the page, which stores that 100.
    pages.general->box->setText(QStringLiteral("99999"));
    pages.general->focused = true;
    ASSERT_TRUE(w.clickTool(editor::csbar::SaveCS));
    EXPECT_EQ(pages.general->box->text(), QStringLiteral("100"));
    EXPECT_EQ(stored(0).PQYDBZ, 100);
    ASSERT_FALSE(w.prompter.messageTexts().isEmpty());
    EXPECT_TRUE(w.prompter.messageTexts()[0].startsWith(QStringLiteral("你输入的数据高于取值上限")));

    // Also before a unit switch: the checked value is what the prompt's Yes saves.
    pages.general->box->setText(QStringLiteral("-5"));
    w.prompter.clear();
    // The answers are used in the order in which the boxes appear: first the limit message from
    // leaving the field, where -5 becomes 0, then the question about saving.
    w.prompter.answerMessage(BoxAnswer::Ok);
    w.prompter.answerMessage(BoxAnswer::Yes);
    w.pickUnit(1);
    EXPECT_EQ(stored(0).PQYDBZ, 0);
}

// No fixture here, because its members would build the window before the test could empty the
// file.
TEST(FrameFailures, AnEmptyDatabaseOfTheSecondUnitLeavesItWithoutARecord)
{
    Installation install;
    QFile gj2(install.home.file(QStringLiteral("ini/GJ2.ini")));
    // The lambda returns a value, and the ASSERT macros work only in functions that return void,
    // so it uses EXPECT.
    const QByteArray kept = [&] {
        EXPECT_TRUE(gj2.open(QIODevice::ReadOnly));
        QByteArray b = gj2.readAll();
        gj2.close();
        return b;
    }();
    ASSERT_TRUE(gj2.open(QIODevice::WriteOnly | QIODevice::Truncate));
    gj2.close();

    Pages pages;
    Window w{install, pages.maker()};
    w.frame().pickNode("TYCS");
    w.pickUnit(1);
    ASSERT_EQ(w.prompter.records().size(), 1u);
    const platform::MessageBoxSpec& box = w.prompter.records()[0].box;
    EXPECT_EQ(box.title, QStringLiteral("提示"));
    EXPECT_EQ(box.icon, BoxIcon::Critical);
    EXPECT_TRUE(box.text.contains(QStringLiteral("GJ2.ini"))) << box.text.toStdString();
    EXPECT_FALSE(w.form->Tree_Select()->isEnabled());
    // The general page was in view before the pick. Without a record there is nothing to fill it
    // from, so the page and the tree selection are dropped. The unit selector stays enabled as the
    // way out.
    EXPECT_EQ(w.frame().Page_Key(), QString());
    EXPECT_EQ(w.form->Tree_Select()->currentItem(), nullptr);
    EXPECT_FALSE(pages.general->panel()->isVisibleTo(w.form.get()));
    EXPECT_FALSE(w.toolEnabled(editor::csbar::SaveCS));
    EXPECT_FALSE(w.toolEnabled(editor::csbar::SendCS));
    EXPECT_TRUE(w.form->SelectCKQ()->isEnabled());
    // Nothing is written for it: a save cannot run, closing asks nothing.
    EXPECT_FALSE(w.clickTool(editor::csbar::SaveCS));
    // This goes past the disabled tool straight to the handler, which has to refuse by itself. The
    // file size of 0 shows that no record was written over the unreadable database.
    w.frame().toolClicked(editor::csbar::SaveCS);
    EXPECT_EQ(QFileInfo(gj2).size(), 0);
    EXPECT_TRUE(w.frame().requestClose());
    EXPECT_EQ(w.prompter.records().size(), 1u);

    // Picking it again retries.
    ASSERT_TRUE(gj2.open(QIODevice::WriteOnly | QIODevice::Truncate));
    gj2.write(kept);
    gj2.close();
    // The selector already stands on this unit, yet the pick has to load it because it holds no
    // record. Success adds no further message.
    w.pickUnit(1);
    EXPECT_TRUE(w.frame().recordLoaded());
    EXPECT_TRUE(w.form->Tree_Select()->isEnabled());
    EXPECT_TRUE(w.toolEnabled(editor::csbar::SendCS));
    EXPECT_EQ(w.prompter.records().size(), 1u);
}

TEST(FrameFailures, AWrongPasswordFailsTheLoad)
{
    Installation install;
    {
        // The settings object writes its file at the latest when the block ends and destroys it,
        // which is before the window below reads the password.
        QSettings settings(install.home.file(QStringLiteral("settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Database/Password"), QStringLiteral("not-the-password"));
    }
    Window w{install};
    ASSERT_EQ(w.prompter.records().size(), 1u);
    EXPECT_EQ(w.prompter.records()[0].box.icon, BoxIcon::Critical);
    EXPECT_TRUE(w.prompter.records()[0].box.text.contains(QStringLiteral("GJ1.ini")));
    EXPECT_FALSE(w.frame().recordLoaded());
    EXPECT_FALSE(w.toolEnabled(editor::csbar::SendCS));
    EXPECT_FALSE(w.form->Tree_Select()->isEnabled());
}

// The parameter window as Kavrel opens it, run by the parent below as a user who may not
// read the first unit's database: its box names the database and the system's reason.
TEST(FrameFailures, DISABLED_OpenAsAUserWhoMayNotReadTheDatabase)
{
    // GoogleTest passes over a DISABLED_ test in an ordinary run; the parent asks for this one by
    // name. It makes no Installation, because it has to run on the one the parent prepared. The
    // form keeps using the objects above it, so they are declared first.
    framefixture::FakeUnits units;
    platform::SimulatedChipLibrary chips;
    unitlink::CommunicateModule module{chips};
    platform::ManualTickerFactory tickers;
    platform::FakePrompter prompter;
    const editor::CSForm form(units, module, tickers, prompter);
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(prompter.records()[0].box.icon, BoxIcon::Critical);
    EXPECT_EQ(prompter.records()[0].box.text.toStdString(), unprivileged::expected().toStdString());
}

TEST(FrameFailures, ADatabaseTheUserMayNotReadIsNamedWithTheSystemsReason)
{
    UNPRIVILEGED_OR_STOP(QCoreApplication::applicationFilePath());
    Installation install;
    // The text has to match the full name of the test above. Renaming that test means changing it
    // here too.
    const unprivileged::ChildRun run = unprivileged::runWithDatabaseDenied(
        QStringLiteral("FrameFailures.DISABLED_OpenAsAUserWhoMayNotReadTheDatabase"), install.home.path(),
        install.home.file(QStringLiteral("ini/GJ1.ini")));
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}

TEST_F(FrameTest, ARefusedWriteIsNeverTakenForASave)
{
    const params::CS_Record first = stored(0);
    // Reading still works for this unit: the page fills as usual and the record can be compared at
    // the end. Only the write fails.
    install.refuseWrites(0);
    frame.pickNode("TYCS");
    pages.general->box->setText(QStringLiteral("21"));

    // The tool: the error, the edits stay unsaved.
    w.clickTool(editor::csbar::SaveCS);
    ASSERT_EQ(w.prompter.records().size(), 1u);
    EXPECT_EQ(w.prompter.records()[0].box.icon, BoxIcon::Critical);
    EXPECT_TRUE(w.prompter.records()[0].box.text.contains(QStringLiteral("GJ1.ini")));
    EXPECT_FALSE(frame.CS_Saved());
    // Save stays available so that the operator can try again, and sending stays barred while the
    // database lacks the edit.
    EXPECT_TRUE(w.toolEnabled(editor::csbar::SaveCS));
    EXPECT_FALSE(w.toolEnabled(editor::csbar::SendCS));

    // Yes of the unit-switch prompt: the old unit stays, as with Cancel.
    w.prompter.clear();
    // Yes goes to the question, which comes first. The failed write then brings the second box,
    // and the switch has to be given up.
    w.prompter.answerMessage(BoxAnswer::Yes);
    w.pickUnit(1);
    EXPECT_EQ(w.prompter.records().size(), 2u);
    EXPECT_EQ(frame.state().Tai_Index, 0);
    EXPECT_EQ(w.form->SelectCKQ()->currentIndex(), 0);
    EXPECT_EQ(pages.general->box->text(), QStringLiteral("21"));
    EXPECT_FALSE(frame.CS_Saved());

    // Yes of the close prompt: the window stays open.
    w.prompter.clear();
    w.prompter.answerMessage(BoxAnswer::Yes);
    EXPECT_FALSE(frame.requestClose());
    // The question and the write error again. Closing now would lose the edit, so a failed save
    // counts as a refusal to close.
    EXPECT_EQ(w.prompter.records().size(), 2u);
    EXPECT_FALSE(frame.CS_Saved());
    EXPECT_EQ(stored(0), first);
}

} // namespace
