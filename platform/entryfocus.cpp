#include "platform/entryfocus.h"

#include <QAbstractScrollArea>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

namespace platform {

namespace {

class WholeTextOnFocus : public QObject {
public:
    WholeTextOnFocus(QWidget& box, std::function<void()> gotFocus)
        : QObject(&box), box_(box), gotFocus_(std::move(gotFocus))
    {
        box.installEventFilter(this);
        // A scroll area gets its focus itself and its clicks on its viewport.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(&box)) {
            clicked_ = area->viewport();
            clicked_->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &box_)
            focusEvent(*event);
        return watched == clicked_ && mouseEvent(*event);
    }

private:
    void focusEvent(const QEvent& event)
    {
        switch (event.type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<const QFocusEvent&>(event).reason();
            // The window comes back to a box that did not hold the focus: a move into it
            // was held up by a box shown in between (or the window opens on it).
            const bool moved = !windowFocus(reason) || !holds_;
            holds_ = true;
            if (!moved)
                return;
            selectWholeText();
            focusClick_ = reason == Qt::MouseFocusReason;
            if (gotFocus_)
                gotFocus_();
            return;
        }
        case QEvent::FocusOut:
            if (!windowFocus(static_cast<const QFocusEvent&>(event).reason()))
                holds_ = false;
            focusClick_ = false;
            swallowing_ = false;
            return;
        case QEvent::KeyPress:
            focusClick_ = false;
            return;
        default:
            return;
        }
    }

    // The press of the click that gave the focus, its moves and its release never reach
    // the box: they would place the caret and drop the selection.
    bool mouseEvent(const QEvent& event)
    {
        switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            swallowing_ = focusClick_ && static_cast<const QMouseEvent&>(event).button() == Qt::LeftButton;
            focusClick_ = false;
            return swallowing_;
        }
        case QEvent::MouseMove:
            return swallowing_;
        case QEvent::MouseButtonRelease: {
            if (!swallowing_)
                return false;
            swallowing_ = static_cast<const QMouseEvent&>(event).buttons() != Qt::NoButton;
            return true;
        }
        default:
            return false;
        }
    }

    void selectWholeText()
    {
        if (auto* line = qobject_cast<QLineEdit*>(&box_))
            line->selectAll();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(&box_))
            plain->selectAll();
    }

    QWidget& box_;
    QObject* clicked_ = &box_;
    std::function<void()> gotFocus_;
    bool holds_ = false;        // got the focus and has not lost it to a move since
    bool focusClick_ = false;   // the focus came with a click whose press is still due
    bool swallowing_ = false;   // within that click, until its last button is released
};

} // namespace

bool windowFocus(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

bool passingFocus(Qt::FocusReason reason)
{
    return windowFocus(reason) || reason == Qt::MenuBarFocusReason;
}

void selectWholeTextOnFocus(QWidget& box, std::function<void()> gotFocus)
{
    new WholeTextOnFocus(box, std::move(gotFocus));
}

} // namespace platform
