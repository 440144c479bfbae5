/*
 * Runs a skinned push button that a host drives through numbered members, saved property bags,
 * mouse and keys. Members and bags change the same fields; a change then updates colours or layout
 * and redraws, and paintEvent() only copies the finished surface_ to the screen. The input
 * handlers raise the host's event first and then act on the arguments as the host left them, so a
 * host can alter or cancel what follows. A hover begins in mouseMoveEvent() and is ended by a
 * polling timer.
 */
#include "skin/controls/vornbutton.h"

#include "skin/controls/buttonpaint.h"
#include "skin/controls/memberargs.h"
#include "skin/engine/artwork.h"
#include "skin/engine/classtable.h"
#include "skin/engine/ctimer.h"
#include "skin/engine/enginestate.h"
#include "skin/engine/errors.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QShortcutEvent>
#include <cmath>
#include <limits>

namespace vornform {
namespace {

const QString kSource = QStringLiteral("VornButton");

// Dispatch ids of the default interface.
enum Dispid : qint32 {
    // The negative ids are the stock ids OLE defines for these properties; the others are the
    // library's own. Callers bind by number, so an id must stay with its member even when members
    // are reordered or renamed.
    dBackColor = -501, dForeColor = -513, dEnabled = -514, dFont = -512, dHwnd = -515,
    dBackOver = 0x68030019, dForeOver = 0x68030018, dMaskColor = 0x68030017, dButtonType = 0x68030016,
    dFontBold = 0x68030015, dFontItalic = 0x68030014, dFontUnderline = 0x68030013, dFontSize = 0x68030012,
    dFontName = 0x68030011, dColorScheme = 0x68030010, dShowFocusRect = 0x6803000F, dMousePointer = 0x6803000E,
    dMouseIcon = 0x6803000D, dHandPointer = 0x6803000C, dSoftBevel = 0x6803000B, dPictureNormal = 0x6803000A,
    dPictureOver = 0x68030009, dPicturePosition = 0x68030008, dUseMaskColor = 0x68030007,
    dUseGreyscale = 0x68030006, dSpecialEffect = 0x68030005, dCheckBoxBehaviour = 0x68030004,
    dValue = 0x68030003, dVersion = 0x68030002, dDisableRefresh = 0x6003003C, dRefresh = 0x6003003D,
    dStyle = 0x68030001, dCaption = 0x68030000,
};

constexpr int kGet = int(CallKind::PropertyGet);
constexpr int kPut = int(CallKind::PropertyPut);
constexpr int kGetPut = kGet | kPut;

// Argument conversions with the host's errors (13 a value of the wrong kind, 6 a number
// beyond its field), raised in the button's name.
qint64 integerOf(const QVariant& v, qint64 low, qint64 high) { return integerArg(v, low, high, kSource); }
qint32 longOf(const QVariant& v) { return longArg(v, kSource); }
qint16 shortOf(const QVariant& v) { return shortArg(v, kSource); }
quint32 colourOf(const QVariant& v) { return colourArg(v, kSource); }
bool boolOf(const QVariant& v) { return boolArg(v, kSource); }
QString stringOf(const QVariant& v) { return stringArg(v, kSource); }
QFont fontOf(const QVariant& v) { return fontArg(v, kSource); }

// A picture argument: a pixmap or image is a bitmap, an icon an icon; nothing clears.
Picture pictureOf(const QVariant& v)
{
    Picture p;
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return p;
    case QMetaType::QPixmap: p.image = v.value<QPixmap>().toImage(); return p;
    case QMetaType::QImage: p.image = v.value<QImage>(); return p;
    case QMetaType::QIcon: {
        // An icon may hold several sizes and only one is kept: the first it lists, or 32 x 32 when
        // it lists none. The icon flag makes pictureValue() hand the picture back as a QIcon.
        const QIcon icon = v.value<QIcon>();
        const QList<QSize> sizes = icon.availableSizes();
        p.image = icon.pixmap(sizes.isEmpty() ? QSize(32, 32) : sizes.first()).toImage();
        p.icon = true;
        return p;
    }
    default: throw runtimeError(13, kSource);
    }
}

QVariant pictureValue(const Picture& p)
{
    if (p.isNull())
        return QVariant();
    if (p.icon)
        return QIcon(QPixmap::fromImage(p.image));
    return QPixmap::fromImage(p.image);
}

int buttonOf(Qt::MouseButton b) { return mouseButtonCode(b); }
int buttonsOf(Qt::MouseButtons b) { return mouseButtonsCode(b); }
int shiftOf(Qt::KeyboardModifiers m) { return shiftCode(m); }

} // namespace

QString VornButton::helpText(qint32 dispid)
{
    return dispid == dStyle ? QStringLiteral("样式") : QString();
}

