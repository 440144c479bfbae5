/*
 * Paints a panel into two kept images, one for the body and one for the header strip, and copies
 * them to the screen on paint events. A colour, caption or style put stores its field, reports the
 * change and then rebuilds the images through redraw(). Show and resize events go through
 * layout(), which fixes the header's size and the body's extent before redraw() reads them.
 * Loading and initialising set fields alone, so their values become visible at the next layout or
 * put.
 */
#include "skin/controls/vorncontainr.h"

#include "skin/controls/memberargs.h"
#include "skin/engine/classtable.h"
#include "skin/engine/errors.h"
#include "skin/engine/memdc.h"
#include "skin/engine/propertybag.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <optional>

namespace vornform {
namespace {

const QString kSource = QStringLiteral("VornContainr");

enum Dispid : qint32 {
    dBackDarkColor = 0x68030008, dBackLightColor = 0x68030007, dBorderColor = 0x68030006, dCaption = 0x68030005,
    dHeaderDarkColor = 0x68030004, dHeaderLightColor = 0x68030003, dStyle = 0x68030002, dTextColor = 0x68030001,
    dTheme = 0x68030000,
};

constexpr int kGetPut = int(CallKind::PropertyGet) | int(CallKind::PropertyPut);

// Columns follow the Colour enum: light and dark header, light and dark body, border, text. Red
// sits in the low byte, so 0xF7E0D3 is red 211, green 224 and blue 247.
const quint32 kThemes[12][6] = {
    {0xF7E0D3, 0xEDC5A7, 0xFCF4EF, 0xFAE8DC, 0xDCC1AD, 0x7B2D02},  // XP Blue
    {0xECDCD3, 0xDABAA8, 0xF8F2EF, 0xF1E5DD, 0xD6B4A0, 0x4B2A17},  // XP Dark Blue
    {0xD8E5C8, 0xB1CB92, 0xF1F5EB, 0xE1EBD5, 0xAAC688, 0x213B00},  // XP Dark Green
    {0xE0EAE8, 0xC2D6D1, 0xF4F8F7, 0xE7EFED, 0xBCD3CD, 0x324741},  // XP Green
    {0xF1E3C8, 0xE4C992, 0xFAF5EB, 0xF5EAD5, 0xE2C488, 0x553900},  // XP Light Blue
    {0xDAF2E3, 0xB5E5C8, 0xF1FAF5, 0xE3F5EA, 0xAEE3C3, 0x245738},  // XP Light Green
    {0xD2E2FD, 0xA7C6FA, 0xEFF5FE, 0xDDE9FD, 0x9FC0FA, 0x16366D},  // XP Orange
    {0xE3E3D6, 0xC9C9AE, 0xF5F5F0, 0xEAEAE0, 0xC4C4A6, 0x39391D},  // XP Pastel Green
    {0xEAD7DF, 0xD5B0BF, 0xF7F1F3, 0xEFE1E6, 0xD1A9B9, 0x46202F},  // XP Purple
    {0xD6D2FB, 0xAEA6F8, 0xF0EFFE, 0xE0DDFC, 0xA79EF7, 0x1D156A},  // XP Red
    {0xECEAE9, 0xD9D6D3, 0xF8F7F7, 0xF1EFEE, 0xD6D2CF, 0x4A4744},  // XP Silver
    {0xE4FAFC, 0xB9EEF4, 0xEEFCFD, 0xDCF7FA, 0x95E1EA, 0x66D5E1},  // XP Yellow
};

// Indexed by Colour. Each string is both the member's dispatch name and its key in the bag, so
// renaming one also changes which saved value is found.
const char* const kColourKeys[6] = {"HeaderLightColor", "HeaderDarkColor", "BackLightColor",
                                    "BackDarkColor", "BorderColor", "TextColor"};

// A vertical gradient from `top` to `bottom` over rows first..last with divisor n, each
// row a line from x 0 to x w - 1. Nothing is drawn when n is 0 or a colour does not
// translate. Channels are rounded halves to even and held to 0-255 (the row one step
// past the bottom colour may pass them).
void gradient(QImage& image, quint32 top, quint32 bottom, int first, int last, int n, int w)
{
    const qint32 a = translateColor(top);
    const qint32 b = translateColor(bottom);
    // A negative translation marks a colour that cannot be drawn; testing it here keeps the
    // channel split below from working on it.
    if (n == 0 || a < 0 || b < 0 || image.isNull())
        return;
    double c[3] = {double(a & 0xFF), double((a >> 8) & 0xFF), double((a >> 16) & 0xFF)};
    // Change per row and channel. For the header of theme 0, red goes from 211 to 167 over n = 22,
    // which is 2 a row: row 1 has 209 and row 22 reaches 167.
    const double d[3] = {(c[0] - (b & 0xFF)) / n, (c[1] - ((b >> 8) & 0xFF)) / n, (c[2] - ((b >> 16) & 0xFF)) / n};
    QPainter p(&image);
    for (int y = first; y <= last; ++y) {
        auto channel = [&](int i) { return std::clamp(int(std::nearbyint(c[i])), 0, 255); };
        p.setPen(QColor(channel(0), channel(1), channel(2)));
        // With w at 0 the line would run from x 0 to x -1 and still leave pixels behind.
        if (w > 0)
            p.drawLine(0, y, w - 1, y);
        // Stepped after drawing, so the first row shows the top colour unchanged. The fractions
        // are carried in c and rounding happens just for the pen.
        for (int i = 0; i < 3; ++i)
            c[i] -= d[i];
    }
}

} // namespace

// The header strip: its own kept image with the caption label drawn over it.
class ContainerHeader : public QWidget {
public:
    explicit ContainerHeader(QWidget* parent) : QWidget(parent)
    {
        // Qt does not erase the background first, so the image has to cover the strip; redraw()
        // makes it the size of the header.
        setAttribute(Qt::WA_OpaquePaintEvent);
        font.setFamily(QStringLiteral("宋体"));
        font.setPointSize(9);
    }
    QSize labelSize() const
    {
        const QFontMetrics fm(font);
        return {fm.horizontalAdvance(caption), fm.height()};
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, image);
        p.setFont(font);
        p.setPen(textColour);
        // drawText() wants the baseline, while labelPos is the top left corner of the label, hence
        // the added ascent.
        p.drawText(labelPos.x(), labelPos.y() + QFontMetrics(font).ascent(), caption);
    }

