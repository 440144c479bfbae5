#pragma once
// Property bags: a QVariantMap in memory, JSON on disk. Fonts are maps (Name, Size,
// Bold, Italic, Underline, Strikethrough, Charset); pictures are PNG bytes, kept in the
// bag as base64 text so that they survive JSON.
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace vornform {

// The bag of a JSON object; nothing (with `error` set) for text that is not one.
std::optional<QVariantMap> bagFromJson(const QByteArray& json, QString* error = nullptr);
QByteArray bagToJson(const QVariantMap& bag);

QVariantMap fontToBag(const QFont& font);
// The font of a bag value; nothing when the value is not a font map.
std::optional<QFont> fontFromBag(const QVariant& value);

QVariant pictureToBag(const QImage& picture);
// The picture of a bag value; a null image when there is none or it does not decode.
QImage pictureFromBag(const QVariant& value);

// Bag reads with the conventions of the controls: a missing key yields the default.
QVariant bagValue(const QVariantMap& bag, const QString& key, const QVariant& defaultValue);
// Writes a value only when it differs from its default.
void bagWrite(QVariantMap& bag, const QString& key, const QVariant& value, const QVariant& defaultValue);

} // namespace vornform

namespace vornform {

// A picture object of a control: a bitmap or an icon, and an icon's hot spot when it
// serves as a pointer. The bag keeps its kind and hot spot beside the PNG bytes.
struct Picture {
    QImage image;
    bool icon = false;
    QPoint hotSpot;
    bool isNull() const { return image.isNull(); }
};

// {"Kind": "Bitmap" or "Icon", "PNG": base64 PNG, "HotX", "HotY"}; nothing for no picture.
QVariant pictureObjectToBag(const Picture& picture);
// The picture of such a value (a bare PNG value reads as a bitmap); a null picture when
// there is none or it does not decode.
Picture pictureObjectFromBag(const QVariant& value);

} // namespace vornform
