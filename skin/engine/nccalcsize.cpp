#include "skin/engine/nccalcsize.h"

#include "skin/engine/menubar.h"

#include "skin/engine/enginestate.h"
#include "skin/engine/memdc.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <QWindow>

namespace vornform {
namespace {

QEvent::Type t(int message)
{
    return eventTypeOf(message);
}

bool isSizingCode(int code)
{
    return code >= HTLEFT && code <= HTBOTTOMRIGHT;
}

Qt::Edges edgesOf(int code)
{
    switch (code) {
    case HTLEFT: return Qt::LeftEdge;
    case HTRIGHT: return Qt::RightEdge;
    case HTTOP: return Qt::TopEdge;
    case HTBOTTOM: return Qt::BottomEdge;
    case HTTOPLEFT: return Qt::TopEdge | Qt::LeftEdge;
    case HTTOPRIGHT: return Qt::TopEdge | Qt::RightEdge;
    case HTBOTTOMLEFT: return Qt::BottomEdge | Qt::LeftEdge;
    case HTBOTTOMRIGHT: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
    }
}

// The hints the skinned frame owns: the system's frame, its title and its buttons. Every
// other hint (kept on top, no focus, ...) stays the host's, skinned or not.
constexpr Qt::WindowFlags kFrameHints = Qt::FramelessWindowHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                                        Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint |
                                        Qt::WindowShadeButtonHint;

} // namespace

void refitWindowFlags(QWidget* window, Qt::WindowFlags flags)
{
    if (window->windowFlags() == flags)
        return;
    if (window->testAttribute(Qt::WA_WState_Created) && window->windowHandle()) {
        // The window that exists takes the new hints as it is: hidden and shown again it
        // would be withdrawn from the window manager and mapped anew, and a window
        // manager still busy with the withdrawal drops that map, leaving the window
        // unmapped (and its on-top state lost) while Qt counts it shown.
        window->overrideWindowFlags(flags);
        window->windowHandle()->setFlags(flags);
        return;
    }
    // Not made yet: nothing is on screen, the flags are taken when it is made.
    const QRect geometry = window->geometry();
    window->setWindowFlags(flags);
    window->setGeometry(geometry);
}

namespace {

// The folded menu bar's style: its own look, without the bar's own Alt navigation (a lone
// Alt that selects its first title, and the keys after it that open its popups under the
// folded bar). Alt plus an access key still reaches the band through the key hook.
class FoldedBarStyle : public QProxyStyle {
public:
    explicit FoldedBarStyle(const QStyle* like)
        : QProxyStyle(like ? QStyleFactory::create(like->name()) : nullptr)
    {
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

Qt::CursorShape cursorOf(int code)
{
    switch (code) {
    case HTLEFT: case HTRIGHT: return Qt::SizeHorCursor;
    case HTTOP: case HTBOTTOM: return Qt::SizeVerCursor;
    case HTTOPLEFT: case HTBOTTOMRIGHT: return Qt::SizeFDiagCursor;
    case HTTOPRIGHT: case HTBOTTOMLEFT: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
    }
}

} // namespace

// ---- overlay --------------------------------------------------------------------

FrameOverlay::FrameOverlay(NCCalcSize* frame, QWidget* host) : QWidget(host), frame_(frame)
{
    setObjectName(QStringLiteral("vornform-frame"));
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

void FrameOverlay::place(const QMargins& m)
{
    QWidget* host = parentWidget();
    const QRect whole = host->rect();
    const QRegion band = QRegion(whole) - QRegion(whole.marginsRemoved(m));
    setGeometry(whole);
    if (band.isEmpty()) {
        hide();  // an empty mask would show the whole overlay
        return;
    }
    setMask(band);
    show();
    raise();
}

void FrameOverlay::paintEvent(QPaintEvent*)
{
    if (frame_->picture_.size() != size())
        frame_->repaint();
    QPainter p(this);
    p.drawImage(0, 0, frame_->picture_);
}

// The overlay's mouse reaches the host as the non-client messages, through the
// subclasser; every button message is hit-tested first, as the window system does.
void FrameOverlay::sendButton(QMouseEvent* e, int message)
{
    if (e->button() != Qt::LeftButton || !frame_->host_)
        return;
    const qint64 point = NCCalcSize::pointParam(e->position().toPoint());
    const qint64 code = Subclasser::sendMessage(frame_->host_, WM_NCHITTEST, 0, point);
    Subclasser::sendMessage(frame_->host_, message, code, point);
}

void FrameOverlay::mousePressEvent(QMouseEvent* e)
{
    sendButton(e, WM_NCLBUTTONDOWN);
}

void FrameOverlay::mouseReleaseEvent(QMouseEvent* e)
{
    sendButton(e, WM_NCLBUTTONUP);
}

void FrameOverlay::mouseDoubleClickEvent(QMouseEvent* e)
{
    sendButton(e, WM_NCLBUTTONDBLCLK);
}

void FrameOverlay::mouseMoveEvent(QMouseEvent* e)
{
    frame_->overlayMove(e->position().toPoint(), e->globalPosition().toPoint(), e->buttons() & Qt::LeftButton);
}

// ---- frame manager --------------------------------------------------------------

NCCalcSize::NCCalcSize() = default;

NCCalcSize::~NCCalcSize()
{
    detach();
}

QList<QEvent::Type> NCCalcSize::messages() const
{
    QList<QEvent::Type> list = {
        t(WM_NCCALCSIZE), t(WM_NCPAINT), t(WM_NCACTIVATE), MessageEvent(WM_NCACTIVATE).type(),
        t(WM_NCLBUTTONDOWN), t(WM_NCLBUTTONUP), t(WM_NCLBUTTONDBLCLK), t(WM_NCHITTEST), t(WM_SETCURSOR),
        t(WM_INITMENU), t(WM_INITMENUPOPUP), t(WM_STYLECHANGED), t(WM_SETTEXT), t(WM_ACTIVATEAPP),
        t(WM_ENTERMENULOOP), t(WM_EXITMENULOOP),
        // The margins follow every resize; the frame is painted when the host shows; the
        // overlay stays above children added later.
        QEvent::Resize, QEvent::Show, QEvent::ChildAdded,
        t(WM_DESTROY)};
    return list;
}

void NCCalcSize::attach(INCAreaModifier* modifier, std::optional<Qt::WindowFlags> ownFlags)
{
    detach();
    if (!modifier)
        return;
    const quint32 hwnd = modifier->hWnd();
    QWidget* host = EngineState::instance().handles().widgetOf(hwnd);
    // Subclassing first: an invalid window raises before anything changes.
    Subclasser& sub = EngineState::instance().subclasser();
    for (QEvent::Type type : messages()) {
        if (attached_.contains(type))
            continue;
        sub.attachMessage(this, hwnd, type);
        attached_ << type;
        hwnd_ = hwnd;
        host_ = host;
    }
    mdiChild_ = qobject_cast<QMdiSubWindow*>(host) != nullptr;
    menu_ = host->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);

    // The host goes frameless; its own frame hints stay recorded for the caption buttons
    // and for detach. Its other hints are left as they are. A window still frameless from
    // the attach before keeps its flags as they are.
    savedFlags_ = ownFlags ? (host->windowFlags() & ~kFrameHints) | (*ownFlags & kFrameHints) : host->windowFlags();
    savedContents_ = host->contentsMargins();
    if (host->isWindow() && !mdiChild_)
        refitWindowFlags(host, (host->windowFlags() & ~kFrameHints) | Qt::FramelessWindowHint);
    // The menu bar is the frame's now: folded to zero height, still in the window so
    // that the shortcuts of its menus keep working.
    if (menu_) {
        savedMenuMin_ = menu_->minimumHeight();
        savedMenuMax_ = menu_->maximumHeight();
        menu_->setFixedHeight(0);
        savedMenuStyle_ = menu_->testAttribute(Qt::WA_SetStyle) ? menu_->style() : nullptr;
        foldedStyle_ = std::make_unique<FoldedBarStyle>(menu_->style());
        menu_->setStyle(foldedStyle_.get());
    }
    overlay_ = new FrameOverlay(this, host);
    host->setProperty(kModifierProperty, QVariant::fromValue(modifier->modifierObject()));
    destroyedConnection_ = connect(host, &QObject::destroyed, this, [this] { dropDying(); });
    appStateConnection_ = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (host_)
            Subclasser::sendMessage(host_, WM_ACTIVATEAPP, s == Qt::ApplicationActive ? 1 : 0);
    });
    attachFrameHook(this);
}

void NCCalcSize::detach()
{
    detach(true);
}

Qt::WindowFlags NCCalcSize::detachKeepingFlags()
{
    const Qt::WindowFlags own = savedFlags_;
    detach(false);
    return own;
}

void NCCalcSize::detach(bool ownFrame)
{
    endDrag();
    detachFrameHook(this);
    if (!host_) {
        dropDying();
        return;
    }
    QWidget* host = host_.data();
    Subclasser& sub = EngineState::instance().subclasser();
    for (QEvent::Type type : attached_)
        sub.detachMessage(this, hwnd_, type);
    attached_.clear();
    disconnect(destroyedConnection_);
    disconnect(appStateConnection_);
    delete overlay_.data();
    delete windowMenu_;
    windowMenu_ = nullptr;
    if (menu_) {
        menu_->setMinimumHeight(savedMenuMin_);
        menu_->setMaximumHeight(savedMenuMax_);
        menu_->setStyle(savedMenuStyle_.data());
    }
    foldedStyle_.reset();
    host->setContentsMargins(savedContents_);
    // Back to the host's own frame, where the window stands now; hints set while the
    // skin was on (kept on top) stay as they are.
    if (ownFrame && host->isWindow() && !mdiChild_)
        refitWindowFlags(host, (host->windowFlags() & ~kFrameHints) | (savedFlags_ & kFrameHints));
    host->setProperty(kModifierProperty, QVariant());
    host_ = nullptr;
    hwnd_ = 0;
    menu_ = nullptr;
    margins_ = QMargins();
    picture_ = QImage();
}

void NCCalcSize::dropDying()
{
    // The host is being destroyed (its children are gone already): drop the filters and
    // tables, touch nothing of the window.
    detachFrameHook(this);
    Subclasser* sub = EngineState::exists() ? &EngineState::instance().subclasser() : nullptr;
    if (sub)
        for (QEvent::Type type : attached_)
            sub->detachMessage(this, hwnd_, type);
    attached_.clear();
    disconnect(destroyedConnection_);
    disconnect(appStateConnection_);
    delete windowMenu_;
    windowMenu_ = nullptr;
    host_ = nullptr;
    hwnd_ = 0;
    menu_ = nullptr;
    drag_ = Drag::None;
}

void NCCalcSize::display(QWidget* form)
{
    if (form)
        form->update();
    if (host_) {
        Subclasser::sendMessage(host_, WM_NCCALCSIZE, 1);
        repaint();
    }
}

void NCCalcSize::redraw(QWidget* window)
{
    if (window)
        window->update();
    if (window == host_)
        repaint();
}

void NCCalcSize::sysCommand(int command)
{
    QPointer<QWidget> host = host_;
    QMetaObject::invokeMethod(
        this,
        [host, command] {
            if (!host)
                return;
            switch (command) {
            case SC_CLOSE: host->close(); break;
            case SC_MAXIMIZE: host->showMaximized(); break;
            case SC_RESTORE: host->showNormal(); break;
            case SC_MINIMIZE: host->showMinimized(); break;
            default: break;
            }
        },
        Qt::QueuedConnection);
}

void NCCalcSize::titleBarMouseDown()
{
    if (!host_ || host_->isMaximized())
        return;
    QWindow* w = host_->windowHandle();
    if (w && w->startSystemMove())
        return;
    drag_ = Drag::Moving;
    dragGlobal_ = EngineState::instance().probe().cursorPos();
    dragPos_ = host_->geometry().topLeft();
}

bool NCCalcSize::windowActive() const
{
    if (!host_ || !host_->isActiveWindow())
        return false;
    if (auto* child = qobject_cast<QMdiSubWindow*>(host_.data()))
        return child->mdiArea() && child->mdiArea()->activeSubWindow() == child;
    return true;
}

INCAreaModifier* NCCalcSize::getImplementation() const
{
    if (!host_)
        return nullptr;
    QObject* object = host_->property(kModifierProperty).value<QObject*>();
    return object ? dynamic_cast<INCAreaModifier*>(object) : nullptr;
}

std::int32_t NCCalcSize::altKeyAccelerator(int vKey)
{
    INCAreaModifier* m = getImplementation();
    return m ? m->altKeyAccelerator(vKey) : 0;
}

HostStyle NCCalcSize::hostStyle() const
{
    HostStyle s;
    if (!host_)
        return s;
    if (savedFlags_ & Qt::CustomizeWindowHint) {
        s.closeShown = savedFlags_ & Qt::WindowCloseButtonHint;
        s.maximizeShown = savedFlags_ & Qt::WindowMaximizeButtonHint;
        s.minimizeShown = savedFlags_ & Qt::WindowMinimizeButtonHint;
    }
    s.maximized = host_->isMaximized();
    s.sizable = host_->minimumSize() != host_->maximumSize();
    return s;
}

std::int32_t NCCalcSize::msgResponse() const
{
    const int message = messageOf(EngineState::instance().subclasser().currentMessage());
    switch (message) {
    case WM_SETTEXT: case WM_SETCURSOR: case WM_STYLECHANGED: case WM_NCHITTEST: case WM_NCPAINT:
    case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK: case WM_INITMENU: case WM_INITMENUPOPUP:
    case WM_ENTERMENULOOP: case WM_EXITMENULOOP:
        return Consume;
    default:
        return PreProcess;
    }
}

void NCCalcSize::calcSize()
{
    if (!host_)
        return;
    if (mdiChild_ && host_->isMaximized()) {
        // A maximized MDI child has the system's frame: the margins and the painting
        // of the child window itself, none of the look's.
        margins_ = host_->contentsMargins();
        if (overlay_)
            overlay_->hide();
        return;
    }
    QMargins m(SM_CXFRAME, SM_CYCAPTION + SM_CYFRAME, SM_CXFRAME, SM_CYFRAME);
    if (INCAreaModifier* mod = getImplementation()) {
        int left = m.left(), top = m.top(), right = m.right(), bottom = m.bottom();
        mod->getLeftMarginWidth(left);
        mod->getTopMarginHeight(top);
        mod->getRightMarginWidth(right);
        mod->getBottomMarginHeight(bottom);
        m = QMargins(std::max(left, 0), std::max(top, 0), std::max(right, 0), std::max(bottom, 0));
    }
    margins_ = m;
    host_->setContentsMargins(m);
    if (overlay_)
        overlay_->place(m);
}

void NCCalcSize::repaint()
{
    if (host_)
        Subclasser::sendMessage(host_, WM_NCPAINT);
}

void NCCalcSize::paintNow()
{
    if (!host_ || !host_->isVisible())
        return;  // an invisible host paints nothing
    const QSize size = host_->size();
    if (picture_.size() != size) {
        picture_ = QImage(size, QImage::Format_RGB32);
        if (picture_.isNull())
            return;
        picture_.fill(Qt::black);
    }
    QPainter p(&picture_);
    if (INCAreaModifier* mod = getImplementation())
        mod->ncPaint(p, 0, 0, size.width(), size.height());
    else
        defaultNCPaint(p, 0, 0, size.width(), size.height());
    p.end();
    if (overlay_)
        overlay_->update();
}

void NCCalcSize::paintOnWindow(const std::function<void(QPainter&)>& paint)
{
    if (picture_.isNull())
        return;
    QPainter p(&picture_);
    paint(p);
    p.end();
    if (overlay_)
        overlay_->update();
}

int NCCalcSize::hitTestFrame(const QPoint& p)
{
    INCAreaModifier* mod = getImplementation();
    if (!mod || !host_)
        return HTNOWHERE;
    const int W = host_->width(), H = host_->height();
    const bool sizable = hostStyle().sizable;
    int code = HTCLIENT;
    if (QRect(0, 0, W, H).contains(p)) {
        const int l = margins_.left(), tp = margins_.top(), r = margins_.right(), b = margins_.bottom();
        auto sizing = [sizable](int c) { return sizable ? c : HTCLIENT; };
        if (p.x() <= l) {
            code = p.y() <= b ? sizing(HTTOPLEFT) : p.y() >= H - b ? sizing(HTBOTTOMLEFT) : sizing(HTLEFT);
        } else if (p.x() >= W - r) {
            code = p.y() <= b ? sizing(HTTOPRIGHT) : p.y() >= H - b ? sizing(HTBOTTOMRIGHT) : sizing(HTRIGHT);
        } else if (p.y() <= b) {
            code = sizing(HTTOP);
        } else if (p.y() >= H - b) {
            code = sizing(HTBOTTOM);
        } else if (p.y() > tp) {
            code = HTCLIENT;
        } else if (p.y() <= b + SM_CYCAPTION) {
            code = p.x() <= SM_CYCAPTION ? HTSYSMENU : HTCAPTION;
        } else {
            code = HTCLIENT;  // the menu band below the caption row
        }
    }
    mod->hitTest(p.x(), p.y(), code);
    return code;
}

qint64 NCCalcSize::windowProc(quint32, QEvent* event)
{
    auto* msg = dynamic_cast<MessageEvent*>(event);
    const int message = msg ? msg->message : messageOf(event->type());
    Subclasser& sub = EngineState::instance().subclasser();
    switch (event->type()) {
    case QEvent::Resize:
        calcSize();
        repaint();
        return 0;
    case QEvent::Show:
        calcSize();
        repaint();
        return 0;
    case QEvent::ChildAdded:
        if (overlay_)
            overlay_->raise();
        return 0;
    case QEvent::ActivationChange:
        repaint();  // the active look follows Qt's activation
        return 0;
    default:
        break;
    }
    switch (message) {
    case WM_DESTROY:
        detach();
        return 0;
    case WM_SETTEXT:
    case WM_STYLECHANGED: {
        const qint64 r = sub.callOldWindowProc(event);
        if (!inSetCursor_)
            repaint();
        return r;
    }
    case WM_ACTIVATEAPP:
        appActive_ = msg && msg->wParam != 0;
        return 0;
    case WM_SETCURSOR: {
        inSetCursor_ = true;
        const qint64 r = sub.callOldWindowProc(event);
        if (overlay_ && msg)
            overlay_->setCursor(cursorOf(int(msg->wParam)));
        inSetCursor_ = false;
        return r;
    }
    case WM_NCCALCSIZE:
        calcSize();
        return 0x400;  // WVR_VALIDRECTS
    case WM_NCHITTEST: {
        if (!getImplementation())
            return sub.callOldWindowProc(event);
        const int code = hitTestFrame(msg ? paramPoint(msg->lParam) : QPoint());
        lastHit_ = code;
        if (overlay_)
            overlay_->update();
        return code == HTMENU ? HTCLIENT : code;
    }
    case WM_NCPAINT:
        if (mdiChild_ && host_ && host_->isMaximized())
            return sub.callOldWindowProc(event);
        paintNow();
        return 0;
    case WM_NCACTIVATE:
        // The state itself is Qt's: a frame marked active while Qt counts the window
        // inactive would keep its active look when another window is activated.
        sub.callOldWindowProc(event);
        repaint();
        return 0;
    case WM_NCLBUTTONDOWN:
        if (msg)
            onPress(paramPoint(msg->lParam));
        return 0;
    case WM_NCLBUTTONUP:
        if (msg)
            onRelease(paramPoint(msg->lParam));
        return 0;
    case WM_NCLBUTTONDBLCLK: {
        if (msg)
            onDoubleClick(paramPoint(msg->lParam));
        if (!inSetCursor_)
            repaint();
        return 0;
    }
    case WM_INITMENU:
        sub.callOldWindowProc(event);
        repaint();
        return 0;
    case WM_INITMENUPOPUP:
        sub.callOldWindowProc(event);
        repaint();
        if (msg && (msg->lParam >> 16) == 0)
            if (INCAreaModifier* mod = getImplementation())
                mod->initMenuPopup(msg->wParam, msg->lParam);
        return 0;
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
        sub.callOldWindowProc(event);
        repaint();
        if (message == WM_EXITMENULOOP)
            if (INCAreaModifier* mod = getImplementation())
                mod->exitMenuLoop();
        return 0;
    default:
        return 0;
    }
}

void NCCalcSize::onPress(const QPoint& p)
{
    if (!host_)
        return;
    const int code = hitTestFrame(p);
    if (INCAreaModifier* mod = getImplementation()) {
        if (lastHit_ == HTCAPTION) {
            if (!windowActive())
                host_->activateWindow();
            if (!host_->isMaximized()) {
                // The move starts past the drag distance, so that a double click arrives.
                drag_ = Drag::Pending;
                dragGlobal_ = host_->mapToGlobal(p);
                dragPos_ = host_->geometry().topLeft();
            }
            return;
        }
        bool handled = false;
        paintOnWindow([&](QPainter& painter) {
            mod->ncMouseDown(p.x(), p.y(), handled, painter, 0, 0, host_->width(), host_->height());
        });
        if (handled)
            return;
    }
    if (code == HTCLIENT) {
        clientMouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
        return;
    }
    systemPress(code, p);
    repaint();
}

void NCCalcSize::systemPress(int code, const QPoint& p)
{
    if (!host_)
        return;
    if (isSizingCode(code) && hostStyle().sizable) {
        QWindow* w = host_->windowHandle();
        if (w && w->startSystemResize(edgesOf(code)))
            return;
        drag_ = Drag::Resizing;
        dragEdges_ = edgesOf(code);
        dragGlobal_ = host_->mapToGlobal(p);
        dragGeometry_ = host_->geometry();
    } else if (code == HTSYSMENU) {
        showWindowMenu();
    }
}

void NCCalcSize::onRelease(const QPoint& p)
{
    endDrag();
    if (!host_)
        return;
    if (INCAreaModifier* mod = getImplementation()) {
        // A button acts only when pressed and released on it: no fresh press here.
        paintOnWindow([&](QPainter& painter) { mod->ncMouseUp(p.x(), p.y(), painter, 0, 0, host_->width(), host_->height()); });
    }
}

void NCCalcSize::onDoubleClick(const QPoint& p)
{
    endDrag();
    if (!host_)
        return;
    const int code = hitTestFrame(p);
    if (INCAreaModifier* mod = getImplementation()) {
        // On a caption button a double click is a click.
        bool handled = false;
        paintOnWindow([&](QPainter& painter) {
            mod->ncMouseDown(p.x(), p.y(), handled, painter, 0, 0, host_->width(), host_->height());
        });
        if (handled)
            return;
    }
    const HostStyle style = hostStyle();
    if (code == HTCAPTION && style.maximizeShown)
        sysCommand(style.maximized ? SC_RESTORE : SC_MAXIMIZE);
    else if (code == HTSYSMENU && style.closeShown)
        sysCommand(SC_CLOSE);
}

void NCCalcSize::showWindowMenu()
{
    if (!host_)
        return;
    const HostStyle style = hostStyle();
    if (!windowMenu_)
        windowMenu_ = new QMenu;
    windowMenu_->clear();
    auto add = [this](const QString& text, int command, bool enabled) {
        QAction* a = windowMenu_->addAction(text);
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, [this, command] { sysCommand(command); });
    };
    add(QStringLiteral("还原"), SC_RESTORE, style.maximizeShown && style.maximized);
    add(QStringLiteral("最小化"), SC_MINIMIZE, style.minimizeShown);
    add(QStringLiteral("最大化"), SC_MAXIMIZE, style.maximizeShown && !style.maximized);
    windowMenu_->addSeparator();
    add(QStringLiteral("关闭"), SC_CLOSE, style.closeShown);
    windowMenu_->popup(host_->mapToGlobal(QPoint(12, margins_.top() > 30 ? 30 : margins_.top())));
}

