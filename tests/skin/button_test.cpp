// The skinned button as a host meets it: made by the class factory, driven by Qt's
// mouse, key, focus and shortcut events and by its members, with a scripted pointer and
// hand-driven timer ticks; what it draws is read from its persistent image.
#include "enginefixture.h"
#include "skin/controls/buttonpaint.h"
#include "skin/controls/registercontrols.h"
#include "skin/controls/vornbutton.h"
#include "skin/engine/artwork.h"
#include "skin/engine/classtable.h"
#include "skin/engine/errors.h"
#include "skin/engine/librarycore.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <functional>

// Qt's own route of a key press into the shortcut map (exported by QtGui; QTest uses it).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

using namespace vornform;

namespace {

// Dispatch ids by which the tests reach the button's members through invoke. The negative ones are
// OLE's stock ids, such as -501 for the back colour. dDisableRefresh and dRefresh are methods and
// go through call(); the others are properties and go through get() and put().
constexpr qint32 dBackColor = -501, dBackOver = 0x68030019, dEnabled = -514, dButtonType = 0x68030016,
                 dFontBold = 0x68030015, dColorScheme = 0x68030010, dMousePointer = 0x6803000E,
                 dMouseIcon = 0x6803000D, dHandPointer = 0x6803000C, dSoftBevel = 0x6803000B,
                 dPictureNormal = 0x6803000A, dPicturePosition = 0x68030008, dCheckBoxBehaviour = 0x68030004,
                 dValue = 0x68030003, dVersion = 0x68030002, dDisableRefresh = 0x6003003C, dRefresh = 0x6003003D,
                 dStyle = 0x68030001, dCaption = 0x68030000;

QString eventName(qint32 id)
{
    // The position in the table is the event id, so the order must match the control's event
    // numbers; the empty entry fills the unused id 0. An id outside 1 to 9 becomes "?", which
    // still lands in the log and makes a comparison fail.
    static const char* names[] = {"", "Click", "MouseDown", "MouseMove", "MouseUp", "KeyPress", "KeyDown", "KeyUp", "MouseOver", "MouseOut"};
    return id >= 1 && id <= 9 ? QString::fromLatin1(names[id]) : QStringLiteral("?");
}

// Puts one button on a 200 x 100 form and gives the tests the means to drive and watch it. Input
// goes in through mouse(), key(), get(), put() and call(); what the button raises comes back in
// log and reported, and its drawing is read with pixel(). The pointer and the timer are scripted,
// so hovering changes only when a test says so.
class ButtonTest : public EngineFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because engine() is used right after it. The probe is
        // installed and the control classes are registered before make() asks the library for a
        // button.
        EngineFixture::SetUp();
        engine().setPointerProbe(&probe);
        registerControls(library);
        host = std::make_unique<QWidget>();
        host->resize(200, 100);
        button = make();
    }
    void TearDown() override
    {
        // Destroying the form destroys the buttons on it, so they are gone before the base fixture
        // takes down the engine they work with.
        host.reset();
        EngineFixture::TearDown();
    }

    // A new button on the host form, as the host's loader makes one.
    VornButton* make(bool fresh = true)
    {
        const ClassInfo* info = classByName(QStringLiteral("VornButton"));
        Control* control = nullptr;
        EXPECT_EQ(library.create(info->clsid, info->iid, host.get(), &control), kOk);
        auto* b = dynamic_cast<VornButton*>(control);
        b->setGeometry(10, 10, 60, 24);
        // Tests that load a property bag pass false and call readProperties in place of initNew,
        // so that the values they see come from the bag and not from a new button's defaults.
        if (fresh)
            b->initNew();
        // Connected after initNew, so whatever is raised while the defaults are set stays out of
        // the lists. Each button made here writes to the same log and reported, including the
        // second and third buttons of the bag tests.
        QObject::connect(b, &ControlBase::eventRaised, b, [this](qint32 id, QVariantList& args) {
            QString entry = eventName(id);
            // These events are logged with their first argument: "MouseDown 1" is the left button,
            // "KeyDown 32" the space bar. The text is built before onEvent runs, so the log shows
            // the value the button sent and not what a handler made of it.
            if (id == VornButton::MouseDown || id == VornButton::MouseUp || id == VornButton::KeyDown || id == VornButton::KeyUp ||
                id == VornButton::KeyPress)
                entry += QLatin1Char(' ') + args.value(0).toString();
            // Mouse moves are left out, which lets the hover tests compare the whole log with just
            // MouseOver and MouseOut.
            if (id != VornButton::MouseMove)
                log << entry;
            // The handler gets the argument list by reference, and the button reads it again
            // afterwards. Writing 0 into the first argument of KeyDown therefore cancels the key,
            // as the event tests below rely on.
            if (onEvent)
                onEvent(id, args);
        });
        QObject::connect(b, &ControlBase::propertyChanged, b, [this](const QString& key) { reported << key; });
        return b;
    }

    // Reads a property of `b`, or of the fixture's button when `b` is null. A refused read fails
    // the test but still returns, with whatever invoke left in the result.
    QVariant get(qint32 id, VornButton* b = nullptr)
    {
        QVariantList args;
        QVariant result;
        Failure failure;
        EXPECT_TRUE((b ? b : button)->invoke(id, CallKind::PropertyGet, args, result, failure)) << failure.description.toStdString();
        return result;
    }
    // Writes a property. Without a `failure` pointer a refusal fails the test; with one, the
    // refusal is handed to the caller, who must check the return value and the error number.
    bool put(qint32 id, const QVariant& v, Failure* failure = nullptr, VornButton* b = nullptr)
    {
        QVariantList args{v};
        QVariant result;
        Failure f;
        const bool ok = (b ? b : button)->invoke(id, CallKind::PropertyPut, args, result, f);
        if (failure)
            *failure = f;
        else
            EXPECT_TRUE(ok) << f.description.toStdString();
        return ok;
    }
    void call(qint32 id)
    {
        QVariantList args;
        QVariant result;
        Failure f;
        EXPECT_TRUE(button->invoke(id, CallKind::Method, args, result, f));
    }

    // Sends the event straight to the button and returns after it has been handled. `at` is in the
    // button's own coordinates, and since no hit test takes place a point outside its 60 x 24 area
    // still arrives. `b` is the button that changed and `held` the ones down during the event,
    // which is what matters for a move.
    void mouse(QEvent::Type type, Qt::MouseButton b, QPoint at = {20, 10}, Qt::MouseButtons held = Qt::NoButton)
    {
        QMouseEvent e(type, at, button->mapToGlobal(at), b, held, Qt::NoModifier);
        QApplication::sendEvent(button, &e);
    }
    void click(Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, b, {20, 10}, b);
        mouse(QEvent::MouseButtonRelease, b);
    }
    // Sends one key event. `k` is the Qt key code and `text` the character it types; the two
    // surface separately, as in KeyDown 65 and KeyPress 97 for an "a".
    void key(QEvent::Type type, int k, const QString& text = {}, bool autoRepeat = false)
    {
        QKeyEvent e(type, k, Qt::NoModifier, text, autoRepeat);
        QApplication::sendEvent(button, &e);
    }

    // A new host form with a new button; the old ones go after, so that the engine's
    // state (which ends with the last control) stays.
    void fresh()
    {
        // log, reported and onEvent carry over to the new button, so a test that compares them has
        // to clear them after this call.
        auto next = std::make_unique<QWidget>();
        next->resize(200, 100);
        std::swap(host, next);
        button = make();
        next.reset();
    }

    // Drops the alpha byte, so expected colours must be masked with 0xFFFFFF as well before they
    // are compared.
    QRgb pixel(int x, int y) const { return button->surface().pixel(x, y) & 0xFFFFFF; }

    LibraryCore library;
    // Tests set probe.under to the widget that is to lie beneath the pointer; null means the
    // pointer is away from the button. A change is noticed at the next mouse move or timer tick,
    // not at the assignment.
    ScriptedProbe probe;
    std::unique_ptr<QWidget> host;
    // Belongs to the host form and is replaced by fresh(), so a pointer to it must not be kept
    // across that call.
    VornButton* button = nullptr;
    // Event names in the order they were raised, without mouse moves.
    QStringList log;
    // Property keys in the order the buttons announced them, as "VALUE" for a change of Value.
    QStringList reported;
    // Optional handler, run after the event has been logged; it stands in for the host's own event
    // code.
    std::function<void(qint32, QVariantList&)> onEvent;
};

} // namespace

// ---- picture clip ----------------------------------------------------------------------

