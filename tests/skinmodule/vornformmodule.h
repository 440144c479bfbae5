#pragma once
// VornForm.so as a host loads it: once per process, with QPluginLoader; and a fixture
// that skins a host form through the form-skin control's LoadSkin, by dispatch id.
#include "skin/vornformapi.h"

#include <QCoreApplication>
#include <QPluginLoader>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

class SkinnedHostTest : public ::testing::Test {
protected:
    static constexpr qint32 dLoadSkin = 0x60030002;

    void SetUp() override
    {
        lib = library();
        ASSERT_NE(lib, nullptr);
        ASSERT_TRUE(settings.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    }
    // A form-skin control made on `host` by its class id; null when the library refused.
    vornform::Control* makeForm(QWidget& host)
    {
        vornform::Control* form = nullptr;
        EXPECT_EQ(lib->create(QUuid(QStringLiteral("{6D83B6BC-5F2F-4AE0-94BF-0119A171E67C}")),
                              QUuid(QStringLiteral("{80BE330C-0BBF-4A1D-BAC7-5111FF3B627B}")), &host, &form),
                  vornform::kOk);
        if (form)
            form->initNew();
        return form;
    }
    // LoadSkin with `skin`; whether it succeeded.
    static bool loadSkin(vornform::Control* form, int skin)
    {
        QVariantList args{skin};
        QVariant result;
        vornform::Failure failure;
        const bool ok = form && form->invoke(dLoadSkin, vornform::CallKind::Method, args, result, failure);
        EXPECT_TRUE(ok) << failure.number;
        QCoreApplication::processEvents();
        return ok;
    }

    vornform::Library* lib = nullptr;
    QTemporaryDir settings;
};
