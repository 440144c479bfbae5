/*
 * Keeps menu and status bars as plain data, bands of tools found by key, and draws them with Qt
 * widgets. A change to a tool or band goes up to the bar, which tells its observers; the widget
 * gathers such changes into one queued update and remakes its rows only when their structure
 * changed. Clicks go the other way: buttons and menu entries hand a pair of keys to the bar, which
 * checks the flags and calls the click handler. Popup bands get no row; they fill menus, and a
 * blocking loop and an event filter share the state that switches between those.
 */
#include "platform/menuband.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <utility>

namespace platform {

namespace {
// Keys match whatever their case, so "File" and "file" name one band or tool, here and in the
// widget's rows alike. customKey() lowers the case to keep to the same rule.
bool sameKey(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}
} // namespace

// ---- MenuTool -------------------------------------------------------------------------

MenuTool::MenuTool(MenuBand* band, QString key, QString caption, Kind kind)
    : band_(band), key_(std::move(key)), caption_(std::move(caption)), kind_(kind)
{
}

// Passes false: a new text or flag is put on the existing widgets by sync(), without remaking the
// rows.
void MenuTool::changed()
{
    band_->changed(false);
}

void MenuTool::setCaption(const QString& caption)
{
    if (caption_ == caption)
        return;
    caption_ = caption;
    changed();
}

void MenuTool::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    changed();
}

void MenuTool::setVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    changed();
}

void MenuTool::setToolTip(const QString& toolTip)
{
    if (toolTip_ == toolTip)
        return;
    toolTip_ = toolTip;
    changed();
}

// No structural change even for an opener: its menu is filled from opens() each time it is opened,
// so the new band is used from the next opening on.
void MenuTool::setOpens(const QString& bandKey)
{
    if (opens_ == bandKey)
        return;
    opens_ = bandKey;
    changed();
}

void MenuTool::setMinimumWidth(int pixels)
{
    // Clamped before the comparison, so that -5 on a tool whose width is 0 counts as no change and
    // tells nobody.
    pixels = std::max(0, pixels);
    if (minimumWidth_ == pixels)
        return;
    minimumWidth_ = pixels;
    changed();
}

// The stretch factor is handed to the row's layout when rebuild() adds the widget, and sync() does
// not touch it, so this setter asks for a rebuild where the others ask for a refresh.
void MenuTool::setStretch(bool stretch)
{
    if (stretch_ == stretch)
        return;
    stretch_ = stretch;
    band_->changed(true);  // the row is laid out anew
}

// ---- MenuBand -------------------------------------------------------------------------

MenuBand::MenuBand(MenuBar* bar, QString key, QString caption, Kind kind)
    : bar_(bar), key_(std::move(key)), caption_(std::move(caption)), kind_(kind)
{
}

void MenuBand::changed(bool structure)
{
    bar_->changed(structure);
}

void MenuBand::setCaption(const QString& caption)
{
    if (caption_ == caption)
        return;
    caption_ = caption;
    changed(false);
}

void MenuBand::setVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    changed(false);
}

// Null for an empty key or one the band already has in any case. The band owns the tool on the
// heap, so the returned pointer stays good while further tools are added, until removeTool() or
// the end of the band.
MenuTool* MenuBand::addTool(const QString& key, const QString& caption, MenuTool::Kind kind)
{
    if (key.isEmpty() || indexOf(key) >= 0)
        return nullptr;
    tools_.push_back(std::unique_ptr<MenuTool>(new MenuTool(this, key, caption, kind)));
    changed(true);
    return tools_.back().get();
}

// The popup band need not exist yet: its key is looked up when the menu is filled, and an unknown
// one gives an empty menu.
MenuTool* MenuBand::addOpener(const QString& key, const QString& caption, const QString& popupBandKey)
{
    MenuTool* tool = addTool(key, caption, MenuTool::Kind::MenuOpener);
    if (tool)
        tool->setOpens(popupBandKey);
    return tool;
}

MenuTool* MenuBand::addPane(const QString& key, const QString& caption, bool stretch)
{
    MenuTool* tool = addTool(key, caption, MenuTool::Kind::StatusPane);
    if (tool)
        tool->setStretch(stretch);
    return tool;
}

