/*
 * Drives numeric line edits from a table of rules through one event filter. add() puts a box and
 * its rule into rules_; from then on the filter looks the watched object up there, sends key
 * presses to keyPress() and a real loss of focus to leave(), and drops the events that sideInput()
 * names. focused_ follows the focus, so that leaveFocused() can run the check of a box that still
 * has it. A true from the handlers swallows the event, a false hands it on to the box.
 */
#include "editor/fieldfamily.h"

#include "editor/paramframe.h"
#include "params/valueentry.h"
#include "platform/entryfocus.h"
#include "platform/prompter.h"
#include "platform/vbnum.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace editor {

namespace {

constexpr std::int16_t kLeft = 37;
constexpr std::int16_t kUp = 38;
constexpr std::int16_t kRight = 39;
constexpr std::int16_t kDown = 40;

QWidget* usableTarget(const std::function<QWidget*()>& target)
{
    QWidget* widget = target ? target() : nullptr;
    return usable(widget) ? widget : nullptr;
}

} // namespace

bool usable(const QWidget* widget)
{
    // isHidden() reads the widget's own flag, so a box on a hidden panel still counts; isEnabled()
    // also turns false with a disabled parent.
    return widget && !widget->isHidden() && widget->isEnabled();
}

void closeSideInputs(QLineEdit& box)
{
    box.setContextMenuPolicy(Qt::NoContextMenu);
    box.setAcceptDrops(false);
    box.setDragEnabled(false);
    box.setAttribute(Qt::WA_InputMethodEnabled, false);
}

bool sideInput(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        // The middle button would paste the selection (X11).
        return static_cast<const QMouseEvent&>(event).button() == Qt::MiddleButton;
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::ContextMenu: return true;
    default: return false;
    }
}

FieldFamily::FieldFamily(ParamFrame& frame, platform::Prompter& prompter, QObject* parent)
    : QObject(parent), frame_(frame), prompter_(prompter)
{
}

FieldFamily::~FieldFamily() = default;

void FieldFamily::add(QLineEdit* box, FieldRule rule)
{
    closeSideInputs(*box);
    box->installEventFilter(this);
    // The guarded pointer makes the callback do nothing once the family is gone.
    platform::selectWholeTextOnFocus(*box, [family = QPointer<FieldFamily>(this), box] {
        if (family)
            family->focused_ = box;
    });
    // textChanged fires for setText() too, so the 0.010 written by stabilityStandard() also
    // reports an edit.
    if (rule.recordEdit)
        connect(box, &QLineEdit::textChanged, this, [this] { frame_.operatorEdited(); });
    // The QLineEdit part is already destroyed when this signal comes, so the pointer serves as a
    // map key only. Without the erase, a new object at the same address would meet the old rule.
    connect(box, &QObject::destroyed, this, [this, box] { rules_.erase(box); });
    rules_[box] = std::move(rule);
}

void FieldFamily::leave(QLineEdit& box)
{
    const auto it = rules_.find(&box);
    if (it == rules_.end())
        return;
    const FieldRule& rule = it->second;
    if (rule.leave) {
        rule.leave(box);
        return;
    }
    const Limits limits = rule.limits ? rule.limits() : Limits{};
    params::Check_Value(box, limits.lower, limits.upper, static_cast<std::uint8_t>(rule.shownDecimals), prompter_);
}

void FieldFamily::leaveFocused()
{
    if (focused_)
        leave(*focused_);
}

void FieldFamily::stabilityStandard(QLineEdit& box, const QString& name, platform::Prompter& prompter)
{
    const double value = platform::leadingNumber(box.text());
    if (value == 0.005 || value == 0.01) {
        // The value already lies within these limits; the call is here for the 3 decimals, "0.01"
        // becoming "0.010". A value between the two, such as 0.007, never gets here.
        params::Check_Value(box, 0.005, 0.01, 3, prompter);
        return;
    }
    prompter.message({QStringLiteral("提示"),
                      name + QStringLiteral("只能是0.005或0.01！\r\n系统将默认为0.01！"),
                      platform::BoxIcon::Critical});
    box.setText(QStringLiteral("0.010"));
}

