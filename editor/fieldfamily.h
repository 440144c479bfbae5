#pragma once
// The family of handlers of the plain numeric boxes of the parameter pages, wired to
// QLineEdits by one event filter: Change marks the parameters unsaved, GotFocus selects
// the whole text (the shared entry focus of platform/), KeyPress filters the typed
// characters (Key_Number), KeyDown moves the focus with the arrow keys (Key_Move),
// LostFocus holds the value against the field's limits (Check_Value). Each box gets its
// values as a FieldRule; the pages hold their tables of rules.
//
// A leave is the focus moving to another widget of the window: a box or window shown
// over it (a message, the download's box) is not. Tab and Backtab, Delete, Esc and the
// cursor keys without a move of their own stay with the box or the dialog. The middle
// button never pastes into a box, and neither does the context menu, a drop or an input
// method: nothing enters a box past its filter.
#include <QLineEdit>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>

class QKeyEvent;
class QWidget;

namespace platform {
class Prompter;
}

namespace editor {

class ParamFrame;

struct Limits {
    double lower = 0;
    double upper = 0;
};

struct FieldRule {
    // The limits held when the box is left; asked each time (expert mode, the unit's
    // largest load and beam type may have changed).
    std::function<Limits()> limits;
    int shownDecimals = 0;   // decimals written on leaving
    int typedDecimals = 0;   // the most digits that may be typed after the point
    int typingLimit = 0;     // the most characters that typing may make
    // Enter moves to this box; none: the next control of the tab order.
    std::function<QWidget*()> enter;
    // Up and Down: the box to move to; none: the previous / next control of the tab order.
    std::function<QWidget*()> up;
    std::function<QWidget*()> down;
    bool upDownMove = true;  // false: Up and Down do nothing
    // Left with the caret at the start and nothing selected, Right with the caret at the
    // end: the box to move to (none: the caret moves as usual).
    std::function<QWidget*()> left;
    std::function<QWidget*()> right;
    // A leave of the field's own in place of Check_Value with the limits.
    std::function<void(QLineEdit&)> leave;
    // Typing marks the parameters unsaved; false for a box that holds no parameter.
    bool recordEdit = true;
    // Released Page Up or Page Down, or the middle button released alone, over the box.
    std::function<void(QLineEdit&)> pageSwitch;
};

class FieldFamily : public QObject {
public:
    FieldFamily(ParamFrame& frame, platform::Prompter& prompter, QObject* parent = nullptr);
    ~FieldFamily() override;

    // Wires a box to the family with its rule.
    void add(QLineEdit* box, FieldRule rule);
    // Runs the leave of the box (its limit check, message and write-back).
    void leave(QLineEdit& box);
    // Runs the leave of the box of the family that holds the focus, if any.
    void leaveFocused();
    // The box of the family that holds the focus (got it and has not lost it), or null.
    QLineEdit* focusedBox() const { return focused_; }

    // The check of the two stability standards outside expert mode: 0.005 and 0.01 are
    // kept (written with 3 decimals), any other value becomes 0.010 after an error box.
    static void stabilityStandard(QLineEdit& box, const QString& name, platform::Prompter& prompter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keyPress(QLineEdit& box, const FieldRule& rule, QKeyEvent& key);

    ParamFrame& frame_;
    platform::Prompter& prompter_;
    std::map<QObject*, FieldRule> rules_;
    QPointer<QLineEdit> focused_;
};

// A target that is usable now: visible (not hidden itself) and enabled.
bool usable(const QWidget* widget);

// The boxes of the editor take text only through their key filters: no context menu,
// drag and drop or input method; sideInput() tells the events to drop (the middle
// button's paste included).
void closeSideInputs(QLineEdit& box);
bool sideInput(const QEvent& event);

} // namespace editor
