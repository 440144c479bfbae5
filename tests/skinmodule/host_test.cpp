// A host program that skins its own windows through the plugin door: what skinning must
// leave as the host had it (its window hints, its dialogs' controls, its event filters,
// its sizes and its keys) and what the skin's own members do to the host.
#include "plugindoor.h"

#include <QApplication>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace vornform;
using namespace plugindoor;

namespace {

class HostDoorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(library(), nullptr); }

    // The form-skin control on `host`.
    static Control* skinControl(QWidget* host) { return makeControl(QStringLiteral("VornForm"), kFormIid, host); }
    static void loadSkin(Control* form, int idx)
    {
        callMethod(form, kLoadSkin, {idx});
        QCoreApplication::processEvents();
    }

    SettingsInTemp settings;
};

} // namespace

// The skin owns the frame, title and button hints only: any order of SetWindowOnTop,
// LoadSkin and CloseSkin leaves the window on top as the last SetWindowOnTop said, and
// CloseSkin gives the host's own frame hints back.
TEST_F(HostDoorTest, OnTopFollowsTheLastSetWindowOnTopWhateverTheSkinDoes)
{
    enum Step { Top, NotTop, Load, Close };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"on top, skinned, unskinned", {Top, Load, Close}},
        {"on top while skinned", {Load, Top, Close}},
        {"on and off while skinned", {Load, Top, NotTop, Close}},
        {"on top before, off while skinned", {Top, Load, NotTop, Close}},
        {"skinned twice while on top", {Top, Load, Load, Close}},
        {"on top while skinned, skinned again", {Load, Top, Close, Load}},
        {"off while skinned, on after", {Load, NotTop, Close, Top}},
        {"on top, then off before the skin", {Top, NotTop, Load, Close}},
    };
    const Qt::WindowFlags ownHints = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                     Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host(nullptr, ownHints);
        host.resize(400, 300);
        host.show();
        const Qt::WindowFlags own = host.windowFlags();
        ASSERT_TRUE(own.testFlag(Qt::WindowTitleHint));
        Control* form = skinControl(&host);
        ASSERT_NE(form, nullptr);
        bool onTop = false;
        bool skinned = false;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            switch (c.steps[i]) {
            case Top:
            case NotTop:
                onTop = c.steps[i] == Top;
                callMethod(form, kSetWindowOnTop, {onTop});
                break;
            case Load:
                loadSkin(form, 3);
                skinned = true;
                break;
            case Close:
                callMethod(form, kCloseSkin);
                skinned = false;
                break;
            }
            ASSERT_NE(host.windowHandle(), nullptr);
            EXPECT_EQ(host.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
            EXPECT_EQ(host.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), onTop) << "as the platform has it";
            EXPECT_EQ(host.windowFlags().testFlag(Qt::FramelessWindowHint), skinned);
            EXPECT_TRUE(host.isVisible());
        }
        if (!skinned) {
            EXPECT_EQ(host.windowFlags() & ~Qt::WindowStaysOnTopHint, own) << "the host's own frame hints";
        }
        delete form->widget();
    }
}
