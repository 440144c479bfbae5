#pragma once
// The artwork as the engine loads it: bitmaps by resource id (error 326 when there is
// none) and the controls' own strips and icons, from the library's Qt resources.
#include "skin/engine/catalogue.h"

#include <QImage>
#include <QString>

namespace vornform {

// The resource path of a catalogue entry (":/vornform/bmp/1100.bmp").
QString artworkPath(const art::Entry& entry);
// A bitmap resource by id; raises error 326 (source `source`) when there is none.
QImage loadBitmap(int id, const QString& source = QStringLiteral("VornForm"));
// A bitmap resource by id, or a null image.
QImage findBitmap(int id);
// A picture of a family by its index (check strip of a skin, balloon icon ...), or a
// null image.
QImage loadPicture(art::Family family, int index);

} // namespace vornform
