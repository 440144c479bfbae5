// Skinned popups as a host meets them: VornForm.so loaded with QPluginLoader, the form-skin
// control made by its class id and skinned by LoadSkin through its dispatch id, then the
// band's popup opened by a press on its title and the host's own context menu; the
// operator types access keys into the open popup.
#include "skinnedhost.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <functional>
#include <memory>
#include <span>
#include <gtest/gtest.h>

using namespace vornform;

namespace {

// Runs `step` once the event loop of the open popup takes its next turn.
void later(std::function<void()> step)
{
    QMetaObject::invokeMethod(qApp, std::move(step), Qt::QueuedConnection);
}

// Runs `step` the next time `menu` shows.
void whenShown(QMenu* menu, std::function<void()> step)
{
    auto* link = new QMetaObject::Connection;
    *link = QObject::connect(menu, &QMenu::aboutToShow, menu, [link, step] {
        QObject::disconnect(*link);
        delete link;
        later(step);
    });
}

// Runs `step` once the next popup menu has shown, whichever it is.
void whenAPopupShows(std::function<void()> step)
{
    class Once : public QObject {
    public:
        explicit Once(std::function<void()> step) : step_(std::move(step)) { qApp->installEventFilter(this); }

    protected:
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            if (e->type() == QEvent::Show && qobject_cast<QMenu*>(watched)) {
                qApp->removeEventFilter(this);
                later(step_);
                deleteLater();
            }
            return false;
        }

    private:
        std::function<void()> step_;
    };
    new Once(std::move(step));
}

// A popup whose items have access keys that clash, are doubled, disabled or hidden.
struct Items {
    explicit Items(QMenu* menu)
    {
        for (const char* text : {"&Alpha", "&Another", "Fish && &Chips", "Q&&A", "&Disabled", "&Delta", "&Hidden", "&Hotel"})
            add(menu, QString::fromLatin1(text));
        menu->actions().at(4)->setEnabled(false);
        menu->actions().at(6)->setVisible(false);
        sub = menu->addMenu(QStringLiteral("&Sub"));
        add(sub, QStringLiteral("&Inner"));
        add(menu, QStringLiteral("打开(&O)"));
    }
    void add(QMenu* menu, const QString& text)
    {
        QAction* a = menu->addAction(text);
        QObject::connect(a, &QAction::triggered, [this, text] { ran << text; });
    }
    QMenu* sub = nullptr;
    QStringList ran;
};

class SkinnedPopups : public SkinnedHostTest {
protected:
    void SetUp() override
    {
        SkinnedHostTest::SetUp();
        host = std::make_unique<QMainWindow>();
        bandMenu = host->menuBar()->addMenu(QStringLiteral("&Test"));
        bandItems = std::make_unique<Items>(bandMenu);
        host->setCentralWidget(new QWidget);
        context = new QMenu(host.get());
        contextItems = std::make_unique<Items>(context);
        host->resize(500, 400);
        host->move(60, 60);
        host->show();
        form = skinHost(*host, 3);
        ASSERT_NE(form, nullptr);
        host->grab();  // one paint lays the band's titles out
    }
    void TearDown() override
    {
        if (QWidget* p = QApplication::activePopupWidget())
            p->close();
        host.reset();
    }
    // Types `key` into the popup that is open now.
    static std::function<void()> type(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        return [key, mods] {
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr);
            QTest::keyClick(popup->windowHandle(), key, mods);
        };
    }
    // Opens the band's first title with a press on it, as the operator does.
    void pressBandTitle()
    {
        const QPoint at(22, 38);  // inside the first title of the band, below the caption row
        QCursor::setPos(host->mapToGlobal(at));
        QTest::mousePress(host->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
        QTest::mouseRelease(host->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    }

    struct Place {
        const char* what;
        Items* items;
        QMenu* top;
        std::function<void()> open;
    };
    QList<Place> places()
    {
        return {{"band", bandItems.get(), bandMenu, [this] { pressBandTitle(); }},
                {"context menu", contextItems.get(), context,
                 [this] { context->exec(host->mapToGlobal(QPoint(100, 120))); }}};
    }

    std::unique_ptr<QMainWindow> host;
    QMenu* bandMenu = nullptr;
    QMenu* context = nullptr;
    std::unique_ptr<Items> bandItems, contextItems;
    Control* form = nullptr;
};

struct KeyCase {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QStringList runs;  // empty: nothing runs and the popup stays open
};

const KeyCase kKeyCases[] = {
    {"a runs the first of two items with the key", Qt::Key_A, Qt::NoModifier, {QStringLiteral("&Alpha")}},
    {"A, upper case, likewise", Qt::Key_A, Qt::ShiftModifier, {QStringLiteral("&Alpha")}},
    {"&& is a literal ampersand: c is the key after it", Qt::Key_C, Qt::NoModifier, {QStringLiteral("Fish && &Chips")}},
    {"d passes over the disabled item", Qt::Key_D, Qt::NoModifier, {QStringLiteral("&Delta")}},
    {"h passes over the hidden item", Qt::Key_H, Qt::NoModifier, {QStringLiteral("&Hotel")}},
    {"o after a Chinese caption", Qt::Key_O, Qt::NoModifier, {QStringLiteral("打开(&O)")}},
    {"q is no key (Q&&A has none)", Qt::Key_Q, Qt::NoModifier, {}},
    {"z is no key", Qt::Key_Z, Qt::NoModifier, {}},
};

} // namespace

