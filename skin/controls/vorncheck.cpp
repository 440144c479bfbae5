/*
 * Draws and runs a check box and an option button that share one base class, which differ through
 * option_ and three virtual value functions. A state change, whether from a member call, a click
 * or a load, goes into value_, enabled_ or skin_ first; a strip cell is then chosen from them and
 * kept in picture_ for painting. Mouse input is mapped to a part of the control, passed to the
 * control* functions, and raised as events. Movement starts a polling timer that later restores
 * the resting cell. The strips must be loaded before a cell is shown, because showCell() indexes
 * clips_ by skin_.
 */
#include "skin/controls/vorncheck.h"

#include "skin/controls/memberargs.h"
#include "skin/controls/vornbutton.h"
#include "skin/engine/artwork.h"
#include "skin/engine/classtable.h"
#include "skin/engine/enginestate.h"
#include "skin/engine/errors.h"
#include "skin/engine/memdc.h"
#include "skin/engine/propertybag.h"
#include "platform/ticksource.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <utility>

namespace vornform {
namespace {

// Members registered with this mask take both kinds of call, so their handlers treat whatever is
// not a PropertyGet as a put.
constexpr int kGetPut = int(CallKind::PropertyGet) | int(CallKind::PropertyPut);
constexpr double kTwips = 15.0;
constexpr int kLeaveInterval = 10;

// Ids are only meaningful together with a class: 0x68030001 is Value on the check box but
// BackColor on the option. dStyle and the negative ids dEnabled, dCaption and dForeColor are
// shared by both.
enum Dispid : qint32 {
    dEnabled = -514, dCaption = -518, dForeColor = -513, dStyle = 0x68030000,
    dCheckValue = 0x68030001, dCheckFont = -512, dCheckBackColor = -501,
    dOptionValue = 0x68030003, dOptionFont = 0x68030002, dOptionBackColor = 0x68030001,
};

} // namespace

// classByName() is dereferenced at once, so the class name must already be known to the class
// table when a control is built.
StateCellControl::StateCellControl(const QString& className, bool option, QWidget* parent)
    : ControlBase(*classByName(className), parent), option_(option), source_(className)
{
    // Qt no longer clears the background with this set, so paintEvent() has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);  // moves without a button show the hover cell
    // Needed before layout(), which measures the caption with font_.
    font_ = ambientFont();
    const art::Family family = option ? art::Family::OptionCellStrip : art::Family::CheckCellStrip;
    // One strip per skin, pushed in skin order, so that a skin number is also its index in clips_.
    // An option strip has 8 cells (2 values by 4 looks), a check box strip 12 (3 values by 4
    // looks).
    for (int i = 0; i < art::kSkinCount; ++i) {
        clips_.emplace_back(option ? 2 : 12, option ? 4 : 1);
        clips_.back().setPicture(loadPicture(family, i));
    }
    // The handlers call pure virtual functions such as valueOf(). Registering them here is fine,
    // but none may run until the derived constructor has been entered.
    registerMembers(option ? dOptionValue : dCheckValue, option ? dOptionFont : dCheckFont,
                    option ? dOptionBackColor : dCheckBackColor);
    if (!option)
        showStateCell();
    layout();
    if (option)
        showStateCell();
    // The leave timer runs from creation.
    leaveTimer_ = EngineState::instance().tickers().create(kLeaveInterval);
    // The handler captures this, so the ticker must not outlive the control; the control owns it
    // and stops it in the destructor.
    leaveTimer_->setHandler([this] { leaveTick(); });
    leaveTimer_->start();
}

StateCellControl::~StateCellControl()
{
    if (leaveTimer_)
        leaveTimer_->stop();
}

// Binds the members to the state. Puts convert their argument first, so a conversion that throws
// leaves the old value in place. a.value(0) yields an invalid QVariant when no argument was
// passed, and the converter decides what becomes of it.
void StateCellControl::registerMembers(qint32 valueId, qint32 fontId, qint32 backId)
{
    addMember(dEnabled, QStringLiteral("Enabled"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return enabled_;
        setControlEnabled(boolArg(a.value(0), source_));
        return {};
    });
    addMember(valueId, QStringLiteral("Value"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return valueVariant();
        putValue(valueOf(a.value(0)));
        return {};
    });
    addMember(dCaption, QStringLiteral("Caption"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return caption_;
        caption_ = stringArg(a.value(0), source_);
        layout();
        update();
        report(QStringLiteral("Caption"));
        return {};
    });
    addMember(fontId, QStringLiteral("Font"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return font_;
        font_ = fontArg(a.value(0), source_);
        // Measuring and painting use font_; this call keeps the widget's own font the same.
        setFont(font_);
        layout();
        update();
        report(QStringLiteral("Font"));
        return {};
    });
    addMember(backId, QStringLiteral("BackColor"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return QVariant::fromValue(backColor_);
        backColor_ = colourArg(a.value(0), source_);
        report(QStringLiteral("BackColor"));
        update();
        return {};
    });
    addMember(dForeColor, QStringLiteral("ForeColor"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return QVariant::fromValue(foreColor_);
        foreColor_ = colourArg(a.value(0), source_);
        report(QStringLiteral("ForeColor"));
        update();
        return {};
    });
    addMember(dStyle, QStringLiteral("Style"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return skin_;
        setStyle(shortArg(a.value(0), source_));
        return {};
    });
}

// Cells ----------------------------------------------------------------------------

int StateCellControl::baseOf(qint32 value) const
{
    if (option_) {
        if (value == 0)
            return 0;
        return value == -1 ? 4 : -1;
    }
    switch (value) {
    case 0: return 0;
    case 1: return 4;
    case 2: return 8;
    default: return -1;  // a value outside the table shows no cell of its own
    }
}

// Fetches the image through the strip's own member interface and keeps a copy for painting. The
// skin is recorded with the cell because skin_ can change later without a new cell being fetched.
void StateCellControl::showCell(int cell)
{
    QVariantList args{qint16(cell)};
    const QVariant image = clips_.at(skin_).invoke(PictureClip::kCellDispid, CallKind::PropertyGet, args);
    picture_ = image.value<QImage>();
    shownCell_ = cell;
    shownSkin_ = skin_;
    update();
}

// Shows the resting cell for the present value, skin and enabled state. With a value that has no
// group, picture_ is left alone, so the previous cell stays visible.
void StateCellControl::showStateCell()
{
    if (!enabled_) {
        showDisabledCell();
        return;
    }
    const int base = baseOf(value_);
    if (base >= 0)
        showCell(base);
}

void StateCellControl::showDisabledCell()
{
    const int base = baseOf(value_);
    if (base >= 0)
        showCell(base + 3);
}

// Hover and pressed looks apply only while enabled; otherwise a late call would replace the
// disabled cell.
void StateCellControl::showLookCell(int offset)
{
    const int base = baseOf(value_);
    if (enabled_ && base >= 0)
        showCell(base + offset);
}

// Stores without a range check. A check box given 7 keeps and reports 7, while its picture stays
// as it was. The value is set before the cell is chosen from it, and listeners are told last.
void StateCellControl::putValue(qint32 v)
{
    value_ = v;
    showStateCell();
    report(QStringLiteral("Value"));
}

// enabled_ must be set before the cell is chosen, since showStateCell() and showLookCell() both
// test it.
void StateCellControl::setControlEnabled(bool on)
{
    enabled_ = on;
    setEnabled(on);
    if (on)
        showStateCell();
    else
        showDisabledCell();
    update();
}

// Takes 0 to kSkinCount - 1. The check comes before the narrowing to qint16, so a large number
// cannot wrap into range, and a refused style leaves the current skin in use.
void StateCellControl::setStyle(qint64 s)
{
    if (s < 0 || s >= art::kSkinCount)
        throw runtimeError(326, source_, QStringLiteral("Style"));
    skin_ = qint16(s);
    showStateCell();
    // Reported under the key the value is saved with, not under the member's name.
    report(QStringLiteral("SkinIdx"));
}

QColor StateCellControl::captionColour() const
{
    // foreColor_ is not overwritten while disabled, so the chosen colour returns when the control
    // is enabled again.
    return drawColour(enabled_ ? foreColor_ : kDisabledCaption);
}

// Persistence ------------------------------------------------------------------------

void StateCellControl::initNew()
{
    caption_ = displayName();
    setControlEnabled(true);
    putValue(0);
    font_ = ambientFont();
    setFont(font_);
    backColor_ = 0xE0E0E0u;
    foreColor_ = 0;
    skin_ = 0;
    layout();
    update();
}

void StateCellControl::readBag(const QVariantMap& bag)
{
    // Every value is checked before the first one is taken: a refused bag changes nothing.
    auto value = [&bag](const char* key, const QVariant& def) { return bagValue(bag, QString::fromLatin1(key), def); };
    // The option's saved boolean becomes -1 or 0, the two values its baseOf() knows; the check box
    // takes its number as it is.
    const qint32 v = option_ ? valueOf(value("Value", false)) : longArg(value("Value", 0), source_);
    const QString caption = stringArg(value("Caption", displayName()), source_);
    const bool enabled = boolArg(value("Enabled", true), source_);
    QFont font = ambientFont();
    if (bag.contains(QStringLiteral("Font"))) {
        const auto f = fontFromBag(bag.value(QStringLiteral("Font")));
        if (!f)
            throw runtimeError(13, source_, QStringLiteral("Font"));
        font = *f;
    }
    const quint32 back = colourArg(value("BackColor", qint64(0xE0E0E0)), source_);
    const quint32 fore = colourArg(value("ForeColor", 0), source_);
    qint16 skin = shortArg(value("SkinIdx", 0), source_);
    if (skin < 0 || skin >= art::kSkinCount)
        skin = 0;  // a saved skin without a strip loads as a new control's skin

    value_ = v;
    showStateCell();
    caption_ = caption;
    layout();
    // Chooses the cell again, now with the loaded enabled state; the call above still used the
    // earlier one.
    setControlEnabled(enabled);
    font_ = font;
    setFont(font_);
    layout();
    backColor_ = back;
    foreColor_ = fore;
    // The skin index is taken directly: the cell shown stays that of the skin it was
    // shown with until the next cell change.
    skin_ = skin;
    update();
}

// The defaults given here must match those in readBag(), or a property left at its default would
// load as something else.
QVariantMap StateCellControl::writeProperties() const
{
    QVariantMap bag;
    // A bag without a font loads with the ambient font, so a font equal to it need not be stored.
    if (font_ != ambientFont())
        bag.insert(QStringLiteral("Font"), fontToBag(font_));
    if (option_)
        bagWrite(bag, QStringLiteral("Value"), value_ != 0, false);
    else
        bagWrite(bag, QStringLiteral("Value"), value_, 0);
    bagWrite(bag, QStringLiteral("Caption"), caption_, displayName());
    bagWrite(bag, QStringLiteral("Enabled"), enabled_, true);
    bagWrite(bag, QStringLiteral("BackColor"), qint64(backColor_), qint64(0xE0E0E0));
    bagWrite(bag, QStringLiteral("ForeColor"), qint64(foreColor_), qint64(0));
    bagWrite(bag, QStringLiteral("SkinIdx"), skin_, qint16(0));
    return bag;
}

// Layout and drawing --------------------------------------------------------------------

QSize StateCellControl::labelSize() const
{
    const QFontMetrics fm(font_);
    return {fm.horizontalAdvance(caption_), fm.height()};
}

QRect StateCellControl::captionRect() const
{
    return QRect(QPoint(int(std::nearbyint(labelPos_.x())), int(std::nearbyint(labelPos_.y()))), labelSize());
}

// Places picture and label, then forces the height. The picture is 240 / 15 = 16 pixels for an
// option and 195 / 15 = 13 for a check box. The label's left is 290 / 15 = 19.33, so 19, or 245 /
// 15 = 16.33, so 16.
void StateCellControl::layout()
{
    // In twips, as the control's form lays itself out; the picture's height sets the
    // control's height.
    const double pictureTwips = option_ ? 240.0 : 13 * kTwips;
    pictureRect_ = QRect(0, 0, int(pictureTwips / kTwips), int(pictureTwips / kTwips));
    const double labelHeight = labelSize().height() * kTwips;
    // An option centres its caption and lifts it 20 twips, so the font height matters: 16 pixels
    // give 120 - 120 - 20 = -20 twips, or -1 pixel. A check box ignores the font: 97.5 - 100 =
    // -2.5 twips rounds to 0.
    const double top = option_ ? pictureTwips / 2 - labelHeight / 2 - 20 : pictureTwips / 2 - 100;
    // Controls sit on whole pixels.
    labelPos_ = QPointF(std::nearbyint((pictureTwips + 50) / kTwips), std::nearbyint(top / kTwips));
    // resize() can lead straight back here through resizeEvent(); the flag stops the nested call
    // from resizing again.
    if (height() != pictureRect_.height() && !layingOut_) {
        layingOut_ = true;
        resize(width(), pictureRect_.height());
        layingOut_ = false;
    }
}

void StateCellControl::resizeEvent(QResizeEvent*)
{
    layout();
}

void StateCellControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), drawColour(backColor_));
    if (!picture_.isNull())
        p.drawImage(pictureRect_.topLeft(), picture_);
    p.setFont(font_);
    p.setPen(captionColour());
    const QRect label = captionRect();
    // drawText() takes the baseline, hence the ascent added to the label's top.
    p.drawText(label.left(), label.top() + QFontMetrics(font_).ascent(), caption_);
}