// Turns a Qt key into the Windows virtual-key code that KeyDown and KeyUp carry. F1 to F24 run on
// from 112, so F5 gives 112 + 4 = 116. Keys outside the ranges and the table give 0, and the
// events are still raised with that 0.
int windowsKeyCode(int key)
{
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;  // Qt's codes of these keys are their upper-case characters
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 112 + (key - Qt::Key_F1);
    static const struct { int qt, code; } table[] = {
        {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9}, {Qt::Key_Backtab, 9}, {Qt::Key_Clear, 12},
        {Qt::Key_Return, 13}, {Qt::Key_Enter, 13}, {Qt::Key_Shift, 16}, {Qt::Key_Control, 17},
        {Qt::Key_Alt, 18}, {Qt::Key_Pause, 19}, {Qt::Key_CapsLock, 20}, {Qt::Key_Escape, 27},
        {Qt::Key_Space, 32}, {Qt::Key_PageUp, 33}, {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},
        {Qt::Key_Home, 36}, {Qt::Key_Left, 37}, {Qt::Key_Up, 38}, {Qt::Key_Right, 39},
        {Qt::Key_Down, 40}, {Qt::Key_Insert, 45}, {Qt::Key_Delete, 46}, {Qt::Key_NumLock, 144},
        {Qt::Key_ScrollLock, 145},
    };
    for (const auto& k : table)
        if (k.qt == key)
            return k.code;
    return 0;
}

// Maps the host's pointer numbers to Qt shapes; applyPointer() deals with 0 and 99 before it calls
// this. MousePointer accepts any 16-bit value, so the default branch also covers numbers with no
// shape, such as 50.
Qt::CursorShape cursorShapeOf(int pointer)
{
    switch (pointer) {
    case 2: return Qt::CrossCursor;
    case 3: return Qt::IBeamCursor;
    case 5: case 15: return Qt::SizeAllCursor;
    case 6: return Qt::SizeBDiagCursor;
    case 7: return Qt::SizeVerCursor;
    case 8: return Qt::SizeFDiagCursor;
    case 9: return Qt::SizeHorCursor;
    case 10: return Qt::UpArrowCursor;
    case 11: return Qt::WaitCursor;
    case 12: return Qt::ForbiddenCursor;
    case 13: return Qt::BusyCursor;
    case 14: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;  // 1 and 4
    }
}

VornButton::VornButton(QWidget* parent)
    : ControlBase(*classByName(QStringLiteral("VornButton")), parent), overTimer_(CTimer::create())
{
    // Not marked opaque: the transparent look's background copy renders the parent under
    // the control, which Qt skips beneath an opaque child.
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends moves only while a button is held, and the hover in
    // mouseMoveEvent() would not start.
    setMouseTracking(true);
    font_ = ambientFont();
    pc_.setPicture(findBitmap(4000 + style_));
    connect(overTimer_.get(), &CTimer::thatTime, this, [this] { overTimerTick(); });
    if (parent)
        parent->installEventFilter(this);
    registerMembers();
    setColors();
}

// The timer is stopped only when it is running and the engine state still exists. A VbError must
// not leave a destructor, as that would end the program, so it is swallowed.
VornButton::~VornButton()
{
    drawingEnabled_ = false;
    if (overTimer_ && overTimer_->interval() > 0 && EngineState::exists()) {
        try {
            overTimer_->setInterval(0);
        } catch (const VbError&) {
        }
    }
}

