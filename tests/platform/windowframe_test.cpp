// A shown window's frame is what the X server holds at the moment it is asked: right
// after the window manager maximised, restored or filled the screen with it (before the
// window has read a single event of that change) and once it has read them all. The
// widget's own frame record is taken at its last move or resize, and a window manager
// that changes the frame's extents after it moved the client leaves that record wrong.
#include "platform/windowframe.h"
#include "tests/support/framedwindow.h"
#include "tests/support/screenfilling.h"
#include "tests/support/virtualx.h"
#include "tests/support/xserver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using framedwindow::text;

// What the server holds of the window: its state, client, frame window and extents.
struct Held {
    bool in = false;
    QRect client;
    QRect outer;
    std::vector<std::uint32_t> extents;
    bool operator==(const Held&) const = default;
};

Held held(xserver::XServer& x, QWidget& window, const screenfilling::State& state)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    return {screenfilling::isInOnServer(x, window, state), x.onScreen(id), x.outerOnScreen(id),
            x.words(id, "_NET_FRAME_EXTENTS")};
}

// Waits, without letting the window read any event, until the window manager has done
// what was asked and the server holds the same for 150 ms. The request is sent again
// each second while it is not acted on.
bool settledOnServer(xserver::XServer& x, QWidget& window, const screenfilling::State& state, bool on, QSize own)
{
    Held last;
    int same = 0;
    for (QDeadlineTimer deadline(20000), resend(1000); !deadline.hasExpired();) {
        const Held now = held(x, window, state);
        const bool sized = on ? now.client.size() != own : now.client.size() == own;
        const bool done = now.in == on && sized && now.extents.size() == 4;
        same = done && now == last ? same + 1 : 0;
        if (same >= 3)
            return true;
        last = now;
        if (!done && resend.hasExpired()) {
            screenfilling::request(x, window, state, on);
            resend.setRemainingTime(1000);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void expectTheServersFrame(xserver::XServer& x, QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    const QRect client = x.onScreen(id);
    const QRect outer = x.outerOnScreen(id);
    EXPECT_EQ(text(platform::frameGeometryNow(window)), text(outer)) << "client " << text(client);
    const QMargins margins = platform::frameMarginsNow(window);
    EXPECT_EQ(text(client.marginsAdded(margins)), text(outer));
}

} // namespace

// Run only as the child of the test below, on a virtual X server under a window manager.
TEST(WindowFrame, DISABLED_IsTheServersAtOnceAfterEachChangeOnX11)
{
    xserver::XServer x;
    ASSERT_TRUE(x.ok());
    QWidget window;
    window.resize(420, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto id = static_cast<xcb_window_t>(window.winId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.words(id, "_NET_FRAME_EXTENTS").size() == 4; }, 10000));
    QTest::qWait(200);
    const QSize own = window.size();
    expectTheServersFrame(x, window);

    struct Step {
        const screenfilling::State* state;
        bool on;
    };
    const Step steps[] = {{&screenfilling::kMaximised, true}, {&screenfilling::kMaximised, false},
                          {&screenfilling::kFullScreen, true}, {&screenfilling::kFullScreen, false},
                          {&screenfilling::kMaximised, true}, {&screenfilling::kMaximised, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.on ? "into " : "out of ") + step.state->name);
        screenfilling::request(x, window, *step.state, step.on);
        ASSERT_TRUE(settledOnServer(x, window, *step.state, step.on, own)) << "the window manager never did it";
        {
            SCOPED_TRACE("before the window read the change");
            expectTheServersFrame(x, window);
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return screenfilling::isIn(window, *step.state) == step.on && window.size() == x.size(id); }, 10000));
        QTest::qWait(200);
        SCOPED_TRACE("after the window read it");
        expectTheServersFrame(x, window);
    }
}

class WindowFrame : public framedwindow::OnEachStage {};

TEST_P(WindowFrame, IsTheServersAtOnceAfterEachChange)
{
    VIRTUALX_EXPECT_PASSED(
        virtualx::runOnVirtualX(QStringLiteral("WindowFrame.DISABLED_IsTheServersAtOnceAfterEachChangeOnX11"), options()));
}

INSTANTIATE_TEST_SUITE_P(WindowManagersAndScreens, WindowFrame, framedwindow::eachStage(), framedwindow::stageName);
