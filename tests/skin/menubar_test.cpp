// The menu band of a skinned host: titles drawn and laid out from the menu font, hot and
// pressed looks, the hot-tracking timer, clicks that open popups, switching titles while a
// popup is open, and Alt plus an access key on the active skinned window only.
#include "enginefixture.h"
#include "skin/engine/artwork.h"
#include "skin/engine/ctimer.h"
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
#include <QScreen>
#include <QTest>
#include <functional>
#include <memory>

using namespace vornform;

namespace {

// Stands in for the real pointer: tests set the position and the left button by hand. The default
// position is far from the windows the tests place, and the two must be set to agree with the
// mouse events sent alongside.
class MenuProbe : public PointerProbe {
public:
    QPoint cursorPos() const override { return pos; }
    QWidget* widgetAt(const QPoint&) const override { return nullptr; }
    bool leftButtonDown() const override { return left; }
    QPoint pos{-1000, -1000};
    bool left = false;
};

// A host window with three menu titles and a command item between the first two.
struct Host {
    // The connections below capture `this`, so a Host has to stay at the address where it was
    // built. The menus belong to the window's menu bar and go away with it.
    explicit Host(QPoint at = {50, 50})
    {
        window = std::make_unique<QMainWindow>();
        QMenuBar* bar = window->menuBar();
        file = bar->addMenu(QStringLiteral("&File"));
        open = file->addAction(QStringLiteral("Open"));
        open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
        file->addSeparator();
        exit = file->addAction(QStringLiteral("E&xit"));
        // An action without a menu, placed between File and Edit. The bar does not count it as a
        // title, so File, Edit and View get the indexes 1, 2 and 3.
        command = bar->addAction(QStringLiteral("&Go"));
        edit = bar->addMenu(QStringLiteral("&Edit"));
        edit->addAction(QStringLiteral("Undo"));
        more = edit->addMenu(QStringLiteral("More"));
        more->addAction(QStringLiteral("Item A"));
        more->addAction(QStringLiteral("Item B"));
        view = bar->addMenu(QStringLiteral("&View"));
        view->addAction(QStringLiteral("Zoom"));
        for (QMenu* m : {file, edit, view, more})
            QObject::connect(m, &QMenu::aboutToShow, [this, m] { shown.append(m); });
        QObject::connect(open, &QAction::triggered, [this] { ++opened; });
        QObject::connect(command, &QAction::triggered, [this] { ++commands; });
        window->setCentralWidget(new QWidget);
        window->resize(400, 300);
        window->move(at);
        window->show();
    }
    std::unique_ptr<QMainWindow> window;
    // Plain pointers into objects owned by the window; they are valid only while `window` is.
    QMenu *file, *edit, *view, *more;
    QAction *open, *exit, *command;
    // Menus in the order they opened. A menu that opens twice appears twice, which lets a test
    // check both sequence and repetition.
    QList<QMenu*> shown;
    int opened = 0;
    int commands = 0;
};

// Runs `step` once the event loop of an open popup takes its next turn.
void later(std::function<void()> step)
{
    // A queued call does not run here but when events are next dispatched, so a test can queue a
    // step first and then enter a blocking popup loop. Steps capture locals by reference and must
    // run before the test's scope ends. An ASSERT in a step leaves that step, not the test.
    QMetaObject::invokeMethod(qApp, std::move(step), Qt::QueuedConnection);
}

// The popup opened last, so an open submenu is returned rather than its parent, and null once no
// popup is left.
QWidget* popup()
{
    return QApplication::activePopupWidget();
}

// Sends the event straight to `w` before returning, with no hit testing, so the caller picks the
// receiver even when the point lies outside it. Only a press carries the left button; a move
// reports no buttons.
void mouseTo(QWidget* w, QEvent::Type type, QPoint global)
{
    const QPoint local = w->mapFromGlobal(global);
    const Qt::MouseButton button = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, local, global, button, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

// Builds on the engine fixture by giving the engine a scripted pointer, and offers helpers that
// skin a host and click one of its titles.
class MenuBarTest : public EngineFixture {
protected:
    void SetUp() override
    {
        // The base must be set up first, since the next line already uses the engine.
        EngineFixture::SetUp();
        engine().setPointerProbe(&probe);
    }
    void skin(NeoCaption& caption, QWidget& host, int menuStyle = 0)
    {
        // Colours are in 0x00BBGGRR order: 0x0000FF is red and 0x00FF00 is green, which is why the
        // tests look for QColor(255, 0, 0) for a normal title.
        caption.activeMenuColor = 0x0000FF;
        caption.activeMenuColorOver = 0x00FF00;
        caption.attach(&host, loadBitmap(1100), loadBitmap(1200), 19, 20, 90, 140, 240, 400, menuStyle, 0);
        host.grab();  // one paint lays the titles out
    }
    // The centre of title `index` on the screen.
    static QPoint titleCentre(MenuBar& bar, int index)
    {
        QRect r;
        // This rectangle is in screen coordinates, unlike `itemRect`, which is relative to the
        // surface the bar was drawn on. The titles must have been painted once before, as `skin`
        // does.
        bar.getItemScreenRect(index, r);
        return r.center();
    }
    // Presses the left button on the overlay at title `index`, as the operator does.
    void clickTitle(NeoCaption& caption, QWidget& host, int index)
    {
        const QPoint global = titleCentre(*caption.menuBar(), index);
        // The probe and the event must tell the same story, so the position and the button are set
        // before the press is sent and the button is let go before the popup's loop starts.
        probe.pos = global;
        probe.left = true;
        mouseTo(reinterpret_cast<QWidget*>(caption.frame()->overlay()), QEvent::MouseButtonPress, global);
        probe.left = false;
        // The popup opens once the press has been delivered: the event loop's next turn
        // runs the bar's queued step, and with it the popup's whole loop.
        QCoreApplication::sendPostedEvents(caption.menuBar(), QEvent::MetaCall);
        (void)host;
    }
    MenuProbe probe;
};

TEST_F(MenuBarTest, RenderLaysOutTitlesFromTheMenuFontAndSkipsCommandItems)
{
    Host host;
    MenuBar bar;
    bar.setHMenu(host.window->menuBar());
    bar.setMenuColors(0x0000FF, 0x00FF00, 0, 0);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QImage target(300, 24, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter dc(&target);
    bar.render(font, dc, 10, 0, 300 - 10, 24, 0);

    // Measured against the image, so the expected sizes use the same resolution as the drawing.
    const QFontMetrics m(font, &target);
    const int flags = Qt::TextSingleLine | Qt::TextShowMnemonic;
    const QSize file = m.size(flags, QStringLiteral("&File"));
    const QSize edit = m.size(flags, QStringLiteral("&Edit"));
    ASSERT_EQ(bar.itemCount(), 3) << "the command item is no title";
    // The text starts 8 pixels into the band, and the rectangle adds 4 on each side and 5 to the
    // height. With a band at x 10 and a text 22 wide, it runs from 14 to 43, which is 30 pixels.
    // The -1 is there because a QRect built from two points includes both corners.
    EXPECT_EQ(bar.itemRect(1), QRect(QPoint(10 + 8 - 4, 0), QPoint(10 + 8 + file.width() + 4 - 1, file.height() + 5 - 1)));
    // The next text starts 11 pixels after the previous one ends. With 22 again this is 41, so the
    // second rectangle starts at 47 and leaves 3 free pixels after 43. The command item takes up
    // no room in between.
    const int editX = 8 + file.width() + 11;
    EXPECT_EQ(bar.itemRect(2), QRect(QPoint(10 + editX - 4, 0), QPoint(10 + editX + edit.width() + 4 - 1, edit.height() + 5 - 1)));
    EXPECT_EQ(bar.itemSubMenu(1), host.file);
    EXPECT_EQ(bar.itemSubMenu(2), host.edit);
    // Titles count from 1 to 3, so 4 is past the end and gives null.
    EXPECT_EQ(bar.itemSubMenu(4), nullptr);

    // Normal titles are drawn in the menu colour, inside the text rectangles only.
    dc.end();
    // Counts pixels of exactly this colour, with both edges of the area included. Blended glyph
    // edges do not match, so the checks ask for more than none rather than a fixed number.
    auto count = [](const QImage& img, QRect area, QColor c) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += QColor(img.pixel(x, y)) == c;
        return n;
    };
    EXPECT_GT(count(target, bar.itemRect(1), QColor(255, 0, 0)), 0);
    // The strip covers x 0 to 13, everything left of the first title's rectangle.
    EXPECT_EQ(count(target, QRect(0, 0, 10 + 8 - 4, 24), QColor(255, 0, 0)), 0);
}

TEST_F(MenuBarTest, NoMenuOrNoTitlesDrawsNothing)
{
    Host host;
    QMenuBar commandsOnly;
    commandsOnly.addAction(QStringLiteral("&Run"));
    QImage target(200, 24, QImage::Format_RGB32);
    target.fill(Qt::white);
    // QImage shares its data until one copy is written to, so this keeps the white state for the
    // comparison at the end.
    const QImage before = target;
    MenuBar bar;
    QPainter dc(&target);
    bar.render(QFont(), dc, 0, 0, 200, 24, 0);  // no menu
    EXPECT_EQ(bar.itemCount(), 0);
    bar.setHMenu(&commandsOnly);
    // Now there is a menu bar, but its single action has no submenu, so there is still no title to
    // lay out.
    bar.render(QFont(), dc, 0, 0, 200, 24, 0);
    dc.end();
    EXPECT_EQ(bar.itemCount(), 0);
    EXPECT_EQ(target, before);
}

TEST_F(MenuBarTest, HotAndPressedLooks)
{
    Host host;
    MenuBar bar;
    bar.setHMenu(host.window->menuBar());
    bar.setMenuColors(0x0000FF, 0x00FF00, 0, 0);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    // Draws one state on a fresh white image, so nothing remains from the previous look. Zero
    // stands for no item in both arguments; for `pressed` it releases whichever item the bar holds
    // as pressed.
    auto draw = [&](int hot, int pressed) {
        bar.setHotItem(hot);
        if (pressed)
            bar.setItemPressed(pressed, true);
        else
            bar.setItemPressed(bar.pressedItem(), false);
        QImage img(300, 24, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter dc(&img);
        bar.render(font, dc, 0, 0, 300, 24, 0);
        return img;
    };
    // The high bit marks the value as an index into the system colours, so the expected ring
    // colours come from the same translation the engine offers, not from fixed RGB values.
    const auto colour = [](int index) { return toQColor(translateColor(0x80000000u | index)); };
    // This has to come first: a render lays out the titles, and `itemRect` below depends on it.
    const QImage normal = draw(0, 0);
    const QRect r = bar.itemRect(1);
    EXPECT_EQ(QColor(normal.pixel(r.topLeft())), Qt::white);

    const QImage hot = draw(1, 0);
    EXPECT_EQ(QColor(hot.pixel(r.topLeft())), colour(22)) << "raised: outer ring";
    EXPECT_EQ(QColor(hot.pixel(r.topLeft() + QPoint(1, 1))), colour(20)) << "raised: inner ring";
    EXPECT_EQ(QColor(hot.pixel(bar.itemRect(2).topLeft())), Qt::white) << "only the hot title";

    const QImage pressed = draw(0, 1);
    EXPECT_EQ(QColor(pressed.pixel(r.topLeft())), colour(20)) << "inner raised ring on the rectangle";
    // One pixel further in the background shows again, so the pressed frame is a single ring,
    // where the hot frame has two.
    EXPECT_EQ(QColor(pressed.pixel(r.topLeft() + QPoint(1, 1))), Qt::white);

    // Pressed and hot: the same text one pixel right and down, in the colour over.
    const QImage both = draw(1, 1);
    // Shrinks the title's rectangle to its text: 4 pixels off each side, 2 off the top and 3 off
    // the bottom, undoing the 8 and 5 the layout added. One pixel of shift still stays inside the
    // rectangle.
    const QRect text = r.adjusted(4, 2, -4, -3);
    int green = 0;
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x) {
            // Compares point by point: what the pressed image has at (x, y) must be at (x + 1, y +
            // 1) when the title is hot as well.
            EXPECT_EQ(both.pixel(x + 1, y + 1), pressed.pixel(x, y)) << x << "," << y;
            // Counted in the pressed image, which already uses the colour over. Without it, two
            // empty areas would pass the shift check too.
            green += QColor(pressed.pixel(x, y)) == QColor(0, 255, 0);
        }
    EXPECT_GT(green, 0);
}

TEST_F(MenuBarTest, SkinnedHostShowsTitlesInTheBandAndHotTrackingEndsWithThePointer)
{
    Host host;
    NeoCaption caption;
    skin(caption, *host.window);
    MenuBar& bar = *caption.menuBar();
    ASSERT_EQ(bar.itemCount(), 3);
    // The same 10 + 8 - 4 as in the render test, with the band's top now 30 pixels down the
    // window.
    EXPECT_EQ(bar.itemRect(1).topLeft(), QPoint(10 + 8 - 4, 30)) << "window coordinates, as drawn";
    const QImage shot = host.window->grab().toImage();
    bool red = false;
    const QRect r1 = bar.itemRect(1);
    for (int y = r1.top(); y <= r1.bottom(); ++y)
        for (int x = r1.left(); x <= r1.right(); ++x)
            red |= QColor(shot.pixel(x, y)) == QColor(255, 0, 0);
    EXPECT_TRUE(red) << "the title is on the window";

    // The pointer over title 2: hot, and the timer polls.
    auto* overlay = reinterpret_cast<QWidget*>(caption.frame()->overlay());
    // The event makes the title hot, while the later ticks ask the probe where the pointer is, so
    // both get the same point.
    probe.pos = titleCentre(bar, 2);
    mouseTo(overlay, QEvent::MouseMove, probe.pos);
    EXPECT_EQ(bar.hotItem(), 2);
    ASSERT_NE(bar.hotTimer(), nullptr);
    EXPECT_EQ(bar.hotTimer()->interval(), 50);

    // It left the window: the next tick clears the look and stops the timer.
    probe.pos = QPoint(-500, -500);
    // One tick short of the 50 interval nothing may change although the pointer is already gone;
    // the look is cleared by the poll, not by the move.
    ticks.advance(49);
    EXPECT_EQ(bar.hotItem(), 2);
    ticks.advance(1);
    EXPECT_EQ(bar.hotItem(), 0);
    // An interval of 0 means the timer is stopped. The timer object itself is still there to be
    // asked.
    EXPECT_EQ(bar.hotTimer()->interval(), 0);
    caption.detach();
}

TEST_F(MenuBarTest, AClickOpensThePopupUnderTheTitleAndAChosenItemRunsOnce)
{
    Host host;
    NeoCaption caption;
    skin(caption, *host.window);
    MenuBar& bar = *caption.menuBar();
    QRect title;
    bar.getItemScreenRect(1, title);
    QPoint at;
    int second = -1;
    bool pressedLook = false;
    // Queued before the click, because `clickTitle` does not return until the popup has closed.
    later([&] {
        ASSERT_EQ(popup(), host.file);
        at = popup()->pos();
        pressedLook = bar.pressedItem() == 1 && bar.hotItem() == 1;
        // Called from inside the running loop of title 1. It must return 0 at once and leave that
        // loop alone, which the single entry in `shown` confirms later.
        second = bar.tracker()->trackMenuBar(2);
        // A click on the open title keeps the popup.
        mouseTo(popup(), QEvent::MouseButtonPress, title.center());
        // Looks again on another dispatch, so that a popup wrongly closed or reopened by the press
        // would be noticed.
        later([&] {
            ASSERT_EQ(popup(), host.file);
            host.file->setActiveAction(host.open);
            QTest::keyClick(popup(), Qt::Key_Return);
        });
    });
    clickTitle(caption, *host.window, 1);
    // `bottom()` is the last row inside the title, so the popup starts on the row right after it:
    // a title covering rows 30 to 48 puts the popup at 49.
    EXPECT_EQ(at, QPoint(title.left(), title.bottom() + 1));
    EXPECT_TRUE(pressedLook);
    EXPECT_EQ(second, 0) << "a second tracking loop while busy";
    EXPECT_EQ(host.opened, 1);
    EXPECT_EQ(host.shown, QList<QMenu*>{host.file});
    EXPECT_EQ(popup(), nullptr);
    // After a menu loop both items read -1, whereas hot tracking that ends by itself leaves the
    // hot item at 0.
    EXPECT_EQ(bar.pressedItem(), -1);
    EXPECT_EQ(bar.hotItem(), -1);
    EXPECT_FALSE(bar.tracker()->busy());
    caption.detach();
}

TEST_F(MenuBarTest, APopupThatDoesNotFitBelowOpensAboveItsTitle)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The window's top is about 60 rows above the screen's end and the band starts 30 rows further
    // down. Once the title's own height is taken off, too little is left for File's three entries.
    Host host(QPoint(50, screen.bottom() - 60));
    NeoCaption caption;
    skin(caption, *host.window);
    QRect title;
    caption.menuBar()->getItemScreenRect(1, title);
    QRect shown;
    later([&] {
        ASSERT_NE(popup(), nullptr);
        // Read while the popup is open; closing it on the next line ends the loop and lets
        // `clickTitle` return.
        shown = popup()->geometry();
        popup()->close();
    });
    clickTitle(caption, *host.window, 1);
    // The popup's last row touches the row above the title, so neither overlaps the other.
    EXPECT_EQ(shown.bottom(), title.top() - 1);
    EXPECT_EQ(shown.left(), title.left());
    caption.detach();
}

TEST_F(MenuBarTest, ArrowKeysAndTheMouseSwitchTitles)
{
    Host host;
    NeoCaption caption;
    skin(caption, *host.window);
    MenuBar& bar = *caption.menuBar();
    // Each opened popup runs the next step of the script.
    QList<std::function<void()>> script;
    // Context object of the connections below. It is declared after `script` and so destroyed
    // before it, which cuts the connections while the locals they refer to still exist.
    QObject guard;
    // The submenu `more` is left out on purpose of the count: opening it must not use up a step.
    // Each opening of a title's popup takes exactly one step while the script lasts.
    for (QMenu* m : {host.file, host.edit, host.view})
        QObject::connect(m, &QMenu::aboutToShow, &guard, [&] {
            if (!script.isEmpty())
                later(script.takeFirst());
        });
    auto key = [](Qt::Key k) {
        return [k] {
            ASSERT_NE(popup(), nullptr);
            QTest::keyClick(popup(), k);
        };
    };
    // Step by step: Right goes from File to Edit, past the command item, then to View, then wraps
    // to File. Left wraps back to View, and the mouse moves to title 2, Edit. That makes six title
    // popups for six steps.
    script = {key(Qt::Key_Right), key(Qt::Key_Right), key(Qt::Key_Right), key(Qt::Key_Left),
              [&] { mouseTo(popup(), QEvent::MouseMove, titleCentre(bar, 2)); },
              [&] {
                  // In Edit: Right on the item with a submenu opens it; Left closes it again.
                  host.edit->setActiveAction(host.more->menuAction());
                  QTest::keyClick(popup(), Qt::Key_Right);
                  later([&] {
                      ASSERT_EQ(popup(), host.more);
                      QTest::keyClick(popup(), Qt::Key_Left);
                      later([&] {
                          ASSERT_EQ(popup(), host.edit);
                          // Left inside the submenu closed that submenu only; the bar is still on
                          // Edit and has not moved to File.
                          EXPECT_EQ(bar.tracker()->currentTitle(), 2);
                          QTest::keyClick(popup(), Qt::Key_Escape);
                      });
                  });
              }};
    clickTitle(caption, *host.window, 1);
    // The six title popups in order, followed by the submenu opened from Edit.
    const QList<QMenu*> expected{host.file, host.edit, host.view, host.file, host.view, host.edit, host.more};
    EXPECT_EQ(host.shown, expected);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(host.commands, 0);
    caption.detach();
}

TEST_F(MenuBarTest, AltAndAnAccessKeyOpenATitleOfTheActiveSkinnedWindowOnly)
{
    // The first window is 400 wide at x 50, so starting at 480 keeps the two apart.
    Host first, second(QPoint(480, 50));
    NeoCaption a, b;
    skin(a, *first.window);
    skin(b, *second.window);
    EXPECT_TRUE(frameHookInstalled());
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        // A pointer to member lets the table name a menu without a Host at hand;
        // `second.*(c.opens)` looks it up later.
        QMenu* Host::*opens;  // null: the key is not taken
    };
    const Case cases[] = {
        {"Alt+F", Qt::Key_F, Qt::AltModifier, &Host::file},
        {"Alt+E", Qt::Key_E, Qt::AltModifier, &Host::edit},
        {"Alt+G: a command item", Qt::Key_G, Qt::AltModifier, nullptr},
        {"Alt+F4", Qt::Key_F4, Qt::AltModifier, nullptr},
        {"Alt+Esc", Qt::Key_Escape, Qt::AltModifier, nullptr},
        {"Alt+Delete", Qt::Key_Delete, Qt::AltModifier, nullptr},
        {"Ctrl+Alt+F", Qt::Key_F, Qt::AltModifier | Qt::ControlModifier, nullptr},
        {"lone Alt", Qt::Key_Alt, Qt::AltModifier, nullptr},
        {"F without Alt", Qt::Key_F, Qt::NoModifier, nullptr},
    };
    // Keys go to an ordinary widget in the window, not to its menu bar, so the bar has to pick
    // them up on their way there.
    QWidget* target = second.window->centralWidget();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        second.window->activateWindow();
        // Activation needs the event loop. The two asserts after it make sure each case starts
        // with the second window active and the first not.
        QCoreApplication::processEvents();
        ASSERT_TRUE(b.frame()->windowActive());
        ASSERT_FALSE(a.frame()->windowActive());
        first.shown.clear();
        second.shown.clear();
        bool tracked = false;
        // Queued only when a popup is expected. It records whether the tracker is busy while the
        // popup is up, then closes the popup so that the loop ends.
        if (c.opens)
            later([&] {
                tracked = b.menuBar()->tracker()->busy();
                if (popup())
                    popup()->close();
            });
        QTest::keyClick(target, c.key, c.mods);
        QCoreApplication::processEvents();
        if (c.opens) {
            EXPECT_EQ(second.shown, QList<QMenu*>{second.*(c.opens)});
            EXPECT_TRUE(tracked) << "opened by the bar, not by the hidden menu bar";
        } else {
            EXPECT_TRUE(second.shown.isEmpty());
        }
        EXPECT_TRUE(first.shown.isEmpty()) << "never the inactive window";
        // Matters most for Alt+G: the key is not taken for a title, and it must not run the
        // command item either.
        EXPECT_EQ(second.commands, 0);
    }
    // The hook is shared by the skinned frames: it stays while one is attached and goes with the
    // last.
    a.detach();
    EXPECT_TRUE(frameHookInstalled()) << "the other frame still uses it";
    b.detach();
    EXPECT_FALSE(frameHookInstalled());
}

