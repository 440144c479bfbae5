/*
 * Acts on the form that hosts the control, while the control itself stays a hidden 32-pixel icon.
 * Calls arrive through the registered members, look up the host with requireHost() and raise an
 * error when there is none. A skin call fills the two pictures first, then applySkin() sets
 * colours, fonts and menu style and attaches the caption painter to the form. The settings store
 * holds one value, which the menu style and the skin number both write, so the order of those
 * writes decides what is remembered. The mini size keeps its own state between calls, so that the
 * form's earlier size and minimum can come back.
 */
#include "skin/controls/vornform.h"

#include "platform/prompter.h"
#include "platform/regularfile.h"
#include "skin/controls/memberargs.h"
#include "skin/engine/artwork.h"
#include "skin/engine/classtable.h"
#include "skin/engine/enginestate.h"
#include "skin/engine/errors.h"
#include "skin/engine/nccalcsize.h"
#include "skin/engine/propertybag.h"

#include <QBuffer>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QWindow>
#include <cmath>

namespace vornform {
namespace {

const QString kSource = QStringLiteral("VornForm");
// Twips per pixel, the factor between the sizes the host works with and those of Qt.
constexpr int kTwips = 15;
constexpr int kIconSize = 32;

enum Dispid : qint32 {
    dTmpColor = 0x40030007, dLoadSkin = 0x60030002, dSkinFormFile = 0x60030003, dMnuStyleIdx = 0x68030000,
    dCloseSkin = 0x6003000D, dMiniSize = 0x6003000E, dAddToTry = 0x6003000F, dUnloadTryIcon = 0x60030010,
    dSetWindowOnTop = 0x60030011, dDoRndForm = 0x60030012, dAutoSkinControl = 0x60030013,
};

constexpr int kGetPut = int(CallKind::PropertyGet) | int(CallKind::PropertyPut);
constexpr int kMethod = int(CallKind::Method);

// Controls whose Style is their menu style.
bool takesMenuStyle(const QString& type)
{
    static const QStringList names{QStringLiteral("VornButton"), QStringLiteral("VornPressBar"),
                                   QStringLiteral("VornCheck"), QStringLiteral("VornOption"),
                                   QStringLiteral("VornSlider")};
    return names.contains(type);
}

// Returned by value without a copy, which QSettings would not allow. Format and scope are given
// explicitly, so the application's own defaults play no part.
QSettings storeSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("VornForm"), QStringLiteral("VornForm"));
}

// The names the value has in the store, whatever their case.
QStringList idxKeys(QSettings& s)
{
    // Looks in the current group, so the caller has to open "Skin" first.
    QStringList out;
    for (const QString& key : s.childKeys()) {
        if (key.compare(QStringLiteral("Idx"), Qt::CaseInsensitive) == 0)
            out << key;
    }
    return out;
}

// A picture file as the platform's loader reads it; error 481 (invalid picture) when
// it does not. The file is read through the checked read: a named pipe under its name
// would hold the host for good.
QImage readPicture(const QString& path)
{
    platform::RegularRead file = platform::readRegularFile(path);
    if (!file.read())
        throw runtimeError(481, kSource, file.reason);
    // The buffer refers to file.bytes without copying them; file must therefore live until the
    // picture has been read.
    QBuffer bytes(&file.bytes);
    // There is no file name to go by, so the format is recognised from the content.
    QImageReader reader(&bytes);
    QImage image = reader.read();
    if (image.isNull())
        throw runtimeError(481, kSource, reader.errorString());
    return image;
}

// The size the system's frame adds to a host window: none for a frameless (skinned)
// window, else the platform's margins as they are now (the widget's own record lags
// behind a change of its frame hints).
QSize frameSizeOf(const QWidget* form)
{
    // Tested first, since a window that has just become frameless may still report its old
    // margins.
    if (form->isWindow() && form->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {0, 0};
    if (form->isWindow() && form->testAttribute(Qt::WA_WState_Created) && form->windowHandle()) {
        const QMargins m = form->windowHandle()->frameMargins();
        return {m.left() + m.right(), m.top() + m.bottom()};
    }
    // For a child widget both sizes are equal and the result is zero.
    return form->frameGeometry().size() - form->size();
}

} // namespace

QString VornForm::helpText(qint32 dispid)
{
    return dispid == dMnuStyleIdx ? QStringLiteral("设置窗口菜单的样式,请将它设置为(0-10)以内的数字") : QString();
}

