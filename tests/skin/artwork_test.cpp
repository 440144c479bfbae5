// The artwork as the engine loads it from its resources: every picture of the catalogue
// is a 24-bit bottom-up BMP of its listed size, every skin finds its bitmaps, and the
// layouts that the caption painter and the controls rely on hold.
#include "skin/engine/artwork.h"
#include "skin/engine/catalogue.h"
#include "skin/engine/errors.h"

#include <QFile>
#include <QtEndian>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace vornform;
using art::Family;

namespace {

int luminance(QRgb c)
{
    return (qRed(c) * 30 + qGreen(c) * 59 + qBlue(c) * 11) / 100;
}

} // namespace

TEST(Artwork, EveryEntryIsATwentyFourBitBottomUpBmpOfItsSize)
{
    for (const art::Entry& e : art::catalogue()) {
        SCOPED_TRACE(e.path);
        QFile f(artworkPath(e));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        ASSERT_GE(b.size(), 54);
        EXPECT_EQ(b.left(2), QByteArray("BM"));
        const auto* d = reinterpret_cast<const uchar*>(b.constData());
        EXPECT_EQ(qFromLittleEndian<quint32>(d + 14), 40u) << "info header size";
        EXPECT_EQ(qFromLittleEndian<qint32>(d + 18), e.width);
        EXPECT_EQ(qFromLittleEndian<qint32>(d + 22), e.height) << "positive height: bottom-up rows";
        EXPECT_EQ(qFromLittleEndian<quint16>(d + 28), 24);
        EXPECT_EQ(qFromLittleEndian<quint32>(d + 30), 0u) << "uncompressed";
        const int stride = (e.width * 3 + 3) & ~3;
        EXPECT_EQ(b.size(), 54 + stride * e.height);
        const QImage image(artworkPath(e));
        EXPECT_EQ(image.size(), QSize(e.width, e.height));
    }
}

TEST(Artwork, SkinsZeroToTwentyThreeHaveEveryFamilyAndTwentyFourNone)
{
    const std::pair<int, QSize> families[] = {
        {1100, QSize(640, 50)}, {1200, QSize(70, 10)}, {3000, QSize()},
        {4000, QSize(90, 21)}, {5000, QSize()}, {5100, QSize()}};
    for (const auto& [base, size] : families) {
        for (int skin = 0; skin < 24; ++skin) {
            SCOPED_TRACE(base + skin);
            const QImage image = loadBitmap(base + skin);
            if (size.isValid() && !(base == 1100 && skin == 4)) {
                EXPECT_EQ(image.size(), size);
            }
        }
        EXPECT_TRUE(findBitmap(base + 24).isNull()) << base;
    }
    EXPECT_EQ(loadBitmap(1104).size(), QSize(640, 49));
    EXPECT_EQ(loadBitmap(3020).size(), QSize(85, 20));
    EXPECT_EQ(loadBitmap(5006).size(), QSize(19, 8));
    EXPECT_EQ(loadBitmap(5106).size(), QSize(8, 19));
    EXPECT_EQ(loadBitmap(5101).size(), QSize(8, 20));
}

TEST(Artwork, MenuPatternsAndTheMissingOnes)
{
    for (int n = 1; n <= 30; ++n)
        EXPECT_FALSE(findBitmap(n).isNull()) << n;
    EXPECT_EQ(loadBitmap(100).size(), QSize(500, 16));
    EXPECT_EQ(loadBitmap(19).size(), QSize(1024, 16));
    EXPECT_EQ(loadBitmap(11).size(), QSize(291, 7));
    EXPECT_FALSE(findBitmap(32).isNull());
    for (int missing : {0, 31, 33, 99, 255, 1124, 30008}) {
        try {
            loadBitmap(missing);
            ADD_FAILURE() << "no error for " << missing;
        } catch (const VbError& e) {
            EXPECT_EQ(e.number, 326) << missing;
        }
    }
}