void NCCalcSize::overlayMove(const QPoint& p, const QPoint& global, bool leftHeld)
{
    if (!host_)
        return;
    if (drag_ != Drag::None && !leftHeld)
        endDrag();
    switch (drag_) {
    case Drag::Pending:
        if ((global - dragGlobal_).manhattanLength() < QApplication::startDragDistance())
            return;
        // The window first takes the distance already dragged, by hand, and follows by
        // hand until the window system takes the move over.
        drag_ = Drag::Handing;
        break;
    case Drag::Handing:
        // The window system moves the window from where it stood when the pointer's last
        // movement was seen: that movement is lost to it. It takes over at a movement of
        // at most one pixel; a faster drag goes on by hand.
        if ((global - dragLast_).manhattanLength() <= 1) {
            followPointer(global);
            QWindow* w = host_->windowHandle();
            drag_ = w && w->startSystemMove() ? Drag::None : Drag::Moving;
            return;
        }
        break;
    case Drag::Moving:
        break;
    case Drag::Resizing: {
        QRect g = dragGeometry_;
        const QPoint d = global - dragGlobal_;
        if (dragEdges_ & Qt::LeftEdge)
            g.setLeft(g.left() + d.x());
        if (dragEdges_ & Qt::RightEdge)
            g.setRight(g.right() + d.x());
        if (dragEdges_ & Qt::TopEdge)
            g.setTop(g.top() + d.y());
        if (dragEdges_ & Qt::BottomEdge)
            g.setBottom(g.bottom() + d.y());
        const QSize size = g.size().expandedTo(host_->minimumSize()).boundedTo(host_->maximumSize());
        if (dragEdges_ & Qt::LeftEdge)
            g.setLeft(g.right() - size.width() + 1);
        if (dragEdges_ & Qt::TopEdge)
            g.setTop(g.bottom() - size.height() + 1);
        g.setSize(size);
        host_->setGeometry(g);
        return;
    }
    case Drag::None: {
        const qint64 code = Subclasser::sendMessage(host_, WM_NCHITTEST, 0, pointParam(p));
        Subclasser::sendMessage(host_, WM_SETCURSOR, code);
        if (code == HTCLIENT)
            clientMouse(QEvent::MouseMove, p, leftHeld ? Qt::LeftButton : Qt::NoButton);
        return;
    }
    }
    followPointer(global);
}

