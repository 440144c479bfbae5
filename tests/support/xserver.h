#pragma once
// A connection of a test's own to the X server its windows are on (DISPLAY), for what
// only the server holds: a window's properties as the window manager reads them, its
// geometry, and the requests an operator's tools send the window manager.
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace xserver {

// WM_NORMAL_HINTS (ICCCM 4.1.2.3): the flags, the obsolete position and size at words
// 1..4 (where the client puts its own size), min and max at words 5..8.
inline constexpr std::uint32_t kUserSize = 1u << 1;
inline constexpr std::uint32_t kProgramSize = 1u << 3;
inline constexpr std::uint32_t kSizeHintMin = 1u << 4;
inline constexpr std::uint32_t kSizeHintMax = 1u << 5;

class XServer {
public:
    XServer() : connection_(xcb_connect(nullptr, nullptr)) {}
    // A connection to `display` (":3") instead of DISPLAY's.
    explicit XServer(const QString& display) : connection_(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {}
    ~XServer() { xcb_disconnect(connection_); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return !xcb_connection_has_error(connection_); }

    xcb_atom_t atom(const char* name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The 32-bit words of the window's property, and its type (none when it is not set).
    std::vector<std::uint32_t> words(xcb_window_t window, const char* name, xcb_atom_t* type = nullptr)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                                   nullptr),
            &std::free);
        if (type)
            *type = reply ? reply->type : xcb_atom_t(XCB_ATOM_NONE);
        if (!reply || reply->format != 32)
            return {};
        const auto* first = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        return {first, first + xcb_get_property_value_length(reply.get()) / 4};
    }

    QSize size(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr), &std::free);
        return reply ? QSize(reply->width, reply->height) : QSize();
    }

    // The text of the window's string property (UTF8_STRING, or STRING in Latin-1); empty
    // when it is not set.
    QString text(xcb_window_t window, const char* name)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                   nullptr),
            &std::free);
        if (!reply || reply->format != 8)
            return {};
        const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
        const int length = xcb_get_property_value_length(reply.get());
        return reply->type == atom("UTF8_STRING") ? QString::fromUtf8(bytes, length) : QString::fromLatin1(bytes, length);
    }

    // A client message about `window` to the root window, as pagers and window tools ask
    // the window manager for a change of a managed window (EWMH).
    void sendToWindowManager(xcb_window_t window, const char* type, const std::array<std::uint32_t, 5>& data)
    {
        send(root(), clientMessage(window, type, data),
             XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
    }

    // A client message to the program of `window`, which takes it among the events the
    // server sends it, in their order.
    void sendClientMessage(xcb_window_t window, const char* type, const std::array<std::uint32_t, 5>& data)
    {
        send(window, clientMessage(window, type, data), XCB_EVENT_MASK_NO_EVENT);
    }

    xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }

    // The part of the screen the window manager leaves to windows (_NET_WORKAREA of the
    // current desktop: without its panels and task bars); the whole screen where no
    // window manager sets it.
    QRect workArea()
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const std::vector<std::uint32_t> areas = words(screen->root, "_NET_WORKAREA");
        const std::vector<std::uint32_t> current = words(screen->root, "_NET_CURRENT_DESKTOP");
        const std::size_t at = 4 * (current.empty() ? 0 : current[0]);
        if (areas.size() < at + 4)
            return QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        return QRect(int(areas[at]), int(areas[at + 1]), int(areas[at + 2]), int(areas[at + 3]));
    }

    // Where the window's own area lies on the screen.
    QRect onScreen(xcb_window_t window)
    {
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
            xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, root(), 0, 0),
                                            nullptr),
            &std::free);
        return at ? QRect(QPoint(at->dst_x, at->dst_y), size(window)) : QRect();
    }
    // Where the window lies on the screen with what holds it: the window manager's frame
    // (the root window's child that holds the window; the window itself without a window
    // manager), borders included.
    QRect outerOnScreen(xcb_window_t window)
    {
        for (xcb_window_t w = window; w != XCB_WINDOW_NONE;) {
            std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, w), nullptr), &std::free);
            if (!tree)
                return QRect();
            if (tree->parent == tree->root) {
                std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
                    xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, w), nullptr), &std::free);
                if (!g)
                    return QRect();
                return QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
            }
            w = tree->parent;
        }
        return QRect();
    }

    // What the screen shows in `area`, as the X server holds it (the root window's image:
    // every window as it lies on the screen); null when the server does not give it.
    QImage capture(const QRect& area)
    {
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), std::int16_t(area.x()),
                                              std::int16_t(area.y()), std::uint16_t(area.width()),
                                              std::uint16_t(area.height()), ~0u),
                                nullptr),
            &std::free);
        const qsizetype bytes = qsizetype(area.width()) * area.height() * 4;
        if (!image || image->depth != 24 || xcb_get_image_data_length(image.get()) != bytes)
            return {};
        return QImage(xcb_get_image_data(image.get()), area.width(), area.height(), area.width() * 4,
                      QImage::Format_RGB32)
            .copy();
    }

    // Moves and resizes the window through the server, as a window tool does where no
    // window manager takes the request.
    void configure(xcb_window_t window, const QRect& geometry)
    {
        const std::uint32_t values[] = {std::uint32_t(geometry.x()), std::uint32_t(geometry.y()),
                                        std::uint32_t(geometry.width()), std::uint32_t(geometry.height())};
        xcb_configure_window(connection_, window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        xcb_flush(connection_);
    }

    // A configure notice about `window` sent to the window itself, as a window manager
    // tells a client its geometry in root coordinates (ICCCM 4.1.5): the client takes it
    // as its own whatever the server holds, as between a window manager's resize and
    // the news that comes after it.
    void sendConfigureNotify(xcb_window_t window, const QRect& geometry)
    {
        xcb_configure_notify_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CONFIGURE_NOTIFY;
        event.event = window;
        event.window = window;
        event.x = static_cast<std::int16_t>(geometry.x());
        event.y = static_cast<std::int16_t>(geometry.y());
        event.width = static_cast<std::uint16_t>(geometry.width());
        event.height = static_cast<std::uint16_t>(geometry.height());
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

    // The windows directly below `window`, bottom first.
    std::vector<xcb_window_t> children(xcb_window_t window)
    {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr), &std::free);
        if (!tree)
            return {};
        const xcb_window_t* first = xcb_query_tree_children(tree.get());
        return {first, first + xcb_query_tree_children_length(tree.get())};
    }

    // The window is mapped and every window above it too: it is on the screen.
    bool viewable(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr),
            &std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // The window lies outside the window manager's care (override-redirect), as a menu or
    // a tool tip does.
    bool overrideRedirect(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr),
            &std::free);
        return attributes && attributes->override_redirect;
    }

    // The window the server gives the keys to (the input focus); none when it gives them
    // to none or to the root.
    xcb_window_t keysGoTo()
    {
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr), &std::free);
        return focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
    }

    // The top-level windows that the process `pid` shows (_NET_WM_PID): the root window's
    // children, and under a window manager the clients in its frames (openbox puts a client
    // in its frame, icewm in a container in its frame).
    std::vector<xcb_window_t> shownWindowsOf(qint64 pid)
    {
        std::vector<xcb_window_t> found;
        std::vector<xcb_window_t> level = children(root());
        for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
            std::vector<xcb_window_t> next;
            for (const xcb_window_t w : level) {
                const std::vector<std::uint32_t> owner = words(w, "_NET_WM_PID");
                if (!owner.empty()) {
                    // A client: its own children are no top-level windows.
                    if (qint64(owner[0]) == pid && viewable(w))
                        found.push_back(w);
                    continue;
                }
                const std::vector<xcb_window_t> inside = children(w);
                next.insert(next.end(), inside.begin(), inside.end());
            }
            level = std::move(next);
        }
        return found;
    }

    // The popups (menus, tool tips: windows outside the window manager's care) that the
    // process `pid` shows.
    std::vector<xcb_window_t> shownPopupsOf(qint64 pid)
    {
        std::vector<xcb_window_t> popups = shownWindowsOf(pid);
        popups.erase(std::remove_if(popups.begin(), popups.end(), [&](xcb_window_t w) { return !overrideRedirect(w); }),
                     popups.end());
        return popups;
    }

    // Asks the window's program to close it, as a window manager does when the operator
    // clicks its close button (ICCCM WM_DELETE_WINDOW).
    void askToClose(xcb_window_t window)
    {
        sendClientMessage(window, "WM_PROTOCOLS", {atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME, 0, 0, 0});
    }

