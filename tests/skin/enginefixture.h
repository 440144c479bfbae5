#pragma once
// Engine state with a hand-driven tick source, fresh for each test.
#include "platform/ticksource.h"
#include "skin/controls/registercontrols.h"
#include "skin/engine/enginestate.h"
#include "skin/engine/librarycore.h"

#include <QWidget>
#include <memory>

#include <gtest/gtest.h>

// A pointer that tests put where they want, over the widget they name.
class ScriptedProbe : public vornform::PointerProbe {
public:
    QPoint cursorPos() const override { return cursor; }
    QWidget* widgetAt(const QPoint&) const override { return under; }
    bool leftButtonDown() const override { return false; }
    QPoint cursor;
    QWidget* under = nullptr;
};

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

// The class factory with every control registered, and a shown host form of 400 x 300.
class FormFixture : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        vornform::registerControls(library);
        form = std::make_unique<QWidget>();
        form->resize(400, 300);
        form->show();
    }
    void TearDown() override
    {
        form.reset();
        EngineFixture::TearDown();
    }

    vornform::LibraryCore library;
    std::unique_ptr<QWidget> form;
};
