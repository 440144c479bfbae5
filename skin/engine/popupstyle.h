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

namespace vornform {

class PopupStyle : public QProxyStyle {
public:
    // `menuStyle` picks the pattern and the per-style details (0-30; others as 0).
    PopupStyle(int menuStyle, std::function<QFont()> menuFont, quint32 menuColour);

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

private:
    int menuStyle_;
    std::function<QFont()> menuFont_;
    quint32 menuColour_;
};

// Caption and shortcut of an item as its popup shows them ("Open\tCtrl+O", or the
// action's shortcut).
QString itemCaption(const QAction* action);
QString itemShortcut(const QAction* action, const QMenu* menu = nullptr);

} // namespace vornform
