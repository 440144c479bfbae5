/*
 * Routes window messages to attached clients by filtering a widget's events. A static table ties
 * message numbers to event types, with custom types where Qt has no counterpart. The first
 * attachment to a window records it under its handle and installs the filter; detaching the last
 * one removes both. A filtered event is looked up by widget, then by type, and passed to the
 * clients from a copied list.
 */
#include "skin/engine/subclasser.h"

#include "skin/engine/enginestate.h"
#include "skin/engine/errors.h"

#include <QCoreApplication>
#include <QWidget>

namespace vornform {
namespace {

// Custom event types of the messages that Qt has no event for: one fixed block above
// QEvent::User, so that every build and every host numbers them alike.
constexpr int kCustomBase = QEvent::User + 0x1000;

// WM_NCPAINT (0x85 = 133) becomes 1000 + 4096 + 133 = 5229. The sum has to stay within
// QEvent::MaxUser, 65535.
QEvent::Type custom(int message)
{
    return static_cast<QEvent::Type>(kCustomBase + message);
}

// eventTypeOf and messageOf both take the first row that matches, so a message or type entered
// twice would hide the later row. The last field is true exactly where the type comes from
// custom().
QVector<MessageMapping> buildTable()
{
    return {
        {WM_DESTROY, "WM_DESTROY", custom(WM_DESTROY), true},
        {WM_MOVE, "WM_MOVE", QEvent::Move, false},
        {WM_SIZE, "WM_SIZE", QEvent::Resize, false},
        {WM_ACTIVATE, "WM_ACTIVATE", QEvent::WindowActivate, false},
        {WM_SETTEXT, "WM_SETTEXT", QEvent::WindowTitleChange, false},
        {WM_PAINT, "WM_PAINT", QEvent::Paint, false},
        {WM_CLOSE, "WM_CLOSE", QEvent::Close, false},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW", QEvent::Show, false},
        {WM_ACTIVATEAPP, "WM_ACTIVATEAPP", custom(WM_ACTIVATEAPP), true},
        {WM_CANCELMODE, "WM_CANCELMODE", custom(WM_CANCELMODE), true},
        {WM_SETCURSOR, "WM_SETCURSOR", custom(WM_SETCURSOR), true},
        {WM_DRAWITEM, "WM_DRAWITEM", custom(WM_DRAWITEM), true},
        {WM_MEASUREITEM, "WM_MEASUREITEM", custom(WM_MEASUREITEM), true},
        {WM_STYLECHANGED, "WM_STYLECHANGED", QEvent::WindowStateChange, false},
        {WM_NCCALCSIZE, "WM_NCCALCSIZE", custom(WM_NCCALCSIZE), true},
        {WM_NCHITTEST, "WM_NCHITTEST", custom(WM_NCHITTEST), true},
        {WM_NCPAINT, "WM_NCPAINT", custom(WM_NCPAINT), true},
        {WM_NCACTIVATE, "WM_NCACTIVATE", QEvent::ActivationChange, false},
        {WM_NCMOUSEMOVE, "WM_NCMOUSEMOVE", custom(WM_NCMOUSEMOVE), true},
        {WM_NCLBUTTONDOWN, "WM_NCLBUTTONDOWN", custom(WM_NCLBUTTONDOWN), true},
        {WM_NCLBUTTONUP, "WM_NCLBUTTONUP", custom(WM_NCLBUTTONUP), true},
        {WM_NCLBUTTONDBLCLK, "WM_NCLBUTTONDBLCLK", custom(WM_NCLBUTTONDBLCLK), true},
        {WM_KEYDOWN, "WM_KEYDOWN", QEvent::KeyPress, false},
        {WM_KEYUP, "WM_KEYUP", QEvent::KeyRelease, false},
        {WM_COMMAND, "WM_COMMAND", custom(WM_COMMAND), true},
        {WM_SYSCOMMAND, "WM_SYSCOMMAND", custom(WM_SYSCOMMAND), true},
        {WM_TIMER, "WM_TIMER", QEvent::Timer, false},
        {WM_INITMENU, "WM_INITMENU", custom(WM_INITMENU), true},
        {WM_INITMENUPOPUP, "WM_INITMENUPOPUP", custom(WM_INITMENUPOPUP), true},
        {WM_MENUSELECT, "WM_MENUSELECT", custom(WM_MENUSELECT), true},
        {WM_MENUCHAR, "WM_MENUCHAR", custom(WM_MENUCHAR), true},
        {WM_MOUSEMOVE, "WM_MOUSEMOVE", QEvent::MouseMove, false},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN", QEvent::MouseButtonPress, false},
        {WM_LBUTTONUP, "WM_LBUTTONUP", QEvent::MouseButtonRelease, false},
        {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK", QEvent::MouseButtonDblClick, false},
        {WM_ENTERMENULOOP, "WM_ENTERMENULOOP", custom(WM_ENTERMENULOOP), true},
        {WM_EXITMENULOOP, "WM_EXITMENULOOP", custom(WM_EXITMENULOOP), true},
        {WM_MOUSELEAVE, "WM_MOUSELEAVE", QEvent::Leave, false},
    };
}

} // namespace

// The type is custom even for a message the table maps to a Qt event: WM_SIZE gives 1000 + 4096 +
// 5 = 5101, which clients attached to QEvent::Resize do not receive.
MessageEvent::MessageEvent(int msg, qint64 w, qint64 l)
    : QEvent(custom(msg)), message(msg), wParam(w), lParam(l)
{
}

const QVector<MessageMapping>& messageTable()
{
    static const QVector<MessageMapping> table = buildTable();
    return table;
}

QEvent::Type eventTypeOf(int message)
{
    for (const MessageMapping& m : messageTable())
        if (m.message == message)
            return m.type;
    return QEvent::None;
}

int messageOf(QEvent::Type type)
{
    for (const MessageMapping& m : messageTable())
        if (m.type == type)
            return m.message;
    return 0;
}

Subclasser::Subclasser() = default;

// A widget destroyed earlier has left a null QPointer and is skipped; the clients are not owned
// here.
Subclasser::~Subclasser()
{
    for (auto it = windows_.begin(); it != windows_.end(); ++it)
        if (it->widget)
            it->widget->removeEventFilter(this);
}

void Subclasser::attachMessage(ISubclass* client, quint32 hWnd, QEvent::Type type)
{
    QWidget* widget = EngineState::instance().handles().widgetOf(hWnd);
    if (!widget || !client)
        throw engineError(kInvalidWindow);
    auto it = windows_.find(hWnd);
    // The handle now names a live widget while the recorded one is gone, so the old clients and
    // count must not pass to the new window.
    if (it != windows_.end() && !it->widget) {  // a destroyed window's leftovers
        windows_.erase(it);
        it = windows_.end();
    }
    // Checked before the changes below, so a refused attachment leaves list, count and filter as
    // they were.
    if (it != windows_.end()) {
        for (const Client& c : it->clients.value(type))
            if (c.client == client)
                throw engineError(kAlreadyHandled);  // nothing changed
    }
    // The filter is installed once per window: installing it again on later attachments would move
    // it ahead of filters added in between.
    if (it == windows_.end()) {
        Window w;
        w.widget = widget;
        it = windows_.insert(hWnd, w);
        handleOfWidget_.insert(widget, hWnd);
        widget->installEventFilter(this);
    }
    ++it->count;
    it->clients[type].append(Client{client, client->subclassGuard()});
}

// Matches by pointer alone, so a client whose guard is gone can still be detached; until then it
// stays in the list and in the count.
void Subclasser::detachMessage(ISubclass* client, quint32 hWnd, QEvent::Type type)
{
    auto it = windows_.find(hWnd);
    if (it == windows_.end())
        return;
    auto list = it->clients.find(type);
    if (list == it->clients.end())
        return;
    int index = -1;
    for (int i = 0; i < list->size(); ++i)
        if ((*list)[i].client == client) {
            index = i;
            break;
        }
    if (index < 0)
        return;  // never attached: nothing changes
    list->removeAt(index);
    if (list->isEmpty())
        it->clients.erase(list);
    // The count spans message types: with two types attached, the first detach leaves 1 and keeps
    // the filter, the second reaches 0 and removes it.
    if (--it->count <= 0) {
        if (it->widget) {
            it->widget->removeEventFilter(this);
            handleOfWidget_.remove(it->widget.data());
        }
        windows_.erase(it);
    }
}

int Subclasser::attachmentCount(quint32 hWnd) const
{
    const auto it = windows_.constFind(hWnd);
    return it == windows_.constEnd() ? 0 : it->count;
}

QVector<ISubclass*> Subclasser::clients(quint32 hWnd, QEvent::Type type) const
{
    QVector<ISubclass*> out;
    const auto it = windows_.constFind(hWnd);
    if (it != windows_.constEnd())
        for (const Client& c : it->clients.value(type))
            out.append(c.client);
    return out;
}

bool Subclasser::isSubclassed(quint32 hWnd) const
{
    return windows_.contains(hWnd);
}

// QWidget::event is protected but QObject::event is public, hence the cast; the virtual call still
// reaches the widget's override. Bypassing sendEvent keeps the message from re-entering this
// filter. A widget that does not write the result leaves the value it held.
qint64 Subclasser::runOld(QWidget* widget, MessageEvent* message)
{
    if (!widget)
        return 0;
    // The widget's own handling, past every filter: the previous window procedure.
    static_cast<QObject*>(widget)->event(message);
    return message->result;
}

// The target is currentWindow_, which dispatchToClients sets before it calls a client, so this has
// to be called from within such a call.
qint64 Subclasser::callOldWindowProc(QEvent* event)
{
    // Qt's own events go on to the window after the clients: nothing runs here for them.
    auto* message = dynamic_cast<MessageEvent*>(event);
    return message ? runOld(currentWindow_.data(), message) : 0;
}

// sendEvent returns after delivery, so the event can live on the stack and its result is ready to
// read.
qint64 Subclasser::sendMessage(QWidget* window, int message, qint64 wParam, qint64 lParam)
{
    if (!window)
        return 0;
    MessageEvent event(message, wParam, lParam);
    QCoreApplication::sendEvent(window, &event);
    return event.result;
}

bool Subclasser::eventFilter(QObject* watched, QEvent* event)
{
    const quint32 hWnd = handleOfWidget_.value(watched, 0);
    if (hWnd == 0)
        return false;
    const auto it = windows_.constFind(hWnd);
    if (it == windows_.constEnd())
        return false;
    // A copy, because a client may attach or detach while it runs and so change the hashes. One
    // detached in mid-dispatch is still called this time if its guard lives; one added waits for
    // the next event.
    const QVector<Client> list = it->clients.value(event->type());
    if (list.isEmpty())
        return false;  // no client: the widget's own handling, as without the filter
    QPointer<QWidget> widget = it->widget;
    auto* message = dynamic_cast<MessageEvent*>(event);
    if (!message) {
        // Qt's own events (resize, show, title, state, activation, mouse): the clients see
        // them first, then Qt delivers them on, to the filters installed before this one
        // and to the widget, exactly as on a window that is not skinned.
        dispatchToClients(hWnd, widget, list, event, nullptr);
        return false;
    }
    // Engine messages exist only while skinned: the widget's own handling runs at most
    // once, before the first client or after the last, and delivery stops here.
    message->result = dispatchToClients(hWnd, widget, list, event, message);
    return true;
}

// For an engine message with live clients A and B: if A answers PreProcess, the order is widget,
// A, B and B's result stands. If A answers Consume and B PostProcess, it is A, B, widget and the
// widget's result stands. If A answers PostProcess and B Consume, the widget's handling is not run
// from here.
qint64 Subclasser::dispatchToClients(quint32 hWnd, const QPointer<QWidget>& widget, const QVector<Client>& list,
                                     QEvent* event, MessageEvent* message)
{
    // Only an engine message has the widget's own handling run among the clients.
    const bool ownHandling = message != nullptr;
    const QEvent::Type type = event->type();
    bool called = false;
    qint64 result = 0;
    // A std::exception ends the loop: the remaining clients are not called, and the result is the
    // last one stored, or 0.
    try {
        for (int i = 0; i < list.size(); ++i) {
            const Client& c = list[i];
            if (!c.guard) {  // a client that is gone: the previous procedure stands in
                if (ownHandling)
                    result = runOld(widget.data(), message);
                continue;
            }
            current_ = type;
            currentWindow_ = widget;
            if (ownHandling && i == 0 && c.client->msgResponse() == ISubclass::PreProcess && !called) {
                runOld(widget.data(), message);
                called = true;
            }
            // The widget's handling or msgResponse may have destroyed the client.
            if (!c.guard)
                continue;
            // Set again because the widget's handling may have sent another message through this
            // subclasser, whose dispatch leaves its own type and window here.
            current_ = type;
            currentWindow_ = widget;
            result = c.client->windowProc(hWnd, event);
            // The response is read after windowProc, so a client can choose it while handling the
            // message. The called flag prevents a second run when a lone client switches from
            // PreProcess to PostProcess meanwhile.
            if (ownHandling && i == list.size() - 1 && c.guard && c.client->msgResponse() == ISubclass::PostProcess &&
                !called) {
                result = runOld(widget.data(), message);
                called = true;
            }
        }
    } catch (const std::exception&) {
        // Nothing thrown leaves an event handler.
    }
    return result;
}

} // namespace vornform