// Destroys the tool, so pointers to it must not be used afterwards. Its widget may live on until
// the queued rebuild; a click on it meanwhile looks the tool up by key, finds none and does
// nothing.
bool MenuBand::removeTool(const QString& key)
{
    const int position = indexOf(key);
    if (position < 0)
        return false;
    tools_.erase(tools_.begin() + position);
    changed(true);
    return true;
}

int MenuBand::indexOf(const QString& key) const
{
    for (std::size_t i = 0; i < tools_.size(); ++i) {
        if (sameKey(tools_[i]->key(), key))
            return static_cast<int>(i);
    }
    return -1;
}

MenuTool* MenuBand::tool(const QString& key) const
{
    const int position = indexOf(key);
    return position < 0 ? nullptr : tools_[static_cast<std::size_t>(position)].get();
}

MenuTool* MenuBand::toolAt(int position) const
{
    if (position < 0 || position >= toolCount())
        return nullptr;
    return tools_[static_cast<std::size_t>(position)].get();
}

// ---- MenuBar --------------------------------------------------------------------------

MenuBar::MenuBar(QString name) : name_(std::move(name)) {}

// Tells the observers while the bar's members still exist. The list is copied first, since an
// observer may remove itself during the call, which would upset a loop over the member.
MenuBar::~MenuBar()
{
    const std::vector<Observer*> observers = observers_;
    for (Observer* observer : observers)
        observer->barDestroyed();
}

// Rows and popups share one set of keys: a popup band cannot take the key of a menu or status
// band. Null when the key is empty or taken.
MenuBand* MenuBar::addBand(const QString& key, MenuBand::Kind kind, const QString& caption)
{
    if (key.isEmpty() || band(key))
        return nullptr;
    bands_.push_back(std::unique_ptr<MenuBand>(new MenuBand(this, key, caption, kind)));
    changed(true);
    return bands_.back().get();
}

MenuBand* MenuBar::band(const QString& key) const
{
    for (const auto& band : bands_) {
        if (sameKey(band->key(), key))
            return band.get();
    }
    return nullptr;
}

MenuBand* MenuBar::bandAt(int position) const
{
    if (position < 0 || position >= bandCount())
        return nullptr;
    return bands_[static_cast<std::size_t>(position)].get();
}

MenuTool* MenuBar::tool(const QString& bandKey, const QString& toolKey) const
{
    const MenuBand* b = band(bandKey);
    return b ? b->tool(toolKey) : nullptr;
}

// Has the observers update before it returns, unlike a plain change, which the widget only queues.
// Callers that need the widgets up to date at once use this.
void MenuBar::recalcLayout()
{
    ++layoutCount_;
    const std::vector<Observer*> observers = observers_;
    for (Observer* observer : observers)
        observer->barLayoutRecalculated();
}

// The one gate for clicks from buttons, menu entries and code: true only when the handler was
// called. The flags are read here, at the click, so a widget that has not caught up with its tool
// cannot get a disabled one clicked.
bool MenuBar::click(MenuTool& tool)
{
    if (tool.kind() != MenuTool::Kind::Button || !tool.isEnabled() || !tool.isVisible())
        return false;
    // A popup band's own visible flag does not count: it has no row to hide, and its tools are
    // reached through an opener.
    const MenuBand& band = tool.band();
    if (band.kind() != MenuBand::Kind::Popup && !band.isVisible())
        return false;
    if (!clickHandler_)
        return false;
    const std::function<void(MenuTool&)> handler = clickHandler_;  // the handler may replace itself
    // Neither the tool nor the band is used after this call, so the handler may remove them.
    handler(tool);
    return true;
}

bool MenuBar::click(const QString& bandKey, const QString& toolKey)
{
    MenuTool* t = tool(bandKey, toolKey);
    return t ? click(*t) : false;
}

