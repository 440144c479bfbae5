// Timer objects and the timer table: start, restart and stop by Interval, a full table,
// a failing system timer, ticks routed by id, and handlers that change timers.
#include "enginefixture.h"
#include "skin/engine/ctimer.h"
#include "skin/engine/errors.h"

#include <algorithm>
#include <vector>

using namespace vornform;

namespace {

// A factory that cannot make a timer: SetTimer returning 0.
class NoTimers : public platform::TickerFactory {
public:
    std::unique_ptr<platform::Ticker> create(int) override { return nullptr; }
    std::unique_ptr<platform::Wakeup> createWakeup() override { return nullptr; }
};

} // namespace

// The base fixture rebuilds the engine state and installs the hand-driven ticks before each test,
// which is why the tests can count on an empty table whose first slot is 1.
class TimerTest : public EngineFixture {};

TEST_F(TimerTest, IntervalStartsRestartsAndStops)
{
    auto t = CTimer::create();
    int ticks50 = 0;
    QObject::connect(t.get(), &CTimer::thatTime, [&] { ++ticks50; });
    t->setInterval(50);
    const int first = t->systemTimerId();
    EXPECT_NE(first, 0);
    // Slots are numbered from 1, and the first timer started takes the first one.
    EXPECT_EQ(engine().timers().slot(1), t.get());
    ticks.advance(50);
    EXPECT_EQ(ticks50, 1);
    t->setInterval(50);  // the same value changes nothing
    EXPECT_EQ(t->systemTimerId(), first);
    t->setInterval(80);  // a new system timer
    // Changing the interval of a running timer replaces its system timer, so the 80 ms count from
    // the change: nothing at 79, a tick at 80.
    EXPECT_NE(t->systemTimerId(), first);
    EXPECT_EQ(t->interval(), 80);
    ticks.advance(79);
    EXPECT_EQ(ticks50, 1);
    ticks.advance(1);
    EXPECT_EQ(ticks50, 2);
    t->setInterval(0);
    EXPECT_EQ(t->interval(), 0);
    // Setting 0 also gives up the table slot; it does not just silence the timer.
    EXPECT_EQ(engine().timers().runningCount(), 0);
    ticks.advance(500);
    EXPECT_EQ(ticks50, 2);
}

TEST_F(TimerTest, NonPositiveIntervalOnAStoppedTimerDoesNothing)
{
    auto t = CTimer::create();
    EXPECT_NO_THROW(t->setInterval(0));
    EXPECT_NO_THROW(t->setInterval(-5));
    EXPECT_EQ(t->interval(), 0);
    // A high-water mark of 0 shows that no slot was taken even for a moment.
    EXPECT_EQ(engine().timers().highWater(), 0);
}

TEST_F(TimerTest, ShortIntervalsTickEveryTenMilliseconds)
{
    auto t = CTimer::create();
    int n = 0;
    QObject::connect(t.get(), &CTimer::thatTime, [&] { ++n; });
    t->setInterval(3);
    // The property keeps the value it was given; the 10 ms floor applies to the ticking alone.
    // Hence no tick after 9 ms and one after 10.
    EXPECT_EQ(t->interval(), 3);
    ticks.advance(9);
    EXPECT_EQ(n, 0);
    ticks.advance(1);
    EXPECT_EQ(n, 1);
    t->setInterval(0);
}

