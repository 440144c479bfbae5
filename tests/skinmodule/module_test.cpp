// The library as a host meets it: VornForm.so loaded with QPluginLoader, classes made
// by CLSID and ProgID through the factory, its refusals, and when it may be unloaded.
#include "plugindoor.h"

#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QApplication>
#include <QPluginLoader>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vornform;
using plugindoor::callMember;
using plugindoor::kButtonIid;
using plugindoor::kFormClsid;
using plugindoor::kFormIid;
using plugindoor::kOptionIid;
using plugindoor::library;

namespace {

// Class id and interface id go together: create takes both, and kPage1 asked for with
// kButtonPageIid is refused with kNoInterface even though each id is known on its own.
const QUuid kPage1(QStringLiteral("{24E7FDFB-9262-4C0E-863F-CB77682A768A}"));
const QUuid kPage1Iid(QStringLiteral("{8D614F74-6119-4C72-B237-7A61694D7A55}"));
const QUuid kButtonPage(QStringLiteral("{C4B58BC7-91F4-4C9A-AFF8-EF3252B5635A}"));
const QUuid kButtonPageIid(QStringLiteral("{0327FCBE-13D2-49AB-A872-864E8393E431}"));

const QUuid kButton(QStringLiteral("{357A166B-A322-4F23-B8B8-F6D9A849A07E}"));

// A host's event handler, connected by the signal's name as a host without the
// library's headers does; it turns every MouseDown into the right button.
class RightButtonHandler : public QObject {
    Q_OBJECT
public:
    // Ids in order of arrival, kept as strings so that one list comparison checks number, order
    // and absence of extra events.
    QStringList seen;
public slots:
    // args is a non-const reference, so what the slot writes goes back to the control that raised
    // the event. The id is recorded before anything is changed. Id 2 must carry at least one
    // argument, since args[0] is written; other ids are recorded and left as they came.
    void onEvent(qint32 dispid, QVariantList& args)
    {
        seen << QString::number(dispid);
        if (dispid == 2)
            args[0] = 2;
    }
};

} // namespace