TEST(PictureClip, CellsAreNumberedRowByRow)
{
    // Each pixel holds its own coordinates as red and green, so a cell's colours tell where it was
    // cut. With 2 rows and 4 columns the 52 x 26 strip gives cells of 13 x 13, and cell 5 must run
    // from (13, 13) to (25, 25). Numbers outside 0 to 7 give a null image.
    QImage strip(52, 26, QImage::Format_RGB32);
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 52; ++x)
            strip.setPixel(x, y, qRgb(x, y, 0));
    PictureClip clip(2, 4);
    clip.setPicture(strip);
    const QImage c5 = clip.cell(5);  // row 1, column 1
    ASSERT_EQ(c5.size(), QSize(13, 13));
    EXPECT_EQ(c5.pixel(0, 0) & 0xFFFFFF, qRgb(13, 13, 0) & 0xFFFFFF);
    EXPECT_EQ(c5.pixel(12, 12) & 0xFFFFFF, qRgb(25, 25, 0) & 0xFFFFFF);
    EXPECT_TRUE(clip.cell(8).isNull());
    EXPECT_TRUE(clip.cell(-1).isNull());

    // One row of five cells, the layout of the button strips: 90 x 21 gives cells of 18 x 21, so
    // cell 4 starts at column 72.
    PictureClip face(1, 5);
    EXPECT_TRUE(face.cell(0).isNull()) << "no picture yet";
    face.invoke(PictureClip::kPictureDispid, CallKind::PropertyPut, {loadBitmap(4003)});
    const QImage cell4 = face.invoke(PictureClip::kCellDispid, CallKind::PropertyGet, {4}).value<QImage>();
    ASSERT_EQ(cell4.size(), QSize(18, 21));
    EXPECT_EQ(cell4.pixel(3, 5), loadBitmap(4003).pixel(72 + 3, 5));
    // Through invoke a bad index throws, where cell() answers with a null image. The three cases
    // are an index past the last cell, a number too large for a 16-bit integer and a text that is
    // no number; the check accepts 380 (invalid value), 6 (overflow) or 13 (type mismatch) for
    // each.
    for (const QVariantList& bad : {QVariantList{5}, QVariantList{40000}, QVariantList{QStringLiteral("x")}}) {
        try {
            face.invoke(PictureClip::kCellDispid, CallKind::PropertyGet, bad);
            ADD_FAILURE() << "a cell that cannot be read";
        } catch (const VbError& e) {
            EXPECT_TRUE(e.number == 380 || e.number == 6 || e.number == 13);
        }
    }
    EXPECT_THROW(face.invoke(3, CallKind::PropertyGet, {}), VbError);
}

// ---- model and events ------------------------------------------------------------------

TEST_F(ButtonTest, NewButtonHasItsDefaults)
{
    EXPECT_EQ(get(dVersion).toString(), QStringLiteral("2.0.6"));
    EXPECT_EQ(button->caption(), QStringLiteral("VornButton"));
    EXPECT_EQ(button->style(), 1);
    // The strip of a skin is bitmap 4000 plus the style number, so style 1 shows 4001.
    EXPECT_EQ(button->clip().picture(), loadBitmap(4001));
    EXPECT_EQ(get(dButtonType).toInt(), 1);
    EXPECT_EQ(get(dBackColor).toUInt(), rgbColour(224, 224, 224));
    // The number of members a host can see; adding or removing one means changing this count.
    EXPECT_EQ(button->dispids().size(), 33);
    EXPECT_GT(button->drawings(), 0) << "the skin look is drawn at once";
    // The skin look: its top-left corner piece is the strip's cell 0.
    EXPECT_EQ(pixel(5, 1), loadBitmap(4001).pixel(5, 1) & 0xFFFFFF);
}

