#pragma once
// Lets any number of client objects attach to single messages of a window. A window is
// a QWidget (known to clients by its 32-bit handle), a message an event type, and the
// window's previous procedure its own event(): the subclasser is an event filter that
// dispatches each attached event to its clients in attachment order.
// - Engine messages (MessageEvent, only while skinned): the widget's own handling runs
//   at most once, before the first client (pre-process) or after the last
//   (post-process), and delivery ends at the filter.
// - Qt's own events (resize, show, title, mouse, ...): the clients run, then Qt delivers
//   the event on as if the window were not skinned (to the filters installed before this
//   one, the window's layout and the widget). A client that needs a modal loop for one
//   of them starts it queued, after the event has been delivered.
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <cstdint>

class QWidget;

namespace vornform {

// Messages that have no QEvent of their own travel as this event (always of the
// message's custom type, never a Qt type a widget would cast), sent by the engine's
// own pieces through the subclasser (so that the dispatch order holds on real paths).
// A client's result travels in `result`.
class MessageEvent : public QEvent {
public:
    MessageEvent(int message, qint64 wParam = 0, qint64 lParam = 0);
    int message;  // the window message number (WM_NCPAINT, ...)
    qint64 wParam;
    qint64 lParam;
    qint64 result = 0;
};

// Window messages the engine speaks of, each mapped to the event type that carries it.
struct MessageMapping {
    int message;         // WM_ number
    const char* name;    // "WM_NCPAINT"
    QEvent::Type type;   // a Qt event type, or a custom type carried by MessageEvent
    bool custom;         // true: carried by MessageEvent
};
const QVector<MessageMapping>& messageTable();
// The event type of a window message; QEvent::None for a message the table lacks.
QEvent::Type eventTypeOf(int message);
// The window message of an event type; 0 when none.
int messageOf(QEvent::Type type);

// Window messages of the table.
enum WindowMessage : int {
    WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006,
    WM_SETTEXT = 0x000C, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_SHOWWINDOW = 0x0018,
    WM_ACTIVATEAPP = 0x001C, WM_CANCELMODE = 0x001F, WM_SETCURSOR = 0x0020,
    WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C, WM_STYLECHANGED = 0x007D,
    WM_NCCALCSIZE = 0x0083, WM_NCHITTEST = 0x0084, WM_NCPAINT = 0x0085, WM_NCACTIVATE = 0x0086,
    WM_NCMOUSEMOVE = 0x00A0, WM_NCLBUTTONDOWN = 0x00A1, WM_NCLBUTTONUP = 0x00A2,
    WM_NCLBUTTONDBLCLK = 0x00A3, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101,
    WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113, WM_INITMENU = 0x0116,
    WM_INITMENUPOPUP = 0x0117, WM_MENUSELECT = 0x011F, WM_MENUCHAR = 0x0120,
    WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203, WM_ENTERMENULOOP = 0x0211, WM_EXITMENULOOP = 0x0212,
    WM_MOUSELEAVE = 0x02A3,
};

// A client of the subclasser.
class ISubclass {
public:
    enum Response : std::int32_t { Consume = 0, PostProcess = 1, PreProcess = 2 };
    virtual ~ISubclass() = default;
    virtual std::int32_t msgResponse() const = 0;
    virtual void setMsgResponse(std::int32_t response) = 0;
    // Handles one message of the window `hWnd`; the result becomes the dispatch's
    // result unless the widget's own handling runs after it.
    virtual qint64 windowProc(quint32 hWnd, QEvent* event) { return 0; }
    // The object whose lifetime guards this client: a destroyed client is never called.
    virtual QObject* subclassGuard() = 0;
};

class Subclasser : public QObject {
public:
    Subclasser();
    ~Subclasser() override;

    // Attaches `client` to message `type` of window `hWnd`. Raises 13083 for a null or
    // destroyed window and 13082 (changing nothing) when the client already has it.
    void attachMessage(ISubclass* client, quint32 hWnd, QEvent::Type type);
    // Undoes one attachment; a pair never attached changes nothing.
    void detachMessage(ISubclass* client, quint32 hWnd, QEvent::Type type);
    // The message being dispatched; meaningful inside a client's calls.
    QEvent::Type currentMessage() const { return current_; }
    // Runs the widget's own handling of an engine message for the window being
    // dispatched and returns its result (the MessageEvent's result). For Qt's own events
    // it runs nothing and answers 0: Qt delivers them to the widget after the clients.
    qint64 callOldWindowProc(QEvent* event);
    // Sends a message through the window's subclass chain; its result.
    static qint64 sendMessage(QWidget* window, int message, qint64 wParam = 0, qint64 lParam = 0);

    // Bookkeeping, for the frame manager and tests: attachments on a window (its "C"
    // count) and clients of one message, in order.
    int attachmentCount(quint32 hWnd) const;
    QVector<ISubclass*> clients(quint32 hWnd, QEvent::Type type) const;
    bool isSubclassed(quint32 hWnd) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Client {
        ISubclass* client;
        QPointer<QObject> guard;
    };
    struct Window {
        QPointer<QWidget> widget;
        int count = 0;
        QHash<int, QVector<Client>> clients;
    };
    qint64 runOld(QWidget* widget, MessageEvent* message);
    // Calls the clients of one event in order; the result of the dispatch. `message` is
    // `event` when it is an engine message, else null.
    qint64 dispatchToClients(quint32 hWnd, const QPointer<QWidget>& widget, const QVector<Client>& list,
                             QEvent* event, MessageEvent* message);

    QHash<quint32, Window> windows_;
    QHash<const QObject*, quint32> handleOfWidget_;
    QEvent::Type current_ = QEvent::None;
    QPointer<QWidget> currentWindow_;
};

} // namespace vornform
