// A host program that skins its own windows through the plugin door: what skinning must
// leave as the host had it (its window hints, its dialogs' controls, its event filters,
// its sizes and its keys) and what the skin's own members do to the host.
#include "plugindoor.h"
#include "skinnedhost.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace vornform;
using namespace plugindoor;

namespace {

class HostDoorTest : public SkinnedHostTest {};

} // namespace

namespace {

// Watches whether a shown window ever leaves the screen: a hide of the host, or of its
// window on the platform (under a window manager, a withdrawal that the manager may
// complete after the next map, leaving the window unmapped and its state lost), or a new
// platform window in place of the old one.
class ScreenWatch : public QObject {
public:
    explicit ScreenWatch(QWidget& host) : host_(host)
    {
        host.installEventFilter(this);
        watchWindow();
    }
    // Call once the window is shown.
    void watchWindow()
    {
        if (!host_.windowHandle() || watched_ == host_.windowHandle())
            return;
        watched_ = host_.windowHandle();
        id_ = host_.winId();
        QObject::connect(watched_, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible)
                ++offScreen;
        });
    }
    // True when the window is on screen as the same window it was.
    bool stayed() const { return host_.isVisible() && watched_ && watched_->isVisible() && host_.winId() == id_; }
    int offScreen = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Hide)
            ++offScreen;
        return false;
    }

private:
    QWidget& host_;
    QPointer<QWindow> watched_;
    WId id_ = 0;
};

// A host's own frame hints: a title, a close and a minimize button.
constexpr Qt::WindowFlags kOwnHints = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                      Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;

} // namespace

// Skinning a shown window, skinning it again and again, and unskinning it never take it off
// the screen: the window changes its frame hints where it is, or, for a new skin on a
// skinned window, keeps them. After any number of skins CloseSkin gives back the host's
// own frame hints.
TEST_F(HostDoorTest, SkinningReskinningAndUnskinningNeverTakeAShownWindowOffTheScreen)
{
    enum Step { Load, Close };
    struct Case {
        const char* name;
        bool loadRightAfterShow;
        std::vector<Step> steps;
    };
    const std::vector<Step> reloads(21, Load);
    std::vector<Step> alternations;
    for (int i = 0; i < 10; ++i)
        alternations.insert(alternations.end(), {Load, Close});
    std::vector<Step> reloadsThenClose = reloads;
    reloadsThenClose.push_back(Close);
    const Case cases[] = {
        {"first load of a shown window", false, {Load}},
        {"first load right after show()", true, {}},
        {"load after CloseSkin", false, {Load, Close, Load}},
        {"20 re-loads", false, reloads},
        {"LoadSkin and CloseSkin in turn", false, alternations},
        {"20 re-loads, then CloseSkin", false, reloadsThenClose},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host(nullptr, kOwnHints);
        host.resize(400, 300);
        const Qt::WindowFlags own = host.windowFlags();
        Control* form = skinControl(&host);
        ASSERT_NE(form, nullptr);
        ScreenWatch watch(host);
        host.show();
        watch.watchWindow();
        bool skinned = false;
        if (c.loadRightAfterShow) {
            loadSkin(form, 3);
            skinned = true;
        }
        QCoreApplication::processEvents();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            skinned = c.steps[i] == Load;
            if (skinned)
                loadSkin(form, int(i % 24));
            else
                callMethod(form, kCloseSkin);
            EXPECT_TRUE(watch.stayed());
            EXPECT_EQ(host.windowFlags().testFlag(Qt::FramelessWindowHint), skinned);
            EXPECT_EQ(host.windowHandle()->flags().testFlag(Qt::FramelessWindowHint), skinned) << "as the platform has it";
        }
        EXPECT_TRUE(watch.stayed());
        EXPECT_EQ(watch.offScreen, 0) << "the window never left the screen";
        if (!skinned) {
            EXPECT_EQ(host.windowFlags(), own) << "the host's own frame hints";
            EXPECT_EQ(host.windowHandle()->flags(), own) << "as the platform has them";
        }
        delete form->widget();
    }
}

