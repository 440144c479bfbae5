#pragma once
// The menu band inside the skinned caption: the host's menu bar (hMenu) drawn as a strip
// of titles by render(), hot and pressed looks, a click or Alt plus an access key that
// opens a title's popup through the tracker, and the popups prepared and restored around
// the menu loop. The caption painter drives it through this interface.
#include "skin/engine/memdc.h"
#include "skin/engine/subclasser.h"

#include <QFont>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVector>
#include <memory>
#include <vector>

class QPainter;
class QMenu;
class QAction;
class QKeyEvent;

namespace vornform {

class CTimer;
class NCCalcSize;
class PopupRoute;
class PopupStyle;
class ToolbarMenu;

// Alt plus an access key for the skinned windows of the thread: one application filter,
// installed with the first frame manager and removed with the last. It opens a title of
// the active skinned window's bar and leaves every other key alone.
void attachFrameHook(NCCalcSize* frame);
void detachFrameHook(NCCalcSize* frame);
bool frameHookInstalled();
// Whether a visible item of `menu` (only a title, one with a menu, when `titlesOnly`)
// has `vKey` (a Qt letter or digit key) as access key.
bool menuHasAccessKey(const QMenuBar* menu, int vKey, bool titlesOnly);

class MenuBar : public QObject, public ISubclass {
    Q_OBJECT
public:
    MenuBar();
    ~MenuBar() override;

    void attach(quint32 hWnd, int menuStyle);
    void detach();
    // The font object itself: later changes of its attributes reach the bar.
    void setMenuFont(std::shared_ptr<QFont> font) { menuFont_ = std::move(font); }
    void setMenuColors(quint32 active, quint32 over, quint32 inactive, quint32 background);
    void setCaptionHeight(int height) { captionHeight_ = height; }

    QMenuBar* hMenu() const { return menu_.data(); }
    void setHMenu(QMenuBar* menu) { menu_ = menu; }
    int menuStyle() const { return menuStyle_; }

    // Draws the title strip, `width` x `height` pixels at (left, top) of `dc`. A bar
    // without a menu, or a menu without titles, draws nothing. With a caption height
    // set, a title ends at the caption's bottom (the band's last row).
    void render(const QFont& font, QPainter& dc, int left, int top, int width, int height, int yOffset);
    // Gives the popup whose handle is `popup` (a popup of the host that is about to show)
    // the skin's item look until restoreMenus.
    void preparePopupMenu(qint64 popup);
    void restoreMenus();
    // The answers to the host's popup messages: an item's size, its picture, and the
    // item chosen by a typed access key (its position OR MNC_EXECUTE, or the host's own
    // answer when no item of the popup has that key).
    qint64 measureItem(qint64 wParam, qint64 lParam, QEvent* event);
    qint64 drawItem(qint64 wParam, qint64 lParam, QEvent* event);
    qint64 menuChar(qint64 wParam, qint64 lParam, QEvent* event);
    // True when a menu title took the access key.
    bool openByAccessKey(int vKey);

    // For the tracker. Titles count from 1.
    int itemCount() const { return titles_.size(); }
    QMenu* itemSubMenu(int index) const;
    // The title's rectangle in window coordinates (empty outside 1..count).
    QRect itemRect(int index) const;
    // The title in screen coordinates; `r` is left as it came outside 1..count.
    void getItemScreenRect(int index, QRect& r) const;
    // The first title that holds the screen point, 0 when none.
    int hitTestScreenPoint(const QPoint& global) const;
    void setItemPressed(int index, bool pressed);
    void setHotItem(int index);
    int hotItem() const { return hot_; }
    int pressedItem() const { return pressed_; }
    ToolbarMenu* tracker() const { return tracker_.get(); }
    CTimer* hotTimer() const { return timer_.get(); }

