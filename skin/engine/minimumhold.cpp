#include "skin/engine/minimumhold.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace vornform {
namespace {

// How long the minimum waits, after the window has left the maximised state, for the
// window manager's resize to the window's own size when the two come in that order
// (openbox); icewm resizes first and tells the state after.
constexpr int kSettleMs = 400;

bool fillsScreen(const QWidget* window)
{
    return window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

// Gives the layout back its constraint and lets it set the window's minimum at once;
// nothing when the host has set a constraint of its own in the meantime.
void giveBack(QLayout* layout, QLayout::SizeConstraint constraint)
{
    if (!layout || layout->sizeConstraint() != QLayout::SetNoConstraint)
        return;
    layout->setSizeConstraint(constraint);
    layout->activate();
}

// The layout's constraint of a window that was maximised or full screen when its frame
// changed, kept until the window is back at its own size.
class DeferredMinimum : public QObject {
public:
    DeferredMinimum(QWidget* window, QLayout* layout, QLayout::SizeConstraint constraint)
        : QObject(window), window_(window), layout_(layout), constraint_(constraint)
    {
        settle_.setSingleShot(true);
        settle_.setInterval(kSettleMs);
        connect(&settle_, &QTimer::timeout, this, [this] { release(); });
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window_)
            return false;
        if (event->type() == QEvent::WindowStateChange) {
            // Looked at once the window has taken its new state.
            QMetaObject::invokeMethod(this, [this] { stateChanged(); }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::Resize && settle_.isActive()) {
            // The window manager's resize after the state: the window has its own size.
            QMetaObject::invokeMethod(this, [this] { release(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void stateChanged()
    {
        if (!window_ || fillsScreen(window_))
            settle_.stop();
        else
            settle_.start();
    }

    void release()
    {
        settle_.stop();
        if (window_ && fillsScreen(window_))
            return;
        if (window_)
            window_->removeEventFilter(this);
        giveBack(layout_, constraint_);
        deleteLater();
    }

    QPointer<QWidget> window_;
    QPointer<QLayout> layout_;
    QLayout::SizeConstraint constraint_;
    QTimer settle_;
};

} // namespace

MinimumSizeHold::MinimumSizeHold(QWidget* window)
{
    // Only a top-level window's layout sets a minimum the window manager is told of. A
    // layout without a constraint sets none: a hold before this one, the host's own.
    if (!window || !window->isWindow() || !window->layout() ||
        window->layout()->sizeConstraint() == QLayout::SetNoConstraint)
        return;
    window_ = window;
    layout_ = window->layout();
    constraint_ = layout_->sizeConstraint();
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
}

MinimumSizeHold::~MinimumSizeHold()
{
    if (!layout_)
        return;
    if (window_ && fillsScreen(window_)) {
        new DeferredMinimum(window_, layout_, constraint_);
        return;
    }
    giveBack(layout_, constraint_);
}

} // namespace vornform
