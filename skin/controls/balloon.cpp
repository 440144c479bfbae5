/*
 * Shows, watches and removes the tool tip balloon. load() builds a hidden BalloonWindow from
 * params and starts the timer; the first tick() shows it if the pointer is on the target, and
 * later ticks remove it once the pointer leaves or the target or a text changes. BalloonModule
 * owns the timer, the window and its shadow, while the window keeps its own copy of the settings,
 * so that tick() can compare them with the live params. Window sizes are reckoned in twips, but
 * points_ and pointerOffset_ are pixels and must be settled before balloonRegion() yields the
 * mask.
 */
#include "skin/controls/balloon.h"

#include "platform/ticksource.h"
#include "skin/controls/memberargs.h"
#include "skin/engine/artwork.h"
#include "skin/engine/enginestate.h"
#include "skin/engine/memdc.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <cmath>

namespace vornform {
namespace {

constexpr int kTwips = 15;  // twips per pixel of the balloon's layout
const QString kModuleName = QStringLiteral("VornToolTipBalloon");

// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int roundEven(double v)
{
    return int(std::nearbyint(v));
}

constexpr Qt::WindowFlags kBalloonFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                          Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput;

// A window of the balloon: never activated, seen through by the pointer probe.
void prepareWindow(QWidget* w)
{
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setFocusPolicy(Qt::NoFocus);
    markLibraryWindow(w);
    w->move(-32000, -32000);  // off-screen until placed
}

// The rounded rectangle region of the platform (x2, y2 exclusive; corners of w x h).
QRegion roundRectRegion(int x1, int y1, int x2, int y2, int w, int h)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x1, y1, x2 - x1, y2 - y1), w / 2.0, h / 2.0);
    return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}

// The pixels of `region` that touch a pixel outside it: a one-pixel frame inside.
QRegion frameOf(const QRegion& region)
{
    // A pixel is inner only when its left, right, upper and lower neighbours all belong to the
    // region; a 5 x 4 rectangle keeps 3 x 2 inside and leaves a frame of 14 pixels.
    const QRegion inner = region & region.translated(1, 0) & region.translated(-1, 0) & region.translated(0, 1) &
                          region.translated(0, -1);
    return region - inner;
}

} // namespace

std::pair<QString, int> accessKeyText(const QString& caption)
{
    QString shown;
    int underlined = -1;
    for (int i = 0; i < caption.size(); ++i) {
        // The second of two ampersands is shown without being marked, and a single one at the very
        // end is shown as it stands. "A&&B &C" gives "A&B C" with position 4, counted in the shown
        // text.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) {
            ++i;
            if (caption[i] != QLatin1Char('&') && underlined < 0)
                underlined = int(shown.size());
        }
        shown += caption[i];
    }
    return {shown, underlined};
}

BalloonWindow::BalloonWindow(const TipParams& params)
    : QWidget(nullptr, kBalloonFlags),
      titleText_(params.TitleText),
      tipText_(params.TipText),
      tipColor_(params.TipColor),
      titleColor_(params.TitleColor),
      frameColor_(params.FrameColor),
      backColor_(params.BackColor)
{
    prepareWindow(this);
    tipFont_ = QFont(params.FontName);
    // QFont takes only point sizes above 0; otherwise the default size stays.
    if (params.FontSize > 0)
        tipFont_.setPointSizeF(params.FontSize);
    titleFont_ = tipFont_;
    titleFont_.setBold(true);
    // The icons are drawn on magenta, their transparent colour.
    const QImage icon = loadPicture(art::Family::BalloonIcon, params.Icon);
    if (!icon.isNull()) {
        icon_ = icon.convertToFormat(QImage::Format_ARGB32);
        icon_.setAlphaChannel(icon.createMaskFromColor(qRgb(255, 0, 255), Qt::MaskOutColor).convertToFormat(QImage::Format_Grayscale8));
    }

    // The labels size themselves to their texts; the body follows the tip text alone.
    const QSize tip = QFontMetrics(tipFont_, this).size(Qt::TextExpandTabs, tipText_) * kTwips;
    const QSize title = QFontMetrics(titleFont_, this).size(0, accessKeyText(titleText_).first) * kTwips;
    // Centres the title on a strip of 16 pixels that starts level with the icon: a title 13 pixels
    // high gives 112.5, rounded to 112 twips.
    titleTop_ = roundEven(90 + (16 * kTwips - title.height()) / 2.0);
    // A tip text of 100 x 13 pixels gives bw_ 1800 and bh_ 765, hence a window of 120 x 81 pixels:
    // the 450 twips added to the height are room for the pointer, above or below the body.
    bw_ = tip.width() + 150 + 150;
    bh_ = tip.height() + 450 + 120;
    resize(bw_ / kTwips, (bh_ + 450) / kTwips);
}

