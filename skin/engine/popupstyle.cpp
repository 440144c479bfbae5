/*
 * Measures and paints popup menu items on a tiled pattern, with separators, ticks and selection
 * frames taken from a table row. The menu style number picks both the pattern and the row. Qt
 * enters through sizeFromContents and drawControl; for an item these fill a record and offer it to
 * the owner window, and measureItem or paintItem does the work here if the record comes back
 * without `done`. Both rely on the same column widths and text flags, so a change to the layout of
 * one has to be matched in the other.
 */
#include "skin/engine/popupstyle.h"

#include "skin/engine/artwork.h"
#include "skin/engine/memdc.h"
#include "skin/engine/subclasser.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QWidget>

namespace vornform {

namespace {

// Span takes the tick box's left and right from the table row; Square leaves it as wide as it is
// high, derived from the item's height.
enum CheckKind { Span, Square };
// Horizontal and vertical positions count from the item's own top-left corner. checkRight is
// exclusive, and the two edge fields are flags handed to drawEdge.
struct StyleRow {
    int separatorLeft;
    unsigned separatorEdge;
    bool doubled;
    CheckKind check;
    int checkLeft, checkRight;
    quint32 checkRgb;  // 0x00BBGGRR
    int frameLeft;
    unsigned frameEdge;
    int frameTop;
};

// Red goes in the low byte: rgb(214, 198, 3) gives 0x0003C6D6.
constexpr quint32 rgb(int r, int g, int b)
{
    return quint32(r) | (quint32(g) << 8) | (quint32(b) << 16);
}

constexpr unsigned R = EDGE_RAISED, S = BDR_SUNKENOUTER, E = EDGE_ETCHED, I = BDR_RAISEDINNER;
// The row's position is the menu style number, so a row inserted in the middle would shift the
// look of the styles after it. Square rows leave the check bounds at 0 because they are not read.
const StyleRow kRows[31] = {
    {25, S, false, Span, 3, 16, rgb(214, 198, 3), 22, E, 1},
    {10, R, false, Span, 9, 21, rgb(241, 197, 20), 8, E, 0},
    {10, R, false, Span, 9, 21, rgb(17, 70, 149), 8, E, 0},
    {25, S, false, Span, 3, 16, rgb(214, 198, 3), 22, S, 0},
    {25, S, false, Span, 3, 16, rgb(214, 198, 3), 22, S, 0},
    {25, S, false, Span, 3, 16, rgb(214, 198, 3), 22, S, 0},
    {25, S, false, Span, 3, 16, rgb(214, 198, 3), 22, S, 0},
    {8, R, false, Span, 9, 21, 0, 8, E, 0},
    {25, S, false, Span, 5, 17, rgb(201, 232, 142), 22, S, 0},
    {25, S, false, Span, 3, 16, rgb(214, 198, 3), 22, E, 1},
    {8, R, false, Span, 9, 21, 0, 8, E, 0},
    {8, R, false, Span, 9, 21, 0, 8, E, 0},
    {25, S, false, Span, 5, 17, rgb(201, 232, 142), 21, I, 0},
    {21, R, true, Span, 2, 15, 0, 21, I, 0},
    {8, R, false, Span, 13, 23, 0, 10, E, 0},
    {8, R, false, Span, 9, 21, 0, 8, E, 0},
    {25, S, false, Square, 0, 0, 0, 21, I, 0},
    {25, S, false, Square, 0, 0, 0, 21, I, 0},
    {8, R, false, Span, 9, 21, rgb(17, 70, 149), 6, E, 0},
    {10, R, false, Span, 13, 23, 0, 10, E, 0},
    {8, R, false, Span, 9, 21, rgb(160, 5, 5), 6, E, 0},
    {8, R, false, Span, 9, 21, rgb(17, 70, 149), 8, E, 0},
    {8, R, false, Span, 9, 21, 0, 8, E, 0},
    {25, S, false, Square, 0, 0, 0, 22, E, 1},
    {25, S, false, Square, 0, 0, 0, 22, S, 0},
    {25, S, false, Square, 0, 0, 0, 22, S, 0},
    {25, S, false, Square, 0, 0, 0, 22, S, 0},
    {25, S, false, Square, 0, 0, 0, 22, E, 1},
    {25, S, false, Square, 0, 0, 0, 22, E, 1},
    {25, S, false, Square, 0, 0, 0, 22, E, 1},
    {25, S, false, Square, 0, 0, 0, 22, E, 1},
};

const StyleRow& rowOf(int style)
{
    return kRows[style >= 0 && style <= 30 ? style : 0];
}

// Unlike rowOf, style 0 does not stand for itself here: it shares pattern 100 with the styles out
// of range, while its details still come from row 0.
int patternOf(int style)
{
    return style >= 1 && style <= 30 ? style : 100;
}

// Used for measuring as well as drawing, so that a mnemonic's ampersand takes no width in either.
constexpr int kTextFlags = Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::AlignVCenter | Qt::AlignLeft;

// The text rule: disabled texts are embossed in the 3-D highlight and shadow colours.
void menuText(QPainter& p, const QString& text, QRect r, bool disabled, const QColor& colour, int flags)
{
    if (!disabled) {
        p.setPen(colour);
        p.drawText(r, flags, text);
        return;
    }
    // The highlight goes down first so that the shadow text covers most of it. Only the left and
    // top edges of the rectangle move, so the vertically centred text drops by half of what it
    // moves right. The colour argument plays no part for a disabled text.
    p.setPen(toQColor(translateColor(0x80000014u)));
    p.drawText(r.adjusted(2, 2, 0, 0), flags, text);
    p.setPen(toQColor(translateColor(0x80000010u)));
    p.drawText(r.adjusted(1, 1, 0, 0), flags, text);
}

// Our own tick in the box.
void tick(QPainter& p, QRect box, const QColor& colour)
{
    // The arms are a quarter of the box's shorter side, at least 2 pixels. A box 13 wide and 17
    // high gives s = 3: from (-3, 0) down to (-1, 3), then up to (3, -3) around the centre.
    const QPoint c = box.center();
    const int s = std::max(2, std::min(box.width(), box.height()) / 4);
    p.setPen(QPen(colour, 2));
    p.drawLine(c + QPoint(-s, 0), c + QPoint(-s / 2, s));
    p.drawLine(c + QPoint(-s / 2, s), c + QPoint(s, -s));
}

} // namespace

QString itemCaption(const QAction* action)
{
    const QString text = action->text();
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    return tab < 0 ? text : text.left(tab);
}

QString itemShortcut(const QAction* action, const QMenu* menu)
{
    const QString text = action->text();
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    // A tab in the text takes precedence over the action's own shortcut, even when nothing follows
    // it.
    if (tab >= 0)
        return text.mid(tab + 1);
    (void)menu;
    return action->shortcut().toString(QKeySequence::NativeText);
}

// The proxy takes ownership of the Fusion style. The font is a function called at each measurement
// and painting, so a changed menu font is picked up without a new style.
PopupStyle::PopupStyle(int menuStyle, std::function<QFont()> menuFont, quint32 menuColour, QWidget* owner)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), owner_(owner), menuStyle_(menuStyle),
      menuFont_(std::move(menuFont)), menuColour_(menuColour)
{
}

