// The entry focus on boxes of a shown window, driven by window-level mouse and key
// events as the platform delivers them, and a real modal box in between.
#include "platform/entryfocus.h"
#include "tests/support/modalcloser.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

// Whatever is not a QLineEdit is cast to QPlainTextEdit unchecked, so a third kind of box needs a
// branch here and in textOf.
QString selectedText(const QWidget* box)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(box))
        return line->selectedText();
    // The paragraph separator of a selection that spans lines is a line break here.
    return static_cast<const QPlainTextEdit*>(box)->textCursor().selectedText().replace(QChar(0x2029), QLatin1Char('\n'));
}

QString textOf(const QWidget* box)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(box))
        return line->text();
    return static_cast<const QPlainTextEdit*>(box)->toPlainText();
}

// Shows a box whenever the first field is left for another one, as a limit check does.
class LimitBoxOnLeave : public QObject {
public:
    explicit LimitBoxOnLeave(QWidget* field) : field_(field) { field->installEventFilter(this); }
    bool armed = false;

protected:
    // The modal box opens inside the FocusOut, so it runs its own event loop while the focus move
    // is still under way. Returning false lets the field handle the event as usual afterwards.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == field_ && armed && event->type() == QEvent::FocusOut &&
            !platform::windowFocus(static_cast<QFocusEvent*>(event)->reason())) {
            // Cleared before the box opens, because information() returns only once the box is
            // closed and a further FocusOut in the meantime would open a second one.
            armed = false;
            QMessageBox::information(field_->window(), QStringLiteral("提示"), QStringLiteral("超出上限"));
        }
        return false;
    }

private:
    QWidget* field_;
};

// A window with two single-line boxes and a multi-line one, each set up through
// selectWholeTextOnFocus. The order of the members matters: window must exist before its child
// boxes, and they before boxes and limit, which take their pointers.
struct EntryFocusTest : ::testing::Test {
    QWidget window;
    QLineEdit* first = new QLineEdit(&window);
    QLineEdit* second = new QLineEdit(&window);
    QPlainTextEdit* lines = new QPlainTextEdit(&window);
    std::array<QWidget*, 3> boxes{first, second, lines};
    // Counts the callbacks by the index of the box in boxes. It is not reset within a test, so the
    // tests compare with a value taken just before the move.
    std::array<int, 3> gotFocus{};
    LimitBoxOnLeave limit{first};

    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            layout->addWidget(boxes[i]);
            // The index is captured by value, so each callback counts for its own box.
            platform::selectWholeTextOnFocus(*boxes[i], [this, i] { ++gotFocus[i]; });
        }
        // By default a QPlainTextEdit takes Tab as text and inserts a tab character.
        lines->setTabChangesFocus(true);
        refill();
        window.resize(300, 240);
        window.show();
        QApplication::setActiveWindow(&window);
        // Without an active window the focus checks would mean nothing; a fatal failure in SetUp
        // keeps the test body from running.
        ASSERT_TRUE(window.isActiveWindow());
    }
    void refill()
    {
        first->setText(QStringLiteral("600"));
        second->setText(QStringLiteral("1440.0"));
        lines->setPlainText(QStringLiteral("第一行\n第二行"));
    }
    // Events are sent to the QWindow and not to a box, so Qt itself finds the box under the mouse
    // or with the focus and moves the focus as for real input. The handle exists only after the
    // window is shown, which SetUp does.
    QWindow* handle() { return window.windowHandle(); }
    QPoint at(QWidget* box, QPoint local) const { return box->mapTo(&window, local); }
    void click(QWidget* box, QPoint local = {4, 4})
    {
        QTest::mouseClick(handle(), Qt::LeftButton, Qt::NoModifier, at(box, local));
    }
    void key(Qt::Key k) { QTest::keyClick(handle(), k); }
    void type(const QString& digits)
    {
        // Each character goes through Latin-1, so only such characters can be typed this way.
        for (const QChar c : digits)
            QTest::keyClick(handle(), c.toLatin1());
    }
    int gotFocusOf(QWidget* box) const
    {
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i] == box)
                return gotFocus[i];
        return -1;
    }
};

} // namespace