    // Subclasser client: the host's mouse moves and presses over the band.
    std::int32_t msgResponse() const override { return Consume; }
    void setMsgResponse(std::int32_t) override {}
    qint64 windowProc(quint32 hWnd, QEvent* event) override;
    QObject* subclassGuard() override { return this; }

protected:
    // The host's popups made after attach (context menus) are watched as they come.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Title {
        QRect rect;  // window coordinates, as drawn
        QPointer<QMenu> menu;
    };
    QWidget* host() const;
    void ncPaint();
    void hotTrack();
    void clickStep();
    void track(int index);
    void watchHostMenu(QMenu* menu);
    void preparePopup(QMenu* popup);
    bool isPrepared(const QMenu* popup) const;
    QList<QEvent::Type> messages() const;

    quint32 hWnd_ = 0;
    int menuStyle_ = 0;
    QPointer<QMenuBar> menu_;
    std::shared_ptr<QFont> menuFont_;
    quint32 colors_[4] = {0, 0, 0x808080, 0xFFFFFF};
    int captionHeight_ = 0;
    MemDC surface_;
    QVector<Title> titles_;
    int pressed_ = 0;
    int hot_ = 0;
    std::shared_ptr<CTimer> timer_;
    std::unique_ptr<ToolbarMenu> tracker_;
    QList<QEvent::Type> attached_;
    QMetaObject::Connection hostGone_;
    std::unique_ptr<PopupStyle> popupStyle_;
    struct Prepared {
        QPointer<QMenu> menu;
        QPointer<QStyle> ownStyle;  // the style the host set on it, if any
    };
    QVector<Prepared> prepared_;
    // The host's own popups, watched while attached: each route follows its submenus.
    std::vector<std::unique_ptr<PopupRoute>> hostMenuRoutes_;
};

// Answers of WM_MENUCHAR: MNC_EXECUTE in the high word runs the item at the position in
// the low word; 0 ignores the key.
inline constexpr qint64 MNC_EXECUTE = 2;
// A popup menu tracked for a window, as the window system tracks a popup menu for its
// owner: while `menu` or one of its submenus shows, `owner` receives the menu messages
// through its subclass chain. WM_INITMENUPOPUP with the popup's handle before each popup
// shows; WM_MENUCHAR for a character typed in a popup whose items are the skin's (the
// answer runs the item, or opens its submenu); and, when `endsLoop`, WM_ENTERMENULOOP
// before `menu` shows and WM_EXITMENULOOP when it has closed.
class PopupRoute : public QObject {
    Q_OBJECT
public:
    PopupRoute(QWidget* owner, QMenu* menu, bool endsLoop);
    ~PopupRoute() override;
    QMenu* menu() const { return menu_.data(); }
    // Sends WM_INITMENUPOPUP for `popup` now, in place of the one its next show sends.
    void initPopup(QMenu* popup);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QMenu* menu);
    bool typed(QMenu* popup, QKeyEvent* key);
    void sendInitPopup(QMenu* popup);

    QPointer<QWidget> owner_;
    QPointer<QMenu> menu_;
    QList<QPointer<QMenu>> followed_;
    QPointer<QMenu> sentEarly_;  // initPopup ran for it: its next show sends nothing
};

// Shows the popups of the bar's titles under them, one after another: Left and Right and
// the mouse over another title switch titles while a popup is open.
class ToolbarMenu : public QObject {
    Q_OBJECT
public:
    ToolbarMenu(QWidget* host, MenuBar* bar);
    ~ToolbarMenu() override;

    // Shows title `index`'s popup and any title switched to; returns when the last popup
    // closed. 1 when a popup was shown, 0 when none was or a tracking loop already runs.
    int trackMenuBar(int index);
    bool busy() const { return busy_; }
    int currentTitle() const { return current_; }
    QMenu* trackedPopup() const { return tracked_.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool menuInput(QEvent* event);
    void switchTo(int index);
    void cancel();

    QPointer<QWidget> host_;
    QPointer<MenuBar> bar_;
    int state_ = 0;
    int current_ = 0;
    int next_ = -1;
    bool busy_ = false;
    bool noSubmenu_ = true;
    bool topPopup_ = true;
    QPointer<QMenu> tracked_;
    const QEvent* lastKey_ = nullptr;
};

} // namespace vornform
