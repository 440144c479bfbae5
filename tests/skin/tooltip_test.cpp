// The balloon tool tip as a host meets it: made by the class factory, ShowTip called as
// from a target's mouse-move handler, the pointer scripted through the probe and the
// balloon's timer ticked by hand.
#include "enginefixture.h"
#include "skin/controls/balloon.h"
#include "skin/controls/registercontrols.h"
#include "skin/controls/vornslider.h"
#include "skin/controls/vorntooltip.h"
#include "skin/engine/classtable.h"
#include "skin/engine/librarycore.h"
#include "skin/engine/memdc.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

using namespace vornform;

namespace {

// The tests reach the members by dispatch id, as a host does. The first test compares this set
// with the ids the control reports, so a member added to the control has to be added here too.
constexpr qint32 dBackColor = 0x68030007, dFont = -512, dFrameColor = 0x68030006, dTipText = 0x68030005,
                 dTitleText = 0x68030004, dIcon = 0x68030003, dShowTip = 0x6003000C, dCtrlHwnd = 0x68030002,
                 dTitleColor = 0x68030001, dTipColor = 0x68030000;

// The tests control both inputs of the balloon: the probe says where the pointer is and which
// widget lies under it, and ticks.advance moves the timer's clock. Nothing depends on the real
// mouse or on real waiting.
class ToolTipTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The engine gets the address, so later changes to probe.cursor and probe.under take
        // effect at the next query without another call.
        engine().setPointerProbe(&probe);
        registerControls(library);
        host = std::make_unique<QWidget>();
        host->setGeometry(50, 50, 400, 300);
        targetA = new QPushButton(QStringLiteral("A"), host.get());
        targetA->setGeometry(10, 10, 80, 30);
        targetB = new QPushButton(QStringLiteral("B"), host.get());
        targetB->setGeometry(100, 10, 80, 30);
        host->show();
        tip = make();
        probe.cursor = {300, 300};
        // The widget under the pointer is set on its own and not worked out from the cursor.
        // Target A covers 60 to 139 across and 60 to 89 down on the screen, and the cursor at 300,
        // 300 is outside it.
        probe.under = targetA;
    }
    void TearDown() override
    {
        // Destroys the form, and with it the targets and the controls, before the base fixture
        // takes the engine down.
        host.reset();
        EngineFixture::TearDown();
    }

    VornToolTip* make()
    {
        const ClassInfo* info = classByName(QStringLiteral("VornToolTip"));
        Control* control = nullptr;
        // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(library.create(info->clsid, info->iid, host.get(), &control), kOk);
        control->initNew();
        control->widget()->show();
        return dynamic_cast<VornToolTip*>(control);
    }

    QVariant get(qint32 id)
    {
        QVariantList args;
        QVariant result;
        Failure failure;
        EXPECT_TRUE(tip->invoke(id, CallKind::PropertyGet, args, result, failure));
        return result;
    }
    void put(qint32 id, const QVariant& v)
    {
        QVariantList args{v};
        QVariant result;
        Failure failure;
        EXPECT_TRUE(tip->invoke(id, CallKind::PropertyPut, args, result, failure)) << failure.description.toStdString();
    }
    // ShowTip; the error number, 0 when it succeeded.
    qint32 showTip()
    {
        QVariantList args;
        QVariant result;
        Failure failure;
        return tip->invoke(dShowTip, CallKind::Method, args, result, failure) ? 0 : failure.number;
    }
    static BalloonModule* balloon() { return BalloonModule::find(); }
    // Tests each step, since the module, its window or its visibility can each be missing. A
    // balloon that is loaded but still waiting for its first tick counts as not shown.
    static bool shown() { return balloon() && balloon()->window() && balloon()->window()->isVisible(); }
    // The balloon's face as it paints itself.
    static QImage face()
    {
        QImage image(balloon()->window()->size(), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);  // what lies outside the window's region
        balloon()->window()->render(&image);
        return image;
    }
    QRect screen() const { return QGuiApplication::primaryScreen()->geometry(); }

    LibraryCore library;
    ScriptedProbe probe;
    std::unique_ptr<QWidget> host;
    // The targets are children of the host and are deleted with it. A test may delete one earlier,
    // as Qt then takes it out of its parent's list.
    QPushButton* targetA = nullptr;
    QPushButton* targetB = nullptr;
    VornToolTip* tip = nullptr;
};