// The skin owns the frame, title and button hints only: any order of SetWindowOnTop,
// LoadSkin and CloseSkin leaves the window on top as the last SetWindowOnTop said, the
// platform's window included, without the window ever leaving the screen (where the window
// manager would drop its on-top state); CloseSkin gives the host's own frame hints back.
TEST_F(HostDoorTest, OnTopFollowsTheLastSetWindowOnTopWhateverTheSkinDoes)
{
    enum Step { Show, Top, NotTop, Load, Reloads, Close };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"on top, skinned, unskinned", {Show, Top, Load, Close}},
        {"on top while skinned", {Show, Load, Top, Close}},
        {"on and off while skinned", {Show, Load, Top, NotTop, Close}},
        {"on top before, off while skinned", {Show, Top, Load, NotTop, Close}},
        {"skinned twice while on top", {Show, Top, Load, Load, Close}},
        {"on top while skinned, skinned again", {Show, Load, Top, Close, Load}},
        {"off while skinned, on after", {Show, Load, NotTop, Close, Top}},
        {"on top, then off before the skin", {Show, Top, NotTop, Load, Close}},
        {"on top before show, through 20 re-loads, CloseSkin and a load, then off",
         {Top, Show, Load, Reloads, Close, Load, NotTop}},
        {"on top after the first load, through 20 re-loads and CloseSkin", {Show, Load, Top, Reloads, Close, Load}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host(nullptr, kOwnHints);
        host.resize(400, 300);
        const Qt::WindowFlags own = host.windowFlags();
        ASSERT_TRUE(own.testFlag(Qt::WindowTitleHint));
        Control* form = skinControl(&host);
        ASSERT_NE(form, nullptr);
        ScreenWatch watch(host);
        bool onTop = false;
        bool skinned = false;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            switch (c.steps[i]) {
            case Show:
                host.show();
                QCoreApplication::processEvents();
                watch.watchWindow();
                break;
            case Top:
            case NotTop:
                onTop = c.steps[i] == Top;
                callMethod(form, kSetWindowOnTop, {onTop});
                break;
            case Load:
                loadSkin(form, 3);
                skinned = true;
                break;
            case Reloads:
                for (int k = 0; k < 20; ++k)
                    loadSkin(form, k);
                break;
            case Close:
                callMethod(form, kCloseSkin);
                skinned = false;
                break;
            }
            EXPECT_EQ(host.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
            EXPECT_EQ(host.windowFlags().testFlag(Qt::FramelessWindowHint), skinned);
            if (host.isVisible()) {
                EXPECT_EQ(host.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), onTop) << "as the platform has it";
                EXPECT_TRUE(watch.stayed());
            }
        }
        EXPECT_EQ(watch.offScreen, 0) << "the window never left the screen";
        if (!skinned) {
            EXPECT_EQ(host.windowFlags() & ~Qt::WindowStaysOnTopHint, own) << "the host's own frame hints";
        }
        delete form->widget();
    }
}

namespace {

constexpr qint32 kOptionValue = 0x68030003;
constexpr qint32 kButtonStyle = 0x68030001;

QVariant getProperty(Control* c, qint32 id)
{
    QVariantList args;
    return callMember(c, id, args, CallKind::PropertyGet);
}

void putProperty(Control* c, qint32 id, const QVariant& value)
{
    QVariantList args{value};
    callMember(c, id, args, CallKind::PropertyPut);
}

// One form: two option buttons and a skinned button, placed on `parent`.
struct FormControls {
    FormControls(QWidget* parent, int buttonStyle)
    {
        for (int i = 0; i < 2; ++i) {
            options[i] = makeControl(QStringLiteral("VornOption"), kOptionIid, parent);
            options[i]->widget()->setGeometry(10, 10 + 30 * i, 140, 16);
        }
        button = makeControl(QStringLiteral("VornButton"), kButtonIid, parent);
        button->widget()->setGeometry(10, 80, 100, 30);
        putProperty(button, kButtonStyle, buttonStyle);
        putProperty(options[1], kOptionValue, true);
    }
    Control* options[2] = {};
    Control* button = nullptr;
};

} // namespace