template <typename Struct>
bool PopupStyle::askOwner(int message, Struct& record) const
{
    // The record's menu must be set before this call: without a live owner or a real QMenu no
    // message goes out and the caller does the work.
    if (!owner_ || !qobject_cast<const QMenu*>(record.menu))
        return false;
    // The message carries the address of a record on the caller's stack, and `done` is read as
    // soon as the call returns. The owner must therefore answer at once and not keep the pointer.
    Subclasser::sendMessage(owner_, message, 0, qint64(reinterpret_cast<quintptr>(&record)));
    return record.done;
}

// Finds the widest caption and the widest shortcut among the visible items, in the style's menu
// font. The result is worked out anew for each call, so it follows changes to the actions; a null
// menu gives zeros.
PopupStyle::Columns PopupStyle::columns(const QMenu* menu) const
{
    Columns c;
    if (!menu)
        return c;
    const QFontMetrics m(menuFont_());
    c.textHeight = m.height();
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        c.caption = std::max(c.caption, m.size(kTextFlags, itemCaption(a)).width() + 1);
        const QString shortcut = itemShortcut(a, menu);
        if (!shortcut.isEmpty())
            c.shortcut = std::max(c.shortcut, m.size(kTextFlags, shortcut).width() + 1);
    }
    return c;
}

int PopupStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // With no margins or panel frame the items reach the popup's edges, and the pattern and frames
    // drawn per item are not inset.
    switch (metric) {
    case PM_MenuPanelWidth:
    case PM_MenuHMargin:
    case PM_MenuVMargin:
    case PM_MenuDesktopFrameWidth:
        return 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize PopupStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const
{
    if (type == CT_Menu)
        return size;  // no frame of its own around the items
    if (type != CT_MenuItem)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // The owner window measures its popup items.
    MeasureItemStruct mis;
    mis.option = option;
    mis.menu = widget;
    mis.size = size;
    // The record starts with the size Qt proposed, and its size counts only when the owner reports
    // `done`.
    return askOwner(WM_MEASUREITEM, mis) ? mis.size : measureItem(option, size, widget);
}

QSize PopupStyle::measureItem(const QStyleOption* option, const QSize& size, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (!item || !menu)
        return QProxyStyle::sizeFromContents(CT_MenuItem, option, size, widget);
    const Columns c = columns(menu);
    // The menu adds its own shortcut column (the widest shortcut in its font) to every
    // item afterwards: the item answers without it, so that it keeps the whole width.
    int tabWidth = 0;
    const QFontMetrics qfm = menu->fontMetrics();
    for (const QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible())
            tabWidth = std::max(tabWidth, qfm.horizontalAdvance(itemShortcut(a, menu)));
    // With a caption of 80, a shortcut of 40 and a menu shortcut column of 36, the answer is 158 -
    // 36 = 122, and the menu brings it back to 158. paintItem then starts the shortcut at 25 + 80
    // + 8 = 113 and has 5 pixels left after it.
    const int width = (c.shortcut > 0 ? c.caption + c.shortcut + 38 : c.caption + 30) - tabWidth;
    if (item->menuItemType == QStyleOptionMenuItem::Separator)
        return QSize(width, 6);
    // Leaves 4 pixels above and below the vertically centred text.
    return QSize(width, c.textHeight + 8);
}

void PopupStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    if (element == PE_PanelMenu || element == PE_FrameMenu) {
        painter->fillRect(option->rect, QBrush(findBitmap(patternOf(menuStyle_))));
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void PopupStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    // The part of the popup that no item covers gets the same pattern as the items.
    if (element == CE_MenuEmptyArea) {
        painter->fillRect(option->rect, QBrush(findBitmap(patternOf(menuStyle_))));
        return;
    }
    if (element != CE_MenuItem) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The owner window draws its popup items.
    DrawItemStruct dis;
    dis.option = option;
    dis.painter = painter;
    dis.menu = widget;
    if (!askOwner(WM_DRAWITEM, dis))
        paintItem(option, painter, widget);
}

void PopupStyle::paintItem(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (!item || !menu) {
        QProxyStyle::drawControl(CE_MenuItem, option, painter, widget);
        return;
    }
    const StyleRow& row = rowOf(menuStyle_);
    const QRect rc = item->rect;
    const int w = rc.width(), h = rc.height();
    // Everything is drawn from (0, 0) in an opaque image and copied to the item's place at the
    // end. The image has one spare column and row, which the final copy leaves out.
    QImage surface(w + 1, h + 1, QImage::Format_RGB32);
    QPainter p(&surface);
    // The pattern starts again at each item's top-left corner; loaded for each item.
    p.fillRect(surface.rect(), QBrush(findBitmap(patternOf(menuStyle_))));
    p.setFont(menuFont_());
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        // A separator of height 6 gives top = 2, so its edge lies between 2 and 4.
        const int top = (h - 2) / 2;
        drawEdge(p, {row.separatorLeft, top, w - 2, top + 2}, row.separatorEdge, BF_TOP | BF_BOTTOM);
        if (row.doubled)
            drawEdge(p, {row.separatorLeft, top - 1, w - 2, top + 1}, row.separatorEdge, BF_TOP | BF_BOTTOM);
    } else {
        const bool disabled = !(item->state & State_Enabled);
        const bool selected = item->state & State_Selected;
        const bool checked = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked;
        if (checked) {
            QRect box(QPoint(4, 3), QPoint(h - 4, h - 5));  // left 4, top 3, bottom h - 4 (exclusive)
            // setRight is inclusive, hence the - 1: bounds 3 and 16 cover x 3 to 15. A Square box
            // keeps h - 7 on both sides, 17 by 17 for an item 24 high.
            if (row.check == Span)
                box.setLeft(row.checkLeft), box.setRight(row.checkRight - 1);
            // The copies one pixel above and below must come before the coloured tick, which
            // covers their middle and leaves them as its rim.
            tick(p, box.translated(0, -1), toQColor(translateColor(0x80000015u)));
            tick(p, box.translated(0, 1), toQColor(translateColor(0x80000014u)));
            tick(p, box, toQColor(translateColor(row.checkRgb)));
        }
        const Columns c = columns(menu);
        const QColor colour = toQColor(translateColor(menuColour_));
        QString text = item->text;
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        const QString shortcut = tab >= 0 ? text.mid(tab + 1) : QString();
        if (tab >= 0)
            text = text.left(tab);
        const QRect t(25, 0, w - 25, h);
        // For an enabled item this white copy shows as a light rim under the caption, which is
        // drawn over it one pixel higher further down.
        menuText(p, text, t, disabled, Qt::white, kTextFlags);
        // The offset uses the popup's widest caption, so the shortcuts line up in one column.
        if (!shortcut.isEmpty())
            menuText(p, shortcut, QRect(25 + c.caption + 8, 0, w, h), disabled, colour, kTextFlags);
        menuText(p, text, t.adjusted(0, -1, 0, -1), disabled, colour, kTextFlags);
        if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
            // The arrow of an item that opens a submenu, in the right margin.
            QStyleOption arrow(*option);
            arrow.rect = QRect(w - 14, (h - 9) / 2, 9, 9);
            arrow.palette.setColor(QPalette::ButtonText, colour);
            QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, &p, widget);
        }
        // Drawn last so that the frame lies over the text and tick. A disabled item gets no frame
        // even when selected.
        if (selected && !disabled)
            drawEdge(p, {row.frameLeft, row.frameTop, w - 1, h - 1}, row.frameEdge, BF_RECT);
    }
    p.end();
    painter->drawImage(rc.topLeft(), surface, QRect(0, 0, w, h));
}

} // namespace vornform
