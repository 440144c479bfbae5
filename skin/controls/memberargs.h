#pragma once
// Member arguments and mouse/key state as the skinned controls take them, with the
// host's run-time errors: 13 for a value of the wrong kind, 6 for a number beyond its
// field. `source` names the class that raises the error.
#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>
#include <Qt>

class QWidget;

namespace vornform {

class ControlBase;

qint64 integerArg(const QVariant& v, qint64 low, qint64 high, const QString& source);
qint32 longArg(const QVariant& v, const QString& source);
qint16 shortArg(const QVariant& v, const QString& source);
// OLE colours are unsigned 32-bit values; a negative Long is the same bits.
quint32 colourArg(const QVariant& v, const QString& source);
bool boolArg(const QVariant& v, const QString& source);
QString stringArg(const QVariant& v, const QString& source);
QFont fontArg(const QVariant& v, const QString& source);

// An OLE colour (system colours included) to draw with; black when it does not translate.
QColor drawColour(quint32 ole);

// Mouse buttons and modifier keys as the events' Button and Shift (1 left, 2 right,
// 4 middle; 1 Shift, 2 Ctrl, 4 Alt).
int mouseButtonCode(Qt::MouseButton b);
int mouseButtonsCode(Qt::MouseButtons b);
int shiftCode(Qt::KeyboardModifiers m);

// The form a control is sited on: its nearest window or MDI child ancestor.
QWidget* hostFormOf(QWidget* control);
// The library's controls on a form, whatever container on it holds them; the controls of
// the form's own dialogs and MDI children belong to those forms.
QList<ControlBase*> formControls(QWidget* form);

} // namespace vornform