protected:
    xcb_connection_t* connection() const { return connection_; }

private:
    xcb_client_message_event_t clientMessage(xcb_window_t window, const char* type, const std::array<std::uint32_t, 5>& data)
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom(type);
        for (std::size_t i = 0; i < data.size(); ++i)
            event.data.data32[i] = data[i];
        return event;
    }
    void send(xcb_window_t destination, const xcb_client_message_event_t& event, std::uint32_t mask)
    {
        xcb_send_event(connection_, 0, destination, mask, reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_;
};

// Returns once the X server has handled every request this program's own windows sent it
// (a round trip on Qt's connection): what they drew is then on the screen.
inline void syncWithProgram()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t* own = x11 ? x11->connection() : nullptr)
        std::free(xcb_get_input_focus_reply(own, xcb_get_input_focus(own), nullptr));
}

// Named places in a window (its widgets, which have no window of their own on the
// server) as the X server shows them: where the window lies now, plus each place's
// position in it.
struct WindowPlaces {
    xcb_window_t window = 0;
    std::map<QString, QRect> inWindow;

    QRect onScreen(XServer& x, const QString& name) const { return inWindow.at(name).translated(x.onScreen(window).topLeft()); }
    QPoint centreOf(XServer& x, const QString& name) const { return onScreen(x, name).center(); }
};