TEST_F(ToolTipTest, NewControlHasItsDefaultsAndIsHiddenAtRunTime)
{
    QList<qint32> ids = tip->dispids();
    // Both lists are sorted, so the test fixes the set of ids and not the order in which they are
    // reported.
    std::sort(ids.begin(), ids.end());
    QList<qint32> expected{dBackColor, dFont, dFrameColor, dTipText, dTitleText, dIcon, dShowTip, dCtrlHwnd, dTitleColor, dTipColor};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
    // Colours hold red in the lowest byte: 0x9BFFFF is red 255, green 255 and blue 155, a light
    // yellow.
    EXPECT_EQ(get(dBackColor).toUInt(), 0x9BFFFFu);
    EXPECT_EQ(get(dFrameColor).toUInt(), 0u);
    EXPECT_EQ(get(dTipText).toString(), QStringLiteral("This is the tip!"));
    EXPECT_EQ(get(dTitleText).toString(), QStringLiteral("Title"));
    EXPECT_EQ(get(dIcon).toInt(), 2);
    EXPECT_EQ(get(dCtrlHwnd).toInt(), 0);
    EXPECT_EQ(get(dFont).value<QFont>(), host->font());
    EXPECT_FALSE(tip->isVisible());
    // Properties that still have their default are not written, so a new control has an empty bag.
    EXPECT_TRUE(tip->writeProperties().isEmpty());

    // At design time: a picture of 555 x 495 twips that keeps its size.
    Ambient design;
    design.userMode = false;
    tip->setAmbient(design);
    tip->show();
    EXPECT_TRUE(tip->isVisible());
    tip->resize(200, 200);
    // 15 twips make a pixel, so 555 x 495 twips are 37 x 33 pixels. The resize to 200 x 200 is
    // undone.
    EXPECT_EQ(tip->size(), QSize(37, 33));
    EXPECT_FALSE(tip->isEnabled());
}

TEST_F(ToolTipTest, BagKeepsEverythingButTheWindowHandle)
{
    put(dTipText, QStringLiteral("Load & go"));
    put(dTitleText, QStringLiteral("&Hint"));
    // Passed as 64 bits, because 0x80000018 is above the largest positive 32-bit integer.
    put(dBackColor, qint64(0x80000018u));
    put(dIcon, 3);
    put(dTitleColor, 255);
    put(dTipColor, 0x800000);
    // Set to something other than 0 on purpose: only then does its absence from the bag show that
    // it is left out, and not merely skipped as a default.
    put(dCtrlHwnd, 77);
    QFont f = host->font();
    f.setBold(true);
    put(dFont, f);
    const QVariantMap bag = tip->writeProperties();
    EXPECT_FALSE(bag.contains(QStringLiteral("Ctrl_hWnd")));

    VornToolTip* again = make();
    Failure failure;
    ASSERT_TRUE(again->readProperties(bag, failure));
    // Comparing the bags checks all stored properties at once, including the font and the
    // ampersands in both texts.
    EXPECT_EQ(again->writeProperties(), bag);
    EXPECT_EQ(again->boundHandle(), 0u);
    // A handle in a bag is read (never written).
    ASSERT_TRUE(again->readProperties(QVariantMap{{QStringLiteral("Ctrl_hWnd"), 9}}, failure));
    EXPECT_EQ(again->boundHandle(), 9u);
    // A number is not a font, so reading fails with 13, the type mismatch of Visual Basic.
    EXPECT_FALSE(again->readProperties(QVariantMap{{QStringLiteral("Font"), 5}}, failure));
    EXPECT_EQ(failure.number, 13);
}

