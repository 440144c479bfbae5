#include "platform/ticksource.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace platform;

TEST(ManualTicker, TicksOnlyWhileStartedAndNotSuspended)
{
    ManualTickerFactory clock;
    auto t = clock.create(10);
    int ticks = 0;
    t->setHandler([&] { ++ticks; });

    clock.advance(50);
    EXPECT_EQ(ticks, 0);  // created stopped

    t->start();
    clock.advance(50);
    EXPECT_EQ(ticks, 5);

    t->suspend();
    t->suspend();
    t->resume();
    clock.advance(30);
    EXPECT_EQ(ticks, 5);  // one suspender still holds it
    t->resume();
    clock.advance(30);
    EXPECT_EQ(ticks, 8);

    t->resume();  // an extra resume does not make the count negative
    t->suspend();
    EXPECT_FALSE(t->isRunning());
}

TEST(ManualTicker, TickNeverReentersItsHandler)
{
    ManualTickerFactory clock;
    auto t = clock.create(1);
    auto* manual = clock.tickers().front();
    int depth = 0, maxDepth = 0, ticks = 0;
    t->setHandler([&] {
        ++ticks;
        maxDepth = std::max(maxDepth, ++depth);
        manual->tick();  // a nested event loop delivering another tick
        --depth;
    });
    t->start();
    clock.advance(3);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(maxDepth, 1);
}

TEST(ManualTickerFactory, InterleavesTickersByDueTimeAndForgetsDestroyedOnes)
{
    ManualTickerFactory clock;
    std::string order;
    auto fast = clock.create(1);
    auto slow = clock.create(3);
    fast->setHandler([&] { order += 'f'; });
    slow->setHandler([&] { order += 's'; });
    fast->start();
    slow->start();
    clock.advance(6);
    EXPECT_EQ(order, "fffsfffs");
    slow.reset();
    clock.advance(2);
    EXPECT_EQ(order, "fffsfffsff");
    EXPECT_EQ(clock.tickers().size(), 1u);
}

// A wake-up asked for from other threads runs its handler on the owner's thread, once
// for all the asks before it runs; an ask while the handler runs (here inside a nested
// event loop) is served once more after it returns; a poster kept after the wake-up is
// gone does nothing.
TEST(Wakeup, QueuedCallRunsOnceOnTheOwnersThreadAndNeverInsideItself)
{
    QtTickerFactory factory;
    auto wakeup = factory.createWakeup();
    const auto post = wakeup->poster();
    int calls = 0;
    int depth = 0;
    int maxDepth = 0;
    std::thread::id ranOn;
    wakeup->setHandler([&] {
        maxDepth = std::max(maxDepth, ++depth);
        ranOn = std::this_thread::get_id();
        if (++calls == 1) {
            std::thread([&] { post(); }).join();
            QCoreApplication::processEvents();  // a modal box's loop while the handler runs
        }
        --depth;
    });

    std::thread([&] { post(); post(); post(); }).join();
    EXPECT_EQ(calls, 0) << "nothing runs on the asking thread";
    QCoreApplication::processEvents();
    EXPECT_GE(calls, 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(calls, 2) << "the ask made during the handler is served once, after it";
    EXPECT_EQ(maxDepth, 1);

    post();
    wakeup.reset();
    post();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 2) << "a wake-up that is gone is never called";
}

TEST(ManualTickerFactory, WakeupComesOneMillisecondAfterItIsAskedBeforeTickersDueThen)
{
    ManualTickerFactory clock;
    std::string order;
    auto wakeup = clock.createWakeup();
    auto ticker = clock.create(2);
    wakeup->setHandler([&] { order += 'w'; });
    ticker->setHandler([&] { order += 't'; });
    ticker->start();
    wakeup->poster()();
    wakeup->poster()();
    clock.advance(0);
    EXPECT_EQ(order, "");
    clock.advance(4);
    EXPECT_EQ(order, "wtt");
    wakeup->poster()();
    clock.advance(2);
    EXPECT_EQ(order, "wttwt");
}
