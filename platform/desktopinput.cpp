#include "platform/desktopinput.h"

#include "platform/entryfocus.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QPointer>
#include <QWheelEvent>

namespace platform {

namespace {

const char* const kInputName = "desktopInput";
const char* const kOwnTab = "desktopInputOwnTab";
const char* const kSpinField = "desktopInputSpinField";
const char* const kSpinArrows = "desktopInputSpinArrows";

// Names the entry box that a scroll bar steps as its spin button; a child of the bar.
class SpinArrows : public QObject {
public:
    SpinArrows(QAbstractSlider& arrows, QWidget& field) : QObject(&arrows), field_(&field)
    {
        setObjectName(QLatin1String(kSpinArrows));
    }
    QWidget* field() const { return field_; }

private:
    QPointer<QWidget> field_;
};

// A drop-down, a number field or an entry box with arrows: a control whose value a wheel
// turns.
bool turnsWithWheel(const QWidget& widget)
{
    return qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget) ||
           widget.property(kSpinField).toBool();
}

// The control that `widget` is or lies in (the entry line of a number field), nullptr
// when none.
QWidget* ownFieldOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (turnsWithWheel(*w))
            return w;
    return nullptr;
}

// The control whose value the wheel over `widget` would turn: its own, or the entry box
// that arrows under the pointer step.
QWidget* fieldOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (const auto* arrows = w->findChild<SpinArrows*>(QLatin1String(kSpinArrows), Qt::FindDirectChildrenOnly))
            return arrows->field();
    return ownFieldOf(widget);
}

class DesktopInput : public QObject {
public:
    explicit DesktopInput(QApplication& app) : QObject(&app)
    {
        setObjectName(QLatin1String(kInputName));
        app.installEventFilter(this);
    }

    // The choice of a control in `within`, if the operator made one there, is forgotten.
    void forget(const QWidget& within)
    {
        if (chosen_ && (chosen_ == &within || within.isAncestorOf(chosen_)))
            chosen_ = nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Polish:
            // Qt would give such a field the focus from a wheel passing over it, before any
            // filter sees that wheel: a click or Tab gives it.
            if (turnsWithWheel(*widget) && widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        case QEvent::FocusIn:
            focusIn(*widget, static_cast<const QFocusEvent&>(*event));
            return false;
        case QEvent::MouseButtonPress:
            // A click into the control that holds the focus but is no longer chosen (it
            // shows another channel's value since) chooses it again.
            if (QWidget* field = ownFieldOf(widget); field && holdsFocus(*field))
                chosen_ = field;
            return false;
        case QEvent::Wheel:
            // Ignored here, the wheel goes on to what holds the field, as over the page.
            if (QWidget* field = fieldOf(widget); field && !holdsChosenFocus(*field)) {
                event->ignore();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    void focusIn(QWidget& widget, const QFocusEvent& event)
    {
        // The field the operator put the focus into (a click, Tab, a key of the window's
        // own), if any. The focus a window gives as it opens or gets back, and the focus
        // that goes to a field's own list and back, choose nothing.
        if (!passingFocus(event.reason()) && widget.window()->windowType() != Qt::Popup)
            chosen_ = ownFieldOf(&widget);
        // A grid that only shows values hands Tab to the window's focus chain; decided when
        // the focus reaches it, once its window has made it what it is.
        if (auto* grid = qobject_cast<QAbstractItemView*>(&widget);
            grid && grid->editTriggers() == QAbstractItemView::NoEditTriggers && !grid->property(kOwnTab).toBool())
            grid->setTabKeyNavigation(false);
    }

    static bool holdsFocus(const QWidget& field)
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus && (focus == &field || field.isAncestorOf(focus));
    }

    // The field has the keyboard focus, and the operator put it there.
    bool holdsChosenFocus(const QWidget& field) const { return &field == chosen_ && holdsFocus(field); }

    QPointer<QWidget> chosen_;
};

// The wheel that reaches a page turns its bar.
class PageWheel : public QObject {
public:
    PageWheel(QWidget& page, QAbstractSlider& bar) : QObject(&page), bar_(&bar) { page.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel || !bar_ || !bar_->isVisible() || !bar_->isEnabled())
            return false;
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const auto* page = static_cast<QWidget*>(watched);
        const QPointF at = bar_->mapFrom(page->window(), page->mapTo(page->window(), wheel->position()));
        QWheelEvent over(at, wheel->globalPosition(), wheel->pixelDelta(),
                         wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                         wheel->source(), wheel->pointingDevice());
        QCoreApplication::sendEvent(bar_, &over);
        // Taken also where the bar stands at its end, as over the bar itself: the page
        // does not scroll away under the pointer.
        event->accept();
        return true;
    }

private:
    QPointer<QAbstractSlider> bar_;
};

DesktopInput* desktopInput()
{
    return qApp ? qApp->findChild<DesktopInput*>(QLatin1String(kInputName), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

void installDesktopInput(QApplication& app)
{
    if (!desktopInput())
        new DesktopInput(app);
}

void scrollPageWith(QWidget& page, QAbstractSlider& bar)
{
    new PageWheel(page, bar);
    QObject::connect(&bar, &QAbstractSlider::valueChanged, &page, [&page] { forgetChoices(page); });
}

void forgetChoices(QWidget& within)
{
    if (DesktopInput* input = desktopInput())
        input->forget(within);
}

void spinButtonOf(QWidget& field, QAbstractSlider& arrows)
{
    field.setProperty(kSpinField, true);
    new SpinArrows(arrows, field);
}

void keepTabInGrid(QAbstractItemView& grid)
{
    grid.setProperty(kOwnTab, true);
}

} // namespace platform
