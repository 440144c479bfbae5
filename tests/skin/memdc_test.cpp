// Drawing surfaces that only grow, OLE colour translation under a set palette, and the
// 3-D edges by system colour.
#include "skin/engine/memdc.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

using namespace vornform;

// Tests the drawing helpers by reading back sizes, colours and single pixels. The MemDC tests size
// a surface directly or from a picture and check that it grows but does not shrink. The palette
// tests install known colours for the whole application, then check how OLE colours translate and
// which system colour drawEdge puts on each side of a rectangle. Those expectations hold only
// under the fixture's palette, which is put back after each test.
TEST(MemDC, SurfaceOnlyGrows)
{
    MemDC dc;
    EXPECT_EQ(dc.hDC(), nullptr) << "no surface before the first size";
    dc.setWidth(100);
    dc.setHeight(30);
    EXPECT_EQ(dc.width(), 100);
    EXPECT_EQ(dc.height(), 30);
    // Smaller values are ignored in each direction separately, so the surface stays 100 x 30.
    dc.setWidth(50);
    dc.setHeight(10);
    EXPECT_EQ(dc.width(), 100);
    EXPECT_EQ(dc.height(), 30);
    // The painter is used on the next line, so a null one has to end the test here.
    ASSERT_NE(dc.hDC(), nullptr);
    dc.hDC()->fillRect(0, 0, 100, 30, Qt::red);
    dc.setWidth(120);  // a rebuild loses the content
    EXPECT_EQ(dc.width(), 120);
    // Growing the width leaves the height as it was.
    EXPECT_EQ(dc.height(), 30);
    EXPECT_NE(dc.image().pixel(5, 5), QColor(Qt::red).rgb());
}

TEST(MemDC, CreateFromPicture)
{
    QImage big(640, 50, QImage::Format_RGB32);
    big.fill(QColor(10, 20, 30));
    // Marks the last pixel, so the check at (639, 49) proves that the copy reaches the far corner.
    big.setPixel(639, 49, qRgb(1, 2, 3));
    MemDC dc;
    dc.createFromPicture(big);
    EXPECT_EQ(dc.width(), 640);
    EXPECT_EQ(dc.height(), 50);
    EXPECT_EQ(dc.image().pixel(639, 49), qRgb(1, 2, 3));

    QImage small(70, 10, QImage::Format_RGB32);
    small.fill(QColor(200, 100, 50));
    dc.createFromPicture(small);
    EXPECT_EQ(dc.width(), 640) << "a smaller picture keeps the size";
    EXPECT_EQ(dc.height(), 50);
    // (69, 9) is the last pixel of the 70 x 10 picture; (70, 9) and (69, 10) are its first
    // neighbours to the right and below, which must still show the big picture.
    EXPECT_EQ(dc.image().pixel(69, 9), qRgb(200, 100, 50));
    EXPECT_EQ(dc.image().pixel(70, 9), qRgb(10, 20, 30)) << "only the top-left 70 x 10 change";
    EXPECT_EQ(dc.image().pixel(69, 10), qRgb(10, 20, 30));
}

// Gives each role its own colour so that a result tells which role was read. The greys equal the
// system colour index they stand for, such as 16 for Dark and 20 for Light. Button has three
// different components instead, which would expose swapped red and blue.
class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the change, since the palette belongs to the application and later tests in
        // the same process would otherwise inherit it.
        saved_ = QGuiApplication::palette();
        QPalette p;
        p.setColor(QPalette::Button, QColor(1, 2, 3));
        p.setColor(QPalette::Dark, QColor(16, 16, 16));
        p.setColor(QPalette::ButtonText, QColor(18, 18, 18));
        p.setColor(QPalette::Light, QColor(20, 20, 20));
        p.setColor(QPalette::Shadow, QColor(21, 21, 21));
        p.setColor(QPalette::Midlight, QColor(22, 22, 22));
        p.setColor(QPalette::Highlight, QColor(13, 13, 13));
        p.setColor(QPalette::ToolTipBase, QColor(24, 24, 24));
        p.setColor(QPalette::WindowText, QColor(8, 8, 8));
        QApplication::setPalette(p);
    }
    void TearDown() override { QApplication::setPalette(saved_); }
    QPalette saved_;
};