void BalloonWindow::setShape(const QRegion& region)
{
    // Kept as well as set as the mask, because paintEvent() derives the frame from it.
    shape_ = region;
    setMask(region);
}

void BalloonWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), drawColour(backColor_));

    // The base colour from the hexadecimal text of the background colour, untranslated:
    // red the last two digits, green the two before, blue the first two.
    const QString hex = QString::number(backColor_, 16).toUpper().rightJustified(6, QLatin1Char('0'));
    const int red = hex.right(2).toInt(nullptr, 16);
    const int green = hex.mid(2, 2).toInt(nullptr, 16);
    const int blue = hex.left(2).toInt(nullptr, 16);
    // The brightness added per pixel row. A body of 765 twips is 51 pixels high, so 155 / 25.5
    // gives a step of 6. The margins in bh_ keep the divisor above 0.
    int d = roundEven(155.0 / (bh_ / double(kTwips) / 2.0));
    qint16 level = qint16(d);
    QColor colour(red, green, blue);
    const int last = roundEven(bh_ + 225.0);
    for (int y = 0; y <= last; y += kTwips) {
        p.setPen(colour);
        p.drawLine(0, y / kTwips, bw_ / kTwips, y / kTwips);
        // Turns the gradient round at either end. With a step of 6 the level climbs to 258, then
        // falls back to 252, so one step brings it into range again and the sign does not flip
        // twice.
        if (level >= 255 || level <= 0)
            d = -d;
        level = qint16(level + d);
        const int r = red + level, g = green + level, b = blue + level;
        // A channel below 0 is refused (the colour stays); above 255 is taken as 255.
        if (r >= 0 && g >= 0 && b >= 0)
            colour = QColor(std::min(r, 255), std::min(g, 255), std::min(b, 255));
    }

    const int shift = contentShift_;
    p.drawImage(QPoint(120 / kTwips, roundEven((90 + shift) / double(kTwips))), icon_);
    p.setFont(titleFont_);
    p.setPen(drawColour(titleColor_));
    const auto [title, underlined] = accessKeyText(titleText_);
    const QPoint titleAt(roundEven(460.0 / kTwips), roundEven((titleTop_ + shift) / double(kTwips)));
    p.drawText(QRect(titleAt, size()), Qt::AlignLeft | Qt::AlignTop, title);
    // The ampersands are already stripped from the title, so the access key's line is drawn by
    // hand, placed by the width of the text before it.
    if (underlined >= 0) {
        const QFontMetrics fm(titleFont_, this);
        const int x = titleAt.x() + fm.horizontalAdvance(title.left(underlined));
        const int y = titleAt.y() + fm.ascent() + fm.underlinePos();
        p.fillRect(QRect(x, y, fm.horizontalAdvance(title.mid(underlined, 1)), std::max(1, fm.lineWidth())), p.pen().color());
    }
    p.setFont(tipFont_);
    p.setPen(drawColour(tipColor_));
    p.drawText(QRect(150 / kTwips, (450 + shift) / kTwips, width(), height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, tipText_);

    // The frame is black whatever the fore colour holds.
    p.setClipping(false);
    for (const QRect& r : frameOf(shape_))
        p.fillRect(r, Qt::black);
}

