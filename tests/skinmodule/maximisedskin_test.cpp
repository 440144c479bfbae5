// A skin call on a window that the window manager maximises, has maximised or has put in
// full screen never tells the window manager the screen's geometry as the window's own
// size: the size hints keep the size the window had before, and restoring gives that
// size back. Read from the X server, in a child on a virtual X server under each window
// manager (icewm takes the hints' size as the window's normal geometry; openbox keeps
// its own, but is sent the same hints).
#include "plugindoor.h"
#include "skinnedhost.h"
#include "tests/support/screenfilling.h"
#include "tests/support/virtualx.h"
#include "tests/support/xserver.h"

#include <QDeadlineTimer>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plugindoor;
using screenfilling::idOf;
using screenfilling::text;
using xserver::XServer;

namespace {

constexpr QSize kOwnSize(1200, 760);

// The demo's main window: menus, tabs in the middle, the form-skin control made on it.
struct DemoWindow {
    QMainWindow window;
    vornform::Control* skin = nullptr;

    DemoWindow()
    {
        window.setWindowTitle(QStringLiteral("VornForm"));
        QMenu* file = window.menuBar()->addMenu(QStringLiteral("文件(&F)"));
        file->addAction(QStringLiteral("打开(&O)"));
        window.menuBar()->addMenu(QStringLiteral("帮助(&H)"))->addAction(QStringLiteral("关于(&A)"));
        auto* tabs = new QTabWidget(&window);
        tabs->addTab(new QWidget, QStringLiteral("Form skin"));
        tabs->addTab(new QWidget, QStringLiteral("Classes"));
        window.setCentralWidget(tabs);
        skin = makeControl(QStringLiteral("VornForm"), kFormIid, &window);
        if (skin)
            skin->widget()->hide();
        window.resize(kOwnSize);
    }

    // Shown at its own size, as the X server holds it.
    void show(XServer& x)
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return x.size(idOf(window)) == kOwnSize; }, 20000)) << text(x.size(idOf(window)));
    }
};

struct Call {
    const char* name;
    qint32 member;
    QVariantList args;
};

// The demo's window shown at its own size on a virtual X server under a window manager.
class MaximisedSkinCalls : public SkinnedHostTest {
protected:
    void SetUp() override
    {
        SkinnedHostTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_FALSE(qEnvironmentVariableIsEmpty(virtualx::kWindowManagerVariable));
        ASSERT_TRUE(x.ok());
        ASSERT_NE(demo.skin, nullptr);
        ASSERT_NO_FATAL_FAILURE(demo.show(x));
        id = idOf(demo.window);
    }

    void call(const Call& c) { callMethod(demo.skin, c.member, c.args); }

    // The window manager is told the window's own size, whatever size the window has.
    void expectToldItsOwnSize()
    {
        EXPECT_EQ(text(xserver::sizeHints(x, id).size), text(kOwnSize))
            << "the window manager is told a size other than the window's own (" << text(x.size(id)) << ")";
    }

    // Restored through the window manager (when it is not restored already): the window
    // is back at its own size, and the window manager has been told that size and the
    // minimum its frame gives it.
    void expectRestoredToItsOwnSize(const screenfilling::State& state)
    {
        ASSERT_EQ(screenfilling::ask(x, demo.window, state, false, kOwnSize), "") << "restored";
        EXPECT_EQ(text(demo.window.size()), text(kOwnSize));
        const QSize minimum = demo.window.layout()->totalMinimumSize();
        EXPECT_TRUE(QTest::qWaitFor([&] { return xserver::sizeHints(x, id).minimum == minimum; }, 20000))
            << "hinted minimum " << text(xserver::sizeHints(x, id).minimum) << ", the frame's " << text(minimum);
        EXPECT_EQ(text(demo.window.minimumSize()), text(minimum));
        expectToldItsOwnSize();
        EXPECT_EQ(text(x.size(id)), text(kOwnSize));
    }

    XServer x;
    DemoWindow demo;
    xcb_window_t id = 0;
};

} // namespace