TEST_F(TimerTest, FullTableRaisesAndLeavesTheTimerStopped)
{
    std::vector<std::shared_ptr<CTimer>> running;
    for (int i = 0; i < TimerModule::kSlots; ++i) {
        running.push_back(CTimer::create());
        running.back()->setInterval(1000);
    }
    auto extra = CTimer::create();
    try {
        extra->setInterval(1000);
        ADD_FAILURE() << "no error";
    } catch (const VbError& e) {
        // 0x80040000 plus 13651 (0x3553). The cast is needed because error numbers are signed and
        // this one has its top bit set.
        EXPECT_EQ(e.number, qint32(0x80043553u));
        EXPECT_EQ(e.description, QStringLiteral("No more than 10 timers allowed per class"));
        EXPECT_EQ(e.source, QStringLiteral("VornForm.WindowProc"));
    }
    // Back to 0 after the failure. Had it kept 1000, the retry below would count as an unchanged
    // value and do nothing.
    EXPECT_EQ(extra->interval(), 0);
    // Looks past the table at the tickers themselves: one running beyond kSlots would be a leaked
    // system timer.
    const auto tickers = ticks.tickers();
    EXPECT_EQ(std::count_if(tickers.begin(), tickers.end(), [](auto* t) { return t->isRunning(); }),
              TimerModule::kSlots) << "its system timer was killed";
    int extraTicks = 0;
    QObject::connect(extra.get(), &CTimer::thatTime, [&] { ++extraTicks; });
    ticks.advance(1000);
    EXPECT_EQ(extraTicks, 0);
    // A retry with the same value is not silently ignored.
    running[3]->setInterval(0);
    EXPECT_NO_THROW(extra->setInterval(1000));
    EXPECT_EQ(engine().timers().slot(4), extra.get());
    for (auto& t : running)
        t->setInterval(0);
    extra->setInterval(0);
}

TEST_F(TimerTest, NoSystemTimerRaises13652)
{
    NoTimers none;
    // Replaces the manual factory that the fixture installed, so that starting a timer fails.
    engine().setTickerFactory(&none);
    auto t = CTimer::create();
    try {
        t->setInterval(50);
        ADD_FAILURE() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number, qint32(0x80043554u));
        EXPECT_EQ(e.description, QStringLiteral("Can't create system timer"));
    }
    EXPECT_EQ(t->interval(), 0);
    // A failed start must not leave a slot occupied.
    EXPECT_EQ(engine().timers().runningCount(), 0);
}

TEST_F(TimerTest, SlotsAreReusedAndTheHighWaterMarkStays)
{
    std::vector<std::shared_ptr<CTimer>> t;
    for (int i = 0; i < 5; ++i) {
        t.push_back(CTimer::create());
        t.back()->setInterval(100 + i);
    }
    t[2]->setInterval(0);
    // Stopping the third timer leaves a hole; the others keep their slots.
    EXPECT_EQ(engine().timers().slot(3), nullptr);
    auto again = CTimer::create();
    again->setInterval(40);
    EXPECT_EQ(engine().timers().slot(3), again.get());
    // The new timer filled the hole in slot 3, so the mark stays at 5 instead of rising to 6.
    EXPECT_EQ(engine().timers().highWater(), 5);
    engine().timers().timerProc(987654);  // an id without a slot is ignored
    for (auto& x : t)
        x->setInterval(0);
    again->setInterval(0);
}

TEST_F(TimerTest, TheTableKeepsARunningTimerAliveAndHandlersMayStopIt)
{
    int n = 0;
    std::weak_ptr<CTimer> weak;
    {
        auto t = CTimer::create();
        // Set before the connect, because the handler copies weak at that point. Capturing t
        // itself would make the timer own its handler and the handler own the timer, and it would
        // not be released.
        weak = t;
        QObject::connect(t.get(), &CTimer::thatTime, [&n, weak] {
            ++n;
            // The locked pointer keeps the timer alive until the handler is done with it, even
            // though stopping makes the table drop its reference.
            if (auto self = weak.lock())
                self->setInterval(0);  // its own timer, from its own tick
        });
        t->setInterval(20);
    }
    // The block's end dropped the test's own pointer, so what is left is the table's reference.
    ASSERT_FALSE(weak.expired()) << "the table holds it while it runs";
    ticks.advance(20);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(weak.expired()) << "stopped from its own tick, then released";
    ticks.advance(100);
    EXPECT_EQ(n, 1);
}