BalloonModule& BalloonModule::instance()
{
    if (BalloonModule* m = find())
        return *m;
    // The engine state becomes the parent and so the owner; find() meets the module again by its
    // object name.
    return *new BalloonModule(&EngineState::instance());
}

BalloonModule* BalloonModule::find()
{
    if (!EngineState::exists())
        return nullptr;
    // The class carries no Q_OBJECT macro, so qobject_cast cannot be used for it.
    return dynamic_cast<BalloonModule*>(
        EngineState::instance().findChild<QObject*>(kModuleName, Qt::FindDirectChildrenOnly));
}

BalloonModule::BalloonModule(QObject* parent) : QObject(parent)
{
    setObjectName(kModuleName);
}

BalloonModule::~BalloonModule()
{
    // The balloon and the shadow have no parent widget, so nothing but the module deletes them.
    stopTimer();
    unload();
}

void BalloonModule::startTimer(int interval)
{
    stopTimer();
    // tick() calls this from inside the handler of the running ticker; destroying that ticker here
    // would destroy the lambda being executed.
    retiredTimer_ = std::move(timer_);
    timer_ = EngineState::instance().tickers().create(interval);
    timer_->setHandler([this] { tick(); });
    timer_->start();
}

void BalloonModule::stopTimer()
{
    if (timer_)
        timer_->stop();
}

bool BalloonModule::timerRunning() const
{
    return timer_ && timer_->isStarted();
}

int BalloonModule::timerInterval() const
{
    return timer_ ? timer_->interval() : 0;
}

void BalloonModule::load()
{
    // Changed params do not reach a loaded window; tick() notices the difference and unloads it,
    // and a later load() takes the new values.
    if (window_)
        return;
    window_ = new BalloonWindow(params);
    const int b = window_->bodyHeight() / kTwips;
    // The pointer in window pixels, hanging from the lower left of the body, with its tip third
    // and the first point repeated to close it. For a body 51 pixels high the tip is (20, 66).
    points_ = {QPoint(35, b - 1), QPoint(25, b - 1), QPoint(20, b + 15), QPoint(35, b - 1)};
    startTimer(kFirstInterval);
}

QRegion BalloonModule::balloonRegion() const
{
    if (!window_)
        return {};
    const int bw = window_->bodyWidth();
    const int bh = window_->bodyHeight();
    // Body and pointer form one region, so the frame follows their joined outline. The offset
    // moves the body down by the height of a pointer on top.
    const QRegion body = roundRectRegion(0, pointerOffset_, roundEven((bw + 15.0) / kTwips),
                                         roundEven((bh + 15.0) / kTwips + pointerOffset_), 13, 13);
    const QPolygon pointer(QList<QPoint>(points_.begin(), points_.end()));
    return body | QRegion(pointer, Qt::OddEvenFill);
}

void BalloonModule::tick()
{
    PointerProbe& probe = EngineState::instance().probe();
    const QPoint cursor = probe.cursorPos();
    // True on the first tick after load(), whose ticker has the longer period.
    if (timerInterval() != kWatchInterval)
        startTimer(kWatchInterval);
    const quint32 under = EngineState::instance().handles().handleOf(probe.widgetAt(cursor));
    // The test for 0 matters because TargetWnd is 0 by default and would otherwise match a pointer
    // over nothing known. Failing on the first tick drops the window without its ever being shown.
    if (under == 0 || under != params.TargetWnd) {
        stopTimer();
        tipShown_ = false;
        unload();
        return;
    }
    if (!tipShown_) {
        shownFor_ = params.TargetWnd;
        tipShown_ = true;
        placeBalloon();
    }
    // The pointer may already rest on a new target that params names; shownFor_ still holds the
    // old one, so the balloon goes.
    if (shownFor_ == params.TargetWnd && window_) {
        if (params.TitleText == window_->titleText() && params.TipText == window_->tipText())
            return;  // the balloon stays
    }
    // Changed texts or another target: the host's next ShowTip brings a fresh balloon.
    stopTimer();
    tipShown_ = false;
    unload();
}