TEST_F(ToolTipTest, OneLineTipSizesTheBalloonAroundItsText)
{
    ASSERT_EQ(showTip(), 0);
    // ShowTip builds the window at once, so its size can be checked before the first tick makes it
    // visible.
    ASSERT_TRUE(balloon() && balloon()->isLoaded());
    EXPECT_FALSE(shown());  // 300 ms later
    BalloonWindow* w = balloon()->window();
    const QFontMetrics fm(host->font(), w);
    // Widths are kept in twips: the text's width in pixels times 15, plus 300 twips, which are 20
    // pixels. A text 100 pixels wide gives 1800 twips, or 120 pixels.
    EXPECT_EQ(w->bodyWidth(), fm.horizontalAdvance(QStringLiteral("This is the tip!")) * 15 + 300);
    // One line of text plus 1020 twips, which are 68 pixels. This is the whole window and not only
    // the body.
    EXPECT_EQ(w->height() * 15, fm.height() * 15 + 1020);
    EXPECT_EQ(w->width() * 15, w->bodyWidth());
    // The balloon must not take mouse events meant for the target below it, nor activate itself
    // and take the focus from the host.
    EXPECT_TRUE(w->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(ToolTipTest, PointerTriangleMirrorsAndFlipsNearTheScreenEdges)
{
    struct Case {
        const char* name;
        bool nearRight;
        bool nearTop;
    };
    const Case cases[] = {{"plain", false, false}, {"mirrored", true, false}, {"flipped", false, true}, {"both", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe.under = targetA;
        // Ten pixels from the right edge there is no room for the body to the right of the
        // pointer, and at y = 5 there is none above it. The screen's centre leaves room on both
        // sides.
        probe.cursor = {c.nearRight ? screen().right() - 10 : screen().center().x(), c.nearTop ? 5 : screen().center().y()};
        ASSERT_EQ(showTip(), 0);
        ticks.advance(300);
        ASSERT_TRUE(shown());
        const BalloonWindow* w = balloon()->window();
        const int b = w->bodyHeight() / 15;
        const int bw = w->bodyWidth() / 15;
        const auto& p = balloon()->points();
        // The fourth point repeats the first and closes the triangle; the third is its tip.
        // Mirrored, the same distances of 35, 25 and 20 pixels count from the body's right edge.
        const QList<int> xs = c.nearRight ? QList<int>{bw - 35, bw - 25, bw - 20, bw - 35} : QList<int>{35, 25, 20, 35};
        // Normally the base lies on the body's last row and the tip 15 pixels below its end.
        // Flipped, the tip is at row 0 and the base at row 15.
        const QList<int> ys = c.nearTop ? QList<int>{15, 15, 0, 15} : QList<int>{b - 1, b - 1, b + 15, b - 1};
        EXPECT_EQ((QList<int>{p[0].x(), p[1].x(), p[2].x(), p[3].x()}), xs);
        EXPECT_EQ((QList<int>{p[0].y(), p[1].y(), p[2].y(), p[3].y()}), ys);
        // The flipped triangle takes the top 15 pixels of the window, so the body has to start
        // that much lower.
        EXPECT_EQ(balloon()->pointerOffset(), c.nearTop ? 15 : 0);
        // The pointer's tip lands at the pointer's x, 5 pixels above it (or below, flipped).
        EXPECT_EQ(w->pos() + p[2], probe.cursor + QPoint(0, c.nearTop ? 5 : -5));
        // The middle of the three points. In the plain case it is about (27, b + 4), below the
        // triangle's base at b - 1, so a region made of the body alone would not contain it.
        EXPECT_TRUE(w->shape().contains((p[0] + p[1] + p[2]) / 3));  // the pointer is part of the window
        // Off the target: gone.
        probe.under = targetB;
        // The balloon has to be unloaded before the next case, because its place is worked out
        // when it comes up and not changed while it stands.
        ticks.advance(10);
        EXPECT_FALSE(balloon()->isLoaded());
    }
}

TEST_F(ToolTipTest, GradientStartsAtTheBaseColourAndTurnsAtWhite)
{
    struct Case {
        const char* name;
        quint32 backColor;
        QColor base;
    };
    // The second colour has the bit that marks a system colour. It is not looked up but split like
    // any other: red 0x18 is 24, green 0, blue 0x80 is 128.
    const Case cases[] = {
        {"default light yellow", 0x9BFFFFu, QColor(255, 255, 0x9B)},
        {"system colour split by bytes", 0x80000018u, QColor(24, 0, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(dBackColor, qint64(c.backColor));
        ASSERT_EQ(showTip(), 0);
        ticks.advance(300);
        ASSERT_TRUE(shown());
        const QImage image = face();
        // The step per row is 155 divided by half the body's height in pixels. A body of 70 pixels
        // gives 155 / 35 = 4.43, so 4. nearbyint rounds a half to the even number, so 2.5 gives 2
        // where std::round would give 3.
        const int d = int(std::nearbyint(155.0 / (balloon()->window()->bodyHeight() / 15.0 / 2.0)));
        const int x = image.width() / 2;
        // Each channel stops at 255. With a step of 4 the blue of the light yellow is 155 + 8 =
        // 163 in row 1 and 167 in row 2, while red and green stay at 255.
        auto channelUp = [&](int channel, int steps) { return std::min(channel + steps * d, 255); };
        // The level starts at one step and grows before the second row is drawn.
        EXPECT_EQ(QColor(image.pixel(x, 1)), QColor(channelUp(c.base.red(), 2), channelUp(c.base.green(), 2), channelUp(c.base.blue(), 2)));
        EXPECT_EQ(QColor(image.pixel(x, 2)), QColor(channelUp(c.base.red(), 3), channelUp(c.base.green(), 3), channelUp(c.base.blue(), 3)));
        // Row 0 is the black frame along the top of the body.
        EXPECT_EQ(QColor(image.pixel(x, 0)), QColor(Qt::black));
        if (c.backColor == 0x9BFFFFu) {
            // Blue rises to 255 and turns dark again before the body ends.
            bool turned = false;
            // Looks for one row whose blue is lower than that of the row above, without fixing
            // where the turn lies, since that depends on the font's height.
            for (int y = 2; y < balloon()->window()->bodyHeight() / 15; ++y)
                turned = turned || QColor(image.pixel(x, y)).blue() < QColor(image.pixel(x, y - 1)).blue();
            EXPECT_TRUE(turned);
        }
        // Nothing under the pointer counts as having left the target, so the balloon goes and the
        // next colour starts with a new one.
        probe.under = nullptr;
        ticks.advance(10);
        ASSERT_FALSE(balloon()->isLoaded());
        probe.under = targetA;
    }
}

TEST_F(ToolTipTest, FrameStaysBlackWhateverFrameColorHolds)
{
    put(dFrameColor, 0x0000FF);
    ASSERT_EQ(showTip(), 0);
    ticks.advance(300);
    ASSERT_TRUE(shown());
    // The property's value does arrive at the window. Only the painting of the frame ignores it.
    EXPECT_EQ(balloon()->window()->foreColor(), 0x0000FFu);
    const QImage image = face();
    const QRegion region = balloon()->window()->shape();
    // The region reaches one column beyond the window (the body's right edge lies on it).
    EXPECT_EQ(region.boundingRect().right(), image.width());
    int framePixels = 0;
    for (const QRect& r : region)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                // A pixel belongs to the edge when one of its four direct neighbours is outside
                // the region.
                const bool edge = !region.contains(QPoint(x + 1, y)) || !region.contains(QPoint(x - 1, y)) ||
                                  !region.contains(QPoint(x, y + 1)) || !region.contains(QPoint(x, y - 1));
                // The region is one column wider than the image, so without the bounds check
                // image.pixel would be asked for a pixel that does not exist.
                if (edge && image.rect().contains(x, y)) {
                    ++framePixels;
                    EXPECT_EQ(QColor(image.pixel(x, y)), QColor(Qt::black)) << x << "," << y;
                }
            }
    // Without this count an empty region would pass, because the loop above would then check
    // nothing.
    EXPECT_GT(framePixels, 100);
}

TEST_F(ToolTipTest, ShadowLiesTwoPixelsRightAndDown)
{
    ASSERT_EQ(showTip(), 0);
    ticks.advance(300);
    ASSERT_TRUE(shown());
    QWidget* shadow = balloon()->shadow();
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->isVisible());
    // The shadow has the window's size and shape and is only shifted, so just its right and lower
    // rim show beside the balloon.
    EXPECT_EQ(shadow->pos(), balloon()->window()->pos() + QPoint(2, 2));
    EXPECT_EQ(shadow->size(), balloon()->window()->size());
    EXPECT_EQ(shadow->mask(), balloon()->window()->shape());
    // An alpha of 100 out of 255 is an opacity of about 0.39. The tolerance leaves room for a
    // window system that rounds it.
    EXPECT_NEAR(shadow->windowOpacity(), 100 / 255.0, 0.01);
    EXPECT_EQ(shadow->palette().color(QPalette::Window), QColor(0x40, 0x40, 0x40));
    probe.under = targetB;
    ticks.advance(10);
    EXPECT_EQ(balloon()->shadow(), nullptr);
}

TEST_F(ToolTipTest, ShowTipBindsToTheWidgetUnderThePointer)
{
    ASSERT_EQ(showTip(), 0);
    // The handle was 0 before the call, so ShowTip bound the control to the widget it found under
    // the pointer.
    const quint32 bound = quint32(get(dCtrlHwnd).toInt());
    EXPECT_EQ(bound, engine().handles().handleOf(targetA));
    EXPECT_EQ(balloon()->params.TargetWnd, bound);
    probe.under = nullptr;
    ticks.advance(300);
    ASSERT_FALSE(balloon()->isLoaded());

    // Over another widget: nothing happens.
    probe.under = targetB;
    // The control stays bound to target A. Over B the call succeeds but neither loads a balloon
    // nor binds to B.
    ASSERT_EQ(showTip(), 0);
    EXPECT_FALSE(balloon()->isLoaded());
    EXPECT_EQ(quint32(get(dCtrlHwnd).toInt()), bound);

    // A handle whose widget is gone matches nothing.
    put(dCtrlHwnd, qint32(engine().handles().handleOf(targetB)));
    // The handle was taken while the button lived, so the control now holds one that no longer
    // leads to a widget. It is not 0 either, so ShowTip does not bind again.
    delete targetB;
    probe.under = targetA;
    ASSERT_EQ(showTip(), 0);
    EXPECT_FALSE(balloon()->isLoaded());
}

TEST_F(ToolTipTest, PointerLeavingWithinTheFirstIntervalShowsNothing)
{
    ASSERT_EQ(showTip(), 0);
    // The timer has two speeds: 300 ms before the balloon shows, then 10 ms to notice the pointer
    // leaving.
    EXPECT_EQ(balloon()->timerInterval(), 300);
    probe.under = targetB;
    ticks.advance(300);
    EXPECT_FALSE(balloon()->isLoaded());
    // A balloon that never showed also stops its timer, so nothing goes on ticking until the next
    // ShowTip.
    EXPECT_FALSE(balloon()->timerRunning());

    // Back on the target: the next ShowTip brings it after 300 ms, then watches fast.
    probe.under = targetA;
    ASSERT_EQ(showTip(), 0);
    // Stopping one millisecond short shows that the new ShowTip waits the full 300 ms again and
    // uses nothing of the earlier wait.
    ticks.advance(299);
    EXPECT_FALSE(shown());
    ticks.advance(1);
    EXPECT_TRUE(shown());
    EXPECT_EQ(balloon()->timerInterval(), 10);
    const QPoint at = balloon()->window()->pos();
    probe.cursor += QPoint(20, 3);  // moving inside the target does not move it
    ticks.advance(50);
    EXPECT_TRUE(shown());
    EXPECT_EQ(balloon()->window()->pos(), at);
}

TEST_F(ToolTipTest, ChangedTextRemovesTheBalloonAtTheNextTick)
{
    ASSERT_EQ(showTip(), 0);
    ticks.advance(300);
    ASSERT_TRUE(shown());
    put(dTipText, QStringLiteral("Now something else"));
    ASSERT_EQ(showTip(), 0);
    EXPECT_TRUE(shown());
    // The changed text does not replace the one on show. The 10 ms tick takes the old balloon
    // away, and it needs another ShowTip and another 300 ms to bring the new text.
    ticks.advance(10);
    EXPECT_FALSE(balloon()->isLoaded());
    ASSERT_EQ(showTip(), 0);
    ticks.advance(300);
    ASSERT_TRUE(shown());
    EXPECT_EQ(balloon()->window()->tipText(), QStringLiteral("Now something else"));
}

TEST_F(ToolTipTest, ChangedColourShowsOnlyAtTheNextLoad)
{
    ASSERT_EQ(showTip(), 0);
    ticks.advance(300);
    ASSERT_TRUE(shown());
    put(dBackColor, 0xFF0000);
    put(dIcon, 0);
    ASSERT_EQ(showTip(), 0);
    ticks.advance(50);
    ASSERT_TRUE(shown());
    // Unlike a changed text, a changed colour or icon does not remove the balloon. The window
    // keeps the colour it was loaded with until the pointer has left and a new balloon is loaded.
    EXPECT_EQ(balloon()->window()->backColor(), 0x9BFFFFu);

    probe.under = targetB;
    ticks.advance(10);
    probe.under = targetA;
    ASSERT_EQ(showTip(), 0);
    ticks.advance(300);
    ASSERT_TRUE(shown());
    EXPECT_EQ(balloon()->window()->backColor(), 0xFF0000u);
}

TEST_F(ToolTipTest, TitleTakesAccessKeyAmpersandsTheTipShowsThemAsTheyAre)
{
    // Two balloons that must look alike, and two that must not. The tip text is long
    // enough for the title: the balloon's width follows the tip text alone.
    const QString kLong = QStringLiteral("a tip text wider than every title here");
    // Each call ends with the pointer off the target and back again, so the next one starts
    // without a balloon and does not meet a changed text on show.
    auto faceOf = [this](const QString& title, const QString& text) {
        put(dTitleText, title);
        put(dTipText, text);
        EXPECT_EQ(showTip(), 0);
        ticks.advance(300);
        EXPECT_TRUE(shown());
        const QImage image = face();
        probe.under = targetB;
        ticks.advance(10);
        probe.under = targetA;
        return image;
    };
    // The first title is drawn as "Save & go". In the second the ampersand marks the space after
    // it, so it disappears and the space is underlined.
    EXPECT_NE(faceOf(QStringLiteral("Save && go"), kLong), faceOf(QStringLiteral("Save & go"), kLong));
    EXPECT_NE(faceOf(QStringLiteral("&Save"), kLong), faceOf(QStringLiteral("Save"), kLong));
    // The tip keeps both ampersands, so "a && b" is the longer text and its balloon the wider one.
    // Images of different size are already unequal.
    EXPECT_NE(faceOf(QStringLiteral("T"), QStringLiteral("a && b")), faceOf(QStringLiteral("T"), QStringLiteral("a & b")));
}

TEST(AccessKeyText, AmpersandsMarkAccessKeys)
{
    struct Case {
        const char* caption;
        const char* shown;
        int underlined;
    };
    // The number is the underlined character's index in the shown text, or -1 for none. In "&&&x"
    // the first two make one literal ampersand and the third marks x, which is then at index 1 of
    // "&x". An ampersand at the very end has nothing to mark and stays.
    const Case cases[] = {
        {"Save && go", "Save & go", -1},
        {"&Save", "Save", 0},
        {"Save & go", "Save  go", 5},  // the space is the access key
        {"&a&b", "ab", 0},             // the first one counts
        {"&&&x", "&x", 1},
        {"end&", "end&", -1},
    };
    for (const Case& c : cases) {
        const auto [shown, underlined] = accessKeyText(QString::fromUtf8(c.caption));
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.caption;
        EXPECT_EQ(underlined, c.underlined) << c.caption;
    }
}

TEST_F(ToolTipTest, IconOutsideItsRangeFailsAndLoadsNothing)
{
    put(dIcon, 5);
    EXPECT_EQ(showTip(), 340);
    EXPECT_FALSE(balloon() && balloon()->isLoaded());
    // The failure comes before the control binds itself, so the handle is still 0 and the next
    // ShowTip, with a valid icon, works as if it were the first.
    EXPECT_EQ(get(dCtrlHwnd).toInt(), 0);
    put(dIcon, 3);
    EXPECT_EQ(showTip(), 0);
    EXPECT_TRUE(balloon()->isLoaded());
}

// The system probe, as the programs use it: the library's own windows and the labels of
// its controls are looked through.
class SystemProbeTest : public EngineFixture {};

TEST_F(SystemProbeTest, LooksThroughLibraryWindowsAndControlLabels)
{
    LibraryCore library;
    registerControls(library);
    QWidget host;
    host.setGeometry(100, 100, 300, 200);
    auto* button = new QPushButton(QStringLiteral("under"), &host);
    // On the screen the button covers 100 to 399 across and 100 to 199 down; the slider below it
    // starts at y = 220.
    button->setGeometry(0, 0, 300, 100);
    const ClassInfo* info = classByName(QStringLiteral("VornSlider"));
    Control* control = nullptr;
    ASSERT_EQ(library.create(info->clsid, info->iid, &host, &control), kOk);
    control->initNew();
    control->widget()->setGeometry(0, 120, 200, 60);
    auto* caption = new QLabel(QStringLiteral("caption"), control->widget());
    // The label lies at 110 to 209 across and 220 to 239 down on the screen, so the point (125,
    // 225) hits it first.
    caption->setGeometry(10, 0, 100, 20);
    host.show();

    QWidget tipWindow(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    // The mark is what lets the probe look through this window. It covers 120 to 169 across and
    // 120 to 149 down, so the point (130, 130) lies in it.
    markLibraryWindow(&tipWindow);
    tipWindow.setGeometry(120, 120, 50, 30);
    tipWindow.show();

    PointerProbe& probe = engine().probe();
    EXPECT_EQ(probe.widgetAt(QPoint(130, 130)), button);
    // The answer is the control and not its label, since a host knows the control as one thing.
    EXPECT_EQ(probe.widgetAt(QPoint(125, 225)), control->widget());
    EXPECT_EQ(probe.widgetAt(QPoint(250, 150)), button);
}

} // namespace
