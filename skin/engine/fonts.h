#pragma once
// Fonts of the library: the face names its texts ask for, mapped onto faces a Linux
// desktop has, and sizes at 96 dots per inch.
#include <QFont>
#include <QString>

namespace vornform {

// Adds a substitute for each face name the library uses ("宋体", "MS Sans Serif",
// "Marlett") that has none yet; a host's own mapping stays.
void installFaceSubstitutes();
// Pixels of a point size at 96 dpi (9 pt: 12).
int pointsToPixels(double points);

} // namespace vornform
