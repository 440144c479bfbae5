// The channel identity page, the channel features page and the batch band, as the window
// builds them: real key and focus events on the boxes and lists, the record saved into
// the unit's parameter database.
#include "editor/batchband.h"
#include "editor/featurespage.h"
#include "editor/identitypage.h"
#include "tests/editor/framefixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeWidget>

using framefixture::Installation;
using framefixture::textOf;
using framefixture::press;
using framefixture::type;
using framefixture::Window;

namespace {

// The channel number is one-based like the texts on the page: channelCaption(36) gives 第36通道.
QString channelCaption(int channel)
{
    return QStringLiteral("第%1通道").arg(channel);
}

// Each test gets its own installation, window and unit 1 record. The members are initialised in
// the order they stand in: the window needs the installation and the frame reference needs the
// window, so they must not be swapped. A test usually sets the unit's channel count, calls show()
// to have the page filled, then works the boxes and compares them with frame.shownRecord().
struct ChannelPagesTest : ::testing::Test {
    Installation install;
    Window w{install};
    editor::ParamFrame& frame = w.frame();
    // These three point into the window and are not owned here. They stay null until SetUp has
    // looked them up.
    editor::IdentityPage* identity = nullptr;
    editor::FeaturesPage* features = nullptr;
    editor::BatchBand* band = nullptr;

    // A page key that leads to another page type gives null, and the assertions end the test
    // there. The form has to be shown and active before any test runs, since Qt delivers focus
    // events only within the active window. The texts go straight into the record, before the
    // first show(), so they reach the boxes with a fill and do not count as edits.
    void SetUp() override
    {
        identity = dynamic_cast<editor::IdentityPage*>(frame.page(QStringLiteral("BH")));
        features = dynamic_cast<editor::FeaturesPage*>(frame.page(QStringLiteral("TDTZ")));
        band = w.form->TD_Deal();
        ASSERT_NE(identity, nullptr);
        ASSERT_NE(features, nullptr);
        w.form->show();
        QApplication::setActiveWindow(w.form.get());
        ASSERT_TRUE(w.form->isActiveWindow());
        // Texts that tell the channels apart.
        params::CS_Record& r = frame.shownRecord();
        for (int k = 1; k <= params::kChannels; ++k) {
            r.GCMC[static_cast<std::size_t>(k - 1)] = QStringLiteral("工程%1").arg(k);
            r.GCBH[static_cast<std::size_t>(k - 1)] = QStringLiteral("GC-%1").arg(k);
            r.TYBH[static_cast<std::size_t>(k - 1)] = QStringLiteral("S%1").arg(k);
        }
    }
    // Sets the count of the first unit only. A page already on display keeps its old locks until
    // the next show().
    void setChannels(int total) { w.units.channels[0] = static_cast<std::uint8_t>(total); }
    void show(const char* key) { frame.pickNode(QString::fromUtf8(key)); }
    QWidget* focus() const { return w.form->focusWidget(); }
    bool saveEnabled() { return w.toolEnabled(editor::csbar::SaveCS); }
    // The operator clicks a tab of Tab_BH.
    void pickTab(int tab) { identity->Tab_BH->setCurrentIndex(tab); }
    // Tab 0 holds QPlainTextEdit boxes and the other two QLineEdit boxes, so the common type is
    // QWidget. The cast is needed because the two pointer types have no common type of their own
    // in a conditional expression. The index is the box's place on the screen, not its channel.
    std::array<QWidget*, 32> boxes(int tab) const
    {
        std::array<QWidget*, 32> out{};
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = tab == 0 ? static_cast<QWidget*>(identity->Text_GCMC[i])
                              : tab == 1 ? static_cast<QWidget*>(identity->Text_GCBH[i]) : identity->Text_TYBH[i];
        return out;
    }
    const std::array<QLabel*, 32>& labels(int tab) const
    {
        return tab == 0 ? identity->Label_GCMC : tab == 1 ? identity->Label_GCBH : identity->Label_TYBH;
    }
    QScrollBar* scroll(int tab) const
    {
        return tab == 0 ? identity->Scroll_GCMC : tab == 1 ? identity->Scroll_GCBH : identity->Scroll_TYBH;
    }
    // Asks for the shown record on each call and returns the whole column, indexed by channel
    // minus one. A scrolled box therefore has to be converted to its channel before it is
    // compared.
    const params::Column<QString, params::kChannels>& texts(int tab)
    {
        const params::CS_Record& r = frame.shownRecord();
        return tab == 0 ? r.GCMC : tab == 1 ? r.GCBH : r.TYBH;
    }
    // The operator picks an item of a list with the keyboard.
    void pickWithKey(QComboBox* list, int key)
    {
        // The list gets the focus first, as it would from a Tab; then Down moves to the next item
        // and End to the last one, without opening the list.
        list->setFocus(Qt::TabFocusReason);
        press(list, key);
    }
    // click() has no effect on a disabled button and, unlike a mouse click, does not move the
    // focus to it.
    void clickBatch(QPushButton* button) { button->click(); }
    // The operator enters a box from elsewhere, as a Tab does.
    void enterBox(QWidget* box)
    {
        // The detour over the tree makes the next line a true focus change even if the box already
        // had the focus. Entering by Tab leaves the whole text selected, which the tests rely on:
        // the first typed character replaces the old text unless a key such as End drops the
        // selection first.
        w.form->Tree_Select()->setFocus(Qt::MouseFocusReason);
        box->setFocus(Qt::TabFocusReason);
    }
};

TEST_F(ChannelPagesTest, IdentityTabsPageAndLockByTheUnitsChannels)
{
    struct Row {
        int total;
        int tab;
        int position;
    };
    // A scroll step moves the page by one row of four, so box i shows channel 4 * position + i +
    // 1. Position 8 is the end: box 31 then shows channel 64. With 16 channels, position 1 leaves
    // boxes 0 to 11 open (channels 5 to 16) and position 4 locks all 32; with 30 channels at
    // position 1, box 25 is the last open one.
    const Row rows[] = {{16, 0, 0}, {16, 1, 4}, {16, 2, 8}, {16, 0, 1}, {0, 0, 0}, {0, 2, 6}, {64, 1, 8}, {30, 2, 1}};
    show("BH");
    ASSERT_TRUE(frame.CS_Saved());
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "total " << row.total << " tab " << row.tab << " at " << row.position);
        setChannels(row.total);
        show("BH");  // the page takes the unit's channels at its fill
        pickTab(row.tab);
        scroll(row.tab)->setValue(row.position);
        const auto shown = boxes(row.tab);
        for (int i = 0; i < 32; ++i) {
            const int channel = 4 * row.position + i + 1;
            EXPECT_EQ(labels(row.tab)[static_cast<std::size_t>(i)]->text(), channelCaption(channel)) << "box " << i;
            // The text is expected for a locked channel too; only the enabled state depends on the
            // channel count.
            EXPECT_EQ(textOf(shown[static_cast<std::size_t>(i)]), texts(row.tab)[static_cast<std::size_t>(channel - 1)])
                << "box " << i;
            EXPECT_EQ(shown[static_cast<std::size_t>(i)]->isEnabled(), channel <= row.total) << "box " << i;
        }
        // Scrolling and tab switches leave the saved state alone.
        EXPECT_FALSE(saveEnabled());
    }
    // Position 1 moves the texts up one row: box 0 shows channel 5.
    setChannels(64);
    show("BH");
    pickTab(0);
    scroll(0)->setValue(1);
    EXPECT_EQ(identity->Text_GCMC[0]->toPlainText(), QStringLiteral("工程5"));
    EXPECT_EQ(identity->Label_GCMC[31]->text(), channelCaption(36));
    EXPECT_TRUE(frame.CS_Saved());

    // One typed character does enable the save.
    enterBox(identity->Text_GCMC[2]);
    // End drops the selection made on entry, so the X is appended instead of replacing the name.
    // At position 1, box 2 is channel 4 + 2 + 1 = 7, stored at index 6.
    press(identity->Text_GCMC[2], Qt::Key_End);
    type(identity->Text_GCMC[2], QStringLiteral("X"));
    EXPECT_EQ(frame.shownRecord().GCMC[6], QStringLiteral("工程7X"));
    EXPECT_TRUE(saveEnabled());
}

