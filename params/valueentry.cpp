/*
 * Decides what a numeric entry box does with a key or with its finished text, and carries the
 * decision out on the widget. The widget routines read the box, ask the matching decision function
 * and apply its answer, keeping nothing between calls. The two key routines hand back a code that
 * the caller must use in place of the original, with 0 meaning the key is dropped. The time and
 * bit conversions at the end stand apart from this.
 */
#include "params/valueentry.h"

#include "platform/prompter.h"
#include "platform/vbnum.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace params {

namespace {

constexpr std::int16_t kBackspace = 8;
constexpr std::int16_t kTab = 9;
constexpr std::int16_t kEnter = 13;
// Up and Down are key codes, compared only in keyMove; as character codes in keyNumber, 38 and 40
// would be "&" and "(".
constexpr std::int16_t kUp = 38;
constexpr std::int16_t kDown = 40;
constexpr std::int16_t kPoint = '.';

// The keystroke Tab or Shift+Tab, as the focused box would get it from the keyboard.
void sendTab(QWidget& from, bool forward)
{
    QKeyEvent key(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                  forward ? Qt::NoModifier : Qt::ShiftModifier);
    QCoreApplication::sendEvent(&from, &key);
}

} // namespace

CheckedValue checkValue(const QString& text, double lower, double upper, int decimals)
{
    double x = platform::leadingNumber(text);
    auto format = [decimals](double v) { return platform::formatFixed(v, decimals); };
    QString message;
    // Equal limits are tested first, so a wrong entry gets the fixed-value message and not one
    // about a limit. The comparisons use the unrounded number: with an upper limit of 10 and one
    // decimal, 10.04 is replaced and reported.
    if (lower == upper && x != lower) {
        x = lower;
        message = QStringLiteral("你输入的数据是固定值，不能修改！") + QStringLiteral("系统自动修改数据为固定值:") + format(lower);
    } else if (x < lower) {
        x = lower;
        message = QStringLiteral("你输入的数据低于取值下限") + format(lower) + QStringLiteral("，系统自动修改数据为") + format(lower);
    } else if (x > upper) {
        x = upper;
        message = QStringLiteral("你输入的数据高于取值上限") + format(upper) + QStringLiteral("，系统自动修改数据为") + format(upper);
    }
    return {format(x), message};
}

void Check_Value(QLineEdit& box, double lower, double upper, std::uint8_t decimals, platform::Prompter& prompter)
{
    const CheckedValue checked = checkValue(box.text(), lower, upper, decimals);
    if (!checked.message.isEmpty())
        prompter.message({QStringLiteral("提示"), checked.message, platform::BoxIcon::Information,
                          platform::BoxButtons::Ok});
    // Set even without a message, since a value within the limits is rewritten in the fixed format
    // too.
    box.setText(checked.text);
}

KeyNumberDecision keyNumber(const QString& text, int selectionStart, int selectionLength, std::int16_t KeyAscii,
                            int decimals)
{
    const bool hasPoint = text.contains(QLatin1Char('.'));
    if (KeyAscii == kPoint) {
        if (decimals == 0 || hasPoint)
            return {0, std::nullopt, false};
        // In a blank box the point becomes "0." through newText; the key itself is dropped, or a
        // second point would follow.
        if (text.trimmed().isEmpty())
            return {0, QStringLiteral("0."), false};
        return {KeyAscii, std::nullopt, false};
    }
    if (KeyAscii >= '0' && KeyAscii <= '9') {
        // The digit is tried out on a copy of the text, replacing the selection. With two
        // decimals, a 3 at the end of "1.25" would give "1.253" and is dropped, while at the front
        // it gives "31.25" and passes. If the selection covers the point, the result has none and
        // the digit passes.
        if (hasPoint) {
            const int start = std::clamp(selectionStart, 0, static_cast<int>(text.size()));
            const int end = std::clamp(start + std::max(selectionLength, 0), start, static_cast<int>(text.size()));
            const QString result = text.left(start) + QChar(KeyAscii) + text.mid(end);
            const qsizetype point = result.indexOf(QLatin1Char('.'));
            if (point >= 0 && result.size() - point - 1 > decimals)
                return {0, std::nullopt, false};
        }
        return {KeyAscii, std::nullopt, false};
    }
    if (KeyAscii == kBackspace)
        return {KeyAscii, std::nullopt, false};
    if (KeyAscii == kEnter)
        return {0, std::nullopt, true};
    // All other characters are dropped, the minus sign included.
    return {0, std::nullopt, false};
}

