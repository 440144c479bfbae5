#pragma once
// The operator's own input, sent through the X server (the XTEST extension) as a mouse
// and a keyboard send it: it reaches whichever window the server gives it to, grabs and
// the window manager included, where an event sent to a widget passes them by.
#include "tests/support/xserver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPoint>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace realinput {

// X keysyms of the keys tests press (X11/keysymdef.h).
namespace key {
inline constexpr std::uint32_t Tab = 0xff09;
inline constexpr std::uint32_t Return = 0xff0d;
inline constexpr std::uint32_t Escape = 0xff1b;
inline constexpr std::uint32_t Left = 0xff51;
inline constexpr std::uint32_t Up = 0xff52;
inline constexpr std::uint32_t Right = 0xff53;
inline constexpr std::uint32_t Down = 0xff54;
inline constexpr std::uint32_t ShiftLeft = 0xffe1;
inline constexpr std::uint32_t AltLeft = 0xffe9;
} // namespace key

// Pointer buttons; 4 and 5 are one notch of the wheel away from and towards the user.
inline constexpr std::uint8_t kLeftButton = 1;
inline constexpr std::uint8_t kWheelUp = 4;
inline constexpr std::uint8_t kWheelDown = 5;

class RealInput : public xserver::XServer {
public:
    using XServer::XServer;
    using XServer::onScreen;

    // The server offers XTEST (Xvfb does unless started without it).
    bool canSend()
    {
        if (!ok())
            return false;
        std::unique_ptr<xcb_test_get_version_reply_t, decltype(&std::free)> version(
            xcb_test_get_version_reply(connection(), xcb_test_get_version(connection(), 2, 2), nullptr), &std::free);
        return version != nullptr;
    }

    // Where the point `at` of `w` lies on the screen, as the server holds its window (the
    // program's own idea of where its window lies may lag behind the window manager's).
    QPoint onScreen(const QWidget& w, QPoint at)
    {
        // The layouts the program has yet to run would move the widget first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QWidget* window = w.window();
        return XServer::onScreen(static_cast<xcb_window_t>(window->winId())).topLeft() + w.mapTo(window, at);
    }
    // The middle of what the screen shows of `w`: where the pointer stands over it.
    QPoint centreOf(const QWidget& w)
    {
        const QRect shown = w.visibleRegion().boundingRect();
        return onScreen(w, (shown.isEmpty() ? w.rect() : shown).center());
    }

    // The server gives the keys to the window of `w` (the window manager has focused it,
    // which may come after the program takes itself for the active window).
    bool keysGoTo(const QWidget& w)
    {
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
            xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr), &std::free);
        return focus && focus->focus == static_cast<xcb_window_t>(w.window()->winId());
    }

    // The pointer to `at` on the screen.
    void moveTo(QPoint at)
    {
        fake(XCB_MOTION_NOTIFY, 0, at);
        sync();
    }

    void press(std::uint8_t button) { fake(XCB_BUTTON_PRESS, button); }
    void release(std::uint8_t button) { fake(XCB_BUTTON_RELEASE, button); }

    // A click of `button` where the pointer is.
    void click(std::uint8_t button = kLeftButton)
    {
        press(button);
        release(button);
        sync();
    }
    // The pointer to `at`, then a click there.
    void clickAt(QPoint at, std::uint8_t button = kLeftButton)
    {
        moveTo(at);
        click(button);
    }

    // `notches` turns of the wheel where the pointer is: positive away from the user
    // (up), negative towards the user (down).
    void wheel(int notches)
    {
        const std::uint8_t button = notches > 0 ? kWheelUp : kWheelDown;
        for (int i = 0; i < std::abs(notches); ++i) {
            press(button);
            release(button);
        }
        sync();
    }

    // A press and release of the key `keysym`, with Shift held when `shift`. False when
    // the keyboard has no key for it.
    bool type(std::uint32_t keysym, bool shift = false)
    {
        const std::uint8_t code = keycodeOf(keysym);
        const std::uint8_t shiftCode = shift ? keycodeOf(key::ShiftLeft) : 0;
        if (code == 0 || (shift && shiftCode == 0))
            return false;
        if (shift)
            fake(XCB_KEY_PRESS, shiftCode);
        fake(XCB_KEY_PRESS, code);
        fake(XCB_KEY_RELEASE, code);
        if (shift)
            fake(XCB_KEY_RELEASE, shiftCode);
        sync();
        return true;
    }

    // The key code that gives `keysym` unshifted, 0 when none does.
    std::uint8_t keycodeOf(std::uint32_t keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(connection());
        const std::uint8_t first = setup->min_keycode;
        const int count = setup->max_keycode - first + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
            xcb_get_keyboard_mapping_reply(connection(), xcb_get_keyboard_mapping(connection(), first, std::uint8_t(count)),
                                           nullptr),
            &std::free);
        if (!map || map->keysyms_per_keycode == 0)
            return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        for (int i = 0; i < count; ++i) {
            if (syms[i * map->keysyms_per_keycode] == keysym)
                return std::uint8_t(first + i);
        }
        return 0;
    }

    // Returns once the server has handled every request sent so far.
    void sync() { std::free(xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr)); }