// Builds the table through which the host reads and writes the button. The helpers take a pointer
// to member, so one lambda body serves several fields. A put converts its argument before storing
// it, so a value that raises an error leaves the field and the layout as they were. The name given
// to report() is the key that readBag() and writeProperties() use for the same property.
void VornButton::registerMembers()
{
    auto colourMember = [this](qint32 id, const QString& name, quint32 VornButton::*field, std::function<void(quint32)> after) {
        addMember(id, name, kGetPut, [this, field, after](CallKind k, QVariantList& a) -> QVariant {
            if (k == CallKind::PropertyGet)
                return QVariant::fromValue(this->*field);
            const quint32 v = colourOf(a.value(0));
            this->*field = v;
            after(v);
            return {};
        });
    };
    colourMember(dBackColor, QStringLiteral("BackColor"), &VornButton::backColor_, [this](quint32 v) {
        // Outside user mode the hover colour follows the base colour, so BackOver has to be set
        // after BackColor to differ from it; in user mode the two are independent. ForeColor and
        // ForeOver work the same way.
        if (!userMode())
            backOver_ = v;
        setColors();
        redrawCurrent(true);
        report(QStringLiteral("BCOL"));
    });
    colourMember(dBackOver, QStringLiteral("BackOver"), &VornButton::backOver_, [this](quint32) {
        setColors();
        redrawCurrent(true);
        report(QStringLiteral("BCOLO"));
    });
    colourMember(dForeColor, QStringLiteral("ForeColor"), &VornButton::foreColor_, [this](quint32 v) {
        if (!userMode())
            foreOver_ = v;
        setColors();
        redrawCurrent(true);
        report(QStringLiteral("FCOL"));
    });
    colourMember(dForeOver, QStringLiteral("ForeOver"), &VornButton::foreOver_, [this](quint32) {
        setColors();
        redrawCurrent(true);
        report(QStringLiteral("FCOLO"));
    });
    colourMember(dMaskColor, QStringLiteral("MaskColor"), &VornButton::maskColor_, [this](quint32) {
        setColors();
        redrawCurrent(true);
        report(QStringLiteral("MCOL"));
    });

    // A Long, Boolean or 16-bit property: get returns the field, put stores and runs `after`.
    auto longMember = [this](qint32 id, const QString& name, qint32 VornButton::*field, std::function<void()> after) {
        addMember(id, name, kGetPut, [this, field, after](CallKind k, QVariantList& a) -> QVariant {
            if (k == CallKind::PropertyGet)
                return this->*field;
            this->*field = longOf(a.value(0));
            after();
            return {};
        });
    };
    auto boolMember = [this](qint32 id, const QString& name, bool VornButton::*field, std::function<void()> after) {
        addMember(id, name, kGetPut, [this, field, after](CallKind k, QVariantList& a) -> QVariant {
            if (k == CallKind::PropertyGet)
                return this->*field;
            this->*field = boolOf(a.value(0));
            after();
            return {};
        });
    };

    longMember(dButtonType, QStringLiteral("ButtonType"), &VornButton::buttonType_, [this] {
        // Type 5 makes the font bold only outside user mode, so a run-time switch keeps the font.
        // Type 11 needs a copy of the parent's background before it is drawn; while drawing is
        // off, the copy is left to showEvent() or refresh().
        if (buttonType_ == 5 && !userMode())
            font_.setBold(true);
        else if (buttonType_ == 11 && drawingEnabled_)
            copyParentBackground();
        resizeProcedure();
        report(QStringLiteral("BTYPE"));
    });
    boolMember(dEnabled, QStringLiteral("Enabled"), &VornButton::enabled_, [this] {
        redraw(0, true);
        setEnabled(enabled_);
        report(QStringLiteral("ENAB"));
    });
    addMember(dFont, QStringLiteral("Font"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return font_;
        font_ = fontOf(a.value(0));
        calcRects();
        redraw(0, true);
        report(QStringLiteral("FONT"));
        return {};
    });
    // The font's attributes: no report of their own.
    auto fontAttribute = [this](qint32 id, const QString& name, std::function<QVariant()> get, std::function<void(const QVariant&)> put) {
        addMember(id, name, kGetPut, [this, get, put](CallKind k, QVariantList& a) -> QVariant {
            if (k == CallKind::PropertyGet)
                return get();
            put(a.value(0));
            calcRects();
            redraw(0, true);
            return {};
        });
    };
    fontAttribute(dFontBold, QStringLiteral("FontBold"), [this] { return QVariant(font_.bold()); },
                  [this](const QVariant& v) { font_.setBold(boolOf(v)); });
    fontAttribute(dFontItalic, QStringLiteral("FontItalic"), [this] { return QVariant(font_.italic()); },
                  [this](const QVariant& v) { font_.setItalic(boolOf(v)); });
    fontAttribute(dFontUnderline, QStringLiteral("FontUnderline"), [this] { return QVariant(font_.underline()); },
                  [this](const QVariant& v) { font_.setUnderline(boolOf(v)); });
    // The size reads as a whole number of points; in the default rounding mode halves go to the
    // even neighbour, so 8.5 reads as 8 and 9.5 as 10. Zero and negative sizes raise 380, because
    // Qt takes only positive point sizes.
    fontAttribute(dFontSize, QStringLiteral("FontSize"),
                  [this] { return QVariant(qint16(std::nearbyint(font_.pointSizeF()))); },
                  [this](const QVariant& v) {
                      const qint16 size = shortOf(v);
                      if (size <= 0)
                          throw runtimeError(380, kSource);
                      font_.setPointSize(size);
                  });
    fontAttribute(dFontName, QStringLiteral("FontName"), [this] { return QVariant(font_.family()); },
                  [this](const QVariant& v) {
                      const QString name = stringOf(v);
                      if (name.trimmed().isEmpty())
                          throw runtimeError(380, kSource);
                      font_.setFamily(name);
                  });
    longMember(dColorScheme, QStringLiteral("ColorScheme"), &VornButton::colorScheme_, [this] {
        setColors();
        redraw(0, true);
        report(QStringLiteral("COLTYPE"));
    });
    boolMember(dShowFocusRect, QStringLiteral("ShowFocusRect"), &VornButton::showFocusRect_, [this] {
        redrawCurrent(true);
        report(QStringLiteral("FOCUSR"));
    });
    addMember(dMousePointer, QStringLiteral("MousePointer"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return mousePointer_;
        mousePointer_ = shortOf(a.value(0));
        applyPointer();
        report(QStringLiteral("MPTR"));
        return {};
    });
    addMember(dMouseIcon, QStringLiteral("MouseIcon"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return pictureValue(mouseIcon_);
        mouseIcon_ = pictureOf(a.value(0));
        applyPointer();
        report(QStringLiteral("MICON"));
        return {};
    });
    addMember(dHandPointer, QStringLiteral("HandPointer"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return handPointer_;
        setHandPointer(boolOf(a.value(0)));
        report(QStringLiteral("HAND"));
        return {};
    });
    addMember(dHwnd, QStringLiteral("hWnd"), kGet, [this](CallKind, QVariantList&) -> QVariant {
        return QVariant::fromValue(EngineState::instance().handles().handleOf(this));
    });
    boolMember(dSoftBevel, QStringLiteral("SoftBevel"), &VornButton::softBevel_, [this] {
        setColors();
        redrawCurrent(true);
        report(QStringLiteral("SOFT"));
    });
    addMember(dPictureNormal, QStringLiteral("PictureNormal"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return pictureValue(pictureNormal_);
        pictureNormal_ = pictureOf(a.value(0));
        measurePicture();
        calcRects();
        redrawCurrent(true);
        report(QStringLiteral("PICN"));
        return {};
    });
    addMember(dPictureOver, QStringLiteral("PictureOver"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return pictureValue(pictureOver_);
        pictureOver_ = pictureOf(a.value(0));
        if (hovering_)
            redrawCurrent(true);
        report(QStringLiteral("PICH"));
        return {};
    });
    longMember(dPicturePosition, QStringLiteral("PicturePosition"), &VornButton::picturePosition_, [this] {
        report(QStringLiteral("PICPOS"));
        calcRects();
        redrawCurrent(true);
    });
    boolMember(dUseMaskColor, QStringLiteral("UseMaskColor"), &VornButton::useMaskColor_, [this] {
        if (!pictureNormal_.isNull())
            redrawCurrent(true);
        report(QStringLiteral("UMCOL"));
    });
    boolMember(dUseGreyscale, QStringLiteral("UseGreyscale"), &VornButton::useGreyscale_, [this] {
        if (!pictureNormal_.isNull())
            redrawCurrent(true);
        report(QStringLiteral("NGREY"));
    });
    longMember(dSpecialEffect, QStringLiteral("SpecialEffect"), &VornButton::specialEffect_, [this] {
        redrawCurrent(true);
        report(QStringLiteral("FX"));
    });
    boolMember(dCheckBoxBehaviour, QStringLiteral("CheckBoxBehaviour"), &VornButton::checkBoxBehaviour_, [this] {
        redrawCurrent(true);
        report(QStringLiteral("CHECK"));
    });
    boolMember(dValue, QStringLiteral("Value"), &VornButton::value_, [this] {
        if (checkBoxBehaviour_)
            redraw(0, true);
        report(QStringLiteral("VALUE"));
    });
    addMember(dVersion, QStringLiteral("Version"), kGet,
              [](CallKind, QVariantList&) -> QVariant { return QStringLiteral("2.0.6"); });
    addMember(dDisableRefresh, QStringLiteral("DisableRefresh"), int(CallKind::Method), [this](CallKind, QVariantList&) -> QVariant {
        disableRefresh();
        return {};
    });
    addMember(dRefresh, QStringLiteral("Refresh"), int(CallKind::Method), [this](CallKind, QVariantList&) -> QVariant {
        refresh();
        return {};
    });
    addMember(dStyle, QStringLiteral("Style"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return style_;
        setStyle(longOf(a.value(0)));
        return {};
    });
    addMember(dCaption, QStringLiteral("Caption"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return caption_;
        setCaption(stringOf(a.value(0)));
        return {};
    });
}

