#pragma once
// Where a shown window lies as the X server holds it: its client area in root
// coordinates, the frame the window manager gave it (_NET_FRAME_EXTENTS, read once the
// window is framed) and the work area (_NET_WORKAREA); and whether its frame moved after
// it was mapped (a window that opened elsewhere and jumped).
#include "tests/support/virtualx.h"
#include "tests/support/xserver.h"

#include <QApplication>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace framedwindow {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

struct Placed {
    QRect client;     // in root coordinates
    QMargins frame;   // left, top, right, bottom
    QRect outer() const { return client.marginsAdded(frame); }
};

inline std::string text(QRect r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

// Whether the frame lies whole in the work area; a frame wider than the work area may
// have only its side borders off it (its caption bar over the client's width on it), one
// taller its bottom. Empty when it does, else what lies off.
inline std::string offWorkArea(const Placed& placed, QRect workArea)
{
    const QRect outer = placed.outer();
    const bool wide = outer.width() > workArea.width();
    const int left = wide ? placed.client.left() : outer.left();
    const int right = wide ? placed.client.right() : outer.right();
    const int bottom = outer.height() > workArea.height() ? workArea.bottom() : outer.bottom();
    if (left >= workArea.left() && right <= workArea.right() && outer.top() >= workArea.top() && bottom <= workArea.bottom())
        return {};
    return "frame " + text(outer) + " (client " + text(placed.client) + ") off the work area " + text(workArea);
}

// A connection of its own to the server (DISPLAY) that sees every top-level window
// (a window manager's frame, or a client without one) being mapped and moved from the
// moment it is made.
class Watch : public xserver::XServer {
public:
    Watch() : c_(connection())
    {
        if (!ok())
            return;
        root_ = root();
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }

    // The window's top-level ancestor: its frame under a reparenting window manager.
    xcb_window_t topLevel(xcb_window_t window)
    {
        for (;;) {
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr), &std::free);
            if (!tree || tree->parent == root_ || tree->parent == XCB_WINDOW_NONE)
                return window;
            window = tree->parent;
        }
    }

    // The window as the server holds it once it is framed: mapped, and under a window
    // manager reparented with its frame extents set; waits up to 10 s for it.
    bool framed(xcb_window_t window, bool windowManager, Placed& placed)
    {
        for (int i = 0; i < 1000; ++i) {
            if (read(window, windowManager, placed))
                return true;
            QTest::qWait(10);
        }
        return false;
    }

    // How often the window's top-level window moved after it was mapped, among what the
    // server has told so far.
    int movesAfterMap(xcb_window_t window)
    {
        drain();
        const xcb_window_t top = topLevel(window);
        int moves = 0;
        bool mapped = false;
        QPoint at;
        for (const Seen& seen : log_) {
            if (seen.window != top)
                continue;
            if (seen.type == XCB_MAP_NOTIFY) {
                mapped = true;
            } else if (seen.type == XCB_CONFIGURE_NOTIFY) {
                if (mapped && seen.at != at)
                    ++moves;
                at = seen.at;
            }
        }
        return moves;
    }

    // Forgets what was seen so far (before a window is opened again).
    void forget()
    {
        drain();
        log_.clear();
    }

private:
    struct Seen {
        std::uint8_t type;
        xcb_window_t window;
        QPoint at;
    };

    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CONFIGURE_NOTIFY) {
                const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                if (e->event == root_)
                    log_.push_back({type, e->window, QPoint(e->x, e->y)});
            } else if (type == XCB_MAP_NOTIFY) {
                const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (e->event == root_)
                    log_.push_back({type, e->window, QPoint()});
            }
            std::free(event);
        }
    }

    bool read(xcb_window_t window, bool windowManager, Placed& placed)
    {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr), &std::free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return false;
        const std::vector<std::uint32_t> extents = words(window, "_NET_FRAME_EXTENTS");
        if (windowManager && (extents.size() != 4 || topLevel(window) == window))
            return false;
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr),
                                                 &std::free);
        Reply<xcb_translate_coordinates_reply_t> at(
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr), &std::free);
        if (!geometry || !at)
            return false;
        placed.client = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
        placed.frame = extents.size() == 4 ? QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]))
                                           : QMargins();
        return true;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::vector<Seen> log_;
};

