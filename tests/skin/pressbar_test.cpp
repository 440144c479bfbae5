// The press bar as a host meets it: made by the class factory on a host form, sized,
// driven by its members and its property bag; what it shows is read from its parts and
// from its drawing.
#include "enginefixture.h"
#include "skin/controls/registercontrols.h"
#include "skin/controls/vornpressbar.h"
#include "skin/engine/artwork.h"
#include "skin/engine/classtable.h"
#include "skin/engine/librarycore.h"

#include <QWidget>

using namespace vornform;

namespace {

constexpr qint32 dValue = 0x6803000b, dMax = 0x6803000a, dMin = 0x68030009, dBackColor = 0x68030008,
                 dStyle = 0x68030007, dBorderStyle = 0x68030006, dFillColor = 0x68030002, dFillStyle = 0x68030001,
                 dForeColor = 0x68030000;

class PressBarTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        registerControls(library);
        form = std::make_unique<QWidget>();
        form->resize(400, 200);
        form->show();
    }
    void TearDown() override
    {
        form.reset();
        EngineFixture::TearDown();
    }

    VornPressBar* make(int width, const QVariantMap* bag = nullptr)
    {
        const ClassInfo* info = classByName(QStringLiteral("VornPressBar"));
        Control* control = nullptr;
        EXPECT_EQ(library.create(info->clsid, info->iid, form.get(), &control), kOk);
        auto* bar = dynamic_cast<VornPressBar*>(control);
        if (bag) {
            Failure failure;
            EXPECT_TRUE(bar->readProperties(*bag, failure)) << failure.number;
        } else {
            bar->initNew();
        }
        bar->setGeometry(10, 10, width, 25);
        bar->show();
        QObject::connect(bar, &ControlBase::propertyChanged, bar, [this](const QString& key) { reports << key; });
        return bar;
    }
    static Failure put(VornPressBar* bar, qint32 id, const QVariant& v)
    {
        QVariantList args{v};
        QVariant result;
        Failure failure;
        bar->invoke(id, CallKind::PropertyPut, args, result, failure);
        return failure;
    }
    static QVariant get(VornPressBar* bar, qint32 id)
    {
        QVariantList args;
        QVariant result;
        Failure failure;
        bar->invoke(id, CallKind::PropertyGet, args, result, failure);
        return result;
    }

    LibraryCore library;
    std::unique_ptr<QWidget> form;
    QStringList reports;
};

// Width (pixels; twips are 15 times as many), maximum and value -> step, fill in twips
// and pixels, and the text, which shows the value itself.
TEST_F(PressBarTest, StepFillAndText)
{
    struct Case {
        int width, max, value, step, fillTwips, fillPixels;
        const char* text;
    };
    const Case cases[] = {
        {153, 100, 50, 23, 1150, 77, " 50%"},     // 2295 twips: 22.95 rounds to 23
        {150, 100, 50, 22, 1100, 73, " 50%"},     // 2250 twips: 22.5 to the even 22
        {153, 200, 100, 11, 1100, 73, " 100%"},   // less than half the bar
        {153, 100, 150, 23, 3450, 230, " 150%"},  // wider than the bar: clipped when drawn
        {153, 100, 100, 23, 2300, 153, " 100%"},  // the maximum passes the edge
        {153, -100, -5, -23, 115, 8, "-5%"},
        {153, 100, 0, 23, 0, 0, " 0%"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.width << " " << k.max << " " << k.value);
        VornPressBar* bar = make(k.width);
        ASSERT_EQ(put(bar, dMax, k.max).number, 0);
        reports.clear();
        ASSERT_EQ(put(bar, dValue, k.value).number, 0);
        EXPECT_EQ(bar->step(), k.step);
        EXPECT_EQ(bar->fillTwips(), QRect(15, 15, k.fillTwips, 25 * 15 - 30));
        EXPECT_EQ(bar->fillPixels(), QRect(1, 1, k.fillPixels, 23));
        EXPECT_EQ(bar->text(), QString::fromLatin1(k.text));
        EXPECT_EQ(get(bar, dValue).toInt(), k.value);
        EXPECT_EQ(reports, QStringList{QStringLiteral("Value")});
    }
}

