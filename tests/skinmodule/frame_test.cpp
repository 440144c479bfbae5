// The skinned frame as a host meets it: VornForm.so loaded with QPluginLoader, the
// form-skin control made by its class id on a host form and LoadSkin called by its
// dispatch id; the host sees only its own windows and their pictures.
#include "skinnedhost.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTest>
#include <QWindow>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vornform;

namespace {

class SkinnedFrame : public SkinnedHostTest {
protected:
    // The host skinned with skin 0.
    static Control* skin(QWidget& host) { return skinHost(host, 0); }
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

// A maximized MDI child gets the system's margins and painting, exactly as an unskinned
// one; restored it gets the skin again.
TEST_F(SkinnedFrame, AMaximizedMdiChildIsTheSystemsAndARestoredOneTheSkins)
{
    struct Mdi {
        Mdi()
        {
            window.setCentralWidget(area);
            child = area->addSubWindow(new QWidget);
            child->widget()->setAutoFillBackground(true);
            child->setWindowTitle(QStringLiteral("Child"));
            child->resize(360, 240);
            window.setGeometry(100, 100, 700, 500);
            window.show();
            child->showNormal();
            QCoreApplication::processEvents();
        }
        // The child's frame: its picture outside the client area (the skin gives the
        // client area its own colour, which is not the frame's business).
        QImage frame()
        {
            QImage image = child->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QPainter(&image).fillRect(child->contentsRect(), Qt::black);
            return image;
        }
        QMainWindow window;
        QMdiArea* area = new QMdiArea;
        QMdiSubWindow* child = nullptr;
    };
    Mdi plain, skinned;
    ASSERT_NE(skin(*skinned.child->widget()), nullptr);
    // The skin gives the form its colours; the plain child takes the same, so that only
    // the frames differ.
    plain.child->setPalette(skinned.child->palette());
    const QMargins systemNormal = plain.child->contentsMargins();
    EXPECT_EQ(skinned.child->contentsRect().top(), 50) << "the skin's caption";
    activate(skinned.window);
    const QImage skinnedNormal = skinned.frame();
    EXPECT_NE(skinnedNormal, plain.frame());

    for (Mdi* m : {&plain, &skinned}) {
        m->child->showMaximized();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(skinned.child->contentsMargins(), plain.child->contentsMargins());
    EXPECT_EQ(skinned.frame(), plain.frame()) << "nothing of the skin shows";

    for (Mdi* m : {&plain, &skinned}) {
        m->child->showNormal();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(plain.child->contentsMargins(), systemNormal);
    EXPECT_EQ(skinned.child->contentsRect().top(), 50) << "the skin's caption again";
    activate(skinned.window);
    EXPECT_EQ(skinned.frame(), skinnedNormal);
}
