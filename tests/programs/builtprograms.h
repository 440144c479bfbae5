#pragma once
// The built programs as the tests of this folder run them: as the unprivileged user, from
// a copy the user reaches, Kavrel and Rondix on a virtual X server of the test, kavrel-bench
// with its commands on standard input, each on a fresh copy of one installation made once
// for the test program.
#include "params/installsetup.h"
#include "platform/benchsocketchiplibrary.h"
#include "tests/bench/wire_testunit.h"
#include "tests/params/pathkinds.h"
#include "tests/params/setuprun.h"
#include "tests/support/programrun.h"
#include "tests/support/testsupport.h"
#include "tests/support/unprivileged.h"
#include "tests/support/virtualx.h"
#include "tests/support/xserver.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace builtprograms {

using programrun::Program;

inline constexpr int kStartCeilingMs = 180000;  // a sanitized program starting on a loaded machine
inline const QString kBenchGreeting = QStringLiteral("unit(s) at");

enum class Built { Kavrel, Rondix, Bench };

inline const char* nameOf(Built program)
{
    switch (program) {
    case Built::Kavrel: return "Kavrel";
    case Built::Rondix: return "Rondix";
    case Built::Bench: return "kavrel-bench";
    }
    return "";
}

// The copy of the built program that the user runs, made once for the test program.
inline QString reachable(Built program)
{
    static const unprivileged::ReachableCopy kavrel(QStringLiteral(KAVREL_PROGRAM));
    static const unprivileged::ReachableCopy rondix(QStringLiteral(RONDIX_PROGRAM),
                                                    {QFileInfo(QStringLiteral(VORNFORM_MODULE)).fileName()});
    static const unprivileged::ReachableCopy bench(QStringLiteral(KAVREL_BENCH_PROGRAM));
    switch (program) {
    case Built::Kavrel: return kavrel.program();
    case Built::Rondix: return rondix.program();
    case Built::Bench: return bench.program();
    }
    return {};
}

// Where the programs of a test run: the X server, the test's own connection to it and the
// user's folder.
struct Stage {
    virtualx::detail::Stage server;
    std::unique_ptr<xserver::XServer> x;
    programrun::UserFolder user;

    // Starts `program` as the user on the program folder `folder`: Kavrel and Rondix on
    // the X server with KAVREL_HOME, kavrel-bench with --home. `inChild` runs in the new
    // process before the program (programrun::Program).
    std::unique_ptr<Program> start(Built program, const QString& folder, std::function<void()> inChild = {}) const
    {
        if (program == Built::Bench)
            return std::make_unique<Program>(reachable(program), QStringList{QStringLiteral("--home"), folder},
                                             user.environment(folder), std::move(inChild));
        return std::make_unique<Program>(reachable(program), QStringList{}, user.environment(folder, server.display),
                                         std::move(inChild));
    }
};

// Sets `stage` up for the test, with the window manager `options` name, or stops it (a
// failure under CI).
#define STAGE_WITH_OR_STOP(stage, options)                                                             \
    do {                                                                                               \
        UNPRIVILEGED_OR_STOP(QStringLiteral(KAVREL_PROGRAM));                                          \
        VIRTUALX_STAGE_OR_STOP((stage).server, options);                                               \
        (stage).x = std::make_unique<xserver::XServer>((stage).server.display);                        \
        ASSERT_TRUE((stage).x->ok() && (stage).user.ok());                                             \
    } while (false)
#define STAGE_OR_STOP(stage) STAGE_WITH_OR_STOP(stage, virtualx::Options{})

// The program runs on what it owns: Kavrel and Rondix show a window and hold folder.lock,
// kavrel-bench serves its units.
inline bool untilRunning(Program& program, Built which, const QString& folder, Stage& stage)
{
    if (which == Built::Bench)
        return program.waitForOutput(kBenchGreeting, kStartCeilingMs);
    const QString lock = QDir(folder).filePath(QStringLiteral("folder.lock"));
    return program.waitUntil(
        [&] { return !program.windows(*stage.x).empty() && programrun::holdsLock(program.pid(), lock); },
        kStartCeilingMs);
}

// Ends a program as the operator does: its windows closed, or `quit` to kavrel-bench,
// after the commands `last`, sent with it in one write.
inline std::optional<int> end(Program& program, Built which, Stage& stage, const QByteArray& last = {})
{
    if (which != Built::Bench)
        return program.closeUntilEnded(*stage.x, kStartCeilingMs);
    program.write(last + "quit\n");
    return program.waitForExit(kStartCeilingMs);
}

// A unit as kavrel-bench's `units` last told it.
struct UnitTold {
    int state = -1;
    qint64 clockSeconds = -1;
};

// Each unit (by its number) as the last `units` in `output` told it.
inline std::map<int, UnitTold> lastToldUnits(const QString& output)
{
    static const QRegularExpression line(
        QStringLiteral("unit (\\d+): serial \\d+, chip \\d+, state (\\d+), clock (\\d+) s"));
    std::map<int, UnitTold> units;
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        units[m.captured(1).toInt()] = {m.captured(2).toInt(), m.captured(3).toLongLong()};
    }
    return units;
}

// Unit 1, chip 0, given the commands `codes` over the bench socket of `folder`, each
// answered as the unit answers a plain command.
inline void commandUnitOne(const QString& folder, std::initializer_list<std::uint8_t> codes)
{
    platform::BenchSocketChipLibrary chips(QDir(folder).filePath(QStringLiteral("run/bench.sock")).toStdString());
    ASSERT_NE(chips.openDevice(0), -1);
    for (const std::uint8_t code : codes) {
        platform::Bytes sent = benchtest::frame(benchtest::packet(6, code, 0, 0));
        auto length = static_cast<std::uint32_t>(sent.size());
        ASSERT_TRUE(chips.memWriteAddr0(0, sent.data(), &length));
        platform::Bytes reply(2, 0xEE);
        length = 2;
        EXPECT_TRUE(chips.memReadAddr0(0, reply.data(), &length));
        EXPECT_EQ(reply, (platform::Bytes{0x12, 0x00})) << "command " << int(code);
    }
    chips.closeDevice(0);
}

// The installation every test starts from, made once for the test program with the built
// kavrel-setup as the user, all nine databases present, and the units' state files of one
// kavrel-bench run.
inline QString pristine()
{
    static QTemporaryDir made;
    static QString folder;
    if (!folder.isEmpty() || !made.isValid() || !unprivileged::giveAway(made.path()))
        return folder;
    const QString install = setuprun::makeKeyedInstallation(made.filePath(QStringLiteral("box")),
                                                            params::defaultDatabasePassword());
    if (install.isEmpty())
        return {};
    Stage stage;
    if (!stage.user.ok())
        return {};
    const auto bench = stage.start(Built::Bench, install);
    if (!untilRunning(*bench, Built::Bench, install, stage) || end(*bench, Built::Bench, stage) != 0
        || !QFileInfo(QDir(install).filePath(QStringLiteral("bench/unit-240101.state"))).isFile())
        return {};
    folder = install;
    return folder;
}

// A fresh copy of the installation `from` (the pristine one when empty) for one test,
// given to the user.
inline QString installationIn(const testsupport::TempHome& home, QString from = {})
{
    if (from.isEmpty())
        from = pristine();
    if (from.isEmpty())
        return {};
    const QString folder = pathkinds::copyOf(from, home.file(QStringLiteral("install")));
    return unprivileged::giveAway(home.path()) ? folder : QString();
}

} // namespace builtprograms