void NCCalcSize::followPointer(const QPoint& global)
{
    // Moving by hand: the window follows the pointer from where the press was. The
    // window's own rectangle is placed (for a frameless window, the window itself),
    // never a frame position of the frame it had before the skin.
    host_->setGeometry(QRect(dragPos_ + (global - dragGlobal_), host_->size()));
    dragLast_ = global;
}

void NCCalcSize::clientMouse(QEvent::Type type, const QPoint& p, Qt::MouseButtons buttons)
{
    // The menu band answers client: the host gets the mouse as over its client area.
    if (!host_)
        return;
    const Qt::MouseButton button = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, p, host_->mapToGlobal(p), button, buttons, QGuiApplication::keyboardModifiers());
    // Qt drops a move without buttons at a widget that does not track the mouse; the
    // host's filters must see it, so tracking is on for this one event.
    const QPointer<QWidget> host = host_;
    const bool tracking = host->hasMouseTracking();
    host->setAttribute(Qt::WA_MouseTracking, true);
    QCoreApplication::sendEvent(host, &event);
    if (host)
        host->setAttribute(Qt::WA_MouseTracking, tracking);
}

void NCCalcSize::endDrag()
{
    drag_ = Drag::None;
}

void NCCalcSize::defaultNCPaint(QPainter& hDC, int lLeft, int lTop, int lRight, int lBottom)
{
    const QColor caption = toQColor(translateColor(windowActive() ? 0x80000002u : 0x80000003u));
    const QColor border = toQColor(translateColor(windowActive() ? 0x8000000Au : 0x8000000Bu));
    const int F = SM_CXFRAME, C = SM_CYCAPTION;
    hDC.fillRect(QRect(QPoint(lLeft, SM_CYFRAME), QPoint(lLeft + F - 1, lBottom - SM_CYFRAME - 1)), border);
    hDC.fillRect(QRect(QPoint(lLeft, lTop), QPoint(lRight - 1, lTop + SM_CYFRAME - 1)), border);
    hDC.fillRect(QRect(QPoint(lRight - F, SM_CYFRAME), QPoint(lRight - 1, lBottom - SM_CYFRAME - 1)), border);
    hDC.fillRect(QRect(QPoint(lLeft, lBottom - SM_CYFRAME), QPoint(lRight - 1, lBottom - 1)), border);
    hDC.fillRect(QRect(lLeft, SM_CYFRAME + C - 1, lRight - lLeft, 1), border);

    // Caption: icon and title, then the three frame buttons from the style.
    const QRect c(QPoint(lLeft + F, lTop + SM_CYFRAME), QPoint(lRight - F - 1, lTop + SM_CYFRAME + C - 2));
    hDC.fillRect(c, caption);
    if (host_) {
        const QIcon icon = host_->windowIcon();
        int textLeft = c.left() + 2;
        if (!icon.isNull()) {
            hDC.drawPixmap(c.left() + 1, c.top() + (c.height() - 16) / 2, icon.pixmap(16, 16));
            textLeft += 18;
        }
        QFont font = QApplication::font();
        font.setBold(true);
        hDC.setFont(font);
        hDC.setPen(windowActive() ? Qt::white : QColor(212, 208, 200));
        const int h = c.height() - 4;
        const QRect text(textLeft, c.top(), c.right() - 3 * (h + 2) - textLeft, c.height());
        hDC.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(font).elidedText(host_->windowTitle(), Qt::ElideRight, std::max(text.width(), 0)));
        QStyle* style = host_->style();
        QRect square(c.right() - 2 - h - 1, c.top() + 2, h + 1, h);
        const HostStyle s = hostStyle();
        const QStyle::StandardPixmap pixmaps[3] = {
            QStyle::SP_TitleBarCloseButton,
            s.maximized ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton,
            QStyle::SP_TitleBarMinButton};
        for (int k = 0; k < 3; ++k) {
            hDC.fillRect(square, QApplication::palette().button());
            hDC.drawPixmap(square, style->standardIcon(pixmaps[k], nullptr, host_).pixmap(square.size()));
            square.translate(-(square.width() + (k == 0 ? 2 : 0)), 0);
        }
    }
    drawEdge(hDC, {lLeft, lTop, lRight, lBottom}, EDGE_RAISED, BF_RECT);
}

} // namespace vornform