std::int16_t Key_Number(QLineEdit& box, std::int16_t KeyAscii, std::uint8_t decimals, QWidget* nextBox)
{
    // Without a selection QLineEdit reports a start of -1, so the caret position is used instead.
    const int start = box.hasSelectedText() ? box.selectionStart() : box.cursorPosition();
    const int length = box.hasSelectedText() ? static_cast<int>(box.selectedText().size()) : 0;
    const KeyNumberDecision decision = keyNumber(box.text(), start, length, KeyAscii, decimals);
    if (decision.newText) {
        box.setText(*decision.newText);
        box.setCursorPosition(static_cast<int>(decision.newText->size()));
    }
    if (decision.moveFocus) {
        // With the Tab reason a QLineEdit selects its whole text on receiving the focus, as it
        // does after a real Tab.
        if (nextBox)
            nextBox->setFocus(Qt::TabFocusReason);
        else
            sendTab(box, true);
    }
    return decision.key;
}

KeyMoveDecision keyMove(std::int16_t KeyCode, bool boxGiven, std::int16_t wrapKey)
{
    // wrapKey turns one key into a jump to the given box: with wrapKey 38, Up goes there and Down
    // still goes to the next control. Tab is dropped without a move even when it is the wrapKey.
    const bool toBox = boxGiven && KeyCode == wrapKey;
    switch (KeyCode) {
    case kUp: return {0, toBox ? FocusMove::ToBox : FocusMove::Previous};
    case kDown: return {0, toBox ? FocusMove::ToBox : FocusMove::Next};
    case kTab: return {0, FocusMove::None};
    default: return {KeyCode, toBox ? FocusMove::ToBox : FocusMove::None};
    }
}

std::int16_t Key_Move(std::int16_t KeyCode, QWidget* box, std::int16_t wrapKey, QWidget& from)
{
    const KeyMoveDecision decision = keyMove(KeyCode, box != nullptr, wrapKey);
    switch (decision.move) {
    case FocusMove::ToBox: box->setFocus(Qt::OtherFocusReason); break;
    case FocusMove::Next: sendTab(from, true); break;
    case FocusMove::Previous: sendTab(from, false); break;
    case FocusMove::None: break;
    }
    return decision.key;
}

void Select_Text(QLineEdit& box)
{
    box.setSelection(0, static_cast<int>(box.text().size()));
}

QString Format_Time(std::int32_t seconds)
{
    if (seconds < 0 || seconds == 16777215)
        return QString();
    const auto two = [](std::int32_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // 3725 gives "01:02:05"; hours may grow past two digits, so 360000 gives "100:00:00".
    return two(seconds / 3600) + QLatin1Char(':') + two(seconds % 3600 / 60) + QLatin1Char(':') + two(seconds % 60);
}

std::optional<std::uint8_t> Bits_To_Byte(std::span<const std::uint8_t> bits)
{
    if (bits.size() < 8)
        return std::nullopt;
    unsigned sum = 0;
    // Elements are weighted whole, not reduced to 0 or 1: eight ones give 255, but a 2 in element
    // 7 gives 256 and so no result. Elements after the eighth are ignored.
    for (std::size_t i = 0; i < 8; ++i)
        sum += static_cast<unsigned>(bits[i]) << i;
    if (sum > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(sum);
}

} // namespace params
