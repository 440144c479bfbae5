/*
 * Turns settings into JSON text and back by way of string-keyed maps, with helpers for fonts and
 * pictures. Images are stored as base64 PNG text, which JSON can hold, and the functions at the
 * end add an icon flag and a hot spot around that text. Unusable input gives an empty optional or
 * a null picture, and the functions share no state.
 */
#include "skin/engine/propertybag.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>

namespace vornform {

// `error` may be null and is written only on failure. Valid JSON whose top level is an array is
// refused as well.
std::optional<QVariantMap> bagFromJson(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return doc.object().toVariantMap();
}

// The values must already be of kinds JSON can hold; fonts and pictures go through their own
// functions first.
QByteArray bagToJson(const QVariantMap& bag)
{
    return QJsonDocument(QJsonObject::fromVariantMap(bag)).toJson(QJsonDocument::Indented);
}

QVariantMap fontToBag(const QFont& font)
{
    // A font sized in pixels reports a point size of -1, which fontFromBag passes over. The
    // charset is written but not read back there.
    return {
        {QStringLiteral("Name"), font.family()},
        {QStringLiteral("Size"), font.pointSizeF()},
        {QStringLiteral("Bold"), font.bold()},
        {QStringLiteral("Italic"), font.italic()},
        {QStringLiteral("Underline"), font.underline()},
        {QStringLiteral("Strikethrough"), font.strikeOut()},
        {QStringLiteral("Charset"), 134},  // GB2312, the charset of the programs' texts
    };
}

std::optional<QFont> fontFromBag(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap m = value.toMap();
    // The name is the one required entry: a missing or unusable size keeps the default size, and
    // missing flags read as false.
    const QString name = m.value(QStringLiteral("Name")).toString();
    if (name.isEmpty())
        return std::nullopt;
    QFont font(name);
    bool ok = false;
    const double size = m.value(QStringLiteral("Size")).toDouble(&ok);
    if (ok && size > 0 && size <= 2048)
        font.setPointSizeF(size);
    font.setBold(m.value(QStringLiteral("Bold")).toBool());
    font.setItalic(m.value(QStringLiteral("Italic")).toBool());
    font.setUnderline(m.value(QStringLiteral("Underline")).toBool());
    font.setStrikeOut(m.value(QStringLiteral("Strikethrough")).toBool());
    return font;
}

QVariant pictureToBag(const QImage& picture)
{
    if (picture.isNull())
        return QVariant();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

QImage pictureFromBag(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray)
        return QImage();
    const QByteArray text = value.typeId() == QMetaType::QString ? value.toString().toLatin1() : value.toByteArray();
    // A stray character makes the whole text fail instead of being skipped, so a damaged picture
    // comes back null.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QImage();
    QImage picture;
    picture.loadFromData(*decoded, "PNG");
    return picture;
}

// A key that is present with a null value returns that null, not the default.
QVariant bagValue(const QVariantMap& bag, const QString& key, const QVariant& defaultValue)
{
    const auto it = bag.constFind(key);
    return it == bag.constEnd() ? defaultValue : *it;
}

// A value equal to the default is left out, so bagValue must be given the same default to get it
// back. An entry already in the bag under that key stays as it is.
void bagWrite(QVariantMap& bag, const QString& key, const QVariant& value, const QVariant& defaultValue)
{
    if (value != defaultValue)
        bag.insert(key, value);
}

} // namespace vornform

namespace vornform {

QVariant pictureObjectToBag(const Picture& picture)
{
    if (picture.isNull())
        return QVariant();
    return QVariantMap{
        {QStringLiteral("Kind"), picture.icon ? QStringLiteral("Icon") : QStringLiteral("Bitmap")},
        {QStringLiteral("PNG"), pictureToBag(picture.image)},
        {QStringLiteral("HotX"), picture.hotSpot.x()},
        {QStringLiteral("HotY"), picture.hotSpot.y()},
    };
}

Picture pictureObjectFromBag(const QVariant& value)
{
    Picture out;
    // Anything but a map is read as the bare picture text of pictureToBag, without icon flag or
    // hot spot.
    if (value.typeId() != QMetaType::QVariantMap) {
        out.image = pictureFromBag(value);
        return out;
    }
    const QVariantMap m = value.toMap();
    out.image = pictureFromBag(m.value(QStringLiteral("PNG")));
    if (out.image.isNull())
        return Picture();
    out.icon = m.value(QStringLiteral("Kind")).toString() == QStringLiteral("Icon");
    bool okX = false, okY = false;
    const int x = m.value(QStringLiteral("HotX")).toInt(&okX);
    const int y = m.value(QStringLiteral("HotY")).toInt(&okY);
    // The hot spot counts only if both numbers are valid and lie inside the image: for a width of
    // 32, x may be 0 to 31. Otherwise the picture keeps its default one.
    if (okX && okY && x >= 0 && y >= 0 && x < out.image.width() && y < out.image.height())
        out.hotSpot = QPoint(x, y);
    return out;
}

} // namespace vornform
