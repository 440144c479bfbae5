#pragma once
// Engine state with a hand-driven tick source, fresh for each test.
#include "platform/ticksource.h"
#include "skin/engine/enginestate.h"

#include <gtest/gtest.h>

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornform::EngineState::destroy();
        vornform::EngineState::instance().setTickerFactory(&ticks);
    }
    void TearDown() override { vornform::EngineState::destroy(); }
    vornform::EngineState& engine() { return vornform::EngineState::instance(); }

    platform::ManualTickerFactory ticks;
};
