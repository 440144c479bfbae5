#pragma once
// The shared behaviour of the numeric entry fields: the decisions are pure functions
// (testable without widgets); the routines with the system's names apply them to a
// QLineEdit. Key codes are the classic ones: 8 Backspace, 9 Tab, 13 Enter, 38 Up, 40 Down.
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

class QLineEdit;
class QWidget;

namespace platform {
class Prompter;
}

namespace params {

// ---- Check_Value: limits and number format of a field that loses the focus.
struct CheckedValue {
    QString text;     // the field's new text: the value in the format
    QString message;  // "" when the value was within the limits
};
CheckedValue checkValue(const QString& text, double lower, double upper, int decimals);
// Rewrites the box's text; a replaced value is reported in an information box "提示".
void Check_Value(QLineEdit& box, double lower, double upper, std::uint8_t decimals, platform::Prompter& prompter);

// ---- Key_Number: the key-press filter.
struct KeyNumberDecision {
    std::int16_t key = 0;             // the character code to use, 0 to drop it
    std::optional<QString> newText;   // set: the box's text becomes this, caret at its end
    bool moveFocus = false;           // Enter: the focus moves on
};
// `selectionStart` is the caret when nothing is selected.
KeyNumberDecision keyNumber(const QString& text, int selectionStart, int selectionLength, std::int16_t KeyAscii,
                            int decimals);
// Returns the character code to use, 0 to drop the key. Enter moves the focus to
// nextBox when given, else to the next control in the tab order.
std::int16_t Key_Number(QLineEdit& box, std::int16_t KeyAscii, std::uint8_t decimals, QWidget* nextBox);

// ---- Key_Move: moving between boxes with the arrow keys.
enum class FocusMove { None, ToBox, Next, Previous };
struct KeyMoveDecision {
    std::int16_t key = 0;  // the key code to use, 0 to drop it
    FocusMove move = FocusMove::None;
};
KeyMoveDecision keyMove(std::int16_t KeyCode, bool boxGiven, std::int16_t wrapKey);
// `from` is the box that has the key (the focus moves from it through the tab order).
std::int16_t Key_Move(std::int16_t KeyCode, QWidget* box, std::int16_t wrapKey, QWidget& from);

// ---- Select_Text: the whole text selected, so that typing replaces it.
void Select_Text(QLineEdit& box);

// ---- Format_Time: seconds as hours:minutes:seconds (at least two digits each); "" for
// a negative time and for 16777215, the units' mark of a time that is not set.
QString Format_Time(std::int32_t seconds);

// ---- Bits_To_Byte: element i times 2 to the power i, i = 0..7. Nothing when the array
// has no element 7 or the sum exceeds 255.
std::optional<std::uint8_t> Bits_To_Byte(std::span<const std::uint8_t> bits);

} // namespace params