bool FieldFamily::keyPress(QLineEdit& box, const FieldRule& rule, QKeyEvent& key)
{
    switch (key.key()) {
    // Some of these keys carry a control character as their text, so they are let through before
    // Key_Number could judge it.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
        return false;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!rule.upDownMove)
            return true;
        const std::int16_t code = key.key() == Qt::Key_Up ? kUp : kDown;
        QWidget* target = usableTarget(code == kUp ? rule.up : rule.down);
        // Without a usable target the call gets null and code 0 in place of the arrow's code, and
        // the key is swallowed all the same.
        params::Key_Move(code, target, target ? code : 0, box);
        return true;
    }
    case Qt::Key_Left:
        if (rule.left && box.cursorPosition() == 0 && !box.hasSelectedText())
            if (QWidget* target = usableTarget(rule.left))
                params::Key_Move(kLeft, target, kLeft, box);
        return false;
    case Qt::Key_Right: {
        // A selection that reaches the end counts as a caret at the end: with "12.5" wholly
        // selected, 0 + 4 equals the size and Right moves on at once.
        const int start = box.hasSelectedText() ? box.selectionStart() : box.cursorPosition();
        const int length = box.hasSelectedText() ? static_cast<int>(box.selectedText().size()) : 0;
        if (rule.right && start + length == box.text().size())
            if (QWidget* target = usableTarget(rule.right))
                params::Key_Move(kRight, target, kRight, box);
        return false;
    }
    default: break;
    }
    // The typed characters of the key, control characters too.
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    const auto code = static_cast<std::int16_t>(text.at(0).unicode());
    QWidget* next = usableTarget(rule.enter);
    const std::int16_t passed = params::Key_Number(box, code, static_cast<std::uint8_t>(rule.typedDecimals), next);
    // The typing limit holds for typed characters only, as a box's maximum length does
    // there; the window's own texts (a load of "3200.0") may be longer.
    if (passed >= 32 && rule.typingLimit > 0 && !box.isReadOnly()) {
        // Selected characters will be replaced, so they do not count. With a limit of 5 and
        // "123.4" in the box, a digit makes 6 and is refused; with two characters selected it
        // makes 4 and goes in. Codes below 32, such as Backspace, skip this test.
        const auto selected = box.hasSelectedText() ? box.selectedText().size() : 0;
        if (box.text().size() - selected + 1 > rule.typingLimit)
            return true;
    }
    return passed == 0;
}

bool FieldFamily::eventFilter(QObject* watched, QEvent* event)
{
    const auto it = rules_.find(watched);
    if (it == rules_.end())
        return false;
    // The cast holds because add() alone fills rules_, and it takes QLineEdits only.
    auto& box = *static_cast<QLineEdit*>(watched);
    const FieldRule& rule = it->second;
    switch (event->type()) {
    case QEvent::FocusOut:
        if (!platform::windowFocus(static_cast<QFocusEvent*>(event)->reason())) {
            // Cleared before the leave runs, since that may show a message: a leaveFocused()
            // called meanwhile finds no box and does not check it twice.
            if (focused_ == &box)
                focused_ = nullptr;
            leave(box);
        }
        return false;
    case QEvent::KeyPress: return keyPress(box, rule, *static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A held key sends a release with each repeat; only the final one switches the page.
        if (rule.pageSwitch && !key->isAutoRepeat() && (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown))
            rule.pageSwitch(box);
        return false;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::MiddleButton && rule.pageSwitch && mouse->buttons() == Qt::NoButton)
            rule.pageSwitch(box);
        return sideInput(*event);
    }
    default: return sideInput(*event);
    }
}

} // namespace editor
