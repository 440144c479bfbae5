/*
 * Fills Qt's font substitution table for the face names the library asks for, and converts point
 * sizes to pixels.
 */
#include "skin/engine/fonts.h"

#include <QStringList>
#include <cmath>

namespace vornform {

void installFaceSubstitutes()
{
    struct Mapping {
        const char* face;
        QStringList substitutes;
    };
    const Mapping mappings[] = {
        {"宋体", {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")}},
        {"MS Sans Serif", {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")}},
        {"Marlett", {QStringLiteral("DejaVu Sans")}},
    };
    for (const Mapping& m : mappings) {
        const QString face = QString::fromUtf8(m.face);
        // This test also makes a repeated call change nothing.
        if (QFont::substitutes(face).isEmpty())
            QFont::insertSubstitutions(face, m.substitutes);
    }
}

int pointsToPixels(double points)
{
    // A point is 1/72 inch: 8.25 points give 11 pixels, and 10 points give 13.33, rounded to 13.
    return static_cast<int>(std::lround(points * 96.0 / 72.0));
}

} // namespace vornform