// Mouse events are sent straight to the control's widget and the handler's record is compared
// afterwards. The left press raises 2, the handler rewrites its first argument to 2, and the
// release raises 4. A 1 in the list would mean that the control kept its own copy of the button
// and ignored the host's change.
TEST(Module, ButtonEventsReachTheHostByReference)
{
    Library* lib = library();
    ASSERT_NE(lib, nullptr);
    QWidget host;
    Control* button = nullptr;
    ASSERT_EQ(lib->createByProgId(QStringLiteral("VornFormControl.VornButton"), kButtonIid, &host, &button), kOk);
    EXPECT_TRUE(lib->classes()[3].creatable);
    button->widget()->setGeometry(0, 0, 80, 24);
    button->initNew();
    RightButtonHandler handler;
    // A connection by signature text is checked at run time, not by the compiler. A changed
    // parameter list in the library would make connect return false, so the result is asserted
    // before any event is sent.
    ASSERT_TRUE(QObject::connect(button->widget(), SIGNAL(eventRaised(qint32, QVariantList&)), &handler,
                                 SLOT(onEvent(qint32, QVariantList&))));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so no event loop has to run before the record is read.
    QApplication::sendEvent(button->widget(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button->widget(), &release);
    // The handler made the press a right one: no Click (1) follows.
    EXPECT_EQ(handler.seen, (QStringList{QStringLiteral("2"), QStringLiteral("4")}));

    QVariantList args{24};
    QVariant result;
    Failure failure;
    EXPECT_FALSE(button->invoke(0x68030001, CallKind::PropertyPut, args, result, failure));
    EXPECT_EQ(failure.number, 326);
    // A property read takes no arguments; the 24 left from the refused write must not go along
    // with it.
    args = {};
    ASSERT_TRUE(button->invoke(0x68030002, CallKind::PropertyGet, args, result, failure));
    EXPECT_EQ(result.toString(), QStringLiteral("2.0.6"));
    // Deleting the widget is how a host lets go of a control. It is done by hand because the host
    // widget would end it only at the closing brace, after the unload check.
    delete button->widget();
    EXPECT_TRUE(lib->canUnloadNow());
}

TEST(Module, SliderAndToolTipAreMadeByProgIdAndTalkToTheirHost)
{
    Library* lib = library();
    ASSERT_NE(lib, nullptr);
    QWidget host;
    Control* slider = nullptr;
    ASSERT_EQ(lib->createByProgId(QStringLiteral("VornFormControl.VornSlider"),
                                  QUuid(QStringLiteral("{414AD213-89B3-42F4-B94B-BD2FD5A83FB4}")), &host, &slider),
              kOk);
    Control* tip = nullptr;
    ASSERT_EQ(lib->createByProgId(QStringLiteral("VornFormControl.VornToolTip"),
                                  QUuid(QStringLiteral("{0BF1D6B4-CA3E-4B31-B436-44A2537C39FB}")), &host, &tip),
              kOk);
    slider->initNew();
    tip->initNew();
    RightButtonHandler handler;
    ASSERT_TRUE(QObject::connect(slider->widget(), SIGNAL(eventRaised(qint32, QVariantList&)), &handler,
                                 SLOT(onEvent(qint32, QVariantList&))));
    QVariantList args{10};
    QVariant result;
    Failure failure;
    // The write to member 0 raises its events before invoke returns, so they can be compared on
    // the next line. Neither id is 2, so the handler changes no argument here.
    ASSERT_TRUE(slider->invoke(0, CallKind::PropertyPut, args, result, failure));
    EXPECT_EQ(handler.seen, (QStringList{QStringLiteral("1"), QStringLiteral("4")}));  // Change, ArrivedLast
    args = {QStringLiteral("Saved tip")};
    ASSERT_TRUE(tip->invoke(0x68030005, CallKind::PropertyPut, args, result, failure));
    // The text is written by member id and read back by its saved name, so this covers both the
    // property and what the control would store.
    EXPECT_EQ(tip->writeProperties().value(QStringLiteral("TipText")).toString(), QStringLiteral("Saved tip"));
    delete slider->widget();
    delete tip->widget();
    EXPECT_TRUE(lib->canUnloadNow());
}

// Option buttons made by ProgID in two containers of one host form: a click on one turns
// the others off, whatever container holds them, and a host connected by name sees Click.
TEST(Module, OptionButtonsInContainersFormOneGroup)
{
    Library* lib = library();
    ASSERT_NE(lib, nullptr);
    const QUuid containerIid(QStringLiteral("{646299F4-017D-4EF0-8A0A-5D890A1AA604}"));
    const qint32 valueId = 0x68030003;
    QWidget host;
    Control* boxes[2] = {};
    Control* options[2] = {};
    for (int i = 0; i < 2; ++i) {
        // The containers are children of the host and stand side by side: the first spans x 10 to
        // 175, the second starts at 10 + 180 = 190.
        ASSERT_EQ(lib->createByProgId(QStringLiteral("VornFormControl.VornContainr"), containerIid, &host, &boxes[i]), kOk);
        boxes[i]->initNew();
        boxes[i]->widget()->setGeometry(10 + 180 * i, 10, 165, 128);
        // The parent is the container's widget, not the host, so the two options are not siblings.
        // A group built from the children of one parent would miss the other option.
        ASSERT_EQ(lib->createByProgId(QStringLiteral("VornFormControl.VornOption"), kOptionIid, boxes[i]->widget(), &options[i]), kOk);
        options[i]->initNew();
        options[i]->widget()->setGeometry(10, 40, 140, 16);
    }
    // The lambda returns a value, so it can't use ASSERT, which needs a void function. If the read
    // fails, EXPECT records it and the invalid QVariant gives false; a false result therefore
    // counts only when no failure was recorded with it.
    auto value = [](Control* c) {
        QVariantList args;
        QVariant result;
        Failure failure;
        EXPECT_TRUE(c->invoke(0x68030003, CallKind::PropertyGet, args, result, failure));
        return result.toBool();
    };
    QVariantList on{true};
    QVariant result;
    Failure failure;
    // The first option is switched on before the click, so that the click on the second has
    // something to turn off.
    ASSERT_TRUE(options[0]->invoke(valueId, CallKind::PropertyPut, on, result, failure));
    RightButtonHandler handler;
    // Connected to the second option alone: events of the first, including those from being turned
    // off, don't enter the list.
    ASSERT_TRUE(QObject::connect(options[1]->widget(), SIGNAL(eventRaised(qint32, QVariantList&)), &handler,
                                 SLOT(onEvent(qint32, QVariantList&))));
    // The point is in the option's own coordinates: x 130 of 140 and y 8 of 16, inside the widget
    // near its right end.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(130, 8), QPointF(130, 8), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(options[1]->widget(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(130, 8), QPointF(130, 8), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(options[1]->widget(), &release);
    EXPECT_EQ(handler.seen, (QStringList{QStringLiteral("-605"), QStringLiteral("-607"), QStringLiteral("-600")}));
    EXPECT_FALSE(value(options[0]));
    EXPECT_TRUE(value(options[1]));
}

TEST(Module, LoadsAndListsItsClasses)
{
    Library* lib = library();
    ASSERT_NE(lib, nullptr);
    const QList<ClassEntry> classes = lib->classes();
    // Asserted, not expected, because the checks below index the list at 7 and 8 and take its
    // front and back; a shorter list would be read out of range.
    ASSERT_EQ(classes.size(), 10);
    EXPECT_EQ(classes.front().name, QStringLiteral("VornContainr"));
    EXPECT_EQ(classes.back().name, QStringLiteral("VornForm"));
    EXPECT_EQ(classes.back().clsid, kFormClsid);
    EXPECT_EQ(classes.back().iid, kFormIid);
    EXPECT_EQ(classes[8].progId, QStringLiteral("VornFormControl.PropertyPage1"));
    EXPECT_TRUE(classes[8].creatable);
    EXPECT_TRUE(classes[7].creatable);
}

TEST(Module, CreatesPagesByClsidAndProgIdAndRefusesTheRest)
{
    Library* lib = library();
    ASSERT_NE(lib, nullptr);
    QWidget host;
    // The starting state: with nothing alive here, the refusal to unload further down is due to
    // the objects this test makes.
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

    // A non-null value that must never be dereferenced. It shows that a refused create itself sets
    // the pointer to null; starting from nullptr, the check would pass even if create left it
    // alone.
    Control* none = reinterpret_cast<Control*>(1);
    EXPECT_EQ(lib->create(QUuid::createUuid(), kPage1Iid, &host, &none), kClassNotAvailable);
    EXPECT_EQ(none, nullptr);
    // The class exists but the interface belongs to another page, which gives a different error
    // from an unknown class. A null interface id, two lines down, is refused the same way and does
    // not stand for a default.
    EXPECT_EQ(lib->create(kPage1, kButtonPageIid, &host, &none), kNoInterface);
    EXPECT_EQ(lib->createByProgId(QStringLiteral("VornFormControl.Nothing"), kPage1Iid, &host, &none), kClassNotAvailable);
    EXPECT_EQ(lib->createByProgId(QStringLiteral("VornFormControl.PropertyPage1"), QUuid(), &host, &none), kNoInterface);

    delete page->widget();
    delete other->widget();
    EXPECT_TRUE(lib->canUnloadNow());
    // Both pages are gone by now, so the lock alone can be what holds the library.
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
        // The inner scope destroys the host before the last check. The page is never deleted by
        // hand: as a child widget it goes with its parent, and the library must notice that as
        // well as an explicit delete.
        QWidget host;
        Control* page = nullptr;
        ASSERT_EQ(lib->create(kButtonPage, kButtonPageIid, &host, &page), kOk);
        EXPECT_FALSE(lib->canUnloadNow());
    }
    EXPECT_TRUE(lib->canUnloadNow());
}

