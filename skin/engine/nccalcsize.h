#pragma once
// The frame manager: takes over the non-client area (caption, borders, frame buttons,
// menu band) of one top-level host. A Qt widget has no non-client area, so the manager
// makes one: the host goes frameless, its contents margins become the frame's margins,
// its menu bar is folded to zero height (its shortcuts keep working), and one overlay
// child over the frame band shows the frame's picture and turns its mouse into the
// non-client messages, which reach the manager through the subclasser. The look comes
// from the modifier named by the host's property; without one a plain frame is drawn.
#include "skin/engine/ncarea.h"
#include "skin/engine/subclasser.h"

#include <QImage>
#include <QMargins>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QWidget>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QStyle;

namespace vornform {

class FrameOverlay;

// Gives a window new flags where it stands; a window that exists already is neither
// hidden nor shown again, so the window manager keeps it mapped and keeps its state.
void refitWindowFlags(QWidget* window, Qt::WindowFlags flags);

class NCCalcSize : public QObject, public ISubclass {
    Q_OBJECT
public:
    NCCalcSize();
    ~NCCalcSize() override;

    // Attaches to the modifier's window with it as the modifier (detaching first).
    // `ownFlags`: the host's own flags, for a window left frameless by
    // detachKeepingFlags. Subclassing errors reach the caller.
    void attach(INCAreaModifier* modifier, std::optional<Qt::WindowFlags> ownFlags = std::nullopt);
    // Undoes attach: flags, margins, menu bar and the frame as they were (at the
    // window's current position). Harmless when nothing is attached.
    void detach();
    // Undoes attach but for the window's flags, for an attach to the same window that
    // follows at once; returns the host's own flags for that attach.
    Qt::WindowFlags detachKeepingFlags();
    // The form refreshes and its frame is recomputed at once. Never raises.
    void display(QWidget* form);
    void redraw(QWidget* window);
    // Whether the host is the active window, as Qt counts it (for an MDI child: the
    // active child of an active window).
    bool windowActive() const;
    bool appActive() const { return appActive_; }
    // The host's menu bar taken at attach; null when detached.
    QMenuBar* hMenu() const { return menu_.data(); }
    // Posts a window command: close, maximize, restore, minimize.
    void sysCommand(int command);
    // Starts moving the window by its caption.
    void titleBarMouseDown();
    // The plain frame, for a host that carries no modifier.
    void defaultNCPaint(QPainter& hDC, int left, int top, int right, int bottom);
    // The modifier the host's property names, or null.
    INCAreaModifier* getImplementation() const;
    std::int32_t altKeyAccelerator(int vKey);

    // What the look reads of the host (its window style).
    HostStyle hostStyle() const;
    QWidget* host() const { return host_.data(); }
    const QMargins& margins() const { return margins_; }
    int lastHitCode() const { return lastHit_; }
    // The window's picture: what the overlay shows of the frame.
    const QImage& windowPicture() const { return picture_; }
    // Paints on the window's picture outside a frame paint (a button's look) and shows it.
    void paintOnWindow(const std::function<void(QPainter&)>& paint);
    FrameOverlay* overlay() const { return overlay_.data(); }
    // The small window menu of the system area (restore, minimize, maximize, close).
    QMenu* windowMenu() const { return windowMenu_; }

    // Subclasser client.
    std::int32_t msgResponse() const override;
    void setMsgResponse(std::int32_t) override {}
    qint64 windowProc(quint32 hWnd, QEvent* event) override;
    QObject* subclassGuard() override { return this; }

    // Packs a window point into a message's lParam and back.
    static qint64 pointParam(const QPoint& p) { return (qint64(p.y()) << 32) | quint32(p.x()); }
    static QPoint paramPoint(qint64 l) { return QPoint(qint32(quint32(l & 0xFFFFFFFF)), qint32(l >> 32)); }

private:
    friend class FrameOverlay;
    void detach(bool ownFrame);
    QList<QEvent::Type> messages() const;
    void repaint();
    void calcSize();
    int hitTestFrame(const QPoint& p);
    void paintNow();
    void onPress(const QPoint& p);
    void onRelease(const QPoint& p);
    void onDoubleClick(const QPoint& p);
    void systemPress(int code, const QPoint& p);
    void showWindowMenu();
    void dropDying();
    // Mouse of the overlay, in window coordinates (global for the drag).
    void overlayMove(const QPoint& p, const QPoint& global, bool leftHeld);
    void endDrag();
    void followPointer(const QPoint& global);
    // A mouse event of the overlay over a client part (the menu band) sent to the host.
    void clientMouse(QEvent::Type type, const QPoint& p, Qt::MouseButtons buttons);

    QPointer<QWidget> host_;
    quint32 hwnd_ = 0;
    QPointer<QMenuBar> menu_;
    bool mdiChild_ = false;
    bool appActive_ = false;
    QMargins margins_;
    int lastHit_ = HTNOWHERE;
    bool inSetCursor_ = false;
    QImage picture_;
    QPointer<FrameOverlay> overlay_;
    QMenu* windowMenu_ = nullptr;

    // The host as it was before attach.
    Qt::WindowFlags savedFlags_;
    QMargins savedContents_;
    int savedMenuMin_ = 0;
    int savedMenuMax_ = 0;
    QPointer<QStyle> savedMenuStyle_;  // the style the host set on its menu bar, if any
    std::unique_ptr<QStyle> foldedStyle_;
    QList<QEvent::Type> attached_;
    QMetaObject::Connection destroyedConnection_;
    QMetaObject::Connection appStateConnection_;

    // Moving or sizing by the frame: by the window system when it can, else by hand.
    // A move is pending until past the drag distance, then handed to the window system
    // at the next movement.
    enum class Drag { None, Pending, Handing, Moving, Resizing };
    Drag drag_ = Drag::None;
    QPoint dragGlobal_;
    QPoint dragLast_;  // where the pointer was at the last move by hand
    QPoint dragPos_;  // the window's rectangle's top-left corner at the press
    QRect dragGeometry_;
    Qt::Edges dragEdges_;
};

// The child over the host's frame band.
class FrameOverlay : public QWidget {
    Q_OBJECT
public:
    FrameOverlay(NCCalcSize* frame, QWidget* host);
    void place(const QMargins& margins);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void sendButton(QMouseEvent* event, int message);
    NCCalcSize* frame_;
};

} // namespace vornform
