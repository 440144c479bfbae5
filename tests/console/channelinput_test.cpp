// The channel input box: typed keys, the limits on leaving the box, on Enter and on
// "确定", and cancelling by the frame.
#include "console/channelinput.h"
#include "platform/prompter.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QApplication>

#include <gtest/gtest.h>

namespace {

using console::MyInputBox;

// Most tests here send events straight to the number field without showing the window. One box and
// one prompter last for a whole test, so messages pile up until clear() is called.
class ChannelInputTest : public ::testing::Test {
protected:
    // Sets the box up without showing it. It may be called again on the same box within a test, as
    // the limit table does.
    void open(std::uint8_t highest, const QString& text = QStringLiteral("1"))
    {
        box.setup({QStringLiteral("输入通道号"), QStringLiteral("通道号"), text, highest});
    }
    void type(const QString& text)
    {
        // Each character goes out as a press with key code 0, so the field can recognise it only
        // by the event's text.
        for (QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(box.Text_Value, &press);
        }
    }
    // The reverse of type(): a key code with no text, for Enter and Backspace.
    void key(int code)
    {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QCoreApplication::sendEvent(box.Text_Value, &press);
    }
    // Delivers the focus event alone. The application's real focus widget does not change.
    void focus(QEvent::Type type)
    {
        QFocusEvent event(type, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(box.Text_Value, &event);
    }

    // Declared before the box, which is constructed with it, so it also outlives the box.
    platform::FakePrompter prompter;
    MyInputBox box{prompter};
};

TEST_F(ChannelInputTest, ConfirmingKeepsTheNumberWithinTheChannelsInUse)
{
    // With highest 0 the two limits cross: 5 is above 0 and becomes 0, which is not then raised to
    // 1, while 0 is not above 0 but is below 1 and becomes 1. Either way one message is expected.
    const struct {
        std::uint8_t highest;
        const char* typed;
        const char* result;
        const char* message;  // "" for none
    } cases[] = {
        {16, "20", "16", "你输入的数据高于取值上限16，系统自动修改数据为16"},
        {16, "0", "1", "你输入的数据低于取值下限1，系统自动修改数据为1"},
        {16, "7", "7", ""},
        {16, "16", "16", ""},
        {0, "5", "0", "你输入的数据高于取值上限0，系统自动修改数据为0"},
        {0, "0", "1", "你输入的数据低于取值下限1，系统自动修改数据为1"},
    };
    for (bool byEnter : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + (byEnter ? " Enter" : " OK"));
            // The whole message list is compared below, so messages from the previous case must go
            // first.
            prompter.clear();
            open(c.highest, QString::fromUtf8(c.typed));
            if (byEnter)
                key(Qt::Key_Return);
            else
                box.Command_OK->click();
            // Must stop the test when empty, because the next line dereferences the result.
            ASSERT_TRUE(box.result().has_value());
            EXPECT_EQ(*box.result(), QString::fromUtf8(c.result));
            EXPECT_EQ(prompter.messageTexts(),
                      *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
        }
    }
}

TEST_F(ChannelInputTest, LeavingTheBoxLimitsTheNumberOnceAndConfirmingAddsNoSecondMessage)
{
    open(16, QStringLiteral("40"));
    // 40 becomes 16 here with one message. The click then finds 16 within the limit, so the count
    // at the end stays at one.
    focus(QEvent::FocusOut);
    EXPECT_EQ(box.Text_Value->text(), QStringLiteral("16"));
    box.Command_OK->click();
    EXPECT_EQ(box.result(), QStringLiteral("16"));
    EXPECT_EQ(prompter.messageTexts().size(), 1);
}

TEST_F(ChannelInputTest, OnlyDigitsAndBackspaceAreTyped)
{
    open(64, QString());
    type(QStringLiteral("1a-2.x3"));
    EXPECT_EQ(box.Text_Value->text(), QStringLiteral("123"));
    key(Qt::Key_Backspace);
    EXPECT_EQ(box.Text_Value->text(), QStringLiteral("12"));
}

TEST_F(ChannelInputTest, TheInitialTextIsSelectedSoTypingReplacesIt)
{
    open(64);
    // Without the selection made on focus-in, the typed 9 would join the initial "1" instead of
    // replacing it.
    focus(QEvent::FocusIn);
    type(QStringLiteral("9"));
    EXPECT_EQ(box.Text_Value->text(), QStringLiteral("9"));
}

TEST_F(ChannelInputTest, TheClickBackIntoTheShownBoxSelectsAndReturningToTheWindowChecksNothing)
{
    open(16, QStringLiteral("12"));
    box.show();
    QApplication::setActiveWindow(&box);
    ASSERT_TRUE(box.isActiveWindow());
    // The native window exists only once the box is shown. Events sent to it take Qt's normal
    // routing, so Tab and clicks really move the focus, unlike focus().
    QWindow* handle = box.windowHandle();
    // The box opens with the focus in the number, selected.
    ASSERT_EQ(QApplication::focusWidget(), box.Text_Value);
    EXPECT_EQ(box.Text_Value->selectedText(), QStringLiteral("12"));

    QTest::keyClick(handle, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), box.Command_OK);
    // The point lies 6 pixels inside the field and is mapped to the box's coordinates, because the
    // click is sent to the window.
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, box.Text_Value->mapTo(&box, QPoint(6, 6)));
    ASSERT_EQ(QApplication::focusWidget(), box.Text_Value);
    EXPECT_EQ(box.Text_Value->selectedText(), QStringLiteral("12"));
    // The 4 replaces the selected 12, giving 40 and not 1240. That is above 16 on purpose, so a
    // check made too early would show.
    QTest::keyClick(handle, '4');
    QTest::keyClick(handle, '0');
    EXPECT_EQ(box.Text_Value->text(), QStringLiteral("40"));

    // Another program takes the focus and gives it back: the number stays as typed.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&box);
    ASSERT_EQ(QApplication::focusWidget(), box.Text_Value);
    EXPECT_EQ(box.Text_Value->text(), QStringLiteral("40"));
    EXPECT_FALSE(box.Text_Value->hasSelectedText());
    EXPECT_TRUE(prompter.messageTexts().isEmpty());

    // Only Enter applies the limit: 40 becomes 16, with the first and only message of the test.
    QTest::keyClick(handle, Qt::Key_Return);
    EXPECT_EQ(box.result(), QStringLiteral("16"));
    EXPECT_EQ(prompter.messageTexts().size(), 1);
}

TEST_F(ChannelInputTest, ClosingByTheFrameGivesNothingAndEachShowingStartsAfresh)
{
    open(16, QStringLiteral("5"));
    // Leaves a confirmed 5 behind, so the empty result at the end shows that an old answer does
    // not survive.
    box.Command_OK->click();
    ASSERT_TRUE(box.result());
    open(16, QStringLiteral("3"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("输入通道号"));
    EXPECT_EQ(box.Label_Title->text(), QStringLiteral("通道号"));
    EXPECT_EQ(box.Text_Value->text(), QStringLiteral("3"));
    box.reject();
    EXPECT_FALSE(box.result().has_value());
}

} // namespace