// The main form owns a dialog and holds an MDI area with a child: each of the three is a
// form of its own, and an option click or AutoSkinControl on one leaves the others alone.
TEST_F(HostDoorTest, OptionGroupAndAutoSkinControlStayOnTheirOwnForm)
{
    QWidget host;
    host.resize(640, 480);
    auto* controlsPanel = new QWidget(&host);  // a container on the main form
    controlsPanel->setGeometry(0, 0, 200, 200);
    auto* area = new QMdiArea(&host);
    area->setGeometry(220, 0, 400, 400);
    QMdiSubWindow* child = area->addSubWindow(new QWidget);
    child->resize(300, 200);
    QDialog dialog(&host);
    dialog.resize(300, 200);
    host.show();
    dialog.show();
    child->show();

    Control* skin = skinControl(&host);
    ASSERT_NE(skin, nullptr);
    FormControls main(controlsPanel, 1), owned(&dialog, 2), mdi(child->widget(), 3);
    FormControls* forms[] = {&main, &owned, &mdi};
    for (FormControls* f : forms)
        ASSERT_TRUE(f->options[0] && f->options[1] && f->button);

    auto values = [&] {
        QList<bool> v;
        for (FormControls* f : forms)
            for (Control* o : f->options)
                v << getProperty(o, kOptionValue).toBool();
        return v;
    };
    ASSERT_EQ(values(), (QList<bool>{false, true, false, true, false, true}));
    struct Case {
        const char* name;
        int form;  // whose first option is clicked
        QList<bool> after;
    };
    const Case cases[] = {
        {"main form", 0, {true, false, false, true, false, true}},
        {"owned dialog", 1, {true, false, true, false, false, true}},
        {"MDI child", 2, {true, false, true, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(forms[c.form]->options[0]->widget(), Qt::LeftButton, {}, QPoint(130, 8));
        EXPECT_EQ(values(), c.after);
    }

    putProperty(skin, kMnuStyleIdx, 5);
    callMethod(skin, kAutoSkinControl);
    EXPECT_EQ(getProperty(main.button, kButtonStyle).toInt(), 5);
    EXPECT_EQ(getProperty(owned.button, kButtonStyle).toInt(), 2) << "the dialog's button keeps its look";
    EXPECT_EQ(getProperty(mdi.button, kButtonStyle).toInt(), 3) << "the MDI child's button keeps its look";
}

namespace {

// The host's own event filter on its window: the Qt events of the kinds the skin
// watches, in the order they arrive.
class EventRecorder : public QObject {
public:
    QList<QEvent::Type> seen;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        static const QList<QEvent::Type> kinds{
            QEvent::Resize, QEvent::Show, QEvent::Hide, QEvent::ChildAdded, QEvent::ActivationChange,
            QEvent::WindowTitleChange, QEvent::WindowStateChange, QEvent::MouseButtonPress,
            QEvent::MouseButtonRelease, QEvent::MouseMove, QEvent::MouseButtonDblClick};
        if (kinds.contains(e->type()))
            seen << e->type();
        return false;
    }
};

// A host window with a menu bar and a layout that fills it with one panel; its filter is
// installed before any skin.
struct FilteredHost {
    FilteredHost()
    {
        window.setWindowTitle(QStringLiteral("host"));
        auto* bar = new QMenuBar(&window);
        bar->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("Open"));
        layout = new QVBoxLayout(&window);
        layout->setMenuBar(bar);
        panel = new QWidget(&window);
        layout->addWidget(panel);
        window.resize(400, 300);
        window.installEventFilter(&recorder);
        window.show();
    }
    // Whether the layout has placed the panel over the window's contents below the menu
    // bar, to the left, right and bottom edges.
    bool panelFills() const
    {
        const QRect area = window.contentsRect().marginsRemoved(layout->contentsMargins());
        const QRect g = panel->geometry();
        return g.left() == area.left() && g.right() == area.right() && g.bottom() == area.bottom();
    }
    QWidget window;
    QVBoxLayout* layout = nullptr;
    QWidget* panel = nullptr;
    EventRecorder recorder;
};

} // namespace