// Null and repeated registrations are ignored, so an observer is told once of each change and one
// removeObserver() ends it.
void MenuBar::addObserver(Observer* observer)
{
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void MenuBar::removeObserver(Observer* observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void MenuBar::changed(bool structure)
{
    const std::vector<Observer*> observers = observers_;
    for (Observer* observer : observers)
        observer->barChanged(structure);
}

// ---- MenuBarWidget --------------------------------------------------------------------

namespace {

// fillMenu() fills submenus at once, so two bands that open each other would recurse without end.
// Depths 0 to 8 are filled; a menu at depth 9 stays empty.
constexpr int kMaxMenuDepth = 8;

// A click on a disabled item closes the menu and every menu it opened from: left open,
// the menu would take the operator's next click anywhere only to close itself.
class DisabledItemClose : public QObject {
public:
    // The menu is the parent, so the filter goes with it and needs no other owner.
    explicit DisabledItemClose(QMenu* menu) : QObject(menu) { menu->installEventFilter(this); }

protected:
    // Acts on the release and swallows it, so the menu does not handle it too. Releases on enabled
    // items, on separators and beside the items go on to the menu as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        auto* menu = static_cast<QMenu*>(watched);
        const QAction* action = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (!action || action->isEnabled() || action->isSeparator())
            return false;
        closeOpenPopups();
        return true;
    }
};

// Under X11 the title that opened a menu gets no leave when the pointer goes from it
// into the open menu, so once the menu closes it still takes itself to be under the
// pointer and stays drawn raised until the pointer passes over it again. When its menu
// has closed, a title the pointer is not over is told that the pointer left it.
void leaveUnlessPointerOver(QWidget& title)
{
    if (!title.underMouse() || title.rect().contains(title.mapFromGlobal(QCursor::pos())))
        return;
    // The attribute is cleared by hand because sending the event does not do it; the event then
    // lets the button react as to a real leave, and update() repaints it flat.
    title.setAttribute(Qt::WA_UnderMouse, false);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&title, &leave);
    title.update();
}

// The line break keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise give
// the same map key.
QString customKey(const QString& bandKey, const QString& toolKey)
{
    return bandKey.toLower() + QLatin1Char('\n') + toolKey.toLower();
}

// Where the menu of `opener` opens: below it, or above it where the menu does not fit
// below; kept inside the screen sideways.
QPoint menuPlace(const QWidget& opener, const QSize& size)
{
    // With a screen ending at y 1079, an opener from 977 to 1000 and a menu 200 high, 1000 + 200
    // passes the end, so the menu goes to 977 - 200 = 777, and 778 after the final step of one.
    const QRect r = opener.rect();
    QPoint at = opener.mapToGlobal(r.bottomLeft());
    if (const QScreen* screen = opener.screen()) {
        const QRect avail = screen->availableGeometry();
        if (at.y() + size.height() > avail.bottom())
            at = opener.mapToGlobal(r.topLeft() - QPoint(0, size.height()));
        // The left edge is applied last, so a menu wider than the screen starts at that edge and
        // runs off on the right.
        at.setX(std::max(avail.left(), std::min(at.x(), avail.right() - size.width())));
    }
    at.ry() += 1;
    return at;
}

// The popup is `menu` or one of its submenus (windows of their own, children of it).
bool isWithin(const QWidget* popup, const QMenu* menu)
{
    for (const QWidget* w = popup; w; w = w->parentWidget()) {
        if (w == menu)
            return true;
    }
    return false;
}

} // namespace

// The rows refer to bands and tools by key, not by pointer, because these may be removed before
// the queued rebuild has replaced the rows.
struct MenuBarWidget::Private {
    // Null once the bar has been destroyed; the widget then shows no rows and clicks do nothing.
    MenuBar* bar = nullptr;
    // Empty means all bands except popups. The list only selects: the rows keep the bar's order,
    // not the order given here.
    QStringList bandKeys;
    QVBoxLayout* layout = nullptr;

    struct Row {
        QString bandKey;
        QWidget* widget = nullptr;
        std::vector<std::pair<QString, QWidget*>> tools;  // tool key, its widget
    };
    std::vector<Row> rows;
    // Hosted widgets by customKey(). An entry turns null by itself when its widget is deleted
    // elsewhere, and rebuild() then puts an empty widget in its place.
    std::map<QString, QPointer<QWidget>> custom;
    bool syncPending = false;
    // Starts true so that the first sync(), in the constructor, builds the rows.
    bool structureDirty = true;

