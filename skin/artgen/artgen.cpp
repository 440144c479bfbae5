// Writes the library's artwork: every picture of the catalogue as a 24-bit bottom-up BMP
// (40-byte header, rows padded to four bytes) below the folder given as the argument.
// Pure pixel code with no dependency, so that every build writes the same bytes.
#include "skin/engine/catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using vornform::art::Entry;
using vornform::art::Family;

namespace {

// Channels run from 0 to 255 but are kept as int, so that mix can form negative differences.
struct Rgb {
    int r, g, b;
};

// Hue in degrees, saturation and value from 0 to 1. The hue's sixth of the circle decides which
// channel gets the full chroma c and which the partial x; m then lifts the three to the wanted
// value. hsv(8, 0.7, 0.85) has c 0.595, x 0.079 and m 0.255, which gives 217, 85, 65.
Rgb hsv(double h, double s, double v)
{
    h = std::fmod(h, 360.0);
    // fmod keeps the sign of its dividend, so a negative hue needs one more turn.
    if (h < 0)
        h += 360.0;
    s = std::clamp(s, 0.0, 1.0);
    v = std::clamp(v, 0.0, 1.0);
    const double c = v * s;
    const double x = c * (1 - std::fabs(std::fmod(h / 60.0, 2.0) - 1));
    const double m = v - c;
    double r = 0, g = 0, b = 0;
    if (h < 60) { r = c; g = x; }
    else if (h < 120) { r = x; g = c; }
    else if (h < 180) { g = c; b = x; }
    else if (h < 240) { g = x; b = c; }
    else if (h < 300) { r = x; b = c; }
    else { r = c; b = x; }
    auto to8 = [](double d) { return static_cast<int>(std::lround(d * 255.0)); };
    return {to8(r + m), to8(g + m), to8(b + m)};
}

// Moves from a (t = 0) to b (t = 1), channel by channel: 100 towards 200 at 0.25 is 125.
Rgb mix(Rgb a, Rgb b, double t)
{
    auto m = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

Rgb grey(Rgb c)
{
    // The weights add up to 100, so white stays 255; the division rounds down, as in 200, 100, 50
    // giving 12450 / 100 = 124.
    const int y = (c.r * 30 + c.g * 59 + c.b * 11) / 100;
    return {y, y, y};
}

// A pixel buffer stored row by row from the top left. The shapes draw through set, which clips,
// and bmp turns the result into file bytes.
class Canvas {
public:
    Canvas(int w, int h, Rgb fill = {255, 255, 255}) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, fill) {}
    int width() const { return w_; }
    int height() const { return h_; }
    void set(int x, int y, Rgb c)
    {
        // Pixels outside are dropped, so a shape may reach past the edge without writing into
        // another row or beyond the buffer.
        if (x >= 0 && y >= 0 && x < w_ && y < h_)
            px_[static_cast<size_t>(y) * w_ + x] = c;
    }
    // Has no range check: the caller must stay inside, as the loops of bmp do.
    Rgb get(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }
    void rect(int x, int y, int w, int h, Rgb c)
    {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                set(i, j, c);
    }
    // Top to bottom from a to b.
    void vgrad(int x, int y, int w, int h, Rgb a, Rgb b)
    {
        for (int j = 0; j < h; ++j) {
            // Dividing by h - 1 makes the last row exactly b; a single row takes a, which avoids 0
            // / 0.
            const Rgb c = mix(a, b, h > 1 ? double(j) / (h - 1) : 0.0);
            for (int i = 0; i < w; ++i)
                set(x + i, y + j, c);
        }
    }
    void hgrad(int x, int y, int w, int h, Rgb a, Rgb b)
    {
        for (int i = 0; i < w; ++i) {
            const Rgb c = mix(a, b, w > 1 ? double(i) / (w - 1) : 0.0);
            for (int j = 0; j < h; ++j)
                set(x + i, y + j, c);
        }
    }
    void frame(int x, int y, int w, int h, Rgb c)
    {
        for (int i = x; i < x + w; ++i) {
            set(i, y, c);
            set(i, y + h - 1, c);
        }
        for (int j = y; j < y + h; ++j) {
            set(x, j, c);
            set(x + w - 1, j, c);
        }
    }
    void line(int x0, int y0, int x1, int y1, Rgb c)
    {
        // Bresenham's line: err weighs the steps still owed in x against those in y, with dy held
        // negative so that one sum serves all directions. Both end points are drawn.
        const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            set(x0, y0, c);
            if (x0 == x1 && y0 == y1)
                break;
            // Taken once before the two tests, so that both can pass and give a diagonal step.
            // From (3, 5) to (5, 7), err is 0 and x and y advance together.
            const int e2 = 2 * err;
            if (e2 >= dy) { err += dy; x0 += sx; }
            if (e2 <= dx) { err += dx; y0 += sy; }
        }
    }
    void disc(double cx, double cy, double r, Rgb c)
    {
        // The box scanned is a pixel larger than the circle, so truncating a fractional centre or
        // radius cuts nothing off; the distance test decides.
        for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
            for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    set(x, y, c);
    }
    void ring(double cx, double cy, double r, Rgb c)
    {
        for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
            for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x) {
                const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                // The band lies inside the radius and is 1.2 wide: for r = 6 it takes distances
                // above 4.8 up to 6.
                if (d <= r && d > r - 1.2)
                    set(x, y, c);
            }
    }
    // A 5 x 7 glyph from rows of bits (bit 4 leftmost), scaled by `k`.
    void glyph(int x, int y, const unsigned char rows[7], int k, Rgb c)
    {
        // Column 0 tests bit 4 and column 4 tests bit 0; a set bit becomes a square of k by k
        // pixels.
        for (int j = 0; j < 7; ++j)
            for (int i = 0; i < 5; ++i)
                if (rows[j] & (0x10 >> i))
                    rect(x + i * k, y + j * k, k, k, c);
    }

    std::vector<std::uint8_t> bmp() const
    {
        // Rounds the row up to a multiple of four bytes: 13 pixels take 39 bytes, and (39 + 3) &
        // ~3 gives 40.
        const int stride = (w_ * 3 + 3) & ~3;
        const std::uint32_t dataSize = static_cast<std::uint32_t>(stride) * h_;
        std::vector<std::uint8_t> out;
        // The numbers are split into bytes, low byte first, so the file does not depend on the
        // byte order of the machine.
        auto u16 = [&out](unsigned v) { out.push_back(v & 0xFF); out.push_back((v >> 8) & 0xFF); };
        auto u32 = [&out](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF); };
        out.push_back('B');
        out.push_back('M');
        // The size of the whole file: file header, info header and pixel rows.
        u32(14 + 40 + dataSize);
        u16(0);
        u16(0);
        // The pixels start at byte 54, right after the two headers, because a 24-bit picture has
        // no palette here.
        u32(14 + 40);
        u32(40);
        u32(static_cast<std::uint32_t>(w_));
        u32(static_cast<std::uint32_t>(h_));  // positive: bottom-up rows
        u16(1);
        u16(24);
        u32(0);  // BI_RGB
        u32(dataSize);
        u32(3780);  // 96 dpi
        u32(3780);
        u32(0);
        u32(0);
        // The positive height in the header promises the lowest row first, so the rows are written
        // from the last to the first.
        for (int y = h_ - 1; y >= 0; --y) {
            for (int x = 0; x < w_; ++x) {
                const Rgb c = get(x, y);
                // A BMP pixel is stored as blue, green, red.
                out.push_back(static_cast<std::uint8_t>(c.b));
                out.push_back(static_cast<std::uint8_t>(c.g));
                out.push_back(static_cast<std::uint8_t>(c.r));
            }
            // Fills the row up to the stride that dataSize was computed with; without it the rows
            // after the first would be read shifted.
            for (int p = w_ * 3; p < stride; ++p)
                out.push_back(0);
        }
        return out;
    }

