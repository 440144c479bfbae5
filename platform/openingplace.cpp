/*
 * Fits a window's frame into the work area of its screen as the window opens. A filter set by
 * placeOnOpening, or the window's own showEvent, calls placeOpeningWindow, which finds the frame's
 * margins, cuts the client size to what is left of the room and sets the position. Each such call
 * also leaves a FramedCheck on the window's native handle, which measures the real frame at the
 * first expose and corrects the place once. Both passes take their position from frameInRoom and
 * go through cutToRoom and putFrameAt, so they follow the same rules.
 */
#include "platform/openingplace.h"

#include "platform/windowframe.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace platform {

namespace {

// How long a window manager that says it tells frames may take to tell one.
constexpr std::chrono::milliseconds kFrameAnswerWait{500};

// xcb hands its replies over as malloc'd memory, so they are released with free, not delete.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Waits for the server's reply. A failed request gives XCB_ATOM_NONE, which callers can test for,
// rather than a null reply.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Looks for the request's atom in the list of features that the window manager publishes on the
// root window. False spares askFrame its whole wait under a manager that would not answer.
bool managerTellsFrames(xcb_connection_t* c)
{
    const xcb_atom_t wanted = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, rootOf(c), atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 1024),
                               nullptr),
        &std::free);
    // The value may be read as an array of atoms only in format 32; a property that is not set
    // comes back with format 0.
    if (!reply || reply->format != 32 || wanted == XCB_ATOM_NONE)
        return false;
    const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes and an atom takes 4, so 12 bytes are 3 atoms.
    const auto* last = first + xcb_get_property_value_length(reply.get()) / 4;
    return std::find(first, last, wanted) != last;
}

// Asks the window manager for the frame it will give the unmapped window and waits for
// its answer, on a connection of its own so that no event of Qt's is taken.
std::optional<QMargins> askFrame(xcb_window_t window)
{
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(c.get()) || !managerTellsFrames(c.get()))
        return std::nullopt;
    const xcb_atom_t extents = atom(c.get(), "_NET_FRAME_EXTENTS");
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Event masks are kept per client, so this leaves Qt's own selection on the window alone. It
    // has to come before the request, or a quick answer could be missed.
    xcb_change_window_attributes(c.get(), window, XCB_CW_EVENT_MASK, &mask);

    xcb_client_message_event_t request;
    std::memset(&request, 0, sizeof request);
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = atom(c.get(), "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(c.get(), 0, rootOf(c.get()), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    // Without the flush the request could stay in xcb's buffer while poll waits for its answer.
    xcb_flush(c.get());

    // The manager answers by setting the property (also when it holds the same value).
    const auto deadline = std::chrono::steady_clock::now() + kFrameAnswerWait;
    bool answered = false;
    while (!answered && !xcb_connection_has_error(c.get())) {
        // The queue is emptied before each poll: an event that xcb has already read no longer
        // makes the socket readable, and poll would sleep over it.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c.get())) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // The top bit of response_type marks events sent by another client and is masked off
            // before comparing. The type is tested first, because the other fields mean something
            // only in a property event.
            answered = answered || ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && change->window == window &&
                                    change->atom == extents);
            std::free(event);
        }
        // The time left is worked out anew each round, so unrelated events cannot stretch the wait
        // beyond the one deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (answered || left.count() <= 0)
            break;
        pollfd wait{xcb_get_file_descriptor(c.get()), POLLIN, 0};
        ::poll(&wait, 1, static_cast<int>(left.count()));
    }
    return answered ? frameExtentsOnServer(window) : std::nullopt;
}

const QWidget* ownerOf(const QWidget& window)
{
    return window.parentWidget() ? window.parentWidget()->window() : nullptr;
}

// A fixed size is held in Qt as equal minimum and maximum sizes.
bool resizable(const QWidget& window)
{
    return window.minimumSize() != window.maximumSize();
}

