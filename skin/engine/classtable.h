#pragma once
// The library's outer contract as data: its identity, the type library, every public
// class with its identifiers and registration values, and the enumerations. Nothing on
// Linux registers a library, so registration, the type library and the version block
// are kept here for hosts and tests to read.
#include "skin/vornformapi.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <vector>

namespace vornform {

// Type flags of the type library.
inline constexpr quint32 kTypeFlagsDefaultInterface = 0x11D0;  // hidden, dual, nonextensible, oleautomation, dispatchable
inline constexpr quint32 kTypeFlagsEventInterface = 0x1090;    // hidden, nonextensible, dispatchable
inline constexpr quint32 kTypeFlagsControlCoclass = 0x20;      // control
inline constexpr quint32 kTypeFlagsPageCoclass = 0;

// OLEMISC bits.
enum OleMisc : quint32 {
    kRecomposeOnResize = 0x1,
    kCantLinkInside = 0x10,
    kInsideOut = 0x80,
    kActivateWhenVisible = 0x100,
    kInvisibleAtRuntime = 0x400,
    kAlwaysRun = 0x800,
    kActsLikeButton = 0x1000,
    kNoUiActivate = 0x4000,
    kAlignable = 0x8000,
    kSimpleFrame = 0x10000,
    kSetClientSiteFirst = 0x20000,
};
inline constexpr quint32 kMiscEveryControl = 0x20191;

struct ClassInfo {
    QString name;
    bool isControl;
    QUuid clsid;
    QString defaultInterface;  // "_VornButton"
    QUuid iid;
    QString eventInterface;    // "__VornButton"; empty for pages
    QUuid eventIid;
    quint32 miscStatus;
    int toolboxBitmap;

    QString progId() const { return QStringLiteral("VornFormControl.") + name; }
    quint32 coclassFlags() const { return isControl ? kTypeFlagsControlCoclass : kTypeFlagsPageCoclass; }
};

// Every public class in registration order.
const std::vector<ClassInfo>& classTable();
const ClassInfo* classByClsid(const QUuid& clsid);
const ClassInfo* classByProgId(const QString& progId);
const ClassInfo* classByName(const QString& name);

struct EnumMember {
    qint32 value;
    QString name;  // also its help string
};
struct EnumInfo {
    QString name;
    QUuid guid;
    std::vector<EnumMember> members;
};
// Every enumeration of the type library.
const std::vector<EnumInfo>& enumerations();
const EnumInfo* enumerationByName(const QString& name);

// The library's identity and what registration would write.
struct LibraryIdentity {
    QString file = QStringLiteral("VornForm.ocx");
    QString fileVersion = QStringLiteral("1.05");
    QString productVersion = QStringLiteral("1.05");
    quint16 fixedVersion[4] = {1, 5, 0, 0};
    QString internalName = QStringLiteral("VornForm");
    QString originalFilename = QStringLiteral("VornForm.ocx");
    bool oleSelfRegister = true;   // the empty value "OLESelfRegister" is present
    quint16 language = 0x0804;
    quint16 codePage = 1200;
    QString typeLibrary = QStringLiteral("VornFormControl");
    QUuid libid = QUuid(QStringLiteral("{3FC7E534-957E-43ED-B05F-E7318E40B91A}"));
    quint16 typeLibVersion[2] = {1, 0};
    quint32 lcid = 0;
    QString platform = QStringLiteral("Win32");
    bool controlLibrary = true;    // LIBFLAG_FCONTROL
    QString threadingModel = QStringLiteral("Apartment");
    QString helpString = QStringLiteral("VornForm skin controls");
};
const LibraryIdentity& libraryIdentity();

// The 20-byte interface resources: a little-endian length 16, then the GUID in its
// in-memory layout. Named "_IID_" / "_SRCIID_" + the class name in upper case; the
// pages have an _IID_ resource only. Empty for an unknown name.
QByteArray interfaceResource(const QString& resourceName);
QStringList interfaceResourceNames();
// A GUID in its in-memory layout (Data1-3 little-endian, then Data4).
QByteArray guidBytes(const QUuid& guid);

// The public table as the host door gives it.
ClassEntry toEntry(const ClassInfo& info, bool creatable);

} // namespace vornform
