// Getting into the boxes of the parameter window as the operator does: window-level
// clicks and keys on the shown window, and a real limit box between two boxes.
#include "editor/batchband.h"
#include "editor/controlpage.h"
#include "editor/generalpage.h"
#include "editor/identitypage.h"
#include "editor/schedulepage.h"
#include "platform/prompter.h"
#include "tests/editor/framefixture.h"
#include "tests/support/modalcloser.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <functional>

using framefixture::Installation;
using framefixture::textOf;
using framefixture::Window;

namespace {

// Drives the parameter window through its window handle: clicks are mapped to window coordinates
// and keys go to whichever box holds the focus, so a wrong focus shows up as text in the wrong
// place. FieldFocusTest opens the window over a temporary installation with a prompter that shows
// real modal boxes, and ModalCloser collects their texts. The tests fill the shown record, pick a
// page by its node key, click a box and then compare focus, selection and text. The record has to
// be filled before the page is picked, because picking loads the boxes from it.
QString selectedText(const QWidget* box)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(box))
        return line->selectedText();
    return static_cast<const QPlainTextEdit*>(box)->textCursor().selectedText();
}

// The member order matters: install and boxes must exist before w, which is built from both, and
// they outlive it on destruction. frame is bound once to the form that w opens here and would not
// follow a later w.open().
struct FieldFocusTest : ::testing::Test {
    Installation install;
    platform::QtPrompter boxes;  // real modal boxes
    Window w{install, editor::makePage, &boxes};
    editor::ParamFrame& frame = w.frame();
    testsupport::ModalCloser closer;

    void SetUp() override
    {
        // boxes is built before the form, so its parent can be set no earlier than here.
        boxes.setParent(w.form.get());
        w.form->show();
        QApplication::setActiveWindow(w.form.get());
        // A fatal failure here skips the test body, which could not work: without an active
        // window, QApplication::focusWidget() returns null.
        ASSERT_TRUE(w.form->isActiveWindow());
    }
    template <typename Page>
    Page& page(const char* key)
    {
        // The key has to name a page of type Page, since the result is dereferenced. EXPECT_NE is
        // used because the ASSERT macros return without a value, which a method returning a
        // reference cannot do.
        auto* p = dynamic_cast<Page*>(frame.page(QString::fromUtf8(key)));
        EXPECT_NE(p, nullptr);
        return *p;
    }
    QWindow* handle() { return w.form->windowHandle(); }
    void click(QWidget* target, QPoint local = {4, 4})
    {
        // The window itself finds the widget under the point, so the target must be visible on the
        // current page.
        QTest::mouseClick(handle(), Qt::LeftButton, Qt::NoModifier, target->mapTo(w.form.get(), local));
    }
    void type(const QString& keys)
    {
        for (const QChar c : keys)
            QTest::keyClick(handle(), c.toLatin1());
    }
    void key(Qt::Key k) { QTest::keyClick(handle(), k); }
    QWidget* focus() const { return QApplication::focusWidget(); }
};

