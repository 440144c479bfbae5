/*
 * Turns mouse input and property puts into a thumb position and a 16-bit value, and keeps the two
 * in step. A drag runs from the mouse handlers through dragTo and valueFromThumb into putValue,
 * while a put outside a drag goes the other way and places the thumb from the value. Both paths
 * end in redrawSlider, which paints surface_; paintEvent only copies that image. Anything that
 * changes the thumb picture, rail style or orientation must run layout afterwards, because sizes
 * and the rail rectangle are measured from the pictures. The value tip is one window shared
 * through the engine state, shown from button down to button up.
 */
#include "skin/controls/vornslider.h"

#include "skin/controls/memberargs.h"
#include "skin/engine/artwork.h"
#include "skin/engine/enginestate.h"
#include "skin/engine/errors.h"
#include "skin/engine/propertybag.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace vornform {
namespace {

const QString kSource = QStringLiteral("VornSlider");

// Id 0 is the default member in COM automation, so Value is what the object yields when it is used
// as a plain value.
enum Dispid : qint32 {
    dValue = 0, dEnabled = 0x68030006, dMax = 0x68030005, dMin = 0x68030004, dOrientation = 0x68030003,
    dRailStyle = 0x68030002, dShowValueTip = 0x68030001, dStyle = 0x68030000,
};

constexpr int kGetPut = int(CallKind::PropertyGet) | int(CallKind::PropertyPut);
// Base numbers of the thumb pictures; loadThumbBitmap adds the style, so style 3 is 5103 when
// horizontal and 5003 when vertical.
constexpr int kHorizontalThumb = 5100;
constexpr int kVerticalThumb = 5000;
constexpr int kFirstThumb = 5101;  // the picture of a slider before any Style or Orientation put

// Rounding of the host's conversions: to the nearest whole number, halves to even.
int roundEven(double v)
{
    // nearbyint follows the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5
    // gives 4.
    return int(std::nearbyint(v));
}

int buttonOf(Qt::MouseButton b) { return mouseButtonCode(b); }
int shiftOf(Qt::KeyboardModifiers m) { return shiftCode(m); }

// The value tip window of the thread, shared by every slider; it lives in the engine
// state and goes with it.
class ValueTipHolder : public QObject {
public:
    explicit ValueTipHolder(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("VornSliderValueTip")); }
    // The window may already have gone with its host window; the QPointer is null then and the
    // delete does nothing.
    ~ValueTipHolder() override { delete window; }
    QPointer<QWidget> window;
    QPointer<QLabel> label;

    // Finds the holder among the engine's direct children, or creates it there on first use. The
    // class has no Q_OBJECT, so the search goes by object name and dynamic_cast confirms the type.
    // The engine owns the holder, so callers must not delete it.
    static ValueTipHolder& of()
    {
        EngineState& engine = EngineState::instance();
        auto* holder = dynamic_cast<ValueTipHolder*>(engine.findChild<QObject*>(QStringLiteral("VornSliderValueTip"),
                                                                                Qt::FindDirectChildrenOnly));
        return holder ? *holder : *new ValueTipHolder(&engine);
    }
};

} // namespace

VornSlider::VornSlider(QWidget* parent) : ControlBase(*classByName(QStringLiteral("VornSlider")), parent)
{
    // paintEvent covers the control with surface_, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    thumb_ = findBitmap(kFirstThumb);
    // 84 by 112 pixels, from twips at 15 per pixel.
    resize(1260 / 15, 1680 / 15);
    registerMembers();
}

VornSlider::~VornSlider()
{
    // Only a slider in mid-drag removes the tip, since an idle one could take away the tip of
    // another slider. Without the exists check, the lookup would ask for an engine that is already
    // gone.
    if (dragging_ && EngineState::exists())
        unloadValueTip();
}

