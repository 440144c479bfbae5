#include "skin/engine/artwork.h"

#include "skin/engine/errors.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace vornform {

namespace {

// A resource picture, decoded on its first load in the process and kept: later loads
// share the decoded pixels (a caller that draws into its copy gets its own).
QImage decodedOnce(const QString& path)
{
    static QMutex mutex;
    static QHash<QString, QImage> decoded;
    QMutexLocker lock(&mutex);
    const auto found = decoded.constFind(path);
    if (found != decoded.constEnd())
        return *found;
    QImage image(path);
    decoded.insert(path, image);
    return image;
}

} // namespace

QString artworkPath(const art::Entry& entry)
{
    return QStringLiteral(":/vornform/") + QString::fromStdString(entry.path);
}

QImage findBitmap(int id)
{
    const auto entry = art::bitmapById(id);
    return entry ? decodedOnce(artworkPath(*entry)) : QImage();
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
    return entry ? decodedOnce(artworkPath(*entry)) : QImage();
}

} // namespace vornform