    // The menus of one band while one of them is open.
    struct Tracking {
        QString band;          // empty while no menu of the bar is open
        QString open;          // the opener whose menu is open
        bool openByPointer = false;  // the pointer moved onto its opener
        QString next;                // the opener to open once the open menu has closed
        bool nextByPointer = false;
        QString click;               // the tool to click once the menus have closed
        QPointer<QMenu> menu;        // the open menu
        QPoint pointerAtOpen;        // where the pointer was when it opened
        bool closing = false;        // a close of the open menu is on its way
    };
    Tracking tracking;
    // Counts the menus opened, so that a close meant for one cannot reach the next.
    int menusOpened = 0;

    bool shows(const MenuBand& band) const
    {
        if (band.kind() == MenuBand::Kind::Popup)
            return false;
        if (bandKeys.isEmpty())
            return true;
        return std::any_of(bandKeys.begin(), bandKeys.end(), [&](const QString& k) { return sameKey(k, band.key()); });
    }
};

MenuBarWidget::MenuBarWidget(MenuBar& bar, QStringList bandKeys, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<Private>())
{
    d_->bar = &bar;
    d_->bandKeys = std::move(bandKeys);
    d_->layout = new QVBoxLayout(this);
    d_->layout->setContentsMargins(0, 0, 0, 0);
    d_->layout->setSpacing(0);
    bar.addObserver(this);
    sync();
}

MenuBarWidget::~MenuBarWidget()
{
    if (d_->bar)
        d_->bar->removeObserver(this);
}

// The flag is only ever raised here, so a mere text change that follows a structural one before
// the update runs does not cancel the rebuild.
void MenuBarWidget::barChanged(bool structure)
{
    if (structure)
        d_->structureDirty = true;
    scheduleSync();
}

void MenuBarWidget::barLayoutRecalculated()
{
    sync();
}

// The pointer is cleared first: rebuild() then takes the rows down without asking the bar for
// bands, and the destructor does not unregister from a bar that is gone.
void MenuBarWidget::barDestroyed()
{
    d_->bar = nullptr;
    d_->structureDirty = true;
    sync();
}

// Many changes in a row cost one update: adding ten tools queues a single call. If sync() runs
// directly in the meantime, it clears the flag and the queued call does nothing. Qt drops the call
// if the widget is destroyed first.
void MenuBarWidget::scheduleSync()
{
    if (d_->syncPending)
        return;
    d_->syncPending = true;
    QMetaObject::invokeMethod(this, [this] {
        if (d_->syncPending)
            sync();
    }, Qt::QueuedConnection);
}

// The widget passes into this object's ownership and replaces the one hosted before, which is
// deleted; giving the same one again keeps it. Null ends the hosting. It may be called before the
// tool exists, since the next rebuild that finds the tool picks the widget up.
void MenuBarWidget::setCustomWidget(const QString& bandKey, const QString& toolKey, QWidget* widget)
{
    QPointer<QWidget>& slot = d_->custom[customKey(bandKey, toolKey)];
    if (slot && slot != widget)
        slot->deleteLater();
    slot = widget;
    if (widget)
        widget->setParent(this);
    d_->structureDirty = true;
    sync();
}