// Mouse and keys ----------------------------------------------------------------------

StateCellControl::Part StateCellControl::partAt(const QPointF& pos) const
{
    if (QRectF(pictureRect_).contains(pos))
        return Part::Picture;
    if (QRectF(labelPos_, QSizeF(labelSize())).contains(pos))
        return Part::Label;
    return Part::Control;
}

// The part is chosen only when no button was down, so a second button pressed elsewhere still
// belongs to the first part. Label presses are given relative to the label: with the label at (16,
// 0), a press at (20, 5) is reported as (4, 5).
void StateCellControl::mousePressEvent(QMouseEvent* e)
{
    // A press holds the mouse for the part it is on, as the part's window would.
    if (pressedButtons_ == 0)
        pressedPart_ = partAt(e->position());
    pressedButtons_ = mouseButtonsCode(e->buttons());
    const QPointF own = pressedPart_ == Part::Label ? e->position() - labelPos_ : e->position();
    controlDown(mouseButtonCode(e->button()), shiftCode(e->modifiers()), own.x(), own.y());
}

void StateCellControl::mouseMoveEvent(QMouseEvent* e)
{
    // While a button pressed here is held, the move stays with the pressed part even after the
    // pointer has left it.
    const Part part = e->buttons() != Qt::NoButton && pressedButtons_ != 0 ? pressedPart_ : partAt(e->position());
    const int button = mouseButtonsCode(e->buttons());
    const int shift = shiftCode(e->modifiers());
    // The label passes its own left and top, so does the option's windowless picture;
    // the check box's picture window passes the point itself.
    if (part == Part::Label)
        controlMove(button, shift, labelPos_.x(), labelPos_.y());
    else if (part == Part::Picture && option_)
        controlMove(button, shift, pictureRect_.left(), pictureRect_.top());
    else
        controlMove(button, shift, e->position().x(), e->position().y());
}

