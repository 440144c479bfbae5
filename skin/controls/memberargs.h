#pragma once
// Arguments of the controls' members as the host hands them over (QVariant), converted
// with the host's errors: 13 for a value of the wrong kind, 6 for a number beyond its
// field. `source` names the class that raises the error.
#include <QFont>
#include <QString>
#include <QVariant>

namespace vornform {

qint64 integerArg(const QVariant& v, qint64 low, qint64 high, const QString& source);
qint32 longArg(const QVariant& v, const QString& source);
qint16 shortArg(const QVariant& v, const QString& source);
// OLE colours are unsigned 32-bit values; a negative Long is the same bits.
quint32 colourArg(const QVariant& v, const QString& source);
// True/False, their texts, or any number (not 0 is True).
bool boolArg(const QVariant& v, const QString& source);
QString stringArg(const QVariant& v, const QString& source);
QFont fontArg(const QVariant& v, const QString& source);

// Mouse events as the host hands them to event handlers: the button 1 left, 2 right,
// 4 middle (0 another), and the shift state 1 Shift, 2 Ctrl, 4 Alt.
int mouseButtonOf(Qt::MouseButton button);
int shiftStateOf(Qt::KeyboardModifiers modifiers);

} // namespace vornform