void MenuBarWidget::rebuild()
{
    // Hosted widgets leave the old rows before those go; the old rows are deleted later,
    // since a click of one of their buttons may be what led here.
    for (auto& entry : d_->custom) {
        if (entry.second) {
            entry.second->hide();
            // Deleting a row deletes its children, so a hosted widget left in it would go too. One
            // whose tool is in no row any more waits here, hidden.
            entry.second->setParent(this);
        }
    }
    for (Private::Row& row : d_->rows) {
        d_->layout->removeWidget(row.widget);
        row.widget->hide();
        row.widget->deleteLater();
    }
    d_->rows.clear();
    d_->structureDirty = false;
    if (!d_->bar)
        return;

    for (int b = 0; b < d_->bar->bandCount(); ++b) {
        const MenuBand& band = *d_->bar->bandAt(b);
        if (!d_->shows(band))
            continue;
        Private::Row row;
        row.bandKey = band.key();
        row.widget = new QWidget(this);
        auto* layout = new QHBoxLayout(row.widget);
        layout->setContentsMargins(2, 1, 2, 1);
        layout->setSpacing(band.kind() == MenuBand::Kind::StatusBar ? 2 : 1);
        bool stretched = false;
        for (int t = 0; t < band.toolCount(); ++t) {
            const MenuTool& tool = *band.toolAt(t);
            const QString bandKey = band.key();
            const QString toolKey = tool.key();
            QWidget* widget = nullptr;
            switch (tool.kind()) {
            case MenuTool::Kind::Button: {
                auto* button = new QToolButton(row.widget);
                button->setAutoRaise(true);
                button->setToolButtonStyle(Qt::ToolButtonTextOnly);
                // Keys are captured rather than the tool, which may have been removed by the time
                // of the click.
                connect(button, &QToolButton::clicked, this, [this, bandKey, toolKey] {
                    if (d_->bar)
                        d_->bar->click(bandKey, toolKey);
                });
                widget = button;
                break;
            }
            case MenuTool::Kind::MenuOpener: {
                // The button opens its menu itself (not as the button's own menu), so
                // that the band can take the pointer and keys past the open menu.
                auto* button = new QToolButton(row.widget);
                button->setAutoRaise(true);
                button->setToolButtonStyle(Qt::ToolButtonTextOnly);
                // Has to stay a direct child of the button, since trackMenus() finds it that way.
                // It is left empty here and filled at each opening.
                auto* menu = new QMenu(button);
                new DisabledItemClose(menu);
                // Queued, so that the check runs after the menu has gone and not while it is still
                // hiding; with the button as context it is dropped if the button is deleted first.
                connect(menu, &QMenu::aboutToHide, button, [button] { leaveUnlessPointerOver(*button); },
                        Qt::QueuedConnection);
                // Pressed, not clicked: the menu opens as the button goes down. The call returns
                // only when the last menu of this round has closed.
                connect(button, &QToolButton::pressed, this,
                        [this, bandKey, toolKey] { trackMenus(bandKey, toolKey); });
                widget = button;
                break;
            }
            case MenuTool::Kind::StatusPane: {
                auto* label = new QLabel(row.widget);
                label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                // Captions are shown as they are; one holding tags would otherwise be taken for
                // rich text.
                label->setTextFormat(Qt::PlainText);
                widget = label;
                break;
            }
            case MenuTool::Kind::Label: {
                auto* label = new QLabel(row.widget);
                label->setTextFormat(Qt::PlainText);
                widget = label;
                break;
            }
            case MenuTool::Kind::Separator: {
                auto* line = new QFrame(row.widget);
                line->setFrameShape(QFrame::VLine);
                line->setFrameShadow(QFrame::Sunken);
                widget = line;
                break;
            }
            case MenuTool::Kind::Custom: {
                const auto it = d_->custom.find(customKey(bandKey, toolKey));
                if (it != d_->custom.end() && it->second) {
                    widget = it->second;
                    widget->setParent(row.widget);
                } else {
                    widget = new QWidget(row.widget);  // nothing hosted yet
                }
                break;
            }
            }
            layout->addWidget(widget, tool.stretches() ? 1 : 0);
            stretched = stretched || tool.stretches();
            row.tools.emplace_back(toolKey, widget);
        }
        // Without a stretching tool the layout would spread the widgets over the whole width; the
        // empty stretch at the end keeps them packed at the left.
        if (!stretched)
            layout->addStretch(1);
        d_->layout->addWidget(row.widget);
        d_->rows.push_back(std::move(row));
    }
}

// Brings the widgets in line with the bar at once. The flag is cleared first, so a change made
// from here on can queue a new update; the rebuild comes before the refresh because new widgets
// have no text or flags yet.
void MenuBarWidget::sync()
{
    d_->syncPending = false;
    if (d_->structureDirty)
        rebuild();
    if (!d_->bar)
        return;
    for (Private::Row& row : d_->rows) {
        const MenuBand* band = d_->bar->band(row.bandKey);
        if (!band)
            continue;
        row.widget->setVisible(band->isVisible());
        for (auto& [toolKey, widget] : row.tools) {
            const MenuTool* tool = band->tool(toolKey);
            if (!tool)
                continue;
            // Chosen by the widget's class, not the tool's kind, so a hosted widget that is itself
            // a QToolButton or QLabel takes the tool's caption as well.
            if (auto* button = qobject_cast<QToolButton*>(widget))
                button->setText(tool->caption());
            else if (auto* label = qobject_cast<QLabel*>(widget))
                label->setText(tool->caption());
            widget->setEnabled(tool->isEnabled());
            widget->setToolTip(tool->toolTip());
            if (tool->kind() == MenuTool::Kind::StatusPane || tool->kind() == MenuTool::Kind::Label)
                widget->setMinimumWidth(tool->minimumWidth());
            widget->setVisible(tool->isVisible());
        }
    }
}

