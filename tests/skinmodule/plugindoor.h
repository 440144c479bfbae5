#pragma once
// The library as a host program meets it: VornForm.so loaded with QPluginLoader, objects
// made by CLSID, members called by dispatch id; nothing of the library but its header.
#include "skin/vornformapi.h"

#include <QPluginLoader>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace plugindoor {

inline vornform::Library* library()
{
    static QPluginLoader loader(QStringLiteral(VORNFORM_MODULE));
    static vornform::Library* lib = [] {
        QObject* root = loader.instance();
        EXPECT_NE(root, nullptr) << loader.errorString().toStdString();
        return root ? qobject_cast<vornform::Library*>(root) : nullptr;
    }();
    return lib;
}

// Calls a member and checks its error number (0: none); the member's result.
inline QVariant callMember(vornform::Control* c, qint32 id, QVariantList& args, vornform::CallKind kind,
                           qint32 expectedError = 0)
{
    QVariant result;
    vornform::Failure failure;
    const bool ok = c->invoke(id, kind, args, result, failure);
    EXPECT_EQ(ok, expectedError == 0) << std::hex << id;
    EXPECT_EQ(failure.number, expectedError) << std::hex << id << " " << failure.description.toStdString();
    return result;
}

inline QVariant callMethod(vornform::Control* c, qint32 id, QVariantList args = {})
{
    return callMember(c, id, args, vornform::CallKind::Method);
}

inline const QUuid kFormClsid{QStringLiteral("{6D83B6BC-5F2F-4AE0-94BF-0119A171E67C}")};
inline const QUuid kFormIid{QStringLiteral("{80BE330C-0BBF-4A1D-BAC7-5111FF3B627B}")};
inline const QUuid kButtonIid{QStringLiteral("{6AD33184-F457-471C-89CC-21873D422070}")};
inline const QUuid kOptionIid{QStringLiteral("{B414D50E-EA4F-4074-9AF4-65A19E658C7A}")};

// Members of the form-skin control.
enum FormMember : qint32 {
    kLoadSkin = 0x60030002, kMnuStyleIdx = 0x68030000, kCloseSkin = 0x6003000D, kMiniSize = 0x6003000E,
    kSetWindowOnTop = 0x60030011, kAutoSkinControl = 0x60030013,
};

// Makes a new instance of a control by its ProgID on `parent`; null on failure.
inline vornform::Control* makeControl(const QString& name, const QUuid& iid, QWidget* parent)
{
    vornform::Control* c = nullptr;
    EXPECT_EQ(library()->createByProgId(QStringLiteral("VornFormControl.") + name, iid, parent, &c), vornform::kOk)
        << name.toStdString();
    if (c)
        c->initNew();
    return c;
}

// The per-user settings store in a temporary folder for the test's time.
class SettingsInTemp {
public:
    SettingsInTemp() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path()); }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

} // namespace plugindoor
