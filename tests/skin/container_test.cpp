// The container as a host meets it: made by the class factory on a host form, sized and
// shown, driven by its members and its property bag; what it draws is read from its
// kept image and its header's.
#include "enginefixture.h"
#include "skin/controls/registercontrols.h"
#include "skin/controls/vorncontainr.h"
#include "skin/engine/classtable.h"
#include "skin/engine/librarycore.h"
#include "skin/engine/memdc.h"

#include <QWidget>

using namespace vornform;

namespace {

constexpr qint32 dBackDarkColor = 0x68030008, dBackLightColor = 0x68030007, dBorderColor = 0x68030006,
                 dCaption = 0x68030005, dHeaderDarkColor = 0x68030004, dHeaderLightColor = 0x68030003,
                 dStyle = 0x68030002, dTextColor = 0x68030001, dTheme = 0x68030000;
const qint32 kColourIds[6] = {dHeaderLightColor, dHeaderDarkColor, dBackLightColor, dBackDarkColor, dBorderColor, dTextColor};

QColor rgb(quint32 ole)
{
    return toQColor(translateColor(ole));
}

class ContainerTest : public FormFixture {
protected:
    VornContainr* make(QSize size = {165, 128}, const QVariantMap* bag = nullptr)
    {
        const ClassInfo* info = classByName(QStringLiteral("VornContainr"));
        Control* control = nullptr;
        EXPECT_EQ(library.create(info->clsid, info->iid, form.get(), &control), kOk);
        auto* c = dynamic_cast<VornContainr*>(control);
        if (bag) {
            Failure failure;
            EXPECT_TRUE(c->readProperties(*bag, failure)) << failure.number;
        } else {
            c->initNew();
        }
        c->setGeometry(QRect(QPoint(10, 10), size));
        c->show();
        QObject::connect(c, &ControlBase::propertyChanged, c, [this](const QString& key) { reports << key; });
        return c;
    }
    static Failure put(VornContainr* c, qint32 id, const QVariant& v)
    {
        QVariantList args{v};
        QVariant result;
        Failure failure;
        c->invoke(id, CallKind::PropertyPut, args, result, failure);
        return failure;
    }
    static quint32 get(VornContainr* c, qint32 id)
    {
        QVariantList args;
        QVariant result;
        Failure failure;
        c->invoke(id, CallKind::PropertyGet, args, result, failure);
        return result.toUInt();
    }
    static QColor face() { return rgb(0x8000000Fu); }

