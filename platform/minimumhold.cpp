#include "platform/minimumhold.h"

#include "platform/windowframe.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace platform {
namespace {

// How long the window waits, after it has left the maximised state while it still fills
// the screen, for the window system's resize to its own size. It ends earlier when the
// resize comes; it runs out only for a window whose own size is the screen's.
constexpr int kSettleMs = 1000;

constexpr const char* kKeeperName = "platform.minimumKeeper";

bool fillingState(Qt::WindowStates states)
{
    return states & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

} // namespace

// Watches one widget from its first hold on: takes its layout's size constraint while
// the minimum waits, and gives it back when the wait ends.
class MinimumKeeper : public QObject {
public:
    // The widget's keeper; a new one when it has none and `make`.
    static MinimumKeeper* of(QWidget* widget, bool make)
    {
        if (!widget)
            return nullptr;
        for (QObject* child : widget->children())
            if (child->objectName() == QLatin1String(kKeeperName))
                if (auto* keeper = dynamic_cast<MinimumKeeper*>(child))
                    return keeper;
        if (!make)
            return nullptr;
        auto* keeper = new MinimumKeeper(widget);
        keeper->update();
        return keeper;
    }

    void hold()
    {
        ++holds_;
        update();
    }
    void release()
    {
        --holds_;
        update();
    }