// The range test comes first: -1 raises 326 with the text 3999 and never reaches the loader. The
// 64-bit parameter keeps 4000 + value from overflowing for the largest Long.
void VornButton::setStyle(qint64 value)
{
    // A skin without a strip is refused before anything changes.
    if (value < 0 || value >= art::kSkinCount)
        throw runtimeError(326, kSource, QString::number(4000 + value));
    const QImage strip = loadBitmap(4000 + int(value), kSource);
    style_ = qint32(value);
    pc_.invoke(PictureClip::kPictureDispid, CallKind::PropertyPut, {strip});
    redraw(0, true);
    report(QStringLiteral("Style"));
}

void VornButton::setCaption(const QString& text)
{
    caption_ = text;
    setAccessKeys();
    calcRects();
    redraw(0, true);
    report(QStringLiteral("Caption"));
}

// Turning the hand on replaces both MouseIcon and MousePointer, and turning it off does not bring
// the former ones back: the icon is cleared and the pointer becomes 1, the arrow. This is why
// readBag() calls it only for True.
void VornButton::setHandPointer(bool on)
{
    handPointer_ = on;
    if (on) {
        Picture hand;
        hand.image = loadPicture(art::Family::Cursor, 0);
        hand.icon = true;
        mouseIcon_ = hand;
        mousePointer_ = 99;
    } else {
        mouseIcon_ = Picture();
        mousePointer_ = 1;
    }
    applyPointer();
}

void VornButton::applyPointer()
{
    // 0 gives up the control's own cursor, so Qt shows the parent's. 99 is the one value that uses
    // mouseIcon_; with other values a MouseIcon is kept but not shown.
    if (mousePointer_ == 0) {
        unsetCursor();
    } else if (mousePointer_ == 99) {
        // A custom pointer that cannot be made is ignored: the default shows.
        if (mouseIcon_.isNull())
            unsetCursor();
        else
            setCursor(QCursor(QPixmap::fromImage(mouseIcon_.image), mouseIcon_.hotSpot.x(), mouseIcon_.hotSpot.y()));
    } else {
        setCursor(QCursor(cursorShapeOf(mousePointer_)));
    }
}