    QStringList reports;
};

TEST_F(ContainerTest, ThemeSetsTheSixColoursEachReportedAndRepainted)
{
    VornContainr* c = make();
    const int before = c->repaints();
    EXPECT_EQ(put(c, dTheme, 6).number, 0);
    EXPECT_EQ(reports, (QStringList{"Theme", "HeaderLightColor", "HeaderDarkColor", "BackLightColor",
                                    "BackDarkColor", "BorderColor", "TextColor"}));
    EXPECT_EQ(c->repaints() - before, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(get(c, kColourIds[i]), VornContainr::themeColours(6)[i]) << i;
    EXPECT_EQ(c->headerImage().pixelColor(5, 0), QColor(253, 226, 210));
    EXPECT_EQ(c->surface().pixelColor(0, 0), QColor(250, 192, 159));

    // A theme outside the table is kept and sets nothing.
    reports.clear();
    EXPECT_EQ(put(c, dTheme, 12).number, 0);
    EXPECT_EQ(get(c, dTheme), 12u);
    EXPECT_EQ(reports, QStringList{"Theme"});
    EXPECT_EQ(get(c, dHeaderLightColor), VornContainr::themeColours(6)[0]);

    // A single colour afterwards leaves the theme as it was.
    put(c, dTheme, 2);
    put(c, dBorderColor, 0x0000FF);
    EXPECT_EQ(get(c, dTheme), 2u);
    EXPECT_EQ(c->surface().pixelColor(0, 0), QColor(255, 0, 0));
}

TEST_F(ContainerTest, LoadingStoresFieldsAndNeverAppliesTheTheme)
{
    const QVariantMap bag{{QStringLiteral("Theme"), 3}};
    VornContainr* c = make({165, 128}, &bag);
    EXPECT_EQ(get(c, dTheme), 3u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(get(c, kColourIds[i]), VornContainr::themeColours(0)[i]) << i;
    EXPECT_EQ(c->writeProperties(), bag);
    const QVariantMap full{{QStringLiteral("Caption"), QStringLiteral("面板")}, {QStringLiteral("Style"), 1},
                           {QStringLiteral("TextColor"), 255}};
    VornContainr* d = make({165, 128}, &full);
    EXPECT_EQ(d->writeProperties(), full);
    EXPECT_FALSE(d->headerVisible());
    // A bag with a value of the wrong kind is refused and changes nothing.
    const QVariantMap wrong{{QStringLiteral("Style"), 0}, {QStringLiteral("BorderColor"), QVariantList{1}}};
    Failure failure;
    EXPECT_FALSE(d->readProperties(wrong, failure));
    EXPECT_EQ(failure.number, 13);
    EXPECT_EQ(get(d, dStyle), 1u);
}

TEST_F(ContainerTest, HeaderAndBodyGradients)
{
    VornContainr* c = make();
    ASSERT_TRUE(c->headerVisible());
    EXPECT_EQ(c->headerGeometry(), QRect(1, 1, 163, 23));
    const QImage& header = c->headerImage();
    EXPECT_EQ(header.pixelColor(0, 0), rgb(0xF7E0D3));
    EXPECT_EQ(header.pixelColor(162, 22), rgb(0xEDC5A7));
    EXPECT_EQ(c->captionColour(), rgb(0x7B2D02));
    const QImage& body = c->surface();
    EXPECT_EQ(body.pixelColor(5, 23), face());           // under the header
    EXPECT_EQ(body.pixelColor(5, 24), rgb(0xFCF4EF));    // the body's first row
    EXPECT_EQ(body.pixelColor(5, 126), rgb(0xFAE8DC));   // height - 2 reaches the dark colour
    // Each row is a line from x 0 to the body's width, its end point not drawn.
    EXPECT_EQ(body.pixelColor(162, 60), body.pixelColor(5, 60));
    EXPECT_EQ(body.pixelColor(163, 60), face());
    for (QPoint border : {QPoint(0, 0), QPoint(164, 0), QPoint(0, 127), QPoint(164, 127), QPoint(80, 127)})
        EXPECT_EQ(body.pixelColor(border), rgb(0xDCC1AD)) << border.x() << "," << border.y();

    // The caption is centred in the header's height and left at 10.
    EXPECT_EQ(c->captionPosition().x(), 10);
    put(c, dCaption, QString());
    EXPECT_EQ(c->headerImage().pixelColor(5, 0), rgb(0xF7E0D3));

    // Any style but 0 hides the header; the body then runs from row 0.
    for (int style : {1, 2}) {
        put(c, dStyle, style);
        EXPECT_FALSE(c->headerVisible());
        const QColor row1 = c->surface().pixelColor(5, 1);
        EXPECT_NE(row1, face());
        EXPECT_LE(row1.red(), 239);
        EXPECT_GE(row1.red(), 220);
    }
    put(c, dStyle, 0);
    EXPECT_TRUE(c->headerVisible());
}

TEST_F(ContainerTest, SystemColoursAndColoursThatDoNotTranslate)
{
    VornContainr* c = make();
    EXPECT_EQ(put(c, dTextColor, 0x80000008u).number, 0);
    EXPECT_EQ(c->captionColour(), rgb(0x80000008u));
    // A colour that does not translate skips its own gradient only.
    put(c, dBackDarkColor, 0x80000040u);
    EXPECT_EQ(c->surface().pixelColor(5, 60), face());
    EXPECT_EQ(c->headerImage().pixelColor(0, 0), rgb(0xF7E0D3));
    EXPECT_EQ(c->surface().pixelColor(0, 60), rgb(0xDCC1AD));
    put(c, dHeaderLightColor, 0x01000000u);
    EXPECT_EQ(c->headerImage().pixelColor(0, 0), face());
}

TEST_F(ContainerTest, LowControls)
{
    // 26 pixels: the body's divisor is 0, so no body; the border is drawn.
    VornContainr* c = make({100, 26});
    EXPECT_EQ(c->surface().pixelColor(5, 24), face());
    EXPECT_EQ(c->surface().pixelColor(5, 25), rgb(0xDCC1AD));
    EXPECT_EQ(c->headerImage().pixelColor(5, 22), rgb(0xEDC5A7));
    // Under 25 pixels the resize lays out nothing and does not repaint.
    const int before = c->repaints();
    c->resize(120, 20);
    EXPECT_EQ(c->repaints(), before);
    EXPECT_EQ(c->headerGeometry(), QRect(1, 1, 98, 23));
    c->resize(120, 40);
    EXPECT_EQ(c->repaints(), before + 1);
    EXPECT_EQ(c->headerGeometry(), QRect(1, 1, 118, 23));
}

TEST_F(ContainerTest, HostedControlsLieOverTheHeader)
{
    VornContainr* c = make();
    auto* child = new QWidget(c);
    child->setGeometry(5, 5, 20, 20);
    child->show();
    EXPECT_EQ(c->childAt(10, 10), child);
    EXPECT_NE(c->childAt(100, 10), nullptr);  // the header strip
    EXPECT_EQ(c->childAt(100, 60), nullptr);  // the body is the control itself
}

} // namespace