// The band's popup, opened by a press on its title, and the host's own context menu.
TEST_F(SkinnedPopups, AnAccessKeyRunsTheFirstEnabledVisibleMatchingItemAndClosesThePopup)
{
    for (const Place& place : places()) {
        for (const KeyCase& c : kKeyCases) {
            SCOPED_TRACE(std::string(place.what) + ": " + c.what);
            place.items->ran.clear();
            bool stayed = false;
            whenShown(place.top, [&] {
                type(c.key, c.mods)();
                later([&] {
                    stayed = QApplication::activePopupWidget() == place.top;
                    if (stayed)
                        type(Qt::Key_Escape)();
                });
            });
            place.open();
            QCoreApplication::processEvents();
            EXPECT_EQ(place.items->ran, c.runs);
            EXPECT_EQ(stayed, c.runs.isEmpty()) << "only a key of no item leaves the popup open";
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        }
    }
}

// An item with a submenu opens it; a key typed there runs its item and closes the whole
// chain.
TEST_F(SkinnedPopups, AnAccessKeyOpensASubmenuAndItsKeyClosesTheWholeChain)
{
    for (const Place& place : places()) {
        SCOPED_TRACE(place.what);
        QWidget* openAfterS = nullptr;
        whenShown(place.top, type(Qt::Key_S));
        whenShown(place.items->sub, [&] {
            openAfterS = QApplication::activePopupWidget();
            type(Qt::Key_I)();
        });
        place.open();
        QCoreApplication::processEvents();
        EXPECT_EQ(openAfterS, place.items->sub);
        EXPECT_EQ(place.items->ran, QStringList{QStringLiteral("&Inner")});
        EXPECT_FALSE(place.top->isVisible());
        EXPECT_FALSE(place.items->sub->isVisible());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

// The band below the caption row ends where the client area begins; a pressed title's
// frame ends there too, however tall the menu font is, and its popup opens right below
// it. With the CJK font that the library maps in for "宋体", a title's text is taller
// than the band; a host that maps the face to DejaVu Sans itself has titles that fit.
TEST_F(SkinnedPopups, APressedTitleEndsInTheBandAndItsPopupOpensBelowIt)
{
    const QString songti = QStringLiteral("宋体");
    const QStringList libraryMapping = QFont::substitutes(songti);
    ASSERT_FALSE(libraryMapping.isEmpty());
    const int band = 20;  // the caption rows below the caption row proper
    struct Case {
        const char* what;
        QStringList mapping;
        bool tallText;
    };
    const Case cases[] = {
        {"the host's own mapping to DejaVu Sans", {QStringLiteral("DejaVu Sans")}, false},
        {"the library's CJK mapping", libraryMapping, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFont::removeSubstitutions(songti);
        QFont::insertSubstitutions(songti, c.mapping);
        loadSkin(form, 3);
        const QImage normal = host->grab().toImage();
        const int clientTop = host->centralWidget()->mapTo(host.get(), QPoint(0, 0)).y();
        ASSERT_EQ(QFontMetrics(QFont(songti, 9)).height() + 5 > band, c.tallText);

        QImage pressed;
        QPoint popupAt;
        whenShown(bandMenu, [&] {
            pressed = host->grab().toImage();
            popupAt = bandMenu->pos();
            bandMenu->close();
        });
        pressBandTitle();
        QCoreApplication::processEvents();
        ASSERT_FALSE(pressed.isNull());

        // The frame's bottom edge: a row of the title in the button-shadow colour (looked
        // for right of the underlined T, whose underline may lie on it).
        const QRgb shadow = QApplication::palette().color(QPalette::Active, QPalette::Dark).rgb();
        auto shadowRow = [shadow](const QImage& img, int y) {
            for (int x = 30; x <= 36; ++x)
                if (img.pixel(x, y) != shadow)
                    return false;
            return true;
        };
        int edge = -1;
        for (int y = clientTop - band; y < pressed.height() && y < clientTop + 10; ++y)
            if (shadowRow(pressed, y) && !shadowRow(normal, y))
                edge = y;
        EXPECT_GE(edge, clientTop - band);
        EXPECT_LT(edge, clientTop) << "the frame's bottom edge shows in the band";
        if (c.tallText) {
            EXPECT_EQ(edge, clientTop - 1);
        }
        EXPECT_EQ(popupAt, host->mapToGlobal(QPoint(14, edge + 1))) << "the popup opens below the title";
    }
    QFont::removeSubstitutions(songti);
    QFont::insertSubstitutions(songti, libraryMapping);
}

namespace {

// A host that makes its context menu when the operator asks for it and shows it at once,
// as hosts write it (QMenu menu(this); menu.exec(pos)): with the host as the menu's
// parent, a widget inside the host, or no parent.
class MenuAtOnce : public QMainWindow {
public:
    enum class Parent { Host, Inside, None };
    Parent parent = Parent::Host;
    std::unique_ptr<Items> items;  // those of the last menu

protected:
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        QMenu menu(parent == Parent::Host ? this : parent == Parent::Inside ? centralWidget() : nullptr);
        items = std::make_unique<Items>(&menu);
        menu.exec(e->globalPos());
    }
};

} // namespace

// A menu that the host makes and shows at once with itself as parent takes the skin's
// items and access keys, as the band's popups do; a menu of a widget inside the host and a
// menu without a parent stay Qt's own: a typed key that two items share only selects the
// first, and the menu stays open.
TEST_F(SkinnedPopups, AMenuTheHostMakesAndShowsAtOnceTakesTheSkinsItemsAndAccessKeys)
{
    MenuAtOnce atOnce;
    atOnce.setCentralWidget(new QWidget);
    atOnce.resize(500, 400);
    atOnce.move(80, 80);
    atOnce.show();
    ASSERT_NE(skinHost(atOnce, 3), nullptr);
    const QImage pattern = QImage(QStringLiteral(":/vornform/bmp/100.bmp")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(pattern.isNull());
    struct Case {
        const char* what;
        MenuAtOnce::Parent parent;
        bool skins;
    };
    const Case cases[] = {
        {"the host", MenuAtOnce::Parent::Host, true},
        {"a widget inside the host", MenuAtOnce::Parent::Inside, false},
        {"no parent", MenuAtOnce::Parent::None, false},
    };
    const QPoint inside(120, 160);  // the host's client area, below the band
    for (const Case& c : cases) {
        atOnce.parent = c.parent;
        // Qt's own menu answers only the first key case the same way.
        for (const KeyCase& k : c.skins ? std::span(kKeyCases) : std::span(kKeyCases).first(1)) {
            SCOPED_TRACE(std::string("parent: ") + c.what + ": " + k.what);
            bool stayed = false;
            QRgb firstItem = 0;
            whenAPopupShows([&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_NE(menu, nullptr);
                const QRect first = menu->actionGeometry(menu->actions().at(0));
                QImage shot(menu->size(), QImage::Format_RGB32);
                menu->render(&shot);
                firstItem = shot.pixel(first.left() + 1, first.top() + 1);
                type(k.key, k.mods)();
                later([&stayed, menu] {
                    stayed = QApplication::activePopupWidget() == menu;
                    if (stayed)
                        type(Qt::Key_Escape)();
                });
            });
            QTest::mouseClick(atOnce.windowHandle(), Qt::RightButton, Qt::NoModifier, inside);
            QCoreApplication::processEvents();
            ASSERT_NE(atOnce.items, nullptr) << "the right click asked for the menu";
            EXPECT_EQ(firstItem == pattern.pixel(1, 1), c.skins) << "the skin's items";
            EXPECT_EQ(atOnce.items->ran, c.skins ? k.runs : QStringList{});
            EXPECT_EQ(stayed, !c.skins || k.runs.isEmpty()) << "only a key of no item leaves the skin's popup open";
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            atOnce.items.reset();
        }
    }
}