private:
    int w_, h_;
    std::vector<Rgb> px_;
};

const Rgb kWhite{255, 255, 255};
const Rgb kBlack{0, 0, 0};

// Skins are 15 degrees apart, so the hues repeat after 24. Skin 11 gives 370, which hsv brings
// back to 10.
double hueOf(int skin) { return 205.0 + skin * 15.0; }

// Caption colours of a skin: top and bottom of the caption band.
struct CaptionColours {
    // The edge colour outlines the title band and the outer sides; band and bandEdge colour the
    // menu band below it.
    Rgb top, bottom, edge, band, bandEdge;
};

// Both kinds of skin share the pale menu band and differ in the title band: a light one has low
// saturation, a dark one high saturation and lower value.
CaptionColours captionColours(int skin, bool active)
{
    const double h = hueOf(skin);
    const bool light = vornform::art::hasLightCaption(skin);
    CaptionColours c;
    if (light) {
        c.top = hsv(h, 0.18, 0.98);
        c.bottom = hsv(h, 0.35, 0.82);
        c.edge = hsv(h, 0.45, 0.55);
    } else {
        c.top = hsv(h, 0.6, 0.75);
        c.bottom = hsv(h, 0.9, 0.38);
        c.edge = hsv(h, 0.9, 0.3);
    }
    c.band = hsv(h, 0.12, 0.95);
    c.bandEdge = hsv(h, 0.3, 0.75);
    // An inactive caption keeps a quarter of its colour: a channel of 200 whose grey is 124
    // becomes 124 + 76 * 0.25 = 143.
    if (!active) {
        c.top = mix(grey(c.top), c.top, 0.25);
        c.bottom = mix(grey(c.bottom), c.bottom, 0.25);
        c.edge = mix(grey(c.edge), c.edge, 0.25);
        c.band = mix(grey(c.band), c.band, 0.25);
        c.bandEdge = mix(grey(c.bandEdge), c.bandEdge, 0.25);
    }
    return c;
}