TEST_F(MenuBarTest, PopupItemsTakeTheSkinsSizesAndPatternAndReadBackUnchanged)
{
    struct Case {
        int menuStyle;
        int pattern;
    };
    // Style 255 is expected to show the same pattern as style 0, while 7 has a pattern of its own.
    for (const Case c : {Case{0, 100}, Case{7, 7}, Case{255, 100}}) {
        SCOPED_TRACE(c.menuStyle);
        Host host;
        NeoCaption caption;
        caption.menuFont = std::make_shared<QFont>(QStringLiteral("DejaVu Sans"), 9);
        skin(caption, *host.window, c.menuStyle);
        const QString openText = host.open->text();
        // Taken after skinning but before opening, to show later that the popup's loop gave the
        // same style object back.
        QStyle* const appStyle = host.file->style();
        QRect open, separator, exit;
        QImage shot;
        // Geometry and picture must be taken while the popup is open, because the host's menus get
        // their own look back when the loop ends.
        later([&] {
            ASSERT_EQ(popup(), host.file);
            open = host.file->actionGeometry(host.open);
            separator = host.file->actionGeometry(host.file->actions().at(1));
            exit = host.file->actionGeometry(host.exit);
            shot = QImage(host.file->size(), QImage::Format_RGB32);
            host.file->render(&shot);
            popup()->close();
        });
        clickTitle(caption, *host.window, 1);

        const QFontMetrics m(*caption.menuFont);
        const int flags = Qt::TextSingleLine | Qt::TextShowMnemonic;
        // The widest caption decides the column, plus one pixel. The mnemonic flag keeps the `&`
        // of `E&xit` out of the measured width.
        const int captionColumn = std::max(m.size(flags, QStringLiteral("Open")).width(), m.size(flags, QStringLiteral("E&xit")).width()) + 1;
        const int shortcutColumn = m.size(flags, QKeySequence(QStringLiteral("Ctrl+O")).toString(QKeySequence::NativeText)).width() + 1;
        // With a widest caption of 30 and a shortcut of 40 this is 31 + 41 + 38 = 110, and all
        // three rows share it.
        const int width = captionColumn + shortcutColumn + 38;
        EXPECT_EQ(open, QRect(0, 0, width, m.height() + 8));
        EXPECT_EQ(separator, QRect(0, m.height() + 8, width, 6));
        // The rows stack without gaps: with a font height of 14, Open covers 22 rows from 0, the
        // separator 6 rows from 22, and Exit starts at 28, which is 14 + 14.
        EXPECT_EQ(exit, QRect(0, m.height() + 14, width, m.height() + 8));
        // The pattern starts again at each item's top-left corner.
        ASSERT_FALSE(shot.isNull());
        const QImage pattern = loadBitmap(c.pattern).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shot.pixel(exit.left() + 1, exit.top() + 1), pattern.pixel(1, 1));
        // The sampled column lies `width - 2` from the item's left edge and wraps at the pattern's
        // width: 110 wide with a pattern of 64 gives 108 % 64 = 44.
        EXPECT_EQ(shot.pixel(exit.right() - 1, exit.top() + 1), pattern.pixel((exit.width() - 2) % pattern.width(), 1));

        // After the loop the host's menus are as they were.
        EXPECT_EQ(host.file->style(), appStyle);
        EXPECT_EQ(host.open->text(), openText);
        EXPECT_EQ(host.open->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        EXPECT_EQ(host.exit->text(), QStringLiteral("E&xit"));
        EXPECT_EQ(host.file->actions().size(), 3);
        caption.detach();
    }
}

