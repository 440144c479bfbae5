// The skinned check box and option button as a host meets them: made by the class
// factory on a host form, driven by Qt's mouse and key events and by their members,
// with a scripted pointer and hand-driven ticks of the leave timer.
#include "enginefixture.h"
#include "skin/controls/registercontrols.h"
#include "skin/controls/vorncheck.h"
#include "skin/controls/vorncontainr.h"
#include "skin/engine/artwork.h"
#include "skin/engine/classtable.h"
#include "skin/engine/librarycore.h"
#include "skin/engine/propertybag.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace vornform;

namespace {

constexpr qint32 dEnabled = -514, dCaption = -518, dForeColor = -513, dStyle = 0x68030000;
constexpr qint32 dCheckValue = 0x68030001, dCheckFont = -512, dCheckBack = -501;
// The two classes number their members differently: 0x68030001 is Value on the check box but the
// back colour on the option button. An id must be used with its own class, or a put changes
// another property.
constexpr qint32 dOptionValue = 0x68030003, dOptionFont = 0x68030002, dOptionBack = 0x68030001;

// Stands in for the real pointer, so the leave timer sees only what a test sets. It starts at
// -5000, -5000, outside any control. Held buttons come from the mouse events themselves, and this
// probe reports none.
class ScriptedProbe : public PointerProbe {
public:
    QPoint cursorPos() const override { return at; }
    QWidget* widgetAt(const QPoint&) const override { return nullptr; }
    bool leftButtonDown() const override { return false; }
    QPoint at{-5000, -5000};
};

// Turns event ids into the words used in the log. An id not listed is logged as "?", so an
// unexpected event still shows up in tests that compare the whole log.
QString eventName(qint32 id)
{
    switch (id) {
    case StateCellControl::Click: return QStringLiteral("Click");
    case StateCellControl::KeyDown: return QStringLiteral("KeyDown");
    case StateCellControl::KeyPress: return QStringLiteral("KeyPress");
    case StateCellControl::KeyUp: return QStringLiteral("KeyUp");
    case StateCellControl::MouseOut: return QStringLiteral("MouseOut");
    case StateCellControl::MouseDown: return QStringLiteral("MouseDown");
    case StateCellControl::MouseMove: return QStringLiteral("MouseMove");
    case StateCellControl::MouseUp: return QStringLiteral("MouseUp");
    default: return QStringLiteral("?");
    }
}

class CheckTest : public FormFixture {
protected:
    // The base fixture is set up first, because the probe is installed in the engine it provides.
    void SetUp() override
    {
        FormFixture::SetUp();
        engine().setPointerProbe(&probe);
    }

    // A control as the host's loader makes one: created on `parent`, placed, then new
    // (initNew) or loaded from `bag`.
    StateCellControl* make(const QString& name, QWidget* parent = nullptr, const QVariantMap* bag = nullptr)
    {
        const ClassInfo* info = classByName(name);
        Control* control = nullptr;
        // This function returns a value, so the ASSERT macros cannot be used in it. A failed
        // creation is only recorded here, and the lines below need the control to exist.
        EXPECT_EQ(library.create(info->clsid, info->iid, parent ? parent : form.get(), &control), kOk);
        auto* c = dynamic_cast<StateCellControl*>(control);
        // The counter runs across both classes, giving names such as VornCheck1 and VornOption2,
        // so an entry in the log belongs to one control. It also places each new control 30 pixels
        // below the last.
        c->setObjectName(name + QString::number(++made));
        c->setGeometry(10, 10 + 30 * made, 300, 20);
        c->show();
        if (bag) {
            Failure failure;
            EXPECT_TRUE(c->readProperties(*bag, failure)) << failure.number;
        } else {
            c->initNew();
        }
        // Connected only after loading or initNew, so whatever the control raises while it is
        // being made stays out of the log.
        QObject::connect(c, &ControlBase::eventRaised, c, [this, c](qint32 id, QVariantList& args) {
            // An entry is the name, the event and its arguments, for example "VornCheck1:MouseDown
            // 1 0 250 6" for button, shift state, x and y. Property changes use the form
            // "VornCheck1:report Value".
            QString entry = c->objectName() + QLatin1Char(':') + eventName(id);
            for (const QVariant& a : args)
                entry += QLatin1Char(' ') + a.toString();
            log << entry;
        });
        QObject::connect(c, &ControlBase::propertyChanged, c,
                         [this, c](const QString& key) { log << c->objectName() + QStringLiteral(":report ") + key; });
        return c;
    }

