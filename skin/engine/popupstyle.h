#pragma once
// The look of the popups of a skinned host's menu bar while they are shown: every item
// measured and drawn on the menu style's pattern, with the style's separators, check
// marks and selection frames. A style proxy set on each popup for the menu loop; the
// host's menus and actions are never changed.
#include <QHash>
#include <QPointer>
#include <QProxyStyle>
#include <functional>

class QMenu;
class QAction;
class QPainter;
class QStyleOption;

namespace vornform {

// The records that travel with WM_MEASUREITEM and WM_DRAWITEM (their lParam points to
// one): the item's style option and its popup; the owner fills in the size or paints, and
// sets `done`. `ctlType` is ODT_MENU for a popup item.
inline constexpr int ODT_MENU = 1;
struct MeasureItemStruct {
    int ctlType = ODT_MENU;
    const QStyleOption* option = nullptr;
    const QWidget* menu = nullptr;
    QSize size;
    bool done = false;
};
struct DrawItemStruct {
    int ctlType = ODT_MENU;
    const QStyleOption* option = nullptr;
    QPainter* painter = nullptr;
    const QWidget* menu = nullptr;
    bool done = false;
};

class PopupStyle : public QProxyStyle {
public:
    // `menuStyle` picks the pattern and the per-style details (0-30; others as 0). With
    // an `owner` window, each item is measured and drawn by the owner's answer to
    // WM_MEASUREITEM and WM_DRAWITEM, which hand the work back to measureItem and
    // paintItem; without one (or when nothing answers) the style does it itself.
    PopupStyle(int menuStyle, std::function<QFont()> menuFont, quint32 menuColour, QWidget* owner = nullptr);

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;

    // The item sizes of a popup: caption column, shortcut column and text height.
    struct Columns {
        int caption = 0;
        int shortcut = 0;
        int textHeight = 0;
    };
    Columns columns(const QMenu* menu) const;
    // The size of one popup item, and its picture.
    QSize measureItem(const QStyleOption* option, const QSize& size, const QWidget* widget) const;
    void paintItem(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;

private:
    // Sends the item's record to the owner window; whether the owner did the work.
    template <typename Struct>
    bool askOwner(int message, Struct& record) const;

    QPointer<QWidget> owner_;
    int menuStyle_;
    std::function<QFont()> menuFont_;
    quint32 menuColour_;
};

// Caption and shortcut of an item as its popup shows them ("Open\tCtrl+O", or the
// action's shortcut).
QString itemCaption(const QAction* action);
QString itemShortcut(const QAction* action, const QMenu* menu = nullptr);

} // namespace vornform
