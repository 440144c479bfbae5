#pragma once
// The console put together as the program runs it (apps/kavrel): the console's pieces
// attached to the main window over a simulated chip library, TimerRun and the link's
// timers on manual tickers, every box answered by a FakePrompter.
#include "console/kavrelparts.h"
#include "console/mainform.h"
#include "console/status.h"
#include "params/installsetup.h"
#include "platform/menuband.h"
#include "platform/prompter.h"
#include "platform/simulatedchiplibrary.h"
#include "platform/ticksource.h"

#include <QLockFile>
#include <type_traits>
#include <gtest/gtest.h>

namespace consoletest {

// The parameter installation of a test's program folder, with cheap access-code hashes.
inline void makeParamInstallation(const QString& folder, const QString& password)
{
    params::SetupRequest request;
    request.folder = folder;
    request.databasePassword = password;
    request.codeIterations = 1;
    params::SetupResult made;
    QString error;
    ASSERT_TRUE(params::makeInstallation(request, made, error)) << error.toStdString();
}

// A status reply of a unit in `state` whose 64 channels are all in `channelState` with
// the raw reading `reading`.
inline platform::Bytes everyChannel(std::uint8_t state, std::uint8_t channelState, std::uint16_t reading)
{
    platform::Bytes reply(console::kStatusReplyBytes, 0);
    reply[4] = state;
    for (std::size_t k = 0; k < 64; ++k) {
        reply[8 + 3 * k] = static_cast<std::uint8_t>(reading & 0xFF);
        reply[8 + 3 * k + 1] = static_cast<std::uint8_t>(reading >> 8);
        reply[8 + 3 * k + 2] = channelState;
    }
    return reply;
}

// The program's pieces with `Prompter` answering its boxes: a FakePrompter's script, or
// Qt's own boxes over the main window (QtPrompter), as the program shows them.
template <typename Prompter>
struct BasicConsoleProgram {
    platform::SimulatedChipLibrary chips;
    platform::ManualTickerFactory tickers;
    Prompter prompter;
    console::KavrelParts parts{prompter};
    console::MainForm form{chips, tickers, prompter, parts};

    BasicConsoleProgram()
    {
        parts.attach(form);
        form.exitPause = [] {};
        form.endProgram = [] {};
        if constexpr (std::is_same_v<Prompter, platform::QtPrompter>)
            prompter.setParent(&form);
    }
    ~BasicConsoleProgram()
    {
        if constexpr (std::is_same_v<Prompter, platform::QtPrompter>)
            prompter.setParent(nullptr);
        parts.detach();
    }
    BasicConsoleProgram(const BasicConsoleProgram&) = delete;
    BasicConsoleProgram& operator=(const BasicConsoleProgram&) = delete;

    // Runs the chip library and every timer `ms` milliseconds forward.
    void step(int ms)
    {
        for (int i = 0; i < ms; ++i) {
            chips.waitIdle();
            tickers.advance(1);
        }
    }
    QString paneText(int unit)
    {
        return form.panel(unit).Show_Bar->tool(QStringLiteral("Prompt"), QStringLiteral("StatusBar_Prompt"))->caption();
    }
};

using ConsoleProgram = BasicConsoleProgram<platform::FakePrompter>;

} // namespace consoletest