namespace skinstore {

QString read(const QString& fallback)
{
    QSettings s = storeSettings();
    s.beginGroup(QStringLiteral("Skin"));
    const QStringList keys = idxKeys(s);
    // When several spellings of the key exist, the first in the list is taken. write() leaves one
    // behind.
    return keys.isEmpty() ? fallback : s.value(keys.first()).toString();
}

void write(const QString& text)
{
    QSettings s = storeSettings();
    s.beginGroup(QStringLiteral("Skin"));
    // Removes every spelling before storing, so that "IDX" and "idx" both give way to a single
    // "Idx" and read() cannot pick up an old value.
    for (const QString& key : idxKeys(s))
        s.remove(key);
    s.setValue(QStringLiteral("Idx"), text);
    s.endGroup();
    // Forces the write now. Without it the status below would not yet know of a disk error.
    s.sync();
    if (s.status() != QSettings::NoError)
        throw runtimeError(75, kSource, QStringLiteral("The skin settings could not be written: ") + s.fileName());
}

} // namespace skinstore

VornForm::VornForm(QWidget* parent)
    : ControlBase(*classByName(QStringLiteral("VornForm")), parent)
{
    icon_ = findBitmap(30007);
    // Goes with resizeEvent(), which returns to the same size if the control is resized anyway.
    setFixedSize(kIconSize, kIconSize);
    // Invisible at run time: only the host's calls act.
    hide();
    caption_.captionFont = QFont(QStringLiteral("宋体"), 9);
    caption_.menuFont = std::make_shared<QFont>(QStringLiteral("宋体"), 9);
    registerMembers();
}

// The tray icon and the caption painter are let go here, while the pictures and the other members
// still exist.
VornForm::~VornForm()
{
    tray_.removeTrayIcon();
    caption_.detach();
}

void VornForm::initNew()
{
    mnuStyleIdx_ = 0;
}

void VornForm::readBag(const QVariantMap& bag)
{
    // Not limited to a range: applySkin() treats a number outside 0 to 30 as "use the stored one".
    mnuStyleIdx_ = shortArg(bagValue(bag, QStringLiteral("MnuStyleIdx"), 0), kSource);
    // The extent (0.01 mm) is the host's: kept as it came and written back.
    extentX_ = extentY_ = QVariant();
    if (bag.contains(QStringLiteral("_extentx")))
        extentX_ = longArg(bag.value(QStringLiteral("_extentx")), kSource);
    if (bag.contains(QStringLiteral("_extenty")))
        extentY_ = longArg(bag.value(QStringLiteral("_extenty")), kSource);
}

QVariantMap VornForm::writeProperties() const
{
    QVariantMap bag;
    if (extentX_.isValid())
        bag.insert(QStringLiteral("_extentx"), extentX_);
    if (extentY_.isValid())
        bag.insert(QStringLiteral("_extenty"), extentY_);
    bagWrite(bag, QStringLiteral("MnuStyleIdx"), int(mnuStyleIdx_), 0);
    return bag;
}

void VornForm::resizeEvent(QResizeEvent* e)
{
    ControlBase::resizeEvent(e);
    // The inner resize brings one more event, in which the size matches and the chain ends.
    if (size() != QSize(kIconSize, kIconSize))
        resize(kIconSize, kIconSize);
}

void VornForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(rect(), icon_);
}

void VornForm::registerMembers()
{
    // A put neither reports a change nor gets saved by writeProperties(), unlike MnuStyleIdx
    // below.
    addMember(dTmpColor, QStringLiteral("TmpColor"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return tmpColor_;
        tmpColor_ = longArg(a.value(0), kSource);
        return {};
    });
    addMember(dMnuStyleIdx, QStringLiteral("MnuStyleIdx"), kGetPut, [this](CallKind k, QVariantList& a) -> QVariant {
        if (k == CallKind::PropertyGet)
            return int(mnuStyleIdx_);
        // Has no immediate effect on the form; the next applySkin() or autoSkinControl() uses it.
        mnuStyleIdx_ = shortArg(a.value(0), kSource);
        emit propertyChanged(QStringLiteral("MnuStyleIdx"));
        return {};
    });
    addMember(dLoadSkin, QStringLiteral("LoadSkin"), kMethod, [this](CallKind, QVariantList& a) -> QVariant {
        qint16 idx = shortArg(a.value(0), kSource);
        loadSkin(idx);
        // Hands the number back to the caller, as selectSkin() may have changed it: LoadSkin with
        // -3 leaves 0 in the argument. value(0) copes with an empty list, a[0] does not.
        if (!a.isEmpty())
            a[0] = int(idx);
        return {};
    });
    addMember(dSkinFormFile, QStringLiteral("SkinFormFile"), kMethod, [this](CallKind, QVariantList& a) -> QVariant {
        skinFormFile(stringArg(a.value(0), kSource), stringArg(a.value(1), kSource));
        return {};
    });
    addMember(dCloseSkin, QStringLiteral("CloseSkin"), kMethod, [this](CallKind, QVariantList&) -> QVariant {
        closeSkin();
        return {};
    });
    addMember(dMiniSize, QStringLiteral("MiniSize"), kMethod, [this](CallKind, QVariantList& a) -> QVariant {
        miniSize(boolArg(a.value(0), kSource));
        return {};
    });
    addMember(dAddToTry, QStringLiteral("AddToTry"), kMethod, [this](CallKind, QVariantList& a) -> QVariant {
        // A missing argument, another kind of object and a null pointer all end up as null here
        // and raise error 13.
        QMenu* menu = qobject_cast<QMenu*>(qvariant_cast<QObject*>(a.value(0)));
        if (!menu)
            throw runtimeError(13, kSource, QStringLiteral("Menu"));
        addToTry(menu, stringArg(a.value(1), kSource));
        return {};
    });
    addMember(dUnloadTryIcon, QStringLiteral("UnloadTryIcon"), kMethod, [this](CallKind, QVariantList&) -> QVariant {
        unloadTryIcon();
        return {};
    });
    addMember(dSetWindowOnTop, QStringLiteral("SetWindowOnTop"), kMethod, [this](CallKind, QVariantList& a) -> QVariant {
        setWindowOnTop(boolArg(a.value(0), kSource));
        return {};
    });
    addMember(dDoRndForm, QStringLiteral("DoRndForm"), kMethod, [this](CallKind, QVariantList&) -> QVariant {
        doRndForm();
        return {};
    });
    addMember(dAutoSkinControl, QStringLiteral("AutoSkinControl"), kMethod, [this](CallKind, QVariantList&) -> QVariant {
        autoSkinControl();
        return {};
    });
}

