/*
 * Implements a tool tip control that draws a fixed picture in design mode, hides itself in run
 * mode and, on request, hands its texts, colours, font and icon to the shared balloon. The
 * constructor registers the scriptable members, whose handlers read and write the private fields.
 * showTip() finds the widget under the pointer, binds to it if no target is set yet, then fills
 * the balloon's parameters and loads it. initNew(), readBag() and writeProperties() share one set
 * of defaults that has to stay in step. The balloon's parameters belong to a shared instance, so
 * the last control to write them wins.
 */
#include "skin/controls/vorntooltip.h"

#include "skin/controls/balloon.h"
#include "skin/controls/memberargs.h"
#include "skin/engine/artwork.h"
#include "skin/engine/classtable.h"
#include "skin/engine/enginestate.h"
#include "skin/engine/errors.h"
#include "skin/engine/propertybag.h"

#include <QPainter>
#include <algorithm>

namespace vornform {
namespace {

const QString kSource = QStringLiteral("VornToolTip");

enum Dispid : qint32 {
    dBackColor = 0x68030007, dFont = -512, dFrameColor = 0x68030006, dTipText = 0x68030005,
    dTitleText = 0x68030004, dIcon = 0x68030003, dShowTip = 0x6003000C, dCtrlHwnd = 0x68030002,
    dTitleColor = 0x68030001, dTipColor = 0x68030000,
};

constexpr int kGetPut = int(CallKind::PropertyGet) | int(CallKind::PropertyPut);
// 37 x 33 pixels, a little larger than the 32 x 32 picture drawn into it.
constexpr QSize kDesignSize(555 / 15, 495 / 15);
// The design-time picture: the tool tip's place in the toolbox order.
int controlIconSlot()
{
    // Gives 1, the second name in the list. A name missing from the list would give the list's
    // size, 8, for which loadPicture() returns a null image.
    const auto& names = art::controlsWithIcons();
    return int(std::find(names.begin(), names.end(), "VornToolTip") - names.begin());
}

} // namespace

QString VornToolTip::helpText(qint32 dispid)
{
    switch (dispid) {
    case dBackColor: return QStringLiteral("Returns/sets the background color used to display text and graphics in an object.");
    case dFont: return QStringLiteral("Returns a Font object.");
    case dFrameColor: return QStringLiteral("Returns/sets the foreground color used to display text and graphics in an object.");
    default: return QString();
    }
}

// The name has to match the class table exactly, case included, because the pointer that
// classByName() returns is dereferenced at once.
VornToolTip::VornToolTip(QWidget* parent) : ControlBase(*classByName(QStringLiteral("VornToolTip")), parent)
{
    font_ = ambientFont();
    registerMembers();
    applyMode();
}

void VornToolTip::registerMembers()
{
    // The handler outlives this function, so it copies get, put and the name instead of referring
    // to the locals here.
    auto member = [this](qint32 id, const QString& name, std::function<QVariant()> get, std::function<void(const QVariant&)> put) {
        addMember(id, name, kGetPut, [this, get, put, name](CallKind k, QVariantList& a) -> QVariant {
            if (k == CallKind::PropertyGet)
                return get();
            // The signal follows the assignment: if put throws on a bad argument, no change is
            // reported. A call without arguments passes an invalid QVariant.
            put(a.value(0));
            emit propertyChanged(name);
            return {};
        });
    };
    // The pointer to member lets one pair of accessors serve the four colour fields.
    auto colour = [this, member](qint32 id, const QString& name, quint32 VornToolTip::*field) {
        member(id, name, [this, field] { return QVariant::fromValue(this->*field); },
               [this, field](const QVariant& v) { this->*field = colourArg(v, kSource); });
    };
    colour(dBackColor, QStringLiteral("BackColor"), &VornToolTip::backColor_);
    // Unlike the other properties, a new font family goes to the shared balloon immediately; the
    // size follows in showTip().
    member(dFont, QStringLiteral("Font"), [this] { return QVariant(font_); }, [this](const QVariant& v) {
        font_ = fontArg(v, kSource);
        BalloonModule::instance().params.FontName = font_.family();
    });
    colour(dFrameColor, QStringLiteral("FrameColor"), &VornToolTip::frameColor_);
    member(dTipText, QStringLiteral("TipText"), [this] { return QVariant(tipText_); },
           [this](const QVariant& v) { tipText_ = stringArg(v, kSource); });
    member(dTitleText, QStringLiteral("TitleText"), [this] { return QVariant(titleText_); },
           [this](const QVariant& v) { titleText_ = stringArg(v, kSource); });
    // No range check here: a number outside IconMode is stored and raises an error when showTip()
    // runs.
    member(dIcon, QStringLiteral("Icon"), [this] { return QVariant(icon_); },
           [this](const QVariant& v) { icon_ = longArg(v, kSource); });
    addMember(dShowTip, QStringLiteral("ShowTip"), int(CallKind::Method), [this](CallKind, QVariantList&) -> QVariant {
        showTip();
        return {};
    });
    // The handle travels as a signed 32-bit number and is cast back on the way in, so a handle
    // with the top bit set reads as negative but keeps its bits.
    member(dCtrlHwnd, QStringLiteral("Ctrl_hWnd"), [this] { return QVariant(qint32(ctrlHwnd_)); },
           [this](const QVariant& v) { ctrlHwnd_ = quint32(longArg(v, kSource)); });
    colour(dTitleColor, QStringLiteral("TitleColor"), &VornToolTip::titleColor_);
    colour(dTipColor, QStringLiteral("TipColor"), &VornToolTip::tipColor_);
}

void VornToolTip::showTip()
{
    // Checked first, so a bad icon changes neither the binding nor the balloon. An icon of 4
    // raises error 340 with the text "imageIcon(4)".
    if (icon_ < ExclamationIcon || icon_ > CriticalIcon)
        throw runtimeError(340, kSource, QStringLiteral("imageIcon(%1)").arg(icon_));
    EngineState& engine = EngineState::instance();
    PointerProbe& probe = engine.probe();
    QWidget* under = probe.widgetAt(probe.cursorPos());
    if (!under)
        return;  // nothing under the pointer to show a tip for
    const quint32 handle = engine.handles().handleOf(under);
    // A control bound to one widget stays silent while the pointer is over another.
    if (ctrlHwnd_ != 0 && handle != ctrlHwnd_)
        return;
    if (ctrlHwnd_ == 0)
        ctrlHwnd_ = handle;  // bound from now on, not reported as a change

    BalloonModule& balloon = BalloonModule::instance();
    TipParams& p = balloon.params;
    // The parameters are shared between tool tips, so each one used here is written again;
    // otherwise a value from another control could show up in this tip.
    p.TargetWnd = handle;
    p.FontName = font_.family();
    // Qt reports a point size of -1 for a font set in pixels. The fallback converts at 96 dpi: 16
    // pixels become 12 points.
    p.FontSize = font_.pointSizeF() > 0 ? font_.pointSizeF() : font_.pixelSize() * 0.75;
    // The narrowing loses nothing, since icon_ is 0 to 3 by now.
    p.Icon = qint16(icon_);
    p.BackColor = backColor_;
    p.FrameColor = frameColor_;
    p.TipText = tipText_;
    p.TitleText = titleText_;
    p.TipColor = tipColor_;
    p.TitleColor = titleColor_;
    balloon.load();
}

// Writes the fields directly, so no propertyChanged is emitted. Resetting ctrlHwnd_ to 0 lets the
// next showTip() bind afresh.
void VornToolTip::initNew()
{
    backColor_ = kDefaultBackColor;
    font_ = ambientFont();
    frameColor_ = 0;
    tipText_ = QStringLiteral("This is the tip!");
    titleText_ = QStringLiteral("Title");
    icon_ = InformationIcon;
    ctrlHwnd_ = 0;
    titleColor_ = 0;
    tipColor_ = 0;
}

void VornToolTip::readBag(const QVariantMap& bag)
{
    // Every value is checked before the first one is taken.
    auto value = [&bag](const char* key, const QVariant& def) { return bagValue(bag, QString::fromLatin1(key), def); };
    // The results stay in locals until the last conversion is through, so an exception on the way
    // leaves the control as it was.
    const quint32 backColor = colourArg(value("BackColor", kDefaultBackColor), kSource);
    QFont font = ambientFont();
    // A missing font means the ambient one, but a font entry that can't be read is error 13 rather
    // than a silent fallback.
    if (bag.contains(QStringLiteral("Font"))) {
        const auto f = fontFromBag(bag.value(QStringLiteral("Font")));
        if (!f)
            throw runtimeError(13, kSource, QStringLiteral("Font"));
        font = *f;
    }
    const quint32 frameColor = colourArg(value("FrameColor", 0), kSource);
    const QString tipText = stringArg(value("TipText", QStringLiteral("This is the tip!")), kSource);
    const QString titleText = stringArg(value("TitleText", QStringLiteral("Title")), kSource);
    const qint32 icon = longArg(value("Icon", 2), kSource);
    // A bag from writeProperties() has no such key, so a reloaded control starts unbound; a bag
    // that does carry it sets the target.
    const quint32 hwnd = quint32(longArg(value("Ctrl_hWnd", 0), kSource));
    const quint32 titleColor = colourArg(value("TitleColor", 0), kSource);
    const quint32 tipColor = colourArg(value("TipColor", 0), kSource);

    backColor_ = backColor;
    font_ = font;
    frameColor_ = frameColor;
    tipText_ = tipText;
    titleText_ = titleText;
    icon_ = icon;
    ctrlHwnd_ = hwnd;
    titleColor_ = titleColor;
    tipColor_ = tipColor;
}

QVariantMap VornToolTip::writeProperties() const
{
    // The window handle is never written.
    QVariantMap bag;
    // Widening to qint64 keeps colours with the top bit set positive in the bag.
    bagWrite(bag, QStringLiteral("BackColor"), qint64(backColor_), qint64(kDefaultBackColor));
    // A font equal to the ambient one is left out, so on loading the control takes the ambient
    // font of its new surroundings.
    if (font_ != ambientFont())
        bag.insert(QStringLiteral("Font"), fontToBag(font_));
    bagWrite(bag, QStringLiteral("FrameColor"), qint64(frameColor_), qint64(0));
    bagWrite(bag, QStringLiteral("TipText"), tipText_, QStringLiteral("This is the tip!"));
    bagWrite(bag, QStringLiteral("TitleText"), titleText_, QStringLiteral("Title"));
    bagWrite(bag, QStringLiteral("Icon"), icon_, 2);
    bagWrite(bag, QStringLiteral("TitleColor"), qint64(titleColor_), qint64(0));
    bagWrite(bag, QStringLiteral("TipColor"), qint64(tipColor_), qint64(0));
    return bag;
}

void VornToolTip::setAmbient(const Ambient& ambient)
{
    // The base class has to take the new ambient before applyMode() asks for userMode().
    ControlBase::setAmbient(ambient);
    applyMode();
}

void VornToolTip::applyMode()
{
    // Design mode: a disabled picture of fixed size that takes no focus. Run mode: hidden.
    setEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    // The qualified call goes past the override below. Going back to design mode restores the size
    // but doesn't show the widget again.
    if (userMode())
        QWidget::setVisible(false);
    else
        resize(kDesignSize);
}

// Qt's show() also ends up here, so in run mode a request to show the control hides it instead.
void VornToolTip::setVisible(bool visible)
{
    QWidget::setVisible(visible && !userMode());
}

void VornToolTip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(QPoint(0, 0), loadPicture(art::Family::ControlIcon, controlIconSlot()));
}

void VornToolTip::resizeEvent(QResizeEvent*)
{
    // The size comparison ends the recursion: resize() brings a second event, which finds the
    // design size and stops. In run mode the size is left alone.
    if (!userMode() && size() != kDesignSize)
        resize(kDesignSize);
}

} // namespace vornform