// The host's filters and its layout see the host's own events as on a window without a
// skin: each scripted action brings the same events, skinned and unskinned.
TEST_F(HostDoorTest, HostFiltersAndLayoutSeeTheSameEventsSkinnedAndUnskinned)
{
    QWidget other;
    other.resize(200, 100);
    other.move(700, 100);
    other.show();
    struct Action {
        const char* name;
        std::function<void(FilteredHost&)> run;
    };
    const QPoint inside(200, 150);
    const Action actions[] = {
        {"resize", [](FilteredHost& h) { h.window.resize(520, 410); }},
        {"title", [](FilteredHost& h) { h.window.setWindowTitle(QStringLiteral("renamed")); }},
        {"maximize and restore",
         [](FilteredHost& h) {
             h.window.showMaximized();
             QCoreApplication::processEvents();
             h.window.showNormal();
         }},
        {"hide and show",
         [](FilteredHost& h) {
             h.window.hide();
             QCoreApplication::processEvents();
             h.window.show();
         }},
        {"child added", [](FilteredHost& h) { new QWidget(h.panel->parentWidget()); }},
        {"activation",
         [&other](FilteredHost& h) {
             other.activateWindow();
             QCoreApplication::processEvents();
             h.window.activateWindow();
         }},
        {"press, drag, release",
         [inside](FilteredHost& h) {
             QWindow* w = h.window.windowHandle();
             QTest::mousePress(w, Qt::LeftButton, {}, inside);
             QTest::mouseMove(w, inside + QPoint(10, 5));
             QTest::mouseRelease(w, Qt::LeftButton, {}, inside + QPoint(10, 5));
         }},
        {"double click", [inside](FilteredHost& h) { QTest::mouseDClick(h.window.windowHandle(), Qt::LeftButton, {}, inside); }},
    };
    // The events each action brings, and where the layout put the panel after it.
    auto script = [&](bool skinned) {
        FilteredHost host;
        Control* skin = skinControl(&host.window);
        if (skinned)
            loadSkin(skin, 3);
        host.window.activateWindow();
        QCoreApplication::processEvents();
        QList<QList<QEvent::Type>> events;
        QList<bool> panelFills;
        for (const Action& a : actions) {
            host.recorder.seen.clear();
            a.run(host);
            QCoreApplication::processEvents();
            events << host.recorder.seen;
            panelFills << host.panelFills();
        }
        return std::make_pair(events, panelFills);
    };
    const auto plain = script(false);
    const auto skinned = script(true);
    for (size_t i = 0; i < std::size(actions); ++i) {
        SCOPED_TRACE(actions[i].name);
        EXPECT_FALSE(plain.first[i].isEmpty()) << "the action brings events of its own";
        EXPECT_EQ(skinned.first[i], plain.first[i]);
        EXPECT_TRUE(plain.second[i]);
        EXPECT_TRUE(skinned.second[i]) << "the layout follows the window";
    }
}

// MiniSize shrinks the whole window to 3100 x 900 twips (207 x 60 pixels) whatever
// minimum the host or its layout holds, and False gives back the size and the minimum as
// the host had them: an axis that the host's layout kept is kept by the layout again.
// False on a form that is not mini changes nothing.
TEST_F(HostDoorTest, MiniSizeIgnoresTheHostsMinimumAndGivesItBack)
{
    struct Case {
        const char* name;
        bool mainWindow;  // a QMainWindow with a central panel, else a plain window
        QLayout::SizeConstraint constraint;
        QSize explicitMinimum;  // set by the host; 0 on an axis the layout keeps
        bool skinned;
    };
    const Case cases[] = {
        {"main window, layout keeps the minimum", true, QLayout::SetDefaultConstraint, {}, false},
        {"skinned main window", true, QLayout::SetDefaultConstraint, {}, true},
        {"layout at its minimum size", false, QLayout::SetMinimumSize, {}, false},
        {"explicit width, layout keeps the height", false, QLayout::SetDefaultConstraint, {700, 0}, false},
        {"explicit minimum, no layout", false, QLayout::SetNoConstraint, {250, 150}, false},
    };
    const QSize mini(207, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> host;
        QWidget* content = nullptr;  // the widget whose minimum the layout keeps
        if (c.mainWindow) {
            auto* window = new QMainWindow;
            host.reset(window);
            window->menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("Open"));
            content = new QWidget;
            window->setCentralWidget(content);
        } else {
            host = std::make_unique<QWidget>();
            if (c.constraint != QLayout::SetNoConstraint) {
                auto* layout = new QVBoxLayout(host.get());
                layout->setSizeConstraint(c.constraint);
                content = new QWidget(host.get());
                layout->addWidget(content);
            }
        }
        if (content)
            content->setMinimumSize(600, 400);
        if (!c.explicitMinimum.isNull()) {
            if (c.explicitMinimum.width() > 0)
                host->setMinimumWidth(c.explicitMinimum.width());
            if (c.explicitMinimum.height() > 0)
                host->setMinimumHeight(c.explicitMinimum.height());
        }
        host->resize(1200, 760);
        host->show();
        Control* skin = skinControl(host.get());
        if (c.skinned)
            loadSkin(skin, 5);
        QCoreApplication::processEvents();
        const QSize size = host->size();
        const QSize minimum = host->minimumSize();
        ASSERT_GT(minimum.width(), mini.width());
        ASSERT_GT(minimum.height(), mini.height());
        const QLayout::SizeConstraint constraint = host->layout() ? host->layout()->sizeConstraint() : QLayout::SetNoConstraint;

        // False before any True has nothing to give back.
        callMethod(skin, kMiniSize, {false});
        QCoreApplication::processEvents();
        EXPECT_EQ(host->size(), size) << "False alone";
        EXPECT_EQ(host->minimumSize(), minimum) << "False alone";

        for (int again = 0; again < 2; ++again) {
            SCOPED_TRACE(again ? "second True" : "first True");
            callMethod(skin, kMiniSize, {true});
            QCoreApplication::processEvents();
            EXPECT_EQ(host->frameGeometry().size(), mini);
            EXPECT_LE(host->minimumSize().width(), 1);
            EXPECT_LE(host->minimumSize().height(), 1);
        }
        callMethod(skin, kMiniSize, {false});
        QCoreApplication::processEvents();
        EXPECT_EQ(host->size(), size) << "the size before the first True";
        EXPECT_EQ(host->minimumSize(), minimum);
        if (host->layout()) {
            EXPECT_EQ(host->layout()->sizeConstraint(), constraint);
        }

        // The layout keeps the axes it kept before, and only those.
        if (content) {
            content->setMinimumSize(700, 500);
            QCoreApplication::processEvents();
            const QSize now = host->minimumSize();
            EXPECT_EQ(now.width(), c.explicitMinimum.width() > 0 ? minimum.width() : minimum.width() + 100);
            EXPECT_EQ(now.height(), c.explicitMinimum.height() > 0 ? minimum.height() : minimum.height() + 100);
        }
    }
}