// Replaces what the menu holds with the visible tools of the band, going down into submenus. It is
// a snapshot: sync() updates only the rows, so a change to a tool shows in a menu when that is
// next filled. An unknown band leaves the menu empty.
void MenuBarWidget::fillMenu(QMenu* menu, const QString& popupBandKey, int depth) const
{
    // Submenus made at an earlier opening go with the actions.
    for (QMenu* old : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    menu->clear();
    if (!d_->bar || depth > kMaxMenuDepth)
        return;
    const MenuBand* band = d_->bar->band(popupBandKey);
    if (!band)
        return;
    // The connections need a non-const context object; with this widget as context they end when
    // it is destroyed.
    MenuBarWidget* self = const_cast<MenuBarWidget*>(this);
    for (int t = 0; t < band->toolCount(); ++t) {
        const MenuTool& tool = *band->toolAt(t);
        if (!tool.isVisible())
            continue;
        const QString bandKey = band->key();
        const QString toolKey = tool.key();
        switch (tool.kind()) {
        case MenuTool::Kind::Separator:
            menu->addSeparator();
            break;
        case MenuTool::Kind::MenuOpener: {
            QMenu* sub = menu->addMenu(tool.caption());
            new DisabledItemClose(sub);
            sub->setEnabled(tool.isEnabled());
            sub->menuAction()->setToolTip(tool.toolTip());
            const QString opens = tool.opens();
            // Filled again on showing, since flags may have changed while the parent menu was
            // open.
            connect(sub, &QMenu::aboutToShow, self, [self, sub, opens, depth] { self->fillMenu(sub, opens, depth + 1); });
            // A menu built for a test is filled at once, so that it can be inspected.
            fillMenu(sub, opens, depth + 1);
            break;
        }
        case MenuTool::Kind::Button: {
            QAction* action = menu->addAction(tool.caption());
            action->setEnabled(tool.isEnabled());
            action->setToolTip(tool.toolTip());
            connect(action, &QAction::triggered, self, [self, bandKey, toolKey] {
                if (self->d_->bar)
                    self->d_->bar->click(bandKey, toolKey);
            });
            break;
        }
        // Panes and labels become greyed text that cannot be chosen.
        case MenuTool::Kind::StatusPane:
        case MenuTool::Kind::Label: {
            QAction* action = menu->addAction(tool.caption());
            action->setEnabled(false);
            break;
        }
        // A hosted widget has one place, in a row, and so does not appear in menus.
        case MenuTool::Kind::Custom:
            break;
        }
    }
}

// Runs the menus of one band, one after another. exec() blocks while a menu is open; meanwhile
// eventFilter() and menuInput() note in the tracking state what comes next and have the menu
// closed. With File open and the pointer moved onto Edit, next becomes "Edit", exec() returns and
// the loop opens Edit. A plain close leaves next empty and ends the loop.
void MenuBarWidget::trackMenus(const QString& bandKey, const QString& openerKey)
{
    Private::Tracking& t = d_->tracking;
    if (!t.band.isEmpty())
        return;  // a menu of the bar is open already
    // The event loop inside exec() may destroy this widget, and the tracking state with it, so
    // this pointer is checked before the state is read again.
    const QPointer<MenuBarWidget> self(this);
    t.band = bandKey;
    t.next = openerKey;
    // Set on the application because an open popup, not this widget, receives the mouse and keys.
    qApp->installEventFilter(this);
    while (self && !t.next.isEmpty()) {
        const QString key = std::exchange(t.next, QString());
        const QPointer<QToolButton> opener = qobject_cast<QToolButton*>(toolWidget(bandKey, key));
        QMenu* menu = opener ? opener->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        // reachable() is false without a bar, so the bar can be used below. It is asked anew each
        // round, since the opener may have been disabled or removed while the last menu was open.
        if (!menu || !reachable(bandKey, key))
            break;
        // Filled afresh from its band, so that the tools' flags of now are in effect.
        fillMenu(menu, d_->bar->tool(bandKey, key)->opens(), 0);
        t.open = key;
        t.openByPointer = std::exchange(t.nextByPointer, false);
        t.menu = menu;
        t.closing = false;
        t.pointerAtOpen = QCursor::pos();
        ++d_->menusOpened;
        opener->setDown(true);
        menu->exec(menuPlace(*opener, menu->sizeHint()));
        // A rebuild during exec() may have deleted the button.
        if (opener)
            opener->setDown(false);
    }
    if (!self)
        return;
    qApp->removeEventFilter(this);
    const QString click = t.click;
    // Reset before the click, as the click's handler may open a menu of this bar, which
    // trackMenus() refuses while a band is set. The click comes last because it may also destroy
    // this widget.
    t = Private::Tracking();
    if (auto* tool = click.isEmpty() ? nullptr : qobject_cast<QAbstractButton*>(toolWidget(bandKey, click)))
        tool->click();
}

bool MenuBarWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Each input event is seen once, at the open popup it is delivered to.
    const Private::Tracking& t = d_->tracking;
    if (t.band.isEmpty() || !t.menu || watched != QApplication::activePopupWidget())
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::KeyPress)
        return false;
    auto* popup = qobject_cast<QMenu*>(watched);
    return popup && isWithin(popup, t.menu) && menuInput(*popup, event);
}