TEST_F(FieldFocusTest, AClickIntoAnyBoxOfThePagesSelectsItsWholeTextSoThatTypingReplacesIt)
{
    w.enterExpertCode();
    ASSERT_TRUE(frame.Expert_Mode());
    // Drops whatever the code entry brought up, so that the final check covers the rows alone.
    closer.clear();
    auto& general = page<editor::GeneralPage>("TYCS");
    auto& schedule = page<editor::SchedulePage>("HZSJ");
    auto& control = page<editor::ControlPage>("JXHKZCS");
    auto& identity = page<editor::IdentityPage>("BH");
    // A stage with a load and a time of 0 shows t90 and is read-only; a nonzero time gives a box
    // that takes digits.
    frame.shownRecord().CJSJ[5] = 1440.0F;
    frame.shownRecord().GCMC[0] = QStringLiteral("黄河大堤\n二期");
    frame.shownRecord().GCBH[0] = QStringLiteral("HD-2");
    struct Row {
        const char* what;
        const char* node;
        std::function<QWidget*()> box;
        std::function<void()> prepare;
        QString typed;
    };
    const Row rows[] = {
        {"a general field", "TYCS", [&] { return general.Text_GZCS; }, {}, "60"},
        {"stage 6 collection time", "HZSJ", [&] { return schedule.Text_CJSJ[5]; }, {}, "60"},
        {"a t90 box", "HZSJ", [&] { return schedule.Text_T90[1]; }, {}, "6"},
        {"a loading control box", "JXHKZCS", [&] { return control.box("Text_DECXHP"); }, {}, "60"},
        {"the batch range's first channel", "BH", [&] { return w.form->TD_Deal()->Text_TDBegin; }, {}, "5"},
        {"the batch range's last channel", "BH", [&] { return w.form->TD_Deal()->Text_TDEnd; }, {}, "9"},
        {"a project name box of two lines", "BH", [&] { return identity.Text_GCMC[0]; }, {}, "x"},
        {"a project number box", "BH", [&] { return identity.Text_GCBH[0]; },
         [&] { click(identity.Tab_BH->tabBar(), identity.Tab_BH->tabBar()->tabRect(1).center()); }, "x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        frame.pickNode(QString::fromUtf8(row.node));
        // The project number box lies on the second tab, which has to be in front before it can be
        // clicked.
        if (row.prepare)
            row.prepare();
        // Moves the focus out of the boxes first, so that the click enters the box; a click into a
        // box that already has the focus places the caret instead.
        w.form->Tree_Select()->setFocus(Qt::OtherFocusReason);
        QWidget* box = row.box();
        const QString before = textOf(box);
        ASSERT_FALSE(before.isEmpty());
        click(box, {box->width() / 2, box->height() / 2});
        ASSERT_EQ(focus(), box);
        // Lengths are compared, not texts: QTextCursor returns a line break as U+2029, while
        // toPlainText gives a newline.
        EXPECT_EQ(selectedText(box).size(), before.size());
        type(row.typed);
        EXPECT_EQ(textOf(box), row.typed);
    }
    EXPECT_TRUE(closer.texts().isEmpty()) << closer.texts().join('/').toStdString();
}

TEST_F(FieldFocusTest, ALaterClickPlacesTheCaretAndTheArrowsMoveOnAsForASelectedText)
{
    auto& schedule = page<editor::SchedulePage>("HZSJ");
    frame.shownRecord().HZ[5] = 200.0F;
    frame.shownRecord().CJSJ[5] = 1440.0F;
    frame.pickNode(QStringLiteral("HZSJ"));
    QLineEdit* load = schedule.Text_HZ[5];
    QLineEdit* time = schedule.Text_CJSJ[5];

    // The whole text selected reaches the end of the text: Right moves on at once.
    click(load);
    ASSERT_EQ(load->selectedText(), QStringLiteral("200.0"));
    key(Qt::Key_Right);
    ASSERT_EQ(focus(), time);
    EXPECT_EQ(time->selectedText(), QStringLiteral("1440.0"));

    // A click into the box that has the focus puts the caret where it is: here before
    // the point, where typed digits go in as the operator sees it.
    click(time, {4 + time->fontMetrics().horizontalAdvance(QStringLiteral("14")), time->height() / 2});
    EXPECT_FALSE(time->hasSelectedText());
    // The caret is read back because the hit depends on the font. With a caret of 2, typing 3
    // turns 1440.0 into 14340.0.
    const int caret = time->cursorPosition();
    EXPECT_GT(caret, 0);
    EXPECT_LT(caret, time->text().size());
    type(QStringLiteral("3"));
    EXPECT_EQ(time->text(), QStringLiteral("1440.0").insert(caret, QLatin1Char('3')));
    EXPECT_EQ(focus(), time);
    EXPECT_TRUE(closer.texts().isEmpty()) << closer.texts().join('/').toStdString();
}

TEST_F(FieldFocusTest, ALimitBoxThatHoldsUpAMoveLeavesTheNextBoxSelectedOnceItIsClosed)
{
    w.enterExpertCode();
    ASSERT_TRUE(frame.Expert_Mode());
    auto& control = page<editor::ControlPage>("JXHKZCS");
    frame.pickNode(QStringLiteral("JXHKZCS"));
    QLineEdit* first = control.box("Text_JLDYLJZ_DY");
    QLineEdit* next = control.box("Text_JLDYLJZ_ZY");
    struct Row {
        const char* what;
        std::function<void()> move;
    };
    const Row rows[] = {
        {"Tab", [&] { key(Qt::Key_Tab); }},
        {"a click", [&] { click(next, {next->width() / 2, 4}); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The previous row left 7 in this box, so each row starts it afresh.
        next->setText(QStringLiteral("60.0"));
        click(first);
        type(QStringLiteral("7000"));
        // Forgets boxes raised while entering the first field, so that exactly one is expected
        // from the move.
        closer.clear();
        row.move();
        ASSERT_EQ(closer.texts(),
                  QStringList{QStringLiteral("你输入的数据高于取值上限6553.5，系统自动修改数据为6553.5")});
        EXPECT_EQ(first->text(), QStringLiteral("6553.5"));
        // The window comes back once the box is gone.
        QApplication::setActiveWindow(w.form.get());
        ASSERT_EQ(focus(), next);
        EXPECT_EQ(next->selectedText(), QStringLiteral("60.0"));
        type(QStringLiteral("7"));
        EXPECT_EQ(next->text(), QStringLiteral("7"));
        // The box that the move reached is the one that the save's leave checks.
        EXPECT_EQ(control.family().focusedBox(), next);
    }
}

TEST_F(FieldFocusTest, ReturningFromAnotherProgramNeitherSelectsNorChecksTheLimits)
{
    auto& general = page<editor::GeneralPage>("TYCS");
    frame.pickNode(QStringLiteral("TYCS"));
    QLineEdit* box = general.Text_GZCS;
    click(box);
    type(QStringLiteral("3"));  // below the field's lower limit, not yet checked
    ASSERT_EQ(box->text(), QStringLiteral("3"));

    // Another program takes the focus and gives it back.
    QApplication::setActiveWindow(nullptr);
    ASSERT_FALSE(w.form->isActiveWindow());
    QApplication::setActiveWindow(w.form.get());
    ASSERT_EQ(focus(), box);
    EXPECT_TRUE(closer.texts().isEmpty()) << closer.texts().join('/').toStdString();
    EXPECT_FALSE(box->hasSelectedText());
    // The caret stayed behind the 3, so the digit gives 30; had the return selected the text, only
    // 0 would remain.
    type(QStringLiteral("0"));
    EXPECT_EQ(box->text(), QStringLiteral("30"));

    // Leaving the box for another control of the window checks it.
    key(Qt::Key_Tab);
    EXPECT_NE(focus(), box);
    // 30 is below the limit of 50, so the postponed check now raises one box and corrects the
    // text.
    EXPECT_EQ(closer.texts().size(), 1);
    EXPECT_EQ(box->text(), QStringLiteral("50"));
}

} // namespace