void VornSlider::registerMembers()
{
    // Wraps a getter and a setter into one dispatch callback. A call that is not a PropertyGet is
    // treated as a put, and a put without an argument hands the setter an invalid QVariant.
    auto member = [this](qint32 id, const QString& name, std::function<QVariant()> get, std::function<void(const QVariant&)> put) {
        addMember(id, name, kGetPut, [get, put](CallKind k, QVariantList& a) -> QVariant {
            if (k == CallKind::PropertyGet)
                return get();
            put(a.value(0));
            return {};
        });
    };
    member(dEnabled, QStringLiteral("Enabled"), [this] { return QVariant(enabled_); }, [this](const QVariant& v) {
        enabled_ = boolArg(v, kSource);
        report(QStringLiteral("Enabled"));
    });
    // The conversion admits the full 32-bit range on purpose: putMax, putMin and putValue check
    // the 16-bit limits themselves and raise error 6.
    member(dMax, QStringLiteral("Max"), [this] { return QVariant(qint32(max_)); },
           [this](const QVariant& v) { putMax(integerArg(v, INT32_MIN, INT32_MAX, kSource)); });
    member(dMin, QStringLiteral("Min"), [this] { return QVariant(qint32(min_)); },
           [this](const QVariant& v) { putMin(integerArg(v, INT32_MIN, INT32_MAX, kSource)); });
    member(dValue, QStringLiteral("Value"), [this] { return QVariant(qint32(value_)); },
           [this](const QVariant& v) { putValue(integerArg(v, INT32_MIN, INT32_MAX, kSource)); });
    member(dOrientation, QStringLiteral("Orientation"), [this] { return QVariant(orientation_); },
           [this](const QVariant& v) { putOrientation(longArg(v, kSource)); });
    member(dRailStyle, QStringLiteral("RailStyle"), [this] { return QVariant(railStyle_); }, [this](const QVariant& v) {
        railStyle_ = longArg(v, kSource);
        // Switching to or from a picture rail changes the size of the control, so a redraw alone
        // would not do.
        layout();
        report(QStringLiteral("RailStyle"));
    });
    member(dShowValueTip, QStringLiteral("ShowValueTip"), [this] { return QVariant(showValueTip_); },
           [this](const QVariant& v) {
               showValueTip_ = boolArg(v, kSource);
               report(QStringLiteral("ShowValueTip"));
           });
    member(dStyle, QStringLiteral("Style"), [this] { return QVariant(style_); },
           [this](const QVariant& v) { setStyle(longArg(v, kSource)); });
}

void VornSlider::setStyle(qint64 skin)
{
    // Checked before style_ changes, so an out-of-range skin leaves the slider as it was.
    if (skin < 0 || skin >= art::kSkinCount)
        throw runtimeError(326, kSource, QString::number(kHorizontalThumb + skin));
    style_ = qint32(skin);
    // The picture must be loaded before layout, which takes the control's thickness from it.
    loadThumbBitmap();
    layout();
    report(QStringLiteral("Style"));
}

void VornSlider::loadThumbBitmap()
{
    thumb_ = loadBitmap((orientation_ == Vertical ? kVerticalThumb : kHorizontalThumb) + style_, kSource);
}

void VornSlider::putOrientation(qint64 v)
{
    if (v != Horizontal && v != Vertical)
        throw runtimeError(380, kSource);
    // Stored before the load, because the orientation selects the base number of the picture.
    // placeThumb then clears the offset left over from the old axis before layout computes the new
    // one.
    orientation_ = qint32(v);
    loadThumbBitmap();
    placeThumb();
    layout();
    report(QStringLiteral("Orientation"));
}

// Max must stay above Min, and their distance must fit 16 bits too: with Min at -32768, a Max of 0
// is refused because the distance is 32768. Error 6 is overflow, 380 an invalid property value.
void VornSlider::putMax(qint64 v)
{
    if (v < -32768 || v > 32767)
        throw runtimeError(6, kSource);
    if (v <= min_)
        throw runtimeError(380, kSource);
    if (v - min_ > 32767)
        throw runtimeError(6, kSource);
    max_ = qint16(v);
    valueRange_ = max_ - min_;
    report(QStringLiteral("Max"));
}

void VornSlider::putMin(qint64 v)
{
    if (v < -32768 || v > 32767)
        throw runtimeError(6, kSource);
    if (v >= max_)
        throw runtimeError(380, kSource);
    if (max_ - v > 32767)
        throw runtimeError(6, kSource);
    min_ = qint16(v);
    // Changing Min also moves Value to the new Min, with the events that brings. valueRange_ still
    // holds the old distance here, which does no harm: Value equals Min, so the share is 0
    // whatever the range.
    putValue(min_);
    valueRange_ = max_ - min_;
    report(QStringLiteral("Min"));
}