// What the process `pid` shows of its menus: the name of the title (of `titles`, places
// of `places`) under which its first menu sits (its left edge at the title's, its top at
// the title's bottom, or its bottom at the title's top where it opened above), then
// " > menu" for each further menu that opened beside the one before (a submenu); "" when
// it shows none; else where its menus lie.
inline QString menusShown(XServer& x, qint64 pid, const WindowPlaces& places, const QStringList& titles)
{
    const std::vector<xcb_window_t> menus = x.shownPopupsOf(pid);  // bottom first: in the order they opened
    QString shown;
    QRect before;
    for (const xcb_window_t menu : menus) {
        const QRect at = x.onScreen(menu);
        if (before.isValid()) {
            const bool beside = std::abs(at.left() - before.right()) <= 10 || std::abs(at.right() - before.left()) <= 10;
            shown += beside ? QStringLiteral(" > menu") : QStringLiteral(" and a menu at %1,%2").arg(at.x()).arg(at.y());
        } else {
            shown = QStringLiteral("a menu at %1,%2 under no title").arg(at.x()).arg(at.y());
            for (const QString& title : titles) {
                const QRect t = places.onScreen(x, title);
                if (at.left() == t.left() &&
                    (std::abs(at.top() - (t.bottom() + 1)) <= 1 || std::abs(at.bottom() + 1 - t.top()) <= 1))
                    shown = title;
            }
        }
        before = at;
    }
    return shown;
}

// WM_NORMAL_HINTS as the window manager reads them: the window's own size (invalid when
// none is given) and its minimum.
struct SizeHints {
    QSize size;
    QSize minimum;
};
inline SizeHints sizeHints(XServer& x, xcb_window_t window)
{
    const std::vector<std::uint32_t> w = x.words(window, "WM_NORMAL_HINTS");
    SizeHints hints;
    if (w.size() < 9)
        return hints;
    if (w[0] & (kUserSize | kProgramSize))
        hints.size = QSize(int(w[3]), int(w[4]));
    if (w[0] & kSizeHintMin)
        hints.minimum = QSize(int(w[5]), int(w[6]));
    return hints;
}

} // namespace xserver
