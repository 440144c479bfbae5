#pragma once
// A shown top-level window's frame (the window manager's border and caption) as the
// window system holds it now.
//
// QWidget::frameGeometry() and pos() are a record taken at the window's last move or
// resize event. A window manager may change the frame's extents after the window has
// read that event (openbox drops a maximised window's side borders and handle; under
// load the window reads the move first), and then the record lags behind until the
// window moves again.
#include <QMargins>
#include <QRect>
#include <optional>

class QWidget;
struct xcb_connection_t;

namespace platform {

// The frame's margins around the client: the window manager's _NET_FRAME_EXTENTS read
// from the X server, else the platform's own. Empty for a window that is not created.
QMargins frameMarginsNow(const QWidget& window);

// The whole frame on the screen, the client where the X server holds it now (ahead of
// the events Qt has not read yet).
QRect frameGeometryNow(const QWidget& window);

// Qt's own connection to the X server; null on other platforms.
xcb_connection_t* qtXConnection();

// _NET_FRAME_EXTENTS of the X window `id` on Qt's connection, when a window manager set
// it; nullopt elsewhere.
std::optional<QMargins> frameExtentsOnServer(unsigned id);

} // namespace platform