// True keeps the event from the menu. Moves always go on to it, so that its items still follow the
// pointer; presses and keys are kept back when they switch, close or hold the menu.
bool MenuBarWidget::menuInput(QMenu& popup, QEvent* event)
{
    Private::Tracking& t = d_->tracking;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (at == t.pointerAtOpen)
            return false;  // not moved: a crossing as the menu opened
        const QString key = toolAtScreen(at);
        // Over a plain button or a greyed title the open menu stays.
        if (key.isEmpty() || !reachable(t.band, key))
            return false;
        if (!sameKey(key, t.open))
            leaveMenu(key, true);
        else if (!t.next.isEmpty())
            stayInMenu();  // back onto the open menu's opener before the switch was made
        return false;
    }
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !d_->bar)
            return false;
        const QString key = toolAtScreen(mouse->globalPosition().toPoint());
        const MenuTool* tool = key.isEmpty() ? nullptr : d_->bar->tool(t.band, key);
        if (!tool)
            return false;
        if (tool->kind() == MenuTool::Kind::MenuOpener) {
            if (sameKey(key, t.open)) {
                // After moving from File to Edit, Edit is open by pointer: the first press on it
                // clears the mark and leaves it open, a second press closes it. A menu opened by a
                // press closes at the next press on its title.
                if (std::exchange(t.openByPointer, false))
                    stayInMenu();  // the press the pointer was on its way to: it opens
                else
                    leaveMenu(QString());
                return true;
            }
            if (!reachable(t.band, key))
                return false;  // greyed: the click closes the menu as any other outside it
            leaveMenu(key);
            return true;
        }
        const QWidget* widget = toolWidget(t.band, key);
        if (tool->kind() != MenuTool::Kind::Button || !tool->isEnabled() || !widget || !widget->isEnabled())
            return false;
        // The button is clicked by trackMenus() after the menu has closed, so its handler does not
        // run inside the menu's event loop.
        leaveMenu(QString(), false, key);
        return true;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key != Qt::Key_Left && key != Qt::Key_Right) || &popup != t.menu)
            return false;  // in a submenu the menu's own meaning holds
        if (key == Qt::Key_Right) {
            const QAction* item = popup.activeAction();
            if (item && item->menu() && item->isEnabled())
                return false;  // opens the item's submenu
        }
        const QString target = neighbourOpener(key == Qt::Key_Right ? 1 : -1);
        if (!target.isEmpty())
            leaveMenu(target);
        // Kept from the menu even when there is no other opener to go to.
        return true;
    }
    default:
        return false;
    }
}

// Compares screen positions, because the events arrive at the popup and carry its coordinates.
// Only the row of the tracked band is searched, so other rows do not react while a menu is open.
QString MenuBarWidget::toolAtScreen(const QPoint& global) const
{
    for (const Private::Row& row : d_->rows) {
        if (!sameKey(row.bandKey, d_->tracking.band))
            continue;
        for (const auto& [key, widget] : row.tools) {
            if (widget && widget->isVisible() && QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()).contains(global))
                return key;
        }
    }
    return QString();
}