namespace {

// The keys that reach a widget, as the host's filter on it sees them.
class KeyRecorder : public QObject {
public:
    QList<int> pressed;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            pressed << static_cast<QKeyEvent*>(e)->key();
        return false;
    }
};

} // namespace

// On a skinned window a lone Alt selects nothing: it and the keys after it reach the
// focus widget, and no popup opens; Alt and an access key still open the band's title.
TEST_F(HostDoorTest, ALoneAltOpensNothingOnASkinnedWindow)
{
    QMainWindow host;
    QMenu* file = host.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("Open"));
    QList<QMenu*> shown;
    QObject::connect(file, &QMenu::aboutToShow, [&] { shown << file; });
    auto* edit = new QLineEdit(&host);
    host.setCentralWidget(edit);
    KeyRecorder keys;
    edit->installEventFilter(&keys);
    host.resize(400, 300);
    host.show();
    Control* skin = skinControl(&host);
    loadSkin(skin, 2);
    host.activateWindow();
    edit->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), edit);

    QWindow* window = host.windowHandle();
    const QList<Qt::Key> script{Qt::Key_Alt, Qt::Key_Down, Qt::Key_Alt, Qt::Key_Right, Qt::Key_Return};
    // Alt alone, as the X11 window system reports it: the modifier state is the one
    // before the key, so the release carries Alt and the press does not.
    auto loneAlt = [&host] {
        QTest::simulateEvent(host.windowHandle(), true, Qt::Key_Alt, Qt::NoModifier, QString(), false);
        QTest::simulateEvent(host.windowHandle(), false, Qt::Key_Alt, Qt::AltModifier, QString(), false);
    };
    for (Qt::Key key : script) {
        if (key == Qt::Key_Alt)
            loneAlt();
        else
            QTest::keyClick(window, key);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << key;
    }
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(keys.pressed, QList<int>(script.begin(), script.end())) << "every key reaches the focus widget";
    EXPECT_EQ(QApplication::focusWidget(), edit);

    // Alt and the title's access key open its popup, skinned, through the band.
    QWidget* opened = nullptr;
    QObject closer;  // closes the popup once its loop runs
    QObject::connect(file, &QMenu::aboutToShow, &closer, [&] {
        QMetaObject::invokeMethod(&closer, [&] {
            opened = QApplication::activePopupWidget();
            if (opened)
                opened->close();
        }, Qt::QueuedConnection);
    });
    QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, file);
    EXPECT_EQ(shown, QList<QMenu*>{file});

    // Without the skin the menu bar has its own Alt navigation again.
    callMethod(skin, kCloseSkin);
    host.activateWindow();
    edit->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    loneAlt();
    QTest::keyClick(host.windowHandle(), Qt::Key_Down);
    EXPECT_EQ(shown, (QList<QMenu*>{file, file})) << "Alt, Down opens the bar's first menu";
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}