TEST_F(ChannelPagesTest, AnEditIsFoundAtItsChannelAfterScrolling)
{
    setChannels(64);
    show("BH");
    pickTab(1);
    // Box 7 is channel 4 * 8 + 7 + 1 = 40 here, stored at index 39, and channel 8 once the bar is
    // back at 0.
    identity->Scroll_GCBH->setValue(8);
    QLineEdit* box = identity->Text_GCBH[7];
    ASSERT_EQ(box->text(), QStringLiteral("GC-40"));
    enterBox(box);
    type(box, QStringLiteral("77"));  // replaces the whole text, selected on entry
    EXPECT_EQ(frame.shownRecord().GCBH[39], QStringLiteral("77"));
    // The same widget now has to take the text of channel 8. The fill must not carry the 77 over
    // into that channel's record entry, and the way back to position 8 shows that the edit was
    // kept in the record and not just in the box.
    identity->Scroll_GCBH->setValue(0);
    EXPECT_EQ(box->text(), QStringLiteral("GC-8"));
    EXPECT_EQ(frame.shownRecord().GCBH[7], QStringLiteral("GC-8"));
    identity->Scroll_GCBH->setValue(8);
    EXPECT_EQ(box->text(), QStringLiteral("77"));
}

TEST_F(ChannelPagesTest, KeysMoveBetweenTheBoxes)
{
    setChannels(64);
    show("BH");
    struct Row {
        const char* what;
        int tab;
        int from;
        int key;
        // The character that the key event carries: none for the arrows, a carriage return for
        // Enter. A box that took it as input would change its text, which is checked after each
        // key.
        const char* text;
        bool selected;  // as right after the focus came in; else the caret at the start
        int to;
    };
    // The boxes form rows of four and the moves wrap round at 32. Up from box 2 gives 2 - 4 + 32 =
    // 30 and Down from 29 gives 29 + 4 - 32 = 1, both in the same column; Left from 0 gives 31 and
    // Right from 31 gives 0. Left and Right leave a box only in certain caret states, hence the
    // selected flag.
    const Row rows[] = {
        {"Up from the top row", 1, 2, Qt::Key_Up, "", true, 30},
        {"Up within", 1, 9, Qt::Key_Up, "", true, 5},
        {"Down from the bottom row", 1, 29, Qt::Key_Down, "", true, 1},
        {"Enter from the last box", 1, 31, Qt::Key_Return, "\r", true, 0},
        {"Enter moves on", 2, 4, Qt::Key_Return, "\r", true, 5},
        {"Left at the start of box 0", 1, 0, Qt::Key_Left, "", false, 31},
        {"Left at the start", 2, 6, Qt::Key_Left, "", false, 5},
        {"Right with the whole text selected", 1, 3, Qt::Key_Right, "", true, 4},
        {"Right from the last box", 2, 31, Qt::Key_Right, "", true, 0},
        {"Left with the whole text selected only drops it", 1, 3, Qt::Key_Left, "", true, 3},
        {"Right with the caret at the start stays", 1, 3, Qt::Key_Right, "", false, 3},
        {"Up in a project name", 0, 1, Qt::Key_Up, "", true, 29},
        {"Enter in a project name", 0, 8, Qt::Key_Return, "\r", true, 9},
        {"Down in a project name", 0, 8, Qt::Key_Down, "", false, 12},
        {"Left at the start of a project name", 0, 0, Qt::Key_Left, "", false, 31},
        {"Right with a whole project name selected", 0, 5, Qt::Key_Right, "", true, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        pickTab(row.tab);
        const auto shown = boxes(row.tab);
        QWidget* from = shown[static_cast<std::size_t>(row.from)];
        const QString before = textOf(from);
        enterBox(from);
        if (!row.selected) {
            if (auto* line = qobject_cast<QLineEdit*>(from)) {
                line->setCursorPosition(0);
            } else {
                auto* names = static_cast<QPlainTextEdit*>(from);
                // What is no QLineEdit is a project name box, as boxes() returns just these two
                // types. textCursor() returns a copy, so the moved cursor must be set back to take
                // effect.
                QTextCursor cursor = names->textCursor();
                cursor.setPosition(0);
                names->setTextCursor(cursor);
            }
        }
        press(from, row.key, QString::fromUtf8(row.text));
        EXPECT_EQ(focus(), shown[static_cast<std::size_t>(row.to)])
            << (focus() ? focus()->objectName().toStdString() : "none");
        EXPECT_EQ(textOf(from), before);  // no key of these changes a text
    }
    // Left with the whole text selected drops the selection; a second Left moves on.
    pickTab(1);
    // This takes two key presses because the first Left finds a selection and only puts the caret
    // at the start; the second finds the caret there and leaves the box.
    enterBox(identity->Text_GCBH[3]);
    EXPECT_TRUE(identity->Text_GCBH[3]->hasSelectedText());
    press(identity->Text_GCBH[3], Qt::Key_Left);
    EXPECT_EQ(focus(), identity->Text_GCBH[3]);
    EXPECT_FALSE(identity->Text_GCBH[3]->hasSelectedText());
    press(identity->Text_GCBH[3], Qt::Key_Left);
    EXPECT_EQ(focus(), identity->Text_GCBH[2]);
    // A locked target keeps the focus where it is.
    setChannels(16);
    show("BH");
    pickTab(1);
    enterBox(identity->Text_GCBH[2]);
    // Up from box 2 leads to box 30, which is channel 31 at scroll position 0 and so locked with
    // 16 channels.
    press(identity->Text_GCBH[2], Qt::Key_Up);
    EXPECT_EQ(focus(), identity->Text_GCBH[2]);
    // None of these moves counted as an edit.
    EXPECT_TRUE(frame.CS_Saved());
}

TEST_F(ChannelPagesTest, SampleNumbersTakeNoMarkerAndNamesKeepTheirLimit)
{
    setChannels(64);
    // Written into the record before the fill, because the box itself would refuse the marker.
    frame.shownRecord().TYBH[1] = QStringLiteral("$A");
    show("BH");
    pickTab(2);
    QLineEdit* sample = identity->Text_TYBH[0];
    enterBox(sample);
    // The whole S1 is selected at this point. Refusing the key must also spare the selection, or
    // the old number would be lost without a new one.
    type(sample, QStringLiteral("$"));
    EXPECT_EQ(sample->text(), QStringLiteral("S1"));
    EXPECT_TRUE(frame.CS_Saved());
    // A paste brings the text without its marker.
    QApplication::clipboard()->setText(QStringLiteral("$B$7"));
    // Ctrl+V carries the control character 0x16 as its text, as a real keyboard event does, and
    // this must not land in the box. The pasted text replaces the selected S1 and loses both
    // markers, giving B7.
    press(sample, Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier);
    EXPECT_EQ(sample->text(), QStringLiteral("B7"));
    EXPECT_EQ(frame.shownRecord().TYBH[0], QStringLiteral("B7"));
    // A stored marker is shown and survives an edit elsewhere in the box.
    QLineEdit* marked = identity->Text_TYBH[1];
    EXPECT_EQ(marked->text(), QStringLiteral("$A"));
    enterBox(marked);
    press(marked, Qt::Key_End);
    type(marked, QStringLiteral("3"));
    EXPECT_EQ(frame.shownRecord().TYBH[1], QStringLiteral("$A3"));
    // With this attribute off, Qt sends the box no input method events, which would bring in text
    // without a key press.
    EXPECT_FALSE(identity->Text_TYBH[1]->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(identity->Text_GCBH[1]->testAttribute(Qt::WA_InputMethodEnabled));

    // Project names: 60 characters typed into box 0, 20 into the others; Enter adds no line.
    pickTab(0);
    for (auto [box, limit] : {std::pair{0, 60}, std::pair{1, 20}}) {
        SCOPED_TRACE(box);
        QPlainTextEdit* name = identity->Text_GCMC[static_cast<std::size_t>(box)];
        enterBox(name);
        // Five characters more than the limit are sent, 65 and 25, and the surplus has to be
        // dropped. The first one replaces the selected name, so the old text takes up no room.
        type(name, QString(limit + 5, QLatin1Char('x')));
        EXPECT_EQ(name->toPlainText(), QString(limit, QLatin1Char('x')));
        EXPECT_EQ(frame.shownRecord().GCMC[static_cast<std::size_t>(box)], QString(limit, QLatin1Char('x')));
    }
    EXPECT_EQ(focus(), identity->Text_GCMC[1]);
    // A paste brings in only what fits.
    QPlainTextEdit* third = identity->Text_GCMC[3];
    enterBox(third);
    QApplication::clipboard()->setText(QString(30, QLatin1Char('p')));
    // The selected name makes way for the paste, so the full 20 characters are free; of the 30 in
    // the clipboard the last 10 are cut off.
    press(third, Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier);
    EXPECT_EQ(frame.shownRecord().GCMC[3], QString(20, QLatin1Char('p')));
    // A stored longer text is shown whole, line breaks and all.
    frame.shownRecord().GCMC[2] = QString(30, QLatin1Char('y')) + QStringLiteral("\nz");
    // The limit holds for input only. This text has 32 characters with its line break, in a box
    // that takes 20 by typing, and the fill must not shorten it.
    show("BH");
    EXPECT_EQ(identity->Text_GCMC[2]->toPlainText(), frame.shownRecord().GCMC[2]);
}

// A project name box shows two whole lines; a longer text scrolls to the caret and the
// box shows its scroll bar.
TEST_F(ChannelPagesTest, ANameBoxShowsTheCaretWithABarWhenItsTextIsLonger)
{
    setChannels(64);
    show("BH");
    pickTab(0);
    // The layout and the scroll bar settle only when pending events are handled, so each check of
    // them in this test comes after such a call.
    QApplication::processEvents();
    QPlainTextEdit* name = identity->Text_GCMC[0];
    ASSERT_EQ(name->toPlainText(), QStringLiteral("工程1"));
    EXPECT_FALSE(name->verticalScrollBar()->isVisible());

    enterBox(name);
    press(name, Qt::Key_End);
    // The layout belongs to the document. The text is a single paragraph, so the line count of its
    // first block is the number of wrapped lines on display.
    const QTextLayout* layout = name->document()->firstBlock().layout();
    // Typed up to two lines: they show whole, without a bar.
    while (layout->lineCount() < 2 && name->toPlainText().size() < 53) {
        type(name, QString(QChar(0x571F)));  // 土
        QApplication::processEvents();
    }
    // The loop also ends at 53 characters if the text never wraps; this assertion tells that case
    // from a true second line.
    ASSERT_EQ(layout->lineCount(), 2);
    EXPECT_FALSE(name->verticalScrollBar()->isVisible());
    EXPECT_TRUE(name->viewport()->rect().contains(name->cursorRect()));
    // Fills the text up to exactly 53 characters, which stays below the box's limit of 60, so none
    // is dropped.
    type(name, QString(53 - name->toPlainText().size(), QChar(0x571F)));
    QApplication::processEvents();
    ASSERT_EQ(name->toPlainText().size(), 53);
    ASSERT_GT(layout->lineCount(), 2);
    const qreal line = layout->lineAt(0).height();
    // The document margin lies both above the first line and below the last one, so it counts
    // twice.
    EXPECT_GE(name->viewport()->height(), 2 * line + 2 * name->document()->documentMargin());
    EXPECT_TRUE(name->verticalScrollBar()->isVisible());
    EXPECT_GT(name->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(name->viewport()->rect().contains(name->cursorRect())) << "the caret at the end";

    // Ctrl+Home goes to the start of the text. Home alone would only reach the start of the
    // wrapped line and leave the view scrolled down.
    press(name, Qt::Key_Home, QString(), Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(name->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(name->viewport()->rect().contains(name->cursorRect())) << "the caret at the start";
}

TEST_F(ChannelPagesTest, FeaturesPageShowsLocksAndStoresPicks)
{
    params::CS_Record& r = frame.shownRecord();
    for (std::size_t k = 0; k < params::kChannels; ++k) {
        // The values run in cycles so that neighbouring channels differ. The cycle of 5 also
        // shifts against the scroll step of 8 channels, so a fill from the wrong row shows in this
        // list.
        r.TDZT[k] = static_cast<std::uint8_t>(1 + k % 5);
        r.WLFP[k] = static_cast<std::uint8_t>(k % 8);
        r.WYCGQLC[k] = static_cast<std::uint8_t>(k % 2);
        r.CZSP[k] = static_cast<std::uint8_t>((k + 1) % 2);
    }
    r.TDZT[12] = 3;  // channel 13, beyond the unit's channels below
    r.WLFP[20] = 9;  // outside the list: shown as no item
    struct Row {
        int total;
        int position;
        bool expert;
    };
    // A scroll step is eight channels here, against four on the identity page: box i shows channel
    // 8 * position + i + 1, and position 4 ends at channel 64. With 12 channels, position 0 leaves
    // boxes 0 to 11 open and position 2, starting at channel 17, locks all of them.
    const Row rows[] = {{12, 0, false}, {12, 2, false}, {12, 0, true}, {64, 4, true}, {0, 0, true}, {64, 1, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "total " << row.total << " at " << row.position << " expert " << row.expert);
        setChannels(row.total);
        // Set before show(), like the channel count, so that the fill finds it when it locks the
        // lists.
        w.form->state().Expert_Mode = row.expert;
        show("TDTZ");
        features->Scroll_Channels_Character->setValue(row.position);
        for (int i = 0; i < 32; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const int channel = 8 * row.position + i + 1;
            const auto k = static_cast<std::size_t>(channel - 1);
            const bool used = channel <= row.total;
            EXPECT_EQ(features->Label_Channels_Character[at]->text(), channelCaption(channel));
            // A locked channel shows item 0 whatever its record holds; the other three lists show
            // the stored value even when locked.
            EXPECT_EQ(features->Combo_Channels_State[at]->currentIndex(), used ? r.TDZT[k] : 0) << channel;
            // The list has eight items, 0 to 7. The 9 of channel 21 has to leave the list without
            // a current item instead of picking a wrong one.
            EXPECT_EQ(features->Combo_NetWork_Allot[at]->currentIndex(), r.WLFP[k] < 8 ? r.WLFP[k] : -1) << channel;
            EXPECT_EQ(features->Combo_Displacement_Sensor_Measure[at]->currentIndex(), r.WYCGQLC[k]);
            EXPECT_EQ(features->Combo_Sample_Direction[at]->currentIndex(), r.CZSP[k]);
            EXPECT_EQ(features->Combo_Channels_State[at]->isEnabled(), used) << channel;
            EXPECT_EQ(features->Combo_Sample_Direction[at]->isEnabled(), used) << channel;
            // These two lists need expert mode besides a used channel; the state and the direction
            // need only the channel.
            EXPECT_EQ(features->Combo_NetWork_Allot[at]->isEnabled(), used && row.expert) << channel;
            EXPECT_EQ(features->Combo_Displacement_Sensor_Measure[at]->isEnabled(), used && row.expert) << channel;
        }
        EXPECT_FALSE(saveEnabled());
    }
    // The labels from 32 on caption the lists, not channels, and keep their texts after the
    // scrolling above.
    EXPECT_EQ(features->Label_Channels_Character[32]->text(), QStringLiteral("状态"));
    EXPECT_EQ(features->Label_Channels_Character[47]->text(), QStringLiteral("方向"));

    // "水平" at position 3 with the scroll bar at 1: channel 12.
    setChannels(64);
    w.form->state().Expert_Mode = true;
    show("TDTZ");
    features->Scroll_Channels_Character->setValue(1);
    r.CZSP[11] = 0;
    // The record was changed behind the page's back, so the list has to be filled again. Setting
    // the bar to the value it already has emits no signal, hence the step to 0 and back.
    features->Scroll_Channels_Character->setValue(0);
    features->Scroll_Channels_Character->setValue(1);
    ASSERT_EQ(features->Combo_Sample_Direction[3]->currentIndex(), 0);
    EXPECT_TRUE(frame.CS_Saved());
    pickWithKey(features->Combo_Sample_Direction[3], Qt::Key_Down);
    EXPECT_EQ(r.CZSP[11], 1);
    EXPECT_TRUE(saveEnabled());
    // Valve "8" stores 7.
    pickWithKey(features->Combo_NetWork_Allot[0], Qt::Key_End);
    EXPECT_EQ(features->Combo_NetWork_Allot[0]->currentText(), QStringLiteral("8"));
    // Box 0 at position 1 is channel 9, index 8. The record holds the item's index, which is one
    // less than the valve number in the list.
    EXPECT_EQ(r.WLFP[8], 7);
}

TEST_F(ChannelPagesTest, ALockedStateIsNeitherShownNorChangedBySaving)
{
    setChannels(12);
    frame.shownRecord().TDZT[12] = 3;
    show("TDTZ");
    EXPECT_EQ(features->Combo_Channels_State[12]->currentIndex(), 0);
    // An edit on channel 1 gives the save something to do. Channel 13 is shown as item 0 while its
    // record holds 3, and a save that read the lists back would overwrite it.
    pickWithKey(features->Combo_Channels_State[0], Qt::Key_End);
    ASSERT_TRUE(w.clickTool(editor::csbar::SaveCS));
    // Read back from the unit's database, not from the record in the window, which would hold the
    // value even if nothing had been written.
    const params::CS_Record stored = install.stored(0, w.units);
    EXPECT_EQ(stored.TDZT[0], 5);
    EXPECT_EQ(stored.TDZT[12], 3);
}

TEST_F(ChannelPagesTest, EditsReachTheDatabaseOnSave)
{
    setChannels(64);
    show("BH");
    pickTab(2);
    identity->Scroll_TYBH->setValue(2);
    QLineEdit* sample = identity->Text_TYBH[1];  // channel 10
    enterBox(sample);
    type(sample, QStringLiteral("K12"));
    pickTab(0);
    QPlainTextEdit* name = identity->Text_GCMC[0];
    enterBox(name);
    // One key event without a known key code brings both characters at once and replaces the
    // selected name. The edits on both tabs and the next page then wait for a single save.
    press(name, Qt::Key_unknown, QStringLiteral("黄河"));
    show("TDTZ");
    pickWithKey(features->Combo_Channels_State[4], Qt::Key_Down);
    EXPECT_TRUE(saveEnabled());
    ASSERT_TRUE(w.clickTool(editor::csbar::SaveCS));
    EXPECT_FALSE(saveEnabled());
    const params::CS_Record stored = install.stored(0, w.units);
    EXPECT_EQ(stored.TYBH[9], QStringLiteral("K12"));
    EXPECT_EQ(stored.GCMC[0], QStringLiteral("黄河"));
    // The picked state depends on what the fresh installation held before, so the window's record
    // gives the expected value.
    EXPECT_EQ(stored.TDZT[4], frame.shownRecord().TDZT[4]);
    // This number was never edited through a box; it was only put into the record by SetUp. The
    // save stores it along with the edits.
    EXPECT_EQ(stored.GCBH[3], QStringLiteral("GC-4"));
}

TEST_F(ChannelPagesTest, TheBandShowsThePagesButtons)
{
    // isVisibleTo() takes hidden parents up to the form into account, so a button in a hidden band
    // counts as hidden even if it was never hidden itself.
    auto visible = [&](const char* key) { return band->button(QString::fromUtf8(key))->isVisibleTo(w.form.get()); };
    show("BH");
    pickTab(0);
    EXPECT_TRUE(band->isVisibleTo(w.form.get()));
    EXPECT_TRUE(visible("Command_SameGCMC"));
    EXPECT_FALSE(visible("Command_SameTYBH"));
    pickTab(2);
    for (const char* key : {"Command_SameTYBH", "Option_HT", "Option_CG"})
        EXPECT_TRUE(visible(key)) << key;
    for (const char* key : {"Command_SameGCMC", "Command_SameGCBH", "Command_SameTDTZ", "Check_Direction"})
        EXPECT_FALSE(visible(key)) << key;
    pickTab(1);
    EXPECT_TRUE(visible("Command_SameGCBH"));
    EXPECT_FALSE(visible("Option_CG"));
    show("TDTZ");
    for (const char* key : {"Command_SameTDTZ", "Command_Direction", "Check_Direction"})
        EXPECT_TRUE(visible(key)) << key;
    EXPECT_FALSE(visible("Command_SameGCBH"));
    show("HZSJ");
    EXPECT_FALSE(band->isVisibleTo(w.form.get()));
    // The tab survives the page switch.
    show("BH");
    EXPECT_EQ(identity->Tab_BH->currentIndex(), 1);
    EXPECT_TRUE(visible("Command_SameGCBH"));
    EXPECT_TRUE(frame.CS_Saved());
}

TEST_F(ChannelPagesTest, BatchButtonsPrepareTheRange)
{
    struct Row {
        const char* what;
        int total;
        const char* begin;
        const char* end;
        const char* beginAfter;
        const char* endAfter;
        // The first channel of the range is the source and keeps its name, so the changes begin
        // one channel later: a range of 3 to 6 changes 4 to 6.
        int first, last;  // channels whose names change (none when first > last)
        bool edited;
    };
    const Row rows[] = {
        {"the range held to the unit's 16 channels", 16, "1", "64", "1", "16", 2, 16, true},
        {"a reversed range changes nothing but counts as an edit", 64, "5", "3", "5", "3", 1, 0, true},
        {"a unit without channels does nothing", 0, "1", "64", "1", "64", 1, 0, false},
        {"from 3 to 6", 64, "3", "6", "3", "6", 4, 6, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Clears the edited state that the row before may have left. The result is ignored, since
        // there may be nothing to save.
        w.clickTool(editor::csbar::SaveCS);
        // A copy, not a reference: the batch button changes the record in place. It is taken anew
        // for each row because names set by earlier rows remain.
        const params::CS_Record before = frame.shownRecord();
        setChannels(row.total);
        show("BH");
        pickTab(0);
        // Box 31 then shows channel 36, which lies outside the ranges that are really written, so
        // its right text does not depend on the batch.
        identity->Scroll_GCMC->setValue(1);
        band->Text_TDBegin->setText(QString::fromUtf8(row.begin));
        band->Text_TDEnd->setText(QString::fromUtf8(row.end));
        // A stale box: the refill must show the record again.
        identity->Text_GCMC[31]->blockSignals(true);
        // With the signals blocked, the text neither reaches the record nor counts as an edit.
        identity->Text_GCMC[31]->setPlainText(QStringLiteral("stale"));
        identity->Text_GCMC[31]->blockSignals(false);
        clickBatch(band->Command_SameGCMC);
        EXPECT_EQ(band->Text_TDBegin->text(), QString::fromUtf8(row.beginAfter));
        EXPECT_EQ(band->Text_TDEnd->text(), QString::fromUtf8(row.endAfter));
        const params::CS_Record& after = frame.shownRecord();
        for (int k = 1; k <= params::kChannels; ++k) {
            const auto at = static_cast<std::size_t>(k - 1);
            const bool changed = k >= row.first && k <= row.last;
            const int begin = QString::fromUtf8(row.beginAfter).toInt();
            EXPECT_EQ(after.GCMC[at], changed ? before.GCMC[static_cast<std::size_t>(begin - 1)] : before.GCMC[at])
                << "channel " << k;
            EXPECT_EQ(after.GCBH[at], before.GCBH[at]);
        }
        EXPECT_EQ(saveEnabled(), row.edited);
        // The stale text stays only where the button gives up before the refill, as it does
        // without channels. The reversed range writes no name but still refills the page.
        EXPECT_EQ(identity->Text_GCMC[31]->toPlainText() == QStringLiteral("stale"), !row.edited);
    }
}

TEST_F(ChannelPagesTest, BatchButtonsOfEachArray)
{
    setChannels(64);
    params::CS_Record& r = frame.shownRecord();
    // Even values throughout make any channel written outside the range stand out. Channel 1 alone
    // gets another state, as the source for the copy.
    r.TDZT.fill(1);
    r.TDZT[0] = 3;  // 黄土双线
    r.WLFP.fill(2);
    r.WYCGQLC.fill(1);
    r.CZSP.fill(0);
    const params::CS_Record before = r;

    show("TDTZ");
    band->Text_TDBegin->setText(QStringLiteral("1"));
    band->Text_TDEnd->setText(QStringLiteral("8"));
    clickBatch(band->Command_SameTDTZ);
    for (std::size_t k = 0; k < 64; ++k) {
        EXPECT_EQ(r.TDZT[k], k < 8 ? 3 : 1) << k;
        EXPECT_EQ(r.WLFP[k], before.WLFP[k]);
        EXPECT_EQ(r.WYCGQLC[k], before.WYCGQLC[k]);
        EXPECT_EQ(r.CZSP[k], before.CZSP[k]);
    }
    EXPECT_EQ(features->Combo_Channels_State[7]->currentText(), QStringLiteral("黄土双线"));

    band->Text_TDEnd->setText(QStringLiteral("4"));
    clickBatch(band->Command_Direction);
    // Over channels 1 to 4 the direction alternates, starting with 1; channel 5 lies outside and
    // keeps its 0.
    EXPECT_EQ((std::vector<int>{r.CZSP[0], r.CZSP[1], r.CZSP[2], r.CZSP[3], r.CZSP[4]}),
              (std::vector<int>{1, 0, 1, 0, 0}));
    EXPECT_EQ(features->Combo_Sample_Direction[0]->currentText(), QStringLiteral("水平"));
    // Channel 1 goes back to 0, while channel 3 still holds 1 from the alternation. With the box
    // checked, the four channels all come out equal to channel 1, so channel 3 must change.
    r.CZSP[0] = 0;
    band->Check_Direction->click();
    clickBatch(band->Command_Direction);
    EXPECT_EQ((std::vector<int>{r.CZSP[0], r.CZSP[1], r.CZSP[2], r.CZSP[3]}), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(features->Combo_Sample_Direction[2]->currentText(), QStringLiteral("垂直"));
    EXPECT_TRUE(saveEnabled());

    // Project numbers 3 to 6.
    show("BH");
    pickTab(1);
    band->Text_TDBegin->setText(QStringLiteral("3"));
    band->Text_TDEnd->setText(QStringLiteral("6"));
    clickBatch(band->Command_SameGCBH);
    EXPECT_EQ(r.GCBH[1], QStringLiteral("GC-2"));
    EXPECT_EQ(r.GCBH[5], QStringLiteral("GC-3"));
    EXPECT_EQ(r.GCBH[6], QStringLiteral("GC-7"));
    EXPECT_EQ(identity->Text_GCBH[4]->text(), QStringLiteral("GC-3"));

    // Sample numbers: plain, then in loess pairs; either option renames the button.
    pickTab(2);
    EXPECT_EQ(band->Command_SameTYBH->text(), QStringLiteral("土样编号自增一"));
    // Put into the record without a refill, so the box still shows the old number: the button has
    // to start from the record. The count keeps its two digits, running 08, 09, 10, 11, 12 over
    // channels 1 to 5.
    r.TYBH[0] = QStringLiteral("ZK1-08");
    band->Text_TDBegin->setText(QStringLiteral("1"));
    band->Text_TDEnd->setText(QStringLiteral("5"));
    clickBatch(band->Command_SameTYBH);
    EXPECT_EQ(identity->Text_TYBH[4]->text(), QStringLiteral("ZK1-12"));
    EXPECT_EQ(r.TYBH[5], QStringLiteral("S6"));
    band->Option_HT->click();
    EXPECT_EQ(band->Command_SameTYBH->text(), QStringLiteral("土样编号自加一"));
    r.TYBH[0] = QStringLiteral("H5");
    band->Text_TDBegin->setText(QStringLiteral("2"));
    band->Text_TDEnd->setText(QStringLiteral("3"));
    clickBatch(band->Command_SameTYBH);
    // In pairs the range widens to whole pairs: channel 2 belongs to 1 and 2, channel 3 to 3 and
    // 4. So the count starts from channel 1's H5, both channels of a pair share a number, and
    // channel 4 is written although the range ends at 3. Channel 5 keeps its number from the plain
    // run.
    EXPECT_EQ((QStringList{r.TYBH[0], r.TYBH[1], r.TYBH[2], r.TYBH[3], r.TYBH[4]}),
              (QStringList{"H5", "H5", "H6", "H6", "ZK1-12"}));
    EXPECT_EQ(identity->Text_TYBH[3]->text(), QStringLiteral("H6"));
}

TEST_F(ChannelPagesTest, RangeBoxesTakeDigitsAndHoldTheirLimits)
{
    setChannels(64);
    show("BH");
    QLineEdit* begin = band->Text_TDBegin;
    QLineEdit* end = band->Text_TDEnd;
    enterBox(begin);
    EXPECT_TRUE(begin->hasSelectedText());
    type(begin, QStringLiteral("0x"));
    // The 0 replaces the selected text and the x is refused. The value below the limit may stand
    // while the box has the focus; it is corrected on leaving.
    EXPECT_EQ(begin->text(), QStringLiteral("0"));
    EXPECT_TRUE(frame.CS_Saved());  // the range is no parameter
    // Enter moves on to the next control; leaving with 0 shows the lower limit.
    press(begin, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_NE(focus(), begin);
    EXPECT_EQ(begin->text(), QStringLiteral("1"));
    // The fake prompter records the box, so the test can read its text; exactly one must have come
    // up for the one correction.
    ASSERT_EQ(w.prompter.records().size(), 1u);
    EXPECT_EQ(w.prompter.records()[0].box.text, QStringLiteral("你输入的数据低于取值下限1，系统自动修改数据为1"));
    enterBox(end);
    type(end, QStringLiteral("5"));
    press(end, Qt::Key_Return, QStringLiteral("\r"));
    // Enter in the end box leads back to the begin box. The begin box already holds the corrected
    // 1, so this exit raises no further message and the range is 1 to 5.
    EXPECT_EQ(focus(), begin);
    pickTab(0);
    clickBatch(band->Command_SameGCMC);
    EXPECT_EQ(frame.shownRecord().GCMC[4], QStringLiteral("工程1"));
    EXPECT_EQ(frame.shownRecord().GCMC[5], QStringLiteral("工程6"));
}

TEST_F(ChannelPagesTest, AUnitSwitchRefillsAtTheScrollPosition)
{
    setChannels(64);
    w.units.channels[1] = 64;
    // Changes the second unit's database before the switch, so that its record is loaded with
    // texts that differ from the first unit's.
    w.install.exec(1, "UPDATE BH SET GCBH = 'U2-' || ID");
    show("BH");
    pickTab(1);
    identity->Scroll_GCBH->setValue(2);
    w.pickUnit(1);
    EXPECT_EQ(w.form->state().Tai_Index, 1);
    EXPECT_EQ(identity->Scroll_GCBH->value(), 2);
    // Taken after the switch, when the shown record is the second unit's. At position 2, box 0 is
    // channel 4 * 2 + 1 = 9, index 8.
    const params::CS_Record& second = frame.shownRecord();
    EXPECT_EQ(identity->Text_GCBH[0]->text(), second.GCBH[8]);
    // Comparing box and record alone would also pass if both still held the first unit's GC-9; the
    // prefix shows that the record itself has changed.
    EXPECT_TRUE(second.GCBH[8].startsWith(QStringLiteral("U2-")));
    EXPECT_TRUE(frame.CS_Saved());
}

} // namespace