// Finds the character marked by an ampersand, stepping over a doubled pair that stands for a
// literal one. In "Save && E&xit" p is 5 and c[6] is an ampersand too, so the search goes on from
// 7, finds q = 9 and takes x. An ampersand at the very end marks nothing, and a caption without a
// mark drops the old key.
void VornButton::setAccessKeys()
{
    accessKey_ = QChar();
    const QString& c = caption_;
    QChar key;
    if (c.size() >= 2) {
        const qsizetype p = c.indexOf(QLatin1Char('&'));
        if (p >= 0 && p < c.size() - 1) {
            if (c[p + 1] == QLatin1Char('&')) {
                const qsizetype q = c.indexOf(QLatin1Char('&'), p + 2);
                if (q >= 0 && q < c.size() - 1 && c[q + 1] != QLatin1Char('&'))
                    key = c[q + 1];
            } else {
                key = c[p + 1];
            }
        }
    }
    if (!key.isNull())
        accessKey_ = key.toLower();
    grabAccessKey();
}

void VornButton::grabAccessKey()
{
    if (shortcutId_ != 0) {
        releaseShortcut(shortcutId_);
        shortcutId_ = 0;
    }
    if (accessKey_.isNull())
        return;
    // Qt's key codes for letters are the upper-case characters, so the key, stored in lower case,
    // is turned back: e becomes 0x45, which is Key_E.
    const QKeyCombination combo(Qt::AltModifier, Qt::Key(accessKey_.toUpper().unicode()));
    shortcutId_ = grabShortcut(QKeySequence(combo), Qt::WindowShortcut);
}

// Brings what depends on the size or the type into line: the drawing surface, the focus rectangle,
// the layout and the window's mask, and then redraws. It does nothing while copyParentBackground()
// holds resizeLocked_, since rendering the parent can deliver a pending resize in the middle of
// the copy.
void VornButton::resizeProcedure()
{
    if (resizeLocked_)
        return;
    W_ = width();
    H_ = height();
    if (surface_.size() != QSize(W_, H_)) {
        surface_ = W_ > 0 && H_ > 0 ? QImage(W_, H_, QImage::Format_RGB32) : QImage();
        // The image renders text at the window's resolution, as the caption is measured.
        surface_.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
        surface_.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    }
    const QRect client(0, 0, W_, H_);
    // For a 100 x 30 button the focus rectangle is 94 x 24 at (3, 3) for types 7 to 13, 90 x 20 at
    // (6, 6) for type 14 and 92 x 22 at (4, 4) for the rest.
    if (buttonType_ >= 7 && buttonType_ <= 13)
        focusRect_ = client.adjusted(3, 3, -3, -3);
    else if (buttonType_ == 14)
        focusRect_ = client.adjusted(5, 5, -5, -5).translated(1, 1);
    else
        focusRect_ = client.adjusted(4, 4, -4, -4);
    calcRects();
    makeRegion();
    if (windowRegion_.isEmpty())
        clearMask();
    else
        setMask(windowRegion_);
    if (H_ != 0)
        redraw(0, true);
}

// Gives a new button its starting values, where readBag() restores a saved one. Scheme 1 is set
// and setColors() run before pal_ is read, because the stored colours and their hover twins start
// from that palette. Strip 4001 belongs to style_ 1, so the two must change together.
void VornButton::initNew()
{
    enabled_ = true;
    showFocusRect_ = true;
    useMaskColor_ = true;
    setEnabled(true);
    font_ = ambientFont();
    buttonType_ = 1;
    resizeProcedure();
    report(QStringLiteral("BTYPE"));
    colorScheme_ = 1;
    setColors();
    backColor_ = backOver_ = pal_.face;
    maskColor_ = rgbColour(192, 192, 192);
    foreColor_ = foreOver_ = pal_.captionText;
    calcRects();
    style_ = 1;
    pc_.setPicture(loadBitmap(4001, kSource));
    redraw(0, false);
}

