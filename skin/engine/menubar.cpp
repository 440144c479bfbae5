#include "skin/engine/menubar.h"

#include "platform/menuband.h"
#include "skin/engine/ctimer.h"
#include "skin/engine/enginestate.h"
#include "skin/engine/nccalcsize.h"
#include "skin/engine/popupstyle.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace vornform {

namespace {

// Text flags of the titles: one line, "&" underlines the next character.
constexpr int kTitleFlags = Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignTop;

// The access key of a text: the character after an "&" that is not the last one,
// upper-cased ("&&" is a literal ampersand); a null character when there is none.
QChar accessKey(const QString& text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

} // namespace

MenuBar::MenuBar() = default;

MenuBar::~MenuBar()
{
    detach();
    if (timer_)
        timer_->disconnect(this);
}

QList<QEvent::Type> MenuBar::messages() const
{
    return {eventTypeOf(WM_LBUTTONDOWN), eventTypeOf(WM_MOUSEMOVE), eventTypeOf(WM_DRAWITEM),
            eventTypeOf(WM_MEASUREITEM), eventTypeOf(WM_MENUCHAR)};
}

void MenuBar::attach(quint32 hWnd, int menuStyle)
{
    menuStyle_ = menuStyle;
    detach();
    hWnd_ = hWnd;
    QWidget* w = host();
    if (!w)
        return;
    tracker_ = std::make_unique<ToolbarMenu>(w, this);
    // A host destroyed while attached takes the subscriptions with it.
    hostGone_ = connect(w, &QObject::destroyed, this, [this] { detach(); });
    Subclasser& sub = EngineState::instance().subclasser();
    for (QEvent::Type type : messages()) {
        sub.attachMessage(this, hWnd_, type);
        attached_.append(type);
    }
    // Popups the host opens itself (context menus, with the host as parent) take the
    // skin's item look like the bar's popups.
    for (QMenu* m : w->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        watchHostMenu(m);
    w->installEventFilter(this);
}

void MenuBar::detach()
{
    if (!attached_.isEmpty() && EngineState::exists()) {
        Subclasser& sub = EngineState::instance().subclasser();
        for (QEvent::Type type : attached_)
            sub.detachMessage(this, hWnd_, type);
    }
    attached_.clear();
    disconnect(hostGone_);
    if (QWidget* w = host())
        w->removeEventFilter(this);
    hostMenuRoutes_.clear();
    tracker_.reset();
}

void MenuBar::watchHostMenu(QMenu* menu)
{
    if (!menu)
        return;
    for (const std::unique_ptr<PopupRoute>& r : hostMenuRoutes_)
        if (r->menu() == menu)
            return;
    for (QObject* o = menu->parent(); o; o = o->parent())
        if (qobject_cast<QMenuBar*>(o))
            return;  // the bar's own popups are prepared by the tracker
    QWidget* w = host();
    if (!w)
        return;
    // The host's popup is tracked for the host: its messages reach the host, and so the
    // bar; the popup's own loop ends when its outermost menu closes.
    auto route = std::make_unique<PopupRoute>(w, menu, !qobject_cast<QMenu*>(menu->parentWidget()));
    // A menu deleted while attached takes its route with it, once the menu is gone.
    connect(menu, &QObject::destroyed, route.get(), [this, gone = route.get()] {
        std::erase_if(hostMenuRoutes_, [gone](const std::unique_ptr<PopupRoute>& r) { return r.get() == gone; });
    }, Qt::QueuedConnection);
    hostMenuRoutes_.push_back(std::move(route));
}

bool MenuBar::eventFilter(QObject* watched, QEvent* event)
{
    // A menu given to the host is watched at once; a menu being made with the host as
    // parent is not a menu yet when it is added, and is watched when it is polished, which
    // every menu is before it first shows (a menu made and shown at once included).
    const QEvent::Type type = event->type();
    if ((type == QEvent::ChildAdded || type == QEvent::ChildPolished) && watched == host())
        if (auto* menu = qobject_cast<QMenu*>(static_cast<QChildEvent*>(event)->child()))
            watchHostMenu(menu);
    return QObject::eventFilter(watched, event);
}

QWidget* MenuBar::host() const
{
    return hWnd_ && EngineState::exists() ? EngineState::instance().handles().widgetOf(hWnd_) : nullptr;
}

void MenuBar::setMenuColors(quint32 active, quint32 over, quint32 inactive, quint32 background)
{
    colors_[0] = active;
    colors_[1] = over;
    colors_[2] = inactive;
    colors_[3] = background;
}

void MenuBar::render(const QFont& font, QPainter& dc, int lLeft, int lTop, int lWidth, int lHeight, int)
{
    if (!menu_)
        return;
    surface_.setWidth(lWidth);
    surface_.setHeight(lHeight);
    titles_.clear();
    const QList<QAction*> items = menu_->actions();
    QPainter* sp = surface_.hDC();
    if (items.isEmpty() || !sp || lWidth <= 0 || lHeight <= 0)
        return;

    // The strip's background from the target, so that the titles lie on the caption.
    sp->save();
    sp->setCompositionMode(QPainter::CompositionMode_Source);
    if (auto* target = dynamic_cast<QImage*>(dc.device()))
        sp->drawImage(0, 0, *target, lLeft, lTop, lWidth, lHeight);
    else
        sp->fillRect(0, 0, lWidth, lHeight, Qt::transparent);
    sp->restore();
    sp->save();
    sp->setFont(font);
    const QFontMetrics metrics(font, &surface_.image());
    // A title ends with the band, where the client area begins, however tall its text.
    const int bandRows = captionHeight_ - lTop;
    int x = 8;
    for (QAction* item : items) {
        // Only an item that opens a drop-down menu is a title; others take no room.
        if (!item->menu() || !item->isVisible())
            continue;
        const QString text = item->text();
        const QSize size = metrics.size(kTitleFlags, text);
        const int w = size.width(), h = size.height();
        const QRect textRect(x, 2, w, h);
        const WinRect titleRect{x - 4, 0, x + w + 4, bandRows > 0 ? std::min(h + 5, bandRows) : h + 5};
        const int index = titles_.size() + 1;
        quint32 colour = colors_[0];
        QPoint shift(0, 0);
        if (pressed_ == index) {
            colour = colors_[1];
            drawEdge(*sp, titleRect, BDR_RAISEDINNER, BF_RECT);
            if (hot_ == index)
                shift = QPoint(1, 1);
        } else if (hot_ == index) {
            colour = colors_[1];
            drawEdge(*sp, titleRect, EDGE_RAISED, BF_RECT);
        }
        sp->setPen(toQColor(translateColor(colour)));
        sp->drawText(textRect.translated(shift), kTitleFlags, text);
        titles_.append({QRect(QPoint(titleRect.left + lLeft, titleRect.top + lTop),
                              QPoint(titleRect.right + lLeft - 1, titleRect.bottom + lTop - 1)),
                        item->menu()});
        x += w + 11;
    }
    sp->restore();
    if (!titles_.isEmpty()) {
        dc.save();
        dc.setCompositionMode(QPainter::CompositionMode_Source);
        dc.drawImage(lLeft, lTop, surface_.image(), 0, 0, lWidth, lHeight);
        dc.restore();
    }
}

QMenu* MenuBar::itemSubMenu(int index) const
{
    return index >= 1 && index <= titles_.size() ? titles_[index - 1].menu.data() : nullptr;
}

QRect MenuBar::itemRect(int index) const
{
    return index >= 1 && index <= titles_.size() ? titles_[index - 1].rect : QRect();
}

void MenuBar::getItemScreenRect(int index, QRect& r) const
{
    QWidget* w = host();
    if (index < 1 || index > titles_.size() || !w)
        return;
    const QRect t = titles_[index - 1].rect;
    r = QRect(w->mapToGlobal(t.topLeft()), t.size());
}

int MenuBar::hitTestScreenPoint(const QPoint& global) const
{
    QWidget* w = host();
    if (!w)
        return 0;
    const QPoint p = w->mapFromGlobal(global);
    for (int i = 0; i < titles_.size(); ++i)
        if (titles_[i].rect.contains(p))
            return i + 1;
    return 0;
}

void MenuBar::ncPaint()
{
    if (QWidget* w = host())
        Subclasser::sendMessage(w, WM_NCPAINT);
}

void MenuBar::setItemPressed(int index, bool pressed)
{
    if (pressed)
        pressed_ = index;
    else if (pressed_ == index)
        pressed_ = -1;
    ncPaint();
}

void MenuBar::setHotItem(int index)
{
    hot_ = index;
    ncPaint();
}

void MenuBar::hotTrack()
{
    PointerProbe& probe = EngineState::instance().probe();
    const int hot = titles_.isEmpty() ? 0 : hitTestScreenPoint(probe.cursorPos());
    if (hot != hot_) {
        hot_ = hot;
        ncPaint();
    }
    if (!timer_) {
        timer_ = CTimer::create();
        connect(timer_.get(), &CTimer::thatTime, this, &MenuBar::hotTrack);
    }
    // Polls while a title is hot or pressed, so that the look clears after the pointer
    // left the window; -1 (the popup of the pressed title closed) counts as none.
    if (hot_ >= 1 || pressed_ > 0) {
        if (pressed_ > 0 && !probe.leftButtonDown()) {
            pressed_ = 0;
            ncPaint();
        }
        if (timer_->interval() != 50)
            timer_->setInterval(50);
    } else if (timer_->interval() != 0) {
        timer_->setInterval(0);
    }
}

void MenuBar::track(int index)
{
    if (timer_ && timer_->interval() != 0)
        timer_->setInterval(0);
    if (tracker_)
        tracker_->trackMenuBar(index);
    restoreMenus();
}

void MenuBar::clickStep()
{
    const int pressed = hitTestScreenPoint(EngineState::instance().probe().cursorPos());
    if (pressed != pressed_) {
        pressed_ = pressed;
        ncPaint();
    }
    // The popup's loop is modal: it runs once the press has gone on to the host.
    if (pressed_ > 0)
        QMetaObject::invokeMethod(
            this,
            [this, index = pressed_] {
                if (pressed_ == index)
                    track(index);
            },
            Qt::QueuedConnection);
}

qint64 MenuBar::windowProc(quint32, QEvent* event)
{
    Subclasser& sub = EngineState::instance().subclasser();
    const QPointer<MenuBar> self(this);
    switch (event->type()) {
    case QEvent::MouseMove: {
        const qint64 r = sub.callOldWindowProc(event);
        if (self)
            hotTrack();
        return r;
    }
    case QEvent::MouseButtonPress: {
        const qint64 r = sub.callOldWindowProc(event);
        if (self && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            clickStep();
        return r;
    }
    default:
        break;
    }
    auto* msg = dynamic_cast<MessageEvent*>(event);
    switch (msg ? msg->message : 0) {
    case WM_DRAWITEM:
        return drawItem(msg->wParam, msg->lParam, event);
    case WM_MEASUREITEM:
        return measureItem(msg->wParam, msg->lParam, event);
    case WM_MENUCHAR:
        return menuChar(msg->wParam, msg->lParam, event);
    default:
        return sub.callOldWindowProc(event);
    }
}

bool menuHasAccessKey(const QMenuBar* menu, int vKey, bool titlesOnly)
{
    if (!menu || vKey <= 0 || vKey > 0xFFFF)
        return false;
    const QChar key = QChar(vKey).toUpper();
    const QList<QAction*> items = menu->actions();
    for (QAction* item : items)
        if ((item->menu() || !titlesOnly) && item->isVisible() && accessKey(item->text()) == key)
            return true;
    return false;
}

bool MenuBar::openByAccessKey(int vKey)
{
    if (!menu_ || vKey <= 0 || vKey > 0xFFFF)
        return false;
    const QChar key = QChar(vKey).toUpper();
    // Titles are counted as render counts them; an item without a menu never opens.
    QList<QPointer<QAction>> titles;
    const QList<QAction*> items = menu_->actions();
    for (QAction* item : items)
        if (item->menu() && item->isVisible())
            titles.append(item);
    bool opened = false;
    const QPointer<MenuBar> self(this);
    for (int i = 0; i < titles.size() && self; ++i) {
        if (!titles[i] || accessKey(titles[i]->text()) != key)
            continue;
        setItemPressed(i + 1, true);
        track(i + 1);
        opened = true;
    }
    return opened;
}

void MenuBar::preparePopupMenu(qint64 popup)
{
    if (!EngineState::exists() || popup <= 0 || popup > 0xFFFFFFFF)
        return;
    preparePopup(qobject_cast<QMenu*>(EngineState::instance().handles().widgetOf(quint32(popup))));
}

bool MenuBar::isPrepared(const QMenu* popup) const
{
    for (const Prepared& p : prepared_)
        if (p.menu == popup)
            return true;
    return false;
}

void MenuBar::preparePopup(QMenu* popup)
{
    if (!popup || isPrepared(popup))
        return;
    if (!popupStyle_) {
        // The style hands each item's size and picture to the host as WM_MEASUREITEM and
        // WM_DRAWITEM, which come back here.
        const std::shared_ptr<QFont> font = menuFont_;
        popupStyle_ = std::make_unique<PopupStyle>(
            menuStyle_, [font] { return font ? *font : QFont(QFont().family(), 9); }, colors_[0], host());
    }
    prepared_.append({popup, popup->testAttribute(Qt::WA_SetStyle) ? popup->style() : nullptr});
    popup->setStyle(popupStyle_.get());
    popup->ensurePolished();  // its size is known before it is placed
}

namespace {

template <typename Struct>
Struct* recordAt(qint64 lParam)
{
    return lParam ? reinterpret_cast<Struct*>(static_cast<quintptr>(lParam)) : nullptr;
}

} // namespace

qint64 MenuBar::measureItem(qint64, qint64 lParam, QEvent* event)
{
    auto* mis = recordAt<MeasureItemStruct>(lParam);
    const auto* popup = mis ? qobject_cast<const QMenu*>(mis->menu) : nullptr;
    if (!mis || mis->ctlType != ODT_MENU || !popupStyle_ || !isPrepared(popup))
        return EngineState::instance().subclasser().callOldWindowProc(event);
    mis->size = popupStyle_->measureItem(mis->option, mis->size, mis->menu);
    mis->done = true;
    return 0;
}

qint64 MenuBar::drawItem(qint64, qint64 lParam, QEvent* event)
{
    auto* dis = recordAt<DrawItemStruct>(lParam);
    const auto* popup = dis ? qobject_cast<const QMenu*>(dis->menu) : nullptr;
    if (!dis || dis->ctlType != ODT_MENU || !dis->painter || !popupStyle_ || !isPrepared(popup))
        return EngineState::instance().subclasser().callOldWindowProc(event);
    popupStyle_->paintItem(dis->option, dis->painter, dis->menu);
    dis->done = true;
    return 0;
}

qint64 MenuBar::menuChar(qint64 wParam, qint64 lParam, QEvent* event)
{
    // The typed character, upper-cased, against the access keys of the popup's items.
    const QChar ch = QChar(char16_t(wParam & 0xFFFF)).toUpper();
    QMenu* popup = lParam > 0 && lParam <= 0xFFFFFFFF
                       ? qobject_cast<QMenu*>(EngineState::instance().handles().widgetOf(quint32(lParam)))
                       : nullptr;
    if (popup && !ch.isNull() && isPrepared(popup)) {
        const QList<QAction*> items = popup->actions();
        for (int p = 0; p < items.size() && p <= 0xFFFF; ++p) {
            const QAction* a = items[p];
            if (!a->isSeparator() && a->isVisible() && a->isEnabled() && accessKey(itemCaption(a)) == ch)
                return p | (MNC_EXECUTE << 16);
        }
    }
    return EngineState::instance().subclasser().callOldWindowProc(event);
}

void MenuBar::restoreMenus()
{
    for (const Prepared& p : prepared_)
        if (p.menu)
            p.menu->setStyle(p.ownStyle.data());
    prepared_.clear();
    popupStyle_.reset();
}

// ---- popups tracked for a window -------------------------------------------------

namespace {

qint64 handleParam(QWidget* w)
{
    return w && EngineState::exists() ? qint64(EngineState::instance().handles().handleOf(w)) : 0;
}

// The high word of WM_MENUCHAR's wParam: the menu is a popup.
constexpr qint64 MF_POPUP = 0x10;

} // namespace

PopupRoute::PopupRoute(QWidget* owner, QMenu* menu, bool endsLoop) : owner_(owner), menu_(menu)
{
    if (!owner || !menu)
        return;
    if (endsLoop) {
        connect(menu, &QMenu::aboutToShow, this, [this] {
            if (owner_)
                Subclasser::sendMessage(owner_, WM_ENTERMENULOOP, 1);
        });
    }
    follow(menu);
    if (endsLoop) {
        connect(menu, &QMenu::aboutToHide, this, [this] {
            if (owner_)
                Subclasser::sendMessage(owner_, WM_EXITMENULOOP, 1);
        });
    }
}

PopupRoute::~PopupRoute()
{
    for (const QPointer<QMenu>& m : followed_)
        if (m)
            m->removeEventFilter(this);
}

void PopupRoute::follow(QMenu* menu)
{
    if (!menu || followed_.contains(menu))
        return;
    followed_.append(menu);
    menu->installEventFilter(this);
    // After the host's own handlers, which may still change the items.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        if (menu == sentEarly_)
            sentEarly_ = nullptr;  // sent already, before the popup was placed
        else
            sendInitPopup(menu);
        for (QAction* a : menu->actions())
            follow(a->menu());  // submenus added since
    });
    for (QAction* a : menu->actions())
        follow(a->menu());
}

void PopupRoute::initPopup(QMenu* popup)
{
    sendInitPopup(popup);
    sentEarly_ = popup;
}

void PopupRoute::sendInitPopup(QMenu* popup)
{
    if (owner_ && popup)
        Subclasser::sendMessage(owner_, WM_INITMENUPOPUP, handleParam(popup), 0);
}

bool PopupRoute::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* popup = qobject_cast<QMenu*>(watched);
    return popup && typed(popup, static_cast<QKeyEvent*>(event));
}