// Stores the value and, if it differs from the last one shown, redraws and raises Change, then
// ArrivedLast or ArrivedFirst at the ends. propertyChanged is emitted even for an equal value.
void VornSlider::putValue(qint64 v)
{
    if (v < -32768 || v > 32767)
        throw runtimeError(6, kSource);
    if (v > max_ || v < min_)
        throw runtimeError(380, kSource);
    value_ = qint16(v);
    if (value_ != lastValue_) {
        // During a drag, valueFromThumb has already put the thumb in place.
        if (!dragging_)
            placeFromValue();
        redrawSlider();
        // Updated before the events, so a handler that puts Value again is compared with the value
        // now showing.
        lastValue_ = value_;
        QVariantList none;
        raiseEvent(Change, none);
        if (value_ == max_)
            raiseEvent(ArrivedLast, none);
        if (value_ == min_)
            raiseEvent(ArrivedFirst, none);
    }
    report(QStringLiteral("Value"));
}

// Pixels the thumb can travel: a width of 84 with a thumb of 10 gives 74. It is zero or negative
// when the thumb fills the control, which callers must check before dividing.
double VornSlider::trackLength() const
{
    return orientation_ == Vertical ? height() - thumb_.height() : width() - thumb_.width();
}

void VornSlider::placeFromValue()
{
    // A range or a track without length has no division: the thumb stays at its start.
    const double track = trackLength();
    const double share = valueRange_ > 0 ? double(value_ - min_) / valueRange_ : 0.0;
    // Vertical sliders have Max at the top, so the share is measured up from the bottom. With a
    // track of 100 and a value of 3 in 0 to 10, the top is 70; a horizontal thumb would have its
    // left at 30.
    if (orientation_ == Vertical)
        thumbTop_ = track - track * share;
    else
        thumbLeft_ = track * share;
}

// Converts the thumb position to the nearest value and moves the thumb onto that value's exact
// spot. With a track of 100 and a range of 0 to 10, a left of 34 gives 3.4, so the value is 3 and
// the thumb snaps to 30.
int VornSlider::valueFromThumb()
{
    const double track = trackLength();
    if (track <= 0 || valueRange_ <= 0)
        return value_;
    const double along = orientation_ == Vertical ? track - thumbTop_ : thumbLeft_;
    const double v = std::nearbyint(along / track * valueRange_ + min_);
    const int snapped = int(std::clamp(v, -32768.0, 32767.0));
    const double share = double(snapped - min_) / valueRange_;
    if (orientation_ == Vertical)
        thumbTop_ = track - track * share;
    else
        thumbLeft_ = track * share;
    return snapped;
}

// Puts the thumb where Min is: the bottom when vertical, the left edge when horizontal.
void VornSlider::placeThumb()
{
    if (orientation_ == Vertical) {
        thumbLeft_ = 0;
        thumbTop_ = height() - thumb_.height();
    } else {
        thumbLeft_ = 0;
        thumbTop_ = 0;
    }
}

// Fits the control to its pictures, then places the thumb and the rail. Across the track the size
// follows the pictures; along it the current length is kept, unless a picture rail sets it. A
// horizontal rail picture of 100 by 6 with a thumb of 10 by 20 gives 104 by 20.
void VornSlider::layout()
{
    const int w = thumb_.width();
    const int h = thumb_.height();
    const int rw = railPicture_.width();
    const int rh = railPicture_.height();
    const bool vertical = orientation_ == Vertical;
    QSize size = this->size();
    if (pictureRail())
        size = vertical ? QSize(std::max(w, rw), rh + 4) : QSize(rw + 4, std::max(h, rh));
    else if (vertical)
        size = QSize(w, size.height() == 0 ? h : size.height());
    else
        size = QSize(size.width() == 0 ? w : size.width(), h);
    // The resize can re-enter layout through resizeEvent. The inner pass finds the size already
    // right and does not resize again, which ends the recursion.
    if (size != this->size())
        resize(size);

    // A thumb narrower than the rail picture is centred on it; otherwise it sits at the edge.
    // placeFromValue sets only the other coordinate.
    if (vertical)
        thumbLeft_ = pictureRail() && w < rw ? (rw - w) * 0.5 : 0;
    else
        thumbTop_ = pictureRail() && h < rh ? (rh - h) * 0.5 : 0;
    placeFromValue();

    if (vertical) {
        railRect_.top = roundEven(h * 0.5 - 2);
        railRect_.bottom = roundEven(height() + railRect_.top - h + 4);
        railRect_.left = roundEven((w - 4) * 0.5);
        railRect_.right = railRect_.left + 4;
    } else {
        // The rail is 4 pixels thick and runs 2 pixels past the thumb's centre at both ends of its
        // travel. With a width of 84 and a thumb of 10 by 20, it spans 3 to 81 across and 8 to 12
        // down.
        railRect_.top = roundEven((h - 4) * 0.5);
        railRect_.bottom = railRect_.top + 4;
        railRect_.left = roundEven(w * 0.5 - 2);
        railRect_.right = roundEven(width() + railRect_.left - w + 4);
    }
    redrawSlider();
}