// A refused value changes nothing: not the value, the fill, the step or the text.
TEST_F(PressBarTest, RefusedValuesChangeNothing)
{
    struct Case {
        int max;
        QVariant value;
        int error;
    };
    const Case cases[] = {
        {0, 10, 11},                       // maximum 0: division by zero
        {100, -1, 380},                    // a negative fill
        {1, 2147483647, 6},                // a fill beyond 32 bits
        {100, QStringLiteral("half"), 13},
        {100, 4294967296.0, 6},            // a value beyond 32 bits
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value.toString().toStdString());
        VornPressBar* bar = make(153);
        ASSERT_EQ(put(bar, dValue, 40).number, 0);
        ASSERT_EQ(put(bar, dMax, k.max).number, 0);
        reports.clear();
        EXPECT_EQ(put(bar, dValue, k.value).number, k.error);
        EXPECT_EQ(get(bar, dValue).toInt(), 40);
        EXPECT_EQ(bar->fillTwips().width(), 920);
        EXPECT_EQ(bar->step(), 23);
        EXPECT_EQ(bar->text(), QStringLiteral(" 40%"));
        EXPECT_TRUE(reports.isEmpty());
    }
}

TEST_F(PressBarTest, MaxKeepsTheFillAndAResizeEmptiesIt)
{
    VornPressBar* bar = make(153);
    put(bar, dValue, 50);
    reports.clear();
    put(bar, dMax, 200);
    put(bar, dMin, 10);
    EXPECT_EQ(reports, (QStringList{QStringLiteral("Max"), QStringLiteral("Min")}));
    EXPECT_EQ(bar->fillTwips().width(), 1150);
    bar->resize(200, 30);
    EXPECT_EQ(bar->fillTwips(), QRect(15, 15, 0, 30 * 15 - 30));
    EXPECT_EQ(bar->text(), QStringLiteral(" 50%"));
}

TEST_F(PressBarTest, NewBarShowsSkinTwoUntilStyleIsSet)
{
    VornPressBar* bar = make(153);
    EXPECT_EQ(get(bar, dStyle).toInt(), 0);
    EXPECT_EQ(bar->fillPicture(), loadBitmap(3002));
    reports.clear();
    EXPECT_EQ(put(bar, dStyle, 20).number, 0);
    EXPECT_EQ(bar->fillPicture(), loadBitmap(3020));
    EXPECT_EQ(reports, QStringList{QStringLiteral("Style")});
    // A skin without a fill bitmap is refused and keeps the last.
    EXPECT_EQ(put(bar, dStyle, 24).number, 326);
    EXPECT_EQ(put(bar, dStyle, -1).number, 326);
    EXPECT_EQ(get(bar, dStyle).toInt(), 20);
    EXPECT_EQ(bar->fillPicture(), loadBitmap(3020));
}

TEST_F(PressBarTest, LoadedValueShowsAnEmptyBarUntilSet)
{
    const QVariantMap bag{{QStringLiteral("Value"), 40}, {QStringLiteral("Style"), 7}};
    VornPressBar* bar = make(153, &bag);
    EXPECT_EQ(get(bar, dValue).toInt(), 40);
    EXPECT_EQ(bar->text(), QStringLiteral("0%"));
    EXPECT_EQ(bar->fillTwips().width(), 0);
    EXPECT_EQ(bar->fillPicture(), loadBitmap(3007));
    EXPECT_EQ(bar->writeProperties(), bag);
    // A stored skin without a bitmap loads as skin 0.
    const QVariantMap bad{{QStringLiteral("Style"), 31}};
    VornPressBar* other = make(153, &bad);
    EXPECT_EQ(get(other, dStyle).toInt(), 0);
    EXPECT_EQ(other->fillPicture(), loadBitmap(3000));
    // A bag with a value of the wrong kind is refused and changes nothing.
    const QVariantMap wrong{{QStringLiteral("Max"), 5}, {QStringLiteral("Shape"), QStringLiteral("round")}};
    Failure failure;
    EXPECT_FALSE(other->readProperties(wrong, failure));
    EXPECT_EQ(failure.number, 13);
    EXPECT_EQ(get(other, dMax).toInt(), 100);
}

TEST_F(PressBarTest, BagWritesOnlyWhatDiffersFromItsDefault)
{
    const QVariantMap none;
    VornPressBar* bar = make(153, &none);
    EXPECT_TRUE(bar->writeProperties().isEmpty());
    put(bar, dBackColor, 0x8000000F);
    put(bar, dForeColor, 255);
    put(bar, dBorderStyle, 6);
    put(bar, dMax, 250);
    EXPECT_EQ(bar->writeProperties(),
              (QVariantMap{{QStringLiteral("ForeColor"), 255}, {QStringLiteral("BorderStyle"), 6}, {QStringLiteral("Max"), 250}}));
    // A new bar keeps its parts' design values, which differ from the bag's defaults.
    VornPressBar* fresh = make(153);
    const QVariantMap saved = fresh->writeProperties();
    EXPECT_EQ(saved.value(QStringLiteral("BackColor")).toLongLong(), 0xE0E0E0);
    EXPECT_EQ(saved.value(QStringLiteral("ForeColor")).toLongLong(), 0);
    EXPECT_EQ(saved.value(QStringLiteral("FillStyle")).toInt(), 0);
    EXPECT_EQ(make(153, &saved)->writeProperties(), saved);
}

