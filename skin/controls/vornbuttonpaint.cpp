// The drawing of VornButton: palette, primitives, the fifteen looks, the window shape,
// the caption and its layout, the skin face and the pictures.
#include "skin/controls/buttonpaint.h"
#include "skin/controls/vornbutton.h"

#include "skin/engine/errors.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

namespace vornform {
namespace {

constexpr quint32 kBlack = 0;
constexpr quint32 kWhite = rgbColour(255, 255, 255);
// calcRects measures with the same word wrap and mnemonic flags, so the measured size matches what
// is drawn. Only the alignment differs: measuring starts at the top left, while drawing centres
// the text in the rectangle found.
constexpr int kCaptionFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;

// Right and bottom of a WinRect are exclusive, so the size is a plain difference: {2, 3, 10, 8}
// becomes 8 by 5 pixels at (2, 3).
QRect toQRect(const WinRect& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

WinRect moved(const WinRect& r, int dx, int dy)
{
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Rounds to the nearest integer, halves to even (the current rounding mode).
int roundEven(float v)
{
    return int(std::nearbyint(v));
}

} // namespace

// ---- palette -------------------------------------------------------------------------

quint32 VornButton::S(quint32 c, int d) const
{
    return shiftColor(c, d, false, softBevel_);
}

// S and P differ only in the third argument of shiftColor. setColors passes the same flag as P
// when it derives xpFace for look 3, and softBevel_ reaches every shift.
quint32 VornButton::P(quint32 c, int d) const
{
    return shiftColor(c, d, true, softBevel_);
}

// Rebuilds the whole palette from the colour properties. The order matters: the face comes first
// because the shades, the scheme 2 selection and xpFace are derived from it, and select must be
// set before selectLight.
void VornButton::setColors()
{
    // Sets the top bit to mark a system colour index: sys(18) asks for 0x80000012, the value
    // foreColor_ starts with.
    auto sys = [](int n) { return getRgbColor(0x80000000u | quint32(n)); };
    // A scheme number other than 2, 3 or 4 is treated as 1, so the switches below can leave that
    // case to their default.
    const int scheme = colorScheme_ == 2 || colorScheme_ == 3 || colorScheme_ == 4 ? colorScheme_ : 1;
    Palette& p = pal_;
    // Only scheme 2 takes its face from backColor_. That is why the hover colour swap in redraw is
    // limited to this scheme.
    p.face = scheme == 2 ? getRgbColor(backColor_) : rgbColour(224, 224, 224);
    const quint32 parentText = parentWidget() ? fromQRgb(parentWidget()->palette().color(QPalette::WindowText).rgb()) : kBlack;
    switch (scheme) {
    case 2:
        p.captionText = getRgbColor(foreColor_);
        p.captionOver = getRgbColor(foreOver_);
        break;
    case 3: p.captionText = p.captionOver = kBlack; break;
    case 4: p.captionText = p.captionOver = parentText; break;
    default: p.captionText = p.captionOver = sys(18); break;
    }
    // Schemes 2 and 4 shade their own face, scheme 3 uses constants and scheme 1 asks the system.
    // In scheme 4 the face is the constant grey 224, so its shades vary only with softBevel_.
    if (scheme == 2 || scheme == 4) {
        p.shadow = S(p.face, -64);
        p.light = S(p.face, 31);
        p.highlight = S(p.face, 47);
        p.dark = S(p.face, -192);
    } else if (scheme == 3) {
        p.shadow = rgbColour(128, 128, 128);
        p.light = rgbColour(223, 223, 223);
        p.highlight = kWhite;
        p.dark = kBlack;
    } else {
        p.shadow = sys(16);
        p.light = sys(22);
        p.highlight = sys(20);
        p.dark = sys(21);
    }
    switch (scheme) {
    case 2:
        p.select = S(p.face, -128);
        // With the face itself as selectLight, the hover fill of look 9 stays in the user's own
        // colour under scheme 2.
        p.selectLight = p.face;
        break;
    case 3:
        p.select = rgbColour(0, 0, 128);
        p.selectLight = rgbColour(173, 173, 209);
        break;
    default:
        p.select = sys(13);
        p.selectLight = lightenColor(p.select, 176);
        break;
    }
    p.maskRgb = getRgbColor(maskColor_);
    p.xpFace = shiftColor(p.face, 48, buttonType_ == 3, softBevel_);
}

// ---- primitives ----------------------------------------------------------------------

void VornButton::putPixel(int x, int y, quint32 c)
{
    // Clipping happens here, so the drawing code may pass coordinates outside the image, as the
    // gradients do with their last line. The alpha byte is forced to opaque.
    if (x >= 0 && y >= 0 && x < surface_.width() && y < surface_.height())
        surface_.setPixel(x, y, 0xFF000000u | toQRgb(c));
}

void VornButton::drawLine(int x1, int y1, int x2, int y2, quint32 c)
{
    // Bresenham; the end point is not drawn.
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    // The error term decides when to step in x, in y or in both. From (0, 0) to (3, 1), dx is 3,
    // dy is -1 and err starts at 2; the pixels set are (0, 0), (1, 0) and (2, 1), and the loop
    // ends on reaching (3, 1).
    int err = dx + dy;
    int x = x1, y = y1;
    // A line is never longer than the surface's diagonal in steps; longer ones are clipped.
    for (int guard = 0; guard < 1 << 16; ++guard) {
        if (x == x2 && y == y2)
            return;
        putPixel(x, y, c);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void VornButton::drawRect(int x, int y, int w, int h, quint32 c, bool frameOnly)
{
    // A negative size extends to the left or upwards: x 5 with w -3 covers the columns 2 to 4. The
    // far edges x2 and y2 are exclusive, and a zero width or height draws nothing.
    int x1 = std::min(x, x + w), x2 = std::max(x, x + w);
    int y1 = std::min(y, y + h), y2 = std::max(y, y + h);
    if (x1 == x2 || y1 == y2)
        return;
    // QRect built from two points includes both, hence the -1. A rectangle wholly outside the
    // surface gives an empty intersection, and the loops below do not run.
    const QRect r = QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)).intersected(surface_.rect());
    if (!frameOnly) {
        for (int yy = r.top(); yy <= r.bottom(); ++yy)
            for (int xx = r.left(); xx <= r.right(); ++xx)
                surface_.setPixel(xx, yy, 0xFF000000u | toQRgb(c));
        return;
    }
    // The outline uses the unclipped edges. With the clipped rectangle, a side lying outside the
    // surface would appear as a false line along the border.
    for (int xx = x1; xx < x2; ++xx) {
        putPixel(xx, y1, c);
        putPixel(xx, y2 - 1, c);
    }
    for (int yy = y1; yy < y2; ++yy) {
        putPixel(x1, yy, c);
        putPixel(x2 - 1, yy, c);
    }
}

void VornButton::drawFrame(quint32 c1, quint32 c2, quint32 c3, quint32 c4, bool inset, bool outerOnly)
{
    // An inset frame starts one pixel further in and leaves the outermost ring free; look 2 puts
    // the dark ring of a default button there.
    const int o = inset ? 1 : 0;
    const int x = W_ - 1 - o, y = H_ - 1 - o;
    drawLine(o, y, o, o, c1);
    drawLine(o, o, x, o, c1);
    drawLine(x, o, x, y, c2);
    // Lines omit their end point, so ending at o - 1 still paints column o. The bottom left pixel,
    // first set in c1, is thereby overwritten with c2, and the top right one also belongs to c2
    // because the line before it stops short.
    drawLine(x, y, o - 1, y, c2);
    if (outerOnly)
        return;
    drawLine(o + 1, y - 1, o + 1, o + 1, c3);
    drawLine(o + 1, o + 1, x - 1, o + 1, c3);
    drawLine(x - 1, o + 1, x - 1, y - 1, c4);
    drawLine(x - 1, y - 1, o, y - 1, c4);
}

void VornButton::drawEllipse(int x, int y, int w, int h, quint32 pen, quint32 brush)
{
    // The pen is two pixels wide and centred on its path, so the ellipse is pulled in by one pixel
    // on each side to stay inside the bounds. A size of 2 or less would leave nothing to draw.
    if (w <= 2 || h <= 2 || surface_.isNull())
        return;
    QPainter p(&surface_);
    p.setPen(QPen(QColor(toQRgb(pen)), 2));
    p.setBrush(QColor(toQRgb(brush)));
    p.drawEllipse(QRect(x + 1, y + 1, w - 2, h - 2));
}

void VornButton::paintFocus()
{
    if (!showFocusRect_ || !hasFocus_)
        return;
    // Recorded before the size check, so the fallback case of paintCaptionText sees this colour
    // even when the focus rectangle is empty.
    lastTextColour_ = pal_.captionText;
    // The dotted focus rectangle, inverting every other pixel of its border.
    const QRect r = focusRect_;
    if (r.width() <= 0 || r.height() <= 0)
        return;
    auto invert = [this](int x, int y) {
        // Testing the parity of x + y makes the dots alternate along rows and columns alike. The
        // XOR leaves the alpha byte alone, and a second inversion of the same pixel would undo the
        // first.
        if (x >= 0 && y >= 0 && x < surface_.width() && y < surface_.height() && (x + y) % 2 == 0)
            surface_.setPixel(x, y, surface_.pixel(x, y) ^ 0x00FFFFFFu);
    };
    for (int x = r.left(); x <= r.right(); ++x) {
        invert(x, r.top());
        // A rectangle one pixel high has the same top and bottom row; inverting it twice would
        // make the dots vanish. The side loop below skips the corner rows for the same reason.
        if (r.bottom() != r.top())
            invert(x, r.bottom());
    }
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        invert(r.left(), y);
        if (r.right() != r.left())
            invert(r.right(), y);
    }
}

void VornButton::corners(quint32 c)
{
    // These pixels lie one step diagonally inside each corner. For looks 3 and 4 makeRegion cuts
    // off the three pixels around them, so they form the visible curve of the rounded corner.
    putPixel(1, 1, c);
    putPixel(1, H_ - 2, c);
    putPixel(W_ - 2, 1, c);
    putPixel(W_ - 2, H_ - 2, c);
}

// ---- shared sequences ----------------------------------------------------------------

void VornButton::xpBorder()
{
    drawRect(0, 0, W_, H_, rgbColour(0, 60, 115), true);
    corners(rgbColour(16, 77, 123));
}

void VornButton::xpDownGradient()
{
    const float step = 25.0f / float(H_);
    for (int i = 1; i <= H_; ++i)
        drawLine(0, i, W_, i, P(pal_.xpFace, -roundEven(step * float(i))));
}

void VornButton::xpPressed()
{
    const quint32 b = P(pal_.xpFace, -32);
    // Here the gradient runs the other way: i = 1 is the bottom row and i = H_ the top row, which
    // gets the full shift of -25. The caption goes on top of it, and border and edge lines come
    // last so that text cannot cover them.
    const float step = 25.0f / float(H_);
    for (int i = 1; i <= H_; ++i)
        drawLine(0, H_ - i, W_, H_ - i, P(b, -roundEven(step * float(i))));
    paintCaptionText(2);
    xpBorder();
    const int W = W_, H = H_;
    drawLine(2, H - 2, W - 2, H - 2, P(b, 16));
    drawLine(1, H - 3, W - 2, H - 3, P(b, 10));
    drawLine(W - 2, 2, W - 2, H - 2, P(b, 5));
    drawLine(W - 3, 3, W - 3, H - 3, pal_.xpFace);
    drawLine(2, 1, W - 2, 1, P(b, -32));
    drawLine(1, 2, W - 2, 2, P(b, -24));
    drawLine(1, 2, 1, H - 2, P(b, -32));
    drawLine(2, 2, 2, H - 2, P(b, -22));
}

void VornButton::xpRing(quint32 c1, quint32 c2, quint32 c3, quint32 c4, quint32 c5, quint32 c6)
{
    const int W = W_, H = H_;
    // The frame is laid down first and partly replaced: c4 takes over its top row at y = 2, while
    // c1 stays on both sides and on the bottom row. The lines in c2 and c3 run just outside the
    // frame, those in c5 and c6 just inside it.
    drawRect(1, 2, W - 2, H - 4, c1, true);
    drawLine(2, H - 2, W - 2, H - 2, c2);
    drawLine(2, 1, W - 2, 1, c3);
    drawLine(1, 2, W - 1, 2, c4);
    drawLine(2, 3, 2, H - 3, c5);
    drawLine(W - 3, 3, W - 3, H - 3, c6);
}

void VornButton::macBevel()
{
    const int W = W_, H = H_;
    corners(pal_.dark);
    // This steep line sets just the pixels (1, 2) and (2, 1), the diagonal step beside the dark
    // corner pixel at (1, 1).
    drawLine(1, 2, 2, 0, pal_.face);
    drawLine(3, 2, W - 3, 2, pal_.highlight);
    drawLine(2, 2, 2, H - 3, pal_.highlight);
    putPixel(3, 3, pal_.highlight);
    drawLine(W - 3, 1, W - 3, H - 3, pal_.face);
    drawLine(1, H - 3, W - 3, H - 3, pal_.face);
    putPixel(W - 4, H - 4, pal_.face);
    drawLine(W - 2, 2, W - 2, H - 2, pal_.shadow);
    drawLine(2, H - 2, W - 2, H - 2, pal_.shadow);
    putPixel(W - 3, H - 3, pal_.shadow);
}

void VornButton::javaFocus()
{
    // Look 5 marks the focus with a solid outline around the caption instead of the dotted
    // focusRect_. It leaves two pixels of room at the left and right and one above and below.
    if (hasFocus_ && showFocusRect_)
        drawRect(captionRect_.left - 2, captionRect_.top - 1, captionRectWidth_ + 4, captionRectHeight_ + 2,
                 rgbColour(153, 153, 204), true);
}

void VornButton::softGradient()
{
    const float step = 58.0f / float(H_);
    for (int i = 1; i <= H_; ++i)
        drawLine(0, i, W_, i, S(pal_.highlight, -roundEven(step * float(i))));
}

void VornButton::hoverCaption()
{
    paintCaptionText(hovering_ ? 1 : 0);
}

void VornButton::boldDefaultCaption()
{
    if (!isDefault()) {
        hoverCaption();
        return;
    }
    // Bold text is wider, so the layout is computed anew for the moment of drawing. While
    // drawingEnabled_ is false, redraw returns at once and cannot paint in this temporary state.
    drawingEnabled_ = false;
    const bool bold = font_.bold();
    font_.setBold(true);
    calcRects();
    hoverCaption();
    font_.setBold(bold);
    // The layout must return to the stored font: focus marks and the picture are drawn after this
    // call and use the rectangles and positions calculated here.
    calcRects();
    drawingEnabled_ = true;
}

// ---- RedrawButton --------------------------------------------------------------------

void VornButton::redraw(int state, bool forced)
{
    // A checked button in check-box mode stays in the pressed state whatever the caller asks for.
    // The replacement comes before the comparison below, so releasing the mouse over a checked
    // button causes no needless drawing.
    if (checkBoxBehaviour_ && value_)
        state = 2;
    // Only the caption and the state are compared. A change of hover, focus, colours or size goes
    // unnoticed here and needs a forced call.
    if (!forced && caption_ == lastCaption_ && state == currentState_)
        return;
    // Leaving before currentState_ and lastCaption_ are updated means that a skipped change is
    // still seen as a difference by the next unforced call.
    if (H_ == 0 || !drawingEnabled_ || surface_.isNull())
        return;
    currentState_ = state;
    lastCaption_ = caption_;
    ++drawings_;
    surface_.fill(Qt::black);
    const bool swap = hovering_ && colorScheme_ == 2;
    const quint32 backColor = backColor_;
    // For the length of this drawing the hover colour takes the place of backColor_, so that every
    // derived shade follows it. Both the field and the palette must be put back before returning,
    // or the property itself would stay changed.
    if (swap) {
        backColor_ = backOver_;
        setColors();
    }
    drawRect(0, 0, W_, H_, pal_.face, false);
    if (enabled_) {
        // For an enabled button, states other than 0 and 2 leave the plain face colour. A disabled
        // button ignores the state altogether.
        if (state == 0) {
            drawNormal();
            drawPicture(0);
        } else if (state == 2) {
            drawPressed();
            drawPicture(1);
        }
    } else {
        drawDisabled();
        drawPicture(2);
    }
    if (swap) {
        backColor_ = backColor;
        setColors();
    }
    update();
}

void VornButton::drawNormal()
{
    const int W = W_, H = H_;
    const Palette& c = pal_;
    const bool focusLook = (hasFocus_ || isDefault()) && showFocusRect_;
    switch (buttonType_) {
    case 1: {
        // Hover takes precedence over focus and default. Together with drawPressed and
        // drawDisabled, which use cells 2 and 3, the five cells 0 to 4 are all taken.
        const int cell = hovering_ ? 1 : focusLook ? 4 : 0;
        drawSkinFace(cell);
        paintCaptionText(cell == 0 ? 0 : 1);
        paintFocus();
        break;
    }
    case 2:
        hoverCaption();
        if (showFocusRect_ && isDefault()) {
            drawFrame(c.highlight, c.dark, c.light, c.shadow, true);
            paintFocus();
            drawRect(0, 0, W, H, c.dark, true);
        } else {
            drawFrame(c.highlight, c.dark, c.light, c.shadow);
        }
        break;
    case 3:
        xpDownGradient();
        hoverCaption();
        xpBorder();
        if (hovering_) {
            xpRing(rgbColour(255, 178, 49), rgbColour(231, 150, 0), rgbColour(255, 243, 206), rgbColour(255, 219, 140),
                   rgbColour(255, 203, 107), rgbColour(255, 203, 107));
        } else if (focusLook) {
            xpRing(rgbColour(140, 174, 231), rgbColour(107, 130, 239), rgbColour(206, 231, 255), rgbColour(189, 215, 247),
                   rgbColour(181, 209, 240), rgbColour(181, 209, 240));
        } else {
            drawLine(2, H - 2, W - 2, H - 2, P(c.xpFace, -48));
            drawLine(1, H - 3, W - 2, H - 3, P(c.xpFace, -32));
            drawLine(W - 2, 2, W - 2, H - 2, P(c.xpFace, -36));
            drawLine(W - 3, 3, W - 3, H - 3, P(c.xpFace, -24));
            drawLine(2, 1, W - 2, 1, P(c.xpFace, 16));
            drawLine(1, 2, W - 2, 2, P(c.xpFace, 10));
            drawLine(1, 2, 1, H - 2, P(c.xpFace, -5));
            drawLine(2, 3, 2, H - 3, P(c.xpFace, -10));
        }
        break;
    case 4:
        drawRect(1, 1, W - 2, H - 2, c.light, false);
        hoverCaption();
        drawRect(0, 0, W, H, c.dark, true);
        macBevel();
        break;
    case 5:
        drawRect(1, 1, W - 1, H - 1, S(c.face, 12), false);
        hoverCaption();
        // The two outlines are the same size but one pixel apart diagonally, which gives an etched
        // double line. They cross at (1, H - 2) and (W - 2, 1), and the two pixels set below blend
        // these crossings.
        drawRect(1, 1, W - 1, H - 1, c.highlight, true);
        drawRect(0, 0, W - 1, H - 1, S(c.shadow, -26), true);
        putPixel(1, H - 2, S(c.shadow, 26));
        putPixel(W - 2, 1, S(c.shadow, 26));
        javaFocus();
        break;
    case 6: {
        const quint32 l = S(c.light, 8);
        hoverCaption();
        drawFrame(l, c.shadow, l, c.shadow);
        paintFocus();
        break;
    }
    case 7:
        hoverCaption();
        drawRect(1, 1, 1, 1, kBlack, false);
        paintFocus();
        break;
    case 8:
        hoverCaption();
        // The frame appears only while hovering. With outerOnly set, the inner colours are never
        // drawn, so zeros can be passed for them.
        if (hovering_)
            drawFrame(c.highlight, c.shadow, 0, 0, false, true);
        paintFocus();
        break;
    case 9:
        // The fill has to come before the caption and the border after it; in the other order the
        // fill would hide the text.
        if (hovering_)
            drawRect(1, 1, W, H, c.selectLight, false);
        hoverCaption();
        if (hovering_)
            drawRect(0, 0, W, H, c.select, true);
        paintFocus();
        break;
    case 10:
        if (hovering_)
            drawRect(0, 0, W, H, c.light, false);
        else
            softGradient();
        boldDefaultCaption();
        drawRect(0, 0, W, H, kBlack, true);
        drawRect(1, 1, W - 2, H - 2, kBlack, true);
        drawRect(2, 2, W - 4, 2, c.highlight, false);
        drawRect(3, 3, 2, H - 6, c.highlight, false);
        drawRect(2, 4, 5, H - 2, c.highlight, false);
        paintFocus();
        break;
    case 11:
        // The copy covers the whole client area, including the face colour from redraw, so caption
        // and focus have to follow it.
        drawBackgroundCopy();
        hoverCaption();
        paintFocus();
        break;
    case 12:
        hoverCaption();
        if (hovering_)
            drawFrame(c.highlight, c.dark, c.light, c.shadow);
        paintFocus();
        break;
    case 13:
        drawEllipse(0, 0, W, H, hovering_ ? c.shadow : c.face, c.face);
        hoverCaption();
        break;
    case 14:
        if (hovering_)
            drawRect(0, 0, W, H, c.light, false);
        else
            softGradient();
        boldDefaultCaption();
        drawRect(0, 0, W, H, S(c.shadow, -50), true);
        drawRect(1, 1, W - 2, H - 2, S(c.face, -9), true);
        drawRect(2, 2, W - 4, 2, c.highlight, false);
        drawRect(2, 4, 2, H - 6, c.highlight, false);
        paintFocus();
        break;
    case 15:
        xpPressed();
        break;
    default: break;
    }
}

void VornButton::drawPressed()
{
    const int W = W_, H = H_;
    const Palette& c = pal_;
    switch (buttonType_) {
    case 1:
        drawSkinFace(2);
        paintCaptionText(2);
        break;
    case 2:
        paintCaptionText(2);
        if (showFocusRect_ && isDefault()) {
            drawRect(0, 0, W, H, c.dark, true);
            drawRect(1, 1, W - 2, H - 2, c.shadow, true);
            paintFocus();
        } else {
            drawFrame(c.dark, c.highlight, c.shadow, c.light);
        }
        break;
    case 3:
    case 15:
        xpPressed();
        break;
    case 4: {
        const quint32 s16 = S(c.shadow, -16), s32 = S(c.shadow, -32), s64 = S(c.shadow, -64);
        drawRect(1, 1, W - 2, H - 2, s16, false);
        // drawCaptionEffect takes its base colour from xpFace for this look, so the relief is
        // matched to the darker fill while the caption is painted. The value put back equals the
        // one setColors computes for look 4. Since c refers to pal_, c.xpFace changes along with
        // it.
        pal_.xpFace = s16;
        paintCaptionText(2);
        pal_.xpFace = S(c.face, 48);
        drawRect(0, 0, W, H, c.dark, true);
        drawRect(1, 1, W - 2, H - 2, s64, true);
        drawRect(2, 2, W - 4, H - 4, s32, true);
        putPixel(2, 2, s64);
        putPixel(3, 3, s32);
        corners(c.dark);
        drawLine(W - 3, 1, W - 3, H - 3, c.shadow);
        drawLine(1, H - 3, W - 2, H - 3, c.shadow);
        putPixel(W - 4, H - 4, c.shadow);
        drawLine(W - 2, 3, W - 2, H - 2, s16);
        drawLine(3, H - 2, W - 2, H - 2, s16);
        drawLine(W - 2, H - 3, W - 4, H - 1, s32);
        putPixel(2, H - 2, s32);
        putPixel(W - 2, 2, s32);
        break;
    }
    case 5:
        drawRect(1, 1, W - 2, H - 2, S(c.shadow, 16), false);
        drawRect(0, 0, W - 1, H - 1, S(c.shadow, -26), true);
        drawLine(W - 1, 1, W - 1, H, c.highlight);
        drawLine(1, H - 1, W - 1, H - 1, c.highlight);
        // The caption is drawn directly in the unshifted rectangle and without relief, so pressing
        // does not move the text. drawPicture likewise uses no offset for look 5.
        drawCaption(captionRect_, c.captionOver);
        javaFocus();
        break;
    case 6: {
        const quint32 l = S(c.light, 8);
        paintCaptionText(2);
        drawFrame(c.shadow, l, c.shadow, l);
        paintFocus();
        break;
    }
    case 7:
    case 8:
        paintCaptionText(2);
        drawFrame(c.shadow, c.highlight, 0, 0, false, true);
        paintFocus();
        break;
    case 9:
        if (hovering_)
            drawRect(0, 0, W, H, colorScheme_ == 2 ? S(c.selectLight, -32) : lightenColor(c.select, 128), false);
        paintCaptionText(2);
        drawRect(0, 0, W, H, c.select, true);
        paintFocus();
        break;
    case 11:
        drawBackgroundCopy();
        paintCaptionText(2);
        paintFocus();
        break;
    case 12:
        paintCaptionText(2);
        drawFrame(c.dark, c.highlight, c.shadow, c.light);
        paintFocus();
        break;
    case 13:
        drawEllipse(0, 0, W, H, c.dark, S(c.face, -32));
        paintCaptionText(2);
        break;
    case 14:
        drawRect(1, 1, W, H, S(c.face, -9), false);
        drawRect(0, 0, W, H, S(c.shadow, -48), true);
        drawLine(2, H - 2, W - 2, H - 2, c.highlight);
        drawLine(W - 2, 2, W - 2, H - 1, c.highlight);
        paintCaptionText(7);
        paintFocus();
        break;
    default: break;  // 10 and the values outside the looks: the face colour only
    }
}

void VornButton::drawDisabled()
{
    const int W = W_, H = H_;
    const Palette& c = pal_;
    switch (buttonType_) {
    case 1:
        drawSkinFace(3);
        paintCaptionText(3);
        break;
    case 2:
        paintCaptionText(3);
        drawFrame(c.highlight, c.dark, c.light, c.shadow);
        break;
    case 3:
    case 15:
        drawRect(0, 0, W, H, P(c.xpFace, -24), false);
        paintCaptionText(5);
        drawRect(0, 0, W, H, P(c.xpFace, -84), true);
        corners(P(c.xpFace, -72));
        break;
    case 4:
        drawRect(1, 1, W - 2, H - 2, c.light, false);
        paintCaptionText(3);
        drawRect(0, 0, W, H, c.dark, true);
        macBevel();
        break;
    case 5:
        paintCaptionText(4);
        drawRect(0, 0, W, H, c.shadow, true);
        break;
    case 6: {
        const quint32 l = S(c.light, 8);
        paintCaptionText(4);
        drawFrame(l, c.shadow, l, c.shadow);
        break;
    }
    case 7:
        paintCaptionText(3);
        drawFrame(c.highlight, c.shadow, 0, 0, false, true);
        break;
    case 8:
    case 12:
    case 13:
        paintCaptionText(3);
        break;
    case 9:
        paintCaptionText(4);
        break;
    case 11:
        drawBackgroundCopy();
        paintCaptionText(3);
        break;
    case 14:
        softGradient();
        drawRect(0, 0, W, H, S(c.shadow, -50), true);
        drawRect(1, 1, W - 2, H - 2, S(c.face, -9), true);
        drawRect(2, 2, W - 4, 2, c.highlight, false);
        drawRect(2, 4, 2, H - 6, c.highlight, false);
        paintCaptionText(6);
        break;
    default: break;  // 10 and the values outside the looks
    }
}

void VornButton::drawBackgroundCopy()
{
    // Without a copy the face colour that redraw has filled in stays visible.
    if (!haveBackgroundCopy_ || backgroundCopy_.image().isNull())
        return;
    QPainter p(&surface_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRect(0, 0, W_, H_), backgroundCopy_.image(), QRect(0, 0, W_, H_));
}

void VornButton::makeRegion()
{
    const int W = W_, H = H_;
    QRegion r(0, 0, W, H);
    auto remove = [&r](std::initializer_list<QPoint> points) {
        for (const QPoint& p : points)
            r -= QRegion(p.x(), p.y(), 1, 1);
    };
    switch (buttonType_) {
    case 1:
    case 14: remove({{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}}); break;
    // These are the two pixels that neither of the offset outlines of look 5 reaches.
    case 5: remove({{W - 1, 0}, {0, H - 1}}); break;
    case 3:
    case 4:
        remove({{0, 0}, {1, 0}, {0, 1}, {W - 2, 0}, {W - 1, 0}, {W - 1, 1},
                {0, H - 1}, {1, H - 1}, {0, H - 2}, {W - 2, H - 1}, {W - 1, H - 1}, {W - 1, H - 2}});
        break;
    case 13: r = QRegion(0, 0, W, H, QRegion::Ellipse); break;
    default: break;
    }
    // A control without area gets an empty region.
    windowRegion_ = W > 0 && H > 0 ? r : QRegion();
}

// ---- caption and layout --------------------------------------------------------------

void VornButton::measurePicture()
{
    // The normal picture alone sets the size. blit uses it for the hover picture too, so both
    // occupy the same space in the layout.
    pictureWidth_ = pictureNormal_.isNull() ? 0 : pictureNormal_.image.width();
    pictureHeight_ = pictureNormal_.isNull() ? 0 : pictureNormal_.image.height();
}

void VornButton::calcRects()
{
    const int W = W_, H = H_;
    const int pw = pictureWidth_, ph = pictureHeight_;
    // Positions 0 to 3 reserve room for the picture at the left, right, top and bottom in that
    // order; 4 reserves none, because picture and caption share the centre.
    switch (picturePosition_) {
    case 0: startRect_ = {pw + 1, 1, W - 2, H - 2}; break;
    case 1: startRect_ = {1, 1, W - 2 - pw, H - 2}; break;
    case 2: startRect_ = {1, ph + 1, W - 2, H - 2}; break;
    case 3: startRect_ = {1, 1, W - 2, H - 2 - ph}; break;
    case 4: startRect_ = {1, 1, W - 2, H - 2}; break;
    default: break;  // the previous layout's rectangle
    }
    const QFontMetrics fm(font_, this);
    // The width is kept from going negative when the picture is wider than the button. The very
    // large height lets wrapped text grow downwards without limit while it is measured.
    const int available = std::max(0, startRect_.right - startRect_.left);
    const QRect text = fm.boundingRect(QRect(startRect_.left, startRect_.top, available, 1 << 20),
                                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic, caption_);
    captionRect_ = {startRect_.left, startRect_.top, startRect_.left + text.width(), startRect_.top + text.height()};
    captionRectWidth_ = text.width();
    captionRectHeight_ = text.height();
    if (picturePosition_ >= 0 && picturePosition_ <= 4) {
        // With W 100, H 30, a 16 by 16 picture at position 0 and text of 40 by 14, the caption
        // starts as {17, 1, 57, 15}. It moves by 21 and 7 to {38, 8, 78, 22}, and placePicture
        // then puts the picture at (18, 7). Positions 1 and 3 also subtract the picture and a gap
        // of 4, since it follows the text.
        const int dx = picturePosition_ == 1 ? (W - captionRect_.right - pw - 4) / 2 : (W - captionRect_.right) / 2;
        const int dy = picturePosition_ == 3 ? (H - captionRect_.bottom - ph - 4) / 2 : (H - captionRect_.bottom) / 2;
        captionRect_ = moved(captionRect_, dx, dy);
    }
    pressedCaptionRect_ = moved(captionRect_, 1, 1);
    // Must come last, because the picture is placed relative to the final caption rectangle.
    placePicture();
}

void VornButton::placePicture()
{
    if (pictureNormal_.isNull() && pictureOver_.isNull())
        return;
    const int W = W_, H = H_;
    // Beside a caption the picture keeps a gap of 4 pixels, above or below it 2 pixels. With a
    // blank caption or position 4 it is centred in the button instead.
    if (!caption_.trimmed().isEmpty() && picturePosition_ != 4) {
        switch (picturePosition_) {
        case 0:
            pictureX_ = captionRect_.left - pictureWidth_ - 4;
            pictureY_ = (H - pictureHeight_) / 2;
            break;
        case 1:
            pictureX_ = captionRect_.right + 4;
            pictureY_ = (H - pictureHeight_) / 2;
            break;
        case 2:
            pictureX_ = (W - pictureWidth_) / 2;
            pictureY_ = captionRect_.top - pictureHeight_ - 2;
            break;
        case 3:
            pictureX_ = (W - pictureWidth_) / 2;
            pictureY_ = captionRect_.bottom + 2;
            break;
        default: break;
        }
        return;
    }
    pictureX_ = (W - pictureWidth_) / 2;
    pictureY_ = (H - pictureHeight_) / 2;
}

quint32 VornButton::captionColour() const
{
    // The decision rests on style_, not on buttonType_: the listed styles get white text whatever
    // the colour scheme says.
    switch (style_) {
    case 0: case 2: case 3: case 6: case 20: return kWhite;
    default: return pal_.captionText;
    }
}

void VornButton::drawCaption(const WinRect& r, quint32 colour)
{
    // Stored even when there is no text to draw, so the fallback case of paintCaptionText repeats
    // the latest colour requested.
    lastTextColour_ = colour;
    if (caption_.isEmpty() || surface_.isNull())
        return;
    QPainter p(&surface_);
    p.setFont(font_);
    p.setPen(QColor(toQRgb(colour)));
    // The measured rectangle is as wide as the text in whole pixels; the layout of the
    // drawing works in fractions and would wrap a line that just fits. A pixel more on
    // each side leaves the centred text where it is.
    p.drawText(toQRect(r).adjusted(-1, 0, 1, 0), kCaptionFlags, caption_);
}

void VornButton::paintCaptionText(int n)
{
    // Remembered so that drawPicture can paint the same caption again over a centred picture.
    captionState_ = n;
    switch (n) {
    case 0:
    case 1:
        // The relief copies go first and the caption covers them, leaving only their edges
        // visible. This order also leaves the real caption colour in lastTextColour_.
        drawCaptionEffect(captionRect_);
        drawCaption(captionRect_, captionColour());
        break;
    case 2:
        drawCaptionEffect(pressedCaptionRect_);
        drawCaption(pressedCaptionRect_, captionColour());
        break;
    case 3:
    case 4: drawCaption(captionRect_, pal_.shadow); break;
    case 5: drawCaption(captionRect_, P(pal_.xpFace, -104)); break;
    case 6:
        // The copy one pixel down and to the right is painted first, then the caption over it, so
        // the copy shows only as an edge.
        drawCaption(pressedCaptionRect_, pal_.highlight);
        drawCaption(captionRect_, pal_.face);
        break;
    case 7:
        drawCaption(pressedCaptionRect_, S(pal_.shadow, -50));
        drawCaption(captionRect_, pal_.highlight);
        break;
    default: drawCaption(captionRect_, lastTextColour_); break;
    }
}

void VornButton::drawCaptionEffect(const WinRect& r)
{
    if (specialEffect_ <= 0)
        return;
    // The relief is shaded from the colour actually behind the text, which for some looks is
    // xpFace or the selection fill rather than the face.
    quint32 base = pal_.face;
    if (buttonType_ == 3 || buttonType_ == 4 || buttonType_ == 14)
        base = pal_.xpFace;
    else if (buttonType_ == 9 && currentState_ == 0 && hovering_ && colorScheme_ != 2)
        base = pal_.selectLight;
    // Effect 1 shifts the lower right copy by -40 and the upper left by +40; effect 2 swaps the
    // signs. From 3 on there is only the lower right copy, at -40.
    drawCaption(moved(r, 1, 1), S(base, specialEffect_ == 2 ? 40 : -40));
    if (specialEffect_ < 3)
        drawCaption(moved(r, -1, -1), S(base, specialEffect_ == 1 ? 40 : -40));
}

// ---- skin face and pictures ----------------------------------------------------------

void VornButton::drawSkinFace(int cell)
{
    QImage c;
    try {
        // If the cell cannot be fetched, the face colour remains as the background and the caption
        // is still drawn.
        c = pc_.invoke(PictureClip::kCellDispid, CallKind::PropertyGet, {cell}).value<QImage>();
    } catch (const VbError&) {
        return;
    }
    drawSkinFaceCell(surface_, W_, H_, c);
}

void VornButton::blit(int x, int y, const Picture& picture, qint32 solid, bool darkOnly, bool grey, bool blend)
{
    TransBltOptions o;
    o.mask = pal_.maskRgb;
    o.solid = solid;
    o.darkOnly = darkOnly;
    o.grey = grey;
    o.blend = blend;
    o.useMask = useMaskColor_;
    transBlt(surface_, x, y, pictureWidth_, pictureHeight_, picture, o);
}

void VornButton::drawPictureEffect(int a, const Picture& picture)
{
    if (specialEffect_ <= 0)
        return;
    quint32 base;
    // Here a is both the offset of the picture and a marker: -1 comes only from the hover case of
    // look 9, whose background is selectLight except in scheme 2.
    if (buttonType_ == 3)
        base = pal_.xpFace;
    else if (a != -1 || colorScheme_ == 2)
        base = pal_.face;
    else
        base = pal_.selectLight;
    const int x = pictureX_, y = pictureY_;
    // The copies are placed around the shifted picture: for a = 1 the picture sits at +1 and its
    // copies at +2 and 0.
    blit(x + a + 1, y + a + 1, picture, qint32(S(base, specialEffect_ == 2 ? 40 : -40)), false, false, false);
    if (specialEffect_ <= 2)
        blit(x + a - 1, y + a - 1, picture, qint32(S(base, specialEffect_ == 1 ? 40 : -40)), false, false, false);
}

void VornButton::drawPicture(int ps)
{
    // A hover picture alone is not enough: without a normal picture nothing is drawn, as the size
    // comes from that one.
    if (pictureNormal_.isNull())
        return;
    const Picture& n = pictureNormal_;
    const Picture& over = pictureOver_;
    const int x = pictureX_, y = pictureY_;
    const int look = buttonType_;
    switch (ps) {
    case 0:
        if (!hovering_) {
            drawPictureEffect(0, n);
            blit(x, y, n, -1, false, useGreyscale_, look == 9);
        } else if (look == 9) {
            drawPictureEffect(-1, n);
            // The shadow silhouette goes one pixel down and right and the picture one pixel up and
            // left, so that it seems to lift off the button.
            blit(x + 1, y + 1, n, qint32(pal_.shadow), false, false, false);
            blit(x - 1, y - 1, n, -1, false, false, false);
        } else if (!over.isNull()) {
            drawPictureEffect(0, over);
            blit(x, y, over, -1, false, false, false);
        } else {
            drawPictureEffect(0, n);
            blit(x, y, n, -1, false, false, false);
        }
        break;
    case 1:
        if (over.isNull() || look == 9) {
            if (look == 5 || look == 9) {
                drawPictureEffect(0, n);
                blit(x, y, n, -1, false, false, false);
            } else {
                drawPictureEffect(1, n);
                blit(x + 1, y + 1, n, -1, false, false, false);
            }
        } else {
            // The picture moves with the caption when pressed, by one pixel, except in look 5,
            // where neither moves.
            const int d = look == 5 ? 0 : 1;
            blit(x + d, y + d, over, -1, false, false, false);
        }
        break;
    case 2:
        if (look == 3) {
            blit(x + 1, y + 1, n, -1, false, true, false);
        } else if (look == 5 || look == 6 || look == 9) {
            blit(x, y, n, qint32(look == 9 ? S(pal_.shadow, 13) : pal_.shadow), true, false, false);
        } else {
            // The highlight copy lies one pixel down and right under the shadow copy, which gives
            // the disabled picture its engraved appearance.
            blit(x + 1, y + 1, n, qint32(pal_.highlight), true, false, false);
            blit(x, y, n, qint32(pal_.shadow), true, false, false);
        }
        break;
    default: break;
    }
    // At position 4 the picture lies over the caption, so the text is painted once more on top, in
    // the state the look last used.
    if (picturePosition_ == 4)
        paintCaptionText(captionState_);
}

} // namespace vornform
