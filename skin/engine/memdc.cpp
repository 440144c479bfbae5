/*
 * Keeps an off-screen image with a painter that lives as long as the image, and turns packed
 * colour values into the colours used to draw 3-D edges. A surface grows one side at a time, and
 * each growth replaces both image and painter, so sizes must be set before drawing starts. Edge
 * drawing names its colours by system index; each index is looked up in the table, then in the
 * application palette or a fixed value, and ends as a QColor.
 */
#include "skin/engine/memdc.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace vornform {

MemDC::MemDC() = default;

MemDC::~MemDC()
{
    freeSurface();
}

void MemDC::freeSurface()
{
    // The painter draws on image_, so it must end before the image is replaced; a QImage may not
    // be destroyed while a painter is active on it.
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
    image_ = QImage();
    w_ = 0;
    h_ = 0;
}

void MemDC::createSurface(int w, int h)
{
    // w and h are copies, so the caller's w_ or h_ survives the reset here. Painter pointers
    // handed out by hDC() earlier are dead after this.
    freeSurface();
    // A side of 0 still makes a surface (as a compatible bitmap of that size does);
    // the image behind it has at least one pixel.
    QImage surface(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    if (surface.isNull())
        return;  // could not be made: no surface, 0 x 0
    surface.fill(Qt::black);
    image_ = std::move(surface);
    w_ = w;
    h_ = h;
}

void MemDC::setWidth(int w)
{
    if (w_ < w)
        createSurface(w, h_);
}

void MemDC::setHeight(int h)
{
    if (h_ < h)
        createSurface(w_, h);
}

void MemDC::createFromPicture(const QImage& picture)
{
    if (picture.isNull())
        return;
    // On an empty surface a 100 x 50 picture first makes 100 x 0, then 100 x 50. A larger surface
    // keeps its size and its old pixels outside the picture.
    setWidth(picture.width());
    setHeight(picture.height());
    if (QPainter* p = hDC()) {
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->drawImage(0, 0, picture);
        // The painter is kept between calls, so a mode left at Source would carry over to the next
        // user of hDC().
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

QPainter* MemDC::hDC()
{
    if (image_.isNull())
        return nullptr;
    if (!painter_)
        painter_ = std::make_unique<QPainter>(&image_);
    return painter_.get();
}

namespace {

constexpr quint32 rgb(int r, int g, int b)
{
    // Red sits in the low byte: 212, 208, 200 gives 0x00C8D0D4.
    return quint32(r) | (quint32(g) << 8) | (quint32(b) << 16);
}

constexpr int A = QPalette::Active;
constexpr int D = QPalette::Disabled;

// The 31 system colours, by index. Roles where the palette has one; the classic
// scheme's colour where it has none (captions, borders, desktop).
const SystemColourSource kSystemColours[31] = {
    {0, "COLOR_SCROLLBAR", false, A, 0, rgb(212, 208, 200)},
    {1, "COLOR_BACKGROUND", false, A, 0, rgb(58, 110, 165)},
    {2, "COLOR_ACTIVECAPTION", false, A, 0, rgb(10, 36, 106)},
    {3, "COLOR_INACTIVECAPTION", false, A, 0, rgb(128, 128, 128)},
    {4, "COLOR_MENU", true, A, QPalette::Window, 0},
    {5, "COLOR_WINDOW", true, A, QPalette::Base, 0},
    {6, "COLOR_WINDOWFRAME", false, A, 0, rgb(0, 0, 0)},
    {7, "COLOR_MENUTEXT", true, A, QPalette::WindowText, 0},
    {8, "COLOR_WINDOWTEXT", true, A, QPalette::WindowText, 0},
    {9, "COLOR_CAPTIONTEXT", false, A, 0, rgb(255, 255, 255)},
    {10, "COLOR_ACTIVEBORDER", false, A, 0, rgb(212, 208, 200)},
    {11, "COLOR_INACTIVEBORDER", false, A, 0, rgb(212, 208, 200)},
    {12, "COLOR_APPWORKSPACE", false, A, 0, rgb(128, 128, 128)},
    {13, "COLOR_HIGHLIGHT", true, A, QPalette::Highlight, 0},
    {14, "COLOR_HIGHLIGHTTEXT", true, A, QPalette::HighlightedText, 0},
    {15, "COLOR_BTNFACE", true, A, QPalette::Button, 0},
    {16, "COLOR_BTNSHADOW", true, A, QPalette::Dark, 0},
    {17, "COLOR_GRAYTEXT", true, D, QPalette::Text, 0},
    {18, "COLOR_BTNTEXT", true, A, QPalette::ButtonText, 0},
    {19, "COLOR_INACTIVECAPTIONTEXT", false, A, 0, rgb(212, 208, 200)},
    {20, "COLOR_BTNHIGHLIGHT", true, A, QPalette::Light, 0},
    {21, "COLOR_3DDKSHADOW", true, A, QPalette::Shadow, 0},
    {22, "COLOR_3DLIGHT", true, A, QPalette::Midlight, 0},
    {23, "COLOR_INFOTEXT", true, A, QPalette::ToolTipText, 0},
    {24, "COLOR_INFOBK", true, A, QPalette::ToolTipBase, 0},
    {25, "(unused)", false, A, 0, rgb(0, 0, 0)},
    {26, "COLOR_HOTLIGHT", true, A, QPalette::Link, 0},
    {27, "COLOR_GRADIENTACTIVECAPTION", false, A, 0, rgb(166, 202, 240)},
    {28, "COLOR_GRADIENTINACTIVECAPTION", false, A, 0, rgb(192, 192, 192)},
    {29, "COLOR_MENUHILIGHT", true, A, QPalette::Highlight, 0},
    {30, "COLOR_MENUBAR", true, A, QPalette::Window, 0},
};

} // namespace

const SystemColourSource (&systemColourTable())[31]
{
    return kSystemColours;
}

quint32 toOleColour(const QColor& c)
{
    return rgb(c.red(), c.green(), c.blue());
}

QColor toQColor(qint32 value)
{
    if (value < 0)
        return QColor();
    const quint32 v = static_cast<quint32>(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

qint32 translateColor(quint32 ole, quint32 /*palette*/)
{
    const quint32 high = ole >> 24;
    // At most 0x00FFFFFF, so the signed result is never negative and can't be mistaken for -1.
    if (high == 0)
        return static_cast<qint32>(ole);
    if (high == 0x80 && (ole & 0x00FFFF00u) == 0) {
        const quint32 index = ole & 0xFF;
        if (index > 30)
            return -1;
        // The row's position selects the colour, not its index field, so the rows must stay in
        // index order.
        const SystemColourSource& s = kSystemColours[index];
        if (!s.fromPalette)
            return static_cast<qint32>(s.fixedRgb);
        // Read on every call, so a changed application palette shows at the next drawing.
        const QPalette pal = QGuiApplication::palette();
        return static_cast<qint32>(toOleColour(pal.color(QPalette::ColorGroup(s.group), QPalette::ColorRole(s.role))));
    }
    return -1;
}

namespace {

QColor sys(int index)
{
    return toQColor(translateColor(0x80000000u | quint32(index)));
}

// One ring: top-left colour on the top and left sides, bottom-right colour on the
// bottom and right sides (drawn last, so it owns the bottom-left and top-right corners).
void ring(QPainter& p, const WinRect& r, unsigned sides, const QColor& tl, const QColor& br)
{
    // Right and bottom are exclusive, hence the - 1 for the far sides below. An empty or inverted
    // rectangle draws nothing.
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return;
    if (sides & BF_TOP)
        p.fillRect(QRect(r.left, r.top, w, 1), tl);
    if (sides & BF_LEFT)
        p.fillRect(QRect(r.left, r.top, 1, h), tl);
    if (sides & BF_BOTTOM)
        p.fillRect(QRect(r.left, r.bottom - 1, w, 1), br);
    if (sides & BF_RIGHT)
        p.fillRect(QRect(r.right - 1, r.top, 1, h), br);
}

WinRect inset(WinRect r, unsigned sides)
{
    // Only drawn sides move in, so an open side stays flush with the rectangle.
    if (sides & BF_LEFT) ++r.left;
    if (sides & BF_TOP) ++r.top;
    if (sides & BF_RIGHT) --r.right;
    if (sides & BF_BOTTOM) --r.bottom;
    return r;
}

} // namespace

WinRect drawEdge(QPainter& p, WinRect r, unsigned edge, unsigned sides)
{
    sides &= BF_RECT;
    const unsigned outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
    const unsigned inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
    if (outer) {
        // When both outer bits are set, raised wins; the inner pair follows the same rule.
        if (outer & BDR_RAISEDOUTER)
            ring(p, r, sides, sys(22), sys(21));
        else
            ring(p, r, sides, sys(16), sys(20));
        r = inset(r, sides);
    }
    if (inner) {
        if (inner & BDR_RAISEDINNER)
            ring(p, r, sides, sys(20), sys(16));
        else
            ring(p, r, sides, sys(21), sys(22));
        // EDGE_RAISED on 0, 0, 10, 10 with all sides draws two rings and returns 2, 2, 8, 8.
        r = inset(r, sides);
    }
    return r;
}

} // namespace vornform
