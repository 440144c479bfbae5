// A skin call on a window that the window manager has maximised or put in full screen
// never tells the window manager the screen's geometry as the window's own size: the
// size hints keep the size the window had before, and restoring gives that size back. Read from the X server, in a
// child on a virtual X server under each window manager (icewm takes the hints' size as
// the window's normal geometry; openbox keeps its own, but is sent the same hints).
#include "plugindoor.h"
#include "skinnedhost.h"
#include "tests/support/virtualx.h"
#include "tests/support/xserver.h"

#include <QDeadlineTimer>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace plugindoor;
using xserver::XServer;

namespace {

constexpr QSize kOwnSize(1200, 760);

std::string text(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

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
};

xcb_window_t idOf(QWidget& window)
{
    return static_cast<xcb_window_t>(window.winId());
}

// WM_NORMAL_HINTS as the window manager reads them: the window's own size (invalid
// when none is given) and its minimum.
struct SizeHints {
    QSize size;
    QSize minimum;
};
SizeHints sizeHints(XServer& x, xcb_window_t id)
{
    const std::vector<std::uint32_t> w = x.words(id, "WM_NORMAL_HINTS");
    SizeHints hints;
    if (w.size() < 9)
        return hints;
    if (w[0] & (xserver::kUserSize | xserver::kProgramSize))
        hints.size = QSize(int(w[3]), int(w[4]));
    if (w[0] & xserver::kSizeHintMin)
        hints.minimum = QSize(int(w[5]), int(w[6]));
    return hints;
}

// A state in which the window manager gives the window the screen's size.
struct ScreenFilling {
    const char* name;
    std::array<const char*, 2> atoms;  // the _NET_WM_STATE atoms that ask for it
    bool (QWidget::*isOn)() const;
};
const ScreenFilling kMaximised{"maximised", {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"},
                               &QWidget::isMaximized};
const ScreenFilling kFullScreen{"full screen", {"_NET_WM_STATE_FULLSCREEN", nullptr}, &QWidget::isFullScreen};

// Asks the window manager to put the window into the state or out of it, as a pager or a
// window tool does (_NET_WM_STATE), and waits until the window has the state and the
// size that goes with it, both on the X server and in the window itself: the window
// manager's state change and its resize come as separate events, and the window may
// have taken the one and not yet the other. The request is sent again while it has not
// been acted on: a window manager may drop one that comes while it is still busy with
// the window.
bool askWindowManager(XServer& x, QWidget& window, const ScreenFilling& state, bool on)
{
    const xcb_window_t id = idOf(window);
    const std::array<std::uint32_t, 5> request{on ? 1u : 0u, x.atom(state.atoms[0]),
                                               state.atoms[1] ? x.atom(state.atoms[1]) : 0u, 1u, 0u};
    auto sized = [on](QSize size) { return on ? size.width() > kOwnSize.width() : size == kOwnSize; };
    auto done = [&] { return (window.*state.isOn)() == on && sized(x.size(id)) && sized(window.size()); };
    for (QDeadlineTimer deadline(60000); !deadline.hasExpired();) {
        x.sendToWindowManager(id, "_NET_WM_STATE", request);
        if (QTest::qWaitFor(done, 1000))
            return true;
    }
    return false;
}

class MaximisedSkinCalls : public SkinnedHostTest {};

} // namespace

// Run only as the child of the tests below, on a virtual X server under a window manager.
TEST_F(MaximisedSkinCalls, DISABLED_EachCallLeavesTheWindowItsOwnSizeOnX11)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_FALSE(qEnvironmentVariableIsEmpty(virtualx::kWindowManagerVariable));
    XServer x;
    ASSERT_TRUE(x.ok());

    DemoWindow demo;
    ASSERT_NE(demo.skin, nullptr);
    demo.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&demo.window));
    const xcb_window_t id = idOf(demo.window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.size(id) == kOwnSize; }, 20000)) << text(x.size(id));

    struct Call {
        const char* name;
        qint32 member;
        QVariantList args;
    };
    const Call calls[] = {
        {"first LoadSkin", kLoadSkin, {3}},
        {"LoadSkin of the same skin", kLoadSkin, {3}},
        {"LoadSkin of another skin", kLoadSkin, {7}},
        {"CloseSkin", kCloseSkin, {}},
    };
    for (const ScreenFilling& state : {kMaximised, kFullScreen}) {
        for (const Call& call : calls) {
            SCOPED_TRACE(std::string(call.name) + ", " + state.name);
            ASSERT_EQ(text(x.size(id)), text(kOwnSize));
            ASSERT_TRUE(askWindowManager(x, demo.window, state, true)) << "not " << state.name << ": " << text(x.size(id));
            const QSize filling = x.size(id);

            callMethod(demo.skin, call.member, call.args);
            // The window manager takes the new frame (or its own back) on the window.
            QTest::qWait(600);
            ASSERT_TRUE((demo.window.*state.isOn)());
            EXPECT_EQ(text(sizeHints(x, id).size), text(kOwnSize))
                << "the window manager is told a size other than the window's own (" << text(filling) << ")";

            ASSERT_TRUE(askWindowManager(x, demo.window, state, false))
                << "restored to " << text(x.size(id)) << ", not to " << text(kOwnSize);
            EXPECT_EQ(text(demo.window.size()), text(kOwnSize));
            // Once restored, the window has the minimum its frame gives it, and the window
            // manager is told it with the window's own size.
            const QSize minimum = demo.window.layout()->totalMinimumSize();
            EXPECT_TRUE(QTest::qWaitFor([&] { return sizeHints(x, id).minimum == minimum; }, 20000))
                << "hinted minimum " << text(sizeHints(x, id).minimum) << ", the frame's " << text(minimum);
            EXPECT_EQ(text(demo.window.minimumSize()), text(minimum));
            EXPECT_EQ(text(sizeHints(x, id).size), text(kOwnSize));
            EXPECT_EQ(text(x.size(id)), text(kOwnSize));
        }
    }
}

class MaximisedSkinnedWindow : public ::testing::TestWithParam<const char*> {};

TEST_P(MaximisedSkinnedWindow, RestoresToItsOwnSizeAfterEverySkinCall)
{
    const virtualx::ChildRun run =
        virtualx::runOnVirtualX(QStringLiteral("MaximisedSkinCalls.DISABLED_EachCallLeavesTheWindowItsOwnSizeOnX11"),
                                virtualx::Options{QSize(1920, 1080), QString::fromLatin1(GetParam())});
    VIRTUALX_EXPECT_PASSED(run);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, MaximisedSkinnedWindow, ::testing::Values("openbox", "icewm"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
