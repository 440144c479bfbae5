#include "skin/engine/artwork.h"

#include "skin/engine/errors.h"

namespace vornform {

QString artworkPath(const art::Entry& entry)
{
    return QStringLiteral(":/vornform/") + QString::fromStdString(entry.path);
}

QImage findBitmap(int id)
{
    const auto entry = art::bitmapById(id);
    return entry ? QImage(artworkPath(*entry)) : QImage();
}

QImage loadBitmap(int id, const QString& source)
{
    QImage image = findBitmap(id);
    if (image.isNull())
        throw runtimeError(326, source, QString::number(id));
    return image;
}

QImage loadPicture(art::Family family, int index)
{
    const auto entry = art::entryOf(family, index);
    return entry ? QImage(artworkPath(*entry)) : QImage();
}

} // namespace vornform
