// The loess-criterion dialog: what a reply shows and what its buttons queue.
#include "console/commandcode.h"
#include "console/loess.h"
#include "tests/console/operator_fakeconsole.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using consoletest::FakeConsole;
using platform::BoxAnswer;

// A reply is a mode byte followed by a threshold of two bytes, low byte first, in thousandths of a
// millimetre. 0xF4, 0x01 is 0x01F4, or 500, and is shown as 0.500mm; 0xE8, 0x03 is 1000, shown as
// 1.000mm.
TEST(LoessCriterion, ReplyShowsModeAndThresholdOrKeepsTheTextForAnUnknownMode)
{
    FakeConsole console;
    console::LoessCriterion loess(console);
    loess.refreshData(0, {0, 0xF4, 0x01});
    EXPECT_EQ(loess.caption(), QStringLiteral("第1台采集器，查看/修改黄土浸水判别标准"));
    EXPECT_EQ(loess.labelText(), QStringLiteral("人工判定0.500mm"));
    loess.refreshData(1, {1, 0xE8, 0x03});
    EXPECT_EQ(loess.labelText(), QStringLiteral("自动判定1.000mm"));
    // Mode 2 has no text. The caption moves back to unit 0, but the label stays as the reply
    // before left it, and the 10000 in these bytes is never shown.
    loess.refreshData(0, {2, 0x10, 0x27});
    EXPECT_EQ(loess.caption(), QStringLiteral("第1台采集器，查看/修改黄土浸水判别标准"));
    EXPECT_EQ(loess.labelText(), QStringLiteral("自动判定1.000mm"));
    // Two bytes cannot hold a whole threshold, so the label stays. The unit is taken over all the
    // same, as unit() shows below.
    loess.refreshData(1, {0, 0x10});
    EXPECT_EQ(loess.labelText(), QStringLiteral("自动判定1.000mm")) << "a short reply is not read past its end";
    EXPECT_EQ(loess.unit(), 1);
}