TEST_F(EntryFocusTest, EveryMoveIntoABoxSelectsItsWholeTextSoThatTypingReplacesIt)
{
    struct Row {
        const char* what;
        QWidget* from;
        QWidget* to;
        std::function<void()> move;
    };
    const Row rows[] = {
        {"Tab", first, second, [&] { key(Qt::Key_Tab); }},
        {"Backtab", second, first, [&] { key(Qt::Key_Backtab); }},
        {"Tab into the multi-line box", second, lines, [&] { key(Qt::Key_Tab); }},
        {"a click into the middle of the text", first, second, [&] { click(second, {20, 6}); }},
        {"a click into the multi-line box", first, lines, [&] { click(lines, {30, 8}); }},
        {"a move of the program's own", first, second, [&] { second->setFocus(Qt::OtherFocusReason); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        refill();
        row.from->setFocus(Qt::OtherFocusReason);
        // Taken after the starting box has the focus, so that only the move under test is counted.
        const int before = gotFocusOf(row.to);
        row.move();
        ASSERT_EQ(QApplication::focusWidget(), row.to);
        EXPECT_EQ(selectedText(row.to), textOf(row.to));
        EXPECT_EQ(gotFocusOf(row.to), before + 1);
        // Typing proves the selection is live: "1440.0" must become "7", with nothing of the old
        // text left around it.
        type(QStringLiteral("7"));
        EXPECT_EQ(textOf(row.to), QStringLiteral("7"));
    }
}

TEST_F(EntryFocusTest, OnlyTheClickThatGivesTheFocusSelectsALaterClickPlacesTheCaret)
{
    for (QWidget* box : std::initializer_list<QWidget*>{second, lines}) {
        SCOPED_TRACE(box->metaObject()->className());
        refill();
        // The focus starts in another box, so that the press below is what brings it to this one.
        first->setFocus(Qt::OtherFocusReason);
        // The focusing click drags a little before its release: the whole text stays selected.
        QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, at(box, {30, 6}));
        QTest::mouseMove(handle(), at(box, {12, 7}));
        QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, at(box, {12, 7}));
        ASSERT_EQ(QApplication::focusWidget(), box);
        EXPECT_EQ(selectedText(box), textOf(box));

        // The next click puts the caret at the start; typing inserts there.
        click(box, {1, 6});
        EXPECT_EQ(selectedText(box), QString());
        type(QStringLiteral("9"));
        EXPECT_EQ(textOf(box), QStringLiteral("9") + (box == second ? QStringLiteral("1440.0") : QStringLiteral("第一行\n第二行")));
    }
}

TEST_F(EntryFocusTest, ReturningToTheWindowSelectsNothing)
{
    // The first click brings the focus and selects the whole text; the second drops the selection
    // and puts the caret at the start. Any selection found after the window's return must then
    // come from the return itself.
    click(second);
    click(second, {1, 6});
    ASSERT_EQ(selectedText(second), QString());
    const int before = gotFocusOf(second);

    // Another program takes the focus and gives it back.
    QApplication::setActiveWindow(nullptr);
    ASSERT_FALSE(window.isActiveWindow());
    QApplication::setActiveWindow(&window);
    ASSERT_EQ(QApplication::focusWidget(), second);
    EXPECT_EQ(selectedText(second), QString());
    EXPECT_EQ(gotFocusOf(second), before);
    // The caret has to survive as well: "5" goes in before the old text and gives "51440.0".
    type(QStringLiteral("5"));
    EXPECT_EQ(second->text(), QStringLiteral("51440.0"));
}

TEST_F(EntryFocusTest, AMoveHeldUpByABoxSelectsTheBoxItWasGoingToOnceTheWindowIsBack)
{
    // Has to exist before the first move, since the box opened by LimitBoxOnLeave holds up the
    // move until it is closed.
    testsupport::ModalCloser closer;
    struct Row {
        const char* what;
        std::function<void()> move;
    };
    const Row rows[] = {
        {"Tab", [&] { key(Qt::Key_Tab); }},
        {"a click", [&] { click(second, {20, 6}); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        refill();
        first->setFocus(Qt::OtherFocusReason);
        closer.clear();
        // Armed only once the first field has the focus, so that neither the refill nor the
        // setFocus above can set off the box.
        limit.armed = true;
        const int before = gotFocusOf(second);
        row.move();
        // Exactly one text: the box did come up during the move, and only once.
        ASSERT_EQ(closer.texts(), QStringList{QStringLiteral("超出上限")});
        // The window manager gives the window back its activation once the box is gone.
        QApplication::setActiveWindow(&window);
        ASSERT_EQ(QApplication::focusWidget(), second);
        EXPECT_EQ(second->selectedText(), QStringLiteral("1440.0"));
        // One callback in total for the whole detour, although the window lost and regained its
        // activation on the way.
        EXPECT_EQ(gotFocusOf(second), before + 1);
        type(QStringLiteral("7"));
        EXPECT_EQ(second->text(), QStringLiteral("7"));
    }
}
