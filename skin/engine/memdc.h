#pragma once
// Off-screen drawing surfaces and colours of the engine: cMemDC (an RGB32 image with a
// painter, which only ever grows), TranslateColor (OLE colours, system colours from the
// application palette) and drawEdge (the 3-D edges of the engine and the controls).
#include <QColor>
#include <QImage>
#include <QRect>
#include <memory>

class QPainter;

namespace vornform {

class MemDC {
public:
    MemDC();
    ~MemDC();
    MemDC(const MemDC&) = delete;
    MemDC& operator=(const MemDC&) = delete;

    // Grows the surface to at least the picture's size and copies the picture to 0, 0.
    void createFromPicture(const QImage& picture);
    // The painter on the surface; null when there is no surface.
    QPainter* hDC();
    QImage& image() { return image_; }
    const QImage& image() const { return image_; }

    int width() const { return w_; }
    int height() const { return h_; }
    // A put only ever enlarges; a rebuild loses the content.
    void setWidth(int w);
    void setHeight(int h);
    // Frees the surface: 0 x 0 again.
    void freeSurface();

private:
    void createSurface(int w, int h);
    QImage image_;
    std::unique_ptr<QPainter> painter_;
    int w_ = 0;
    int h_ = 0;
};

// OLE colour -> &H00BBGGRR, or -1. High byte 0: the value itself; &H800000nn with nn
// 0-30: system colour nn from the application palette; anything else -1.
qint32 translateColor(quint32 oleColour, quint32 palette = 0);
// The same as a QColor (invalid for -1).
QColor toQColor(qint32 rgb);
// &H00BBGGRR of a QColor.
quint32 toOleColour(const QColor& colour);

// One system colour index (0-30): which palette role it takes, or a fixed colour of the
// classic scheme where no role fits.
struct SystemColourSource {
    int index;
    const char* name;      // "COLOR_BTNFACE"
    bool fromPalette;
    int group;             // QPalette::ColorGroup
    int role;              // QPalette::ColorRole
    quint32 fixedRgb;      // &H00BBGGRR when !fromPalette
};
const SystemColourSource (&systemColourTable())[31];

// DrawEdge: edge kinds and sides of the Win32 call.
enum EdgeBits : unsigned {
    BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4, BDR_SUNKENINNER = 0x8,
    EDGE_RAISED = 0x5, EDGE_SUNKEN = 0xA, EDGE_ETCHED = 0x6, EDGE_BUMP = 0x9,
};
enum EdgeSides : unsigned {
    BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8, BF_RECT = 0xF,
};
// Draws the edge inside `r` (left, top, right and bottom exclusive, as a Win32 RECT)
// with system colours by index: raised outer 22/21, raised inner 20/16, sunken outer
// 16/20, sunken inner 21/22 (top-left / bottom-right). The bottom-right colour owns the
// bottom-left and top-right corner pixels. Only the given sides are drawn; an inner
// ring alone lies on the rectangle itself. Returns the rectangle inside the edge.
struct WinRect {
    int left, top, right, bottom;
};
WinRect drawEdge(QPainter& painter, WinRect r, unsigned edge, unsigned sides);

} // namespace vornform