// Caption rows: the title band above, the menu band (row 30 on) below.
void captionColumns(Canvas& cv, int x, int w, const CaptionColours& c, bool outerLeft, bool outerRight)
{
    const int h = cv.height();
    cv.vgrad(x, 0, w, 30, c.top, c.bottom);
    cv.vgrad(x, 30, w, h - 30, c.band, mix(c.band, c.bandEdge, 0.5));
    // The edges go on after the gradients, which would paint over them, and the side edges come
    // last so that they run the full height.
    cv.rect(x, 0, w, 1, c.edge);
    cv.rect(x, 29, w, 1, c.edge);
    cv.rect(x, h - 1, w, 1, c.bandEdge);
    if (outerLeft)
        cv.rect(x, 0, 2, h, c.edge);
    if (outerRight)
        cv.rect(x + w - 2, 0, 2, h, c.edge);
}

// Draws a cell of 19 x 20 pixels. The close button has a fixed red hue, the others take the
// skin's. Pressed darkens the face, turns its gradient round and moves the mark one pixel right
// and down.
void captionButton(Canvas& cv, int x, int y, int which, int skin, bool pressed)
{
    const double h = hueOf(skin);
    const bool close = which == 0;
    Rgb face = close ? hsv(8, 0.7, pressed ? 0.6 : 0.85) : hsv(h, 0.45, pressed ? 0.55 : 0.8);
    Rgb face2 = close ? hsv(8, 0.8, pressed ? 0.45 : 0.65) : hsv(h, 0.6, pressed ? 0.4 : 0.6);
    cv.vgrad(x, y, 19, 20, pressed ? face2 : face, pressed ? face : face2);
    cv.frame(x, y, 19, 20, hsv(h, 0.6, 0.25));
    const Rgb ink = kWhite;
    const int o = pressed ? 1 : 0;
    const int gx = x + 5 + o, gy = y + 5 + o;
    switch (which) {
    case 0:  // close: a cross
        // Two diagonals, each two pixels wide, run down nine rows and cross in the middle one,
        // where d = 4 puts both at gx + 4.
        for (int d = 0; d < 9; ++d) {
            cv.rect(gx + d, gy + d, 2, 1, ink);
            cv.rect(gx + 8 - d, gy + d, 2, 1, ink);
        }
        break;
    case 1:  // restore: two windows
        cv.frame(gx + 3, gy, 6, 5, ink);
        // A second row under the top edge thickens it into the window's title bar.
        cv.rect(gx + 3, gy + 1, 6, 1, ink);
        cv.frame(gx, gy + 3, 6, 6, ink);
        cv.rect(gx, gy + 4, 6, 1, ink);
        break;
    case 2:  // maximize: one window
        cv.frame(gx, gy, 9, 9, ink);
        cv.rect(gx, gy + 1, 9, 1, ink);
        break;
    default:  // minimize: a bar
        cv.rect(gx, gy + 7, 7, 2, ink);
        break;
    }
}

