// The slider as a host meets it: made by the class factory on a shown form, driven by
// Qt's mouse events and by its members; what it draws is read from its persistent image.
#include "enginefixture.h"
#include "skin/controls/registercontrols.h"
#include "skin/controls/vornslider.h"
#include "skin/engine/artwork.h"
#include "skin/engine/classtable.h"
#include "skin/engine/errors.h"
#include "skin/engine/librarycore.h"
#include "skin/engine/propertybag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

using namespace vornform;

namespace {

// Value has dispid 0, the automation id of a default member. The others run down from 0x68030006
// to 0x68030000 and are positive as qint32, so Value sorts first.
constexpr qint32 dValue = 0, dEnabled = 0x68030006, dMax = 0x68030005, dMin = 0x68030004,
                 dOrientation = 0x68030003, dRailStyle = 0x68030002, dShowValueTip = 0x68030001,
                 dStyle = 0x68030000;

// Turns an event id into the word the tests compare in the log. An id outside 1 to 6 becomes "?"
// instead of reading past the table, so an unexpected event shows up as a mismatch.
QString eventName(qint32 id)
{
    // The ids start at 1, so the empty entry at index 0 only keeps names[id] in step.
    static const char* names[] = {"", "Change", "Click", "ArrivedFirst", "ArrivedLast", "MouseDown", "MouseUp"};
    return id >= 1 && id <= 6 ? QString::fromLatin1(names[id]) : QStringLiteral("?");
}

// Every slider that make() returns writes to the same log and reported lists. A test with several
// sliders or stages clears them before the part it wants to check.
class SliderTest : public EngineFixture {
protected:
    // The classes must be registered before make() can create one by its class id, and the host
    // must exist as the parent given to create().
    void SetUp() override
    {
        EngineFixture::SetUp();
        registerControls(library);
        host = std::make_unique<QWidget>();
        host->setGeometry(100, 200, 400, 300);
        host->show();
    }
    // Undoes SetUp in reverse: the host form goes before the base fixture ends.
    void TearDown() override
    {
        host.reset();
        EngineFixture::TearDown();
    }

    // A slider on the host form as the host's loader makes one: new (defaults) or read
    // from a bag, then sized by the container.
    VornSlider* make(const std::optional<QVariantMap>& bag = std::nullopt, QRect geometry = {10, 20, 72, 20})
    {
        const ClassInfo* info = classByName(QStringLiteral("VornSlider"));
        Control* control = nullptr;
        EXPECT_EQ(library.create(info->clsid, info->iid, host.get(), &control), kOk);
        auto* s = dynamic_cast<VornSlider*>(control);
        if (bag) {
            Failure failure;
            EXPECT_TRUE(s->readProperties(*bag, failure)) << failure.description.toStdString();
        } else {
            s->initNew();
        }
        // The requested size is not final: the slider fits its thickness to its thumb and, with a
        // rail picture, its length to that picture. Tests that depend on the size therefore read
        // it back.
        s->setGeometry(geometry);
        s->show();
        // Connected only after loading, sizing and showing, so log holds just what the test itself
        // causes. With the slider as context object, the connection ends when the slider is
        // deleted.
        QObject::connect(s, &ControlBase::eventRaised, s, [this](qint32 id, QVariantList& args) {
            QString entry = eventName(id);
            // Only these two events get their first argument added, the modifier mask: 1 for
            // Shift, 2 for Control, 4 for Alt. A press with Shift and Control is logged as
            // "MouseDown 3".
            if (id == VornSlider::MouseDown || id == VornSlider::MouseUp)
                entry += QLatin1Char(' ') + args.value(0).toString();
            log << entry;
        });
        // Collects the keys of changed properties in the order they are reported, separately from
        // the events, because a put may report a property without raising any event.
        QObject::connect(s, &ControlBase::propertyChanged, s, [this](const QString& key) { reported << key; });
        return s;
    }