void VornSlider::redrawSlider()
{
    // At least 1 by 1, because a painter cannot work on a null image.
    if (surface_.size() != size())
        surface_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    surface_.fill(drawColour(backColor_));
    QPainter p(&surface_);
    if (railStyle_ == PictureRail) {
        if (!railPicture_.isNull()) {
            // The 2 pixels at the start are half of the 4 that layout adds to the rail picture's
            // length.
            if (orientation_ == Vertical)
                p.drawImage(QPoint(roundEven((width() - railPicture_.width()) * 0.5), 2), railPicture_);
            else
                p.drawImage(QPoint(2, roundEven((height() - railPicture_.height()) * 0.5)), railPicture_);
        }
    } else {
        // Indexed by railStyle_, so the order must match the RailStyle enum. Style 4 passes no
        // edge flags, and other numbers draw no rail.
        static const unsigned edges[] = {EDGE_SUNKEN, EDGE_RAISED, BDR_SUNKENOUTER, BDR_RAISEDINNER, 0};
        if (railStyle_ >= 0 && railStyle_ <= 4)
            drawEdge(p, railRect_, edges[railStyle_], BF_RECT);
    }
    p.drawImage(QPoint(roundEven(thumbLeft_), roundEven(thumbTop_)), thumb_);
    p.end();
    update();
    if (showValueTip_ && dragging_)
        placeValueTip();
}

QWidget* VornSlider::valueTipWindow()
{
    // Asking for the tip must not bring an engine into being.
    if (!EngineState::exists())
        return nullptr;
    return ValueTipHolder::of().window;
}