// Paints the active caption from column 0 and the inactive one from column 400, with the buttons
// between them. The order counts, because later pieces overwrite the columns they share with
// earlier ones.
Canvas captionStrip(const Entry& e)
{
    Canvas cv(e.width, e.height);
    const int s = e.index;
    for (int pass = 0; pass < 2; ++pass) {
        const int off = pass == 0 ? 0 : 400;
        const CaptionColours c = captionColours(s, pass == 0);
        captionColumns(cv, off + 0, 90, c, true, false);     // left end
        captionColumns(cv, off + 90, 1, c, false, false);    // unused column
        captionColumns(cv, off + 91, 52, c, false, false);   // tiled middle (equal columns)
        // Starts at 140 although the middle reaches 142, so it must be painted after the middle to
        // own those three columns.
        captionColumns(cv, off + 140, 101, c, false, true);  // right end
        // Marks that tell the pieces apart: a glossy cap on the left end and the right end.
        cv.hgrad(off + 2, 2, 86, 3, mix(c.top, kWhite, 0.5), c.top);
        cv.hgrad(off + 143, 2, 95, 3, c.top, mix(c.top, kWhite, 0.5));
    }
    // Unused columns between the buttons and the inactive copy.
    captionColumns(cv, 316, 84, captionColours(s, true), false, false);
    // Caption buttons: close, restore, maximize, minimize; normal and pressed rows.
    for (int b = 0; b < 4; ++b) {
        // Four cells of 19 fill columns 240 to 315, and the filler starts at 316. Column 240 also
        // belongs to the right end, so the buttons must come after it.
        captionButton(cv, 240 + 19 * b, 0, b, s, false);
        captionButton(cv, 240 + 19 * b, 20, b, s, true);
    }
    return cv;
}

// Seven cells, 10 pixels wide, stand side by side; cell n starts at column 10 * n, which is how
// the numbers in the comments below are meant.
Canvas borderStrip(const Entry& e)
{
    Canvas cv(e.width, e.height);
    const CaptionColours c = captionColours(e.index, true);
    const Rgb inner = c.band;
    const Rgb outer = c.edge;
    const Rgb mid = mix(c.bottom, c.band, 0.4);
    // 0 left side, 4 right side: dark outside, light inside.
    cv.hgrad(0, 0, 10, 10, outer, inner);
    cv.hgrad(40, 0, 10, 10, inner, outer);
    // 3 bottom edge.
    cv.vgrad(30, 0, 10, 10, inner, outer);
    // 2 bottom-left and 6 bottom-right corners.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // The larger of the two distances wins, so the corner is dark along both outer sides.
            // Its top row follows the ramp of the left side and its last column that of the bottom
            // edge, so the pieces join without a step.
            const double tl = std::max(1.0 - x / 9.0, y / 9.0);
            cv.set(20 + x, y, mix(inner, outer, tl));
            const double tr = std::max(x / 9.0, y / 9.0);
            cv.set(60 + x, y, mix(inner, outer, tr));
        }
    // 1 and 5 are not used.
    cv.rect(10, 0, 10, 10, mid);
    cv.rect(50, 0, 10, 10, mid);
    return cv;
}

Canvas menuPattern(const Entry& e)
{
    Canvas cv(e.width, e.height);
    // Index 100 is drawn as pattern 0.
    const int n = e.index == 100 ? 0 : e.index;
    const double h = hueOf(n % 24);
    // The hue repeats after 24 patterns, but the saturation goes by n % 5 and n % 3. Pattern 24
    // has the hue of pattern 0 and a top saturation of 0.14 instead of 0.06.
    const Rgb a = hsv(h, 0.06 + (n % 5) * 0.02, 0.99);
    const Rgb b = hsv(h, 0.16 + (n % 3) * 0.04, 0.93);
    cv.vgrad(0, 0, e.width, e.height, a, b);
    // A gutter band on the left of every item (where check marks go).
    cv.rect(0, 0, 24, e.height, mix(b, hsv(h, 0.3, 0.85), 0.6));
    // A darker line in column 24 closes the gutter, which takes columns 0 to 23.
    cv.rect(24, 0, 1, e.height, hsv(h, 0.35, 0.75));
    return cv;
}