void VornButton::readBag(const QVariantMap& bag)
{
    // Every value is checked before the first one is taken, so a refused bag leaves the
    // control as it was.
    auto value = [&bag](const char* key, const QVariant& def) { return bagValue(bag, QString::fromLatin1(key), def); };
    const qint32 buttonType = longOf(value("BTYPE", 1));
    const bool enabled = boolOf(value("ENAB", true));
    QFont font = font_;
    if (bag.contains(QStringLiteral("FONT"))) {
        const auto f = fontFromBag(bag.value(QStringLiteral("FONT")));
        if (!f)
            throw runtimeError(13, kSource, QStringLiteral("FONT"));
        font = *f;
    }
    const qint32 scheme = longOf(value("COLTYPE", 1));
    const bool focusRect = boolOf(value("FOCUSR", true));
    const quint32 backColor = colourOf(value("BCOL", getRgbColor(0x8000000Fu)));
    // A hover colour missing from the bag takes the base colour just read, so a bag with BCOL
    // alone gives both states the same background.
    const quint32 backOver = colourOf(value("BCOLO", backColor));
    const quint32 foreColor = colourOf(value("FCOL", getRgbColor(0x80000012u)));
    const quint32 foreOver = colourOf(value("FCOLO", foreColor));
    const quint32 mask = colourOf(value("MCOL", 12632256));
    const qint16 pointer = shortOf(value("MPTR", 0));
    auto picture = [&bag](const char* key) {
        const QVariant v = bag.value(QString::fromLatin1(key));
        if (v.isNull())
            return Picture();
        Picture p = pictureObjectFromBag(v);
        if (p.isNull())
            throw runtimeError(13, kSource, QString::fromLatin1(key));
        return p;
    };
    const Picture mouseIcon = picture("MICON");
    const Picture normal = picture("PICN");
    const Picture over = picture("PICH");
    const bool useMask = boolOf(value("UMCOL", true));
    const bool soft = boolOf(value("SOFT", false));
    const qint32 position = longOf(value("PICPOS", 0));
    const bool grey = boolOf(value("NGREY", false));
    const qint32 effect = longOf(value("FX", 0));
    const bool hand = boolOf(value("HAND", false));
    const bool check = boolOf(value("CHECK", false));
    const bool val = boolOf(value("VALUE", false));
    qint64 style = integerOf(value("Style", 1), std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    // The clamp only keeps the strip number within an int: a style of 2147483647 would overflow
    // when 4000 is added. The test below uses the unclamped value, so a style outside the range
    // falls back to 1.
    QImage strip = findBitmap(4000 + int(std::clamp<qint64>(style, -1, art::kSkinCount)));
    if (style < 0 || style >= art::kSkinCount || strip.isNull()) {
        style = 1;  // a saved skin without a strip: the first skin strip of a new button
        strip = loadBitmap(4001, kSource);
    }
    const QString caption = stringOf(value("Caption", QStringLiteral("Label1")));

    // From here on the fields are set directly and not through the registered members, so loading
    // sends no report() and leaves the drawing to resizeProcedure() at the end, when the values
    // are all in place.
    buttonType_ = buttonType;
    enabled_ = enabled;
    font_ = font;
    colorScheme_ = scheme;
    showFocusRect_ = focusRect;
    backColor_ = backColor;
    backOver_ = backOver;
    foreColor_ = foreColor;
    foreOver_ = foreOver;
    maskColor_ = mask;
    mousePointer_ = pointer;
    mouseIcon_ = mouseIcon;
    pictureNormal_ = normal;
    pictureOver_ = over;
    useMaskColor_ = useMask;
    softBevel_ = soft;
    picturePosition_ = position;
    useGreyscale_ = grey;
    specialEffect_ = effect;
    // "HAND" False keeps the pointer just read; True takes the hand cursor.
    handPointer_ = hand;
    if (hand)
        setHandPointer(true);
    else
        applyPointer();
    checkBoxBehaviour_ = check;
    value_ = val;
    setEnabled(enabled_);
    measurePicture();
    style_ = qint32(style);
    pc_.setPicture(strip);
    caption_ = caption;
    setAccessKeys();
    setColors();
    resizeProcedure();
}

QVariantMap VornButton::writeProperties() const
{
    QVariantMap bag;
    bag.insert(QStringLiteral("BTYPE"), buttonType_);
    bag.insert(QStringLiteral("ENAB"), enabled_);
    bag.insert(QStringLiteral("FONT"), fontToBag(font_));
    bag.insert(QStringLiteral("COLTYPE"), colorScheme_);
    bag.insert(QStringLiteral("FOCUSR"), showFocusRect_);
    // Colours go in as 64-bit numbers so that system colours stay positive: 0x80000012 is written
    // as 2147483666 and not as a negative Long.
    bag.insert(QStringLiteral("BCOL"), qint64(backColor_));
    bag.insert(QStringLiteral("BCOLO"), qint64(backOver_));
    bag.insert(QStringLiteral("FCOL"), qint64(foreColor_));
    bag.insert(QStringLiteral("FCOLO"), qint64(foreOver_));
    bag.insert(QStringLiteral("MCOL"), qint64(maskColor_));
    bag.insert(QStringLiteral("MPTR"), int(mousePointer_));
    // A picture that is not set writes nothing (reading it back gives none).
    auto picture = [&bag](const char* key, const Picture& p) {
        if (!p.isNull())
            bag.insert(QString::fromLatin1(key), pictureObjectToBag(p));
    };
    picture("MICON", mouseIcon_);
    picture("PICN", pictureNormal_);
    picture("PICH", pictureOver_);
    bag.insert(QStringLiteral("UMCOL"), useMaskColor_);
    bag.insert(QStringLiteral("SOFT"), softBevel_);
    bag.insert(QStringLiteral("PICPOS"), picturePosition_);
    bag.insert(QStringLiteral("NGREY"), useGreyscale_);
    bag.insert(QStringLiteral("FX"), specialEffect_);
    bag.insert(QStringLiteral("HAND"), handPointer_);
    bag.insert(QStringLiteral("CHECK"), checkBoxBehaviour_);
    bag.insert(QStringLiteral("VALUE"), value_);
    // The last argument is the default that readBag() uses for the same key. The two must stay
    // equal, or a value left out because it matches the default would read back changed.
    bagWrite(bag, QStringLiteral("Style"), style_, 1);
    bagWrite(bag, QStringLiteral("Caption"), caption_, QStringLiteral("Label1"));
    return bag;
}

void VornButton::setAmbient(const Ambient& ambient)
{
    ControlBase::setAmbient(ambient);
    ambientChanged();
}

void VornButton::ambientChanged()
{
    if (colorScheme_ == 2)
        return;
    setColors();
    redrawCurrent(true);
}

bool VornButton::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == parentWidget() && (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange))
        ambientChanged();
    return ControlBase::eventFilter(watched, e);
}