// Runs once per loaded window, guarded by tipShown_, and relies on points_ being as load() left
// them: only the coordinates that change are overwritten.
void BalloonModule::placeBalloon()
{
    if (!window_)
        return;
    const QPoint cursor = EngineState::instance().probe().cursorPos();
    const int x0 = kTwips * cursor.x() - 450;
    const int y0 = kTwips * cursor.y() + 300;
    pointerOffset_ = 0;
    QScreen* screen = QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int screenRight = (screenRect.right() + 1) * kTwips;
    const int screenTop = screenRect.top() * kTwips;
    const int width = window_->width() * kTwips;
    const int height = window_->height() * kTwips;
    const int bw = window_->bodyWidth();

    // Too little room on the right, so the pointer moves to the right end of the body. With a
    // window of 120 pixels on a screen ending at 1920, this starts at cursor x 1814.
    const bool mirrored = width + x0 + 250 > screenRight;
    if (mirrored) {
        const int xs[] = {roundEven(bw / 15.0 - 35), roundEven(bw / 15.0 - 25), roundEven(bw / 15.0 - 20),
                          roundEven(bw / 15.0 - 35)};
        for (int i = 0; i < 4; ++i)
            points_[i].setX(xs[i]);
    }
    // Too little room above the cursor, so the balloon goes below it with the pointer on top. For
    // a window 81 pixels high at the top of the screen, this holds up to cursor y 84.
    if (y0 - height - 350 < screenTop) {
        pointerOffset_ = 15;
        window_->shiftContent(15 * kTwips);
        const int ys[] = {15, 15, 0, 15};
        for (int i = 0; i < 4; ++i)
            points_[i].setY(ys[i]);
    }
    // Both masks come from points_ and pointerOffset_, so they are made only after the two choices
    // above.
    window_->setShape(balloonRegion());
    loadShadow();

    const QPoint tip = points_[2];
    int left = tip.x() * kTwips + x0 - 150;
    // The terms cancel so that the tip lands on the cursor's x, mirrored or not, and 5 pixels
    // above it, or below it when the pointer is on top. For a cursor at (500, 400) and the tip at
    // (20, 66), the window goes to (480, 329).
    const int top = y0 + pointerOffset_ * 10 - tip.y() * kTwips - 375;
    if (mirrored)
        left = left - tip.x() * kTwips - width + 900;
    window_->move(roundEven(left / double(kTwips)), roundEven(top / double(kTwips)));
    if (shadow_)
        shadow_->move(window_->x() + 2, window_->y() + 2);
    window_->show();
}

// Needs a loaded window and the final pointer points. The shadow is shown while still parked
// off-screen; placeBalloon() then moves it beside the balloon.
void BalloonModule::loadShadow()
{
    auto* shadow = new QWidget(nullptr, kBalloonFlags);
    prepareWindow(shadow);
    shadow->setAutoFillBackground(true);
    QPalette pal = shadow->palette();
    pal.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
    shadow->setPalette(pal);
    shadow->resize(window_->size());
    shadow->setMask(balloonRegion());
    // Dark grey at 100 of 255 where the window system composites.
    shadow->setWindowOpacity(100 / 255.0);
    shadow->show();
    shadow_ = shadow;
}

void BalloonModule::unload()
{
    // Deleting null does nothing, and the QPointers clear themselves, so isLoaded() turns false
    // and load() can build anew. Timer and tipShown_ are left to the caller.
    delete shadow_;
    delete window_;
}

} // namespace vornform
