#pragma once
// A host form skinned through the plugin door: the form-skin control made on it by its
// ProgID, LoadSkin called by its dispatch id.
#include "plugindoor.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

class SkinnedHostTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(plugindoor::library(), nullptr); }

    // The form-skin control on `host`, not yet skinned.
    static vornform::Control* skinControl(QWidget* host)
    {
        return plugindoor::makeControl(QStringLiteral("VornForm"), plugindoor::kFormIid, host);
    }
    // The form-skin control on `host`, skinned with skin `idx`; null when it was refused.
    static vornform::Control* skinHost(QWidget& host, int idx)
    {
        vornform::Control* form = skinControl(&host);
        if (form)
            loadSkin(form, idx);
        return form;
    }
    static void loadSkin(vornform::Control* form, int idx)
    {
        plugindoor::callMethod(form, plugindoor::kLoadSkin, {idx});
        QCoreApplication::processEvents();
    }

    plugindoor::SettingsInTemp settings;
};