Canvas pressBarFill(const Entry& e)
{
    Canvas cv(e.width, e.height);
    const double h = hueOf(e.index);
    // With an odd height the lower half gets the extra row. The two gradients do not meet in
    // colour, which leaves a sharp line across the middle.
    const int half = e.height / 2;
    cv.vgrad(0, 0, e.width, half, hsv(h, 0.25, 1.0), hsv(h, 0.7, 0.85));
    cv.vgrad(0, half, e.width, e.height - half, hsv(h, 0.85, 0.7), hsv(h, 0.6, 0.9));
    return cv;
}

// Draws five cells of 18 x 21 side by side. The colours of a cell are settled first, from the kind
// of face and then the state, and painted afterwards.
Canvas buttonFace(const Entry& e)
{
    Canvas cv(e.width, e.height);
    const int s = e.index;
    const double h = hueOf(s);
    const bool dark = vornform::art::hasDarkButtonFace(s);
    // Cells: normal, hovered, pressed, disabled, focused.
    for (int k = 0; k < 5; ++k) {
        const int x = k * 18;
        Rgb top, bottom, edge;
        if (dark) {
            top = hsv(h, 0.55, 0.62);
            bottom = hsv(h, 0.8, 0.32);
            edge = hsv(h, 0.9, 0.18);
        } else {
            top = hsv(h, 0.06, 1.0);
            bottom = hsv(h, 0.25, 0.86);
            edge = hsv(h, 0.5, 0.5);
        }
        if (k == 1) {
            // Hovered: a dark face lightens; a light face, which has no room to
            // lighten, takes on its hue and deepens, so that the change shows.
            if (dark) {
                top = mix(top, kWhite, 0.35);
                // Dark faces keep their edge colour when hovered; light ones get a stronger edge
                // as well.
                bottom = mix(bottom, hsv(h, 0.5, 0.95), 0.4);
            } else {
                top = hsv(h, 0.22, 0.95);
                bottom = hsv(h, 0.5, 0.78);
                edge = hsv(h, 0.8, 0.55);
            }
        } else if (k == 2) {  // pressed: reversed
            std::swap(top, bottom);
        } else if (k == 3) {  // disabled: grey
            top = grey(top);
            bottom = grey(bottom);
            // Mixed towards white after greying, so that the outline fades along with the face.
            edge = mix(grey(edge), kWhite, 0.4);
        }
        cv.vgrad(x, 0, 18, 21, top, bottom);
        cv.frame(x, 0, 18, 21, edge);
        // The ring lies one pixel inside the frame, on top of the normal colours, which state 4
        // leaves unchanged.
        if (k == 4)  // focused: an inner ring in the skin's hue
            cv.frame(x + 1, 1, 16, 19, hsv(h, 0.9, 0.9));
        // Rounded corners: the outer corner pixels take the cell's neighbour colour.
        const Rgb corner = mix(edge, kWhite, 0.5);
        cv.set(x, 0, corner);
        cv.set(x + 17, 0, corner);
        cv.set(x, 20, corner);
        cv.set(x + 17, 20, corner);
    }
    return cv;
}

// Both directions use the same two colours, from pale to deep; `vertical` turns the gradient and
// the frame is the same.
Canvas thumb(const Entry& e, bool vertical)
{
    Canvas cv(e.width, e.height);
    const double h = hueOf(e.index);
    if (vertical)  // a bar that moves up and down: shading across its height
        cv.vgrad(0, 0, e.width, e.height, hsv(h, 0.2, 1.0), hsv(h, 0.75, 0.6));
    else
        cv.hgrad(0, 0, e.width, e.height, hsv(h, 0.2, 1.0), hsv(h, 0.75, 0.6));
    cv.frame(0, 0, e.width, e.height, hsv(h, 0.9, 0.3));
    return cv;
}

// 5 x 7 glyphs for the toolbox letters and the balloon icons.
const unsigned char kGlyphs[][7] = {
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // C
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // B
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // O
    {0x00, 0x01, 0x02, 0x14, 0x08, 0x00, 0x00},  // tick
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // P
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11},  // W (form)
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},  // !
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},  // ?
    {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},  // i
    {0x11, 0x0A, 0x04, 0x04, 0x0A, 0x11, 0x00},  // x
};