TEST_F(MenuBarTest, ContextMenusOfTheHostTakeTheSkinsLookWhileOpen)
{
    // Made before the skin and made after it; a submenu added later; another window's.
    for (const bool madeFirst : {true, false}) {
        SCOPED_TRACE(madeFirst);
        Host host;
        QWidget other;
        QMenu foreign(&other);
        foreign.addAction(QStringLiteral("Elsewhere"));
        // Owned here although its parent is the host window. Being declared after `host`, it is
        // destroyed first and takes itself off the parent's list, so it is not deleted twice.
        std::unique_ptr<QMenu> context;
        auto make = [&] {
            context = std::make_unique<QMenu>(host.window.get());
            context->addAction(QStringLiteral("Copy"));
            context->addAction(QStringLiteral("Paste"));
        };
        NeoCaption caption;
        caption.menuFont = std::make_shared<QFont>(QStringLiteral("DejaVu Sans"), 9);
        if (madeFirst)
            make();
        skin(caption, *host.window, 7);
        if (!madeFirst) {
            make();
            // Lets pending events run, so that a menu made after the skin is taken up before it
            // opens.
            QCoreApplication::processEvents();
        }
        QMenu* more = context->addMenu(QStringLiteral("More"));
        more->addAction(QStringLiteral("Select all"));
        QStyle* const appStyle = context->style();
        const QImage pattern = loadBitmap(7).convertToFormat(QImage::Format_RGB32);
        // Renders the menu into an image and reads the pixel one in from the item's corner, where
        // the pattern's own pixel (1, 1) is expected if the skin drew it.
        auto topLeft = [&](QMenu* menu, QAction* item) {
            const QRect r = menu->actionGeometry(item);
            QImage shot(menu->size(), QImage::Format_RGB32);
            menu->render(&shot);
            return shot.pixel(r.left() + 1, r.top() + 1);
        };
        // Zero means not sampled. An RGB32 pixel is read back with full alpha and so cannot be 0,
        // which is why a popup that failed to open cannot pass unnoticed.
        QRgb copy = 0, sub = 0, elsewhere = 0;
        later([&] {
            ASSERT_EQ(popup(), context.get());
            copy = topLeft(context.get(), context->actions().at(0));
            // `popup` returns at once, unlike `exec`, so the submenu opens inside the context
            // menu's loop and the nested step can examine it.
            more->popup(context->mapToGlobal(QPoint(context->width(), 0)));
            later([&] {
                if (popup() == more)
                    sub = topLeft(more, more->actions().at(0));
                foreign.popup(QPoint(400, 400));
                later([&] {
                    if (popup() == &foreign)
                        elsewhere = topLeft(&foreign, foreign.actions().at(0));
                    foreign.close();
                    context->close();
                });
            });
        });
        // Blocks until the innermost step closes the context menu.
        context->exec(host.window->mapToGlobal(QPoint(100, 100)));
        QCoreApplication::processEvents();
        EXPECT_EQ(copy, pattern.pixel(1, 1));
        EXPECT_EQ(sub, pattern.pixel(1, 1));
        EXPECT_NE(elsewhere, pattern.pixel(1, 1)) << "another window's menu keeps its look";
        EXPECT_NE(elsewhere, 0u);
        // After the popup closed the host's menus are as they were.
        EXPECT_EQ(context->style(), appStyle);
        EXPECT_EQ(more->style(), appStyle);
        caption.detach();
    }
}

