/*
 * Turns loosely typed member arguments into exact C++ values, Qt input state into small integer
 * codes, and widget trees into lists of the controls on a form. The numeric converters all lead to
 * integerArg(), which raises error 13 for a value it cannot convert and error 6 for one out of
 * range, each with the caller's source text. The form functions share isForm(), so the search
 * upwards and the walk downwards stop at the same borders.
 */
#include "skin/controls/memberargs.h"

#include "skin/engine/controlbase.h"
#include "skin/engine/errors.h"
#include "skin/engine/memdc.h"

#include <QMdiSubWindow>
#include <QWidget>
#include <cmath>
#include <limits>

namespace vornform {

qint64 integerArg(const QVariant& v, qint64 low, qint64 high, const QString& source)
{
    bool ok = false;
    qint64 n = 0;
    switch (v.typeId()) {
    // True counts as -1, all bits set, not as 1.
    case QMetaType::Bool: n = v.toBool() ? -1 : 0; ok = true; break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Tested before the cast, since converting a double that qint64 cannot hold is undefined.
        if (!std::isfinite(d) || d < double(low) - 0.5 || d > double(high) + 0.5)
            throw runtimeError(6, source);
        n = qint64(std::nearbyint(d));
        ok = true;
        break;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
        break;
    default:
        // canConvert() judges the type alone; ok tells whether this value, such as a text without
        // a number, really converted.
        if (v.canConvert<qlonglong>())
            n = v.toLongLong(&ok);
    }
    if (!ok)
        throw runtimeError(13, source);
    // Still needed after the test on doubles: 32767.5 passes that one for a high of 32767, then
    // rounds to 32768 and is refused here.
    if (n < low || n > high)
        throw runtimeError(6, source);
    return n;
}

qint32 longArg(const QVariant& v, const QString& source)
{
    return qint32(integerArg(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), source));
}

qint16 shortArg(const QVariant& v, const QString& source)
{
    return qint16(integerArg(v, -32768, 32767, source));
}

quint32 colourArg(const QVariant& v, const QString& source)
{
    // The lower bound admits colours given as negative 32-bit numbers; the cast keeps their bits,
    // so -2147483640 becomes 0x80000008.
    return quint32(integerArg(v, std::numeric_limits<qint32>::min(), 0xFFFFFFFFll, source));
}

bool boolArg(const QVariant& v, const QString& source)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
            return false;
    }
    // Halved limits keep the cast in integerArg() within qint64: the full maximum would round up
    // to 2^63 as a double. Fractions are rounded first, so 0.5 counts as false.
    return integerArg(v, std::numeric_limits<qint64>::min() / 2, std::numeric_limits<qint64>::max() / 2, source) != 0;
}

QString stringArg(const QVariant& v, const QString& source)
{
    if (!v.isValid() || v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantList ||
        !v.canConvert<QString>())
        throw runtimeError(13, source);
    return v.toString();
}

QFont fontArg(const QVariant& v, const QString& source)
{
    // Only a QFont itself is taken; a font described in a string is refused.
    if (v.typeId() != QMetaType::QFont)
        throw runtimeError(13, source);
    return v.value<QFont>();
}

QColor drawColour(quint32 ole)
{
    const qint32 rgb = translateColor(ole);
    // A negative result means the colour could not be translated, and black stands in.
    return rgb < 0 ? QColor(Qt::black) : toQColor(rgb);
}

int mouseButtonCode(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

int mouseButtonsCode(Qt::MouseButtons b)
{
    // The codes add up: left and middle held together give 5.
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

int shiftCode(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

namespace {

// A widget that is a form of its own: a window (a dialog included) or an MDI child.
bool isForm(const QWidget* w)
{
    return w->isWindow() || qobject_cast<const QMdiSubWindow*>(w);
}

// The controls under `parent`, in the order of its children, not entering other forms.
void collectControls(const QObject* parent, QList<ControlBase*>& out)
{
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || isForm(w))
            continue;
        // A control is listed before the controls inside it, and plain containers are searched too
        // without being listed.
        if (auto* control = dynamic_cast<ControlBase*>(w))
            out.append(control);
        collectControls(w, out);
    }
}

} // namespace

QWidget* hostFormOf(QWidget* control)
{
    // The search starts at the parent, so a control that is itself a window is not its own host.
    // Null comes back only for a null control or one without a parent.
    QWidget* w = control ? control->parentWidget() : nullptr;
    while (w && !isForm(w))
        w = w->parentWidget();
    return w;
}

QList<ControlBase*> formControls(QWidget* form)
{
    QList<ControlBase*> out;
    // The form itself is not in the list, and a null form gives an empty one.
    if (form)
        collectControls(form, out);
    return out;
}

} // namespace vornform
