#include "platform/ticksource.h"

#include <gtest/gtest.h>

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