    QImage image;
    QString caption;
    QColor textColour;
    QFont font;
    // x keeps its 10 pixels; layout() recalculates y from the font height.
    QPoint labelPos{10, 5};
};

VornContainr::VornContainr(QWidget* parent)
    : ControlBase(*classByName(QStringLiteral("VornContainr")), parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The array starts as zeros in the class, so theme 0 is copied in before anything can draw.
    for (int i = 0; i < ColourCount; ++i)
        colours_[i] = kThemes[0][i];
    header_ = new ContainerHeader(this);
    header_->setGeometry(1, 1, 161, kHeaderHeight);
    // Put at the bottom of the sibling stack so that controls placed on the panel stay above the
    // strip.
    header_->lower();
    registerMembers();
}

VornContainr::~VornContainr() = default;

const quint32 (&VornContainr::themeColours(int theme))[6]
{
    // Out-of-range numbers take the nearest row here, -1 the first and 12 the last, whereas
    // applyTheme() ignores them.
    return kThemes[std::clamp(theme, 0, 11)];
}

const QImage& VornContainr::headerImage() const { return header_->image; }
// isHidden() tells whether the strip was hidden itself, so the answer does not depend on the panel
// being on screen.
bool VornContainr::headerVisible() const { return !header_->isHidden(); }
QRect VornContainr::headerGeometry() const { return header_->geometry(); }
QPoint VornContainr::captionPosition() const { return header_->labelPos; }
QColor VornContainr::captionColour() const { return header_->textColour; }

void VornContainr::registerMembers()
{
    // Must keep the order of Colour, because i picks the id, the key and the field together.
    const qint32 ids[ColourCount] = {dHeaderLightColor, dHeaderDarkColor, dBackLightColor,
                                     dBackDarkColor, dBorderColor, dTextColor};
    for (int i = 0; i < ColourCount; ++i) {
        const QString name = QString::fromLatin1(kColourKeys[i]);
        addMember(ids[i], name, kGetPut, [this, i, name](CallKind k, QVariantList& a) -> QVariant {
            if (k == CallKind::PropertyGet)
                return QVariant::fromValue(colours_[i]);
            // Converted before it is stored: if the conversion throws, the old colour stays and
            // nothing is reported. Listeners of the report already read the new colour, while the
            // images are still the old ones.
            colours_[i] = colourArg(a.value(0), kSource);
            report(name);
            redraw();
            return {};
        });
    }
    addMember(dCaption, QStringLiteral("Caption"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return caption_;
        caption_ = stringArg(a.value(0), kSource);
        report(QStringLiteral("Caption"));
        redraw();
        return {};
    });
    addMember(dStyle, QStringLiteral("Style"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return style_;
        // Zero shows the header; redraw() treats any other number as a panel without one.
        style_ = longArg(a.value(0), kSource);
        report(QStringLiteral("Style"));
        redraw();
        return {};
    });
    addMember(dTheme, QStringLiteral("Theme"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return theme_;
        // Kept and reported whatever the number is. Theme 12 reads back as 12 and leaves the
        // colours alone, since applyTheme() returns at once.
        theme_ = longArg(a.value(0), kSource);
        report(QStringLiteral("Theme"));
        applyTheme(theme_);
        return {};
    });
}

void VornContainr::applyTheme(qint32 theme)
{
    if (theme < 0 || theme > 11)
        return;
    // Each colour through its own member: six reports, six repaints.
    const qint32 ids[ColourCount] = {dHeaderLightColor, dHeaderDarkColor, dBackLightColor,
                                     dBackDarkColor, dBorderColor, dTextColor};
    for (int i = 0; i < ColourCount; ++i) {
        QVariantList args{QVariant::fromValue(kThemes[theme][i])};
        QVariant result;
        Failure failure;
        invoke(ids[i], CallKind::PropertyPut, args, result, failure);
    }
}

