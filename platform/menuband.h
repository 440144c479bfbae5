#pragma once
// The tool bar and menu band control of the windows: a bar holds bands found by key, a
// band holds tools found by key or by position. A tool has a caption, an enabled and a
// visible flag; a menu opener opens a popup band as a QMenu; status panes show text.
//
// MenuBar and its bands and tools are plain objects (tests use them without widgets);
// MenuBarWidget shows some or all bands of a bar as tool buttons, labels and panes.
// Several widgets may show one bar (the main window shows its tool band at the top and
// its status band at the bottom).
//
// Keys are compared without regard to case.
// Positions count from 0. A lookup of a key that is not there gives null.
//
// Changes reach the widgets when recalcLayout() is called, and in any case when control
// next returns to the event loop. Popup bands are read each time their menu opens.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QMenu;

namespace platform {

class MenuBand;
class MenuBar;

class MenuTool {
public:
    enum class Kind {
        Button,      // a command: a click is reported to the bar's click handler
        MenuOpener,  // opens the popup band named by opens() (on a popup band: a submenu)
        StatusPane,  // a text pane (status line); not clickable
        Label,       // a plain caption; not clickable
        Separator,
        Custom,      // hosts a widget that the window gives the view (drop-down, text box)
    };

    const QString& key() const { return key_; }
    Kind kind() const { return kind_; }
    MenuBand& band() const { return *band_; }

    const QString& caption() const { return caption_; }
    void setCaption(const QString& caption);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isVisible() const { return visible_; }
    void setVisible(bool visible);
    const QString& toolTip() const { return toolTip_; }
    void setToolTip(const QString& toolTip);

    // MenuOpener: key of the popup band it opens.
    const QString& opens() const { return opens_; }
    void setOpens(const QString& bandKey);

    // StatusPane, Label: at least this wide in pixels (0: as the text needs); a
    // stretching pane takes the room left in its band.
    int minimumWidth() const { return minimumWidth_; }
    void setMinimumWidth(int pixels);
    bool stretches() const { return stretch_; }
    void setStretch(bool stretch);

private:
    friend class MenuBand;
    MenuTool(MenuBand* band, QString key, QString caption, Kind kind);
    void changed();

    MenuBand* band_;
    QString key_;
    QString caption_;
    Kind kind_;
    bool enabled_ = true;
    bool visible_ = true;
    QString toolTip_;
    QString opens_;
    int minimumWidth_ = 0;
    bool stretch_ = false;
};

class MenuBand {
public:
    enum class Kind {
        ToolBar,    // a row of tool buttons
        MenuLine,   // a menu line: openers look like menu titles
        StatusBar,  // a row of panes
        Popup,      // not shown on the bar: the menu of an opener
    };

    const QString& key() const { return key_; }
    Kind kind() const { return kind_; }
    MenuBar& bar() const { return *bar_; }

    const QString& caption() const { return caption_; }
    void setCaption(const QString& caption);
    bool isVisible() const { return visible_; }
    void setVisible(bool visible);

    // Appends a tool. A key already in the band is refused (null).
    MenuTool* addTool(const QString& key, const QString& caption, MenuTool::Kind kind = MenuTool::Kind::Button);
    // Shorthands: an opener of a popup band; a status pane.
    MenuTool* addOpener(const QString& key, const QString& caption, const QString& popupBandKey);
    MenuTool* addPane(const QString& key, const QString& caption, bool stretch = false);
    bool removeTool(const QString& key);

    MenuTool* tool(const QString& key) const;
    MenuTool* toolAt(int position) const;
    int toolCount() const { return static_cast<int>(tools_.size()); }
    // Position of the tool with this key, or -1.
    int indexOf(const QString& key) const;

private:
    friend class MenuBar;
    MenuBand(MenuBar* bar, QString key, QString caption, Kind kind);
    void changed(bool structure);
    friend class MenuTool;

    MenuBar* bar_;
    QString key_;
    QString caption_;
    Kind kind_;
    bool visible_ = true;
    std::vector<std::unique_ptr<MenuTool>> tools_;
};

class MenuBar {
public:
    explicit MenuBar(QString name = QString());
    ~MenuBar();
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    const QString& name() const { return name_; }

    // Appends a band. A key already in the bar is refused (null).
    MenuBand* addBand(const QString& key, MenuBand::Kind kind, const QString& caption = QString());
    MenuBand* band(const QString& key) const;
    MenuBand* bandAt(int position) const;
    int bandCount() const { return static_cast<int>(bands_.size()); }
    // The tool with this key in the band with this key, or null.
    MenuTool* tool(const QString& bandKey, const QString& toolKey) const;