    // Reads a member the way a host does, through invoke. A failed read fails the test but still
    // returns the empty result, so the caller carries on.
    static QVariant get(VornSlider* s, qint32 id)
    {
        QVariantList args;
        QVariant result;
        Failure failure;
        EXPECT_TRUE(s->invoke(id, CallKind::PropertyGet, args, result, failure)) << failure.description.toStdString();
        return result;
    }
    // The error number of a put; 0 when it succeeded.
    static qint32 put(VornSlider* s, qint32 id, const QVariant& v)
    {
        QVariantList args{v};
        QVariant result;
        Failure failure;
        return s->invoke(id, CallKind::PropertyPut, args, result, failure) ? 0 : failure.number;
    }

    // Sends one mouse event straight to the slider and returns when it has been handled. Since no
    // window system picks the target, points outside the slider, such as x = -30, reach it as they
    // would during a grabbed drag.
    static void mouse(VornSlider* s, QEvent::Type type, Qt::MouseButton button, QPointF at,
                      Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Follows Qt's convention: buttons() is the state after the event, so a release of the
        // only button holds none. A move names no button of its own and carries the held one in
        // buttons().
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, at, s->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
        QApplication::sendEvent(s, &e);
    }

    LibraryCore library;
    std::unique_ptr<QWidget> host;
    QStringList log;
    QStringList reported;
};

TEST_F(SliderTest, NewSliderHasTheDefaultsAndEveryMember)
{
    VornSlider* s = make();
    // The order in which dispids() lists members is not part of the test, so the list is sorted.
    // Comparing whole lists also catches an extra or repeated id.
    QList<qint32> ids = s->dispids();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<qint32>{dValue, dStyle, dShowValueTip, dRailStyle, dOrientation, dMin, dMax, dEnabled}));
    EXPECT_EQ(get(s, dEnabled), QVariant(true));
    EXPECT_EQ(get(s, dMin).toInt(), 0);
    EXPECT_EQ(get(s, dMax).toInt(), 10);
    EXPECT_EQ(get(s, dValue).toInt(), 0);
    EXPECT_EQ(get(s, dOrientation).toInt(), 0);
    EXPECT_EQ(get(s, dRailStyle).toInt(), 3);
    EXPECT_EQ(get(s, dShowValueTip), QVariant(true));
    EXPECT_EQ(get(s, dStyle).toInt(), 0);
    EXPECT_EQ(s->focusPolicy(), Qt::NoFocus);
    // Nothing differs from its default but the thumb picture, which has no default.
    EXPECT_EQ(s->writeProperties().keys(), QStringList{QStringLiteral("SliderIcon")});

    const ClassEntry entry = [&] {
        for (const ClassEntry& e : library.classes())
            if (e.name == QLatin1String("VornSlider"))
                return e;
        return ClassEntry();
    }();
    EXPECT_TRUE(entry.creatable);
}