bool PopupRoute::typed(QMenu* popup, QKeyEvent* key)
{
    // Only a popup whose items are the skin's asks its owner; Ctrl and the keys without a
    // character keep their meaning in the menu.
    if (!owner_ || !dynamic_cast<PopupStyle*>(popup->style()) || (key->modifiers() & Qt::ControlModifier))
        return false;
    const QString text = key->text();
    if (text.size() != 1 || !text[0].isPrint() || text[0].isSpace())
        return false;
    const QPointer<QMenu> guard(popup);
    const qint64 answer = Subclasser::sendMessage(owner_, WM_MENUCHAR, text[0].unicode() | (MF_POPUP << 16),
                                                  handleParam(popup));
    if (guard && (answer >> 16) == MNC_EXECUTE) {
        QAction* item = popup->actions().value(int(answer & 0xFFFF));
        if (item && item->isVisible() && item->isEnabled() && !item->isSeparator()) {
            // The item runs as chosen in the menu: the whole chain closes first; an item
            // with a submenu opens it instead.
            popup->setActiveAction(item);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(popup, &enter);
        }
    }
    // The popup's own search for the key does not run: it answered through its owner.
    return true;
}

// ---- tracker --------------------------------------------------------------------

ToolbarMenu::ToolbarMenu(QWidget* host, MenuBar* bar) : host_(host), bar_(bar)
{
    if (host_)
        Subclasser::sendMessage(host_, WM_ENTERMENULOOP);
}