// Creates the shared tip if needed, then sets its text and position. It is called again from
// redrawSlider during a drag, which makes the tip follow the thumb.
void VornSlider::placeValueTip()
{
    ValueTipHolder& tip = ValueTipHolder::of();
    if (!tip.window) {
        // A frameless tool window of the host that never takes the activation and is
        // not kept above other programs.
        tip.window = new QWidget(window() == this ? nullptr : window(),
                                 Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        tip.window->setAttribute(Qt::WA_ShowWithoutActivating);
        markLibraryWindow(tip.window);
        tip.window->setAutoFillBackground(true);
        QPalette pal = tip.window->palette();
        pal.setColor(QPalette::Window, drawColour(0x80000018u));
        pal.setColor(QPalette::WindowText, drawColour(0x80000008u));
        tip.window->setPalette(pal);
        tip.label = new QLabel(tip.window);
        tip.label->move(0, 0);
    }
    // The tip is a top-level window, so it is placed in screen coordinates.
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const QString text = QString::number(value_);
    const int lw = QFontMetrics(tip.window->font()).horizontalAdvance(text);
    const int lh = 12;
    tip.label->setText(text);
    tip.label->resize(lw, lh);
    const double w = thumb_.width();
    const double h = thumb_.height();
    QPoint at;
    // Left of a vertical thumb, above a horizontal one, with a gap of 2 pixels: the window is lw +
    // 4 wide and starts lw + 6 to the left, or is 15 high and starts 17 above.
    if (orientation_ == Vertical)
        at = {roundEven(thumbLeft_ + origin.x() - lw - 6), roundEven(thumbTop_ + origin.y() + (h - lh - 4) * 0.5)};
    else
        at = {roundEven(thumbLeft_ + origin.x() + (w - lw - 4) * 0.5), roundEven(thumbTop_ + origin.y() - lh - 5)};
    tip.window->setGeometry(at.x(), at.y(), lw + 4, lh + 3);
    tip.window->show();
}

void VornSlider::unloadValueTip()
{
    ValueTipHolder& tip = ValueTipHolder::of();
    // The QPointer becomes null and the label goes with its parent, so the next placeValueTip
    // builds a new window.
    delete tip.window;
}

void VornSlider::buttonDown(int button, int shift, double x, double y)
{
    if (!enabled_ || button != 1)
        return;
    // Set before dragTo, which ignores calls outside a drag.
    dragging_ = true;
    if (x >= thumbLeft_ && x < thumbLeft_ + thumb_.width() && y >= thumbTop_ && y < thumbTop_ + thumb_.height()) {
        // Remembers where the thumb was gripped so that it does not jump: gripped at 34 with its
        // left at 30, the offset is 4, and a move to 54 puts the left at 50.
        grabX_ = x - thumbLeft_;
        grabY_ = y - thumbTop_;
    } else {
        // A press beside the thumb brings the thumb's centre to the pointer at once, as far as the
        // track allows, and the drag goes on from there.
        grabX_ = thumb_.width() / 2.0;
        grabY_ = thumb_.height() / 2.0;
        dragTo(x, y);
    }
    if (showValueTip_)
        placeValueTip();
    QVariantList args{qint16(shift)};
    raiseEvent(MouseDown, args);
}

void VornSlider::dragTo(double x, double y)
{
    const double track = trackLength();
    // Without a range or a track there is no division: the thumb stays at its start.
    if (!dragging_ || track <= 0 || valueRange_ <= 0)
        return;
    if (orientation_ == Vertical) {
        const double p = y - grabY_;
        // Held within the track, so a pointer outside the control gives Min or Max.
        thumbTop_ = p < 0 ? 0 : (p > track ? track : p);
    } else {
        const double p = x - grabX_;
        thumbLeft_ = p < 0 ? 0 : (p > track ? track : p);
    }
    putValue(valueFromThumb());
    // The thumb moved even when the value stayed: show it where it snapped.
    redrawSlider();
}

void VornSlider::buttonUp(int button, int shift, double x, double y)
{
    QVariantList none;
    // A release outside the control still ends the drag with MouseUp but raises no Click. When
    // both are due, Click comes first.
    if (button == 1 && x >= 0 && x < width() && y >= 0 && y < height())
        raiseEvent(Click, none);
    if (dragging_) {
        QVariantList args{qint16(shift)};
        raiseEvent(MouseUp, args);
    }
    dragging_ = false;
    unloadValueTip();
}

void VornSlider::mousePressEvent(QMouseEvent* e)
{
    // Errors stop here, in this and the next two handlers, because an exception must not pass
    // through Qt's event dispatch.
    try {
        buttonDown(buttonOf(e->button()), shiftOf(e->modifiers()), e->position().x(), e->position().y());
    } catch (const VbError&) {
    }
}

void VornSlider::mouseMoveEvent(QMouseEvent* e)
{
    try {
        dragTo(e->position().x(), e->position().y());
    } catch (const VbError&) {
    }
}

void VornSlider::mouseReleaseEvent(QMouseEvent* e)
{
    try {
        buttonUp(buttonOf(e->button()), shiftOf(e->modifiers()), e->position().x(), e->position().y());
    } catch (const VbError&) {
    }
}

void VornSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(QPoint(0, 0), surface_);
}

void VornSlider::resizeEvent(QResizeEvent*)
{
    layout();
}

void VornSlider::showEvent(QShowEvent*)
{
    // initNew and readBag set fields without drawing, so the surface is brought up to date when
    // the control appears.
    redrawSlider();
}

void VornSlider::initNew()
{
    enabled_ = true;
    orientation_ = Horizontal;
    railStyle_ = RaisedSoft;
    showValueTip_ = true;
    min_ = 0;
    max_ = 10;
    value_ = 0;
    valueRange_ = 10;
    // Needs the orientation set above; the start position is right because Value equals Min.
    placeThumb();
    style_ = 0;
}

