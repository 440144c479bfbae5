/*
 * Holds one strip image and hands out copies of its equal cells, either through cell() or through
 * invoke(), which wraps the same lookup in argument checks and run-time errors.
 */
#include "skin/controls/pictureclip.h"

#include "skin/engine/errors.h"

namespace vornform {

QImage PictureClip::cell(int n) const
{
    if (strip_.isNull() || rows_ <= 0 || columns_ <= 0 || n < 0 || n >= rows_ * columns_)
        return QImage();
    // Whole-pixel division leaves any remainder at the right and bottom unused: 103 pixels in 5
    // columns give cells 20 wide, and the last 3 are never read.
    const int w = strip_.width() / columns_;
    const int h = strip_.height() / rows_;
    if (w <= 0 || h <= 0)
        return QImage();
    return strip_.copy((n % columns_) * w, (n / columns_) * h, w, h);
}

QVariant PictureClip::invoke(qint32 dispid, CallKind kind, const QVariantList& args)
{
    const QString source = QStringLiteral("PictureClip");
    if (dispid == kPictureDispid && kind == CallKind::PropertyPut) {
        const QVariant v = args.value(0);
        if (v.isNull()) {
            strip_ = QImage();
            return {};
        }
        // The exact type is asked for as well, because a QPixmap would convert to QImage but is
        // refused here.
        if (!v.canConvert<QImage>() || v.typeId() != QMetaType::QImage)
            throw runtimeError(13, source);
        strip_ = v.value<QImage>();
        return {};
    }
    if (dispid == kPictureDispid && kind == CallKind::PropertyGet)
        return strip_;
    if (dispid == kCellDispid && kind == CallKind::PropertyGet) {
        bool ok = false;
        const qlonglong n = args.value(0).toLongLong(&ok);
        if (!ok)
            throw runtimeError(13, source);
        if (n < -32768 || n > 32767)
            throw runtimeError(6, source);
        const QImage c = cell(int(n));
        if (c.isNull())
            throw runtimeError(380, source);
        return c;
    }
    throw runtimeError(438, source, QStringLiteral("Object doesn't support this property or method"));
}

} // namespace vornform