void StateCellControl::mouseReleaseEvent(QMouseEvent* e)
{
    // Must be read before pressedButtons_ is overwritten: after the last button is released it is
    // 0, and the pressed part would no longer be used.
    const Part part = pressedButtons_ != 0 ? pressedPart_ : partAt(e->position());
    pressedButtons_ = mouseButtonsCode(e->buttons());
    const QPointF pos = e->position();
    const QPointF own = part == Part::Label ? pos - labelPos_ : pos;
    controlUp(mouseButtonCode(e->button()), shiftCode(e->modifiers()), own.x(), own.y());
    // A click: the left or right button released over the part it was pressed on.
    bool over = false;
    switch (part) {
    case Part::Picture: over = QRectF(pictureRect_).contains(pos); break;
    case Part::Label: over = QRectF(labelPos_, QSizeF(labelSize())).contains(pos); break;
    // The whole rectangle counts, so a press on the bare area released over the caption is still a
    // click.
    case Part::Control: over = QRectF(rect()).contains(pos); break;
    }
    // Cleared on each release, even one outside the part, so that the mark cannot suppress a
    // later, separate click.
    const bool second = std::exchange(secondPress_, false);
    if (over && !second && (e->button() == Qt::LeftButton || e->button() == Qt::RightButton))
        controlClick();
}

