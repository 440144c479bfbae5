#pragma once
// The colour arithmetic and the picture blit of the skinned button, as plain functions
// on 24-bit colours (&H00BBGGRR, red in the low byte) and images.
#include "skin/engine/propertybag.h"

#include <QImage>
#include <QtGlobal>

namespace vornform {

constexpr quint32 rgbColour(int r, int g, int b)
{
    return quint32(r & 0xFF) | (quint32(g & 0xFF) << 8) | (quint32(b & 0xFF) << 16);
}
inline int redOf(quint32 c) { return int(c & 0xFF); }
inline int greenOf(quint32 c) { return int((c >> 8) & 0xFF); }
inline int blueOf(quint32 c) { return int((c >> 16) & 0xFF); }
inline QRgb toQRgb(quint32 c) { return qRgb(redOf(c), greenOf(c), blueOf(c)); }
inline quint32 fromQRgb(QRgb c) { return rgbColour(qRed(c), qGreen(c), qBlue(c)); }

// Shifts red and green by d and blue by d (or by blue x d / 192 when proportional),
// clamped on the side the shift goes; SoftBevel halves d first.
quint32 shiftColor(quint32 colour, int delta, bool proportional, bool softBevel);
// Each channel x becomes base + (255 - base) x x / 255.
quint32 lightenColor(quint32 colour, int base);
// An OLE colour as RGB; black when the translation fails.
quint32 getRgbColor(quint32 oleColour);

// The skin face: nine pieces of an 18 x 21 cell stretched onto a W x H target (corners
// 9 x 3, the edges and the centre stretched from the cell's column 9, W - 15 wide).
void drawSkinFaceCell(QImage& target, int W, int H, const QImage& cell);

// Draws `picture` onto `target` at (x, y), w x h pixels: pixels of the mask colour stay
// transparent (every pixel is drawn when !useMask); `solid` >= 0 draws the picture's
// pixels (with darkOnly only those of channel sum <= 384) in that colour; otherwise
// greyscale, a 2:1 blend with what lies below, or the picture itself. An icon, or a
// picture with an alpha channel, is first composed at its own size on the mask colour.
struct TransBltOptions {
    quint32 mask = 0;
    qint32 solid = -1;
    bool darkOnly = false;
    bool grey = false;
    bool blend = false;
    bool useMask = true;
};
void transBlt(QImage& target, int x, int y, int w, int h, const Picture& picture, const TransBltOptions& o);

} // namespace vornform