QWidget* VornForm::hostForm() const
{
    return hostFormOf(const_cast<VornForm*>(this));
}

QWidget* VornForm::requireHost() const
{
    QWidget* form = hostForm();
    if (!form)
        throw runtimeError(13, kSource, QStringLiteral("The control is not on a form"));
    return form;
}

// Outer size, frame included. A client area of 400 by 300 with a frame of 8 by 31 gives 6120 by
// 4965 twips. Without a host the result is an invalid size, not an error.
QSize VornForm::hostTwips() const
{
    QWidget* form = hostForm();
    if (!form)
        return {};
    return (form->size() + frameSizeOf(form)) * kTwips;
}

void VornForm::setHostTwips(int width, int height)
{
    QWidget* form = requireHost();
    const QSize frame = frameSizeOf(form);
    // The reverse of hostTwips(): the frame comes off because resize() sets the client area. 6120
    // by 4965 twips become 408 by 331 pixels, then 400 by 300.
    form->resize(QSize(int(std::nearbyint(double(width) / kTwips)), int(std::nearbyint(double(height) / kTwips))) - frame);
}

void VornForm::loadSkin(qint16& idx)
{
    selectSkin(idx);
}

void VornForm::selectSkin(qint16& idx)
{
    // idx is a reference, so the caller sees the correction.
    if (idx < 0)
        idx = 0;
    // 24 has no pictures: refused like the numbers above it.
    if (idx == 255 || idx >= art::kSkinCount)
        return;
    requireHost();
    // Both pictures are loaded before either is kept; if the second fails, the old pair stays
    // together.
    QImage caption = loadBitmap(1100 + idx, kSource);
    QImage border = loadBitmap(1200 + idx, kSource);
    pc_ = caption;
    pb_ = border;
    applySkin(idx);
    // Has to follow applySkin(), which may write the menu style to the same value. With
    // MnuStyleIdx 3 and skin 7 the store briefly holds 3 and ends with 7.
    skinstore::write(QString::number(idx));
}

void VornForm::applySkin(int skin)
{
    QWidget* form = requireHost();
    caption_.activeCaptionColor = 0xFFFFFF;
    caption_.inActiveCaptionColor = 0xC0C0C0;
    caption_.activeMenuColor = 0;
    caption_.activeMenuColorOver = 0;
    caption_.inActiveMenuColor = 0;
    caption_.menuBackgroundColor = 0xE0E0E0;
    caption_.captionFont = QFont(QStringLiteral("宋体"), 9);
    caption_.menuFont = std::make_shared<QFont>(QStringLiteral("宋体"), 9);
    // Works on a copy, so the form's other palette roles are kept.
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, drawColour(0xE0E0E0));
    form->setPalette(palette);

    int menuStyle = 0;
    // Outside 0 to 30 the style comes from the store, or is 0 if nothing is stored; inside, it is
    // used and also stored.
    if (mnuStyleIdx_ < 0 || mnuStyleIdx_ > 30) {
        menuStyle = shortArg(skinstore::read(QStringLiteral("0")), kSource);
    } else {
        skinstore::write(QString::number(mnuStyleIdx_));
        menuStyle = mnuStyleIdx_;
    }
    // Comes last, with the colours, fonts and both pictures already in place.
    caption_.attach(form, pc_, pb_, 19, 20, 90, 140, 240, 400, menuStyle, skin);
}