    static QVariant get(StateCellControl* c, qint32 id)
    {
        QVariantList args;
        QVariant result;
        Failure failure;
        EXPECT_TRUE(c->invoke(id, CallKind::PropertyGet, args, result, failure));
        return result;
    }
    // Unlike get, this does not expect success: it hands back the failure so that a test can look
    // at the number, where 0 means the value was taken.
    static Failure put(StateCellControl* c, qint32 id, const QVariant& v)
    {
        QVariantList args{v};
        QVariant result;
        Failure failure;
        c->invoke(id, CallKind::PropertyPut, args, result, failure);
        return failure;
    }

    // b is the button that changed and held is the set still down after the event, as Qt has it. A
    // move therefore passes NoButton as b and shows a drag through held alone.
    static void mouse(StateCellControl* c, QEvent::Type type, QPointF at, Qt::MouseButton b, Qt::MouseButtons held)
    {
        QMouseEvent e(type, at, c->mapToGlobal(at), b, held, Qt::NoModifier);
        QApplication::sendEvent(c, &e);
    }
    // The default point lies right of the 13 pixel picture and within the height of both controls,
    // so it tests that the whole width can be clicked.
    static void click(StateCellControl* c, QPointF at = {250, 6})
    {
        mouse(c, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(c, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // The probe works in global coordinates, so the point has to be set again if the control
    // moves.
    void pointerAt(StateCellControl* c, QPoint local) { probe.at = c->mapToGlobal(local); }

    // The picture shown is cell `cell` of skin `skin`'s strip.
    static bool shows(StateCellControl* c, int skin, int cell)
    {
        // Compares the index, the skin and the pixels. The indexes alone could be right while an
        // old picture is still on show.
        return c->shownCell() == cell && c->shownSkin() == skin && c->picture() == c->strip(skin).cell(cell);
    }

    ScriptedProbe probe;
    QStringList log;
    int made = 0;
};

TEST_F(CheckTest, TheFourClassesAreCreatableWithTheirStrips)
{
    // Created straight from the class table, not with make(), which casts to StateCellControl.
    // Here the general Control interface is enough.
    for (const char* name : {"VornCheck", "VornOption", "VornPressBar", "VornContainr"}) {
        const ClassInfo* info = classByName(QString::fromLatin1(name));
        Control* control = nullptr;
        ASSERT_EQ(library.create(info->clsid, info->iid, form.get(), &control), kOk) << name;
        EXPECT_EQ(control->className(), QString::fromLatin1(name));
    }
    auto* check = make(QStringLiteral("VornCheck"));
    auto* option = make(QStringLiteral("VornOption"));
    // The strips are cut into 13 by 13 cells: 13 by 156 holds the check box's 12 cells in one
    // column, and 52 by 26 holds the option's 8 in two rows of four.
    EXPECT_EQ(check->strip(0).picture().size(), QSize(13, 156));
    EXPECT_EQ(option->strip(23).picture().size(), QSize(52, 26));
    EXPECT_EQ(check->picture().size(), QSize(13, 13));
    EXPECT_EQ(option->picture().size(), QSize(13, 13));
    EXPECT_EQ(VornCheck::helpText(dStyle), QStringLiteral("样式"));
    EXPECT_EQ(VornOption::helpText(dStyle), QStringLiteral("界面样式\r\n"));
}

// Value x look x enabled -> cell, for both controls; the look comes from the control's
// own mouse path (a move without a button: hover; with the left button: pressed).
TEST_F(CheckTest, CellTable)
{
    struct Case {
        const char* cls;
        QVariant value;
        const char* look;
        bool enabled;
        int cell;
    };
    // The cell is 4 * value + look, with normal 0, hover 1, pressed 2 and disabled 3. A mixed box
    // under a pressed button gives 4 * 2 + 2 = 10, and an option that is on and disabled gives 4 +
    // 3 = 7.
    const Case cases[] = {
        {"VornCheck", 0, "normal", true, 0},   {"VornCheck", 0, "hover", true, 1},
        {"VornCheck", 0, "pressed", true, 2},  {"VornCheck", 0, "normal", false, 3},
        {"VornCheck", 1, "normal", true, 4},   {"VornCheck", 1, "hover", true, 5},
        {"VornCheck", 1, "pressed", true, 6},  {"VornCheck", 1, "normal", false, 7},
        {"VornCheck", 2, "normal", true, 8},   {"VornCheck", 2, "hover", true, 9},
        {"VornCheck", 2, "pressed", true, 10}, {"VornCheck", 2, "normal", false, 11},
        {"VornOption", false, "normal", true, 0}, {"VornOption", false, "hover", true, 1},
        {"VornOption", false, "pressed", true, 2}, {"VornOption", false, "normal", false, 3},
        {"VornOption", true, "normal", true, 4},  {"VornOption", true, "hover", true, 5},
        {"VornOption", true, "pressed", true, 6}, {"VornOption", true, "normal", false, 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4").arg(QLatin1String(k.cls), k.value.toString(), QLatin1String(k.look)).arg(k.enabled).toStdString());
        // Each row gets its own control, so no hover or pressed look is left from the row before.
        auto* c = make(QString::fromLatin1(k.cls));
        const qint32 valueId = QLatin1String(k.cls) == QLatin1String("VornCheck") ? dCheckValue : dOptionValue;
        // Skin 4 instead of the default 0, so that a control which ignored its style would fail on
        // every row.
        ASSERT_EQ(put(c, dStyle, 4).number, 0);
        ASSERT_EQ(put(c, valueId, k.value).number, 0);
        ASSERT_EQ(put(c, dEnabled, k.enabled).number, 0);
        // Over the picture: both controls take the move as their own.
        if (QLatin1String(k.look) == QLatin1String("hover"))
            mouse(c, QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
        else if (QLatin1String(k.look) == QLatin1String("pressed"))
            mouse(c, QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::LeftButton);
        EXPECT_TRUE(shows(c, 4, k.cell)) << c->shownCell() << " of skin " << c->shownSkin();
    }
}

TEST_F(CheckTest, AValueOutsideTheTableIsKeptAndShowsNoCell)
{
    auto* c = make(QStringLiteral("VornCheck"));
    // Starts from value 1 so that the picture which stays, cell 4, can be told from the cell 0 of
    // a new control.
    put(c, dCheckValue, 1);
    ASSERT_TRUE(shows(c, 0, 4));
    // The put succeeds and the number is stored, but there is no cell for it, so the last picture
    // stays. A click has no next value for 3 either and leaves both as they are.
    EXPECT_EQ(put(c, dCheckValue, 3).number, 0);
    EXPECT_EQ(get(c, dCheckValue).toInt(), 3);
    EXPECT_TRUE(shows(c, 0, 4));
    click(c);
    EXPECT_EQ(get(c, dCheckValue).toInt(), 3);
    EXPECT_TRUE(shows(c, 0, 4));
}

TEST_F(CheckTest, ClickRaisesClickWithTheOldValueThenChangesIt)
{
    auto* c = make(QStringLiteral("VornCheck"));
    QList<int> seen;
    // Reads the value from inside the Click handler, which is the only place where the old value
    // can be seen: by the time click() returns it has changed.
    QObject::connect(c, &ControlBase::eventRaised, c, [&](qint32 id, QVariantList&) {
        if (id == StateCellControl::Click)
            seen << get(c, dCheckValue).toInt();
    });
    // Pairs of the value before and after a click. Only 0 leads to 1; both other states go back to
    // 0.
    const int after[][2] = {{0, 1}, {1, 0}, {2, 0}};  // a Mixed box goes Unchecked
    for (const auto& step : after) {
        put(c, dCheckValue, step[0]);
        // Drops the report made by the put above, so the one found below comes from the click and
        // can be compared with Click by its place in the log.
        log.clear();
        click(c);
        EXPECT_EQ(get(c, dCheckValue).toInt(), step[1]);
        EXPECT_EQ(seen.last(), step[0]);
        const QString name = c->objectName();
        EXPECT_EQ(log.filter(QStringLiteral(":Click")).size(), 1);
        EXPECT_LT(log.indexOf(name + QStringLiteral(":Click")), log.indexOf(name + QStringLiteral(":report Value")));
        // The normal cell of the new value, although the pointer is still over it.
        EXPECT_EQ(c->shownCell(), step[1] * 4);
    }
    // The next move over it shows the hover cell again.
    mouse(c, QEvent::MouseMove, {250, 6}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(c->shownCell(), 1);
}

TEST_F(CheckTest, ADoubleClickIsOneClick)
{
    auto* c = make(QStringLiteral("VornCheck"));
    click(c);
    // Qt sends the second press of a double click as this event in place of a normal press. The
    // control shows it as pressed and raises MouseDown for it, but the release that follows
    // neither raises Click nor changes the value.
    mouse(c, QEvent::MouseButtonDblClick, {250, 6}, Qt::LeftButton, Qt::LeftButton);
    // Cell 6 is 4 * 1 + 2, as the first click has already checked the box.
    EXPECT_EQ(c->shownCell(), 6);  // pressed, on the checked value
    mouse(c, QEvent::MouseButtonRelease, {250, 6}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(c->storedValue(), 1);
    EXPECT_EQ(log.filter(QStringLiteral(":Click")).size(), 1);
    EXPECT_EQ(log.filter(QStringLiteral(":MouseDown")).size(), 2);
    // The next click is a click again.
    click(c);
    // The double click must not leave the control ignoring releases: one more full click takes the
    // value from 1 back to 0.
    EXPECT_EQ(c->storedValue(), 0);
}

TEST_F(CheckTest, PressShowsPressedAndReleaseAloneChangesNothing)
{
    for (const char* cls : {"VornCheck", "VornOption"}) {
        auto* c = make(QString::fromLatin1(cls));
        mouse(c, QEvent::MouseButtonPress, {250, 6}, Qt::LeftButton, Qt::LeftButton);
        EXPECT_EQ(c->shownCell(), 2) << cls;
        // Released away from where it was pressed: no click, the cell stays.
        mouse(c, QEvent::MouseButtonRelease, {400, 6}, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(c->shownCell(), 2) << cls;
        EXPECT_EQ(c->storedValue(), 0) << cls;
        EXPECT_EQ(log.filter(QStringLiteral(":Click")).size(), 0);
        EXPECT_EQ(log.filter(QStringLiteral(":MouseUp 1 0 400 6")).size(), 1) << log.join(QLatin1Char('|')).toStdString();
        log.clear();
    }
}

TEST_F(CheckTest, BothButtonsHeldShowHover)
{
    auto* c = make(QStringLiteral("VornCheck"));
    // The pressed look belongs to the left button held alone. With the right one down too, the
    // move counts as hovering.
    mouse(c, QEvent::MouseMove, {250, 6}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(c->shownCell(), 1);
}

TEST_F(CheckTest, DragOutRaisesMouseMoveForTheCheckBoxOnly)
{
    auto* check = make(QStringLiteral("VornCheck"));
    auto* option = make(QStringLiteral("VornOption"));
    // y = 40 is below both controls, which are 13 and 16 pixels high. The same drag out is sent to
    // each, and only the check box reports it.
    for (auto* c : {check, option}) {
        mouse(c, QEvent::MouseButtonPress, {250, 6}, Qt::LeftButton, Qt::LeftButton);
        mouse(c, QEvent::MouseMove, {250, 40}, Qt::NoButton, Qt::LeftButton);
    }
    EXPECT_EQ(log.filter(check->objectName() + QStringLiteral(":MouseMove 1 0 250 40")).size(), 1) << log.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(log.filter(option->objectName() + QStringLiteral(":MouseMove")).size(), 0);
    // Outside, the pressed cell stays; no hover.
    EXPECT_EQ(check->shownCell(), 2);
    // A drag from the check box's picture passes the picture's own point; the label
    // passes its own left and top.
    log.clear();
    // Ends the first drag, so that the next press starts a new one. The release is outside, so it
    // is no click and the value is still 0, which the hover cell 1 at the end depends on.
    mouse(check, QEvent::MouseButtonRelease, {250, 40}, Qt::LeftButton, Qt::NoButton);
    mouse(check, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    mouse(check, QEvent::MouseMove, {-20, 5}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(log.contains(check->objectName() + QStringLiteral(":MouseMove 1 0 -20 5"))) << log.join(QLatin1Char('|')).toStdString();
    mouse(check, QEvent::MouseButtonRelease, {-20, 5}, Qt::LeftButton, Qt::NoButton);
    log.clear();
    const QRect label = check->captionRect();
    mouse(check, QEvent::MouseMove, label.center(), Qt::NoButton, Qt::NoButton);
    ASSERT_EQ(log.size(), 1);
    // The pointer was at the label's centre, yet the event carries 16 and 0, the label's left and
    // top. The checks on the picture above get the true point.
    EXPECT_EQ(log[0], check->objectName() + QStringLiteral(":MouseMove 0 0 16 0"));
    EXPECT_EQ(check->shownCell(), 1);
}

TEST_F(CheckTest, LeaveTimerRaisesMouseOutOnceAfterCreation)
{
    for (const char* cls : {"VornCheck", "VornOption"}) {
        log.clear();
        auto* c = make(QString::fromLatin1(cls));
        const QString out = c->objectName() + QStringLiteral(":MouseOut");
        // The timer already runs on a new control, so MouseOut comes even though the pointer was
        // never over it.
        ASSERT_TRUE(c->leaveTimerRunning());
        // Nine units are too few and the tenth fires. The timer then stops itself, which is why
        // another hundred add no second MouseOut.
        ticks.advance(9);
        EXPECT_EQ(log.count(out), 0);
        ticks.advance(1);
        EXPECT_EQ(log.count(out), 1) << cls;
        ticks.advance(100);
        EXPECT_EQ(log.count(out), 1) << cls;
        EXPECT_FALSE(c->leaveTimerRunning());
    }
}

TEST_F(CheckTest, LeaveTimerKeepsHoverWhileThePointerIsOnTheEdge)
{
    auto* c = make(QStringLiteral("VornCheck"));
    mouse(c, QEvent::MouseMove, {250, 6}, Qt::NoButton, Qt::NoButton);
    // Right and bottom bounds are inclusive.
    pointerAt(c, {c->width(), c->height()});
    // Five periods pass without a MouseOut: a tick that finds the pointer inside keeps the hover
    // look and leaves the timer running.
    ticks.advance(50);
    EXPECT_EQ(c->shownCell(), 1);
    EXPECT_EQ(log.filter(QStringLiteral(":MouseOut")).size(), 0);
    pointerAt(c, {c->width() + 1, 0});
    ticks.advance(10);
    EXPECT_EQ(c->shownCell(), 0);
    EXPECT_EQ(log.filter(QStringLiteral(":MouseOut")).size(), 1);
    // A move over it starts the timer again.
    mouse(c, QEvent::MouseMove, {250, 6}, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(c->leaveTimerRunning());
}

TEST_F(CheckTest, OptionGroupSpansContainersOfOneForm)
{
    const ClassInfo* info = classByName(QStringLiteral("VornContainr"));
    Control* left = nullptr;
    Control* right = nullptr;
    // The containers put two of the options under different parents, so a group made only of
    // siblings would not join them with the third, which sits on the form itself.
    ASSERT_EQ(library.create(info->clsid, info->iid, form.get(), &left), kOk);
    ASSERT_EQ(library.create(info->clsid, info->iid, form.get(), &right), kOk);
    auto* a = make(QStringLiteral("VornOption"), left->widget());
    auto* b = make(QStringLiteral("VornOption"), right->widget());
    auto* c = make(QStringLiteral("VornOption"));
    // Another form's option is no part of the group.
    QWidget other;
    // Switched on before the clicks and checked after them, to show that a group ends at its form.
    auto* elsewhere = make(QStringLiteral("VornOption"), &other);
    put(elsewhere, dOptionValue, true);
    // Value True from the host leaves the others on.
    put(a, dOptionValue, true);
    put(b, dOptionValue, true);
    EXPECT_TRUE(get(a, dOptionValue).toBool());
    EXPECT_TRUE(get(b, dOptionValue).toBool());
    log.clear();
    click(c);
    EXPECT_FALSE(get(a, dOptionValue).toBool());
    EXPECT_FALSE(get(b, dOptionValue).toBool());
    EXPECT_TRUE(get(c, dOptionValue).toBool());
    EXPECT_TRUE(get(elsewhere, dOptionValue).toBool());
    EXPECT_EQ(a->shownCell(), 0);
    EXPECT_EQ(c->shownCell(), 4);
    // The others are switched off after Click has been raised, so a Click handler still sees the
    // group as it was.
    EXPECT_LT(log.indexOf(c->objectName() + QStringLiteral(":Click")), log.indexOf(a->objectName() + QStringLiteral(":report Value")));
    // A click on an option already on raises Click and sets the values again.
    log.clear();
    click(c);
    EXPECT_EQ(log.count(c->objectName() + QStringLiteral(":Click")), 1);
    // Two reports for one click: the clicked option is switched off with the rest of the group and
    // then on again. The options that were already off report once each, so the values are set
    // without being compared first.
    EXPECT_EQ(log.count(c->objectName() + QStringLiteral(":report Value")), 2);
    EXPECT_EQ(log.count(a->objectName() + QStringLiteral(":report Value")), 1);
    EXPECT_TRUE(get(c, dOptionValue).toBool());
}

TEST_F(CheckTest, DisablingShowsTheDisabledCellAndKeepsForeColor)
{
    auto* c = make(QStringLiteral("VornCheck"));
    put(c, dCheckValue, 1);
    put(c, dForeColor, 0x0000FF);
    log.clear();
    put(c, dEnabled, false);
    // Cell 7 is 4 * 1 + 3, the disabled cell of a checked box.
    EXPECT_EQ(c->shownCell(), 7);
    EXPECT_EQ(c->captionColour(), QColor(161, 161, 146));
    EXPECT_TRUE(log.filter(QStringLiteral("report")).isEmpty());  // Enabled reports nothing
    // A colour set while the control is disabled is stored but not shown. It appears when the
    // control is enabled again, without another put.
    put(c, dForeColor, 0x00FF00);
    EXPECT_EQ(c->captionColour(), QColor(161, 161, 146));
    put(c, dEnabled, true);
    EXPECT_EQ(c->shownCell(), 4);
    EXPECT_EQ(c->captionColour(), QColor(0, 255, 0));
}

TEST_F(CheckTest, StyleOutsideTheSkinsIsRefused)
{
    auto* c = make(QStringLiteral("VornOption"));
    put(c, dStyle, 7);
    EXPECT_EQ(get(c, dStyle).toInt(), 7);
    // The skins run from 0 to 23. 24 and -1 are refused with one number and 70000 with another, so
    // a caller can tell the two kinds of failure apart. After each of them the old style 7 stays,
    // in the property and in the picture.
    EXPECT_EQ(put(c, dStyle, 24).number, 326);
    EXPECT_EQ(put(c, dStyle, -1).number, 326);
    EXPECT_EQ(put(c, dStyle, 70000).number, 6);
    EXPECT_EQ(get(c, dStyle).toInt(), 7);
    EXPECT_TRUE(shows(c, 7, 0));
    // The change is reported under SkinIdx, the key the bag uses for this property.
    EXPECT_TRUE(log.contains(c->objectName() + QStringLiteral(":report SkinIdx")));
}

TEST_F(CheckTest, BagShowsSkinZeroUntilTheFirstTick)
{
    const QVariantMap bag{{QStringLiteral("SkinIdx"), 5}, {QStringLiteral("Value"), 1}};
    auto* c = make(QStringLiteral("VornCheck"), nullptr, &bag);
    // The property gives the loaded skin at once, while the picture is still cut from skin 0, with
    // the right cell for the value. The first tick of the leave timer that finds the pointer away
    // draws the loaded skin.
    EXPECT_EQ(get(c, dStyle).toInt(), 5);
    EXPECT_TRUE(shows(c, 0, 4));
    ticks.advance(10);  // the pointer is elsewhere
    EXPECT_TRUE(shows(c, 5, 4));
    // A skin index without a strip loads as skin 0.
    const QVariantMap bad{{QStringLiteral("SkinIdx"), 99}};
    auto* d = make(QStringLiteral("VornOption"), nullptr, &bad);
    EXPECT_EQ(get(d, dStyle).toInt(), 0);
}

TEST_F(CheckTest, BagRoundTripWritesOnlyWhatDiffersFromItsDefault)
{
    auto* c = make(QStringLiteral("VornCheck"));
    // The display name has to be set before the bag is written, because the caption is left out
    // when it equals that name.
    c->setAmbient(Ambient{true, QStringLiteral("Check1"), std::nullopt, false});
    put(c, dCaption, QStringLiteral("Check1"));
    EXPECT_TRUE(c->writeProperties().isEmpty());  // a caption equal to the display name
    put(c, dCheckValue, 2);
    put(c, dEnabled, false);
    put(c, dCheckBack, 0x8000000F);
    put(c, dForeColor, 255);
    put(c, dStyle, 9);
    QFont font(QStringLiteral("宋体"), 12);
    put(c, dCheckFont, font);
    const QVariantMap saved = c->writeProperties();
    // A QVariantMap keeps its keys sorted, so the list can be compared as a whole. Caption is
    // missing from it because it is still the display name.
    EXPECT_EQ(saved.keys(), (QStringList{"BackColor", "Enabled", "Font", "ForeColor", "SkinIdx", "Value"}));
    auto* back = make(QStringLiteral("VornCheck"), nullptr, &saved);
    EXPECT_EQ(back->writeProperties(), saved);
    EXPECT_EQ(get(back, dCheckValue).toInt(), 2);
    // Value 2 on a disabled control: 4 * 2 + 3 = 11.
    EXPECT_EQ(back->shownCell(), 11);
    // Under another name the caption follows the new name.
    back->setAmbient(Ambient{true, QStringLiteral("Other"), std::nullopt, false});
    auto* renamed = make(QStringLiteral("VornCheck"), nullptr, &saved);
    renamed->setAmbient(Ambient{true, QStringLiteral("Other"), std::nullopt, false});
    Failure failure;
    // Loaded a second time, now with the new name in place. The bag holds no caption, so the
    // control takes the display name it has at the time of loading.
    ASSERT_TRUE(renamed->readProperties(saved, failure));
    EXPECT_EQ(renamed->caption(), QStringLiteral("Other"));
    // A bag with a value of the wrong kind is refused and changes nothing.
    QVariantMap wrong = saved;
    wrong.insert(QStringLiteral("ForeColor"), QStringLiteral("red"));
    // The wrong value makes the whole load fail with number 13, and the colour of 255 from the
    // load before is still there. A partly applied bag would leave the control in a mixed state.
    EXPECT_FALSE(renamed->readProperties(wrong, failure));
    EXPECT_EQ(failure.number, 13);
    EXPECT_EQ(get(renamed, dForeColor).toUInt(), 255u);
}

TEST_F(CheckTest, LayoutKeepsTheHeightOfThePicture)
{
    auto* check = make(QStringLiteral("VornCheck"));
    auto* option = make(QStringLiteral("VornOption"));
    EXPECT_EQ(check->height(), 13);
    EXPECT_EQ(option->height(), 16);
    // The height asked for is dropped and the width is kept, so a layout can stretch these
    // controls only sideways.
    check->resize(150, 60);
    EXPECT_EQ(check->height(), 13);
    EXPECT_EQ(check->width(), 150);
    // A large font and a long caption do not make the option any taller than its 16 pixels.
    put(option, dOptionFont, QFont(QStringLiteral("宋体"), 20));
    put(option, dCaption, QStringLiteral("很长的标题"));
    EXPECT_EQ(option->height(), 16);
    // The caption starts right of the picture, 50 twips on.
    EXPECT_EQ(check->captionRect().left(), 16);
    EXPECT_EQ(option->captionRect().left(), 19);
}

TEST_F(CheckTest, KeysArePassedOnAndChangeNothing)
{
    auto* c = make(QStringLiteral("VornCheck"));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier, QStringLiteral(" "));
    QApplication::sendEvent(c, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::ShiftModifier, QStringLiteral(" "));
    QApplication::sendEvent(c, &up);
    const QString n = c->objectName();
    // KeyDown and KeyUp carry the key and the shift state, KeyPress only the character. Comparing
    // the whole log also shows that the space bar raises no Click and reports no change of value.
    EXPECT_EQ(log, (QStringList{n + ":KeyDown 32 1", n + ":KeyPress 32", n + ":KeyUp 32 1"}));
    EXPECT_EQ(c->storedValue(), 0);
}

} // namespace