    QSize hostMinimum() const
    {
        if (taken_)
            return hostMinimum_;
        return hostMinimumNow(window_->layout() ? window_->layout()->sizeConstraint() : QLayout::SetNoConstraint);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == handle_) {
            // The window system's resize reaches the native window before the widget,
            // whose layout sets the minimum as it takes the new size.
            if (event->type() == QEvent::Resize)
                systemResized();
            return false;
        }
        if (watched != window_)
            return false;
        switch (event->type()) {
        case QEvent::Resize:
            watchHandle();
            if (!event->spontaneous()) {
                ownRequest_ = window_->size();
                resized(false, window_->size());
            }
            break;
        case QEvent::WindowStateChange:
        case QEvent::WinIdChange:
        case QEvent::Show:
            watchHandle();
            stateChanged();
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit MinimumKeeper(QWidget* widget) : QObject(widget), window_(widget)
    {
        setObjectName(QLatin1String(kKeeperName));
        settle_.setSingleShot(true);
        settle_.setInterval(kSettleMs);
        connect(&settle_, &QTimer::timeout, this, [this] { update(); });
        window_->installEventFilter(this);
        watchHandle();
        // Made while the window fills the screen: in a state that does, or resized to
        // the screen's work area with the state not told yet.
        filled_ = fillingState(states());
        suspect_ = !filled_ && fillsScreen();
    }

    // The state as the window system holds it: a resize of the window's own clears the
    // widget's maximised flag at once, the window system's state comes after.
    Qt::WindowStates states() const
    {
        if (!window_->isWindow())
            return Qt::WindowNoState;
        return handle_ ? handle_->windowStates() : window_->windowState();
    }

    // The window's frame, at its present size or at `size`, covers the work area of its
    // screen.
    bool fillsScreen(QSize size = {}) const
    {
        const QScreen* screen = window_->screen();
        if (!window_->isWindow() || !window_->isVisible() || !screen)
            return false;
        // The frame as the widget recorded it at its last move or resize: the frame the
        // size was given with. A skin call may take the frame off a window the window
        // manager has just sized to the screen; that size still is the window manager's.
        const QSize frame = (size.isValid() ? size : window_->size()) + window_->frameGeometry().size() - window_->size();
        const QSize room = screen->availableGeometry().size();
        return frame.width() >= room.width() && frame.height() >= room.height();
    }

    // What the X server holds of the window now, ahead of the events the window has not
    // read yet: a window manager's maximised (in either direction) or full-screen state,
    // or a size other than the window's own that fills the screen's work area.
    bool windowSystemFills() const
    {
        xcb_connection_t* connection = qtXConnection();
        if (!connection || !window_->isWindow() || !window_->isVisible() || !window_->testAttribute(Qt::WA_WState_Created))
            return false;
        const auto id = static_cast<xcb_window_t>(window_->winId());
        const char* const names[] = {"_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
                                     "_NET_WM_STATE_FULLSCREEN"};
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (std::size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(connection, 1, std::uint16_t(std::strlen(names[i])), names[i]);
        const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(connection, id);
        xcb_atom_t atoms[std::size(names)] = {};
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr)) {
                atoms[i] = reply->atom;
                std::free(reply);
            }
        }
        bool fills = false;
        if (xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, geometryCookie, nullptr)) {
            const QSize size = QSize(geometry->width, geometry->height) / window_->devicePixelRatioF();
            std::free(geometry);
            fills = size != window_->size() && fillsScreen(size);
        }
        if (fills || atoms[0] == XCB_ATOM_NONE)
            return fills;
        xcb_get_property_reply_t* state = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, atoms[0], XCB_ATOM_ATOM, 0, 64), nullptr);
        if (!state)
            return false;
        const auto* held = static_cast<const xcb_atom_t*>(xcb_get_property_value(state));
        const int count = state->format == 32 ? xcb_get_property_value_length(state) / 4 : 0;
        for (int i = 0; i < count && !fills; ++i)
            fills = held[i] != XCB_ATOM_NONE && (held[i] == atoms[1] || held[i] == atoms[2] || held[i] == atoms[3]);
        std::free(state);
        return fills;
    }

    void watchHandle()
    {
        QWindow* handle = window_->isWindow() ? window_->windowHandle() : nullptr;
        if (handle == handle_)
            return;
        disconnect(stateConnection_);
        if (handle_)
            handle_->removeEventFilter(this);
        handle_ = handle;
        if (!handle_)
            return;
        handle_->installEventFilter(this);
        stateConnection_ = connect(handle_, &QWindow::windowStateChanged, this, [this] { stateChanged(); });
    }

    void stateChanged()
    {
        const bool filled = fillingState(states());
        if (filled != filled_) {
            filled_ = filled;
            settle_.stop();
            if (!filled_ && fillsScreen()) {
                // Left the state, its frame still on the whole screen: the window
                // system's resize to its own size is still to come.
                settle_.start();
            }
            suspect_ = false;
        }
        update();
    }

    // The window system gives the native window a new size: its answer to a resize of
    // the window's own, or a size of the window manager's.
    void systemResized()
    {
        const QSize size = handle_->size();
        const bool asked = size == ownRequest_;
        ownRequest_ = QSize();
        resized(!asked, size);
    }

    void resized(bool bySystem, QSize size)
    {
        if (!filled_) {
            if (settle_.isActive()) {
                settle_.stop();  // the resize after the state: its own size
            } else if (bySystem && fillsScreen(size)) {
                suspect_ = true;  // maybe a maximise whose state is still to come
            }
            if (!fillsScreen(size))
                suspect_ = false;
        }
        update();
    }

    bool waits() const { return holds_ > 0 || filled_ || suspect_ || settle_.isActive(); }

    void update()
    {
        // About to set the minimum: the X server may hold news the window has not read.
        if (taken_ && !waits() && windowSystemFills())
            suspect_ = true;
        if (waits())
            take();
        else
            giveBack();
    }

    // The minimum the host set itself, with the layout's constraint as given.
    QSize hostMinimumNow(QLayout::SizeConstraint constraint) const
    {
        QSize minimum = window_->minimumSize();
        const QLayout* layout = window_->layout();
        if (!layout)
            return minimum;
        switch (constraint) {
        case QLayout::SetNoConstraint:
        case QLayout::SetMaximumSize:
            return minimum;
        case QLayout::SetDefaultConstraint: {
            // On a window the layout sets each axis the host left to it.
            if (!window_->isWindow())
                return minimum;
            const QSize kept = layout->totalMinimumSize();
            if (minimum.width() == kept.width())
                minimum.setWidth(0);
            if (minimum.height() == kept.height())
                minimum.setHeight(0);
            return minimum;
        }
        default:
            return {0, 0};
        }
    }

    // A layout without a constraint sets no minimum: nothing to take (the host's own).
    void take()
    {
        QLayout* layout = window_->layout();
        if (taken_ || !layout || layout->sizeConstraint() == QLayout::SetNoConstraint)
            return;
        layout_ = layout;
        constraint_ = layout->sizeConstraint();
        hostMinimum_ = hostMinimumNow(constraint_);
        taken_ = true;
        layout->setSizeConstraint(QLayout::SetNoConstraint);
    }

    // Gives the layout back its constraint and lets it set the window's minimum at once;
    // nothing when the host has set a constraint of its own in the meantime.
    void giveBack()
    {
        if (!taken_)
            return;
        taken_ = false;
        if (!layout_ || layout_->sizeConstraint() != QLayout::SetNoConstraint)
            return;
        layout_->setSizeConstraint(constraint_);
        layout_->activate();
    }

    QWidget* window_;
    QPointer<QWindow> handle_;
    QMetaObject::Connection stateConnection_;
    QPointer<QLayout> layout_;
    QLayout::SizeConstraint constraint_ = QLayout::SetDefaultConstraint;
    QSize hostMinimum_;
    QSize ownRequest_;  // the size the window last gave itself, until the window system answers
    bool taken_ = false;
    int holds_ = 0;
    bool filled_ = false;   // the window system holds the window maximised or full screen
    bool suspect_ = false;  // resized to fill the screen, its state not (yet) one that does
    QTimer settle_;         // left the state, the resize to its own size still to come
};

MinimumSizeHold::MinimumSizeHold(QWidget* window) : window_(window)
{
    // Only a widget whose layout sets a minimum has one to hold (a window being
    // destroyed has lost its layout already); a layout without a constraint is held
    // already, or sets none of its own.
    if (!window || !window->layout())
        return;
    keeper_ = MinimumKeeper::of(window, window->layout()->sizeConstraint() != QLayout::SetNoConstraint);
    if (keeper_)
        keeper_->hold();
}

MinimumSizeHold::~MinimumSizeHold()
{
    if (keeper_)
        keeper_->release();
}

QSize MinimumSizeHold::hostMinimum() const
{
    if (keeper_)
        return keeper_->hostMinimum();
    return window_ ? window_->minimumSize() : QSize();
}

void holdMinimumWhileFillingScreen(QWidget* window)
{
    MinimumKeeper::of(window, true);
}

} // namespace platform