TEST_F(SliderTest, NewSliderShowsTheFirstHorizontalThumbUntilStyleIsPut)
{
    VornSlider* s = make();
    // Style reads 0 here, yet the picture is 5101, not the 5100 that putting Style 0 loads. The
    // two thumbs differ in height, 20 against 21 pixels, so the control's height tells them apart
    // too.
    EXPECT_EQ(s->thumbPicture(), findBitmap(5101));
    EXPECT_EQ(s->height(), 20);  // the thumb's height
    EXPECT_EQ(s->surface().pixel(3, 3), findBitmap(5101).pixel(3, 3));

    // Putting the value Style already has must still load the bitmap and lay the slider out again.
    ASSERT_EQ(put(s, dStyle, 0), 0);
    EXPECT_EQ(s->thumbPicture(), findBitmap(5100));
    EXPECT_EQ(s->height(), 21);
    // QImage equality includes the pixel format, so the bitmap is converted to the surface's RGB32
    // first. The 9 x 21 area at the origin is the whole thumb, which lies at the start of the
    // track.
    EXPECT_EQ(s->surface().copy(0, 0, 9, 21), findBitmap(5100).convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(reported.last(), QStringLiteral("Style"));

    // Changing the orientation also picks the thumb: horizontal ones are numbered from 5100 and
    // vertical ones from 5000, each plus the style.
    ASSERT_EQ(put(s, dOrientation, 1), 0);
    EXPECT_EQ(s->thumbPicture(), findBitmap(5000));
    // Vertical: as wide as the thumb, Value = Min at the bottom.
    EXPECT_EQ(s->width(), 21);
    // The thumb's position is its top left corner, so at the bottom it is the control's height
    // less the thumb's 9 pixels.
    EXPECT_EQ(s->thumbPosition(), QPointF(0, s->height() - 9));
}

TEST_F(SliderTest, RailRectangleAndControlSizeFollowTheThumbAndTheRail)
{
    // A 50 x 30 (or 30 x 50) rail picture, and the thumb of skin 2 (21 x 8 vertical,
    // 8 x 21 horizontal).
    struct Case {
        const char* name;
        int orientation;
        QSize railPicture;  // empty: an edge rail
        QSize size;
        WinRect rail;
        QPointF thumb;
    };
    // An edge rail keeps the given length of 100, takes the thumb's 21 as thickness and stays 2
    // pixels clear of both ends; its 4 pixels are centred, 17 / 2 cut to 8. A rail picture sets
    // the size instead: 50 + 4 = 54 long and 30 thick. The thumb is then centred across it at (30
    // - 21) / 2 = 4.5, and vertically its Min position is 54 - 8 = 46.
    const Case cases[] = {
        {"edge horizontal", 0, {}, {100, 21}, {2, 8, 98, 12}, {0, 0}},
        {"edge vertical", 1, {}, {21, 100}, {8, 2, 12, 98}, {0, 92}},
        {"picture horizontal", 0, {50, 30}, {54, 30}, {2, 8, 52, 12}, {0, 4.5}},
        {"picture vertical", 1, {30, 50}, {30, 54}, {8, 2, 12, 52}, {4.5, 46}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap bag{{QStringLiteral("Orientation"), c.orientation}};
        QImage rail;
        if (!c.railPicture.isEmpty()) {
            rail = QImage(c.railPicture, QImage::Format_RGB32);
            rail.fill(QColor(0, 128, 0));
            // A rail picture is drawn only with rail style 99, so both entries are needed.
            bag.insert(QStringLiteral("RailStyle"), 99);
            bag.insert(QStringLiteral("RailPicture"), pictureObjectToBag(Picture{rail, false, {}}));
        }
        VornSlider* s = make(bag, {0, 0, 100, 100});
        // The bag has no thumb picture, so the style is put to load one. The sizes below depend on
        // that thumb and can be checked only after this.
        ASSERT_EQ(put(s, dStyle, 2), 0);
        EXPECT_EQ(s->size(), c.size);
        const WinRect r = s->railRect();
        EXPECT_EQ((QList<int>{r.left, r.top, r.right, r.bottom}), (QList<int>{c.rail.left, c.rail.top, c.rail.right, c.rail.bottom}));
        EXPECT_EQ(s->thumbPosition(), c.thumb);
        if (!rail.isNull()) {
            // The picture lies 2 pixels in from the start of the rail, centred across it.
            const QPoint corner = c.orientation == 0 ? QPoint(2, 0) : QPoint(0, 2);
            // Checks the picture's far corner, (51, 29) horizontally and (29, 51) vertically. The
            // thumb does not reach these points, and a picture placed too far right or down, or
            // cut short, would miss them.
            EXPECT_EQ(QColor(s->surface().pixel(corner + QPoint(c.railPicture.width() - 1, c.railPicture.height() - 1))),
                      QColor(0, 128, 0));
        }
        delete s;
    }
}

TEST_F(SliderTest, RailEdgesFollowTheRailStyle)
{
    const QColor background(0xE0, 0xE0, 0xE0);
    // The high bit marks a system colour index rather than an RGB value. Taking the expected
    // colours through the same translation keeps the test independent of the desktop's theme.
    const QColor shadow = toQColor(translateColor(0x80000010u));
    const QColor highlight = toQColor(translateColor(0x80000014u));
    struct Case {
        int railStyle;
        std::optional<QColor> topLeft;  // nothing: no rail
    };
    const Case cases[] = {
        {0, shadow}, {1, toQColor(translateColor(0x80000016u))}, {2, shadow}, {3, highlight},
        {4, std::nullopt}, {7, std::nullopt}, {99, std::nullopt},  // 99 without a rail picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.railStyle);
        VornSlider* s = make(std::nullopt, {0, 0, 100, 20});
        // At Value 0 the thumb would cover the rail's top left corner at x = 2, the very pixel
        // read below.
        ASSERT_EQ(put(s, dValue, 10), 0);  // the thumb out of the way, at the right end
        ASSERT_EQ(put(s, dRailStyle, c.railStyle), 0);
        const WinRect r = s->railRect();
        // An edge-rail slider's size whatever the style.
        EXPECT_EQ(s->size(), QSize(100, 20));
        EXPECT_EQ(QColor(s->surface().pixel(r.left, r.top)), c.topLeft.value_or(background));
        if (c.railStyle == 3) {  // a lone inner ring lies on the rectangle itself
            EXPECT_EQ(QColor(s->surface().pixel(r.left + 1, r.top + 1)), background);
        }
        delete s;
    }
}

TEST_F(SliderTest, DraggedThumbSnapsToTheNearestValueHalvesToEven)
{
    // Min 0, Max 4, a track of 64 pixels (72 less the thumb's 8).
    VornSlider* s = make();
    ASSERT_EQ(put(s, dMax, 4), 0);
    // The numbers below rest on this track: 64 pixels over 4 steps make 16 pixels a step. A thumb
    // of another width would change them all, so the test stops here if it differs.
    ASSERT_EQ(s->width() - s->thumbPicture().width(), 64);

    // A press beside the thumb takes it at its middle (4 pixels in): 44 puts it at 40.
    mouse(s, QEvent::MouseButtonPress, Qt::LeftButton, {44, 10});
    // The thumb is asked to start at 40, and 40 / 16 = 2.5 goes to the even 2. It then snaps to 2
    // * 16 = 32 rather than staying under the pointer.
    EXPECT_EQ(s->value(), 2);  // 2.5
    EXPECT_EQ(s->thumbPosition().x(), 32);
    // The grip stays 4 pixels in, although the snapped thumb now starts 12 pixels left of the
    // press. So 60 - 4 = 56 gives 3.5 and the even 4; a grip of 12 would give 48 and the value 3.
    mouse(s, QEvent::MouseMove, Qt::LeftButton, {60, 10});
    EXPECT_EQ(s->value(), 4);  // 3.5
    EXPECT_EQ(s->thumbPosition().x(), 64);
    // A pointer beyond the start of the track is held to the minimum.
    mouse(s, QEvent::MouseMove, Qt::LeftButton, {-30, 10});
    EXPECT_EQ(s->value(), 0);
    EXPECT_EQ(s->thumbPosition().x(), 0);
    mouse(s, QEvent::MouseButtonRelease, Qt::LeftButton, {-30, 10});
    // The press moves the value before it is announced, so Change precedes MouseDown. An arrival
    // follows its Change, and there is no Click because the release lies outside the slider.
    EXPECT_EQ(log, (QStringList{"Change", "MouseDown 0", "Change", "ArrivedLast", "Change", "ArrivedFirst", "MouseUp 0"}));
    EXPECT_FALSE(s->isDragging());
}

TEST_F(SliderTest, VerticalSliderHasMaxAtTheTop)
{
    VornSlider* s = make();
    ASSERT_EQ(put(s, dOrientation, 1), 0);
    // The height is set after the orientation, because putting the orientation resizes the
    // control.
    s->resize(s->width(), 100);
    ASSERT_EQ(put(s, dValue, 10), 0);
    EXPECT_EQ(s->thumbPosition().y(), 0);
    // Dragging down to the middle of the track: 91 / 2 of 10.
    const double track = 100 - s->thumbPicture().height();
    mouse(s, QEvent::MouseButtonPress, Qt::LeftButton, {10, 4});
    mouse(s, QEvent::MouseMove, Qt::LeftButton, {10, 4 + track / 2});
    EXPECT_EQ(s->value(), 5);
    EXPECT_EQ(s->thumbPosition().y(), track / 2);
}

TEST_F(SliderTest, ValuePutRaisesChangeAndArrivalsOnlyForANewValue)
{
    VornSlider* s = make();
    ASSERT_EQ(put(s, dValue, 7), 0);
    // lastValue() is the value last announced by Change. Whether a put raises events is decided
    // against it, not against the stored value.
    EXPECT_EQ(s->lastValue(), 7);
    log.clear();
    // Min moves Value to the new minimum.
    ASSERT_EQ(put(s, dMin, 3), 0);
    EXPECT_EQ(get(s, dValue).toInt(), 3);
    EXPECT_EQ(log, (QStringList{"Change", "ArrivedFirst"}));
    // Min was 0 and Value 7, so the put moves Value too. Value is reported first, then the Min
    // that caused it.
    EXPECT_EQ(reported.mid(reported.size() - 2), (QStringList{"Value", "Min"}));
    log.clear();
    // The value that is already announced raises nothing, but is still reported.
    ASSERT_EQ(put(s, dValue, 3), 0);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(reported.last(), QStringLiteral("Value"));
    ASSERT_EQ(put(s, dValue, 10), 0);
    EXPECT_EQ(log, (QStringList{"Change", "ArrivedLast"}));
}

TEST_F(SliderTest, BagValueIsNotAnnouncedSoPuttingZeroRaisesNothing)
{
    // A saved bag with its thumb picture (8 px wide) and a value.
    QVariantMap bag = make()->writeProperties();
    bag.insert(QStringLiteral("Value"), 5);
    // Loading stores 5 and places the thumb by it, but the last announced value stays 0. The two
    // differ until a put announces a new value.
    VornSlider* s = make(bag, {0, 0, 88, 20});
    EXPECT_EQ(s->thumbPosition().x(), 40);  // 80 * 5 / 10
    // Zero equals the last announced value, so the put stores it without events and without moving
    // the thumb. Only the stored value changes.
    ASSERT_EQ(put(s, dValue, 0), 0);
    EXPECT_EQ(get(s, dValue).toInt(), 0);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(s->thumbPosition().x(), 40);  // not moved either
    // Measured against the announced 0, 5 is new and raises Change, although it is the value the
    // bag loaded.
    ASSERT_EQ(put(s, dValue, 5), 0);
    EXPECT_EQ(log, QStringList{"Change"});
}

TEST_F(SliderTest, MaxBelowValueLeavesValueAboveIt)
{
    VornSlider* s = make(std::nullopt, {0, 0, 88, 20});
    ASSERT_EQ(put(s, dValue, 8), 0);
    // Max is checked against Min only; a Value above it is neither refused nor pulled down.
    ASSERT_EQ(put(s, dMax, 4), 0);
    EXPECT_EQ(get(s, dValue).toInt(), 8);
    s->resize(89, 20);  // the next layout places the thumb beyond its track
    // The track is 89 - 8 = 81 pixels, and 81 * 8 / 4 = 162. The position is not held to the
    // track, while the surface keeps the control's size.
    EXPECT_EQ(s->thumbPosition().x(), 162);
    EXPECT_EQ(s->surface().size(), QSize(89, 20));
}

TEST_F(SliderTest, PressAndReleaseOnTheThumbLogDownClickUp)
{
    VornSlider* s = make();
    // The press lands on the thumb, which covers x 0 to 7, so it is gripped where it is. Neither
    // the value nor the thumb moves, and no Change is logged.
    mouse(s, QEvent::MouseButtonPress, Qt::LeftButton, {3, 10}, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(s->isDragging());
    mouse(s, QEvent::MouseButtonRelease, Qt::LeftButton, {3, 10}, Qt::AltModifier);
    EXPECT_EQ(log, (QStringList{"MouseDown 3", "Click", "MouseUp 4"}));
    EXPECT_EQ(s->value(), 0);

    // Released outside the control: no Click.
    log.clear();
    mouse(s, QEvent::MouseButtonPress, Qt::LeftButton, {3, 10});
    // The slider is 20 pixels high, so y = 30 is below it although x is still over the thumb.
    mouse(s, QEvent::MouseButtonRelease, Qt::LeftButton, {3, 30});
    EXPECT_EQ(log, (QStringList{"MouseDown 0", "MouseUp 0"}));
}

TEST_F(SliderTest, DisabledSliderAndRightButtonStartNoDrag)
{
    VornSlider* s = make();
    ASSERT_EQ(put(s, dEnabled, false), 0);
    mouse(s, QEvent::MouseButtonPress, Qt::LeftButton, {50, 10});
    mouse(s, QEvent::MouseMove, Qt::LeftButton, {60, 10});
    mouse(s, QEvent::MouseButtonRelease, Qt::LeftButton, {60, 10});
    // A disabled slider still raises Click for a release inside it, but not MouseDown, MouseUp or
    // Change.
    EXPECT_EQ(log, QStringList{"Click"});
    EXPECT_EQ(s->value(), 0);

    log.clear();
    ASSERT_EQ(put(s, dEnabled, true), 0);
    // The right button is ignored altogether: unlike the disabled slider above, it does not even
    // raise Click.
    mouse(s, QEvent::MouseButtonPress, Qt::RightButton, {50, 10});
    EXPECT_FALSE(s->isDragging());
    mouse(s, QEvent::MouseMove, Qt::RightButton, {60, 10});
    EXPECT_EQ(s->value(), 0);
    EXPECT_EQ(VornSlider::valueTipWindow(), nullptr);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(SliderTest, ValueTipFollowsTheThumbAndGoesAtRelease)
{
    for (int orientation : {0, 1}) {
        SCOPED_TRACE(orientation);
        VornSlider* s = make(QVariantMap{{QStringLiteral("Orientation"), orientation}}, {10, 20, 72, 72});
        // The bag brings no thumb picture, and the tip is placed by the thumb's size. Putting the
        // orientation, even to the same value, comes before the press for that reason.
        ASSERT_EQ(put(s, dOrientation, orientation), 0);
        mouse(s, QEvent::MouseButtonPress, Qt::LeftButton, {36, 36});
        QWidget* tip = VornSlider::valueTipWindow();
        ASSERT_NE(tip, nullptr);
        EXPECT_TRUE(tip->isVisible());
        // The tip appears during a drag, so it must not take activation or focus from the host's
        // window.
        EXPECT_TRUE(tip->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_TRUE(tip->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        EXPECT_FALSE(tip->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(tip->palette().color(QPalette::Window), toQColor(translateColor(0x80000018u)));
        EXPECT_EQ(tip->height(), 15);  // a label of 12 pixels and 3 more

        const QPoint origin = s->mapToGlobal(QPoint(0, 0));
        const QPointF thumb = s->thumbPosition();
        const QSize t = s->thumbPicture().size();
        // The tip is 4 pixels wider than its label. The text's width depends on the font, so the
        // label's is worked out from the tip.
        const int labelWidth = tip->width() - 4;
        EXPECT_GT(labelWidth, 0);
        if (orientation == 0) {
            // Centred over the thumb by the tip's full width, with halves rounded to even.
            // Vertically its top is 17 pixels above the thumb and it is 15 high, which leaves a
            // gap of 2.
            EXPECT_EQ(tip->x(), std::nearbyint(thumb.x() + origin.x() + (t.width() - labelWidth - 4) * 0.5));
            EXPECT_EQ(tip->y(), thumb.y() + origin.y() - 12 - 5);
        } else {
            // The tip lies left of the thumb: its left edge is the label's width and 6 away and it
            // is the label's width and 4 wide, again a gap of 2.
            EXPECT_EQ(tip->x(), thumb.x() + origin.x() - labelWidth - 6);
            EXPECT_EQ(tip->y(), std::nearbyint(thumb.y() + origin.y() + (t.height() - 12 - 4) * 0.5));
        }
        // The tip moves mainly along one axis, x or y depending on the orientation, so the sum
        // serves both cases.
        const int before = tip->y() + tip->x();
        mouse(s, QEvent::MouseMove, Qt::LeftButton, {70, 2});
        EXPECT_NE(tip->y() + tip->x(), before);  // it followed the thumb
        mouse(s, QEvent::MouseButtonRelease, Qt::LeftButton, {70, 2});
        // The accessor is static: the class has one tip at a time, and it is gone once the drag
        // ends.
        EXPECT_EQ(VornSlider::valueTipWindow(), nullptr);
        delete s;
    }
}

TEST_F(SliderTest, NoValueTipWhenItIsSwitchedOff)
{
    VornSlider* s = make();
    ASSERT_EQ(put(s, dShowValueTip, false), 0);
    mouse(s, QEvent::MouseButtonPress, Qt::LeftButton, {40, 10});
    mouse(s, QEvent::MouseMove, Qt::LeftButton, {50, 10});
    EXPECT_EQ(VornSlider::valueTipWindow(), nullptr);
    mouse(s, QEvent::MouseButtonRelease, Qt::LeftButton, {50, 10});
    // The grip is 4 pixels in, so the thumb is asked to start at 50 - 4 = 46. 46 / 64 of 10 is
    // 7.19, which rounds to 7.
    EXPECT_EQ(s->value(), 7);  // 46 of 64
}

TEST_F(SliderTest, RefusedPutsRaiseTheirErrorAndStoreNothing)
{
    struct Case {
        const char* name;
        qint32 dispid;
        QVariant value;
        qint32 error;
        qint32 readBack;  // dispid whose value must stay
        int unchanged;
    };
    // The errors tell the causes apart: 326 a skin that does not exist, 380 a value out of range,
    // 6 an overflow of 16 bits, 13 a wrong type. In the range case -32760 itself fits, but 10 -
    // (-32760) = 32770 exceeds 32767.
    const Case cases[] = {
        {"Style beyond the skins", dStyle, 24, 326, dStyle, 0},
        {"negative Style", dStyle, -1, 326, dStyle, 0},
        {"Value above Max", dValue, 11, 380, dValue, 0},
        {"Value below Min", dValue, -1, 380, dValue, 0},
        {"Value beyond 16 bits", dValue, 40000, 6, dValue, 0},
        {"Max not above Min", dMax, 0, 380, dMax, 10},
        {"Max beyond 16 bits", dMax, 32768, 6, dMax, 10},
        {"Min not below Max", dMin, 10, 380, dMin, 0},
        {"range beyond 16 bits", dMin, -32760, 6, dMin, 0},
        {"Orientation 2", dOrientation, 2, 380, dOrientation, 0},
        {"Orientation -1", dOrientation, -1, 380, dOrientation, 0},
        {"Value of the wrong kind", dValue, QStringLiteral("much"), 13, dValue, 0},
    };
    // One slider serves all the cases, so anything a refused put leaves behind would also disturb
    // the cases after it.
    VornSlider* s = make();
    const QImage thumb = s->thumbPicture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reported.clear();
        EXPECT_EQ(put(s, c.dispid, c.value), c.error);
        EXPECT_EQ(get(s, c.readBack).toInt(), c.unchanged);
        EXPECT_TRUE(reported.isEmpty());
        EXPECT_EQ(s->thumbPicture(), thumb);
    }
    // Later puts still work.
    EXPECT_EQ(put(s, dOrientation, 1), 0);
    // 23 is the highest style, the neighbour of the 24 refused above.
    EXPECT_EQ(put(s, dStyle, 23), 0);
}

TEST_F(SliderTest, BagsLoadWithoutChecksButNeverBreakTheSlider)
{
    // An unknown orientation loads as horizontal, a skin without a thumb as the default.
    VornSlider* s = make(QVariantMap{{QStringLiteral("Orientation"), 5}, {QStringLiteral("Style"), 40}});
    EXPECT_EQ(get(s, dOrientation).toInt(), 0);
    EXPECT_EQ(get(s, dStyle).toInt(), 0);
    EXPECT_EQ(put(s, dOrientation, 1), 0);

    // Min above Max: no division; the thumb stays at its start and a drag changes nothing.
    VornSlider* empty = make(QVariantMap{{QStringLiteral("Min"), 8}, {QStringLiteral("Max"), 2}, {QStringLiteral("Value"), 5}});
    EXPECT_EQ(empty->thumbPosition(), QPointF(0, 0));
    mouse(empty, QEvent::MouseButtonPress, Qt::LeftButton, {50, 10});
    mouse(empty, QEvent::MouseMove, Qt::LeftButton, {60, 10});
    mouse(empty, QEvent::MouseButtonRelease, Qt::LeftButton, {60, 10});
    EXPECT_EQ(empty->value(), 5);
    EXPECT_EQ(empty->thumbPosition(), QPointF(0, 0));

    // A track of no length: the thumb as long as the control.
    VornSlider* stub = make(std::nullopt, {0, 0, 8, 20});
    mouse(stub, QEvent::MouseButtonPress, Qt::LeftButton, {2, 10});
    mouse(stub, QEvent::MouseMove, Qt::LeftButton, {30, 10});
    mouse(stub, QEvent::MouseButtonRelease, Qt::LeftButton, {30, 10});
    EXPECT_EQ(stub->value(), 0);

    // Values of the wrong kind refuse the bag and leave the slider as it was.
    Failure failure;
    // Max 3 is valid, yet it is not stored: the types in the whole bag are checked before anything
    // is taken over.
    EXPECT_FALSE(s->readProperties(QVariantMap{{QStringLiteral("Max"), 3}, {QStringLiteral("Min"), QStringLiteral("x")}}, failure));
    EXPECT_EQ(failure.number, 13);
    EXPECT_EQ(get(s, dMax).toInt(), 10);
    // The one range check on loading: each bound fits in 16 bits, but their distance of 60000 does
    // not.
    EXPECT_FALSE(s->readProperties(QVariantMap{{QStringLiteral("Min"), -30000}, {QStringLiteral("Max"), 30000}}, failure));
    EXPECT_EQ(failure.number, 6);
}

TEST_F(SliderTest, BagWithoutThumbPictureGivesNoThumb)
{
    // A bag of another skin and orientation but no "SliderIcon": no bitmap is loaded on
    // reading, so the slider has no thumb picture, and saves none.
    VornSlider* s = make(QVariantMap{{QStringLiteral("Style"), 5}, {QStringLiteral("Orientation"), 1}});
    EXPECT_TRUE(s->thumbPicture().isNull());
    EXPECT_FALSE(s->writeProperties().contains(QStringLiteral("SliderIcon")));

    // Putting the style loads its thumb again.
    EXPECT_EQ(put(s, dStyle, 5), 0);
    EXPECT_EQ(s->thumbPicture(), findBitmap(5005).convertToFormat(s->thumbPicture().format()));
}

TEST_F(SliderTest, SavedBagReadsBackAsTheSameSlider)
{
    VornSlider* s = make();
    ASSERT_EQ(put(s, dOrientation, 1), 0);
    ASSERT_EQ(put(s, dStyle, 5), 0);
    ASSERT_EQ(put(s, dMax, 50), 0);
    // This put also moves Value to -20, so Value has to be put after it. Max goes up first because
    // a Value of 30 would be refused above the default 10.
    ASSERT_EQ(put(s, dMin, -20), 0);
    ASSERT_EQ(put(s, dValue, 30), 0);
    ASSERT_EQ(put(s, dRailStyle, 1), 0);
    ASSERT_EQ(put(s, dShowValueTip, false), 0);
    ASSERT_EQ(put(s, dEnabled, false), 0);
    const QVariantMap bag = s->writeProperties();
    // The bag goes through JSON as a stored form would, so numbers, booleans and the thumb picture
    // must all survive as text.
    const auto json = bagFromJson(bagToJson(bag));
    ASSERT_TRUE(json);
    // The saved geometry is passed on because the thumb's position depends on the control's
    // length.
    VornSlider* again = make(*json, s->geometry());
    for (qint32 id : {dOrientation, dStyle, dMax, dMin, dValue, dRailStyle, dShowValueTip, dEnabled})
        EXPECT_EQ(get(again, id), get(s, id)) << id;
    EXPECT_EQ(again->thumbPicture(), findBitmap(5005).convertToFormat(again->thumbPicture().format()));
    EXPECT_EQ(again->thumbPosition(), s->thumbPosition());
    // Saving the copy must give the same bag again, so repeated loading and saving neither adds
    // nor loses an entry.
    EXPECT_EQ(again->writeProperties(), bag);
}

} // namespace
