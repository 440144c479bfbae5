/*
 * Asks the X server directly for a window's position, size and frame extents, and falls back to
 * Qt's record when the server cannot answer. The frame rectangle is the client rectangle grown by
 * the margins, so the geometry query builds on the margin query, and both first pass the same test
 * of the window.
 */
#include "platform/windowframe.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// The caller owns an xcb reply and releases it with free; a null reply is simply not freed.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The window's X id, when it is a created top-level on an X server in device pixels equal
// to Qt's (else Qt's own geometry, which it scales, is used).
std::optional<xcb_window_t> xWindowOf(const QWidget& window)
{
    // winId() would create a native window for a widget that has none, so creation is tested
    // first.
    if (!qtXConnection() || !window.isWindow() || !window.testAttribute(Qt::WA_WState_Created) ||
        !window.windowHandle() || window.devicePixelRatioF() != 1.0)
        return std::nullopt;
    return static_cast<xcb_window_t>(window.winId());
}

} // namespace

xcb_connection_t* qtXConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

std::optional<QMargins> frameExtentsOnServer(unsigned id)
{
    xcb_connection_t* c = qtXConnection();
    if (!c)
        return std::nullopt;
    static const char name[] = "_NET_FRAME_EXTENTS";
    const Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(std::strlen(name)), name), nullptr), &std::free);
    // The lookup asks for an existing atom only; none means that no client has ever named this
    // property.
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return std::nullopt;
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr), &std::free);
    // Four 32-bit values make 16 bytes; a shorter or differently typed property would be misread
    // below.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The property runs left, right, top, bottom, but QMargins takes left, top, right, bottom: 1,
    // 1, 24, 4 becomes (1, 24, 1, 4).
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

QMargins frameMarginsNow(const QWidget& window)
{
    if (const auto id = xWindowOf(window))
        if (const auto extents = frameExtentsOnServer(*id))
            return *extents;
    if (window.isWindow() && window.testAttribute(Qt::WA_WState_Created) && window.windowHandle())
        return window.windowHandle()->frameMargins();
    return {};
}

QRect frameGeometryNow(const QWidget& window)
{
    if (const auto id = xWindowOf(window)) {
        xcb_connection_t* c = qtXConnection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // Both requests go out before either reply is awaited, which saves a round trip. A client
        // of 640x480 at (100, 200) with margins (1, 24, 1, 4) gives a frame of 642x508 at (99,
        // 176).
        const xcb_get_geometry_cookie_t sizeCookie = xcb_get_geometry(c, *id);
        const xcb_translate_coordinates_cookie_t atCookie = xcb_translate_coordinates(c, *id, root, 0, 0);
        const Reply<xcb_get_geometry_reply_t> size(xcb_get_geometry_reply(c, sizeCookie, nullptr), &std::free);
        const Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(c, atCookie, nullptr),
                                                          &std::free);
        if (size && at)
            return QRect(at->dst_x, at->dst_y, size->width, size->height).marginsAdded(frameMarginsNow(window));
    }
    if (window.isWindow() && window.testAttribute(Qt::WA_WState_Created) && window.windowHandle())
        return window.windowHandle()->frameGeometry();
    return window.frameGeometry();
}

} // namespace platform