TEST_F(PressBarTest, DrawsTheFillOverTheBoxClippedAtTheEdge)
{
    VornPressBar* bar = make(153);
    put(bar, dBorderStyle, 0);
    put(bar, dFillStyle, 0);
    put(bar, dFillColor, 0x0000FF);  // red box
    put(bar, dForeColor, 0xFF0000);
    const QImage empty = bar->render();
    EXPECT_EQ(empty.pixelColor(20, 20), QColor(255, 0, 0));
    EXPECT_EQ(empty.pixelColor(140, 20), QColor(255, 0, 0));
    put(bar, dValue, 150);
    const QImage full = bar->render();
    const QImage fill = loadBitmap(3002).scaled(230, 23);
    EXPECT_EQ(full.pixelColor(20, 20), fill.pixelColor(19, 19));
    EXPECT_EQ(full.pixelColor(151, 12), fill.pixelColor(150, 11));
    EXPECT_EQ(full.size(), QSize(153, 25));
    // The text is drawn in its colour, centred as the last layout placed it.
    bool blue = false;
    for (int x = 0; x < full.width() && !blue; ++x)
        for (int y = 0; y < full.height() && !blue; ++y)
            blue = full.pixelColor(x, y) == QColor(0, 0, 255);
    EXPECT_TRUE(blue);
    EXPECT_EQ(VornPressBar::helpText(dValue), QStringLiteral("进度条的当前值"));
}

// The box as the bag and the members describe it: shape, outline style and width, fill.
TEST_F(PressBarTest, BoxShapesAndOutlines)
{
    const QColor green(0, 255, 0), blue(0, 0, 255), red(255, 0, 0);
    struct Case {
        int shape, borderStyle, borderWidth;
        QPoint at;
        QColor expected;
    };
    const Case cases[] = {
        {0, 1, 1, {0, 12}, blue},   {0, 1, 1, {0, 0}, blue},    {0, 1, 1, {1, 12}, red},
        {0, 0, 1, {0, 12}, red},    // no outline: the fill reaches the edge
        {4, 1, 1, {0, 0}, green},   // a rounded corner shows the control's background
        {4, 1, 1, {0, 12}, blue},
        {0, 6, 3, {2, 12}, blue},   {0, 6, 3, {3, 12}, red},    // inside solid: the pen within the box
        {3, 1, 1, {5, 12}, green},  {3, 1, 1, {76, 12}, red},   // a circle in the middle
        {1, 1, 1, {76, 1}, red},    {1, 1, 1, {30, 12}, green}, // a square in the middle
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.shape << " " << k.borderStyle << " " << k.borderWidth << " at " << k.at.x() << "," << k.at.y());
        const QVariantMap bag{{QStringLiteral("Shape"), k.shape}, {QStringLiteral("BorderStyle"), k.borderStyle},
                              {QStringLiteral("BorderWidth"), k.borderWidth}, {QStringLiteral("BackColor"), 0x00FF00},
                              {QStringLiteral("BorderColor"), 0xFF0000}, {QStringLiteral("FillColor"), 0x0000FF},
                              {QStringLiteral("FillStyle"), 0}};
        VornPressBar* bar = make(153, &bag);
        EXPECT_EQ(bar->render().pixelColor(k.at), k.expected);
    }
    // A hatch leaves the control's background between its lines.
    const QVariantMap hatch{{QStringLiteral("Shape"), 0}, {QStringLiteral("BackColor"), 0x00FF00},
                            {QStringLiteral("FillColor"), 0x0000FF}, {QStringLiteral("FillStyle"), 2}};
    const QImage image = make(153, &hatch)->render();
    int redRows = 0, greenRows = 0;
    for (int y = 2; y < 23; ++y)
        (image.pixelColor(60, y) == red ? redRows : greenRows) += 1;
    EXPECT_GT(redRows, 0);
    EXPECT_GT(greenRows, redRows);
}

} // namespace