void StateCellControl::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double click is a press like any other, but as on the
    // platform a double click gives one Click, not two.
    mousePressEvent(e);
    secondPress_ = true;
}

// Shows the pressed look for whichever button went down, before the handler runs. The look stays
// until a click, a move inside or the leave timer replaces it.
void StateCellControl::controlDown(int button, int shift, double x, double y)
{
    showLookCell(2);
    QVariantList args{qint16(button), qint16(shift), float(x), float(y)};
    raiseEvent(MouseDown, args);
}

// Restarts the leave timer that leaveTick() stopped, then shows the hover or pressed look. Outside
// its bounds an option does nothing more, while a check box still raises MouseMove.
void StateCellControl::controlMove(int button, int shift, double x, double y)
{
    startLeaveTimer();
    const bool inside = x >= 0 && x <= width() && y >= 0 && y <= height();
    QVariantList args{qint16(button), qint16(shift), float(x), float(y)};
    if (option_) {
        if (!inside)
            return;
        raiseEvent(MouseMove, args);
        // The button is read back from args after the event, so the value held there by then
        // decides the look. Only exactly 1 means pressed; a combination of buttons gives hover.
        showLookCell(args.value(0).toInt() == 1 ? 2 : 1);
        return;
    }
    if (inside)
        showLookCell(button == 1 ? 2 : 1);
    raiseEvent(MouseMove, args);
}

void StateCellControl::controlUp(int button, int shift, double x, double y)
{
    QVariantList args{qint16(button), qint16(shift), float(x), float(y)};
    raiseEvent(MouseUp, args);
}