bool VornButton::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Shortcut: {
        auto* s = static_cast<QShortcutEvent*>(e);
        if (s->shortcutId() == shortcutId_ && shortcutId_ != 0) {
            // clickAction() acts only on button 1, and lastButton_ may still hold 2 from an
            // earlier right press, so the access key is made to count as a left click.
            lastButton_ = 1;
            clickAction();
            return true;
        }
        break;
    }
    // Here parentWidget() is still the old parent, so the filter can be taken off it; ParentChange
    // comes after the move and sees the new one.
    case QEvent::ParentAboutToChange:
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        break;
    case QEvent::ParentChange:
        if (parentWidget())
            parentWidget()->installEventFilter(this);
        break;
    default: break;
    }
    return ControlBase::event(e);
}

void VornButton::paintEvent(QPaintEvent*)
{
    // While the parent renders the background copy, the control shows nothing, so that
    // the copy holds only what lies under it.
    if (renderingForCopy_ || surface_.isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, surface_);
}

void VornButton::resizeEvent(QResizeEvent*)
{
    resizeProcedure();
}

// The button is read back from args after the event, so a handler can change what follows: turning
// 1 into 2 suppresses the pressed look and, through lastButton_, the click as well.
void VornButton::buttonDown(int button, int shift, double x, double y)
{
    QVariantList args{qint16(button), qint16(shift), float(x), float(y)};
    raiseEvent(MouseDown, args);
    lastButton_ = args.value(0).toInt();
    if (lastButton_ != 2)
        redraw(2, false);
}

void VornButton::buttonUp(int button, int shift, double x, double y)
{
    QVariantList args{qint16(button), qint16(shift), float(x), float(y)};
    raiseEvent(MouseUp, args);
    if (args.value(0).toInt() != 2)
        redraw(0, false);
}

// The value is flipped and the button painted at once with repaint() before Click is raised. The
// handler thus reads the new value, and the screen is up to date even if the handler runs for long
// without returning to the event loop.
void VornButton::clickAction()
{
    if (lastButton_ != 1 || !enabled_)
        return;
    if (checkBoxBehaviour_)
        value_ = !value_;
    redraw(0, true);
    repaint();
    QVariantList none;
    raiseEvent(Click, none);
}

void VornButton::mousePressEvent(QMouseEvent* e)
{
    // A further press with another button clears the mark, so left down, right down, left up gives
    // no Click.
    pressedForClick_ = e->button() == Qt::LeftButton;
    buttonDown(buttonOf(e->button()), shiftOf(e->modifiers()), e->position().x(), e->position().y());
}

void VornButton::mouseReleaseEvent(QMouseEvent* e)
{
    // Worked out before the mark is cleared below. A left release outside the rectangle still
    // raises MouseUp but gives no Click.
    const bool click = pressedForClick_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    if (e->button() == Qt::LeftButton)
        pressedForClick_ = false;
    buttonUp(buttonOf(e->button()), shiftOf(e->modifiers()), e->position().x(), e->position().y());
    if (click)
        clickAction();
}

void VornButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double click draws pressed and raises MouseDown; its
    // release gives no second Click. The press already holds the mouse.
    pressedForClick_ = false;
    // lastButton_ is the first press as its handler left it, so a press that was turned into
    // another button is not repeated. Qt's default would call mousePressEvent() here; replacing it
    // keeps a double click on a check box to one flip of value_.
    if (e->button() == Qt::LeftButton && lastButton_ == 1)
        buttonDown(1, 0, 0, 0);
}

void VornButton::mouseMoveEvent(QMouseEvent* e)
{
    QVariantList args{qint16(buttonsOf(e->buttons())), qint16(shiftOf(e->modifiers())), float(e->position().x()),
                      float(e->position().y())};
    raiseEvent(MouseMove, args);
    const int button = args.value(0).toInt();
    // buttonsOf() adds up the held buttons, so 2 or more means that the right or middle one is
    // down, alone or with the left (1 + 2 = 3); such moves leave the look alone.
    if (button >= 2)
        return;
    if (!isMouseOver()) {
        redraw(0, false);
        return;
    }
    if (button == 0 && !hovering_) {
        startHover();
        QVariantList none;
        raiseEvent(MouseOver, none);
    } else if (button == 1) {
        // hovering_ is true just for this drawing. It ends false, so the first move over the
        // button after the release starts the hover again and raises MouseOver once more.
        hovering_ = true;
        redraw(2, false);
        hovering_ = false;
    }
}