TEST_F(MenuBarTest, CheckMarksDisabledItemsAndAccessKeysInsideThePopup)
{
    Host host;
    QAction* wrap = host.file->addAction(QStringLiteral("Wrap"));
    wrap->setCheckable(true);
    wrap->setChecked(true);
    QAction* print = host.file->addAction(QStringLiteral("Print"));
    print->setEnabled(false);
    int exits = 0;
    QObject::connect(host.exit, &QAction::triggered, [&] { ++exits; });
    NeoCaption caption;
    caption.menuFont = std::make_shared<QFont>(QStringLiteral("DejaVu Sans"), 9);
    // The extra items were added before this point, so the skin meets a menu that already holds a
    // checked and a disabled entry.
    skin(caption, *host.window, 1);
    QImage shot;
    QRect wrapRect, printRect;
    later([&] {
        ASSERT_EQ(popup(), host.file);
        wrapRect = host.file->actionGeometry(wrap);
        printRect = host.file->actionGeometry(print);
        shot = QImage(host.file->size(), QImage::Format_RGB32);
        host.file->render(&shot);
        // No caption in this menu marks Q, so the key must neither close the popup nor run an
        // item; the nested step checks that before X is tried.
        QTest::keyClick(popup(), Qt::Key_Q);  // no access key here: the popup stays
        later([&] {
            ASSERT_EQ(popup(), host.file);
            QTest::keyClick(popup(), Qt::Key_X);
        });
    });
    clickTitle(caption, *host.window, 1);
    EXPECT_EQ(exits, 1) << "x runs E&xit once";
    EXPECT_EQ(popup(), nullptr);

    // Collects the distinct columns, counted from the row's left edge, in which the exact colour
    // occurs. Offsets rather than positions let the bounds below hold wherever the row lies.
    auto columns = [&](QRect row, QColor colour) {
        QList<int> xs;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                if (QColor(shot.pixel(x, y)) == colour && !xs.contains(x - row.left()))
                    xs.append(x - row.left());
        return xs;
    };
    const QList<int> mark = columns(wrapRect, QColor(241, 197, 20));
    ASSERT_FALSE(mark.isEmpty()) << "style 1's check colour";
    for (int x : mark) {
        EXPECT_GE(x, 9);
        EXPECT_LE(x, 21);
    }
    // A disabled item is embossed: the shadow copy, never the menu colour.
    EXPECT_FALSE(columns(printRect, toQColor(translateColor(0x80000010u))).isEmpty());
    EXPECT_TRUE(columns(printRect, QColor(255, 0, 0)).isEmpty());
    // Leaves out the first 25 columns and with them the check mark's 9 to 21, so the red found
    // belongs to the caption.
    EXPECT_FALSE(columns(wrapRect.adjusted(25, 0, 0, 0), QColor(255, 0, 0)).isEmpty()) << "an enabled item in the menu colour";
    caption.detach();
}