// The index picks the glyph directly, so it must stay below 12, the number of rows in kGlyphs.
// Multiplied by 3, it moves the hue 45 degrees per entry.
Canvas toolbox(const Entry& e)
{
    Canvas cv(e.width, e.height, {192, 192, 192});
    const double h = hueOf(e.index * 3);
    cv.rect(1, 1, 14, 13, hsv(h, 0.5, 0.9));
    cv.frame(1, 1, 14, 13, hsv(h, 0.8, 0.35));
    cv.glyph(6, 4, kGlyphs[e.index], 1, kBlack);
    return cv;
}

Canvas controlIcon(const Entry& e)
{
    Canvas cv(e.width, e.height, {192, 192, 192});
    const double h = hueOf(e.index * 3);
    cv.vgrad(2, 2, 28, 28, hsv(h, 0.3, 1.0), hsv(h, 0.75, 0.7));
    cv.frame(2, 2, 28, 28, hsv(h, 0.9, 0.3));
    // Uses the same glyph as the toolbox picture of that index, three times as large: 15 x 21
    // pixels from (9, 6), which stays inside the frame.
    cv.glyph(9, 6, kGlyphs[e.index], 3, kBlack);
    return cv;
}

Canvas balloonIcon(const Entry& e)
{
    // One colour per index, so the index must lie between 0 and 3.
    static const Rgb colours[4] = {{240, 190, 0}, {40, 100, 220}, {40, 100, 220}, {210, 30, 30}};
    Canvas cv(e.width, e.height, {255, 0, 255});  // magenta: the transparent colour
    if (e.index == 0) {  // exclamation: a triangle
        for (int y = 1; y < 15; ++y) {
            // The triangle widens by two pixels every second row: row 1 is one pixel at column 8,
            // row 14 runs from column 1 to 15.
            const int half = y / 2;
            cv.rect(8 - half, y, 2 * half + 1, 1, colours[0]);
        }
    } else {
        cv.disc(7.5, 7.5, 7.4, colours[e.index]);
    }
    const Rgb ink = e.index == 0 ? kBlack : kWhite;
    // Glyphs 8 to 11 are !, ?, i and x, for indexes 0 to 3. The triangle's mark starts two rows
    // lower, where the shape is wide enough for it.
    cv.glyph(6, e.index == 0 ? 6 : 4, kGlyphs[8 + (e.index == 3 ? 3 : e.index)], 1, ink);
    return cv;
}

// Twelve cells of 13 x 13 are stacked downwards: four looks for each of three values. Cell 6 has
// value 6 / 4 = 1, a tick, and look 6 % 4 = 2.
Canvas checkStrip(const Entry& e)
{
    Canvas cv(e.width, e.height, kWhite);
    const double h = hueOf(e.index);
    for (int cell = 0; cell < 12; ++cell) {
        const int y = cell * 13;
        const int value = cell / 4, look = cell % 4;
        Rgb edge = hsv(h, 0.8, 0.45), top = hsv(h, 0.05, 1.0), bottom = hsv(h, 0.25, 0.9);
        if (look == 1) { top = hsv(h, 0.15, 1.0); bottom = hsv(h, 0.4, 0.95); }
        // This look has the darker colour on top, unlike the others.
        if (look == 2) { top = hsv(h, 0.45, 0.85); bottom = hsv(h, 0.2, 0.95); }
        if (look == 3) { edge = {160, 160, 160}; top = {240, 240, 240}; bottom = {220, 220, 220}; }
        cv.vgrad(0, y, 13, 13, top, bottom);
        cv.frame(0, y, 13, 13, edge);
        const Rgb ink = look == 3 ? Rgb{160, 160, 160} : hsv(h, 0.9, 0.35);
        if (value == 1) {  // a tick
            // Three copies of the tick, one row apart, make a stroke three pixels high. The first
            // goes from (3, 5) down to (5, 7) and up to (9, 3), counted within the cell.
            for (int i = 0; i < 3; ++i) {
                cv.line(3, y + 5 + i, 5, y + 7 + i, ink);
                cv.line(5, y + 7 + i, 9, y + 3 + i, ink);
            }
        } else if (value == 2) {  // a small square
            // Five pixels with a margin of four on each side centre the square in the 13.
            cv.rect(4, y + 4, 5, 5, ink);
        }
    }
    return cv;
}

