/*
 * Checks the helpers behind numeric entry boxes: limiting and formatting a typed value, filtering
 * keys, moving focus, and turning seconds or bits into text or a byte. The decision functions take
 * plain values and return a result struct, so they run through tables of cases without a widget.
 * The functions that act on a QLineEdit are then driven on real boxes, with a fake prompter
 * standing in for the message box. In the last test each step starts from the focus the previous
 * one left, so its order matters.
 */
#include "params/valueentry.h"
#include "platform/prompter.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <gtest/gtest.h>

using namespace params;

TEST(CheckValue, LimitsFixedValuesAndFormat)
{
    struct Case {
        const char* text;
        double lower, upper;
        int decimals;
        const char* result;
        // Empty when the value lay within the limits, even if formatting rewrote the text, as when
        // "5" becomes "5.00".
        const char* message;
    };
    // Equal limits mean a fixed value: 7 against 3..3 gets the fixed-value message, not the
    // upper-limit one, though 7 is above 3. Text without a number, "abc", ends at the lower limit
    // 1 with that limit's message.
    const Case cases[] = {
        {"250", 0, 100, 1, "100.0", "你输入的数据高于取值上限100.0，系统自动修改数据为100.0"},
        {"7", 3, 3, 0, "3", "你输入的数据是固定值，不能修改！系统自动修改数据为固定值:3"},
        {"3", 3, 3, 0, "3", ""},
        {"abc", 1, 9, 0, "1", "你输入的数据低于取值下限1，系统自动修改数据为1"},
        {"5", 0, 10, 2, "5.00", ""},
        {"  2.5kPa", 0, 10, 0, "3", ""},           // leading number; halves away from zero
        {"-0.25", -1, 1, 1, "-0.3", ""},
        {"0.04", -1, 1, 1, "0.0", ""},
        {"-0.04", -1, 1, 1, "0.0", ""},            // never "-0.0"
        {"-5", -2.5, 9, 1, "-2.5", "你输入的数据低于取值下限-2.5，系统自动修改数据为-2.5"},
        {"12,5", 0, 100, 1, "12.0", ""},           // the point is "." whatever the locale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CheckedValue checked = checkValue(QString::fromUtf8(c.text), c.lower, c.upper, c.decimals);
        EXPECT_EQ(checked.text, QString::fromUtf8(c.result));
        EXPECT_EQ(checked.message, QString::fromUtf8(c.message));
    }
}

TEST(CheckValue, RewritesTheBoxAndReportsAReplacedValueInAnInformationBox)
{
    platform::FakePrompter prompter;
    QLineEdit box;
    box.setText(QStringLiteral("250"));
    Check_Value(box, 0, 100, 1, prompter);
    EXPECT_EQ(box.text(), QStringLiteral("100.0"));
    // An ASSERT, because the next line indexes the first record and must not run on an empty list.
    ASSERT_EQ(prompter.records().size(), 1u);
    const platform::MessageBoxSpec& shown = prompter.records()[0].box;
    EXPECT_EQ(shown.title, QStringLiteral("提示"));
    EXPECT_EQ(shown.text, QStringLiteral("你输入的数据高于取值上限100.0，系统自动修改数据为100.0"));
    EXPECT_EQ(shown.icon, platform::BoxIcon::Information);
    EXPECT_EQ(shown.buttons, platform::BoxButtons::Ok);

    // The same prompter stays in use, so a count still at 1 proves that this second call showed no
    // box.
    box.setText(QStringLiteral("5"));
    Check_Value(box, 0, 10, 2, prompter);
    EXPECT_EQ(box.text(), QStringLiteral("5.00"));
    EXPECT_EQ(prompter.records().size(), 1u) << "a value within the limits shows nothing";
}

TEST(KeyNumber, DecidesEveryKey)
{
    struct Case {
        const char* text;
        int selStart, selLength;
        char key;
        int decimals;
        // 0 means the key is swallowed; otherwise the key comes back unchanged for the box to
        // handle.
        std::int16_t result;
        const char* newText;  // nullptr: the text is not changed by the filter
        bool moveFocus;
    };
    // The decimals limit depends on the cursor and selection. In "3.14" with 2 decimals, '5' is
    // refused at position 4, but passes at position 1, or when the 2 characters from position 2
    // are selected, since "14" gives way to it.
    const Case cases[] = {
        {"3.14", 4, 0, '5', 2, 0, nullptr, false},      // a third decimal is dropped
        {"3.14", 1, 0, '5', 2, '5', nullptr, false},    // before the point it passes
        {"3.14", 2, 2, '5', 2, '5', nullptr, false},    // replacing the selected decimals
        {"3.1", 3, 0, '5', 2, '5', nullptr, false},
        {"31", 2, 0, '5', 0, '5', nullptr, false},      // no point: digits pass
        {"3", 1, 0, '.', 0, 0, nullptr, false},         // no decimals: no point
        {"3.1", 3, 0, '.', 2, 0, nullptr, false},       // a second point
        {"", 0, 0, '.', 1, 0, "0.", false},             // empty box: "0."
        {"  ", 1, 0, '.', 1, 0, "0.", false},
        {"3", 1, 0, '.', 1, '.', nullptr, false},
        {"3", 1, 0, '-', 2, 0, nullptr, false},
        {"3", 1, 0, 'a', 2, 0, nullptr, false},
        {"3", 1, 0, ' ', 2, 0, nullptr, false},
        {"3.14", 4, 0, 8, 2, 8, nullptr, false},        // Backspace
        {"3.14", 4, 0, 13, 2, 0, nullptr, true},        // Enter moves on
    };
    for (const Case& c : cases) {
        // The key is traced as its character code, which keeps Backspace (8) and Enter (13)
        // readable in a failure.
        SCOPED_TRACE(std::string(c.text) + " key " + std::to_string(c.key));
        const KeyNumberDecision d = keyNumber(QString::fromUtf8(c.text), c.selStart, c.selLength, c.key, c.decimals);
        EXPECT_EQ(d.key, c.result);
        EXPECT_EQ(d.newText.has_value(), c.newText != nullptr);
        // Skips the comparison when either side has no text; the check above has already reported
        // a mismatch.
        if (d.newText && c.newText) {
            EXPECT_EQ(*d.newText, QString::fromUtf8(c.newText));
        }
        EXPECT_EQ(d.moveFocus, c.moveFocus);
    }
}