ToolbarMenu::~ToolbarMenu()
{
    qApp->removeEventFilter(this);
    if (host_)
        Subclasser::sendMessage(host_, WM_EXITMENULOOP);
}

int ToolbarMenu::trackMenuBar(int t)
{
    if (busy_)
        return 0;
    busy_ = true;
    next_ = t;
    int result = 0;
    const QPointer<ToolbarMenu> self(this);
    while (self && bar_ && next_ >= 0) {
        t = next_;
        next_ = -1;
        bar_->setItemPressed(t, true);
        state_ = 2;
        bar_->setHotItem(t);
        current_ = t;
        noSubmenu_ = true;
        topPopup_ = true;
        QRect r(0, 0, 0, 0);
        bar_->getItemScreenRect(t, r);
        QMenu* menu = bar_->itemSubMenu(t);
        if (menu) {
            tracked_ = menu;
            // The popup and its submenus are tracked for the host: their messages reach
            // the host, which prepares them, and the popup is prepared before it is
            // placed, so that its size is known.
            PopupRoute route(host_, menu, false);
            route.initPopup(menu);
            // Below the title; above it when the popup does not fit below.
            QPoint at(r.left(), r.top() + r.height());
            const QSize size = menu->sizeHint();
            if (QScreen* screen = host_ ? host_->screen() : nullptr) {
                const QRect avail = screen->availableGeometry();
                if (at.y() + size.height() > avail.bottom() + 1 && r.top() - size.height() >= avail.top())
                    at.setY(r.top() - size.height());
            }
            lastKey_ = nullptr;
            qApp->installEventFilter(this);
            menu->exec(at);
            if (self)
                qApp->removeEventFilter(this);
            result = 1;
        }
        if (!self || !bar_)
            break;
        bar_->setItemPressed(t, false);
        state_ = 0;
        bar_->setHotItem(-1);
    }
    if (self)
        busy_ = false;
    return result;
}