namespace {

// A subclass client of the host, attached before the skin, that records the popup
// messages the host receives and leaves their answers to the clients after it.
class MessageSpy : public QObject, public ISubclass {
public:
    std::int32_t msgResponse() const override { return PostProcess; }
    void setMsgResponse(std::int32_t) override {}
    qint64 windowProc(quint32, QEvent* event) override
    {
        // Events that are not carried messages are passed over. The values are copied, so the
        // record outlives the event.
        if (auto* m = dynamic_cast<MessageEvent*>(event))
            seen.append({m->message, m->wParam, m->lParam});
        return 0;
    }
    QObject* subclassGuard() override { return this; }
    int count(int message) const
    {
        int n = 0;
        for (const Seen& s : seen)
            n += s.message == message;
        return n;
    }
    struct Seen {
        int message;
        qint64 wParam, lParam;
    };
    QList<Seen> seen;
};

} // namespace

// A popup of the skinned host reaches the bar through the host's messages: each popup is
// prepared on WM_INITMENUPOPUP, its items are measured and drawn on WM_MEASUREITEM and
// WM_DRAWITEM, a typed character is answered on WM_MENUCHAR, and WM_EXITMENULOOP gives
// the items back.
TEST_F(MenuBarTest, PopupStepsReachTheBarAsMessagesOfTheHost)
{
    Host host;
    // A stack object with the host window as parent: it is declared after `host` so that it leaves
    // the window before the window deletes its children.
    QMenu context(host.window.get());
    QAction* copy = context.addAction(QStringLiteral("&Copy"));
    int copies = 0;
    QObject::connect(copy, &QAction::triggered, [&] { ++copies; });
    QMenu* more = context.addMenu(QStringLiteral("&More"));
    QAction* inner = more->addAction(QStringLiteral("&Item"));
    int items = 0;
    QObject::connect(inner, &QAction::triggered, [&] { ++items; });
    const quint32 hWnd = engine().handles().handleOf(host.window.get());
    MessageSpy spy;
    const QList<int> messages{WM_INITMENUPOPUP, WM_MEASUREITEM, WM_DRAWITEM, WM_MENUCHAR, WM_EXITMENULOOP};
    for (int message : messages)
        engine().subclasser().attachMessage(&spy, hWnd, eventTypeOf(message));
    NeoCaption caption;
    caption.menuFont = std::make_shared<QFont>(QStringLiteral("DejaVu Sans"), 9);
    skin(caption, *host.window, 7);
    QCoreApplication::processEvents();  // the bar takes up the host's menus
    // Drops whatever arrived during skinning, so that the first entry checked below comes from the
    // popup itself.
    spy.seen.clear();

    const qint64 handle = engine().handles().handleOf(&context);
    QRgb item = 0;
    int drawsBeforeKey = 0;
    later([&] {
        ASSERT_EQ(popup(), &context);
        QImage shot(context.size(), QImage::Format_RGB32);
        // Rendering draws the items before it returns, so the draw messages can be counted on the
        // next lines, ahead of the key.
        context.render(&shot);
        const QRect r = context.actionGeometry(copy);
        item = shot.pixel(r.left() + 1, r.top() + 1);
        drawsBeforeKey = spy.count(WM_DRAWITEM);
        // Sent to the popup's window rather than the widget, so the key travels the route of
        // window input.
        QTest::keyClick(popup()->windowHandle(), Qt::Key_C);
    });
    context.exec(host.window->mapToGlobal(QPoint(100, 100)));
    QCoreApplication::processEvents();

    EXPECT_EQ(copies, 1);
    EXPECT_EQ(item, loadBitmap(7).convertToFormat(QImage::Format_RGB32).pixel(1, 1)) << "drawn by the bar";
    ASSERT_FALSE(spy.seen.isEmpty());
    // Preparation comes first and the end of the loop last; measuring, drawing and the typed
    // character fall in between.
    EXPECT_EQ(spy.seen.front().message, WM_INITMENUPOPUP);
    EXPECT_EQ(spy.seen.front().wParam, handle);
    EXPECT_GT(spy.count(WM_MEASUREITEM), 0);
    EXPECT_GT(drawsBeforeKey, 0);
    ASSERT_EQ(spy.count(WM_MENUCHAR), 1);
    for (const MessageSpy::Seen& s : spy.seen)
        if (s.message == WM_MENUCHAR) {
            // The low word holds the character as typed, a lower-case c, although the caption
            // marks a capital C. The message also names the popup it was typed in.
            EXPECT_EQ(s.wParam & 0xFFFF, 'c');
            EXPECT_EQ(s.lParam, handle);
        }
    EXPECT_EQ(spy.seen.back().message, WM_EXITMENULOOP);
    EXPECT_EQ(context.style(), QApplication::style()) << "given back after the loop";

    // Each popup is prepared once each time it opens: a submenu of the host's popup, and
    // a title's popup, which is prepared before it is placed.
    auto inits = [&](QMenu* menu) {
        const qint64 h = engine().handles().handleOf(menu);
        int n = 0;
        for (const MessageSpy::Seen& s : spy.seen)
            n += s.message == WM_INITMENUPOPUP && s.wParam == h;
        return n;
    };
    spy.seen.clear();
    later([&] {
        ASSERT_EQ(popup(), &context);
        QTest::keyClick(popup()->windowHandle(), Qt::Key_M);
        ASSERT_EQ(popup(), more);
        QTest::keyClick(popup()->windowHandle(), Qt::Key_I);
    });
    context.exec(host.window->mapToGlobal(QPoint(100, 100)));
    QCoreApplication::processEvents();
    EXPECT_EQ(items, 1);
    EXPECT_EQ(inits(&context), 1);
    EXPECT_EQ(inits(more), 1);
    spy.seen.clear();
    later([&] {
        ASSERT_EQ(popup(), host.file);
        QTest::keyClick(popup()->windowHandle(), Qt::Key_X);
    });
    clickTitle(caption, *host.window, 1);
    EXPECT_EQ(popup(), nullptr);
    // Exactly one, so placing the popup under its title must not prepare it a second time.
    EXPECT_EQ(inits(host.file), 1);
    // The skin goes first; then the spy is taken off each message it was attached to, before it
    // goes out of scope.
    caption.detach();
    for (int message : messages)
        engine().subclasser().detachMessage(&spy, hWnd, eventTypeOf(message));
}