Canvas optionStrip(const Entry& e)
{
    Canvas cv(e.width, e.height, kWhite);
    const double h = hueOf(e.index);
    for (int cell = 0; cell < 8; ++cell) {
        // Four looks run across and the dot adds a second row: cell 6 lies at x = 26, y = 13 with
        // look 2.
        const int x = (cell % 4) * 13, y = (cell / 4) * 13;
        const int look = cell % 4;
        Rgb edge = hsv(h, 0.8, 0.45), face = hsv(h, 0.1, 1.0);
        if (look == 1) face = hsv(h, 0.3, 1.0);
        if (look == 2) face = hsv(h, 0.45, 0.85);
        if (look == 3) { edge = {160, 160, 160}; face = {235, 235, 235}; }
        // Radius 6 around offset 6 covers pixels 0 to 12, so the disc fills its cell and does not
        // touch the next one.
        cv.disc(x + 6, y + 6, 6.0, face);
        // Drawn after the disc, whose rim it covers.
        cv.ring(x + 6, y + 6, 6.0, edge);
        if (cell >= 4)  // on: a dot
            cv.disc(x + 6, y + 6, 2.2, look == 3 ? Rgb{160, 160, 160} : hsv(h, 0.9, 0.35));
    }
    return cv;
}

Canvas handCursor(const Entry& e)
{
    // A pointing hand on a transparent (magenta) ground; the hot spot is the finger tip.
    Canvas cv(e.width, e.height, {255, 0, 255});
    // The picture is 16 rows of 16 characters, and the loops below index it with these fixed
    // sizes; a change of shape must keep them.
    static const char* rows[] = {
        "......##........",
        ".....#..#.......",
        ".....#..#.......",
        ".....#..#.......",
        ".....#..###.....",
        ".....#..#..##...",
        ".....#..#..#.##.",
        ".##..#..#..#.#.#",
        "#..#.#.........#",
        "#...##.........#",
        ".#.............#",
        "..#............#",
        "..#...........#.",
        "...#..........#.",
        "....#........#..",
        "....##########..",
    };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool ink = rows[y][x] == '#';
            bool inside = false;
            if (!ink) {  // fill between the outline on the row
                const std::string r = rows[y];
                const auto first = r.find('#'), last = r.rfind('#');
                // Inside means strictly between the first and last ink of the row. In the second
                // row these stand at 5 and 8, so columns 6 and 7 turn white and the rest stays
                // magenta. A row without ink has no inside.
                inside = first != std::string::npos && x > int(first) && x < int(last);
            }
            if (ink)
                cv.set(x, y, kBlack);
            else if (inside)
                cv.set(x, y, kWhite);
        }
    return cv;
}

Canvas draw(const Entry& e)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point to
    // a newly added family.
    switch (e.family) {
    case Family::CaptionStrip: return captionStrip(e);
    case Family::BorderStrip: return borderStrip(e);
    case Family::MenuPattern: return menuPattern(e);
    case Family::PressBarFill: return pressBarFill(e);
    case Family::ButtonFaceStrip: return buttonFace(e);
    case Family::VerticalThumb: return thumb(e, true);
    case Family::HorizontalThumb: return thumb(e, false);
    case Family::ToolboxBitmap: return toolbox(e);
    case Family::CheckCellStrip: return checkStrip(e);
    case Family::OptionCellStrip: return optionStrip(e);
    case Family::BalloonIcon: return balloonIcon(e);
    case Family::ControlIcon: return controlIcon(e);
    case Family::Cursor: return handCursor(e);
    }
    // Reached by a family without a case above: it gets a white picture of the entry's size.
    return Canvas(e.width, e.height);
}

} // namespace

// Returns 2 for a wrong call, 1 at the first file that cannot be written and 0 when the catalogue
// is done. Files written before a failure stay.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vornform-artgen OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    for (const Entry& e : vornform::art::catalogue()) {
        const Canvas cv = draw(e);
        const std::vector<std::uint8_t> bytes = cv.bmp();
        const std::filesystem::path file = root / e.path;
        // The code is not looked at here: if the folder is missing, opening the file fails and the
        // test after the writing reports it.
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        // Binary mode keeps line-feed bytes in the pixels from being expanded on Windows; an older
        // file is replaced.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so the test must come after it to catch a write that fails
        // at the end, such as on a full disk.
        out.close();
        if (!out) {
            std::fprintf(stderr, "vornform-artgen: cannot write %s\n", file.string().c_str());
            return 1;
        }
    }
    return 0;
}