bool ToolbarMenu::eventFilter(QObject* watched, QEvent* event)
{
    // Each input event is seen once, at the open popup it is delivered to.
    if (state_ == 0 || watched != QApplication::activePopupWidget())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
        return menuInput(event);
    default:
        return false;
    }
}

bool ToolbarMenu::menuInput(QEvent* event)
{
    if (!bar_)
        return false;
    const int count = bar_->itemCount();
    switch (event->type()) {
    case QEvent::KeyPress: {
        // What the open menus show now: whether the key is in the tracked popup itself,
        // and whether its selected item opens no submenu.
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        topPopup_ = open == tracked_;
        const QAction* selected = open ? open->activeAction() : nullptr;
        if (open && !selected && open != tracked_)
            selected = open->menuAction();  // a submenu without a selection: its item's
        noSubmenu_ = !selected || !selected->menu();
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left && topPopup_) {
            switchTo(current_ - 1 < 1 ? count : current_ - 1);
            return true;
        }
        if (key == Qt::Key_Right && noSubmenu_) {
            switchTo(current_ + 1 > count ? 1 : current_ + 1);
            return true;
        }
        return false;
    }
    case QEvent::MouseMove: {
        const int title = bar_->hitTestScreenPoint(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        if (title > 0 && title != current_)
            switchTo(title);
        return false;
    }
    case QEvent::MouseButtonPress: {
        const int title = bar_->hitTestScreenPoint(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return title > 0 && title == current_;
    }
    default:
        return false;
    }
}

void ToolbarMenu::switchTo(int index)
{
    if (index <= 0 || index == current_ || !bar_ || !bar_->itemSubMenu(index))
        return;
    next_ = index;
    cancel();
}

void ToolbarMenu::cancel()
{
    // The open popups close once the current event is done.
    QMetaObject::invokeMethod(this, &platform::closeOpenPopups, Qt::QueuedConnection);
}

// ---- Alt plus an access key -----------------------------------------------------

namespace {

class AltKeyFilter : public QObject {
public:
    QList<QPointer<NCCalcSize>> frames;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const int vKey = key->key();
        const Qt::KeyboardModifiers mods = key->modifiers();
        if (!(mods & Qt::AltModifier) || (mods & Qt::ControlModifier) || vKey <= 0 || vKey > 0xFFFF ||
            vKey == Qt::Key_Alt || vKey == Qt::Key_Escape || vKey == Qt::Key_Delete || key->isAutoRepeat())
            return false;
        try {
            NCCalcSize* frame = activeFrame();
            if (!frame || !frame->getImplementation() || !menuHasAccessKey(frame->hMenu(), vKey, false))
                return false;
            if (type == QEvent::ShortcutOverride) {
                // Claimed: the hidden menu bar's own shortcut does not fire; the press follows.
                event->accept();
                return true;
            }
            // Taken at its first stop, so the key acts once.
            return frame->altKeyAccelerator(vKey) != 0;
        } catch (...) {
            // A key whose routing failed goes on to the window unchanged.
            return false;
        }
    }

private:
    NCCalcSize* activeFrame() const
    {
        for (const QPointer<NCCalcSize>& f : frames)
            if (f && f->windowActive())
                return f.data();
        return nullptr;
    }
};

// Per thread: the filter and the thread's frame managers.
thread_local AltKeyFilter* altFilter = nullptr;

} // namespace

void attachFrameHook(NCCalcSize* frame)
{
    if (!frame || !qApp)
        return;
    if (!altFilter) {
        altFilter = new AltKeyFilter;
        qApp->installEventFilter(altFilter);
    }
    if (!altFilter->frames.contains(frame))
        altFilter->frames.append(frame);
}

void detachFrameHook(NCCalcSize* frame)
{
    if (!altFilter)
        return;
    altFilter->frames.removeAll(frame);
    altFilter->frames.removeAll(nullptr);
    if (altFilter->frames.isEmpty()) {
        delete altFilter;  // leaves the application's filters with it
        altFilter = nullptr;
    }
}

bool frameHookInstalled()
{
    return altFilter != nullptr;
}

} // namespace vornform
