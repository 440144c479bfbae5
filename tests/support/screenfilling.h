#pragma once
// A window put into a state in which the window manager gives it the screen (maximised,
// full screen) and out of it, as a pager or a window tool asks for it (_NET_WM_STATE to
// the root window), in a child on a virtual X server under a window manager.
#include "tests/support/xserver.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <array>
#include <string>

namespace screenfilling {

struct State {
    const char* name;
    std::array<const char*, 2> atoms;  // the _NET_WM_STATE atoms that ask for it
    Qt::WindowState flag;
};
inline const State kMaximised{"maximised", {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"},
                              Qt::WindowMaximized};
inline const State kFullScreen{"full screen", {"_NET_WM_STATE_FULLSCREEN", nullptr}, Qt::WindowFullScreen};

inline std::string text(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

inline xcb_window_t idOf(QWidget& window)
{
    return static_cast<xcb_window_t>(window.winId());
}

// Sends the request once, without waiting for it.
inline void request(xserver::XServer& x, QWidget& window, const State& state, bool on)
{
    const std::array<std::uint32_t, 5> data{on ? 1u : 0u, x.atom(state.atoms[0]),
                                            state.atoms[1] ? x.atom(state.atoms[1]) : 0u, 1u, 0u};
    x.sendToWindowManager(idOf(window), "_NET_WM_STATE", data);
}

// Whether the X server holds the state of the window (ahead of what the window has read).
inline bool isInOnServer(xserver::XServer& x, QWidget& window, const State& state)
{
    const xcb_atom_t wanted = x.atom(state.atoms[0]);
    for (std::uint32_t held : x.words(idOf(window), "_NET_WM_STATE"))
        if (held == wanted)
            return true;
    return false;
}

// Whether the window is in the state as the window system holds it.
inline bool isIn(QWidget& window, const State& state)
{
    return window.windowHandle() && (window.windowHandle()->windowStates() & state.flag);
}

// Asks for the state (or out of it) and waits until the window has it and a size that
// goes with it, both on the X server and in the window itself: in the state, another
// size than `own`; out of it, `own`. The window manager's state change and its resize
// come as separate events, and the window may have taken the one and not yet the other.
// The request is sent again while it has not been acted on: a window manager may drop
// one that comes while it is still busy with the window. Empty when done, else what the
// window has.
inline std::string ask(xserver::XServer& x, QWidget& window, const State& state, bool on, QSize own)
{
    const xcb_window_t id = idOf(window);
    auto sized = [&](QSize size) { return on ? size != own : size == own; };
    auto done = [&] { return isIn(window, state) == on && sized(x.size(id)) && sized(window.size()); };
    for (QDeadlineTimer deadline(60000); !deadline.hasExpired();) {
        request(x, window, state, on);
        if (QTest::qWaitFor(done, 1000))
            return {};
    }
    return std::string(isIn(window, state) ? "" : "not ") + state.name + ", " + text(x.size(id)) + " on the X server, " +
           text(window.size()) + " in the window, wanted " + (on ? "another size than " : "") + text(own);
}

} // namespace screenfilling