TEST(KeyMove, ArrowsStepOrWrapOtherKeysPass)
{
    struct Case {
        std::int16_t key;
        bool boxGiven;
        std::int16_t wrapKey;
        std::int16_t result;
        FocusMove move;
    };
    // The wrap key is matched before the ordinary step: 40 with wrap key 40 goes to the given box,
    // while 38 there still steps back. Moving and swallowing are separate results: 37 moves to the
    // box yet is passed on, and 9 is swallowed without a move.
    const Case cases[] = {
        {38, false, 0, 0, FocusMove::Previous},
        {40, false, 0, 0, FocusMove::Next},
        {38, true, 0, 0, FocusMove::Previous},
        {40, true, 40, 0, FocusMove::ToBox},
        {38, true, 40, 0, FocusMove::Previous},
        {9, true, 9, 0, FocusMove::None},
        {65, false, 0, 65, FocusMove::None},
        {37, true, 37, 37, FocusMove::ToBox},
        {37, true, 0, 37, FocusMove::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const KeyMoveDecision d = keyMove(c.key, c.boxGiven, c.wrapKey);
        EXPECT_EQ(d.key, c.result);
        EXPECT_EQ(d.move, c.move);
    }
}

TEST(FormatTime, HoursMinutesSecondsAndTheUnsetMark)
{
    // 3725 is 1 h (3600) + 2 min (120) + 5 s. Hours don't roll over at 24 or 100, and 16777214
    // still formats while 16777215 gives an empty text, as does -1.
    const std::pair<std::int32_t, const char*> cases[] = {
        {3725, "01:02:05"}, {0, "00:00:00"}, {16777214, "4660:20:14"}, {-1, ""}, {16777215, ""}, {359999, "99:59:59"},
        {360000, "100:00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(Format_Time(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(BitsToByte, WeightsElementsAndRefusesWhatDoesNotFit)
{
    // Element 0 weighs 1 and element 7 weighs 128, hence 129.
    const std::array<std::uint8_t, 8> lowAndHigh{1, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(Bits_To_Byte(lowAndHigh), std::optional<std::uint8_t>(129));
    const std::array<std::uint8_t, 8> all{1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(Bits_To_Byte(all), std::optional<std::uint8_t>(255));
    // 2 x 128 = 256 is one more than a byte holds, so there is no result instead of a wrapped 0.
    const std::array<std::uint8_t, 8> tooBig{0, 0, 0, 0, 0, 0, 0, 2};
    EXPECT_EQ(Bits_To_Byte(tooBig), std::nullopt);
    // The seven ones would add up to 127, which fits; the missing eighth element alone causes the
    // refusal.
    const std::array<std::uint8_t, 7> noElement7{1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(Bits_To_Byte(noElement7), std::nullopt);
}

TEST(EntryGlue, KeysActOnTheLineEdit)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    auto* third = new QLineEdit(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(third);
    window.show();

    // The point itself is swallowed because the box already received "0."; the cursor must end
    // behind it so that the next digit becomes a decimal.
    EXPECT_EQ(Key_Number(*first, '.', 1, nullptr), 0);
    EXPECT_EQ(first->text(), QStringLiteral("0."));
    EXPECT_EQ(first->cursorPosition(), 2);

    first->setText(QStringLiteral("3.14"));
    Select_Text(*first);
    EXPECT_EQ(first->selectedText(), QStringLiteral("3.14"));
    EXPECT_EQ(Key_Number(*first, '7', 2, nullptr), '7') << "the whole selected text is replaced";

    // Focus order follows creation: first, second, third. Enter jumps to the given third box, 38
    // steps back to second, 40 as wrap key goes to first instead of third, and Enter without a
    // target steps on to second.
    first->setFocus();
    EXPECT_EQ(Key_Number(*first, 13, 2, third), 0);
    EXPECT_EQ(window.focusWidget(), third);
    EXPECT_EQ(Key_Move(38, nullptr, 0, *third), 0);
    EXPECT_EQ(window.focusWidget(), second);
    EXPECT_EQ(Key_Move(40, first, 40, *second), 0);
    EXPECT_EQ(window.focusWidget(), first);
    EXPECT_EQ(Key_Number(*first, 13, 2, nullptr), 0);
    EXPECT_EQ(window.focusWidget(), second);
}
