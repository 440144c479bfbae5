// The skinned frame as a host meets it: VornForm.so loaded with QPluginLoader, the
// form-skin control made by its class id on a host form and LoadSkin called by its
// dispatch id; the host sees only its own windows and their pictures.
#include "skin/vornformapi.h"
#include "vornformmodule.h"

#include <QApplication>
#include <QTest>
#include <QWindow>
#include <QWidget>
#include <memory>
#include <gtest/gtest.h>

using namespace vornform;

namespace {

class SkinnedFrame : public SkinnedHostTest {
protected:
    // A form-skin control on `host`, the host skinned with skin 0.
    Control* skin(QWidget& host)
    {
        Control* form = makeForm(host);
        return loadSkin(form, 0) ? form : nullptr;
    }
    static void activate(QWidget& w)
    {
        w.activateWindow();
        QCoreApplication::processEvents();
    }
    // The caption row of the window's picture: the part that shows the active look.
    static QImage caption(QWidget& w) { return w.grab(QRect(0, 0, w.width(), 30)).toImage(); }

};

} // namespace

// The caption shows the active look exactly while Qt counts the host active: after the
// skin is applied, when another window is activated, and when the host is activated
// again; also when the skin is applied while another window is active.
TEST_F(SkinnedFrame, TheActiveLookFollowsActivation)
{
    for (const bool otherActiveFirst : {false, true}) {
        SCOPED_TRACE(otherActiveFirst ? "another window active at LoadSkin" : "the host active at LoadSkin");
        QWidget host, other;
        host.setWindowTitle(QStringLiteral("Host"));
        host.setGeometry(100, 100, 420, 300);
        other.setGeometry(600, 100, 300, 200);
        host.show();
        other.show();
        activate(otherActiveFirst ? other : host);
        ASSERT_NE(skin(host), nullptr);
        EXPECT_TRUE(host.isActiveWindow()) << "the skin asks for the host's activation";
        const QImage active = caption(host);

        activate(other);
        ASSERT_TRUE(other.isActiveWindow());
        ASSERT_FALSE(host.isActiveWindow());
        const QImage inactive = caption(host);
        EXPECT_NE(inactive, active) << "the caption left its active look";

        activate(host);
        ASSERT_TRUE(host.isActiveWindow());
        EXPECT_EQ(caption(host), active);
        activate(other);
        EXPECT_EQ(caption(host), inactive);
    }
}

// Moving by the caption: the window follows the pointer from where the press was, the
// first movement included, whether it jumps past the drag distance at once, creeps up to
// it, or goes on in single pixels after it. (Offscreen there is no window system to take
// the move over, so the window moves by hand all the way.)
TEST_F(SkinnedFrame, MovingByTheCaptionKeepsEveryMovementFromThePress)
{
    struct Case {
        const char* what;
        QList<QPoint> steps;  // pointer offsets from the press, in order
    };
    const Case cases[] = {
        {"one jump", {{100, 100}}},
        {"a jump, then single pixels", {{100, 100}, {101, 100}, {101, 101}, {110, 105}}},
        {"under the drag distance, then a jump", {{3, 0}, {3, 3}, {60, 40}}},
        {"back and forth", {{-50, -40}, {-49, -40}, {20, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget host;
        host.setGeometry(300, 300, 420, 300);
        host.show();
        ASSERT_NE(skin(host), nullptr);
        QWindow* window = host.windowHandle();
        // Where the frameless window stands on the screen.
        const QPoint start = host.geometry().topLeft();
        const QPoint press = host.mapToGlobal(QPoint(200, 15));  // on the caption row
        // Each event at its screen point, over the window wherever it is by then.
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, window->mapFromGlobal(press));
        for (const QPoint& step : c.steps)
            QTest::mouseMove(window, window->mapFromGlobal(press + step));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, window->mapFromGlobal(press + c.steps.last()));
        EXPECT_EQ(host.geometry().topLeft() - start, c.steps.last());
    }
}
