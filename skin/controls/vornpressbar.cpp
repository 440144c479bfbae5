/*
 * Keeps a progress bar's state in fields and paints it afresh from them on each paint event.
 * Geometry is held in twips and turned into pixels when drawing: layout() sets the fill's origin
 * and height and the text's place, while setValue() gives the fill its width. Property puts
 * validate first, then store, report and in most cases ask for a repaint. Loading from a bag
 * converts and checks all values before it touches a field.
 */
#include "skin/controls/vornpressbar.h"

#include "skin/controls/memberargs.h"
#include "skin/engine/artwork.h"
#include "skin/engine/classtable.h"
#include "skin/engine/errors.h"
#include "skin/engine/memdc.h"
#include "skin/engine/propertybag.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <limits>

namespace vornform {
namespace {

const QString kSource = QStringLiteral("VornPressBar");
constexpr int kTwips = 15;

enum Dispid : qint32 {
    dValue = 0x6803000b, dMax = 0x6803000a, dMin = 0x68030009, dBackColor = 0x68030008, dStyle = 0x68030007,
    dBorderStyle = 0x68030006, dBackStyle = 0x68030005, dBorderColor = 0x68030004, dBorderWidth = 0x68030003,
    dFillColor = 0x68030002, dFillStyle = 0x68030001, dForeColor = 0x68030000,
};

constexpr int kGetPut = int(CallKind::PropertyGet) | int(CallKind::PropertyPut);

// Twips to pixels, halves to the even neighbour.
int pixels(double twips)
{
    // The fraction is rounded, not cut off: 52 twips are 3.47 and give 3, 53 are 3.53 and give 4.
    return int(std::nearbyint(twips / kTwips));
}

Qt::PenStyle penStyleOf(int style)
{
    switch (style) {
    case 0: return Qt::NoPen;
    case 2: return Qt::DashLine;
    case 3: return Qt::DotLine;
    case 4: return Qt::DashDotLine;
    case 5: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;  // 1 solid, 6 solid inside the shape
    }
}

// Both ways of setting FillStyle limit it to 0 to 7, so the default branch stands for 1, and
// render() skips the fill for that one.
Qt::BrushStyle brushStyleOf(int style)
{
    switch (style) {
    case 0: return Qt::SolidPattern;
    case 2: return Qt::HorPattern;
    case 3: return Qt::VerPattern;
    case 4: return Qt::BDiagPattern;
    case 5: return Qt::FDiagPattern;
    case 6: return Qt::CrossPattern;
    case 7: return Qt::DiagCrossPattern;
    default: return Qt::NoBrush;  // 1 transparent
    }
}

// The skin's fill bitmap; error 326 for a skin outside 0-23.
QImage fillBitmapOf(qint64 skin)
{
    // Takes the wide type so that the check happens before any narrowing to the 16-bit field.
    if (skin < 0 || skin >= art::kSkinCount)
        throw runtimeError(326, kSource);
    return loadBitmap(3000 + int(skin), kSource);
}

} // namespace

VornPressBar::VornPressBar(QWidget* parent)
    : ControlBase(*classByName(QStringLiteral("VornPressBar")), parent)
{
    // render() covers the whole control, so Qt need not erase the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    fillPicture_ = findBitmap(3002);  // the design picture, of skin 2
    registerMembers();
    // Gives the fill rectangle and the text a place before the first resize event.
    layout();
}

QString VornPressBar::helpText(qint32 dispid)
{
    switch (dispid) {
    case dValue: return QStringLiteral("进度条的当前值");
    case dMax: return QStringLiteral("进度条的最大值");
    case dMin: return QStringLiteral("进度条的最小值");
    case dBackColor: return QStringLiteral("进度条的背景色。");
    case dStyle: return QStringLiteral("进度条样式");
    case dBorderStyle: return QStringLiteral("返回/设置对象的边框样式。");
    case dBackStyle: return QStringLiteral("指出 Label 或 Shape 的背景样式是透明的还是不透明的。");
    case dBorderColor: return QStringLiteral("返回/设置对象的边框颜色。");
    case dBorderWidth: return QStringLiteral("返回/设置控件的边框宽度。");
    case dFillColor: return QStringLiteral("返回/设置填充形状、圆环和方框所使用的颜色。");
    case dFillStyle: return QStringLiteral("返回/设置一个 shape 控件的填充样式。");
    case dForeColor: return QStringLiteral("返回/设置对象中文本和图形的前景色。");
    default: return {};
    }
}

void VornPressBar::registerMembers()
{
    addMember(dValue, QStringLiteral("Value"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return value_;
        // Unlike the plain fields, Value has a fill width and a text to keep in step, so the put
        // goes through setValue().
        setValue(longArg(a.value(0), kSource));
        return {};
    });
    // Stores and reports without a repaint. A new Max counts from the next Value put, where the
    // step is calculated again.
    auto longMember = [this](qint32 id, const QString& name, qint32 VornPressBar::*field) {
        // name and field are captured by copy, since this helper and its parameters are gone when
        // the host calls the member.
        addMember(id, name, kGetPut, [this, name, field](CallKind k, QVariantList& a) -> QVariant {
            if (k == CallKind::PropertyGet)
                return this->*field;
            this->*field = longArg(a.value(0), kSource);
            report(name);
            return {};
        });
    };
    longMember(dMax, QStringLiteral("Max"), &VornPressBar::max_);
    longMember(dMin, QStringLiteral("Min"), &VornPressBar::min_);
    auto colourMember = [this](qint32 id, const QString& name, quint32 VornPressBar::*field) {
        addMember(id, name, kGetPut, [this, name, field](CallKind k, QVariantList& a) -> QVariant {
            if (k == CallKind::PropertyGet)
                return QVariant::fromValue(this->*field);
            this->*field = colourArg(a.value(0), kSource);
            report(name);
            // Colours do not affect the geometry, so a repaint is enough.
            update();
            return {};
        });
    };
    colourMember(dBackColor, QStringLiteral("BackColor"), &VornPressBar::backColor_);
    colourMember(dBorderColor, QStringLiteral("BorderColor"), &VornPressBar::borderColor_);
    colourMember(dFillColor, QStringLiteral("FillColor"), &VornPressBar::fillColor_);
    colourMember(dForeColor, QStringLiteral("ForeColor"), &VornPressBar::foreColor_);
    // The box's properties take only the values of their enumerations (380 otherwise),
    // as the shape they stand for does.
    auto shortMember = [this](qint32 id, const QString& name, qint16 VornPressBar::*field, qint16 low, qint16 high) {
        addMember(id, name, kGetPut, [this, name, field, low, high](CallKind k, QVariantList& a) -> QVariant {
            if (k == CallKind::PropertyGet)
                return this->*field;
            const qint16 v = shortArg(a.value(0), kSource);
            // Checked in a local, so a refused number leaves the field, and what the host reads
            // back, unchanged.
            if (v < low || v > high)
                throw runtimeError(380, kSource);
            this->*field = v;
            report(name);
            update();
            return {};
        });
    };
    shortMember(dBorderStyle, QStringLiteral("BorderStyle"), &VornPressBar::borderStyle_, 0, 6);
    shortMember(dBackStyle, QStringLiteral("BackStyle"), &VornPressBar::backStyle_, 0, 1);
    shortMember(dBorderWidth, QStringLiteral("BorderWidth"), &VornPressBar::borderWidth_, 1, 8192);
    shortMember(dFillStyle, QStringLiteral("FillStyle"), &VornPressBar::fillStyle_, 0, 7);
    addMember(dStyle, QStringLiteral("Style"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return skin_;
        // The range check is in fillBitmapOf(), so a bad style raises 326 and not the 380 of the
        // properties above.
        setStyle(shortArg(a.value(0), kSource));
        return {};
    });
}

void VornPressBar::setValue(qint32 v)
{
    // Everything is worked out before anything changes, so a refused value leaves the
    // bar, its value and its text as they were.
    if (max_ == 0)
        throw runtimeError(11, kSource, QStringLiteral("Max = 0"));
    // Twips per unit of Value. A control 200 pixels wide with Max 100 gives 30, so Value 50 fills
    // 1500 twips, or 100 pixels.
    const double exact = double(width()) * kTwips / double(max_);
    // Rounded before it is multiplied, which can leave the full bar a little off the control's
    // width: 101 pixels and Max 100 give 15.15, taken as 15, and Value 100 fills 100 pixels.
    const qint64 step = qint64(std::nearbyint(exact));
    if (step < std::numeric_limits<qint32>::min() || step > std::numeric_limits<qint32>::max())
        throw runtimeError(6, kSource);
    // Two 32-bit factors cannot overflow 64 bits, so the range test after it sees the true
    // product.
    const qint64 fill = qint64(v) * step;
    if (fill < std::numeric_limits<qint32>::min() || fill > std::numeric_limits<qint32>::max())
        throw runtimeError(6, kSource);
    // Catches Value and Max of opposite sign. There is no upper limit against Max: 150 of 100 is
    // accepted, and the surplus width is clipped when drawn.
    if (fill < 0)
        throw runtimeError(380, kSource);
    step_ = qint32(step);
    value_ = v;
    pf_.setWidth(int(fill));
    // Numbers from 0 up get a leading space where a minus sign would stand: 50 becomes " 50%".
    text_ = (v >= 0 ? QStringLiteral(" ") : QString()) + QString::number(v) + QStringLiteral("%");
    update();
    report(QStringLiteral("Value"));
}

void VornPressBar::setStyle(qint64 s)
{
    // May throw, so it comes first; skin_ and the picture then change together or not at all.
    fillPicture_ = fillBitmapOf(s);
    // Loses nothing, as the number has just been found within the skin range.
    skin_ = qint16(s);
    update();
    report(QStringLiteral("Style"));
}

// Sets fields without reporting or repainting.
void VornPressBar::initNew()
{
    max_ = 100;
    value_ = 0;
    min_ = 0;
    skin_ = 0;
}

void VornPressBar::readBag(const QVariantMap& bag)
{
    auto value = [&bag](const char* key, const QVariant& def) { return bagValue(bag, QString::fromLatin1(key), def); };
    const qint32 v = longArg(value("Value", 0), kSource);
    const qint32 max = longArg(value("Max", 100), kSource);
    const qint32 min = longArg(value("Min", 0), kSource);
    const quint32 back = colourArg(value("BackColor", qint64(0x8000000Fu)), kSource);
    qint16 skin = shortArg(value("Style", 0), kSource);
    if (skin < 0 || skin >= art::kSkinCount)
        skin = 0;  // a saved skin without a fill bitmap loads as a new bar's skin
    auto ranged = [&](const char* key, qint16 def, qint16 low, qint16 high) {
        // The key goes along as the error's text, so that a failed load names the property at
        // fault.
        const qint16 n = shortArg(value(key, def), kSource);
        if (n < low || n > high)
            throw runtimeError(380, kSource, QString::fromLatin1(key));
        return n;
    };
    const qint16 borderStyle = ranged("BorderStyle", 1, 0, 6);
    const qint16 backStyle = ranged("BackStyle", 0, 0, 1);
    const quint32 borderColor = colourArg(value("BorderColor", qint64(0x80000001u)), kSource);
    const qint16 borderWidth = ranged("BorderWidth", 1, 1, 8192);
    const quint32 fillColor = colourArg(value("FillColor", 0), kSource);
    const qint16 fillStyle = ranged("FillStyle", 3, 0, 7);
    // Shape has no dispatch member; it comes from the bag here and goes back through
    // writeProperties().
    const qint16 shape = ranged("Shape", 4, 0, 5);
    const quint32 fore = colourArg(value("ForeColor", qint64(0xFFFFFFu)), kSource);
    // The last step that can throw. From here on there are plain assignments, so a failed load
    // changes nothing.
    const QImage picture = fillBitmapOf(skin);

    // Assigned directly and not through setValue() or setStyle(), so loading reports no changes.
    value_ = v;
    max_ = max;
    min_ = min;
    backColor_ = back;
    skin_ = skin;
    borderStyle_ = borderStyle;
    backStyle_ = backStyle;
    borderColor_ = borderColor;
    borderWidth_ = borderWidth;
    fillColor_ = fillColor;
    fillStyle_ = fillStyle;
    shape_ = shape;
    foreColor_ = fore;
    fillPicture_ = picture;
    update();
}

QVariantMap VornPressBar::writeProperties() const
{
    QVariantMap bag;
    // Each default equals the one readBag() uses for the same key; the two lists have to change
    // together.
    bagWrite(bag, QStringLiteral("Value"), value_, 0);
    bagWrite(bag, QStringLiteral("Max"), max_, 100);
    bagWrite(bag, QStringLiteral("Min"), min_, 0);
    bagWrite(bag, QStringLiteral("BackColor"), qint64(backColor_), qint64(0x8000000Fu));
    bagWrite(bag, QStringLiteral("Style"), skin_, qint16(0));
    bagWrite(bag, QStringLiteral("BorderStyle"), borderStyle_, qint16(1));
    bagWrite(bag, QStringLiteral("BackStyle"), backStyle_, qint16(0));
    bagWrite(bag, QStringLiteral("BorderColor"), qint64(borderColor_), qint64(0x80000001u));
    bagWrite(bag, QStringLiteral("BorderWidth"), borderWidth_, qint16(1));
    bagWrite(bag, QStringLiteral("FillColor"), qint64(fillColor_), qint64(0));
    bagWrite(bag, QStringLiteral("FillStyle"), fillStyle_, qint16(3));
    bagWrite(bag, QStringLiteral("Shape"), shape_, qint16(4));
    bagWrite(bag, QStringLiteral("ForeColor"), qint64(foreColor_), qint64(0xFFFFFFu));
    return bag;
}

// In pixels, measured with the widget's own font, the same one render() draws with.
QSize VornPressBar::textSize() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text_), fm.height()};
}

