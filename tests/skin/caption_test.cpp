// The skinned frame on a real host window: the caption painter's picture against the
// strips pixel for pixel, hit testing, the caption buttons, attach and detach, and the
// host's own menus and shortcuts while skinned.
#include "enginefixture.h"
#include "skin/engine/artwork.h"
#include "skin/engine/menubar.h"
#include "skin/engine/nccalcsize.h"
#include "skin/engine/neocaption.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <memory>

using namespace vornform;

namespace {

// Grabbing runs the widget's whole paint path, so a call also gives the frame a chance to lay
// itself out. The fixed RGB32 format has an opaque alpha byte, which lets a pixel be compared with
// == against a strip pixel.
QImage shot(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A shown main window with one menu command and a filled centre. The lambda on the action captures
// this, so a Host has to stay where it was built: moved elsewhere, it would count into the old
// object.
struct Host {
    explicit Host(int w = 400, int h = 300, Qt::WindowFlags flags = {})
    {
        window = std::make_unique<QMainWindow>(nullptr, flags);
        // An empty title keeps text out of the caption, where it would cover strip pixels that the
        // tests compare.
        window->setWindowTitle(QString());
        auto* menu = window->menuBar()->addMenu(QStringLiteral("&File"));
        open = menu->addAction(QStringLiteral("Open"));
        open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
        QObject::connect(open, &QAction::triggered, [this] { ++opened; });
        auto* central = new QWidget;
        central->setAutoFillBackground(true);
        window->setCentralWidget(central);
        window->resize(w, h);
        window->show();
    }
    // Owns the menu, the action and the central widget through Qt's parent links. The pointer open
    // is only borrowed and dangles once the window is gone.
    std::unique_ptr<QMainWindow> window;
    QAction* open = nullptr;
    int opened = 0;
};

// Presses and releases the left button on the frame at a window point.
void click(NCCalcSize& frame, QPoint p, QPoint release)
{
    // The overlay receives the frame's mouse input. Window points are passed as its local points
    // unchanged, so this relies on the overlay starting at the window's own top left corner.
    QWidget* overlay = reinterpret_cast<QWidget*>(frame.overlay());
    QMouseEvent press(QEvent::MouseButtonPress, p, overlay->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(overlay, &press);
    // On a release Qt names the button that went up in the first argument, while the set of held
    // buttons already lacks it, hence NoButton.
    QMouseEvent up(QEvent::MouseButtonRelease, release, overlay->mapToGlobal(release), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QCoreApplication::sendEvent(overlay, &up);
    QCoreApplication::processEvents();  // the commands are posted
}

// Asks through the subclass chain instead of calling the frame, so the result is what a sender of
// the message would get, including 0 when nobody answers. The point is in window coordinates.
qint64 hit(QWidget& host, QPoint p)
{
    return Subclasser::sendMessage(&host, WM_NCHITTEST, 0, NCCalcSize::pointParam(p));
}

} // namespace

class CaptionTest : public EngineFixture {
protected:
    // A skin's two pictures sit at 1100 + skin and 1200 + skin, so skin 4 loads 1104 and 1204. The
    // measures between them are the same for all skins used here.
    void attachSkin(NeoCaption& caption, QWidget& host, int skin)
    {
        caption.attach(&host, loadBitmap(1100 + skin), loadBitmap(1200 + skin), 19, 20, 90, 140, 240, 400, 0, skin);
    }
    // Qt counts the host active, or another window active instead; the frame's look
    // follows Qt's activation.
    void setActive(QWidget& host, bool active)
    {
        // The rival window is made on first use and kept for the rest of the test. It is placed at
        // 700, 500 to stay clear of the hosts, and it gives the activation somewhere to go when
        // the host must lose it.
        if (!other) {
            other = std::make_unique<QWidget>();
            other->setGeometry(700, 500, 100, 80);
            other->show();
        }
        (active ? host : *other).activateWindow();
        // Activation arrives as events, so without this the check below could still see the old
        // state.
        QCoreApplication::processEvents();
        // ASSERT_EQ returns from this helper only. The calling test runs on after a failure, so a
        // test that depends on the state has to check it again itself.
        ASSERT_EQ(host.isActiveWindow(), active);
    }
    std::unique_ptr<QWidget> other;
};

// Each row names a window pixel and the strip pixel that must have been copied there. Inactive
// rows read the caption strip 400 columns further right (5 becomes 405), except for the close
// button, which looks the same in both states.
TEST_F(CaptionTest, FramePixelsComeFromTheStrips)
{
    struct Case {
        const char* what;
        int width;
        bool active;
        QPoint window;
        QPoint strip;  // caption strip point; x >= 10000: border strip point x - 10000
    };
    const int Ht = 300;
    // The right part is 100 wide and normally ends at the window's edge: at width 400 it starts at
    // 300, so 305 shows strip column 140 + 5 = 145. At width 180 that rule would put it at 80,
    // over the left part. It starts at 101 instead, so 110 shows 140 + 9 = 149.
    const Case cases[] = {
        {"left part", 400, true, {5, 20}, {5, 20}},
        {"left part, inactive", 400, false, {5, 20}, {405, 20}},
        {"first middle piece", 400, true, {95, 40}, {96, 40}},
        {"second middle piece", 400, true, {150, 40}, {99, 40}},
        {"middle, inactive", 400, false, {150, 40}, {499, 40}},
        {"menu band", 400, true, {100, 35}, {101, 35}},
        {"right part", 400, true, {305, 40}, {145, 40}},
        {"right part's last column", 400, true, {399, 40}, {239, 40}},
        {"right part, inactive", 400, false, {305, 40}, {545, 40}},
        {"close button", 400, true, {378, 9}, {243, 4}},
        {"close button, inactive", 400, false, {378, 9}, {243, 4}},
        {"maximize button", 400, true, {358, 9}, {281, 4}},
        {"minimize button", 400, true, {338, 9}, {300, 4}},
        {"narrow: right part at 101", 180, true, {110, 40}, {149, 40}},
        {"narrow: middle before it", 180, true, {95, 40}, {96, 40}},
        {"left side", 400, true, {3, 60}, {10003, 0}},
        {"left side, lower", 400, true, {7, 127}, {10007, 7}},
        {"right side", 400, true, {393, 75}, {10043, 5}},
        {"bottom edge", 400, true, {50, Ht - 5}, {10030, 5}},
        {"bottom-left corner", 400, true, {2, Ht - 3}, {10022, 7}},
        {"bottom-right corner", 400, true, {392, Ht - 2}, {10062, 8}},
    };
    // These are the pictures attachSkin loads for skin 0. The expected colours come from them and
    // not from constants, so the test follows the artwork.
    const QImage captionStrip = loadBitmap(1100);
    const QImage borderStrip = loadBitmap(1200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host and caption for each row keep activation and button state from leaking into
        // the next one. The caption is declared later and so is destroyed first, while its window
        // still exists.
        Host host(c.width, Ht);
        NeoCaption caption;
        attachSkin(caption, *host.window, 0);
        setActive(*host.window, c.active);
        ASSERT_EQ(caption.frame()->windowActive(), c.active);
        const QImage image = shot(*host.window);
        // Stops before any pixel is read if taking over the frame changed the window's outer size,
        // since every coordinate in the table assumes it.
        ASSERT_EQ(image.size(), QSize(c.width, Ht));
        // The offset of 10000 selects the border strip: {10043, 5} reads its pixel 43, 5, while
        // {145, 40} reads the caption strip as it stands.
        const QRgb expected = c.strip.x() >= 10000 ? borderStrip.pixel(c.strip.x() - 10000, c.strip.y())
                                                   : captionStrip.pixel(c.strip);
        EXPECT_EQ(image.pixel(c.window), expected) << c.window.x() << "," << c.window.y();
        // Margins of 10 left, right and below and 50 above leave 380 by 240 of a 400 by 300
        // window. This has to hold in both activation states.
        EXPECT_EQ(host.window->contentsRect(), QRect(10, 50, c.width - 20, Ht - 60)) << "the client area";
    }
}

TEST_F(CaptionTest, TitleColoursAndTheShortStripOfSkinFour)
{
    // Adds up the differences of the three channels, which leaves room for smoothed glyph edges.
    // Against white, a grey of 245 differs by 30 and counts as near, and one of 240 differs by 45
    // and does not.
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 40;
    };
    // Searches only the box from 28, 8 to 119, 26, where the title is drawn, and stops at the
    // first pixel that is near enough. It proves that text of this colour is present, not where it
    // stands.
    auto titleHas = [&](const QImage& image, QRgb colour) {
        for (int y = 8; y < 27; ++y)
            for (int x = 28; x < 120; ++x)
                if (near(image.pixel(x, y), colour))
                    return true;
        return false;
    };
    struct Case {
        int skin;
        bool active;
        QRgb colour;
    };
    for (const Case& c : {Case{0, true, qRgb(255, 255, 255)}, Case{10, true, qRgb(20, 20, 20)},
                          Case{0, false, qRgb(170, 180, 167)}}) {
        SCOPED_TRACE(c.skin);
        Host host;
        NeoCaption caption;
        attachSkin(caption, *host.window, c.skin);
        setActive(*host.window, c.active);
        // This is the control for the check below: it shows that the strip alone has no such
        // colour in the box, so a later match can only come from the text.
        EXPECT_FALSE(titleHas(shot(*host.window), c.colour)) << "no title without a text";
        host.window->setWindowTitle(QStringLiteral("MMMMMMMM"));
        EXPECT_TRUE(titleHas(shot(*host.window), c.colour));
    }

    Host host;
    NeoCaption caption;
    attachSkin(caption, *host.window, 4);
    // The top margin is taken from the caption strip's height, so a strip one row shorter than the
    // usual 50 moves the client area up by one. The side and bottom margins do not change.
    EXPECT_EQ(host.window->contentsRect().top(), 49);
    EXPECT_EQ(caption.frame()->margins(), QMargins(10, 49, 10, 10));
}

TEST_F(CaptionTest, HitTestTable)
{
    // One point with two expected answers, for a host that can be sized and for one that cannot.
    // Only the edge bands differ: without sizing they answer client, while the caption, the system
    // area and the buttons keep their codes.
    struct Case {
        QPoint p;
        int sizable;
        int fixed;
    };
    const int W = 400, Ht = 300;
    const Case cases[] = {
        {{2, 2}, HTTOPLEFT, HTCLIENT},
        {{200, 2}, HTTOP, HTCLIENT},
        {{200, 10}, HTTOP, HTCLIENT},       // the top band is as thick as the bottom margin
        {{200, 11}, HTCAPTION, HTCAPTION},
        {{200, 29}, HTCAPTION, HTCAPTION},
        {{200, 35}, HTCLIENT, HTCLIENT},    // the menu band
        {{200, 100}, HTCLIENT, HTCLIENT},
        {{5, 100}, HTLEFT, HTCLIENT},
        {{W - 3, 100}, HTRIGHT, HTCLIENT},
        {{W - 3, 5}, HTTOPRIGHT, HTCLIENT},
        {{3, Ht - 3}, HTBOTTOMLEFT, HTCLIENT},
        {{W - 3, Ht - 3}, HTBOTTOMRIGHT, HTCLIENT},
        {{200, Ht - 3}, HTBOTTOM, HTCLIENT},
        {{15, 15}, HTSYSMENU, HTSYSMENU},   // the system area
        {{15, 31}, HTCLIENT, HTCLIENT},     // below it: the menu band
        {{W - 20, 12}, HTSYSMENU, HTSYSMENU},  // over the close button
        {{W - 40, 20}, HTSYSMENU, HTSYSMENU},  // over maximize
        {{W + 5, 20}, HTCLIENT, HTCLIENT},  // outside the window
    };
    // The size is fixed before the caption is attached, so the frame meets the host in its final
    // state. EXPECT_EQ in the loop lets one run report all the rows that fail.
    for (bool sizable : {true, false}) {
        Host host(W, Ht);
        if (!sizable)
            host.window->setFixedSize(W, Ht);
        NeoCaption caption;
        attachSkin(caption, *host.window, 0);
        shot(*host.window);  // the buttons are placed by the paint
        for (const Case& c : cases)
            EXPECT_EQ(hit(*host.window, c.p), sizable ? c.sizable : c.fixed)
                << (sizable ? "sizable " : "fixed ") << c.p.x() << "," << c.p.y();
    }
}

namespace {

// A look that puts HTMENU where the frame says client.
class MenuLook : public QObject, public INCAreaModifier {
public:
    // Takes the host's handle once, at construction, so the host must exist before the look and an
    // engine must be running.
    explicit MenuLook(QWidget* host) : hwnd(EngineState::instance().handles().handleOf(host)) {}
    quint32 hWnd() override { return hwnd; }
    void getTopMarginHeight(int& cy) override { cy = 40; }
    void getLeftMarginWidth(int& cx) override { cx = 5; }
    void getRightMarginWidth(int& cx) override { cx = 5; }
    void getBottomMarginHeight(int& cy) override { cy = 5; }
    // The fill starts at 0, 0, so r and b serve as width and height and the whole window turns
    // green, the part under the client area included.
    void ncPaint(QPainter& p, int, int, int r, int b) override { p.fillRect(0, 0, r, b, Qt::green); }
    // The frame passes in the code it has chosen and the look may replace it. Only client points
    // above its own 40 pixel margin are changed, so sizing edges and caption keep theirs.
    void hitTest(int, int y, int& code) override
    {
        if (code == HTCLIENT && y < 40)
            code = HTMENU;
    }
    void ncMouseDown(int, int, bool&, QPainter&, int, int, int, int) override {}
    void ncMouseUp(int, int, QPainter&, int, int, int, int) override {}
    void initMenuPopup(qint64, qint64) override {}
    void exitMenuLoop() override {}
    std::int32_t altKeyAccelerator(int) override { return 0; }
    QObject* modifierObject() override { return this; }
    quint32 hwnd;
};

} // namespace

TEST_F(CaptionTest, MenuHitsAnswerClientAndKeepTheirCode)
{
    Host host;
    // Locals are destroyed in reverse order: the frame goes first, then the look it points to,
    // then the host. Swapping these lines would leave the frame with a dead look.
    MenuLook look(host.window.get());
    NCCalcSize frame;
    frame.attach(&look);
    frame.display(host.window.get());
    // At y = 32 the look turns client into HTMENU. The sender is still told HTCLIENT, and the
    // frame keeps the real code for its own use in lastHitCode.
    EXPECT_EQ(hit(*host.window, {100, 32}), HTCLIENT);
    EXPECT_EQ(frame.lastHitCode(), HTMENU);
    // The look's margins of 5, 40, 5 and 5 leave 390 by 255 of the 400 by 300 window.
    EXPECT_EQ(host.window->contentsRect(), QRect(5, 40, 390, 255));
    EXPECT_EQ(shot(*host.window).pixel(100, 20), QColor(Qt::green).rgb());

    // Without a look the plain frame is drawn: the palette's caption colour.
    host.window->setProperty(kModifierProperty, QVariant());
    setActive(*host.window, true);
    EXPECT_EQ(shot(*host.window).pixel(200, 10), toQColor(translateColor(0x80000002)).rgb());
    EXPECT_EQ(hit(*host.window, {100, 32}), 0) << "no look: nothing answers for the frame";
}

TEST_F(CaptionTest, CaptionButtonsActOnPressAndReleaseOnTheSameButton)
{
    const int W = 400;
    {
        Host host(W);
        NeoCaption caption;
        attachSkin(caption, *host.window, 0);
        shot(*host.window);
        // A press on the caption released over close does nothing.
        click(*caption.frame(), {200, 15}, {W - 15, 15});
        EXPECT_TRUE(host.window->isVisible());
        // Pressing close shows its pressed cell; moving off draws it normal.
        QWidget* overlay = reinterpret_cast<QWidget*>(caption.frame()->overlay());
        // The press is sent by hand because click() releases at once, and the pictures between
        // press and release matter here.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(W - 15, 15), overlay->mapToGlobal(QPointF(W - 15, 15)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(overlay, &press);
        const QImage strip = loadBitmap(1100);
        // The pressed cell lies 20 rows below the normal one, so strip row 4 becomes row 24 in the
        // same column.
        EXPECT_EQ(shot(*host.window).pixel(W - 22, 9), strip.pixel(243, 24)) << "pressed cell";
        QMouseEvent away(QEvent::MouseMove, QPointF(200, 15), overlay->mapToGlobal(QPointF(200, 15)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(overlay, &away);
        // Moving off changes only the picture. The press itself is remembered, since the release
        // over the button further down still closes the window.
        EXPECT_EQ(shot(*host.window).pixel(W - 22, 9), strip.pixel(243, 4)) << "normal again";
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(W - 15, 15), overlay->mapToGlobal(QPointF(W - 15, 15)),
                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(overlay, &up);
        // Closing is posted rather than run inside the release, so the window stays visible until
        // the events are processed.
        QCoreApplication::processEvents();
        EXPECT_FALSE(host.window->isVisible()) << "pressed and released on close: the window closes";
    }
    {
        Host host(W);
        NeoCaption caption;
        attachSkin(caption, *host.window, 0);
        shot(*host.window);
        // x = 365 lies in the button left of close. Press and release at the same point carry out
        // its command.
        click(*caption.frame(), {W - 35, 15}, {W - 35, 15});
        EXPECT_TRUE(host.window->isMaximized());
    }
}

TEST_F(CaptionTest, ButtonsShownByTheHostsHints)
{
    const int W = 400;
    // With CustomizeWindowHint Qt adds no buttons of its own, so this host asks for maximize
    // alone. The indexes below are 0 for close, 1 for maximize and 2 for minimize.
    Host noClose(W, 300, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);
    NeoCaption caption;
    attachSkin(caption, *noClose.window, 0);
    shot(*noClose.window);
    EXPECT_TRUE(caption.buttonRect(0).isEmpty());
    EXPECT_EQ(caption.buttonRect(1).left(), W - 25) << "maximize takes the close button's place";
    EXPECT_TRUE(caption.buttonRect(2).isEmpty());
    // Strip pixel 281, 4 belongs to maximize and shows at x = 358 on a host with all its buttons.
    // Here it shows 20 further right, at 378.
    EXPECT_EQ(shot(*noClose.window).pixel(W - 22, 9), loadBitmap(1100).pixel(281, 4));
}

TEST_F(CaptionTest, AttachDetachAndASecondHostLeaveEverythingAsItWas)
{
    // Both hosts are built alike, so the flags and margins recorded from the first one also serve
    // as the expected values for the second.
    Host first, second;
    const Qt::WindowFlags flags = first.window->windowFlags();
    const QMargins margins = first.window->contentsMargins();
    const int menuHeight = first.window->menuBar()->sizeHint().height();
    NeoCaption caption;
    attachSkin(caption, *first.window, 0);
    EXPECT_TRUE(first.window->windowFlags() & Qt::FramelessWindowHint);
    // A maximum height of 0 takes the menu bar out of the layout's way while it still counts as
    // visible.
    EXPECT_EQ(first.window->menuBar()->maximumHeight(), 0);
    EXPECT_TRUE(first.window->menuBar()->isVisible()) << "folded, not hidden: its shortcuts stay";
    EXPECT_TRUE(first.window->isVisible());

    // Attaching to another host without a detach in between has to restore the first one
    // completely: flags, margins, menu height and the property that carries the look. Changing
    // flags hides a Qt window, so its visibility is checked as well.
    attachSkin(caption, *second.window, 3);
    EXPECT_EQ(first.window->windowFlags(), flags);
    EXPECT_EQ(first.window->contentsMargins(), margins);
    EXPECT_GT(first.window->menuBar()->maximumHeight(), menuHeight);
    EXPECT_FALSE(first.window->property(kModifierProperty).isValid());
    EXPECT_TRUE(first.window->isVisible());
    EXPECT_TRUE(second.window->windowFlags() & Qt::FramelessWindowHint);

    caption.detach();
    EXPECT_EQ(second.window->windowFlags(), flags);
    EXPECT_EQ(second.window->contentsMargins(), margins);
    // Checked with no events processed since the detach, so the overlay has to be out of the
    // host's children at once and not on some later turn of the event loop.
    EXPECT_EQ(second.window->findChildren<FrameOverlay*>().size(), 0);
    caption.detach();  // again: harmless
}

TEST_F(CaptionTest, AHostDestroyedWhileAttached)
{
    auto host = std::make_unique<Host>();
    NeoCaption caption;
    attachSkin(caption, *host->window, 0);
    // Read while the host still lives, because the handle is needed after the window is gone.
    const quint32 hwnd = caption.hWnd();
    // Reverses the usual order of destruction: the window dies under an attached caption. The
    // subclass entry must go with it, a detach afterwards must not touch the dead window, and the
    // caption must be fit for another host.
    host.reset();
    EXPECT_FALSE(engine().subclasser().isSubclassed(hwnd));
    caption.detach();
    Host again;
    attachSkin(caption, *again.window, 1);
    EXPECT_EQ(again.window->contentsRect().top(), 50);
}

TEST_F(CaptionTest, HostShortcutsWorkWhileSkinned)
{
    Host host;
    NeoCaption caption;
    attachSkin(caption, *host.window, 0);
    // A shortcut of this kind fires only in the active window, so the host is made active and
    // given a focus widget first. A count of exactly 1 also rules out a second trigger through the
    // frame.
    QApplication::setActiveWindow(host.window.get());
    host.window->centralWidget()->setFocus();
    QTest::keyClick(host.window.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(host.opened, 1);
}

TEST_F(CaptionTest, PicturesOfAnySizePaintWithoutReadingOutside)
{
    struct Case {
        QSize caption, border;
    };
    // The sizes go from a single pixel, through a strip far taller than the window, to a border
    // picture with no pixels at all. The inactive look is asked for because its parts start 400
    // columns in, well outside the small strips.
    for (const Case& c : {Case{{1, 1}, {1, 1}}, Case{{60, 30}, {12, 4}}, Case{{640, 2000}, {70, 10}}, Case{{640, 50}, {0, 0}}}) {
        Host host(150, 120);
        QImage strip(c.caption, QImage::Format_RGB32);
        strip.fill(Qt::red);
        QImage border(c.border, QImage::Format_RGB32);
        border.fill(Qt::blue);
        NeoCaption caption;
        caption.attach(host.window.get(), strip, border, 19, 20, 90, 140, 240, 400, 0, 0);
        setActive(*host.window, false);
        const QImage image = shot(*host.window);
        EXPECT_EQ(image.size(), host.window->size());
        // The margin follows the strip's height even when that is 2000 in a window 120 high.
        EXPECT_EQ(caption.frame()->margins().top(), c.caption.height());
    }
}

TEST(LogFontTest, HeightsAndFaceNames)
{
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(9);
    LogFont lf = fontToLogFont(font);
    // 9 points are 9 * 96 / 72 = 12 pixels, and the minus sign marks a character height. With 10.5
    // rounded to 10 below, 13.3 becomes -13; unrounded it would be -14.
    EXPECT_EQ(lf.height, -12);
    EXPECT_EQ(lf.weight, 400);
    EXPECT_EQ(lf.faceName, QByteArray("\xcb\xce\xcc\xe5"));
    font.setPointSizeF(10.5);  // halves to even: 10
    font.setBold(true);
    font.setItalic(true);
    lf = fontToLogFont(font);
    EXPECT_EQ(lf.height, -13);
    EXPECT_EQ(lf.weight, 700);
    EXPECT_EQ(lf.italic, 255);
    // A face name holds at most 31 bytes. Forty single-byte letters are cut to 31, while twenty
    // two-byte characters stop at 30, because the next one would be split.
    EXPECT_EQ(fontToLogFont(QFont(QString(40, QLatin1Char('A')))).faceName.size(), 31);
    EXPECT_EQ(fontToLogFont(QFont(QString(20, QChar(0x5B8B)))).faceName.size(), 30) << "never half a character";
}

TEST_F(CaptionTest, MovingSizingAndDoubleClickingByTheFrame)
{
    const int W = 400, Ht = 300;
    Host host(W, Ht);
    NeoCaption caption;
    attachSkin(caption, *host.window, 0);
    shot(*host.window);
    QWidget* overlay = reinterpret_cast<QWidget*>(caption.frame()->overlay());
    // Works out the global point from where the overlay is at the time of sending. Steps that move
    // or size the window use a global point taken beforehand, so the pointer's travel stays known.
    auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(p), QPointF(overlay->mapToGlobal(p)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(overlay, &e);
    };
    // Without a window manager the move follows the pointer by hand, past the drag distance.
    const QPoint start = host.window->pos();
    send(QEvent::MouseButtonPress, {200, 15}, Qt::LeftButton, Qt::LeftButton);
    // One pixel is less than Qt's drag distance, so the press is still a possible click and the
    // window must not move.
    send(QEvent::MouseMove, {201, 15}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(host.window->pos(), start) << "not past the drag distance yet";
    const QPoint global = overlay->mapToGlobal(QPoint(200, 15));
    QMouseEvent far(QEvent::MouseMove, QPointF(260, 45), QPointF(global + QPoint(60, 30)), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(overlay, &far);
    // The move is the whole way from the press at 200, 15 to 260, 45. The pixel spent below the
    // drag distance is not lost.
    EXPECT_EQ(host.window->pos(), start + QPoint(60, 30));
    send(QEvent::MouseButtonRelease, {260, 45}, Qt::LeftButton, Qt::NoButton);

    // The right edge sizes the window.
    const QPoint edge(W - 3, 100);
    const QPoint edgeGlobal = overlay->mapToGlobal(edge);
    send(QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
    QMouseEvent wider(QEvent::MouseMove, QPointF(edge + QPoint(50, 0)), QPointF(edgeGlobal + QPoint(50, 0)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(overlay, &wider);
    send(QEvent::MouseButtonRelease, edge, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(host.window->width(), W + 50);
    // The client area follows the new width at once: 450 less the two side margins of 10 is 430,
    // which is W + 30.
    EXPECT_EQ(host.window->contentsRect(), QRect(10, 50, W + 30, Ht - 60));

    // The cursor follows the hit code.
    send(QEvent::MouseMove, {3, 100}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(overlay->cursor().shape(), Qt::SizeHorCursor);
    send(QEvent::MouseMove, {200, 15}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(overlay->cursor().shape(), Qt::ArrowCursor);

    // A double click on the caption maximizes and restores.
    send(QEvent::MouseButtonDblClick, {200, 15}, Qt::LeftButton, Qt::LeftButton);
    // Maximizing is posted as well. It has to be done before the second double click, which
    // otherwise would not find a maximized window to restore.
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.window->isMaximized());
    send(QEvent::MouseButtonDblClick, {200, 15}, Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(host.window->isMaximized());
}