// Asks both the tool and its widget: the widget may lag behind the tool until the queued sync, and
// may be disabled or hidden through a parent the tool knows nothing of.
bool MenuBarWidget::reachable(const QString& bandKey, const QString& openerKey) const
{
    const MenuTool* tool = d_->bar ? d_->bar->tool(bandKey, openerKey) : nullptr;
    const QWidget* widget = toolWidget(bandKey, openerKey);
    return tool && tool->kind() == MenuTool::Kind::MenuOpener && tool->isEnabled() && tool->isVisible() &&
           tool->band().isVisible() && widget && widget->isEnabled() && widget->isVisible();
}

QString MenuBarWidget::neighbourOpener(int step) const
{
    const Private::Tracking& t = d_->tracking;
    const MenuBand* band = d_->bar ? d_->bar->band(t.band) : nullptr;
    const int from = band ? band->indexOf(t.open) : -1;
    if (from < 0)
        return QString();
    const int count = band->toolCount();
    for (int i = 1; i < count; ++i) {
        // Wraps round at both ends; the added count is needed because % keeps the sign in C++.
        // With 5 tools, from 0 and step -1, the first try is (-1 + 5) % 5 = 4. Stopping before i
        // reaches count keeps the open menu's own opener from being its own neighbour.
        const MenuTool& tool = *band->toolAt(((from + step * i) % count + count) % count);
        if (tool.kind() == MenuTool::Kind::MenuOpener && reachable(t.band, tool.key()))
            return tool.key();
    }
    return QString();
}

// Notes what follows and asks once for the close. A later call before the close replaces the
// target: passing over Edit onto View opens only View. With neither next nor click the menus just
// close.
void MenuBarWidget::leaveMenu(const QString& next, bool byPointer, const QString& click)
{
    Private::Tracking& t = d_->tracking;
    t.next = next;
    t.nextByPointer = byPointer;
    t.click = click;
    if (t.closing)
        return;
    t.closing = true;
    // Closed once the event that asked for it is done, not inside its delivery to the menu.
    QMetaObject::invokeMethod(
        this,
        [this, opened = d_->menusOpened] {
            Private::Tracking& now = d_->tracking;
            // The number tells a late call from one meant for the menu now open. If stayInMenu()
            // withdrew a close and another was asked for, two calls wait with the same number: the
            // first closes the menu and clears the flag, the second does nothing.
            if (d_->menusOpened != opened || !now.closing || !now.menu)
                return;  // that menu has closed already, or stays after all
            now.closing = false;
            // Closes from the innermost submenu outwards, and stops at a popup that does not
            // belong to this menu.
            while (QWidget* popup = QApplication::activePopupWidget()) {
                if (!isWithin(popup, now.menu))
                    break;
                popup->close();
                if (QApplication::activePopupWidget() == popup)
                    break;  // a popup that refuses to close stays
            }
        },
        Qt::QueuedConnection);
}

// Withdraws a switch or close still on its way. The queued call cannot be taken back, but it finds
// the flag cleared and leaves the menu open.
void MenuBarWidget::stayInMenu()
{
    Private::Tracking& t = d_->tracking;
    t.next.clear();
    t.click.clear();
    t.closing = false;
}

// Null when the band has no row here or the rows do not yet hold the tool.
QWidget* MenuBarWidget::toolWidget(const QString& bandKey, const QString& toolKey) const
{
    for (const Private::Row& row : d_->rows) {
        if (!sameKey(row.bandKey, bandKey))
            continue;
        for (const auto& [key, widget] : row.tools) {
            if (sameKey(key, toolKey))
                return widget;
        }
    }
    return nullptr;
}

// The menu has no parent, so the caller owns it and must delete it. Its entries click through this
// widget and do nothing once that is gone.
QMenu* MenuBarWidget::buildMenu(const QString& popupBandKey) const
{
    auto* menu = new QMenu;
    fillMenu(menu, popupBandKey, 0);
    return menu;
}

// Closes one popup at a time from the top, so submenus go before the menus they opened from.
void closeOpenPopups()
{
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        if (QApplication::activePopupWidget() == popup)
            break;  // a popup that refuses to close stays
    }
}

} // namespace platform
