// A host program that skins its own windows through the plugin door: what skinning must
// leave as the host had it (its window hints, its dialogs' controls, its event filters,
// its sizes and its keys) and what the skin's own members do to the host.
#include "plugindoor.h"

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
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

namespace {

const QUuid kOptionIid(QStringLiteral("{B414D50E-EA4F-4074-9AF4-65A19E658C7A}"));
const QUuid kButtonIid(QStringLiteral("{6AD33184-F457-471C-89CC-21873D422070}"));
constexpr qint32 kOptionValue = 0x68030003;
constexpr qint32 kButtonStyle = 0x68030001;

QVariant getProperty(Control* c, qint32 id)
{
    QVariantList args;
    return callMember(c, id, args, CallKind::PropertyGet);
}

void putProperty(Control* c, qint32 id, const QVariant& value)
{
    QVariantList args{value};
    callMember(c, id, args, CallKind::PropertyPut);
}

// One form: two option buttons and a skinned button, placed on `parent`.
struct FormControls {
    FormControls(QWidget* parent, int buttonStyle)
    {
        for (int i = 0; i < 2; ++i) {
            options[i] = makeControl(QStringLiteral("VornOption"), kOptionIid, parent);
            options[i]->widget()->setGeometry(10, 10 + 30 * i, 140, 16);
        }
        button = makeControl(QStringLiteral("VornButton"), kButtonIid, parent);
        button->widget()->setGeometry(10, 80, 100, 30);
        putProperty(button, kButtonStyle, buttonStyle);
        putProperty(options[1], kOptionValue, true);
    }
    Control* options[2] = {};
    Control* button = nullptr;
};

} // namespace

// The main form owns a dialog and holds an MDI area with a child: each of the three is a
// form of its own, and an option click or AutoSkinControl on one leaves the others alone.
TEST_F(HostDoorTest, OptionGroupAndAutoSkinControlStayOnTheirOwnForm)
{
    QWidget host;
    host.resize(640, 480);
    auto* controlsPanel = new QWidget(&host);  // a container on the main form
    controlsPanel->setGeometry(0, 0, 200, 200);
    auto* area = new QMdiArea(&host);
    area->setGeometry(220, 0, 400, 400);
    QMdiSubWindow* child = area->addSubWindow(new QWidget);
    child->resize(300, 200);
    QDialog dialog(&host);
    dialog.resize(300, 200);
    host.show();
    dialog.show();
    child->show();

    Control* skin = skinControl(&host);
    ASSERT_NE(skin, nullptr);
    FormControls main(controlsPanel, 1), owned(&dialog, 2), mdi(child->widget(), 3);
    FormControls* forms[] = {&main, &owned, &mdi};
    for (FormControls* f : forms)
        ASSERT_TRUE(f->options[0] && f->options[1] && f->button);

    auto values = [&] {
        QList<bool> v;
        for (FormControls* f : forms)
            for (Control* o : f->options)
                v << getProperty(o, kOptionValue).toBool();
        return v;
    };
    ASSERT_EQ(values(), (QList<bool>{false, true, false, true, false, true}));
    struct Case {
        const char* name;
        int form;  // whose first option is clicked
        QList<bool> after;
    };
    const Case cases[] = {
        {"main form", 0, {true, false, false, true, false, true}},
        {"owned dialog", 1, {true, false, true, false, false, true}},
        {"MDI child", 2, {true, false, true, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(forms[c.form]->options[0]->widget(), Qt::LeftButton, {}, QPoint(130, 8));
        EXPECT_EQ(values(), c.after);
    }

    putProperty(skin, kMnuStyleIdx, 5);
    callMethod(skin, kAutoSkinControl);
    EXPECT_EQ(getProperty(main.button, kButtonStyle).toInt(), 5);
    EXPECT_EQ(getProperty(owned.button, kButtonStyle).toInt(), 2) << "the dialog's button keeps its look";
    EXPECT_EQ(getProperty(mdi.button, kButtonStyle).toInt(), 3) << "the MDI child's button keeps its look";
}
