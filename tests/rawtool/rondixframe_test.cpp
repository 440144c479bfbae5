// What the window manager is told of Rondix's frame, read back from the X server: a
// fixed dialog frame with a caption and a close box, nothing to minimise, maximise or
// resize. Only an X server holds these properties, so the window runs in a child on a
// virtual X server of its own.
#include "platform/prompter.h"
#include "rawtool/rawdatawindow.h"
#include "tests/support/testsupport.h"
#include "tests/support/virtualx.h"
#include "tests/support/xserver.h"

#include <QApplication>
#include <QDateTime>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A bit of the Motif window manager hints (MwmUtil.h) and whether a fixed dialog frame
// has it: word 0 holds the flags, 1 the functions, 2 the decorations. "All" would turn
// the other bits of its word into what is taken away.
struct MotifBit {
    int word;
    std::uint32_t bit;
    const char* name;
    bool wanted;
};
constexpr MotifBit kFixedDialogBits[] = {
    {0, 1u << 0, "functions given", true},
    {0, 1u << 1, "decorations given", true},
    {1, 1u << 0, "all functions but", false},
    {1, 1u << 1, "resize", false},
    {1, 1u << 2, "move", true},
    {1, 1u << 3, "minimise", false},
    {1, 1u << 4, "maximise", false},
    {1, 1u << 5, "close", true},
    {2, 1u << 0, "all decorations but", false},
    {2, 1u << 1, "border", true},
    {2, 1u << 2, "resize handle", false},
    {2, 1u << 3, "title", true},
    {2, 1u << 4, "window menu", true},
    {2, 1u << 5, "minimise button", false},
    {2, 1u << 6, "maximise button", false},
};

using xserver::kSizeHintMax;
using xserver::kSizeHintMin;
using xserver::XServer;

std::string text(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// What the X server holds for the shown window: a dialog whose Motif hints offer moving
// and closing only, under a border and a caption with its menu, and whose size hints
// pin it to the size it has.
void expectFixedDialogFrame(XServer& x, const QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());

    xcb_atom_t type = XCB_ATOM_NONE;
    const std::vector<std::uint32_t> motif = x.words(id, "_MOTIF_WM_HINTS", &type);
    ASSERT_GE(motif.size(), 3u) << "no _MOTIF_WM_HINTS";
    EXPECT_EQ(type, x.atom("_MOTIF_WM_HINTS"));
    for (const MotifBit& b : kFixedDialogBits)
        EXPECT_EQ(bool(motif[b.word] & b.bit), b.wanted) << b.name << " (word " << b.word << ": " << motif[b.word] << ")";

    const std::vector<std::uint32_t> size = x.words(id, "WM_NORMAL_HINTS");
    ASSERT_GE(size.size(), 9u) << "no WM_NORMAL_HINTS";
    EXPECT_EQ(size[0] & (kSizeHintMin | kSizeHintMax), kSizeHintMin | kSizeHintMax) << "flags " << size[0];
    const std::string minimum = text(QSize(int(size[5]), int(size[6])));
    const std::string maximum = text(QSize(int(size[7]), int(size[8])));
    const std::string actual = text(x.size(id));
    EXPECT_EQ(actual, text(window.size()));
    EXPECT_EQ(minimum, actual);
    EXPECT_EQ(maximum, actual);

    const std::vector<std::uint32_t> kind = x.words(id, "_NET_WM_WINDOW_TYPE");
    ASSERT_FALSE(kind.empty()) << "no _NET_WM_WINDOW_TYPE";
    EXPECT_EQ(kind[0], x.atom("_NET_WM_WINDOW_TYPE_DIALOG"));
}

void showAndWait(QWidget& window)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
}

} // namespace

// Run only as the child of the test below, on a virtual X server.
TEST(RondixFrame, DISABLED_TheWindowManagerIsToldOfAFixedDialogFrameOnX11)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    testsupport::TempHome home;
    XServer x;
    ASSERT_TRUE(x.ok());

    // Made and shown as the program does.
    platform::QtPrompter prompter;
    rawtool::RawDataWindow window(prompter, &QDateTime::currentDateTime, nullptr, QStringLiteral(VORNFORM_MODULE));
    prompter.setParent(&window);
    ASSERT_NO_FATAL_FAILURE(showAndWait(window));
    {
        SCOPED_TRACE("first shown");
        expectFixedDialogFrame(x, window);
    }

    // Hidden and shown again: the window is mapped anew and the hints are read anew.
    window.hide();
    for (int i = 0; i < 500 && window.windowHandle()->isExposed(); ++i)
        QTest::qWait(10);
    ASSERT_FALSE(window.windowHandle()->isExposed());
    ASSERT_NO_FATAL_FAILURE(showAndWait(window));
    {
        SCOPED_TRACE("shown again");
        expectFixedDialogFrame(x, window);
    }
}

TEST(RondixFrame, TheWindowManagerIsToldOfAFixedDialogFrameWithACloseBoxOnly)
{
    const virtualx::ChildRun run =
        virtualx::runOnVirtualX(QStringLiteral("RondixFrame.DISABLED_TheWindowManagerIsToldOfAFixedDialogFrameOnX11"));
    VIRTUALX_EXPECT_PASSED(run);
}