// The control gets no mouse move once the pointer has left, so a short timer interval starts the
// polling that notices it.
void VornButton::startHover()
{
    try {
        overTimer_->setInterval(3);
    } catch (const VbError&) {
        // Without a timer the hover still shows; it ends with the next move outside.
    }
    hovering_ = true;
    redraw(0, true);
}

void VornButton::stopHover()
{
    try {
        overTimer_->setInterval(0);
    } catch (const VbError&) {
    }
    hovering_ = false;
    redraw(0, true);
}

// The hover is ended and the timer stopped before MouseOut is raised, so a handler that runs its
// own event loop, such as a message box, gets no second MouseOut from further ticks.
void VornButton::overTimerTick()
{
    if (isMouseOver())
        return;
    stopHover();
    QVariantList none;
    raiseEvent(MouseOut, none);
}

bool VornButton::isMouseOver() const
{
    PointerProbe& probe = EngineState::instance().probe();
    return probe.widgetAt(probe.cursorPos()) == this;
}

// KeyDown goes first and lastKey_ takes the code as the handler left it, so a handler that sets it
// to 0 cancels the pressed look, the focus move and, at release, the Space click. Left and Up go
// to the previous control, Right and Down to the next. KeyPress is raised whatever the handler did
// to the code.
void VornButton::keyPressEvent(QKeyEvent* e)
{
    QVariantList args{qint16(windowsKeyCode(e->key())), qint16(shiftOf(e->modifiers()))};
    raiseEvent(KeyDown, args);
    lastKey_ = args.value(0).toInt();
    switch (lastKey_) {
    case 32: redraw(2, false); break;
    case 37:
    case 38: focusNextPrevChild(false); break;
    case 39:
    case 40: focusNextPrevChild(true); break;
    default: break;
    }
    const QString text = e->text();
    // Keys without text, such as F5, raise no KeyPress, and neither does a text of 127. Control
    // characters from 1 up do: Ctrl+A gives 1.
    if (!text.isEmpty() && text[0].unicode() >= 1 && text[0].unicode() != 127) {
        QVariantList ascii{qint16(text[0].unicode())};
        raiseEvent(KeyPress, ascii);
    }
}

void VornButton::keyReleaseEvent(QKeyEvent* e)
{
    // An auto-repeat arrives as repeated presses only.
    if (e->isAutoRepeat())
        return;
    QVariantList args{qint16(windowsKeyCode(e->key())), qint16(shiftOf(e->modifiers()))};
    raiseEvent(KeyUp, args);
    // Both the stored press and this release must be Space. The click does not go through
    // clickAction(), whose lastButton_ test would drop it after a right press.
    if (lastKey_ != 32 || args.value(0).toInt() != 32)
        return;
    if (checkBoxBehaviour_)
        value_ = !value_;
    redraw(0, false);
    repaint();
    QVariantList none;
    raiseEvent(Click, none);
}

void VornButton::focusInEvent(QFocusEvent*)
{
    hasFocus_ = true;
    redrawCurrent(true);
}

void VornButton::focusOutEvent(QFocusEvent*)
{
    hasFocus_ = false;
    redrawCurrent(true);
}

// The background copy is made before drawing is switched on, so the first picture of type 11
// already has it. Colours are set again on each show, which takes in what changed while the
// control was hidden.
void VornButton::showEvent(QShowEvent*)
{
    if (buttonType_ == 11)
        copyParentBackground();
    drawingEnabled_ = true;
    setColors();
    redraw(0, true);
}

void VornButton::hideEvent(QHideEvent*)
{
    drawingEnabled_ = false;
}

// Pauses drawing so that a host can change several members and then call refresh() once. Hiding
// and showing the control ends the pause as well, because showEvent() sets the flag again.
void VornButton::disableRefresh()
{
    drawingEnabled_ = false;
}

void VornButton::refresh()
{
    if (buttonType_ == 11)
        copyParentBackground();
    setColors();
    calcRects();
    drawingEnabled_ = true;
    redrawCurrent(true);
}

// Renders the part of the parent that lies under this control, with the parent's other children,
// into backgroundCopy_ for the transparent look. It works from W_ and H_, so resizeProcedure()
// must have stored a size first; without one it returns and makes no copy.
void VornButton::copyParentBackground()
{
    QWidget* parent = parentWidget();
    if (!parent || W_ <= 0 || H_ <= 0)
        return;
    if (!haveBackgroundCopy_) {
        // Made once, at the size of the first copy.
        backgroundCopy_.setWidth(W_);
        backgroundCopy_.setHeight(H_);
        haveBackgroundCopy_ = true;
    }
    QPainter* p = backgroundCopy_.hDC();
    if (!p)
        return;
    resizeLocked_ = true;
    renderingForCopy_ = true;
    // geometry() is in the parent's coordinates, so it selects just the area this control covers,
    // placed at the copy's top left corner. renderingForCopy_ has to be set around the call
    // because DrawChildren also paints this button.
    parent->render(p, QPoint(0, 0), QRegion(geometry()), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    renderingForCopy_ = false;
    resizeLocked_ = false;
}

} // namespace vornform