// Click is raised before the value changes, so a handler reading Value still sees the old one. The
// final showStateCell() also runs when the change was refused, and clears the pressed look.
void StateCellControl::controlClick()
{
    QVariantList none;
    raiseEvent(Click, none);
    try {
        clickValue();
    } catch (const VbError&) {
        // Another option's member refused: the group is left as far as it got.
    }
    showStateCell();
}

void StateCellControl::startLeaveTimer()
{
    if (leaveTimer_ && !leaveTimer_->isStarted())
        leaveTimer_->start();
}

bool StateCellControl::leaveTimerRunning() const
{
    return leaveTimer_ && leaveTimer_->isStarted();
}

// Polls the pointer until it is outside, then stops; the next mouse move starts it again, giving
// one MouseOut per departure. With a width of 100, x = 100 is inside and 101 is outside.
void StateCellControl::leaveTick()
{
    const QPoint at = mapFromGlobal(EngineState::instance().probe().cursorPos());
    // Right and bottom bounds inclusive: a point at left + width still counts as inside.
    const bool outside = at.x() < 0 || at.y() < 0 || at.x() > width() || at.y() > height();
    if (!outside)
        return;
    QVariantList none;
    // The orders differ: an option's MouseOut handler runs while the hover cell is still set, a
    // check box's after the normal cell is back. In both, the timer is stopped before the event is
    // raised.
    if (option_) {
        leaveTimer_->stop();
        raiseEvent(MouseOut, none);
        showStateCell();
    } else {
        showStateCell();
        leaveTimer_->stop();
        raiseEvent(MouseOut, none);
    }
}

void StateCellControl::keyPressEvent(QKeyEvent* e)
{
    QVariantList args{qint16(windowsKeyCode(e->key())), qint16(shiftCode(e->modifiers()))};
    raiseEvent(KeyDown, args);
    const QString text = e->text();
    // KeyPress follows KeyDown only for keys that produce text, and uses just the first UTF-16
    // unit: "a" gives 97. NUL and 127 (delete) raise no KeyPress.
    if (!text.isEmpty() && text[0].unicode() >= 1 && text[0].unicode() != 127) {
        QVariantList ascii{qint16(text[0].unicode())};
        raiseEvent(KeyPress, ascii);
    }
}

void StateCellControl::keyReleaseEvent(QKeyEvent* e)
{
    // Auto-repeat releases are dropped, so a held key gives repeated KeyDown events but a single
    // KeyUp.
    if (e->isAutoRepeat())
        return;
    QVariantList args{qint16(windowsKeyCode(e->key())), qint16(shiftCode(e->modifiers()))};
    raiseEvent(KeyUp, args);
}

// The two controls ------------------------------------------------------------------------

VornCheck::VornCheck(QWidget* parent) : StateCellControl(QStringLiteral("VornCheck"), false, parent) {}

QString VornCheck::helpText(qint32 dispid)
{
    return dispid == dStyle ? QStringLiteral("样式") : QString();
}

qint32 VornCheck::valueOf(const QVariant& v) const
{
    return longArg(v, QStringLiteral("VornCheck"));
}

// A click toggles between 0 and 1. Mixed (2) goes to 0, so clicking never produces the mixed
// state; only a put or a load does.
void VornCheck::clickValue()
{
    switch (value_) {
    case 0: putValue(1); break;
    case 1:
    case 2: putValue(0); break;
    default: break;  // any other value stays
    }
}

VornOption::VornOption(QWidget* parent) : StateCellControl(QStringLiteral("VornOption"), true, parent) {}

QString VornOption::helpText(qint32 dispid)
{
    return dispid == dStyle ? QStringLiteral("界面样式\r\n") : QString();
}

// True is stored as -1, which baseOf() maps to the second group of cells.
qint32 VornOption::valueOf(const QVariant& v) const
{
    return boolArg(v, QStringLiteral("VornOption")) ? -1 : 0;
}

void VornOption::clickValue()
{
    // Every option of the host form goes off through its own member, this one included;
    // then this one goes on.
    for (ControlBase* control : formControls(hostFormOf(this))) {
        // Matching by class name keeps the put away from other controls, for which the same id
        // could mean something else.
        if (control->className() != QStringLiteral("VornOption"))
            continue;
        QVariantList args{false};
        QVariant result;
        Failure failure;
        control->invoke(dOptionValue, CallKind::PropertyPut, args, result, failure);
    }
    // Comes after the loop, which also turned this option off. With A on and B clicked, A goes to
    // 0, B goes to 0, then B goes to -1.
    putValue(-1);
}

} // namespace vornform
