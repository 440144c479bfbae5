#pragma once
// VornForm.so as a host loads it: once per process, with QPluginLoader.
#include "skin/vornformapi.h"

#include <QPluginLoader>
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