// Run only as the child of the tests below, on a virtual X server under a window manager.
TEST_F(MaximisedSkinCalls, DISABLED_EachCallLeavesTheWindowItsOwnSizeOnX11)
{
    const Call calls[] = {
        {"first LoadSkin", kLoadSkin, {3}},
        {"LoadSkin of the same skin", kLoadSkin, {3}},
        {"LoadSkin of another skin", kLoadSkin, {7}},
        {"CloseSkin", kCloseSkin, {}},
    };
    for (const screenfilling::State& state : {screenfilling::kMaximised, screenfilling::kFullScreen}) {
        for (const Call& c : calls) {
            SCOPED_TRACE(std::string(c.name) + ", " + state.name);
            ASSERT_EQ(text(x.size(id)), text(kOwnSize));
            ASSERT_EQ(screenfilling::ask(x, demo.window, state, true, kOwnSize), "");
            call(c);
            // The window manager takes the new frame (or its own back) on the window.
            QTest::qWait(600);
            ASSERT_TRUE(screenfilling::isIn(demo.window, state));
            expectToldItsOwnSize();
            ASSERT_NO_FATAL_FAILURE(expectRestoredToItsOwnSize(state));
        }
    }
}

// Run only as the child of the tests below. A window manager resizes the window and
// tells its new state in two steps, in either order (icewm resizes first, openbox tells
// the state first), and a skin call may come between them. Rounds of a maximise or full
// screen asked of the window manager, the skin call made as soon as the X server shows
// the window manager's first step (before the window has read it), or as soon as the
// window has taken that step; then the gap made on purpose: the window told by a
// configure notice that it has the screen's work area, the skin call, then the state
// asked of the window manager. After each round the window restores to its own size,
// and the window manager was never told the screen's size as the window's own.
TEST_F(MaximisedSkinCalls, DISABLED_ACallWhileTheWindowManagerMaximisesLeavesTheWindowItsOwnSizeOnX11)
{
    const Call calls[] = {
        {"LoadSkin", kLoadSkin, {3}},
        {"LoadSkin of another skin", kLoadSkin, {7}},
        {"CloseSkin", kCloseSkin, {}},
    };
    auto expectFilledThenRestored = [&](const screenfilling::State& state) {
        ASSERT_EQ(screenfilling::ask(x, demo.window, state, true, kOwnSize), "");
        expectToldItsOwnSize();
        ASSERT_NO_FATAL_FAILURE(expectRestoredToItsOwnSize(state));
    };

    // Every call at either moment of either state, twice over.
    struct Round {
        const screenfilling::State* state;
        bool windowHasRead;
        const Call* call;
    };
    std::vector<Round> rounds;
    for (int pass = 0; pass < 2; ++pass)
        for (const screenfilling::State* state : {&screenfilling::kMaximised, &screenfilling::kFullScreen})
            for (const bool windowHasRead : {false, true})
                for (const Call& call : calls)
                    rounds.push_back({state, windowHasRead, &call});
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        const Round& r = rounds[i];
        SCOPED_TRACE(std::string(r.call->name) + " as soon as " +
                     (r.windowHasRead ? "the window has taken" : "the X server shows") +
                     " the window manager's first step to " + r.state->name + ", round " + std::to_string(i + 1));
        screenfilling::request(x, demo.window, *r.state, true);
        if (r.windowHasRead) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return demo.window.size() != kOwnSize || screenfilling::isIn(demo.window, *r.state); }, 20000));
        } else {
            // Read from the test's own connection, the window's events left unread.
            QDeadlineTimer deadline(20000);
            while (x.size(id) == kOwnSize && !screenfilling::isInOnServer(x, demo.window, *r.state) &&
                   !deadline.hasExpired())
                QThread::msleep(1);
            ASSERT_FALSE(deadline.hasExpired());
        }
        call(*r.call);
        ASSERT_NO_FATAL_FAILURE(expectFilledThenRestored(*r.state));
    }

    // The gap made on purpose: the window has the work area's size, its state not yet.
    for (const Call& c : calls) {
        SCOPED_TRACE(std::string(c.name) + " between the resize and the state");
        const QMargins frame = demo.window.windowHandle()->frameMargins();
        const QRect filling = demo.window.screen()->availableGeometry().marginsRemoved(frame);
        x.sendConfigureNotify(id, filling);
        ASSERT_TRUE(QTest::qWaitFor([&] { return demo.window.size() == filling.size(); }, 20000))
            << text(demo.window.size()) << ", not " << text(filling.size());
        ASSERT_FALSE(screenfilling::isIn(demo.window, screenfilling::kMaximised));
        call(c);
        QCoreApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(expectFilledThenRestored(screenfilling::kMaximised));
    }
}