#include "module_test.moc"

namespace {

// Records the library's boxes as the host's prompter.
class RecordingPrompter : public HostPrompter {
public:
    struct Box {
        QString title, text;
        Icon icon;
    };
    QList<Box> boxes;
    // Answers at once and opens no dialog, so a call that reports to the user can't block the
    // test. The offered buttons are not recorded.
    Answer message(const QString& title, const QString& text, Icon icon, Buttons) override
    {
        boxes << Box{title, text, icon};
        return Answer::Ok;
    }
};

} // namespace

// One form control is driven through its members in sequence, and later steps build on earlier
// ones: the box count carries through to the end, and the button made early on is read after the
// last call. Keep the order when adding a member.
TEST(Module, FormSkinControlAnswersEveryMemberByDispid)
{
    Library* lib = library();
    ASSERT_NE(lib, nullptr);
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    // Must come before the control is made: QSettings applies a new path only to objects created
    // afterwards. Without it the skin index would be written to the settings of the user who runs
    // the tests.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    RecordingPrompter prompter;
    lib->setPrompter(&prompter);
    QWidget host;
    host.resize(400, 300);
    host.show();
    Control* other = nullptr;
    EXPECT_EQ(lib->create(kFormClsid, kButtonIid, &host, &other), kNoInterface);
    Control* byProgId = nullptr;
    ASSERT_EQ(lib->createByProgId(QStringLiteral("VornFormControl.VornForm"), kFormIid, &host, &byProgId), kOk);
    // The control made by ProgID is removed first, so that a single form control acts on the host
    // in the steps below.
    delete byProgId->widget();
    Control* form = nullptr;
    ASSERT_EQ(lib->create(kFormClsid, kFormIid, &host, &form), kOk);
    Failure failure;
    ASSERT_TRUE(form->readProperties({{QStringLiteral("_extentx"), 847}, {QStringLiteral("_extenty"), 847}}, failure));
    // The host is already shown, so the control is hidden in its own right and not through an
    // invisible parent.
    EXPECT_FALSE(form->widget()->isVisible());
    Control* button = nullptr;
    ASSERT_EQ(lib->create(kButton, kButtonIid, &host, &button), kOk);
    button->initNew();

    QVariantList args{3};
    callMember(form, 0x68030000, args, CallKind::PropertyPut);
    args = {};
    EXPECT_EQ(callMember(form, 0x68030000, args, CallKind::PropertyGet).toInt(), 3);
    args = {70000};
    callMember(form, 0x68030000, args, CallKind::PropertyPut, 6);
    args = {7};
    callMember(form, 0x40030007, args, CallKind::PropertyPut);
    args = {};
    EXPECT_EQ(callMember(form, 0x40030007, args, CallKind::PropertyGet).toInt(), 7);

    args = {-2};
    callMember(form, 0x60030002, args, CallKind::Method);
    // The argument is passed by reference and rewritten: -2 goes in, 0 comes back in args[0], and
    // the same 0 is what the settings file holds under Skin/Idx.
    EXPECT_EQ(args[0].toInt(), 0);
    QSettings store(settings.path() + QStringLiteral("/VornForm/VornForm.ini"), QSettings::IniFormat);
    EXPECT_EQ(store.value(QStringLiteral("Skin/Idx")).toString(), QStringLiteral("0"));
    args = {QStringLiteral("/nonexistent/a.png"), QStringLiteral("/nonexistent/b.png")};
    callMember(form, 0x60030003, args, CallKind::Method);
    // Asserted because boxes[0] is read next. The missing pictures are reported to the user
    // through the prompter.
    ASSERT_EQ(prompter.boxes.size(), 1);
    EXPECT_EQ(prompter.boxes[0].title, QStringLiteral("格式不正确"));
    EXPECT_EQ(prompter.boxes[0].icon, HostPrompter::Icon::Exclamation);
    args = {};
    callMember(form, 0x6003000D, args, CallKind::Method);

    // The size is taken before the call with true, which must change it; the call with false must
    // then bring back exactly this size.
    const QSize size = host.size();
    args = {true};
    callMember(form, 0x6003000E, args, CallKind::Method);
    EXPECT_NE(host.size(), size);
    args = {false};
    callMember(form, 0x6003000E, args, CallKind::Method);
    EXPECT_EQ(host.size(), size);
    args = {true};
    callMember(form, 0x60030011, args, CallKind::Method);
    EXPECT_TRUE(host.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    args = {};
    callMember(form, 0x60030012, args, CallKind::Method);
    // A widget without a mask returns an empty region, so a non-empty one means that the host
    // window has been given a shape.
    EXPECT_FALSE(host.mask().isEmpty());

    // The menu is a child of the host but lives on the stack. Declared after the host, it is
    // destroyed first and leaves the host's child list, so the host doesn't delete it again. It
    // travels as a QObject pointer inside the QVariant.
    QMenu menu(&host);
    args = {QVariant::fromValue<QObject*>(&menu), QStringLiteral("tip")};
    callMember(form, 0x6003000F, args, CallKind::Method);
    args = {};
    callMember(form, 0x60030010, args, CallKind::Method);

    // The button on the form takes the control's menu style.
    args = {};
    callMember(form, 0x60030013, args, CallKind::Method);
    // 3 is the value written to the form's 0x68030000 near the start, while 0x40030007 was given
    // 7, so a mix-up of the two would show here.
    EXPECT_EQ(callMember(button, 0x68030001, args, CallKind::PropertyGet).toInt(), 3);
    // Still the one box from the missing pictures: none of the calls after it has reported
    // anything.
    EXPECT_EQ(prompter.boxes.size(), 1);
    // The prompter is a local object and the library keeps being used after this test, so it is
    // detached before it goes out of scope.
    lib->setPrompter(nullptr);
    delete form->widget();
    delete button->widget();
}