// The typed value is multiplied by 1000 and rounded before the range check, and halves go to the
// even neighbour: 1.5 and 2.5 both give 2, while 0.5 gives 0 and is refused. 9.9996 rounds up to
// 10000 and is refused too. Text after a leading number is ignored, so "1.2abc" counts as 1.2.
TEST(LoessCriterion, ThresholdIsSentInThousandthsOfAMillimetreFromOneTo9999)
{
    const struct {
        const char* typed;
        std::int32_t sent;  // 0: refused
    } cases[] = {
        {"0.5", 500},   {"9.999", 9999}, {"0.001", 1},   {"0.0015", 2}, {"0.0025", 2}, {"1.2abc", 1200},
        {"9.9996", 0},  {"10", 0},       {"0", 0},       {"", 0},       {"0.0004", 0}, {"0.0005", 0},
        {"-1", 0},      {"abc", 0},      {"1e9", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A fresh console for each row, so that the queue and the message records hold this row's
        // outcome alone.
        FakeConsole console;
        console::LoessCriterion loess(console);
        loess.refreshData(0, {0, 0, 0});
        EXPECT_EQ(loess.changeBXZ(QString::fromUtf8(c.typed)), c.sent != 0);
        if (c.sent == 0) {
            EXPECT_TRUE(console.queued.empty());
            ASSERT_NE(console.fake.lastMessage(), nullptr);
            EXPECT_EQ(console.fake.lastMessage()->title, QStringLiteral("错误"));
            EXPECT_EQ(console.fake.lastMessage()->text,
                      QStringLiteral("变形值超出允许范围，请输入一个大于0小于10的数字！"));
            EXPECT_EQ(console.fake.lastMessage()->icon, platform::BoxIcon::Critical);
        } else {
            ASSERT_EQ(console.queued.size(), 1u);
            EXPECT_EQ(console.queued[0].code, console::Comm_ChangeBXZ);
            EXPECT_EQ(console.queued[0].para1, c.sent);
            EXPECT_TRUE(console.fake.records().empty()) << "no confirmation";
        }
    }
}

TEST(LoessCriterion, ModeButtonsAskFirst)
{
    FakeConsole console;
    console.currentUnit = 1;
    console::LoessCriterion loess(console);
    loess.refreshData(1, {0, 0, 0});
    // Answers are given out in the order they were queued, so these two must stand before the
    // calls that ask.
    console.fake.answerMessage(BoxAnswer::No);
    console.fake.answerMessage(BoxAnswer::No);
    EXPECT_FALSE(loess.setAuto());
    EXPECT_FALSE(loess.setManual());
    EXPECT_TRUE(console.queued.empty());
    console.fake.answerMessage(BoxAnswer::Yes);
    console.fake.answerMessage(BoxAnswer::Yes);
    EXPECT_TRUE(loess.setAuto());
    EXPECT_TRUE(loess.setManual());
    ASSERT_EQ(console.queued.size(), 2u);
    EXPECT_EQ(console.queued[0].code, console::Comm_SetAuto);
    EXPECT_EQ(console.queued[1].code, console::Comm_SetManual);
    EXPECT_EQ(console.queued[1].index, 1);
    // Records 0 and 1 come from the two declined questions; the accepted ones follow as 2 and 3.
    const auto& box = console.fake.records()[0].box;
    EXPECT_EQ(box.title, QStringLiteral("确定吗？"));
    EXPECT_EQ(box.text, QStringLiteral("确定要将黄土浸水判定方式修改为“自动判定”吗？"));
    EXPECT_EQ(box.buttons, platform::BoxButtons::YesNo);
    EXPECT_EQ(console.fake.records()[1].box.text, QStringLiteral("确定要将黄土浸水判定方式修改为“人工判定”吗？"));
}

TEST(LoessCriterion, CommandsForAUnitThatIsNotCurrentAreRefused)
{
    FakeConsole console;
    console.currentUnit = 0;
    console::LoessCriterion loess(console);
    loess.refreshData(1, {0, 0, 0});
    EXPECT_FALSE(loess.setAuto());
    EXPECT_FALSE(loess.setManual());
    EXPECT_FALSE(loess.changeBXZ(QStringLiteral("1")));
    EXPECT_TRUE(console.queued.empty());
    // Unit index 1 is named as unit 2 in the text. Three equal entries mean that each refused
    // command reports once and that neither mode button asks its question first.
    EXPECT_EQ(console.fake.messageTexts(),
              QStringList(3, QStringLiteral("第2台采集器不是当前采集器，命令没有发出。")));
}

TEST(LoessCriterion, TheDialogsButtonsAndClosingActOnItsUnit)
{
    FakeConsole console;
    console.currentUnit = 1;
    console::Form_HT dialog(console);
    dialog.refreshData(1, {0, 0xF4, 0x01});
    EXPECT_EQ(dialog.Label_Data->text(), QStringLiteral("人工判定0.500mm"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("第2台采集器，查看/修改黄土浸水判别标准"));
    dialog.Text_BXZ->setText(QStringLiteral("0.5"));
    dialog.Command_ChangeBXZ->click();
    ASSERT_EQ(console.queued.size(), 1u);
    EXPECT_EQ(console.queued[0].para1, 500);
    // The answer has to be waiting before the click, because the question is asked while click()
    // runs. The threshold button above needed none.
    console.fake.answerMessage(BoxAnswer::Yes);
    dialog.Command_SetAuto->click();
    ASSERT_EQ(console.queued.size(), 2u);
    EXPECT_EQ(console.queued[1].code, console::Comm_SetAuto);

    dialog.show();
    dialog.close();
    // Closing clears the query flag of the dialog's own unit and leaves the other unit's flag set.
    EXPECT_FALSE(console.loessQuery[1]);
    EXPECT_TRUE(console.loessQuery[0]);
}

} // namespace