// Run only as the child of the tests below. MiniSize on a maximised skinned window
// takes it out of the maximised state by a resize of its own (the window manager answers
// with the normal state); MiniSize False gives the size back. The layout then sets the
// skinned frame's minimum again, and follows later skin calls, without another maximise.
TEST_F(MaximisedSkinCalls, DISABLED_MiniSizeEndsTheWaitOfTheMinimumOnX11)
{
    const QSize unskinned = demo.window.minimumSize();

    ASSERT_EQ(screenfilling::ask(x, demo.window, screenfilling::kMaximised, true, kOwnSize), "");
    const QSize maximised = demo.window.size();
    callMethod(demo.skin, kLoadSkin, {3});
    const QSize skinned = demo.window.layout()->totalMinimumSize();
    ASSERT_NE(text(skinned), text(unskinned)) << "the skin's frame changes the minimum";
    EXPECT_EQ(text(demo.window.minimumSize()), text(unskinned)) << "the minimum waits while maximised";

    callMethod(demo.skin, kMiniSize, {true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.size(id) == QSize(207, 60); }, 20000)) << text(x.size(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screenfilling::isIn(demo.window, screenfilling::kMaximised); }, 20000));
    callMethod(demo.skin, kMiniSize, {false});
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.size(id) == maximised; }, 20000)) << text(x.size(id));
    // Asked to restore, the window manager has nothing to restore: the window is normal.
    screenfilling::request(x, demo.window, screenfilling::kMaximised, false);

    auto expectMinimum = [&](QSize minimum, const char* after) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return demo.window.minimumSize() == minimum; }, 20000))
            << after << ": " << text(demo.window.minimumSize()) << ", the frame's " << text(minimum);
        EXPECT_TRUE(QTest::qWaitFor([&] { return xserver::sizeHints(x, id).minimum == minimum; }, 20000))
            << after << ": hinted " << text(xserver::sizeHints(x, id).minimum) << ", the frame's " << text(minimum);
        EXPECT_EQ(text(xserver::sizeHints(x, id).size), text(x.size(id))) << after;
    };
    expectMinimum(skinned, "MiniSize True and False");
    callMethod(demo.skin, kCloseSkin);
    expectMinimum(unskinned, "CloseSkin");
    callMethod(demo.skin, kLoadSkin, {5});
    expectMinimum(demo.window.layout()->totalMinimumSize(), "LoadSkin");
}

class MaximisedSkinnedWindow : public ::testing::TestWithParam<const char*> {
protected:
    void expectChildPasses(const char* test)
    {
        VIRTUALX_EXPECT_PASSED(virtualx::runOnVirtualX(QStringLiteral("MaximisedSkinCalls.DISABLED_") + QLatin1String(test),
                                                       virtualx::Options{QSize(1920, 1080), QString::fromLatin1(GetParam())}));
    }
};

TEST_P(MaximisedSkinnedWindow, RestoresToItsOwnSizeAfterEverySkinCall)
{
    expectChildPasses("EachCallLeavesTheWindowItsOwnSizeOnX11");
}

TEST_P(MaximisedSkinnedWindow, RestoresToItsOwnSizeAfterASkinCallInTheMidstOfAMaximise)
{
    expectChildPasses("ACallWhileTheWindowManagerMaximisesLeavesTheWindowItsOwnSizeOnX11");
}

TEST_P(MaximisedSkinnedWindow, TakesTheSkinsMinimumAfterMiniSizeEndedItsMaximisedState)
{
    expectChildPasses("MiniSizeEndsTheWaitOfTheMinimumOnX11");
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, MaximisedSkinnedWindow, ::testing::Values("openbox", "icewm"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