TEST_F(PaletteTest, TranslateColor)
{
    struct Case {
        quint32 ole;
        // Signed, because -1 reports a colour that does not translate; valid results have a zero
        // top byte and so are not negative.
        qint32 expected;
    };
    // A top byte of 0x80 makes the rest a system colour index: 0x80000010 is index 16, whose grey
    // 16 gives 0x00101010. Red is in the low byte, so RGB(1, 2, 3) becomes 0x00030201. With a top
    // byte of 0 the value passes through unchanged.
    const Case cases[] = {
        {0x00E0E0E0, 0x00E0E0E0},
        {0x00000000, 0},
        {0x8000000F, 0x00030201},  // button face: RGB(1, 2, 3)
        {0x80000010, 0x00101010},
        {0x80000012, 0x00121212},
        {0x80000014, 0x00141414},
        {0x80000015, 0x00151515},
        {0x80000016, 0x00161616},
        {0x8000000D, 0x000D0D0D},
        {0x80000018, 0x00181818},
        {0x80000008, 0x00080808},
        {0x80000001, 0x00A56E3A},  // desktop: a fixed colour of the classic scheme
        {0x8000001F, -1},          // no system colour 31
        {0x80000100, -1},
        {0x01000005, -1},          // palette index without a palette
        {0xFF000000, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translateColor(c.ole), c.expected) << std::hex << c.ole;
    // Every index 0-30 gives a colour.
    for (quint32 i = 0; i <= 30; ++i)
        EXPECT_GE(translateColor(0x80000000u | i), 0) << i;
    EXPECT_EQ(toOleColour(QColor(1, 2, 3)), 0x030201u);
    EXPECT_EQ(toQColor(0x030201), QColor(1, 2, 3));
    // The failure value carries over as an invalid QColor, not as black or white.
    EXPECT_FALSE(toQColor(-1).isValid());
}

TEST_F(PaletteTest, DrawEdgeRingsAndCorners)
{
    // Each case starts from a fresh white image, so a white pixel means that drawEdge left it
    // alone.
    auto canvas = [] {
        QImage img(10, 8, QImage::Format_RGB32);
        img.fill(Qt::white);
        return img;
    };
    const QRgb c16 = qRgb(16, 16, 16), c20 = qRgb(20, 20, 20), c21 = qRgb(21, 21, 21), c22 = qRgb(22, 22, 22);

    QImage img = canvas();
    {
        // The inner block ends the painter before the pixels are read and before img is replaced,
        // which must not happen while a painter is active on it.
        QPainter p(&img);
        // Right and bottom are exclusive: 10 x 8 ends at pixel (9, 7). Two rings of one pixel each
        // take 2 off every side, leaving 2, 2, 8, 6.
        const WinRect inner = drawEdge(p, {0, 0, 10, 8}, EDGE_RAISED, BF_RECT);
        EXPECT_EQ(inner.left, 2);
        EXPECT_EQ(inner.top, 2);
        EXPECT_EQ(inner.right, 8);
        EXPECT_EQ(inner.bottom, 6);
    }
    // Outer ring: 22 top-left, 21 bottom-right, which owns the bottom-left and top-right
    // corners.
    EXPECT_EQ(img.pixel(0, 0), c22);
    EXPECT_EQ(img.pixel(5, 0), c22);
    EXPECT_EQ(img.pixel(0, 4), c22);
    EXPECT_EQ(img.pixel(9, 0), c21);
    EXPECT_EQ(img.pixel(0, 7), c21);
    EXPECT_EQ(img.pixel(9, 7), c21);
    // Inner ring: 20 top-left, 16 bottom-right.
    EXPECT_EQ(img.pixel(1, 1), c20);
    // The inner ring shares its corners the same way: top-right (8, 1) and bottom-left (1, 6) go
    // to the bottom-right colour.
    EXPECT_EQ(img.pixel(8, 1), c16);
    EXPECT_EQ(img.pixel(1, 6), c16);
    EXPECT_EQ(img.pixel(4, 4), qRgb(255, 255, 255));

    img = canvas();
    {
        QPainter p(&img);
        drawEdge(p, {0, 0, 10, 8}, EDGE_SUNKEN, BF_RECT);
    }
    // Sunken puts 16 and 20 on the outer ring and 21 and 22 on the inner one, top-left colour
    // first.
    EXPECT_EQ(img.pixel(0, 0), c16);
    EXPECT_EQ(img.pixel(9, 7), c20);
    EXPECT_EQ(img.pixel(1, 1), c21);
    EXPECT_EQ(img.pixel(8, 6), c22);

    // A lone inner ring lies on the rectangle itself.
    img = canvas();
    {
        QPainter p(&img);
        drawEdge(p, {0, 0, 10, 8}, BDR_RAISEDINNER, BF_RECT);
    }
    EXPECT_EQ(img.pixel(0, 0), c20);
    EXPECT_EQ(img.pixel(9, 7), c16);
    // With no outer ring drawn, the pixel one step in stays white.
    EXPECT_EQ(img.pixel(1, 1), qRgb(255, 255, 255));

    // Only the given sides: top and bottom.
    img = canvas();
    {
        QPainter p(&img);
        drawEdge(p, {0, 0, 10, 8}, BDR_SUNKENOUTER, BF_TOP | BF_BOTTOM);
    }
    // Column 3 is away from the corners, so it shows the top and bottom lines alone.
    EXPECT_EQ(img.pixel(3, 0), c16);
    EXPECT_EQ(img.pixel(3, 7), c20);
    EXPECT_EQ(img.pixel(0, 3), qRgb(255, 255, 255)) << "no left side";
    EXPECT_EQ(img.pixel(9, 3), qRgb(255, 255, 255)) << "no right side";
}