    // RecalcLayout: the widgets showing the bar take every change now.
    void recalcLayout();
    int layoutCount() const { return layoutCount_; }

    // The tool click: called for a click on an enabled, visible Button of a visible band
    // (popup bands count as visible). Returns whether the click was delivered.
    void setToolClickHandler(std::function<void(MenuTool&)> handler) { clickHandler_ = std::move(handler); }
    bool click(MenuTool& tool);
    bool click(const QString& bandKey, const QString& toolKey);

    // Whoever shows the bar (MenuBarWidget) hears of changes.
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void barChanged(bool structure) = 0;  // structure: bands or tools added or removed
        virtual void barLayoutRecalculated() = 0;
        virtual void barDestroyed() = 0;
    };
    void addObserver(Observer* observer);
    void removeObserver(Observer* observer);

private:
    friend class MenuBand;
    void changed(bool structure);

    QString name_;
    std::vector<std::unique_ptr<MenuBand>> bands_;
    std::function<void(MenuTool&)> clickHandler_;
    std::vector<Observer*> observers_;
    int layoutCount_ = 0;
};

// Shows bands of a bar: the bands named (all bands but popups when none are named),
// one row each, top to bottom in the bar's order.
//
// An opener works as a title of a menu bar: pressed (or Space while it has the focus),
// it opens its menu below itself. While the menu is open, the band's own openers and
// tools take the pointer and the keys past the menu: a press on another enabled opener
// opens that one's menu, a press on an enabled tool closes the menu and clicks the tool,
// and a press on the open menu's own opener closes it (unless the pointer on its way to
// that press opened the menu: the press then leaves it open); the pointer moved onto
// another enabled opener switches to its menu; Left and Right in the top menu step to the
// neighbouring enabled opener's menu, wrapping at the ends (in a submenu they keep their
// usual meaning, as does Right on an item that opens a submenu). Greyed and hidden
// openers are passed over; anything else outside the menu closes it as usual.
class MenuBarWidget : public QWidget, private MenuBar::Observer {
    Q_OBJECT
public:
    explicit MenuBarWidget(MenuBar& bar, QStringList bandKeys = QStringList(), QWidget* parent = nullptr);
    ~MenuBarWidget() override;

    // Hosts a window's widget as the Custom tool `toolKey` of band `bandKey`; the view
    // takes ownership.
    void setCustomWidget(const QString& bandKey, const QString& toolKey, QWidget* widget);

    // The widget that shows a tool now (a QToolButton, QLabel, ...), or null (tests).
    QWidget* toolWidget(const QString& bandKey, const QString& toolKey) const;
    // The menu a popup band would show now, built afresh (tests); the caller owns it.
    QMenu* buildMenu(const QString& popupBandKey) const;

protected:
    // While a menu of a band is open: the pointer and keys that reach it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void barChanged(bool structure) override;
    void barLayoutRecalculated() override;
    void barDestroyed() override;
    void scheduleSync();
    void sync();
    void rebuild();
    void fillMenu(QMenu* menu, const QString& popupBandKey, int depth) const;
    // Opens the menu of opener `openerKey` of band `bandKey`, then each menu switched to
    // from it, until the operator leaves the band's menus.
    void trackMenus(const QString& bandKey, const QString& openerKey);
    bool menuInput(QMenu& popup, QEvent* event);
    // The key of the opener or tool of the tracked band shown at `global`, else empty.
    QString toolAtScreen(const QPoint& global) const;
    // The opener is enabled and shown, its band and window too.
    bool reachable(const QString& bandKey, const QString& openerKey) const;
    // The next reachable opener of the tracked band after the open one, in `step`
    // direction (1 or -1), wrapping at the ends; empty when there is none.
    QString neighbourOpener(int step) const;
    // Once the current input has been handled, the open menus of the band close; the
    // tracking then opens `next` (an opener; `byPointer`: the pointer moved onto it) or
    // clicks `click` (a tool), if given.
    void leaveMenu(const QString& next, bool byPointer = false, const QString& click = QString());
    // The open menu stays after all: a close on its way is called off.
    void stayInMenu();

    struct Private;
    std::unique_ptr<Private> d_;
};

// Closes every open popup menu, the innermost first; one that refuses to close stays.
void closeOpenPopups();

} // namespace platform