void VornContainr::initNew()
{
    // The same defaults as in readBag() and writeProperties(); a change to one belongs in the
    // others too.
    for (int i = 0; i < ColourCount; ++i)
        colours_[i] = kThemes[0][i];
    caption_ = QStringLiteral("VornContainr");
    style_ = 0;
    theme_ = 0;
}

void VornContainr::readBag(const QVariantMap& bag)
{
    // Fields only: loading neither applies the theme nor repaints.
    auto value = [&bag](const char* key, const QVariant& def) { return bagValue(bag, QString::fromLatin1(key), def); };
    // Everything is converted into locals first, so a bad value further down throws before a
    // single field has changed.
    quint32 colours[ColourCount];
    for (int i = 0; i < ColourCount; ++i)
        colours[i] = colourArg(value(kColourKeys[i], qint64(kThemes[0][i])), kSource);
    const QString caption = stringArg(value("Caption", QStringLiteral("VornContainr")), kSource);
    const qint32 style = longArg(value("Style", 0), kSource);
    const qint32 theme = longArg(value("Theme", 0), kSource);
    std::copy(std::begin(colours), std::end(colours), colours_);
    caption_ = caption;
    style_ = style;
    theme_ = theme;
}

QVariantMap VornContainr::writeProperties() const
{
    QVariantMap bag;
    // Widened to qint64 so that a colour with the top bit set, such as 0x8000000F, stays positive
    // in the bag.
    for (int i = 0; i < ColourCount; ++i)
        bagWrite(bag, QString::fromLatin1(kColourKeys[i]), qint64(colours_[i]), qint64(kThemes[0][i]));
    bagWrite(bag, QStringLiteral("Caption"), caption_, QStringLiteral("VornContainr"));
    bagWrite(bag, QStringLiteral("Style"), style_, 0);
    bagWrite(bag, QStringLiteral("Theme"), theme_, 0);
    return bag;
}

void VornContainr::layout()
{
    // A control of zero width keeps its last body size but still goes on to redraw().
    if (width() != 0) {
        // A control lower than the header and its border has no body: this resize lays
        // out nothing and does not repaint.
        const int bodyHeight = height() - (kHeaderHeight + 2);
        // Two pixels go to the border on each axis. A control of 163 by 127 gives a header width
        // of 161 and a body height of 102; a height of 24 gives -1 and stops here.
        const int headerWidth = width() - 2;
        if (bodyHeight < 0 || headerWidth < 0)
            return;
        // Depends on the font height alone, so it does not matter that redraw() copies the new
        // caption later. A label 15 pixels high starts at y 4.
        header_->labelPos.setY((kHeaderHeight - header_->labelSize().height()) / 2);
        // Has to come before redraw(), which takes the size of the header image from the strip.
        header_->resize(headerWidth, kHeaderHeight);
        bodyWidth_ = headerWidth;
        bodyHeight_ = bodyHeight;
    }
    redraw();
}

void VornContainr::resizeEvent(QResizeEvent*)
{
    layout();
}

// Properties loaded without a repaint reach the images here, when the control is shown.
void VornContainr::showEvent(QShowEvent*)
{
    layout();
}

void VornContainr::redraw()
{
    ++repaints_;
    // At least one pixel each way, because a QImage of zero size is null and cannot be painted on.
    surface_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // This background remains wherever gradient() draws nothing, for example when a colour does
    // not translate.
    surface_.fill(drawColour(0x8000000Fu));
    header_->caption = caption_;
    if (style_ != 0) {
        // The strip's image is not rebuilt while hidden; a return to style 0 makes a new one.
        header_->hide();
    } else {
        header_->show();
        header_->image = QImage(header_->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        header_->image.fill(drawColour(0x8000000Fu));
        const int h = header_->height();
        gradient(header_->image, colours_[HeaderLight], colours_[HeaderDark], 0, h - 1, h - 1, header_->width());
        header_->textColour = drawColour(colours_[Text]);
        header_->update();
    }
    paintBody();
    // Comes after the body, whose gradient also runs over the border's rows and columns.
    drawBorder();
    update();
}

void VornContainr::paintBody()
{
    const int h = height();
    // At height 127 the rows are 24 to 126 and the divisor is 101. Row 125 reaches the dark
    // colour, and row 126, one step past it, is covered by the border.
    if (style_ == 0)
        gradient(surface_, colours_[BackLight], colours_[BackDark], kHeaderHeight + 1, h - 1, bodyHeight_ - 1, bodyWidth_);
    else
        gradient(surface_, colours_[BackLight], colours_[BackDark], 0, h - 1, h - 1, width());
}

void VornContainr::drawBorder()
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainter p(&surface_);
    p.setPen(drawColour(colours_[Border]));
    // A one-pixel pen draws on the right and bottom edges of the rectangle too, so the last pixel
    // is at width - 1 and height - 1.
    p.drawRect(0, 0, width() - 1, height() - 1);
}

void VornContainr::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, surface_);
}

} // namespace vornform
