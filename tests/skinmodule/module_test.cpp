// The library as a host meets it: VornForm.so loaded with QPluginLoader, classes made
// by CLSID and ProgID through the factory, its refusals, and when it may be unloaded.
#include "skin/vornformapi.h"

#include <QLabel>
#include <QPluginLoader>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vornform;

namespace {

Library* library()
{
    static QPluginLoader loader(QStringLiteral(VORNFORM_MODULE));
    static Library* lib = [] {
        QObject* root = loader.instance();
        EXPECT_NE(root, nullptr) << loader.errorString().toStdString();
        return root ? qobject_cast<Library*>(root) : nullptr;
    }();
    return lib;
}

const QUuid kPage1(QStringLiteral("{24E7FDFB-9262-4C0E-863F-CB77682A768A}"));
const QUuid kPage1Iid(QStringLiteral("{8D614F74-6119-4C72-B237-7A61694D7A55}"));
const QUuid kButtonPage(QStringLiteral("{C4B58BC7-91F4-4C9A-AFF8-EF3252B5635A}"));
const QUuid kButtonPageIid(QStringLiteral("{0327FCBE-13D2-49AB-A872-864E8393E431}"));

} // namespace

TEST(Module, LoadsAndListsItsClasses)
{
    Library* lib = library();
    ASSERT_NE(lib, nullptr);
    const QList<ClassEntry> classes = lib->classes();
    ASSERT_EQ(classes.size(), 10);
    EXPECT_EQ(classes.front().name, QStringLiteral("VornContainr"));
    EXPECT_EQ(classes.back().name, QStringLiteral("VornForm"));
    EXPECT_EQ(classes.back().clsid, QUuid(QStringLiteral("{6D83B6BC-5F2F-4AE0-94BF-0119A171E67C}")));
    EXPECT_EQ(classes.back().iid, QUuid(QStringLiteral("{80BE330C-0BBF-4A1D-BAC7-5111FF3B627B}")));
    EXPECT_EQ(classes[8].progId, QStringLiteral("VornFormControl.PropertyPage1"));
    EXPECT_TRUE(classes[8].creatable);
    EXPECT_TRUE(classes[7].creatable);
}

TEST(Module, CreatesPagesByClsidAndProgIdAndRefusesTheRest)
{
    Library* lib = library();
    ASSERT_NE(lib, nullptr);
    QWidget host;
    EXPECT_TRUE(lib->canUnloadNow());

    Control* page = nullptr;
    ASSERT_EQ(lib->create(kPage1, kPage1Iid, &host, &page), kOk);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->className(), QStringLiteral("PropertyPage1"));
    EXPECT_EQ(page->widget()->parentWidget(), &host);
    EXPECT_EQ(page->widget()->windowTitle(), QStringLiteral("怎样使用控件"));
    EXPECT_EQ(page->widget()->size(), QSize(395, 385));
    const auto labels = page->widget()->findChildren<QLabel*>();
    EXPECT_EQ(labels.size(), 12);
    EXPECT_FALSE(lib->canUnloadNow()) << "an object is alive";

    Control* other = nullptr;
    ASSERT_EQ(lib->createByProgId(QStringLiteral("VornFormControl.按钮的使用"), kButtonPageIid, &host, &other), kOk);
    EXPECT_EQ(other->widget()->windowTitle(), QStringLiteral("按钮的使用"));

    // A member that does not exist.
    QVariantList args;
    QVariant result;
    Failure failure;
    EXPECT_FALSE(page->invoke(0x60030000, CallKind::Method, args, result, failure));
    EXPECT_EQ(failure.number, kMemberNotFound);

    Control* none = reinterpret_cast<Control*>(1);
    EXPECT_EQ(lib->create(QUuid::createUuid(), kPage1Iid, &host, &none), kClassNotAvailable);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(lib->create(kPage1, kButtonPageIid, &host, &none), kNoInterface);
    EXPECT_EQ(lib->createByProgId(QStringLiteral("VornFormControl.Nothing"), kPage1Iid, &host, &none), kClassNotAvailable);
    EXPECT_EQ(lib->createByProgId(QStringLiteral("VornFormControl.PropertyPage1"), QUuid(), &host, &none), kNoInterface);

    delete page->widget();
    delete other->widget();
    EXPECT_TRUE(lib->canUnloadNow());
    lib->lockServer(true);
    EXPECT_FALSE(lib->canUnloadNow()) << "a lock holds it";
    lib->lockServer(false);
    EXPECT_TRUE(lib->canUnloadNow());
}

TEST(Module, ObjectsEndWithTheirHost)
{
    Library* lib = library();
    ASSERT_NE(lib, nullptr);
    {
        QWidget host;
        Control* page = nullptr;
        ASSERT_EQ(lib->create(kButtonPage, kButtonPageIid, &host, &page), kOk);
        EXPECT_FALSE(lib->canUnloadNow());
    }
    EXPECT_TRUE(lib->canUnloadNow());
}