void VornForm::skinFormFile(const QString& mainPicFileName, const QString& borderPicName)
{
    try {
        pc_ = readPicture(mainPicFileName);
        pb_ = readPicture(borderPicName);
        applySkin(0);
        // Written after applySkin(), replacing a menu style it may have stored.
        skinstore::write(QStringLiteral("255"));
    } catch (const VbError&) {
        // A VbError from any step above, a missing host included, ends in this message box and
        // does not reach the caller.
        EngineState::instance().prompter().message(
            {QStringLiteral("格式不正确"), QStringLiteral("图片格式不正确,请设置一个正确的文件路径."),
             platform::BoxIcon::Exclamation, platform::BoxButtons::Ok});
    }
}

void VornForm::closeSkin()
{
    // The pictures and the stored number stay; just the painter leaves the form.
    caption_.detach();
}

void VornForm::miniSize(bool setMiniSize)
{
    QWidget* form = requireHost();
    if (setMiniSize) {
        // A second True must not remember the mini size as the one to return to.
        if (!miniHold_) {
            const QSize twips = hostTwips();
            rememberedWidth_ = twips.width();
            rememberedHeight_ = twips.height();
            // No minimum from the layout while mini: the children are clipped.
            miniHold_ = std::make_unique<platform::MinimumSizeHold>(form);
            // Read before the minimum drops to 1 by 1, which would otherwise be what is given
            // back.
            rememberedMinimum_ = miniHold_->hostMinimum();
        }
        // A larger minimum would stop the form from shrinking in the next step.
        form->setMinimumSize(1, 1);
        // 3100 twips are 206.67 pixels, rounded to 207, and 900 are 60, both including the frame.
        setHostTwips(3100, 900);
    } else if (miniHold_) {
        // Only a mini form has a size to give back; the layout sets its minimum again
        // once the window has its own size (at once, unless it fills the screen).
        setHostTwips(rememberedWidth_, rememberedHeight_);
        form->setMinimumSize(rememberedMinimum_);
        // Dropping the hold also marks the form as no longer mini, so another False does nothing.
        miniHold_.reset();
    }
}

void VornForm::setWindowOnTop(bool setOnTop)
{
    QWidget* form = requireHost();
    // Neither hidden nor moved: only the hint changes.
    Qt::WindowFlags flags = form->windowFlags();
    // Starts from the present flags, so the others survive. QWidget::setWindowFlags() would hide a
    // visible window, which is why the result goes to refitWindowFlags().
    flags.setFlag(Qt::WindowStaysOnTopHint, setOnTop);
    refitWindowFlags(form, flags);
}

void VornForm::doRndForm()
{
    QWidget* form = requireHost();
    const QSize twips = hostTwips();
    const int w = int(std::nearbyint(double(twips.width()) / kTwips));
    const int h = int(std::nearbyint(double(twips.height()) / kTwips));
    // Recorded for roundRegion(); the mask below is built separately.
    rndRegion_ = {0, 0, w + 1, h + 1, 3, 3};
    // A host that keeps the system's frame gets its own area rounded.
    const QSize area = frameSizeOf(form).isNull() ? QSize(w, h) : form->size();
    // One pixel is cut from each corner. For 400 by 300 these are (0, 0), (399, 0), (0, 299) and
    // (399, 299). The mask fits the form's size at the time of this call.
    QRegion region(0, 0, area.width(), area.height());
    for (const QPoint& corner : {QPoint(0, 0), QPoint(area.width() - 1, 0), QPoint(0, area.height() - 1),
                                 QPoint(area.width() - 1, area.height() - 1)})
        region -= QRegion(corner.x(), corner.y(), 1, 1);
    form->setMask(region);
}

void VornForm::addToTry(QMenu* menu, const QString& toolTip)
{
    tray_.addTrayIcon(requireHost(), menu);
    tray_.setTrayTip(toolTip);
}

void VornForm::unloadTryIcon()
{
    tray_.removeTrayIcon();
}

void VornForm::autoSkinControl()
{
    for (ControlBase* control : formControls(requireHost())) {
        if (!takesMenuStyle(control->className()))
            continue;
        // Built anew for each control, because the call takes the list by reference.
        QVariantList args{int(mnuStyleIdx_)};
        QVariant result;
        Failure failure;
        // The first refusal ends the loop, and controls handled before it keep their new style. A
        // VornPressBar, for instance, refuses 30 with error 326.
        if (!control->invokeByName(QStringLiteral("Style"), CallKind::PropertyPut, args, result, failure)) {
            EngineState::instance().prompter().message({QString(),
                                                        QString::number(failure.number) + failure.description,
                                                        platform::BoxIcon::None, platform::BoxButtons::Ok});
            return;
        }
    }
}

} // namespace vornform