void VornSlider::readBag(const QVariantMap& bag)
{
    // Every value is checked before the first one is taken: a refused bag leaves the
    // slider as it was.
    auto value = [&bag](const char* key, const QVariant& def) { return bagValue(bag, QString::fromLatin1(key), def); };
    // A missing picture gives a null image, while an entry that holds no picture raises error 13
    // with its key.
    auto picture = [&bag](const char* key) {
        const QVariant v = bag.value(QString::fromLatin1(key));
        if (v.isNull())
            return QImage();
        const Picture p = pictureObjectFromBag(v);
        if (p.isNull())
            throw runtimeError(13, kSource, QString::fromLatin1(key));
        return p.image;
    };
    const quint32 backColor = colourArg(value("BackColor", 0xE0E0E0), kSource);
    const bool enabled = boolArg(value("Enabled", true), kSource);
    qint32 orientation = longArg(value("Orientation", 0), kSource);
    // An unknown orientation or style falls back to the default instead of refusing the bag.
    if (orientation != Horizontal && orientation != Vertical)
        orientation = Horizontal;
    const qint32 railStyle = longArg(value("RailStyle", 3), kSource);
    const bool showTip = boolArg(value("ShowValueTip", true), kSource);
    const qint16 mn = shortArg(value("Min", 0), kSource);
    const qint16 mx = shortArg(value("Max", 10), kSource);
    const qint16 val = shortArg(value("Value", 0), kSource);
    // The distance must fit 16 bits: -20000 and 20000 are each valid, but 40000 apart.
    if (int(mx) - int(mn) < -32768 || int(mx) - int(mn) > 32767)
        throw runtimeError(6, kSource, QStringLiteral("Max"));
    QImage thumb = picture("SliderIcon");
    const QImage rail = picture("RailPicture");
    qint32 style = longArg(value("Style", 0), kSource);
    if (style < 0 || style >= art::kSkinCount)
        style = 0;

    backColor_ = backColor;
    enabled_ = enabled;
    orientation_ = orientation;
    railStyle_ = railStyle;
    showValueTip_ = showTip;
    min_ = mn;
    max_ = mx;
    value_ = val;
    // The thumb picture is the stored one: a bag without it leaves the slider with none.
    thumb_ = thumb;
    railPicture_ = rail;
    valueRange_ = max_ - min_;
    const double share = valueRange_ > 0 ? double(value_ - min_) / valueRange_ : 0.0;
    // Both coordinates are set whatever the orientation; layout later corrects the one across the
    // track. The top uses the reversed share because Max is at the top.
    thumbLeft_ = (width() - thumb_.width()) * share;
    thumbTop_ = (height() - thumb_.height()) * (1.0 - share);
    style_ = style;
}

// The defaults passed here must equal those readBag assumes for absent keys, or a saved slider
// would load with other values.
QVariantMap VornSlider::writeProperties() const
{
    QVariantMap bag;
    bagWrite(bag, QStringLiteral("BackColor"), qint64(backColor_), qint64(0xE0E0E0));
    bagWrite(bag, QStringLiteral("Enabled"), enabled_, true);
    // The picture itself is stored, not just the style, because readBag does not load one from the
    // style number.
    if (!thumb_.isNull())
        bag.insert(QStringLiteral("SliderIcon"), pictureObjectToBag(Picture{thumb_, false, {}}));
    bagWrite(bag, QStringLiteral("Orientation"), orientation_, 0);
    if (!railPicture_.isNull())
        bag.insert(QStringLiteral("RailPicture"), pictureObjectToBag(Picture{railPicture_, false, {}}));
    bagWrite(bag, QStringLiteral("RailStyle"), railStyle_, 3);
    bagWrite(bag, QStringLiteral("ShowValueTip"), showValueTip_, true);
    bagWrite(bag, QStringLiteral("Min"), qint32(min_), 0);
    bagWrite(bag, QStringLiteral("Max"), qint32(max_), 10);
    bagWrite(bag, QStringLiteral("Value"), qint32(value_), 0);
    bagWrite(bag, QStringLiteral("Style"), style_, 0);
    return bag;
}

} // namespace vornform