// Once a window that `pick` finds shows (from inside its own modal loop when it has one),
// `check` runs on it; then `answer` (by default the window is closed as with its close
// button).
class WhenShown : public QObject {
public:
    WhenShown(std::function<QWidget*()> pick, std::function<void(QWidget&)> check,
              std::function<void(QWidget&)> answer = [](QWidget& window) { window.close(); })
        : pick_(std::move(pick)), check_(std::move(check)), answer_(std::move(answer))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* window = pick_();
            if (!window || !window->isVisible() || done_)
                return;
            timer_.stop();
            check_(*window);
            done_ = true;
            answer_(*window);
        });
        timer_.start(5);
    }
    bool done() const { return done_; }

private:
    std::function<QWidget*()> pick_;
    std::function<void(QWidget&)> check_;
    std::function<void(QWidget&)> answer_;
    QTimer timer_;
    bool done_ = false;
};

// The shown top-level window of class `Window`, if any.
template <typename Window>
QWidget* shownWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (dynamic_cast<Window*>(widget) && widget->isVisible())
            return widget;
    return nullptr;
}

// The server as a child run on a virtual X server sees it, and whether a window manager
// runs there.
struct Stage {
    Watch x;
    bool windowManager = !qEnvironmentVariableIsEmpty(virtualx::kWindowManagerVariable);
};

// The window's frame as the server holds it lies on the work area; a window placed on
// opening also opened there, without moving once shown, and centred on `centre` unless it
// had to be moved into the work area (then it lies against the edge it was moved from).
inline void expectWhole(Stage& stage, QWidget& window, const char* name, bool placed, const QRect* centre)
{
    SCOPED_TRACE(name);
    const auto id = static_cast<xcb_window_t>(window.winId());
    Placed where;
    ASSERT_TRUE(stage.x.framed(id, stage.windowManager, where)) << "never framed";
    const QRect area = stage.x.workArea();
    EXPECT_EQ(offWorkArea(where, area), "");
    if (placed && stage.windowManager) {
        EXPECT_EQ(stage.x.movesAfterMap(id), 0) << "the frame moved after it showed: " << text(where.outer());
    }
    if (!centre)
        return;
    const QRect outer = where.outer();
    const QPoint off = outer.center() - centre->center();
    EXPECT_TRUE(std::abs(off.x()) <= 1 || outer.left() == area.left() || outer.right() == area.right() ||
                where.client.left() == area.left() || where.client.right() == area.right())
        << text(outer) << " not centred across on " << text(*centre);
    EXPECT_TRUE(std::abs(off.y()) <= 1 || outer.top() == area.top() || outer.bottom() == area.bottom())
        << text(outer) << " not centred down on " << text(*centre);
}

// The window's frame as the server holds it once framed.
inline QRect frameOf(Stage& stage, QWidget& window)
{
    Placed where;
    EXPECT_TRUE(stage.x.framed(static_cast<xcb_window_t>(window.winId()), stage.windowManager, where));
    return where.outer();
}

// A test run on each stage: under openbox and under icewm (with its task bar), on a
// small and a large screen.
class OnEachStage : public ::testing::TestWithParam<std::tuple<const char*, QSize>> {
protected:
    virtualx::Options options() const
    {
        return virtualx::Options{std::get<1>(GetParam()), QString::fromLatin1(std::get<0>(GetParam()))};
    }
};

inline auto eachStage()
{
    return ::testing::Combine(::testing::Values("openbox", "icewm"), ::testing::Values(QSize(1024, 768), QSize(1920, 1080)));
}

inline std::string stageName(const ::testing::TestParamInfo<std::tuple<const char*, QSize>>& info)
{
    return std::string(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param).width());
}

} // namespace framedwindow
