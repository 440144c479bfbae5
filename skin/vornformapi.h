#pragma once
// The one door through which a host program uses the VornForm library. Hosts load
// VornForm.so with QPluginLoader, cast its root object to vornform::Library and see
// nothing but this header (Qt types only); nothing links the library.
#include <QFont>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtPlugin>
#include <optional>

class QWidget;

namespace vornform {

// Results of creation, as the class factory gives them.
inline constexpr qint32 kOk = 0;
inline constexpr qint32 kClassNotAvailable = qint32(0x80040111u);  // CLASS_E_CLASSNOTAVAILABLE
inline constexpr qint32 kNoInterface = qint32(0x80004002u);        // E_NOINTERFACE
inline constexpr qint32 kMemberNotFound = qint32(0x80020003u);     // DISP_E_MEMBERNOTFOUND

// How a member is called: a method, a property get or a property put.
enum class CallKind { Method = 1, PropertyGet = 2, PropertyPut = 4 };

// An error raised by a member, as the host's error object would carry it.
struct Failure {
    qint32 number = 0;
    QString source;
    QString description;
};

// One class the library serves, in registration order.
struct ClassEntry {
    QString name;
    bool isControl = false;  // false: a property page
    QUuid clsid;
    QUuid iid;               // default interface
    QUuid eventIid;          // null for the pages
    QString progId;          // "VornFormControl." + name
    quint32 miscStatus = 0;  // 0 for the pages
    int toolboxBitmap = 0;   // resource id; 0 for the pages
    bool creatable = false;  // whether the class factory creates it
};

// What the host tells its controls about itself.
struct Ambient {
    bool userMode = true;            // run mode
    std::optional<QString> displayName;  // default: the control's objectName
    std::optional<QFont> font;       // default: the parent's font
    bool displayAsDefault = false;
};

// Boxes that the library shows go through the host's prompter when it hands one over.
class HostPrompter {
public:
    enum class Icon { None, Information, Question, Exclamation, Critical };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { Ok, Cancel, Yes, No };
    virtual ~HostPrompter() = default;
    // An empty title: the application's name.
    virtual Answer message(const QString& title, const QString& text, Icon icon, Buttons buttons) = 0;
};

// A control or property page made by the library. It is a QWidget (widget()), owned
// by the parent given at creation like any child widget. Members are called by their
// dispatch id; arguments are passed by reference and updated in place. Property
// changes are reported by the widget's signal propertyChanged(QString key); events by
// its signal eventRaised(qint32 dispid, QVariantList& args), which a host connects with
// a direct connection so that its handler can change the arguments in place.
class Control {
public:
    virtual ~Control() = default;
    virtual QWidget* widget() = 0;
    virtual QString className() const = 0;
    // False with `failure` set when the member raised an error (or does not exist:
    // number kMemberNotFound).
    virtual bool invoke(qint32 dispid, CallKind kind, QVariantList& args, QVariant& result, Failure& failure) = 0;
    // Persistence: a new instance takes its defaults; a host that loads one reads its
    // bag (false with `failure` when a value was refused); saving writes the values that
    // differ from their defaults.
    virtual void initNew() = 0;
    virtual bool readProperties(const QVariantMap& bag, Failure& failure) = 0;
    virtual QVariantMap writeProperties() const = 0;
    virtual void setAmbient(const Ambient& ambient) = 0;
};

class Library {
public:
    virtual ~Library() = default;
    // Every class in registration order.
    virtual QList<ClassEntry> classes() const = 0;
    // kOk with *out set, kClassNotAvailable for an unknown or not creatable class,
    // kNoInterface when `iid` is not the class's default interface.
    virtual qint32 create(const QUuid& clsid, const QUuid& iid, QWidget* parent, Control** out) = 0;
    virtual qint32 createByProgId(const QString& progId, const QUuid& iid, QWidget* parent, Control** out) = 0;
    // The class factory's lock count.
    virtual void lockServer(bool lock) = 0;
    // True when no object of the library is alive and no lock is held.
    virtual bool canUnloadNow() const = 0;
    // Boxes of the library go to this prompter (null: the library's own dialogs).
    virtual void setPrompter(HostPrompter* prompter) = 0;
};

} // namespace vornform

#define VornFormLibrary_iid "org.kavrel.VornForm.Library/1.0"
Q_DECLARE_INTERFACE(vornform::Library, VornFormLibrary_iid)
