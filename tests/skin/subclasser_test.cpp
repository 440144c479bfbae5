// The message subclasser on real widgets: dispatch order with pre- and post-processing,
// results, the bookkeeping of attachments and the errors of AttachMessage.
#include "enginefixture.h"
#include "skin/engine/errors.h"
#include "skin/engine/subclasser.h"

#include <QCoreApplication>
#include <QWidget>
#include <memory>
#include <vector>

using namespace vornform;

namespace {

// A widget whose own handling of the test message is recorded: the previous procedure.
class Window : public QWidget {
public:
    std::vector<std::string>* log = nullptr;
    // Differs from every result the clients return (1, 2, 3, 5 and 0), so a sent message that
    // answers 77 was answered by the window itself.
    qint64 ownResult = 77;
    // With the default None, an ordinary Qt event passes through event() without leaving an entry
    // in the log.
    QEvent::Type ownLogged = QEvent::None;  // a Qt event type whose own handling is logged

protected:
    bool event(QEvent* e) override
    {
        // Engine messages are recognised by their C++ type, whatever event number they carry. They
        // end here: the result goes into the event and QWidget does not see it.
        if (auto* m = dynamic_cast<MessageEvent*>(e)) {
            if (log)
                log->push_back("old");
            m->result = ownResult;
            return true;
        }
        // Logging does not stop the event. It still goes on to QWidget, so the widget keeps
        // behaving as usual.
        if (log && e->type() == ownLogged)
            log->push_back("old");
        return QWidget::event(e);
    }
};

// An event filter of the host, installed on the window before any client.
class HostFilter : public QObject {
public:
    // Only a reference to the log is kept, so the vector has to outlive the filter.
    HostFilter(QEvent::Type type, std::vector<std::string>& log) : type_(type), log_(log) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == type_)
            log_.push_back("host filter");
        // True would end the delivery here, and the "old" entry expected after "host filter" would
        // be missing.
        return false;
    }

private:
    QEvent::Type type_;
    std::vector<std::string>& log_;
};

// A scripted client: it logs its name, notes the current message, runs an optional callback and
// answers a fixed result. The response can differ between clients, so a test can combine any two.
class Client : public QObject, public ISubclass {
public:
    Client(std::string name, std::int32_t response, qint64 result, std::vector<std::string>& log)
        : name_(std::move(name)), response_(response), result_(result), log_(log) {}
    std::int32_t msgResponse() const override { return response_; }
    void setMsgResponse(std::int32_t r) override { response_ = r; }
    // The name is logged before the callback runs, so whatever a nested send logs comes after it,
    // as in "B", "I".
    qint64 windowProc(quint32, QEvent* e) override
    {
        log_.push_back(name_);
        // Read before onCall, because a message sent from the callback replaces the subclasser's
        // current message.
        seen = EngineState::instance().subclasser().currentMessage();
        if (onCall)
            onCall(e);
        return result_;
    }
    // The client is its own guard object, so the guard disappears with the client. The test that
    // destroys a client without detaching it depends on this.
    QObject* subclassGuard() override { return this; }
    QEvent::Type seen = QEvent::None;
    std::function<void(QEvent*)> onCall;

private:
    std::string name_;
    std::int32_t response_;
    qint64 result_;
    std::vector<std::string>& log_;
};

constexpr int kMsg = WM_NCPAINT;

} // namespace

class SubclasserTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        window = std::make_unique<Window>();
        window->log = &log;
        // Attaching and detaching take the engine's handle, while sendMessage takes the widget
        // itself, so the fixture keeps both.
        hwnd = engine().handles().handleOf(window.get());
    }
    Subclasser& sub() { return engine().subclasser(); }
    qint64 send() { return Subclasser::sendMessage(window.get(), kMsg); }
    QEvent::Type type() const { return eventTypeOf(kMsg); }

    // Declared before the window, so it is destroyed after it: the window holds this vector's
    // address.
    std::vector<std::string> log;
    std::unique_ptr<Window> window;
    quint32 hwnd = 0;
};