bool maximised(const QWidget& window)
{
    return window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

// Cuts a window that may be resized to the room, frame included.
void cutToRoom(QWidget& window, QMargins frame, QRect room)
{
    if (!resizable(window))
        return;
    // The minimum size wins over the room. With a room of 1920x1040 and margins of 5 left, right
    // and below and 30 above, the client may have 1910x1005; a window whose minimum height is 1100
    // still keeps 1100.
    const QSize fitted = window.size().boundedTo(room.size().shrunkBy(frame)).expandedTo(window.minimumSize());
    if (fitted != window.size())
        window.resize(fitted);
}

// setGeometry places the client area, so the margins are added: a frame at 100,100 with 5 left and
// 30 above puts the client at 105,130.
void putFrameAt(QWidget& window, QPoint frameTopLeft, QMargins frame)
{
    window.setGeometry(QRect(frameTopLeft + QPoint(frame.left(), frame.top()), window.size()));
}

// Once the window shows framed, its frame is read as the window manager made it and moved
// into the room when it is not (a manager that could not tell the frame beforehand, or
// that placed the window itself). Then it goes: later moves are the operator's.
class FramedCheck : public QObject {
public:
    static constexpr const char* kName = "openingFramedCheck";

    FramedCheck(QWidget& window, QRect room) : QObject(&window), window_(&window), room_(room)
    {
        // The name is how placeOpeningWindow finds a check left from an earlier showing.
        setObjectName(QLatin1String(kName));
        window.windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWindow* handle = qobject_cast<QWindow*>(watched);
        if (!handle || !window_)
            return false;
        // Hidden before it was exposed: the next showing installs a check of its own.
        if (event->type() == QEvent::Hide) {
            deleteLater();
        } else if (event->type() == QEvent::Expose && handle->isExposed()) {
            // Removed before the check, whose own move or resize may expose the window again. The
            // object is still inside its event handler here, hence deleteLater.
            handle->removeEventFilter(this);
            check(*window_);
            deleteLater();
        }
        return false;
    }

private:
    void check(QWidget& window)
    {
        if (maximised(window))
            return;
        const QMargins frame = frameMarginsNow(window);
        const QRect outer = frameGeometryNow(window);
        QRect placed = frameInRoom(outer, frame, room_);
        // Moving alone cannot help a frame larger than the room, so the size is cut first and the
        // place worked out again from the new size.
        if (resizable(window) && !room_.contains(outer)) {
            cutToRoom(window, frame, room_);
            placed = frameInRoom(QRect(placed.topLeft(), window.size().grownBy(frame)), frame, room_);
        }
        if (placed.topLeft() != outer.topLeft())
            putFrameAt(window, placed.topLeft(), frame);
    }

    QPointer<QWidget> window_;
    QRect room_;
};

class OpeningFilter : public QObject {
public:
    OpeningFilter(QWidget& window, OpeningPlace place) : QObject(&window), place_(place)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Spontaneous show events come from the window system, for instance when a minimised
        // window is restored; those leave the window where it was.
        if (event->type() == QEvent::Show && !event->spontaneous())
            placeOpeningWindow(*static_cast<QWidget*>(watched), place_);
        return false;
    }

private:
    OpeningPlace place_;
};

} // namespace

// QRect's right() is left + width - 1, hence the + 1 in the upper limits. In a room from 0 to
// 1919, a frame 400 wide wanted at 1800 goes to 1920 - 400 = 1520.
QRect frameInRoom(QRect wanted, QMargins frame, QRect room)
{
    QRect placed = wanted;
    if (wanted.width() <= room.width()) {
        placed.moveLeft(std::clamp(wanted.left(), room.left(), room.right() + 1 - wanted.width()));
    } else {
        // The frame is too wide but its client may still fit. With side borders of 5 and a client
        // of 1915 in a room 1920 wide, the frame may start anywhere from -5 to 0, and the client
        // stays inside. If the client is too wide as well, the frame's left edge goes to the
        // room's.
        const int client = wanted.width() - frame.left() - frame.right();
        const int lowest = room.left() - frame.left();
        placed.moveLeft(client <= room.width() ? std::clamp(wanted.left(), lowest, room.right() + 1 - client - frame.left())
                                               : room.left());
    }
    if (wanted.height() <= room.height())
        placed.moveTop(std::clamp(wanted.top(), room.top(), room.bottom() + 1 - wanted.height()));
    else
        placed.moveTop(room.top());
    return placed;
}

// Needs the native handle, so it does nothing on a window that has not been created yet or on a
// child widget. Under X11 it may block for as long as askFrame waits.
void placeOpeningWindow(QWidget& window, OpeningPlace place)
{
    QWindow* handle = window.windowHandle();
    const QWidget* owner = ownerOf(window);
    const bool ownerShown = owner && owner->isVisible();
    const QScreen* screen = ownerShown ? owner->screen() : window.screen();
    if (!window.isWindow() || !handle || !screen)
        return;
    const QRect room = screen->availableGeometry();
    // A window shown again before its last check ran would otherwise carry two. The new one is
    // installed ahead of the early returns below, so that maximised and AsPlaced windows have it
    // too.
    delete window.findChild<QObject*>(QLatin1String(FramedCheck::kName), Qt::FindDirectChildrenOnly);
    new FramedCheck(window, room);
    if (maximised(window))
        return;

    // The frame: told by the window manager, or the platform's own (offscreen); else the
    // owner's is the best guess until the window shows framed.
    std::optional<QMargins> frame;
    if (qtXConnection())
        frame = askFrame(static_cast<xcb_window_t>(handle->winId()));
    else if (!handle->frameMargins().isNull())
        frame = handle->frameMargins();
    if (!frame && ownerShown)
        frame = frameMarginsNow(*owner);
    const QMargins margins = frame.value_or(QMargins());

    // The size is cut for AsPlaced as well; only the position is left to others.
    cutToRoom(window, margins, room);
    if (place == OpeningPlace::AsPlaced)
        return;
    QRect outer(QPoint(), window.size().grownBy(margins));
    outer.moveCenter(place == OpeningPlace::OnOwner && ownerShown ? frameGeometryNow(*owner).center() : room.center());
    putFrameAt(window, frameInRoom(outer, margins, room).topLeft(), margins);
}

void placeOnOpening(QWidget& window, OpeningPlace place)
{
    new OpeningFilter(window, place);
}

} // namespace platform