TEST(Artwork, CaptionStripLayout)
{
    for (int skin = 0; skin < 24; ++skin) {
        SCOPED_TRACE(skin);
        const QImage strip = loadBitmap(1100 + skin);
        // Button cells: the pressed row differs from the normal row, and the four
        // buttons differ from each other.
        for (int b = 0; b < 4; ++b) {
            const QImage normal = strip.copy(240 + 19 * b, 0, 19, 20);
            const QImage pressed = strip.copy(240 + 19 * b, 20, 19, 20);
            EXPECT_NE(normal, pressed) << "button " << b;
            if (b > 0) {
                EXPECT_NE(normal, strip.copy(240 + 19 * (b - 1), 0, 19, 20));
            }
        }
        // The inactive copy 400 columns to the right differs from the active pieces.
        EXPECT_NE(strip.copy(0, 0, 90, strip.height()), strip.copy(400, 0, 90, strip.height()));
        EXPECT_NE(strip.copy(140, 0, 100, strip.height()), strip.copy(540, 0, 100, strip.height()));
        // The tiled middle piece is made of equal columns, so tiling shows no seam.
        const QImage first = strip.copy(91, 0, 1, strip.height());
        for (int x = 92; x <= 142; ++x)
            EXPECT_EQ(strip.copy(x, 0, 1, strip.height()), first) << x;
        // Light captions carry a dark title, the others a white one.
        const int middle = luminance(strip.pixel(100, 15));
        if (art::hasLightCaption(skin))
            EXPECT_GT(middle, 150);
        else
            EXPECT_LT(middle, 150);
    }
}

TEST(Artwork, ButtonFacesAndControlStrips)
{
    for (int skin = 0; skin < 24; ++skin) {
        SCOPED_TRACE(skin);
        const QImage face = loadBitmap(4000 + skin);
        for (int a = 0; a < 5; ++a)
            for (int b = a + 1; b < 5; ++b)
                EXPECT_NE(face.copy(18 * a, 0, 18, 21), face.copy(18 * b, 0, 18, 21)) << a << " " << b;
        // The hovered cell stands out from the normal one in every colour channel.
        double change[3] = {0, 0, 0};
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 18; ++x) {
                const QRgb normal = face.pixel(x, y), hovered = face.pixel(18 + x, y);
                change[0] += std::abs(qRed(normal) - qRed(hovered));
                change[1] += std::abs(qGreen(normal) - qGreen(hovered));
                change[2] += std::abs(qBlue(normal) - qBlue(hovered));
            }
        for (double c : change)
            EXPECT_GE(c / (18 * 21), 12.0);
        const int faceMiddle = luminance(face.pixel(9, 10));
        if (art::hasDarkButtonFace(skin))
            EXPECT_LT(faceMiddle, 128);
        else
            EXPECT_GT(faceMiddle, 160);

        const QImage check = loadPicture(Family::CheckCellStrip, skin);
        ASSERT_EQ(check.size(), QSize(13, 156));
        for (int a = 0; a < 12; ++a)
            for (int b = a + 1; b < 12; ++b)
                EXPECT_NE(check.copy(0, 13 * a, 13, 13), check.copy(0, 13 * b, 13, 13)) << a << " " << b;
        const QImage option = loadPicture(Family::OptionCellStrip, skin);
        ASSERT_EQ(option.size(), QSize(52, 26));
        for (int a = 0; a < 8; ++a)
            for (int b = a + 1; b < 8; ++b)
                EXPECT_NE(option.copy(13 * (a % 4), 13 * (a / 4), 13, 13),
                          option.copy(13 * (b % 4), 13 * (b / 4), 13, 13)) << a << " " << b;
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(loadPicture(Family::BalloonIcon, i).size(), QSize(16, 16));
    EXPECT_TRUE(loadPicture(Family::BalloonIcon, 4).isNull());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(loadBitmap(30000 + i).size(), QSize(16, 15));
        EXPECT_EQ(loadPicture(Family::ControlIcon, i).size(), QSize(32, 32));
    }
    EXPECT_EQ(loadPicture(Family::Cursor, 0).size(), QSize(32, 32));
}

// Each picture is decoded once and then shared: a caller that draws into its copy must
// leave the next load, of the same id or through the family, as the resource holds it.
TEST(Artwork, ALoadedPictureDrawnIntoLeavesLaterLoadsAsTheResourceHoldsThem)
{
    const struct {
        int id;
        Family family;
        int index;
    } cases[] = {{19, Family::MenuPattern, 19}, {1104, Family::CaptionStrip, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto entry = art::bitmapById(c.id);
        ASSERT_TRUE(entry);
        const QImage resource(artworkPath(*entry));
        ASSERT_FALSE(resource.isNull());

        QImage first = findBitmap(c.id);
        ASSERT_EQ(first, resource);
        first.fill(Qt::magenta);
        QImage picture = loadPicture(c.family, c.index);
        EXPECT_EQ(picture, resource) << "through the family";
        picture.setPixel(0, 0, qRgb(1, 2, 3));
        EXPECT_EQ(loadBitmap(c.id), resource);
        EXPECT_EQ(findBitmap(c.id), resource);
    }
}