// In each row the result is that of whoever ran last. "A pre, B post" runs old, A, B and answers
// 2; "A consume, B post" runs A, B, old and answers 77. The window's own handling runs at most
// once: after PreProcess has run it first, a later PostProcess does not run it again.
TEST_F(SubclasserTest, DispatchOrderTable)
{
    struct Case {
        const char* name;
        std::int32_t a, b;  // responses; b < 0: A alone
        std::vector<std::string> order;
        qint64 result;
    };
    const Case cases[] = {
        {"A pre, B post", ISubclass::PreProcess, ISubclass::PostProcess, {"old", "A", "B"}, 2},
        {"A alone post", ISubclass::PostProcess, -1, {"A", "old"}, 77},
        {"A alone consumes", ISubclass::Consume, -1, {"A"}, 1},
        {"A pre alone", ISubclass::PreProcess, -1, {"old", "A"}, 1},
        {"A consume, B post", ISubclass::Consume, ISubclass::PostProcess, {"A", "B", "old"}, 77},
        {"A post, B consume", ISubclass::PostProcess, ISubclass::Consume, {"A", "B"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // B is built in every row but attached only when it has a response. In the rows with -1
        // any "B" in the log would be an error.
        Client a("A", c.a, 1, log), b("B", c.b, 2, log);
        sub().attachMessage(&a, hwnd, type());
        if (c.b >= 0)
            sub().attachMessage(&b, hwnd, type());
        EXPECT_EQ(send(), c.result);
        EXPECT_EQ(log, c.order);
        EXPECT_EQ(a.seen, type());
        sub().detachMessage(&a, hwnd, type());
        if (c.b >= 0)
            sub().detachMessage(&b, hwnd, type());
        // Both clients are destroyed at the end of the round while the window is used again, so
        // nothing may stay attached.
        EXPECT_FALSE(sub().isSubclassed(hwnd));
    }
}

TEST_F(SubclasserTest, MessagesWithoutClientsGoToTheWindow)
{
    // A separate log for the client, so an unwanted call shows up even apart from the window's own
    // entry.
    std::vector<std::string> other;
    Client a("A", ISubclass::Consume, 1, other);
    sub().attachMessage(&a, hwnd, eventTypeOf(WM_NCHITTEST));
    EXPECT_EQ(send(), 77);
    EXPECT_EQ(log, std::vector<std::string>{"old"});
    EXPECT_TRUE(other.empty());
    sub().detachMessage(&a, hwnd, eventTypeOf(WM_NCHITTEST));
}

TEST_F(SubclasserTest, BookkeepingOfAttachmentsAndDetachOrder)
{
    Client a("A", 0, 1, log), b("B", 0, 2, log), c("C", 0, 3, log);
    sub().attachMessage(&a, hwnd, type());
    sub().attachMessage(&b, hwnd, type());
    sub().attachMessage(&c, hwnd, type());
    EXPECT_EQ(sub().attachmentCount(hwnd), 3);
    sub().detachMessage(&a, hwnd, type());
    // Removing the first client leaves the others in the order they were attached, which is also
    // the order in which they are called.
    EXPECT_EQ(sub().clients(hwnd, type()), (QVector<ISubclass*>{&b, &c}));
    EXPECT_EQ(sub().attachmentCount(hwnd), 2);
    // A pair never attached changes nothing.
    sub().detachMessage(&a, hwnd, type());
    // B is attached here, but for another message. An attachment is the pair of client and
    // message, so this must not remove B.
    sub().detachMessage(&b, hwnd, eventTypeOf(WM_NCHITTEST));
    EXPECT_EQ(sub().attachmentCount(hwnd), 2);
    EXPECT_EQ(sub().clients(hwnd, type()).size(), 2);
    sub().detachMessage(&b, hwnd, type());
    sub().detachMessage(&c, hwnd, type());
    EXPECT_FALSE(sub().isSubclassed(hwnd));
    log.clear();
    EXPECT_EQ(send(), 77) << "the window's own handling again";
    EXPECT_EQ(log, std::vector<std::string>{"old"});
}

TEST_F(SubclasserTest, AttachErrors)
{
    Client a("A", 0, 1, log);
    // Turns a thrown VbError into its number, and gives 0 when nothing was thrown, so success and
    // failure can be compared alike.
    auto number = [](const std::function<void()>& f) -> qint32 {
        try {
            f();
        } catch (const VbError& e) {
            return e.number;
        }
        return 0;
    };
    // The number is compared as a signed 32-bit value: 0x8004331B is -2147208421. Handle 0 and a
    // handle nobody was given fail alike, while a second attach of the same pair has its own
    // number, ending in 1A.
    EXPECT_EQ(number([&] { sub().attachMessage(&a, 0, type()); }), qint32(0x8004331Bu));
    EXPECT_EQ(number([&] { sub().attachMessage(&a, 999999, type()); }), qint32(0x8004331Bu));
    sub().attachMessage(&a, hwnd, type());
    EXPECT_EQ(number([&] { sub().attachMessage(&a, hwnd, type()); }), qint32(0x8004331Au));
    EXPECT_EQ(sub().attachmentCount(hwnd), 1) << "a refused attach changes nothing";
    sub().detachMessage(&a, hwnd, type());
    EXPECT_FALSE(sub().isSubclassed(hwnd));

    // The handle is taken while the widget lives and used after it is gone. It must then fail just
    // as an unknown handle does.
    auto gone = std::make_unique<QWidget>();
    const quint32 goneHandle = engine().handles().handleOf(gone.get());
    gone.reset();
    EXPECT_EQ(number([&] { sub().attachMessage(&a, goneHandle, type()); }), qint32(0x8004331Bu));
}

TEST_F(SubclasserTest, DestroyedClientIsNeverCalledAndNestedDispatchOverwritesTheCurrentMessage)
{
    auto a = std::make_unique<Client>("A", ISubclass::Consume, 1, log);
    Client b("B", ISubclass::Consume, 2, log);
    sub().attachMessage(a.get(), hwnd, type());
    sub().attachMessage(&b, hwnd, type());
    a.reset();  // gone without detaching: the window's own handling stands in
    EXPECT_EQ(send(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"old", "B"}));

    // A message sent from inside a client is dispatched again, reentrantly.
    Client inner("I", ISubclass::Consume, 5, log);
    sub().attachMessage(&inner, hwnd, eventTypeOf(WM_NCHITTEST));
    QEvent::Type after = QEvent::None;
    // The current message is read after the nested send has returned. It is still the nested one:
    // the outer message is not restored for the rest of B's call.
    b.onCall = [&](QEvent*) {
        Subclasser::sendMessage(window.get(), WM_NCHITTEST);
        after = sub().currentMessage();
    };
    log.clear();
    send();
    // The destroyed client's place is still filled by the window's own handling on this second
    // send. The nested message adds only "I", because its client consumes it.
    EXPECT_EQ(log, (std::vector<std::string>{"old", "B", "I"}));
    EXPECT_EQ(after, eventTypeOf(WM_NCHITTEST));
}

TEST_F(SubclasserTest, RealQtEventsReachClients)
{
    Client a("A", ISubclass::PreProcess, 0, log);
    sub().attachMessage(&a, hwnd, eventTypeOf(WM_SETTEXT));
    window->setWindowTitle(QStringLiteral("new title"));
    // The window's handling of the title event leaves no entry, because ownLogged is still None.
    EXPECT_EQ(log, std::vector<std::string>{"A"});
    EXPECT_EQ(eventTypeOf(WM_SETTEXT), QEvent::WindowTitleChange);
    EXPECT_EQ(messageOf(QEvent::WindowTitleChange), WM_SETTEXT);
    sub().detachMessage(&a, hwnd, eventTypeOf(WM_SETTEXT));
}

// Qt's own events are not the engine's to end: whatever the clients answer, they run first
// and Qt then delivers the event to the host's earlier filters and to the widget, once; a
// client's call of the previous procedure answers 0 and runs nothing.
TEST_F(SubclasserTest, QtEventsGoOnToTheHostsFiltersAndTheWindowAfterTheClients)
{
    const QEvent::Type title = eventTypeOf(WM_SETTEXT);
    window->ownLogged = title;
    HostFilter filter(title, log);
    // Installed before any client is attached. Qt calls the filter installed last first, so the
    // order of installation matters for the expected log.
    window->installEventFilter(&filter);
    for (std::int32_t response : {ISubclass::Consume, ISubclass::PostProcess, ISubclass::PreProcess}) {
        SCOPED_TRACE(response);
        log.clear();
        Client a("A", response, 1, log), b("B", response, 2, log);
        // Starts at -1, so the 0 expected below can only come from the call of the previous
        // procedure.
        qint64 previous = -1;
        b.onCall = [&](QEvent* e) { previous = sub().callOldWindowProc(e); };
        sub().attachMessage(&a, hwnd, title);
        sub().attachMessage(&b, hwnd, title);
        // The title contains the response and so changes in each round. Setting the title a window
        // already has would send no event.
        window->setWindowTitle(QStringLiteral("title %1").arg(response));
        // The same order for all three responses. For an engine message PreProcess would put "old"
        // first and Consume would leave it out.
        EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "host filter", "old"}));
        EXPECT_EQ(previous, 0);
        sub().detachMessage(&a, hwnd, title);
        sub().detachMessage(&b, hwnd, title);
    }
    // Engine messages still end at the subclasser: the host's filter never sees them.
    HostFilter messages(type(), log);
    window->installEventFilter(&messages);
    Client a("A", ISubclass::PostProcess, 1, log);
    sub().attachMessage(&a, hwnd, type());
    log.clear();
    EXPECT_EQ(send(), 77);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "old"}));
    sub().detachMessage(&a, hwnd, type());
}