private:
    void fake(std::uint8_t type, std::uint8_t detail, QPoint at = {})
    {
        xcb_test_fake_input(connection(), type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root() : xcb_window_t(XCB_WINDOW_NONE),
                            std::int16_t(at.x()), std::int16_t(at.y()), 0);
        xcb_flush(connection());
    }
};

// One thing the operator does: a click on a named place of a window, the pointer onto
// it, or a key.
struct Action {
    enum class Kind { Click, Move, Key };
    Kind kind;
    const char* name;       // the place clicked or moved onto; the key's name
    std::uint32_t key = 0;  // the key's keysym (Key)

    std::string said() const
    {
        return kind == Kind::Click  ? std::string("a click on ") + name
               : kind == Kind::Move ? std::string("the pointer onto ") + name
                                    : std::string(name);
    }
    void sendWith(RealInput& input, const xserver::WindowPlaces& places) const
    {
        if (kind == Kind::Key)
            input.type(key);
        else if (kind == Kind::Click)
            input.clickAt(places.centreOf(input, QString::fromUtf8(name)));
        else
            input.moveTo(places.centreOf(input, QString::fromUtf8(name)));
    }
};

inline Action clickOn(const char* name) { return {Action::Kind::Click, name}; }
inline Action pointerOnto(const char* name) { return {Action::Kind::Move, name}; }
inline Action press(const char* keyName, std::uint32_t keysym) { return {Action::Kind::Key, keyName, keysym}; }

// Lets the program handle what the server sent it until `done` holds or 10 s pass.
template <typename Done>
bool waitFor(Done done)
{
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired();) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done())
            return true;
    }
    return done();
}

// Counts the events of one type (the wheel's turns, key presses) that reach the program's
// windows from the server. Each is handed on to its widget as it arrives: once counted and
// the events processed, the program has done with it whatever it does.
class Arrivals : public QObject {
public:
    explicit Arrivals(QEvent::Type type) : type_(type) { qApp->installEventFilter(this); }
    ~Arrivals() override { qApp->removeEventFilter(this); }
    Arrivals(const Arrivals&) = delete;
    Arrivals& operator=(const Arrivals&) = delete;

    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == type_ && watched->isWindowType())
            ++count_;
        return false;
    }

private:
    QEvent::Type type_;
    int count_ = 0;
};

// A click at `at`; true once the program has it. What the program shows before may already
// look as after the click (the control clicked had the focus), so a check waits for this.
inline bool deliverClick(RealInput& input, QPoint at)
{
    Arrivals releases(QEvent::MouseButtonRelease);
    input.clickAt(at);
    return waitFor([&] { return releases.count() > 0; });
}

// The key `keysym` typed, with Shift held when `shift` (which reaches the program first);
// true once the program has it.
inline bool deliverKey(RealInput& input, std::uint32_t keysym, bool shift = false)
{
    Arrivals keys(QEvent::KeyPress);
    return input.type(keysym, shift) && waitFor([&] { return keys.count() >= (shift ? 2 : 1); });
}

} // namespace realinput