void VornPressBar::layout()
{
    const int w = width() * kTwips;
    const int h = height() * kTwips;
    // One pixel, 15 twips, stays free on each side: a control 20 pixels high has 300 twips and a
    // fill of 270, or 18 pixels. The width starts at 0 and is set by setValue().
    pf_ = QRect(15, 15, 0, h - 30);
    const QSize text = textSize() * kTwips;
    // Centred on both axes. At 200 pixels, a text 30 wide starts at 1500 - 225 = 1275 twips, which
    // is pixel 85. A text wider than the control gets a negative start and is clipped on both
    // sides.
    textTwips_ = QPoint(w / 2 - text.width() / 2, h / 2 - text.height() / 2);
}

void VornPressBar::resizeEvent(QResizeEvent*)
{
    layout();
    update();
}

QRect VornPressBar::fillPixels() const
{
    // layout() makes the height negative for a control under 2 pixels high; it is held at 0 here,
    // and render() then skips the picture.
    return {pixels(pf_.left()), pixels(pf_.top()), pixels(pf_.width()), pixels(std::max(0, pf_.height()))};
}

QPoint VornPressBar::textPosition() const
{
    return {pixels(textTwips_.x()), pixels(textTwips_.y())};
}

// Builds the picture from back to front: background, shape, outline, fill picture, text. It
// changes no field, so it can be called outside a paint event.
QImage VornPressBar::render() const
{
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter p(&image);
    // Must come first, because a new QImage holds undefined pixels.
    p.fillRect(image.rect(), drawColour(backColor_));

    // The box: a shape over the whole control.
    QRectF box(0, 0, width(), height());
    // These shapes are the square, circle and rounded square: they take the shorter side and sit
    // in the middle. A control of 200 by 40 gets a box of 40 by 40 from x 80.
    if (shape_ == 1 || shape_ == 3 || shape_ == 5) {
        const double side = std::min(box.width(), box.height());
        box = QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    }
    // Qt draws a pen of width 0 as a hairline whatever the scale, so the width never goes below 1.
    const int penWidth = std::max<int>(1, borderWidth_);
    QPen pen(drawColour(borderColor_), penWidth, penStyleOf(borderStyle_));
    // Qt's default join would cut off the corners of a thick rectangular outline.
    pen.setJoinStyle(Qt::MiterJoin);
    // "Inside Solid" keeps the whole pen inside the shape; the other styles centre it on
    // the shape's edge, where the control's edge clips the outer half.
    // Without an outline the fill covers the whole shape.
    const double inset = borderStyle_ == 0 ? 0.0 : borderStyle_ == 6 ? penWidth / 2.0 : 0.5;
    // With BorderWidth 4, style 6 moves the path in by 2, so the stroke covers 0 to 4. Style 1
    // moves it by 0.5, and the stroke runs from -1.5 to 2.5.
    const QRectF outline = box.adjusted(inset, inset, -inset, -inset);
    // Taken from the box and not the outline, so the border style does not alter the rounding. A
    // shorter side of 40 gives 6.67.
    const double radius = std::min(box.width(), box.height()) / 6.0;
    QPainterPath path;
    switch (shape_) {
    case 2:
    case 3: path.addEllipse(outline); break;
    case 4:
    case 5: path.addRoundedRect(outline, radius, radius); break;
    default: path.addRect(outline); break;
    }
    // Smooths curves; plain rectangles are left with hard edges.
    p.setRenderHint(QPainter::Antialiasing, shape_ >= 2);
    if (backStyle_ == 1)
        p.fillPath(path, drawColour(0x80000005u));
    if (fillStyle_ != 1) {
        // Between the lines of a pattern, whatever was painted before stays visible.
        if (fillStyle_ != 0)
            p.setBackgroundMode(Qt::TransparentMode);
        p.fillPath(path, QBrush(drawColour(fillColor_), brushStyleOf(fillStyle_)));
    }
    // Drawn after the fills so that they do not cover the inner half of the line.
    p.strokePath(path, pen);
    p.setRenderHint(QPainter::Antialiasing, false);

    // The fill picture stretched over its rectangle; the control's edge clips it.
    const QRect fill = fillPixels();
    // An empty bar, or one without a picture, shows the shape alone.
    if (!fillPicture_.isNull() && fill.width() > 0 && fill.height() > 0)
        p.drawImage(fill, fillPicture_);

    p.setFont(font());
    p.setPen(drawColour(foreColor_));
    const QPoint at = textPosition();
    const QFontMetrics fm(font());
    // textPosition() is the top of the text and drawText() expects its baseline, so the ascent is
    // added.
    p.drawText(at.x(), at.y() + fm.ascent(), text_);
    return image;
}

void VornPressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, render());
}

} // namespace vornform
