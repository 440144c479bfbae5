/*
 * Computes bevel and face colours and copies skin pieces and pictures pixel by pixel for a skinned
 * button. The functions keep no state: colours go in and out as 24-bit values with red lowest, and
 * the two drawing functions change only the target image handed to them, doing nothing when it is
 * null.
 */
#include "skin/controls/buttonpaint.h"

#include "skin/engine/memdc.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vornform {

quint32 shiftColor(quint32 c, int d, bool proportional, bool softBevel)
{
    // Integer division drops the fraction towards 0, so a shift of 1 or -1 vanishes.
    if (softBevel)
        d /= 2;
    int r = redOf(c) + d;
    int g = greenOf(c) + d;
    // Proportional blue moves less the darker it is: blue 96 shifted by 64 gains 32 and becomes
    // 128.
    int b = proportional ? blueOf(c) + (blueOf(c) * d) / 192 : blueOf(c) + d;
    // Without the clamp rgbColour() would keep just the low byte, and 300 would wrap to 44.
    if (d > 0) {
        r = std::min(r, 255);
        g = std::min(g, 255);
        b = std::min(b, 255);
    } else if (d < 0) {
        r = std::max(r, 0);
        g = std::max(g, 0);
        b = std::max(b, 0);
    }
    return rgbColour(r, g, b);
}

quint32 lightenColor(quint32 c, int base)
{
    // Maps 0 to base and 255 to 255: with base 100, a channel of 51 becomes 100 + 31 = 131.
    auto ch = [base](int x) { return std::min(255, base + (255 - base) * x / 255); };
    return rgbColour(ch(redOf(c)), ch(greenOf(c)), ch(blueOf(c)));
}

quint32 getRgbColor(quint32 ole)
{
    const qint32 v = translateColor(ole);
    return v < 0 ? 0u : quint32(v);
}

void drawSkinFaceCell(QImage& target, int W, int H, const QImage& c)
{
    if (c.isNull() || target.isNull())
        return;
    // Order matters: the stretched pieces end at W - 6 and so cover the first three columns of the
    // right-hand pieces, which are drawn before them. At W = 60 the centre fills columns 9 to 53,
    // the right edge starts at 51.
    const struct { QRect dest, src; } pieces[] = {
        {{0, 0, 9, 3}, {0, 0, 9, 3}},
        {{W - 9, 0, 9, 3}, {9, 0, 9, 3}},
        {{W - 9, H - 3, 9, 3}, {9, 18, 9, 3}},
        {{0, H - 3, 9, 3}, {0, 18, 9, 3}},
        {{9, 0, W - 15, 3}, {9, 0, 1, 3}},
        {{W - 9, 3, 9, H - 6}, {9, 3, 9, 15}},
        {{0, 3, 9, H - 6}, {0, 3, 9, 15}},
        {{9, H - 3, W - 15, 3}, {9, 18, 1, 3}},
        {{9, 3, W - 15, H - 6}, {9, 3, 1, 15}},
    };
    QPainter p(&target);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto& piece : pieces) {
        // A target no wider than 15 or no higher than 6 leaves no room for the stretched pieces.
        if (piece.dest.width() <= 0 || piece.dest.height() <= 0)
            continue;
        p.drawImage(piece.dest, c, piece.src);
    }
}

void transBlt(QImage& target, int x, int y, int w, int h, const Picture& picture, const TransBltOptions& o)
{
    if (w <= 0 || h <= 0 || target.isNull())
        return;
    // The source: a bitmap as it is, an icon composed on a w x h field of the mask colour.
    QImage source(w, h, QImage::Format_RGB32);
    // A picture smaller than w x h leaves mask colour around it, which useMask then skips; a
    // larger one is cropped, not scaled.
    source.fill(toQRgb(o.mask));
    if (!picture.isNull()) {
        QPainter p(&source);
        if (!picture.icon && !picture.image.hasAlphaChannel())
            p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, picture.image);
    }
    const QRgb maskRgb = toQRgb(o.mask) & 0xFFFFFF;
    for (int row = 0; row < h; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= target.height())
            continue;
        for (int col = 0; col < w; ++col) {
            const int tx = x + col;
            if (tx < 0 || tx >= target.width())
                continue;
            const QRgb s = source.pixel(col, row) & 0xFFFFFF;
            if (o.useMask && s == maskRgb)
                continue;
            QRgb out;
            if (o.solid >= 0) {
                if (o.darkOnly && qRed(s) + qGreen(s) + qBlue(s) > 384)
                    continue;
                out = toQRgb(quint32(o.solid));
            } else if (o.grey) {
                // The red share is rounded on its own before the sum: red 5, green 100, blue 0
                // gives 1.5, then 2, then 61.
                const double first = std::nearbyint(0.3 * qRed(s));
                const int v = int(std::nearbyint(first + 0.59 * qGreen(s) + 0.11 * qBlue(s)));
                out = qRgb(v, v, v);
            } else if (o.blend) {
                const QRgb t = target.pixel(tx, ty);
                // For example, source 200 over target 50 gives 450 / 3 = 150.
                out = qRgb((2 * qRed(s) + qRed(t)) / 3, (2 * qGreen(s) + qGreen(t)) / 3, (2 * qBlue(s) + qBlue(t)) / 3);
            } else {
                out = s;
            }
            target.setPixel(tx, ty, 0xFF000000u | out);
        }
    }
}

} // namespace vornform
