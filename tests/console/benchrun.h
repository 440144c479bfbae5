#pragma once
// A test on the simulated bench started as an operator starts it, for any program made
// of the console's pieces (its prompter answering from a script, or Qt's boxes).
#include "bench/benchset.h"
#include "bench/unit.h"
#include "console/pollloop.h"
#include "params/defaultparams.h"
#include "params/pack.h"
#include "params/paramdb.h"
#include "records/installfiles.h"
#include "tests/console/consoleprogram.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace consoletest {

// The bench's default units opened, and probed by the console once loaded.
template <typename Program>
void probeBenchUnits(const testsupport::TempHome& home, Program& p, bench::BenchSet& set)
{
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
    QString error;
    ASSERT_TRUE(set.open(&error)) << error.toStdString();
    ASSERT_TRUE(p.form.load());
    console::PollLoop& loop = p.form.loop();
    for (int i = 0; i < 20000 && (loop.Probing || loop.Reinit_Requested); ++i)
        p.step(1);
    ASSERT_TRUE(loop.Unit_Online[0]);
}

// A test as an operator starts it: the unit holds the default parameters of the
// installation (with their send files, as an acknowledged download leaves them) and is
// brought through the console's commands to its first stage. The bench has run
// `benchHours` hours of unit time before.
template <typename Program>
void startDefaultRun(const testsupport::TempHome& home, Program& p, bench::BenchSet& set, const QString& password, std::int64_t benchHours = 0)
{
    ASSERT_NO_FATAL_FAILURE(consoletest::makeParamInstallation(home.path(), password));
    records::RecordInstallResult recordsMade;
    QString error;
    ASSERT_TRUE(records::makeRecordInstallation(home.path(), password, {1, 2}, false, recordsMade, error));
    ASSERT_TRUE(bench::writeDefaultInstallation(home.path(), false));
    ASSERT_TRUE(set.open(&error)) << error.toStdString();
    set.advance(benchHours * 3'600'000);

    params::PackSnapshot snapshot;
    snapshot.record = params::defaultRecord(params::kBenchUnits[0], params::kBenchDataLength);
    snapshot.Tai_Index = 0;
    snapshot.Channel_Total = 64;
    snapshot.Data_Length = set.unit(0).dataLength();
    snapshot.T90_FixedTime = params::defaultFixedTimes();
    snapshot.Pressure_Class = 2;
    const params::PackResult packed = params::Pack_Parameter(snapshot);
    ASSERT_TRUE(packed.ok()) << packed.text.toStdString();
    bench::UnitCommand write;
    write.transferClass = 4;
    write.code = 20;
    set.unit(0).writeChunk(write, 0, platform::Bytes(packed.block.begin(), packed.block.begin() + 2000));
    set.unit(0).writeChunk(write, 2000, platform::Bytes(packed.block.begin() + 2000, packed.block.end()));
    ASSERT_EQ(set.unit(0).parameterBlock(), packed.block);
    ASSERT_TRUE(QFile::copy(params::paramDbPath(0), home.file(QStringLiteral("ini/SendGJ1.ini"))));
    platform::Bytes sendCS = packed.block;
    sendCS.push_back(0);
    testsupport::writeBytes(home.file(QStringLiteral("ini/SendCS1.dat")), sendCS);
    testsupport::writeBytes(home.file(QStringLiteral("ini/SendP01.ini")), {0});

    ASSERT_TRUE(p.form.load());
    console::PollLoop& loop = p.form.loop();
    for (int i = 0; i < 20000 && (loop.Probing || loop.Reinit_Requested); ++i)
        p.step(1);
    ASSERT_TRUE(loop.Unit_Online[0]);

    // Start-up to the test's start, each command answered before the next goes out.
    auto command = [&](std::int32_t code) {
        ASSERT_TRUE(loop.Set_Command(0, code, console::Empty_Data()));
        for (int i = 0; i < 5000 && (loop.Pending_Command[0].Comm_Code != 0 || loop.Current_Command[0].Comm_Code != 0); ++i)
            p.step(1);
        p.step(100);
    };
    command(2);
    command(3);
    command(4);
    command(5);
    set.advance(600'000);
    command(6);
    command(7);
    ASSERT_EQ(set.unit(0).state(), bench::State_Processing);
}

// A test started as the operator starts it, run five days: stages 1-5 done, 6 begun.
template <typename Program>
void runIntoTheSixthStage(const testsupport::TempHome& home, Program& p, bench::BenchSet& set)
{
    ASSERT_NO_FATAL_FAILURE(startDefaultRun(home, p, set, QStringLiteral("test-password")));
    set.advance(5LL * 24 * 3'600'000 + 3'600'000);
    p.step(2000);
}

} // namespace consoletest