TEST_F(ButtonTest, EventLogs)
{
    // Each case pairs an action with the complete log it must leave, so a missing, extra or
    // misplaced event fails. For the left button and the space bar Click comes last, after MouseUp
    // or KeyUp.
    const std::vector<std::pair<const char*, std::pair<std::function<void()>, QStringList>>> cases = {
        {"left press and release", {[&] { click(); },
                                    {"MouseDown 1", "MouseUp 1", "Click"}}},
        {"right button", {[&] {
                              // The right button raises its mouse events but neither presses the
                              // face nor clicks. State 0 is the normal face and 2 the pressed one.
                              mouse(QEvent::MouseButtonPress, Qt::RightButton, {20, 10}, Qt::RightButton);
                              EXPECT_EQ(button->currentState(), 0) << "no pressed face";
                              mouse(QEvent::MouseButtonRelease, Qt::RightButton);
                          },
                          {"MouseDown 2", "MouseUp 2"}}},
        {"double click", {[&] {
                              // The second press of a double click arrives as a double-click
                              // event. It is reported as MouseDown and drawn pressed, but its
                              // release raises no further Click, so the pair clicks once.
                              click();
                              mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, {20, 10}, Qt::LeftButton);
                              EXPECT_EQ(button->currentState(), 2) << "the second press draws pressed";
                              mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
                          },
                          {"MouseDown 1", "MouseUp 1", "Click", "MouseDown 1", "MouseUp 1"}}},
        {"release outside", {[&] {
                                 // The button is 60 wide, so x = 200 is outside: MouseUp is still
                                 // raised but the click is dropped.
                                 mouse(QEvent::MouseButtonPress, Qt::LeftButton, {20, 10}, Qt::LeftButton);
                                 mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {200, 10});
                             },
                             {"MouseDown 1", "MouseUp 1"}}},
        {"space down and up", {[&] {
                                   // The space bar presses the face on the way down and clicks on
                                   // the way up.
                                   key(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
                                   EXPECT_EQ(button->currentState(), 2);
                                   key(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
                                   EXPECT_EQ(button->currentState(), 0);
                               },
                               {"KeyDown 32", "KeyPress 32", "KeyUp 32", "Click"}}},
        {"space with auto-repeat", {[&] {
                                        // Qt reports a held key as pairs of release and press
                                        // marked as auto-repeat. The repeated release is
                                        // swallowed, while the repeated press raises KeyDown and
                                        // KeyPress again; the one real release at the end gives
                                        // KeyUp and a single Click.
                                        key(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
                                        key(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "), true);
                                        key(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "), true);
                                        key(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
                                    },
                                    {"KeyDown 32", "KeyPress 32", "KeyDown 32", "KeyPress 32", "KeyUp 32", "Click"}}},
        {"space held while another key is released", {[&] {
                                                          // Releasing any other key while the space bar is
                                                          // down calls off the click, so the final KeyUp 32 is
                                                          // not followed by one.
                                                          key(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
                                                          key(QEvent::KeyPress, Qt::Key_A, QStringLiteral("a"));
                                                          key(QEvent::KeyRelease, Qt::Key_A, QStringLiteral("a"));
                                                          key(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
                                                      },
                                                      {"KeyDown 32", "KeyPress 32", "KeyDown 65", "KeyPress 97", "KeyUp 65", "KeyUp 32"}}},
        {"a KeyDown handler that clears KeyCode", {[&] {
                                                       // A zeroed key code stops the button from pressing
                                                       // itself, and without that press the release does
                                                       // not click. KeyPress still comes through with 32,
                                                       // since it carries the character and not the code
                                                       // the handler cleared.
                                                       onEvent = [](qint32 id, QVariantList& a) {
                                                           if (id == VornButton::KeyDown)
                                                               a[0] = 0;
                                                       };
                                                       key(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
                                                       EXPECT_EQ(button->currentState(), 0) << "no pressed look";
                                                       key(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
                                                   },
                                                   {"KeyDown 32", "KeyPress 32", "KeyUp 32"}}},
        {"a MouseDown handler that makes it the right button", {[&] {
                                                                    // The log keeps the original 1, but the button goes
                                                                    // on with the 2 written by the handler and treats
                                                                    // the press as one of the right button: no Click
                                                                    // follows.
                                                                    onEvent = [](qint32 id, QVariantList& a) {
                                                                        if (id == VornButton::MouseDown)
                                                                            a[0] = 2;
                                                                    };
                                                                    click();
                                                                },
                                                                {"MouseDown 1", "MouseUp 1"}}},
    };
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        // The previous case may have left the button pressed or a handler installed, so each case
        // gets a new button. The log is cleared after fresh(), which drops anything raised while
        // the old button went away.
        fresh();
        log.clear();
        onEvent = nullptr;
        c.first();
        EXPECT_EQ(log, c.second);
    }
}

TEST_F(ButtonTest, CheckBoxBehaviourTogglesOnClicksButNotOnPuts)
{
    // Value follows the clicks from here on: False, one click makes it True, a double click counts
    // as one click and makes it False, and the space bar makes it True again.
    put(dCheckBoxBehaviour, true);
    click();
    EXPECT_TRUE(button->value());
    EXPECT_EQ(button->currentState(), 2) << "stays pressed while Value is True";
    // A double click toggles once more only.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, {20, 10}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
    mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, {20, 10}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_FALSE(button->value());
    EXPECT_EQ(button->currentState(), 0);
    key(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
    key(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_TRUE(button->value());
    log.clear();
    reported.clear();
    // Setting Value from code redraws the face and reports the change once, but must not look like
    // a click, or a host that sets Value inside its Click handler would call itself.
    put(dValue, false);
    EXPECT_FALSE(button->value());
    EXPECT_EQ(button->currentState(), 0);
    EXPECT_TRUE(log.isEmpty()) << "a put raises no Click";
    EXPECT_EQ(reported, QStringList{QStringLiteral("VALUE")});
}

TEST_F(ButtonTest, DisabledButtonGivesNoClick)
{
    put(dEnabled, false);
    EXPECT_FALSE(button->isEnabled());
    log.clear();
    // Qt delivers no mouse or key to a disabled widget; an access key does not click it.
    put(dCaption, QStringLiteral("&Go"));
    // Access keys travel through Qt's shortcut map, which matches them against the active window.
    // Without a shown and active form the key would go nowhere and the test would pass without
    // proving anything.
    host->show();
    QApplication::setActiveWindow(host.get());
    qt_sendShortcutOverrideEvent(button, 0, Qt::Key_G, Qt::AltModifier, QStringLiteral("g"), false, 1);
    EXPECT_FALSE(log.contains(QStringLiteral("Click")));
}

TEST_F(ButtonTest, AccessKeyClicks)
{
    put(dCaption, QStringLiteral("&OK"));
    // The key is kept in lower case, whatever the caption uses.
    EXPECT_EQ(button->accessKey(), QLatin1Char('o'));
    host->show();
    QApplication::setActiveWindow(host.get());
    log.clear();
    // The shortcut map reports the key as consumed. The click comes alone, without the key or
    // mouse events that go with a real press.
    EXPECT_TRUE(qt_sendShortcutOverrideEvent(button, 0, Qt::Key_O, Qt::AltModifier, QStringLiteral("o"), false, 1));
    EXPECT_EQ(log, QStringList{QStringLiteral("Click")});
}

TEST_F(ButtonTest, AccessKeyTable)
{
    // A single ampersand marks the character after it, a doubled one is literal text and one at
    // the end marks nothing. In "a&&&b" the first two are the literal and the third marks b. A
    // null QChar means the caption has no access key.
    const struct { const char* caption; QChar key; } cases[] = {
        {"&Open", QLatin1Char('o')},
        {"Save && &Exit", QLatin1Char('e')},
        {"A && B && C", QChar()},
        {"Stop&", QChar()},
        {"&", QChar()},
        {"X", QChar()},
        {"a&&&b", QLatin1Char('b')},
        {"x&&y&&z", QChar()},  // the ampersand after the escaped one is doubled too
        {"&&x&y", QLatin1Char('y')},
        {"", QChar()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        put(dCaption, QString::fromUtf8(c.caption));
        EXPECT_EQ(button->accessKey(), c.key);
    }
}

TEST_F(ButtonTest, ArrowKeysMoveTheFocusUnlessTheHandlerClearsThem)
{
    // The arrow key needs another focusable widget on the form to move to. `after` is created once
    // the form is visible, and Qt does not show such a child by itself, hence the explicit show().
    auto* before = new QWidget(host.get());
    before->setFocusPolicy(Qt::StrongFocus);
    host->show();
    QApplication::setActiveWindow(host.get());
    auto* after = new QWidget(host.get());
    after->setFocusPolicy(Qt::StrongFocus);
    after->show();
    before->show();
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    // Clearing the key code in KeyDown keeps the arrow from moving the focus; the same key without
    // a handler then moves it, which proves that the handler made the difference.
    onEvent = [](qint32 id, QVariantList& a) {
        if (id == VornButton::KeyDown)
            a[0] = 0;
    };
    key(QEvent::KeyPress, Qt::Key_Right);
    EXPECT_TRUE(button->hasFocus());
    onEvent = nullptr;
    key(QEvent::KeyPress, Qt::Key_Right);
    EXPECT_FALSE(button->hasFocus());
}

TEST_F(ButtonTest, HoverStartsOnceAndEndsAtTheFirstTickOutside)
{
    // The first move over the button starts the hover and the second must not raise MouseOver
    // again. No leave event is sent anywhere in this test: the button finds out that the pointer
    // has gone by asking the probe at each timer tick.
    probe.under = button;
    mouse(QEvent::MouseMove, Qt::NoButton);
    mouse(QEvent::MouseMove, Qt::NoButton, {25, 12});
    EXPECT_TRUE(button->isHovering());
    EXPECT_EQ(log, QStringList{QStringLiteral("MouseOver")});
    ticks.advance(30);
    EXPECT_TRUE(button->isHovering()) << "still over the button";
    // One tick with the pointer over the form instead of the button ends the hover. The further
    // ticks must not repeat MouseOut, and a later move may start a new hover.
    probe.under = host.get();
    ticks.advance(10);
    EXPECT_FALSE(button->isHovering());
    ticks.advance(50);
    EXPECT_EQ(log, (QStringList{QStringLiteral("MouseOver"), QStringLiteral("MouseOut")}));
    probe.under = button;
    mouse(QEvent::MouseMove, Qt::NoButton);
    EXPECT_EQ(log.count(QStringLiteral("MouseOver")), 2);

    // A move with the left button held never starts the hover.
    ticks.advance(10);
    // Ends the hover started above, so that the next move begins from a button that is not
    // hovering.
    probe.under = nullptr;
    ticks.advance(10);
    log.clear();
    probe.under = button;
    // With the left button held the move shows the pressed face instead. The log stays empty
    // because moves are not recorded and no MouseOver is raised.
    mouse(QEvent::MouseMove, Qt::NoButton, {20, 10}, Qt::LeftButton);
    EXPECT_FALSE(button->isHovering());
    EXPECT_EQ(button->currentState(), 2);
    EXPECT_TRUE(log.isEmpty());
}

// ---- persistence -----------------------------------------------------------------------

TEST_F(ButtonTest, BagRoundTrip)
{
    // A button with the default style 1 writes no Style key, and a bag without that key loads as
    // style 1, so the round trip holds although the key is missing.
    const QVariantMap saved = button->writeProperties();
    EXPECT_FALSE(saved.contains(QStringLiteral("Style")));
    EXPECT_EQ(saved.value(QStringLiteral("Caption")).toString(), QStringLiteral("VornButton"));
    for (const char* k : {"BTYPE", "ENAB", "FONT", "COLTYPE", "FOCUSR", "BCOL", "BCOLO", "FCOL", "FCOLO", "MCOL", "MPTR",
                          "UMCOL", "SOFT", "PICPOS", "NGREY", "FX", "HAND", "CHECK", "VALUE"})
        EXPECT_TRUE(saved.contains(QString::fromLatin1(k))) << k;

    VornButton* again = make(false);
    Failure failure;
    ASSERT_TRUE(again->readProperties(saved, failure)) << failure.description.toStdString();
    EXPECT_EQ(again->style(), 1);
    EXPECT_EQ(again->caption(), QStringLiteral("VornButton"));
    // Writing the loaded button again must give the same bag, which covers the properties that are
    // not compared one by one.
    EXPECT_EQ(again->writeProperties(), saved);

    // An empty bag does not give the defaults of initNew: the caption becomes "Label1" and not
    // "VornButton".
    VornButton* bare = make(false);
    ASSERT_TRUE(bare->readProperties({}, failure));
    EXPECT_EQ(bare->caption(), QStringLiteral("Label1"));

    // Pictures keep their kind; an icon through the bag is still an icon.
    QImage icon(16, 16, QImage::Format_ARGB32);
    // A transparent icon with one red pixel. The bag has to record that it was an icon, because an
    // icon and a bitmap come back as different variant types.
    icon.fill(Qt::transparent);
    icon.setPixel(3, 3, qRgb(200, 0, 0));
    put(dPictureNormal, QIcon(QPixmap::fromImage(icon)));
    VornButton* withPicture = make(false);
    ASSERT_TRUE(withPicture->readProperties(button->writeProperties(), failure));
    EXPECT_EQ(get(dPictureNormal, withPicture).typeId(), QMetaType::QIcon);
    EXPECT_EQ(withPicture->pictureSize(), QSize(16, 16));
}

TEST_F(ButtonTest, BagStyleDrawsItsStripAtOnce)
{
    VornButton* b = make(false);
    Failure failure;
    // Reading the bag must already draw: the surface is compared without a show or a Refresh in
    // between. Pixel (5, 1) lies in the top-left corner piece, which is copied from the strip
    // without stretching.
    ASSERT_TRUE(b->readProperties({{QStringLiteral("Style"), 5}}, failure));
    EXPECT_EQ(b->style(), 5);
    EXPECT_EQ(b->clip().picture(), loadBitmap(4005));
    EXPECT_EQ(b->surface().pixel(5, 1), loadBitmap(4005).pixel(5, 1));

    // A saved skin without a strip loads as skin 1.
    VornButton* c = make(false);
    // Loading is more lenient than the property: 24 falls back to skin 1 here, while putting 24
    // into Style fails with error 326.
    ASSERT_TRUE(c->readProperties({{QStringLiteral("Style"), 24}}, failure));
    EXPECT_EQ(c->style(), 1);
    EXPECT_EQ(c->clip().picture(), loadBitmap(4001));
}

TEST_F(ButtonTest, StyleOutsideTheSkinsIsRefusedBeforeAnythingChanges)
{
    // Starts from a style other than the default, so that a button falling back to its default
    // would be noticed as well.
    put(dStyle, 7);
    reported.clear();
    const int drawn = button->drawings();
    const QImage before = button->surface();
    for (int bad : {24, -1, 100000}) {
        Failure failure;
        EXPECT_FALSE(put(dStyle, bad, &failure));
        EXPECT_EQ(failure.number, 326);
        // The message names the bitmap that was looked for: 4024 for style 24 and 3999 for -1.
        EXPECT_TRUE(failure.description.contains(QString::number(4000 + bad)));
    }
    EXPECT_EQ(get(dStyle).toInt(), 7);
    EXPECT_EQ(button->clip().picture(), loadBitmap(4007));
    // The count of drawings and the image are both compared, since a redraw with the old skin
    // would leave the image the same.
    EXPECT_EQ(button->drawings(), drawn);
    EXPECT_EQ(button->surface(), before);
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(ButtonTest, HandInTheBag)
{
    QImage arrow(32, 32, QImage::Format_ARGB32);
    arrow.fill(Qt::black);
    const QVariant icon = pictureObjectToBag(Picture{arrow, true, QPoint(4, 5)});
    Failure failure;
    VornButton* off = make(false);
    // Pointer 99 means the custom picture in MICON. HAND False in a bag leaves MPTR and MICON as
    // read, although the property set to False at run time resets both. The hot spot (4, 5) has to
    // survive loading and saving.
    ASSERT_TRUE(off->readProperties({{QStringLiteral("HAND"), false}, {QStringLiteral("MPTR"), 99}, {QStringLiteral("MICON"), icon}}, failure));
    EXPECT_EQ(get(dMousePointer, off).toInt(), 99) << "the pointer just read stays";
    EXPECT_FALSE(get(dMouseIcon, off).isNull());
    EXPECT_EQ(off->cursor().hotSpot(), QPoint(4, 5));
    EXPECT_EQ(pictureObjectFromBag(off->writeProperties().value(QStringLiteral("MICON"))).hotSpot, QPoint(4, 5));

    VornButton* on = make(false);
    // HAND True wins over the pointer in the same bag: the 2 is replaced by 99 with the engine's
    // own hand cursor as the picture.
    ASSERT_TRUE(on->readProperties({{QStringLiteral("HAND"), true}, {QStringLiteral("MPTR"), 2}}, failure));
    EXPECT_EQ(get(dMousePointer, on).toInt(), 99);
    EXPECT_EQ(get(dMouseIcon, on).value<QIcon>().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
              loadPicture(art::Family::Cursor, 0).convertToFormat(QImage::Format_ARGB32));

    // The setter at run time: False gives the arrow and no custom pointer.
    put(dHandPointer, false, nullptr, on);
    // The run-time setter writes 1 into MousePointer, so the earlier 2 from the bag does not come
    // back.
    EXPECT_EQ(get(dMousePointer, on).toInt(), 1);
    EXPECT_TRUE(get(dMouseIcon, on).isNull());
    EXPECT_EQ(on->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ButtonTest, RefusedBagChangesNothing)
{
    put(dCaption, QStringLiteral("Keep"));
    // Values other than the defaults, so that a button reset by a refused bag would differ from
    // `before`.
    put(dButtonType, 4);
    const QVariantMap before = button->writeProperties();
    // The first bag holds a valid BTYPE next to an MPTR that overflows: a loader that stored
    // values as it read them would leave look 3 behind. The others hold values of the wrong type.
    // Error 6 is an overflow and 13 a type mismatch.
    const QVariantMap bad[] = {
        {{QStringLiteral("BTYPE"), 3}, {QStringLiteral("MPTR"), 70000}},
        {{QStringLiteral("BCOL"), QStringLiteral("red")}},
        {{QStringLiteral("FONT"), 12}},
        {{QStringLiteral("PICN"), QStringLiteral("not a picture")}},
        {{QStringLiteral("Caption"), QVariantList{1, 2}}},
    };
    for (const QVariantMap& b : bad) {
        Failure failure;
        EXPECT_FALSE(button->readProperties(b, failure));
        EXPECT_TRUE(failure.number == 6 || failure.number == 13) << failure.number;
        EXPECT_EQ(button->writeProperties(), before);
    }
}

TEST_F(ButtonTest, MousePointerTable)
{
    // Visual Basic's pointer codes and the Qt cursors that stand for them. Some share a shape: 1
    // and 4 both give the arrow, 5 and 15 both the four-way arrow.
    const struct { int code; Qt::CursorShape shape; } cases[] = {
        {1, Qt::ArrowCursor}, {2, Qt::CrossCursor}, {3, Qt::IBeamCursor}, {4, Qt::ArrowCursor},
        {5, Qt::SizeAllCursor}, {6, Qt::SizeBDiagCursor}, {7, Qt::SizeVerCursor}, {8, Qt::SizeFDiagCursor},
        {9, Qt::SizeHorCursor}, {10, Qt::UpArrowCursor}, {11, Qt::WaitCursor}, {12, Qt::ForbiddenCursor},
        {13, Qt::BusyCursor}, {14, Qt::WhatsThisCursor}, {15, Qt::SizeAllCursor},
    };
    for (const auto& c : cases) {
        put(dMousePointer, c.code);
        EXPECT_EQ(button->cursor().shape(), c.shape) << c.code;
    }
    put(dMousePointer, 0);
    // Code 0 removes the button's own cursor, so Qt shows the one of the parent. A code that does
    // not fit a 16-bit integer is refused with an overflow.
    EXPECT_FALSE(button->testAttribute(Qt::WA_SetCursor));
    Failure failure;
    EXPECT_FALSE(put(dMousePointer, 40000, &failure));
    EXPECT_EQ(failure.number, 6);
}

TEST_F(ButtonTest, DisableRefreshHoldsEveryDrawingUntilRefresh)
{
    const int drawn = button->drawings();
    call(dDisableRefresh);
    // Each of these puts would redraw the button by itself; while refreshing is off the count of
    // drawings must stand still.
    put(dBackColor, 0x123456);
    put(dCaption, QStringLiteral("Later"));
    put(dButtonType, 2);
    put(dStyle, 3);
    EXPECT_EQ(button->drawings(), drawn);
    call(dRefresh);
    // A single drawing catches up on all four puts. In look 2 pixel (1, 1) is the inner light
    // edge, and the default scheme takes it from system colour 0x16, not from the BackColor put
    // above.
    EXPECT_EQ(button->drawings(), drawn + 1);
    EXPECT_EQ(pixel(1, 1), toQRgb(getRgbColor(0x80000016u)) & 0xFFFFFF) << "the look of the puts";

    // A non-forced redraw with nothing changed draws nothing.
    const int now = button->drawings();
    // A release without a press leaves the state as it was, so the button asks for a redraw that
    // is not forced and nothing is drawn.
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(button->drawings(), now);
}

TEST_F(ButtonTest, DesignTimeRules)
{
    // At run time BackColor and ButtonType are taken alone: the hover colour keeps its value and
    // look 5 leaves the font as it is.
    put(dBackColor, 0x111111);
    EXPECT_NE(get(dBackOver).toUInt(), 0x111111u);
    put(dButtonType, 5);
    EXPECT_FALSE(get(dFontBold).toBool());

    Ambient design;
    // In the host's designer the same puts carry others along: BackColor also sets the hover
    // colour, and changing to look 5 makes the font bold.
    design.userMode = false;
    button->setAmbient(design);
    put(dBackColor, 0x222222);
    EXPECT_EQ(get(dBackOver).toUInt(), 0x222222u);
    // The button already has look 5 from above, so it goes to look 2 first to make the next put a
    // real change.
    put(dButtonType, 2);
    put(dButtonType, 5);
    EXPECT_TRUE(get(dFontBold).toBool());
}

// ---- layout and caption ----------------------------------------------------------------

TEST_F(ButtonTest, CaptionAndPictureLayout)
{
    host->show();
    button->resize(120, 60);
    QImage pic(16, 12, QImage::Format_RGB32);
    pic.fill(qRgb(0, 0, 255));
    put(dPictureNormal, QPixmap::fromImage(pic));
    put(dCaption, QStringLiteral("OK"));
    // The expected size is measured with the button's own font (-512 is the stock font id) and
    // with the button as the device, so the numbers hold whatever font the machine supplies.
    const QVariantList fontValue{get(-512)};
    const QFontMetrics metrics(fontValue.first().value<QFont>(), button);
    const QRect text = metrics.boundingRect(QRect(0, 0, 1000, 1000), Qt::TextWordWrap | Qt::TextShowMnemonic, QStringLiteral("OK"));
    const int tw = text.width(), th = text.height();
    const int W = 120, H = 60, pw = 16, ph = 12;
    // picX and picY hold just the centred coordinate. Where the other one depends on the caption
    // it is left 0 here and worked out from the caption rectangle in the switch below.
    struct Expect { int left, top, picX, picY; };
    // Each caption is shifted by half of the space left over. For position 0, a text 20 wide would
    // start at 17 + (120 - 37) / 2 = 58, and the picture would stand at 58 - 16 - 4 = 38. The
    // centred picture coordinates are (120 - 16) / 2 = 52 and (60 - 12) / 2 = 24. The divisions
    // are whole-number ones, as in the control.
    const Expect expected[] = {
        // 0 left: start (pw + 1, 1); dx = (W - (pw + 1 + tw)) / 2
        {pw + 1 + (W - (pw + 1 + tw)) / 2, 1 + (H - (1 + th)) / 2, 0, (H - ph) / 2},
        // 1 right
        {1 + (W - (1 + tw) - pw - 4) / 2, 1 + (H - (1 + th)) / 2, 0, (H - ph) / 2},
        // 2 top
        {1 + (W - (1 + tw)) / 2, ph + 1 + (H - (ph + 1 + th)) / 2, (W - pw) / 2, 0},
        // 3 bottom
        {1 + (W - (1 + tw)) / 2, 1 + (H - (1 + th) - ph - 4) / 2, (W - pw) / 2, 0},
        // 4 background
        {1 + (W - (1 + tw)) / 2, 1 + (H - (1 + th)) / 2, (W - pw) / 2, (H - ph) / 2},
    };
    for (int pos = 0; pos <= 4; ++pos) {
        SCOPED_TRACE(pos);
        put(dPicturePosition, pos);
        const WinRect r = button->captionRect();
        EXPECT_EQ(r.left, expected[pos].left);
        EXPECT_EQ(r.top, expected[pos].top);
        EXPECT_EQ(r.right - r.left, tw);
        EXPECT_EQ(r.bottom - r.top, th);
        const QPoint p = button->picturePosition();
        // The picture keeps 4 pixels from the caption when beside it and 2 when above or below; as
        // a background it ignores the caption.
        switch (pos) {
        case 0: EXPECT_EQ(p, QPoint(r.left - pw - 4, expected[0].picY)); break;
        case 1: EXPECT_EQ(p, QPoint(r.right + 4, expected[1].picY)); break;
        case 2: EXPECT_EQ(p, QPoint(expected[2].picX, r.top - ph - 2)); break;
        case 3: EXPECT_EQ(p, QPoint(expected[3].picX, r.bottom + 2)); break;
        case 4: EXPECT_EQ(p, QPoint(expected[4].picX, expected[4].picY)); break;
        }
    }
    // A position outside 0-4 keeps the previous start rectangle without centring, and
    // the picture where it was.
    const QPoint lastPic = button->picturePosition();
    put(dPicturePosition, 9);
    EXPECT_EQ(button->captionRect().left, 1);
    EXPECT_EQ(button->captionRect().top, 1);
    EXPECT_EQ(button->picturePosition(), lastPic);

    // A blank caption centres the picture.
    put(dPicturePosition, 0);
    put(dCaption, QStringLiteral("   "));
    // Spaces alone count as no caption, so position 0 no longer puts the picture to the left; it
    // sits at (52, 24).
    EXPECT_EQ(button->picturePosition(), QPoint((W - pw) / 2, (H - ph) / 2));

    // A caption wider than the face wraps inside the start rectangle.
    put(dPicturePosition, 4);
    put(dCaption, QStringLiteral("one two three four five six seven"));
    const WinRect wrapped = button->captionRect();
    // The start rectangle is 3 pixels narrower than the face. More than one line's height proves
    // that the text wrapped and was not cut off.
    EXPECT_LE(wrapped.right - wrapped.left, W - 3);
    EXPECT_GT(wrapped.bottom - wrapped.top, th);
}

TEST_F(ButtonTest, CaptionThatJustFitsStaysOnOneLine)
{
    // The caption is drawn clipped to its measured rectangle: a line that wrapped would
    // leave part of the rectangle's width empty.
    button->setGeometry(10, 10, 125, 32);
    button->initNew();
    // Scheme 3 paints the face in a fixed 224 grey, so any other colour inside the caption
    // rectangle must be text.
    put(dColorScheme, 3);
    put(dButtonType, 2);
    for (const char* caption : {"&Windows XP", "Java metal", "Flat Highlight", "3D Hover"}) {
        SCOPED_TRACE(caption);
        put(dCaption, QString::fromUtf8(caption));
        const WinRect r = button->captionRect();
        int minX = 1000, maxX = -1;
        // Finds the leftmost and rightmost columns that hold text, looking one column beyond the
        // rectangle on either side.
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left - 1; x <= r.right; ++x)
                if (pixel(x, y) != (qRgb(224, 224, 224) & 0xFFFFFF)) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                }
        // The text must fill the measured width but for 4 pixels, which allows for the empty
        // margins of the first and last letters.
        EXPECT_GE(maxX - minX + 1, r.right - r.left - 4);
    }
}

// ---- palette ---------------------------------------------------------------------------

TEST(ButtonPalette, ColourArithmetic)
{
    // The first flag dampens the shift of blue by blue / 192: 48 x 100 / 192 = 25, hence 125. The
    // second halves the shift: -64 becomes -32, hence 68. Each channel stops at 0 and 255, as 250
    // + 20 and 10 - 20 show.
    EXPECT_EQ(shiftColor(rgbColour(100, 100, 100), 48, true, false), rgbColour(148, 148, 125));
    EXPECT_EQ(shiftColor(rgbColour(100, 100, 100), 48, false, false), rgbColour(148, 148, 148));
    EXPECT_EQ(shiftColor(rgbColour(100, 100, 100), -64, false, true), rgbColour(68, 68, 68));
    EXPECT_EQ(shiftColor(rgbColour(250, 10, 200), 20, false, false), rgbColour(255, 30, 220));
    EXPECT_EQ(shiftColor(rgbColour(250, 10, 200), -20, false, false), rgbColour(230, 0, 180));
    EXPECT_EQ(shiftColor(rgbColour(0, 0, 100), -3, true, true), rgbColour(0, 0, 100)) << "-1 x 100 / 192 truncates to 0";
    // Dark channels are lifted more than bright ones: 0 gains 176 here while 128 gains 87.
    EXPECT_EQ(lightenColor(rgbColour(0, 0, 128), 176), rgbColour(176, 176, 215));
    EXPECT_EQ(getRgbColor(0x01000000u), 0u) << "a rejected colour is black";
}

TEST_F(ButtonTest, SchemeTable)
{
    // An even grey of 100 makes the shifts easy to read: the shadow is 100 - 64 = 36 and the
    // lighter face 100 + 48 = 148.
    const quint32 face = rgbColour(100, 100, 100);
    put(dBackColor, face);
    put(dColorScheme, 2);
    EXPECT_EQ(button->palette().face, face);
    EXPECT_EQ(button->palette().shadow, rgbColour(36, 36, 36));
    EXPECT_EQ(button->palette().xpFace, rgbColour(148, 148, 148));
    EXPECT_EQ(button->palette().select, rgbColour(0, 0, 0));
    EXPECT_EQ(button->palette().selectLight, face);
    // Look 3 uses the dampened blue, so the same shift gives 125 there. SoftBevel halves the shift
    // of the shadow: 100 - 32 = 68.
    put(dButtonType, 3);
    put(dColorScheme, 2);
    EXPECT_EQ(button->palette().xpFace, rgbColour(148, 148, 125));
    put(dSoftBevel, true);
    EXPECT_EQ(button->palette().shadow, rgbColour(68, 68, 68));
    put(dSoftBevel, false);

    // Scheme 3 has fixed colours and ignores the BackColor of 100 that is still set.
    put(dColorScheme, 3);
    EXPECT_EQ(button->palette().face, rgbColour(224, 224, 224));
    EXPECT_EQ(button->palette().light, rgbColour(223, 223, 223));
    EXPECT_EQ(button->palette().select, rgbColour(0, 0, 128));
    EXPECT_EQ(button->palette().selectLight, rgbColour(173, 173, 209));

    put(dColorScheme, 1);
    EXPECT_EQ(button->palette().face, rgbColour(224, 224, 224)) << "whatever BackColor holds";
    EXPECT_EQ(button->palette().shadow, getRgbColor(0x80000010u));
    EXPECT_EQ(button->palette().selectLight, lightenColor(getRgbColor(0x8000000Du), 176));

    // Scheme 4 takes the caption colour from the form. The second change of the form's palette
    // comes without a put on the button, so the button has to rebuild its palette by itself.
    QPalette pal = host->palette();
    pal.setColor(QPalette::WindowText, QColor(1, 2, 3));
    host->setPalette(pal);
    put(dColorScheme, 4);
    EXPECT_EQ(button->palette().captionText, rgbColour(1, 2, 3));
    EXPECT_EQ(button->palette().shadow, shiftColor(rgbColour(224, 224, 224), -64, false, false));
    pal.setColor(QPalette::WindowText, QColor(7, 8, 9));
    host->setPalette(pal);
    EXPECT_EQ(button->palette().captionText, rgbColour(7, 8, 9)) << "the parent's palette change is an ambient change";
}

// ---- looks -----------------------------------------------------------------------------

TEST_F(ButtonTest, LooksByState)
{
    // Force Standard colours: face 224, shadow 128, light 223, highlight 255, dark 0.
    const QRgb face = qRgb(224, 224, 224) & 0xFFFFFF, shadow = qRgb(128, 128, 128) & 0xFFFFFF,
               light = qRgb(223, 223, 223) & 0xFFFFFF, hl = qRgb(255, 255, 255) & 0xFFFFFF, dark = 0;
    auto rgb = [](int r, int g, int b) { return qRgb(r, g, b) & 0xFFFFFF; };
    enum State { Normal, Pressed, Disabled };
    struct Px { int x, y; QRgb c; };
    struct Case { int look; State state; std::vector<Px> pixels; };
    // Points on the 60 x 24 face: (0, 0) and (59, 23) are the outer corners, (1, 1) and (58, 22)
    // the ring inside them, (30, 12) the centre. Look 2 shows the scheme best: pressing it swaps
    // highlight with dark and light with shadow. Looks 0 and 16 show the bare face at the points
    // probed, 16 even while pressed.
    const Case cases[] = {
        {2, Normal, {{0, 0, hl}, {59, 23, dark}, {1, 1, light}, {58, 22, shadow}, {30, 12, face}}},
        {2, Pressed, {{0, 0, dark}, {59, 23, hl}, {1, 1, shadow}, {58, 22, light}}},
        {2, Disabled, {{0, 0, hl}, {59, 23, dark}}},
        {3, Normal, {{0, 0, rgb(0, 60, 115)}, {1, 1, rgb(16, 77, 123)}, {30, 1, hl}, {30, 22, rgb(207, 207, 192)}}},
        {3, Pressed, {{30, 1, rgb(191, 191, 178)}, {0, 5, rgb(0, 60, 115)}}},
        {3, Disabled, {{30, 12, rgb(231, 231, 224)}, {0, 5, rgb(171, 171, 144)}}},
        {4, Normal, {{1, 1, dark}, {0, 5, dark}, {30, 2, hl}, {30, 12, light}}},
        {4, Pressed, {{30, 12, rgb(112, 112, 112)}, {0, 5, dark}, {30, 1, rgb(64, 64, 64)}}},
        {4, Disabled, {{30, 12, light}, {30, 2, hl}}},
        {5, Normal, {{0, 0, rgb(102, 102, 102)}, {1, 1, hl}, {30, 12, rgb(236, 236, 236)}, {59, 23, hl}}},
        {5, Pressed, {{30, 12, rgb(144, 144, 144)}, {0, 0, rgb(102, 102, 102)}, {59, 10, hl}}},
        {5, Disabled, {{0, 0, shadow}, {59, 23, shadow}, {30, 12, face}}},
        {6, Normal, {{0, 0, rgb(231, 231, 231)}, {59, 23, shadow}}},
        {6, Pressed, {{0, 0, shadow}, {59, 23, rgb(231, 231, 231)}}},
        {7, Normal, {{1, 1, dark}, {0, 0, face}, {59, 23, face}}},
        {7, Pressed, {{0, 0, shadow}, {59, 23, hl}, {1, 1, face}}},
        {7, Disabled, {{0, 0, hl}, {59, 23, shadow}}},
        {8, Normal, {{0, 0, face}, {59, 23, face}}},
        {8, Pressed, {{0, 0, shadow}, {59, 23, hl}}},
        {9, Normal, {{0, 0, face}}},
        {9, Pressed, {{0, 0, rgb(0, 0, 128)}, {30, 12, face}}},
        {10, Normal, {{0, 0, dark}, {1, 1, dark}, {2, 2, hl}, {40, 20, rgb(207, 207, 207)}}},
        {10, Pressed, {{0, 0, face}, {30, 12, face}}},
        {10, Disabled, {{0, 0, face}, {1, 1, face}}},
        {12, Normal, {{0, 0, face}}},
        {12, Pressed, {{0, 0, dark}, {1, 1, shadow}, {59, 23, hl}}},
        {13, Normal, {{30, 12, face}}},
        {13, Pressed, {{30, 12, rgb(192, 192, 192)}}},
        {14, Normal, {{0, 0, rgb(78, 78, 78)}, {1, 1, rgb(215, 215, 215)}, {2, 2, hl}}},
        {14, Pressed, {{0, 0, rgb(80, 80, 80)}, {30, 22, hl}, {30, 12, rgb(215, 215, 215)}}},
        {14, Disabled, {{0, 0, rgb(78, 78, 78)}, {3, 5, hl}}},
        {15, Normal, {{30, 1, rgb(191, 191, 178)}}},
        {15, Pressed, {{30, 1, rgb(191, 191, 178)}}},
        {15, Disabled, {{30, 12, rgb(231, 231, 224)}}},
        {0, Normal, {{0, 0, face}, {30, 12, face}, {59, 23, face}}},
        {16, Pressed, {{0, 0, face}, {59, 23, face}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "look " << c.look << " state " << int(c.state));
        // The mouse button is not released after a pressed case and a disabled button is not
        // enabled again, so each case needs a new one.
        fresh();
        // Without a caption no text can cover the probed pixels.
        put(dCaption, QString());
        put(dColorScheme, 3);
        put(dButtonType, c.look);
        if (c.state == Pressed)
            mouse(QEvent::MouseButtonPress, Qt::LeftButton, {20, 10}, Qt::LeftButton);
        if (c.state == Disabled)
            put(dEnabled, false);
        for (const Px& p : c.pixels)
            EXPECT_EQ(pixel(p.x, p.y), p.c) << p.x << "," << p.y;
    }
}

TEST_F(ButtonTest, SkinLookTakesTheCellOfItsState)
{
    const QImage strip = loadBitmap(4001);
    // A cell is 18 wide, so pixel (5, 1) of cell 2 is column 41 of the strip. That point belongs
    // to the corner piece, which reaches the face at the same place and unstretched. The cells are
    // 0 normal, 1 hovered, 2 pressed, 3 disabled and 4 focused.
    auto cellPixel = [&](int cell) { return strip.pixel(18 * cell + 5, 1) & 0xFFFFFF; };
    EXPECT_EQ(pixel(5, 1), cellPixel(0));
    probe.under = button;
    mouse(QEvent::MouseMove, Qt::NoButton);
    EXPECT_EQ(pixel(5, 1), cellPixel(1));
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, {20, 10}, Qt::LeftButton);
    EXPECT_EQ(pixel(5, 1), cellPixel(2));
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
    // The hover has to end first, or its cell would be shown in place of the focused one.
    probe.under = nullptr;
    ticks.advance(10);
    button->setFocus();
    // The form is not shown in this test, so setFocus() brings no focus event; it is sent by hand.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(button, &in);
    EXPECT_EQ(pixel(5, 1), cellPixel(4));
    // The button still has the focus here: the disabled cell takes precedence over the focused
    // one.
    put(dEnabled, false);
    EXPECT_EQ(pixel(5, 1), cellPixel(3));
}

TEST_F(ButtonTest, FocusRectangleIsDottedAndInverting)
{
    put(dCaption, QString());
    put(dColorScheme, 3);
    put(dButtonType, 6);
    // The rectangle inverts every second pixel, so on the 224 grey a dot becomes 224 ^ 255 = 31.
    // Losing the focus must redraw the face without the dots.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(button, &in);
    // FocusRect is the face deflated by 4: its corner (4, 4) is inverted, (5, 4) is not.
    EXPECT_EQ(pixel(4, 4), (qRgb(224, 224, 224) ^ 0xFFFFFF) & 0xFFFFFF);
    EXPECT_EQ(pixel(5, 4), qRgb(224, 224, 224) & 0xFFFFFF);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(button, &out);
    EXPECT_EQ(pixel(4, 4), qRgb(224, 224, 224) & 0xFFFFFF);
}

TEST_F(ButtonTest, TransparentLookShowsTheParentWithoutItself)
{
    // The form fills itself with a plain colour that no look uses, so finding it in the button
    // proves that it was copied from the form.
    QPalette pal = host->palette();
    pal.setColor(QPalette::Window, QColor(10, 200, 30));
    host->setPalette(pal);
    host->setAutoFillBackground(true);
    put(dCaption, QString());
    put(dButtonType, 11);
    host->show();
    // The height is checked after each copy, so that any change of size made while copying the
    // form would show up.
    EXPECT_EQ(button->height(), 24);
    EXPECT_EQ(pixel(30, 12), qRgb(10, 200, 30) & 0xFFFFFF);
    EXPECT_EQ(pixel(0, 0), qRgb(10, 200, 30) & 0xFFFFFF);

    // Refresh copies again; the copy never holds the control's own old pixels.
    pal.setColor(QPalette::Window, QColor(200, 20, 90));
    host->setPalette(pal);
    // Had the button been part of the copy, the first colour would still stand here.
    call(dRefresh);
    EXPECT_EQ(pixel(30, 12), qRgb(200, 20, 90) & 0xFFFFFF);
    EXPECT_EQ(button->height(), 24);
}

TEST_F(ButtonTest, OfficeLookHoversInBackOverWithTheCustomScheme)
{
    put(dCaption, QString());
    put(dButtonType, 9);
    // The two colours differ in each channel, so a pixel tells which of them filled the face.
    put(dBackColor, rgbColour(200, 100, 50));
    put(dBackOver, rgbColour(150, 160, 170));
    put(dColorScheme, 2);
    EXPECT_EQ(pixel(5, 5), qRgb(200, 100, 50) & 0xFFFFFF);
    probe.under = button;
    mouse(QEvent::MouseMove, Qt::NoButton);
    EXPECT_EQ(pixel(5, 5), qRgb(150, 160, 170) & 0xFFFFFF);
    // Each channel goes down by 128: 150, 160 and 170 become 22, 32 and 42.
    EXPECT_EQ(pixel(0, 0), qRgb(22, 32, 42) & 0xFFFFFF) << "framed in BackOver shifted by -128";
    // The hover colour stands in for the face just while drawing. If it stayed in the palette, the
    // face would not return to BackColor once the hover ends.
    EXPECT_EQ(button->palette().face, rgbColour(200, 100, 50)) << "the palette comes back after the drawing";
    probe.under = nullptr;
    ticks.advance(10);
    EXPECT_EQ(pixel(5, 5), qRgb(200, 100, 50) & 0xFFFFFF);
}

TEST_F(ButtonTest, DefaultButtonCaptionIsBoldInLooks10And14)
{
    // Counts dark pixels around the caption. Columns 0 to 2 and 57 to 59 are left out to keep
    // clear of the frame, and the rows are held within the button's height of 24.
    auto darkPixels = [this] {
        int n = 0;
        const WinRect r = button->captionRect();
        for (int y = std::max(0, r.top - 2); y < std::min(24, r.bottom + 2); ++y)
            for (int x = 3; x < 57; ++x)
                if (qRed(pixel(x, y)) < 100)
                    ++n;
        return n;
    };
    put(dColorScheme, 3);
    put(dCaption, QStringLiteral("Go"));
    for (int look : {10, 14}) {
        SCOPED_TRACE(look);
        put(dButtonType, look);
        // Starts without the default mark, so that both counts come from the same look and differ
        // just in the weight of the text.
        button->setAmbient(Ambient{});
        const int plain = darkPixels();
        Ambient asDefault;
        asDefault.displayAsDefault = true;
        button->setAmbient(asDefault);
        EXPECT_GT(darkPixels(), plain);
        // Bold is used for the drawing and must not leak into the property, or it would be saved
        // with the form.
        EXPECT_FALSE(get(dFontBold).toBool()) << "the font reads back as it was";
    }
}

TEST_F(ButtonTest, WindowShapes)
{
    struct Case { int look; std::vector<QPoint> out, in; };
    // `out` lists points cut from the window and `in` points that must stay. Look 1 loses its
    // corner pixels, look 5 the top right and bottom left ones, and look 3 three pixels at each
    // corner. Look 13 is cut deeper, as (1, 1) is gone while the middle of the edges stays. Looks
    // 2 and 20 keep the whole rectangle.
    const Case cases[] = {
        {1, {{0, 0}, {59, 0}, {0, 23}, {59, 23}}, {{1, 0}, {0, 1}, {58, 23}}},
        {14, {{0, 0}, {59, 23}}, {{1, 0}}},
        {5, {{59, 0}, {0, 23}}, {{0, 0}, {59, 23}}},
        {3, {{0, 0}, {1, 0}, {0, 1}, {58, 0}, {59, 1}, {1, 23}, {0, 22}, {58, 23}, {59, 22}}, {{2, 0}, {1, 1}, {57, 23}}},
        {4, {{1, 0}, {59, 22}}, {{2, 0}}},
        {13, {{0, 0}, {59, 23}, {1, 1}}, {{30, 12}, {30, 0}, {0, 12}}},
        {2, {}, {{0, 0}, {59, 23}}},
        {20, {}, {{0, 0}, {59, 23}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        put(dButtonType, c.look);
        for (const QPoint& p : c.out)
            EXPECT_FALSE(button->windowRegion().contains(p)) << p.x() << "," << p.y();
        for (const QPoint& p : c.in)
            EXPECT_TRUE(button->windowRegion().contains(p)) << p.x() << "," << p.y();
        // The region also has to be set as the widget's mask, because Qt clips both the display
        // and the mouse by it.
        EXPECT_EQ(button->mask(), button->windowRegion());
    }
}

// ---- skin face and pictures ------------------------------------------------------------

TEST(ButtonSkinFace, NinePiecesOfTheCell)
{
    // Red grows by 10 per column and green by 10 per row, so a colour on the face names the source
    // pixel it came from: red 90 is column 9.
    QImage cell(18, 21, QImage::Format_RGB32);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 18; ++x)
            cell.setPixel(x, y, qRgb(10 * x, 10 * y, 7));
    QImage face(100, 30, QImage::Format_RGB32);
    face.fill(Qt::black);
    drawSkinFaceCell(face, 100, 30, cell);
    auto at = [&](int x, int y) { return face.pixel(x, y) & 0xFFFFFF; };
    auto src = [&](int x, int y) { return cell.pixel(x, y) & 0xFFFFFF; };
    for (int y : {0, 2}) {
        EXPECT_EQ(at(0, y), src(0, y));
        EXPECT_EQ(at(8, y), src(8, y));
        EXPECT_EQ(at(9, y), src(9, y));
        EXPECT_EQ(at(93, y), src(9, y)) << "the stretched top reaches x = 93";
        EXPECT_EQ(at(94, y), src(12, y)) << "and covers the first three columns of the right corner";
        EXPECT_EQ(at(99, y), src(17, y));
    }
    // The bottom rows keep their distance from the lower edge: the face is 30 high and the cell
    // 21, so row 27 comes from row 18 and row 29 from row 20.
    for (int y : {27, 29}) {
        EXPECT_EQ(at(0, y), src(0, y - 9));
        EXPECT_EQ(at(50, y), src(9, y - 9));
        EXPECT_EQ(at(99, y), src(17, y - 9));
    }
    // Middle rows: the left edge keeps its columns, the centre is column 9 stretched.
    for (int y : {3, 15, 26}) {
        EXPECT_EQ(qRed(at(5, y)), 50);
        EXPECT_EQ(qRed(at(50, y)), 90);
        EXPECT_EQ(qRed(at(96, y)), 140);
        EXPECT_GE(qGreen(at(5, y)), 30);
        EXPECT_LE(qGreen(at(5, y)), 170);
    }
}

TEST(ButtonTransBlt, MaskDarkOnlyGreyAndBlend)
{
    // Each of the four pixels stands for one case: the mask colour, the darkest sum on either side
    // of the limit between dark and light, and an ordinary colour.
    QImage pic(2, 2, QImage::Format_RGB32);
    pic.setPixel(0, 0, qRgb(192, 192, 192));  // the mask colour
    pic.setPixel(1, 0, qRgb(128, 128, 128));  // sum 384: dark
    pic.setPixel(0, 1, qRgb(129, 128, 128));  // sum 385: light
    pic.setPixel(1, 1, qRgb(30, 60, 90));
    const Picture picture{pic, false, {}};
    auto target = [] {
        QImage t(2, 2, QImage::Format_RGB32);
        t.fill(qRgb(0, 0, 30));
        return t;
    };
    auto px = [](const QImage& i, int x, int y) { return i.pixel(x, y) & 0xFFFFFF; };
    const QRgb under = qRgb(0, 0, 30) & 0xFFFFFF;
    const quint32 mask = rgbColour(192, 192, 192);

    QImage plain = target();
    transBlt(plain, 0, 0, 2, 2, picture, {mask});
    EXPECT_EQ(px(plain, 0, 0), under);
    EXPECT_EQ(px(plain, 1, 1), qRgb(30, 60, 90) & 0xFFFFFF);

    // With the mask switched off, the pixel in the mask colour is drawn like any other.
    TransBltOptions noMask{mask};
    noMask.useMask = false;
    QImage all = target();
    transBlt(all, 0, 0, 2, 2, picture, noMask);
    EXPECT_EQ(px(all, 0, 0), qRgb(192, 192, 192) & 0xFFFFFF);

    // Draws the dark pixels alone, all in the given red. A pixel is dark up to a channel sum of
    // 384; lighter ones and the mask colour leave the target as it was.
    TransBltOptions dark{mask, qint32(rgbColour(255, 0, 0)), true};
    QImage d = target();
    transBlt(d, 0, 0, 2, 2, picture, dark);
    EXPECT_EQ(px(d, 1, 0), qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(px(d, 0, 1), under) << "385 is light";
    EXPECT_EQ(px(d, 0, 0), under);

    TransBltOptions grey{mask};
    grey.grey = true;
    QImage g = target();
    transBlt(g, 0, 0, 2, 2, picture, grey);
    // round(round(0.3 x 30) + 0.59 x 60 + 0.11 x 90) = round(9 + 35.4 + 9.9) = 54
    EXPECT_EQ(px(g, 1, 1), qRgb(54, 54, 54) & 0xFFFFFF);

    // Two parts picture to one part background: (2 x 30 + 0) / 3 = 20, 2 x 60 / 3 = 40 and (2 x 90
    // + 30) / 3 = 70.
    TransBltOptions blend{mask};
    blend.blend = true;
    QImage b = target();
    transBlt(b, 0, 0, 2, 2, picture, blend);
    EXPECT_EQ(px(b, 1, 1), qRgb(20, 40, 70) & 0xFFFFFF);

    // An icon is composed on the mask colour: its transparent pixels stay transparent.
    QImage icon(2, 2, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    icon.setPixel(1, 1, qRgba(5, 6, 7, 255));
    QImage i = target();
    transBlt(i, 0, 0, 2, 2, Picture{icon, true, {}}, {mask});
    EXPECT_EQ(px(i, 0, 0), under);
    EXPECT_EQ(px(i, 1, 1), qRgb(5, 6, 7) & 0xFFFFFF);
    QImage shown = target();
    transBlt(shown, 0, 0, 2, 2, Picture{icon, true, {}}, noMask);
    EXPECT_EQ(px(shown, 0, 0), qRgb(192, 192, 192) & 0xFFFFFF) << "without the mask the field shows";
    QImage none = target();
    // A width of zero draws nothing and must not fail.
    transBlt(none, 0, 0, 0, 2, picture, {mask});
    EXPECT_EQ(px(none, 1, 1), under);
}

TEST_F(ButtonTest, PicturesByState)
{
    put(dCaption, QString());
    put(dColorScheme, 3);
    put(dButtonType, 2);
    // A field in the mask colour with one dark pixel at (1, 1) and one light one at (2, 2), to
    // tell apart what each state draws and by how much it moves the picture.
    QImage pic(4, 4, QImage::Format_RGB32);
    pic.fill(qRgb(192, 192, 192));
    pic.setPixel(1, 1, qRgb(200, 0, 0));
    pic.setPixel(2, 2, qRgb(250, 250, 250));
    put(dPictureNormal, QPixmap::fromImage(pic));
    const QPoint p = button->picturePosition();
    // With no caption the 4 x 4 picture is centred: (60 - 4) / 2 = 28 and (24 - 4) / 2 = 10.
    EXPECT_EQ(p, QPoint(28, 10));
    EXPECT_EQ(pixel(p.x() + 1, p.y() + 1), qRgb(200, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(pixel(p.x(), p.y()), qRgb(224, 224, 224) & 0xFFFFFF) << "mask colour is transparent";

    put(0x68030006, true);  // UseGreyscale
    // Red is the one channel that is not zero, so the grey is 0.3 x 200 = 60.
    const int grey = int(std::nearbyint(std::nearbyint(0.3 * 200)));
    EXPECT_EQ(pixel(p.x() + 1, p.y() + 1), qRgb(grey, grey, grey) & 0xFFFFFF);

    mouse(QEvent::MouseButtonPress, Qt::LeftButton, {20, 10}, Qt::LeftButton);
    // The pixel from (1, 1) shows up at (2, 2), and pressing lifts the greyscale that is still
    // switched on.
    EXPECT_EQ(pixel(p.x() + 2, p.y() + 2), qRgb(200, 0, 0) & 0xFFFFFF) << "pressed: in colour, one pixel down";
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton);

    // Disabled: the dark pixels only, a highlight copy under a shadow copy.
    put(dEnabled, false);
    // The shadow copy stands at the picture's place and the highlight copy one pixel further down
    // and right, so the dark pixel leaves 128 at (1, 1) and 255 at (2, 2). The shadow has to be
    // drawn last, or the highlight would cover it where they overlap.
    EXPECT_EQ(pixel(p.x() + 1, p.y() + 1), qRgb(128, 128, 128) & 0xFFFFFF);
    EXPECT_EQ(pixel(p.x() + 2, p.y() + 2), qRgb(255, 255, 255) & 0xFFFFFF);
    EXPECT_EQ(pixel(p.x() + 3, p.y() + 3), qRgb(224, 224, 224) & 0xFFFFFF) << "the light pixel draws nothing";
}

TEST_F(ButtonTest, PictureDrawingByLookAndState)
{
    QImage pic(4, 4, QImage::Format_RGB32);
    pic.fill(qRgb(192, 192, 192));
    pic.setPixel(1, 1, qRgb(200, 0, 0));
    pic.setPixel(2, 2, qRgb(250, 250, 250));
    enum State { Normal, Hovering, Pressed, Disabled };
    struct Px { int dx, dy; QRgb c; };  // relative to the picture's corner (28, 10)
    struct Case { const char* name; int look; bool grey; State state; std::vector<Px> pixels; };
    auto rgb = [](int r, int g, int b) { return qRgb(r, g, b) & 0xFFFFFF; };
    // The blend is two parts picture to one part face: (2 x 200 + 224) / 3 = 208 and 224 / 3 = 74.
    // In the hover case the dark pixel moves from (1, 1) to (0, 0) and its shadow falls on (2, 2).
    // Look 5 disabled leaves the face at (2, 2), where look 15 shows the highlight copy.
    const Case cases[] = {
        {"office XP blends two thirds picture", 9, false, Normal, {{1, 1, rgb(208, 74, 74)}}},
        {"office XP hover lifts over a shadow", 9, false, Hovering, {{0, 0, rgb(200, 0, 0)}, {2, 2, rgb(128, 128, 128)}}},
        {"greyscale until hovered", 2, true, Hovering, {{1, 1, rgb(200, 0, 0)}}},
        {"greyscale moved by one when a Windows XP button is disabled", 3, true, Disabled, {{2, 2, rgb(60, 60, 60)}}},
        {"Java metal disabled: dark pixels in the shadow", 5, false, Disabled, {{1, 1, rgb(128, 128, 128)}, {2, 2, rgb(224, 224, 224)}}},
        {"office XP disabled: a lighter shadow", 9, false, Disabled, {{1, 1, rgb(141, 141, 141)}}},
        {"Java metal pressed: not moved", 5, false, Pressed, {{1, 1, rgb(200, 0, 0)}}},
        {"Windows XP Press disabled: highlight under shadow", 15, false, Disabled, {{1, 1, rgb(128, 128, 128)}, {2, 2, rgb(255, 255, 255)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        put(dCaption, QString());
        put(dColorScheme, 3);
        put(dButtonType, c.look);
        put(dPictureNormal, QPixmap::fromImage(pic));
        put(0x68030006, c.grey);  // UseGreyscale
        // The pixel offsets in the table count from this corner, so a picture placed elsewhere
        // stops the test here.
        ASSERT_EQ(button->picturePosition(), QPoint(28, 10));
        if (c.state == Hovering) {
            probe.under = button;
            mouse(QEvent::MouseMove, Qt::NoButton);
        } else if (c.state == Pressed) {
            mouse(QEvent::MouseButtonPress, Qt::LeftButton, {20, 10}, Qt::LeftButton);
        } else if (c.state == Disabled) {
            put(dEnabled, false);
        }
        for (const Px& p : c.pixels)
            EXPECT_EQ(pixel(28 + p.dx, 10 + p.dy), p.c) << p.dx << "," << p.dy;
        // Takes the pointer away and lets one tick end the hover, so that the next case starts
        // with a button that is not hovered.
        probe.under = nullptr;
        ticks.advance(10);
    }
}
